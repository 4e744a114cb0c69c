#!/usr/bin/env bash
# Sets up the Wine prefix that the Windows tests run in and starts or stops its
# server.
#   scripts/wine-prefix.sh start   create the prefix where it is missing (once,
#                                  about 700 MB), and start a server that stays
#   scripts/wine-prefix.sh stop    end that server
# A server that stays spares each test the wait for a new one to start and to
# linger out; starting it before the tests, not during them, keeps a test from
# hanging while the prefix is made.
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

case "${1:-}" in
    start)
        if [ -e "$WINEPREFIX/.seamwell-ready" ]; then
            wineserver -p 2>/dev/null || true
        else
            setUp
        fi
        # Let the prefix's own start-up programs finish before the first test.
        wine cmd /c exit >/dev/null 2>&1 || true
        ;;
    stop)
        wineserver -k || true
        ;;
    *)
        echo "usage: scripts/wine-prefix.sh start|stop" >&2
        exit 2
        ;;
esac
