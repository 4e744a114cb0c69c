#!/usr/bin/env bash
# Runs the seamwell window program as a user would, without a display: where
# no window can be opened it must say why and fail, never exit 0 or abort; its
# command line is read like the command's.
set -u
seamwell=${SEAMWELL:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/check.sh"

# run PLATFORM [ENV...]: runs the program in an empty folder, with no display
# but what ENV gives; stops it after 3 seconds if it is still running.
run() {
    local platform=$1
    shift
    (cd "$work/empty" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM="$platform" \
        XDG_CONFIG_HOME="$work/config" "$@" \
        timeout 3 "$seamwell" >"$work/out" 2>"$work/err")
}

mkdir "$work/empty"
message="seamwell: the window cannot be opened: "
instead="; seamwell-sync runs a pass without a window"

run no-such-platform
check "no platform plugin exits 1" 1 $?
check "no platform plugin says why" 1 "$(grep -c "^$message" "$work/err")"
check "no platform plugin, in words" \
    "${message}no window system 'no-such-platform' (QT_QPA_PLATFORM)$instead" "$(cat "$work/err")"

# The toolkit's own lines (and its advice to reinstall) are not shown.
run xcb
check "no display exits 1" 1 $?
check "no display says why" "seamwell: no display to open the window on (DISPLAY is not set)$instead" \
    "$(cat "$work/err")"

run xcb DISPLAY=:97
check "unreachable display exits 1" 1 $?
check "unreachable display says why" \
    "seamwell: no display to open the window on (cannot connect to DISPLAY :97)$instead" \
    "$(cat "$work/err")"

# Where a window can be opened, it stays open until closed: timeout stops it.
run offscreen
check "offscreen window keeps running" 124 $?
check "offscreen window prints nothing" "" "$(cat "$work/out")"
check "offscreen window reports no failure" 0 "$(grep -c "^$message" "$work/err")"

# The command line is the program's own but for the toolkit's options, and
# help and version need no display.
cmdline() {
    (cd "$work/empty" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
        XDG_CONFIG_HOME="$work/config" timeout 3 "$seamwell" "$@" >"$work/out" 2>"$work/err")
}
cmdline --help
check "--help exits 0" 0 $?
check "--help shows the usage" "Usage: seamwell [DIR | FILE]" "$(head -n 1 "$work/out")"
help=$(cat "$work/out")
cmdline -h
check "-h is --help" "$help" "$(cat "$work/out")"
cmdline --version
check "--version" "seamwell" "$(cut -d' ' -f1 "$work/out")"
cmdline --frobnicate
check "an unknown option exits 2" 2 $?
check "unknown option message" "seamwell: unknown option '--frobnicate' (try --help)" "$(cat "$work/err")"
check "unknown option prints nothing on stdout" "" "$(cat "$work/out")"
# The toolkit's own options are the toolkit's, taken before the program's.
cmdline -platform no-such-platform
check "a window system asked for by -platform exits 1 where there is none" 1 $?
check "and says so, naming -platform" \
    "${message}no window system 'no-such-platform' (-platform)$instead" "$(cat "$work/err")"
cmdline -platform xcb -display :97
check "-display names the display" \
    "seamwell: no display to open the window on (cannot connect to -display :97)$instead" \
    "$(cat "$work/err")"
mkdir "$work/styled"
cmdline -style Fusion "$work/styled" --platform offscreen -reverse
check "toolkit options around the folder open the window" 124 $?
check "and are not refused" "" "$(grep -v '^QStandardPaths' "$work/err")"
cmdline "$work/missing"
check "missing folder exits 2" 2 $?
check "missing folder message" \
    "seamwell: cannot open folder $work/missing: No such file or directory" "$(cat "$work/err")"
# What a file manager passes for a file (Exec=seamwell %f) opens its folder.
touch "$work/other-file"
cmdline "$work/other-file"
check "a file opens the window on its folder" 124 $?
check "and is not refused" "" "$(grep -v '^QStandardPaths' "$work/err")"
touch "$work/file"
cmdline "$work/file/inside"
check "a path through a file is not a folder" \
    "seamwell: $work/file/inside is not a folder" "$(cat "$work/err")"
cmdline "$work" "$work"
check "two folders exit 2" 2 $?
mkdir "$work/other"
cmdline "$work/other"
check "a folder that exists opens the window" 124 $?

check "nothing written into the folder" "" "$(ls -A "$work/empty")"

finish "seamwell"
