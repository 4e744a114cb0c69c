#!/usr/bin/env bash
# Runs the seamwell window program as a user would, without a display: where
# no window can be opened it must say why and fail, never exit 0 or abort.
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
    (cd "$work/empty" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM="$platform" "$@" \
        timeout 3 "$seamwell" >"$work/out" 2>"$work/err")
}

mkdir "$work/empty"
message="seamwell: the window cannot be opened: "

run no-such-platform
check "no platform plugin exits 1" 1 $?
check "no platform plugin says why" 1 "$(grep -c "^$message" "$work/err")"

run xcb
check "no display exits 1" 1 $?
check "no display says why" 1 "$(grep -c "^$message" "$work/err")"

run xcb DISPLAY=:97
check "unreachable display exits 1" 1 $?
check "unreachable display says why" 1 "$(grep -c "^$message" "$work/err")"

# Where a window can be opened, it stays open until closed: timeout stops it.
run offscreen
check "offscreen window keeps running" 124 $?
check "offscreen window prints nothing" "" "$(cat "$work/out")"
check "offscreen window reports no failure" 0 "$(grep -c "^$message" "$work/err")"

# The program reads no command line, not even the toolkit's own options.
(cd "$work/empty" && env -u DISPLAY QT_QPA_PLATFORM=offscreen \
    timeout 3 "$seamwell" -platform no-such-platform --help >"$work/out" 2>"$work/err")
check "arguments are ignored" 124 $?
check "arguments print nothing" "" "$(cat "$work/out")"

check "nothing written into the folder" "" "$(ls -A "$work/empty")"

finish "seamwell"
