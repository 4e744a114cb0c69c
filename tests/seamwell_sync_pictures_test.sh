#!/usr/bin/env bash
# The command's pictures and history as a user meets them: a dry run's
# picture written without touching the folder, the picture of a pass, a
# file's versions listed and one restored the way a pass writes, and the
# usage errors of each.
set -u
sync=${SEAMWELL_SYNC:?}
make_demo=${SEAMWELL_MAKE_DEMO:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/check.sh"

# Every name, its bytes and its date to the nanosecond, the working folder included.
folder_state() {
    (cd "$1" && find . -print0 | sort -z | xargs -0 stat -c '%n %s %Y.%y' &&
        find . -type f -print0 | sort -z | xargs -0 md5sum)
}

png_size() {
    /usr/bin/python3 -c 'import sys; from PIL import Image; print("%dx%d" % Image.open(sys.argv[1]).size)' "$1"
}

"$make_demo" "$work/demo" >/dev/null
state=$(folder_state "$work/demo")
"$sync" --dry-run --picture "$work/dry.png" "$work/demo" >"$work/out"
check "dry run with a picture exits 1 (files would be converted)" 1 $?
check "the dry run still tells its plan" "15 files would be converted." "$(tail -n 1 "$work/out")"
check "the dry run's picture leaves the folder byte- and date-identical" "$state" \
    "$(folder_state "$work/demo")"
check "the dry run's picture is a PNG" "PNG" "$(head -c 4 "$work/dry.png" | tail -c 3)"

if /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
    # One band a file: 15 bands make a tall picture.
    size=$(png_size "$work/dry.png")
    check "the dry run's picture has a band for every file" 1 "$((${size#*x} > 15 * 60))"
else
    echo "SKIP: Pillow (python3-pil) is not installed: the picture's size is not read"
fi

# After a pass, an edit of one tile: the picture of the pass that syncs it.
"$sync" "$work/demo" >/dev/null
printf '\x05' | dd of="$work/demo/G1TIL0000.BMP" bs=1 seek=$((1078 + 20 * 17 * 8 + 3)) conv=notrunc \
    status=none
touch "$work/demo/G1TIL0000.BMP"
"$sync" --picture "$work/pass.png" "$work/demo" >"$work/out"; check "a pass with a picture exits 0" 0 $?
check "the pass's lines" "(de) 1TIL0000.BMP|Both versions are up to date.|1 file converted." \
    "$(paste -sd'|' "$work/out")"
check "the pass's picture is a PNG" "PNG" "$(head -c 4 "$work/pass.png" | tail -c 3)"
"$sync" --picture "$work/none.png" "$work/demo" >/dev/null; check "a pass with nothing to do exits 0" 0 $?
check "its picture says so, still a PNG" "PNG" "$(head -c 4 "$work/none.png" | tail -c 3)"

# The history: the version the pass kept, its id first.
"$sync" --history "$work/demo" 1TIL0000.BMP >"$work/history"; check "--history exits 0" 0 $?
check "one version kept" 1 "$(wc -l <"$work/history")"
id=$(cut -d' ' -f1 "$work/history")
check "a line starts with the id" 1 "$(grep -c -E '^[0-9]{8}-[0-9]{6}-[0-9]+-[0-9]{6}@[^ ]+  [0-9-]{10} [0-9:]{8} UTC  [^ ]+  [0-9]+ bytes$' "$work/history")"
check "the version keeps the file's extension last" 1 \
    "$(ls "$work/demo/.seamwell/versions" | grep -c "^1TIL0000\.v$id\.BMP$")"
check "letter case does not matter" "$(cat "$work/history")" \
    "$("$sync" --history "$work/demo" 1til0000.bmp)"
(cd "$work/demo" && "$sync" --history 1TIL0000.BMP >"$work/here")
check "--history in the current folder" "$(cat "$work/history")" "$(cat "$work/here")"

# The restore: the version comes back, dated now; the file it replaced is
# kept; the twin is out of step and the next pass converts into it.
converted=$(md5sum <"$work/demo/1TIL0000.BMP")
kept=$(md5sum <"$work/demo/.seamwell/versions/1TIL0000.v$id.BMP")
"$sync" --restore "$work/demo" 1TIL0000.BMP "$id" >"$work/out"; check "--restore exits 0" 0 $?
check "the restore's lines" \
    "restored 1TIL0000.BMP from .seamwell/versions/1TIL0000.v$id.BMP (the file it replaced is kept as .seamwell/versions/1TIL0000.v|G1TIL0000.BMP is now out of step with it: the next pass converts 1TIL0000.BMP into G1TIL0000.BMP." \
    "$(sed 's/kept as \(.*\)\.v[^ ]*$/kept as \1.v/' "$work/out" | paste -sd'|')"
check "the version is back" "$kept" "$(md5sum <"$work/demo/1TIL0000.BMP")"
check "the file it replaced is a version now" 1 \
    "$(cd "$work/demo/.seamwell/versions" && md5sum 1TIL0000.v*.BMP | grep -c "${converted%% *}")"
check "two versions listed now" 2 "$("$sync" --history "$work/demo" 1TIL0000.BMP | wc -l)"
"$sync" "$work/demo" >"$work/out"
check "the next pass converts it into its twin" "(en) 1TIL0000.BMP|Both versions are up to date.|1 file converted." \
    "$(paste -sd'|' "$work/out")"

# Usage errors: each a clear line, exit 2.
usage() {
    local name=$1 expected=$2
    shift 2
    "$sync" "$@" >"$work/out" 2>"$work/err"
    check "$name exits 2" 2 $?
    check "$name says why" "$expected" "$(cat "$work/err")"
}
usage "--history without a name" "seamwell-sync: --history needs a file name (try --help)" --history
usage "--history of no graphics file" \
    "seamwell-sync: 'notes.txt' is not the name of a graphics file (such as 1TIL0000.BMP) (try --help)" \
    --history "$work/demo" notes.txt
usage "--history of a path" \
    "seamwell-sync: '../1TIL0000.BMP' is not the name of a graphics file (such as 1TIL0000.BMP) (try --help)" \
    --history "$work/demo" ../1TIL0000.BMP
usage "--history with too much" \
    "seamwell-sync: --history takes a folder and a file name, no more (try --help)" \
    --history "$work/demo" 1TIL0000.BMP 2TIL0000.BMP
usage "--restore without an id" \
    "seamwell-sync: --restore needs a file name and a version's id (try --help)" \
    --restore 1TIL0000.BMP
usage "--restore of an unknown id" \
    "seamwell-sync: no version '20000101-000000-1-000001@x' of 1TIL0000.BMP is kept (--history lists them) (try --help)" \
    --restore "$work/demo" 1TIL0000.BMP 20000101-000000-1-000001@x
usage "--restore in a missing folder" \
    "seamwell-sync: cannot open folder $work/missing: No such file or directory" \
    --restore "$work/missing" 1TIL0000.BMP "$id"
usage "--history with --undo" "seamwell-sync: --history and --undo cannot be combined (try --help)" \
    --undo --history 1TIL0000.BMP
usage "--picture with --watch" "seamwell-sync: --picture is for a pass or a dry run (try --help)" \
    --watch --picture "$work/w.png"
usage "--picture without a file" "seamwell-sync: --picture needs a PNG file's name (try --help)" \
    --picture
"$sync" --dry-run --picture "$work/no-such-folder/x.png" "$work/demo" >/dev/null 2>"$work/err"
check "a picture that cannot be written exits 1" 1 $?
check "and says why" \
    "seamwell-sync: cannot write the picture $work/no-such-folder/x.png (No such file or directory)" \
    "$(cat "$work/err")"

finish "seamwell-sync pictures"
