#!/usr/bin/env bash
# seamwell-sync.exe under Wine against the Linux seamwell-sync, each on its own
# copy of one folder: after every pass both copies must hold the same files
# with the same bytes and dates, and the two commands must print the same lines
# (the Windows one ending them with CR LF, as a console program does) and end
# with the same status. The passes take every kind through both directions,
# then a damaged file, a dry run and a folder that is not there.
#   WINDOWS_SYNC  the .exe; RUN_WINDOWS  the Wine runner
#   LINUX_SYNC, LINUX_MAKE_DEMO  the Linux programs (the test is skipped without them)
set -uo pipefail
source "$(dirname "$0")/support/check.sh"

if [ ! -x "${LINUX_SYNC:-}" ] || [ ! -x "${LINUX_MAKE_DEMO:-}" ]; then
    echo "SKIP: no Linux build to compare with (cmake --preset dev && cmake --build --preset dev)"
    exit 77
fi

# Both in one zone with an offset, so that a date read or set with the wrong
# offset shows.
export TZ=Europe/Berlin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$LINUX_MAKE_DEMO" "$work/demo" >/dev/null
cp -a "$work/demo" "$work/linux"
cp -a "$work/demo" "$work/windows"

# Names, bytes and modification times (to the nanosecond) of a folder.
# The files, their dates and bytes; a kept version by the name of its file
# (its stamp names the process and machine), the pass's memory and record
# (they hold file numbers and the time of the pass) left out.
listing() {
    (cd "$1" && find . -type f ! -path './.seamwell/pairs' ! -path './.seamwell/last-pass' \
        -printf '%P %T@ ' -exec sha1sum {} \; | awk '{print $1, $2, $3}' |
        sed 's|\.v[0-9]\{8\}-[0-9]\{6\}-[^ ]*||' | sort)
}

# Runs both commands with the same arguments ("@" stands for each one's
# folder) and compares what they did and said.
compare() {
    local label=$1
    shift
    local linuxArgs=() windowsArgs=()
    for arg in "$@"; do
        linuxArgs+=("${arg//@/$work/linux}")
        windowsArgs+=("${arg//@/$work/windows}")
    done
    "$LINUX_SYNC" "${linuxArgs[@]}" >"$work/linux.out" 2>"$work/linux.err"
    local linuxStatus=$?
    "$RUN_WINDOWS" "$WINDOWS_SYNC" "${windowsArgs[@]}" >"$work/windows.out" 2>"$work/windows.err"
    local windowsStatus=$?
    check "$label: exit status" "$linuxStatus" "$windowsStatus"
    check "$label: lines" "$(cat "$work/linux.out")" "$(tr -d '\r' <"$work/windows.out")"
    check "$label: error lines" "$(sed "s|$work/linux|DIR|g" "$work/linux.err")" \
        "$(tr -d '\r' <"$work/windows.err" | sed "s|$work/windows|DIR|g")"
    local lines crlf
    lines=$(wc -l <"$work/windows.out")
    crlf=$(grep -c $'\r$' "$work/windows.out")
    check "$label: every line ends in CR LF" "$lines" "$crlf"
    check "$label: files, bytes and dates" "$(listing "$work/linux")" "$(listing "$work/windows")"
}

# Sets every file matching the pattern in both copies to one later date.
touchBoth() {
    local pattern=$1 date=$2
    for folder in "$work/linux" "$work/windows"; do
        find "$folder" -name "$pattern" -exec touch -d "@$date" {} +
    done
}

compare "first pass" @
check "first pass converts" "1" "$(grep -c '^(en) 1TIL0000.BMP$' "$work/linux.out")"
compare "second pass" @
now=$(date +%s)
touchBoth 'G*.BMP' $((now + 100))
compare "every kind degrouted" @
check "the degrout pass converts every pair" "15" "$(grep -c '^(de) ' "$work/linux.out")"
touchBoth '[1-6]*.BMP' $((now + 200))
compare "every kind engrouted" @
check "the engrout pass converts every pair" "15" "$(grep -c '^(en) ' "$work/linux.out")"
for folder in "$work/linux" "$work/windows"; do
    printf 'not a bitmap' >"$folder/4TIL0000.BMP"
    touch -d "@$((now + 300))" "$folder/4TIL0000.BMP"
    touch -d "@$((now + 300))" "$folder/1SPR0000.BMP"
done
compare "dry run" --dry-run @
# The dry run's picture, written by libspng on Linux and by the Windows
# Imaging Component under Wine: the same pixels.
"$LINUX_SYNC" --dry-run --picture "$work/linux.png" "$work/linux" >/dev/null
"$RUN_WINDOWS" "$WINDOWS_SYNC" --dry-run --picture "$work/windows.png" "$work/windows" >/dev/null
check "a dry run's picture is written on both" "PNG PNG" \
    "$(head -c 4 "$work/linux.png" | tail -c 3) $(head -c 4 "$work/windows.png" 2>/dev/null | tail -c 3)"
if /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
    check "a dry run's picture: the same pixels on both" "same" "$(/usr/bin/python3 -c '
import sys
from PIL import Image
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:])
print("same" if a.size == b.size and a.tobytes() == b.tobytes() else "differ: %s %s" % (a.size, b.size))
' "$work/linux.png" "$work/windows.png" 2>&1)"
else
    echo "SKIP: Pillow (python3-pil) is not installed: the pictures' pixels are not compared"
fi
compare "a damaged file" @
compare "help" --help
compare "version" --version
compare "an unknown option" --frobnicate
compare "a folder that is not there" @/missing
compare "a file for a folder" @/1TIL0000.BMP
# A folder named beyond ASCII reaches the program intact.
for side in linux windows; do
    mv "$work/$side" "$work/$side-Grafik-äöü-日本"
done
work_linux=$work/linux-Grafik-äöü-日本
"$LINUX_SYNC" "$work_linux" >"$work/linux.out"
linuxStatus=$?
"$RUN_WINDOWS" "$WINDOWS_SYNC" "$work/windows-Grafik-äöü-日本" >"$work/windows.out" 2>&1
check "a folder named beyond ASCII: exit status" "$linuxStatus" "$?"
check "a folder named beyond ASCII: lines" "$(cat "$work/linux.out")" \
    "$(tr -d '\r' <"$work/windows.out")"
check "a folder named beyond ASCII: files, bytes and dates" "$(listing "$work_linux")" \
    "$(listing "$work/windows-Grafik-äöü-日本")"
finish "windows and linux compared"
