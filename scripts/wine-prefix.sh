#!/usr/bin/env bash
# Sets up the Wine prefix that the Windows tests run in and starts or stops its
# server.
#   scripts/wine-prefix.sh start   create the prefix where it is missing (once,
#                                  about 700 MB), start a server that stays, and
#                                  wait until the prefix's desktop is up
#   scripts/wine-prefix.sh stop    end that server and every program in the prefix
# A server that stays spares each test the wait for a new one to start and to
# linger out; starting it before the tests, not during them, keeps a test from
# hanging while the prefix is made.
#
# Wine's desktop is a program of its own (explorer.exe), started for the first
# window and ended soon after the prefix's last program ends. Started again and
# again as the tests come and go, it can take longer to come up on a loaded
# machine than a window's creation waits for it, and the window is then not
# made. So a program with a window (notepad; the null driver draws it nowhere)
# holds the desktop up for the whole leg.
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"

setUp() {
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wineserver -w
    wineserver -p
    # A crashing program would otherwise wait for ever on a dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
    # Windows open on no display: the window tests need none, and neither does CI.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f >/dev/null
    # Wine 8 does not find the fonts Debian installs for it by itself; Courier
    # New is served by Liberation Mono under its own name.
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
    for face in /usr/share/fonts/truetype/liberation2/LiberationMono-*.ttf \
                /usr/share/fonts/truetype/liberation2/LiberationSans-*.ttf; do
        [ -e "$face" ] && cp -n "$face" "$fonts/"
    done
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' /t REG_SZ \
        /d 'Liberation Mono' /f >/dev/null
    touch "$WINEPREFIX/.seamwell-ready"
}

# Whether a program named $1 runs in this prefix (not in another build's).
runsHere() {
    local process
    for process in $(pgrep -f "$1"); do
        tr '\0' '\n' 2>/dev/null <"/proc/$process/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" &&
            return 0
    done
    return 1
}

# Starts the program that holds the desktop up and waits, up to five minutes,
# until the desktop runs and a window can be made on it (rundll32 makes one
# before it calls the function, a harmless beep). The holder ends at once
# when the desktop came up too late for its window (a new prefix on a loaded
# machine): it is started again until it stays.
holdDesktop() {
    local deadline=$((SECONDS + 300)) starts=0
    until runsHere explorer.exe && runsHere notepad.exe &&
        wine rundll32 user32.dll,MessageBeep >/dev/null 2>&1; do
        if [ $SECONDS -ge $deadline ]; then
            echo "wine-prefix.sh: the Wine desktop did not come up within five minutes" >&2
            exit 1
        fi
        if ! runsHere notepad.exe; then
            [ $starts -gt 0 ] && echo "wine-prefix.sh: the desktop's holder ended; starting it again"
            starts=$((starts + 1))
            (wine notepad.exe </dev/null >/dev/null 2>&1 &)
        fi
        sleep 0.5
    done
}

case "${1:-}" in
    start)
        if [ -e "$WINEPREFIX/.seamwell-ready" ]; then
            wineserver -p 2>/dev/null || true
        else
            setUp
        fi
        # Let the prefix's own start-up programs finish before the first test.
        wine cmd /c exit >/dev/null 2>&1 || true
        holdDesktop
        ;;
    stop)
        wineserver -k || true
        ;;
    *)
        echo "usage: scripts/wine-prefix.sh start|stop" >&2
        exit 2
        ;;
esac
