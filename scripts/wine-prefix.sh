#!/usr/bin/env bash
# Sets up the Wine prefix that the Windows tests run in, and starts or stops
# its server and desktop.
#   scripts/wine-prefix.sh start   create the prefix where it is missing, start
#                                  a server that stays,
#                                  start the prefix's desktop and wait until it
#                                  is up; fails, with one line saying what did
#                                  not start, where it does not come up
#   scripts/wine-prefix.sh stop    end that server and every program in the prefix
# A server that stays spares each test the wait for a new one to start and to
# linger out; starting it before the tests, not during them, keeps a test from
# hanging while the prefix is made.
#
# The prefix is made once per user and Wine version (about 700 MB), in the
# user's cache (SEAMWELL_WINE_TEMPLATE names another folder), and each build's
# prefix is a copy of that one, with a server and a desktop of its own: Wine's
# modules and fonts, which it never writes, linked, and its registry and every
# other file copied.
#
# Wine's desktop is a program of its own (explorer.exe /desktop). Left to
# itself, Wine starts it for the first program that needs a window and gives
# it ten seconds to come up; where it takes longer (a loaded machine), Wine
# makes a desktop window that no program serves, and every window made on it
# fails ("no driver could be loaded") for as long as that desktop lasts. The
# desktop also ends a second after the last program on it, to be started again
# by the next under the same limit; and one that started before the prefix's
# settings were written draws for a display that is not there. So the leg
# starts the desktop itself, as the first program of a new server, and waits
# for it as long as it needs. The start.exe that `wine` runs it from waits for
# it, and being a program on that desktop, keeps it up until the server stops.
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"

setUp() {
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wineserver -w
    # A crashing program would otherwise wait for ever on a dialog; windows
    # open on no display (the null driver): the tests need none, nor does CI.
    # Wine 8 does not find the fonts Debian installs for it by itself; Courier
    # New is served by Liberation Mono under its own name.
    local settings="$WINEPREFIX/seamwell-settings.reg"
    cat >"$settings" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Graphics"="null"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Courier New"="Liberation Mono"
EOF
    wine regedit /S "$settings" >/dev/null 2>&1
    rm -f "$settings"
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
    for face in /usr/share/fonts/truetype/liberation2/LiberationMono-*.ttf \
                /usr/share/fonts/truetype/liberation2/LiberationSans-*.ttf; do
        [ -e "$face" ] && cp -n "$face" "$fonts/"
    done
    # Whatever desktop the settings' own start brought up did so without them.
    wineserver -k 2>/dev/null || true
    wineserver -w
    touch "$WINEPREFIX/.seamwell-ready"
}

template=${SEAMWELL_WINE_TEMPLATE:-${XDG_CACHE_HOME:-$HOME/.cache}/seamwell/wine-prefix-$(
    wine --version 2>/dev/null | tr -c 'A-Za-z0-9.\n' '-' | sed 's/--*/-/g; s/-$//')}

# Makes the prefix from the user's one, which is made first where it is
# missing (one clone at a time: the others wait for it).
makePrefix() {
    mkdir -p "$(dirname "$template")"
    (
        flock 9
        if [ ! -e "$template/.seamwell-ready" ]; then
            rm -rf "$template"
            export WINEPREFIX=$template
            setUp
        fi
    ) 9>"$template.lock"
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    cp -al "$template" "$WINEPREFIX" 2>/dev/null || { rm -rf "$WINEPREFIX"; cp -a "$template" "$WINEPREFIX"; }
    find "$WINEPREFIX" -regextype posix-extended -type f -links +1 \
        ! -iregex '.*\.(dll|exe|drv|sys|ocx|cpl|acm|ax|tlb|ds|com|msstyles|nls|fon|ttf)' \
        -exec sh -c 'for file; do cp -p "$file" "$file.copy" && mv -f "$file.copy" "$file"; done' sh {} +
    # Where Debian's Wine keeps the server's folder: each prefix finds its own.
    rm -f "$WINEPREFIX/wineserver" "$WINEPREFIX"/desktop*.log
}

# Wine's own error lines in the desktop's log, on one line.
desktopErrors() {
    grep -E ':err:|^wine:' "$1" | sed 's/^[0-9a-f]*:err:[a-z_]*:[A-Za-z_]* //' |
        sort -u | paste -sd' ' || true
}

# Starts the desktop and waits, up to five minutes, until its window takes
# messages: explorer says so (its trace channel) right before its message loop.
startDesktop() {
    local log="$WINEPREFIX/desktop.log" deadline=$((SECONDS + 300)) desktop
    rm -f "$log"
    WINEDEBUG=-all,trace+explorer,err+winediag,err+explorer \
        wine explorer.exe /desktop </dev/null >"$log" 2>&1 &
    desktop=$!
    until grep -q 'desktop message loop starting' "$log"; do
        if ! kill -0 "$desktop" 2>/dev/null; then
            echo "wine-prefix.sh: the Wine desktop (explorer.exe /desktop) ended before it came up: $(desktopErrors "$log")" >&2
            return 1
        fi
        if [ $SECONDS -ge $deadline ]; then
            echo "wine-prefix.sh: the Wine desktop (explorer.exe /desktop) did not come up within five minutes: $(desktopErrors "$log")" >&2
            return 1
        fi
        sleep 0.2
    done
    # A window made on it, by a program of its own (rundll32 makes one before
    # it calls the function, a harmless beep): Wine says where it could not.
    local probe="$WINEPREFIX/desktop-probe.log"
    WINEDEBUG=-all,err+winediag wine rundll32 user32.dll,MessageBeep </dev/null >"$probe" 2>&1 || true
    if grep -q 'nodrv_CreateWindow' "$probe"; then
        echo "wine-prefix.sh: no window could be made on the Wine desktop: $(desktopErrors "$probe")" >&2
        return 1
    fi
}

case "${1:-}" in
    start)
        # A server that a leg cut short left running goes, with its desktop.
        wineserver -k 2>/dev/null || true
        wineserver -w
        [ -e "$WINEPREFIX/.seamwell-ready" ] || makePrefix
        wineserver -p
        startDesktop
        ;;
    stop)
        wineserver -k 2>/dev/null || true
        ;;
    *)
        echo "usage: scripts/wine-prefix.sh start|stop" >&2
        exit 2
        ;;
esac
