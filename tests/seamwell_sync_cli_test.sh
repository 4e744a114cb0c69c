#!/usr/bin/env bash
# Runs seamwell-sync as a user would: options, exit statuses, dry runs, and a
# permission failure as an unprivileged user.
set -u
sync=${SEAMWELL_SYNC:?}
make_demo=${SEAMWELL_MAKE_DEMO:?}
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
source "$(dirname "$0")/support/check.sh"

"$sync" --help >"$work/out" 2>&1; check "--help exits 0" 0 $?
grep -q "Usage: seamwell-sync" "$work/out"; check "--help prints usage" 0 $?
"$sync" -h >"$work/out-h" 2>&1; check "-h exits 0" 0 $?
check "-h is --help" "$(cat "$work/out")" "$(cat "$work/out-h")"
check "--version" "seamwell-sync" "$("$sync" --version | cut -d' ' -f1)"

"$sync" --bogus >"$work/out" 2>"$work/err"; check "unknown option exits 2" 2 $?
check "unknown option message" "seamwell-sync: unknown option '--bogus' (try --help)" "$(cat "$work/err")"
check "unknown option prints nothing on stdout" "" "$(cat "$work/out")"
"$sync" a b 2>/dev/null; check "two folders exit 2" 2 $?
"$sync" "$work/missing" 2>"$work/err"; check "missing folder exits 2" 2 $?
check "missing folder message" \
    "seamwell-sync: cannot open folder $work/missing: No such file or directory" "$(cat "$work/err")"

# Output that cannot be written (a full disk): the command fails and says so.
"$make_demo" "$work/full" >/dev/null
"$sync" "$work/full" >/dev/full 2>"$work/err"; check "output to a full disk exits 1" 1 $?
check "output to a full disk is told" \
    "seamwell-sync: cannot write to standard output (No space left on device)" "$(cat "$work/err")"
"$sync" --help >/dev/full 2>/dev/null; check "help to a full disk exits 1" 1 $?

# Only the last line, the count, cannot be written: a file-size limit (its
# signal ignored) that the lines before it reach exactly. The pass did its
# work, but the command cannot say so: it fails and tells why.
"$make_demo" "$work/count-seen" >/dev/null
"$sync" "$work/count-seen" >"$work/count-seen.out"
before_count=$(head -n -1 "$work/count-seen.out" | wc -c)
"$make_demo" "$work/count" >/dev/null
head -c $((1024 * 1024 - before_count)) /dev/zero >"$work/count.out"
(trap '' XFSZ && ulimit -f 1024 && exec "$sync" "$work/count" >>"$work/count.out" 2>"$work/err")
check "a count line that cannot be written exits 1" 1 $?
check "a count line that cannot be written is told" \
    "seamwell-sync: cannot write to standard output (File too large)" "$(cat "$work/err")"
check "the lines before the count were written" "$(head -n -1 "$work/count-seen.out")" \
    "$(tail -c "$before_count" "$work/count.out")"

# The demo maker's options are options, never folder names.
mkdir "$work/cwd"
(cd "$work/cwd" && "$make_demo" --help >"$work/out"); check "make-demo --help exits 0" 0 $?
check "make-demo --help prints usage" "Usage: seamwell-make-demo DIR" "$(head -n 1 "$work/out")"
(cd "$work/cwd" && "$make_demo" -x 2>/dev/null); check "make-demo unknown option exits 2" 2 $?
check "make-demo makes no folder of an option" "" "$(ls -A "$work/cwd")"

# The demo folder needs work: a dry run names it, exits 1 and touches nothing.
"$make_demo" "$work/demo" >/dev/null
before=$(cd "$work/demo" && ls -l --time-style=+%s && md5sum ./*)
"$sync" --dry-run "$work/demo" >"$work/out"; check "dry run with work exits 1" 1 $?
# Every kind has work: normal files alone (set 1), grouted files newer or alone
# (set 2), normal files newer and a lone grouted sprite sheet (set 3).
demo_lines="(en) 1TIL0000.BMP|(en) 1TIL0001.BMP|(en) 1TIL0002.BMP|(en) 1TIL0003.BMP|(en) 1MBM0000.BMP|(en) 1MBM0001.BMP|(en) 1SPR0000.BMP|(de) 2TIL0000.BMP|(de) 2TIL0001.BMP|(de) 2TIL0003.BMP|(de) 2MBM0000.BMP|(de) 2SPR0000.BMP|(en) 3TIL0002.BMP|(en) 3MBM0000.BMP|(de) 3SPR0000.BMP"
check "dry run summary" "15 files would be converted." "$(tail -n 1 "$work/out")"
check "dry run lines" "$demo_lines" "$(head -n -1 "$work/out" | paste -sd'|')"
check "dry run touches nothing" "$before" "$(cd "$work/demo" && ls -l --time-style=+%s && md5sum ./*)"

# A real pass does it; the next one finds nothing to do.
(cd "$work/demo" && "$sync") >"$work/out"; check "pass in the current folder exits 0" 0 $?
check "pass lines, then the count" "$demo_lines|Both versions are up to date.|15 files converted." \
    "$(paste -sd'|' "$work/out")"
check "second pass" "Both versions are up to date." "$("$sync" "$work/demo")"
"$sync" -n "$work/demo" >/dev/null; check "dry run when up to date exits 0" 0 $?

# A record of the pass that cannot be written (its name taken by a link) is
# said, and the pass fails: an undo could not take it back.
"$make_demo" "$work/unrecorded" >/dev/null
mkdir "$work/unrecorded/.seamwell"
ln -s "$work/elsewhere" "$work/unrecorded/.seamwell/last-pass"
"$sync" "$work/unrecorded" >"$work/out"; check "unwritten record exits 1" 1 $?
grep -qx "The record of this pass could not be written whole in .seamwell/last-pass: --undo cannot take back all that it did." "$work/out"
check "unwritten record is said" 0 $?
check "nothing written through the link" "" "$(ls "$work/elsewhere" 2>&1 | grep -v 'No such')"

# The progress line: on standard error only, asked for or where that is a
# terminal; it counts up to the plan's total and is cleared at the end, and
# the log's lines on standard output are the same with it or without it.
rm -rf "$work/progress" && "$make_demo" "$work/progress" >/dev/null
cp -a "$work/progress" "$work/progress-copy"
"$sync" --progress "$work/progress" >"$work/out" 2>"$work/err"
check "--progress exits 0" 0 $?
check "--progress counts the plan's files" 1 "$(tr '\r' '\n' <"$work/err" | grep -c -x -E 'seamwell-sync: 0 of [0-9]+ files(.\[K)?' | sed 's/^[1-9][0-9]*$/1/')"
check "--progress ends with its line cleared" "$(printf '\r\033[K')" "$(tail -c 4 "$work/err")"
"$sync" --no-progress "$work/progress-copy" >"$work/out-quiet" 2>"$work/err-quiet"
check "--no-progress writes nothing on standard error" "" "$(cat "$work/err-quiet")"
check "the log's lines are the same either way" "$(cat "$work/out-quiet")" "$(cat "$work/out")"
"$sync" "$work/progress" 2>"$work/err" >/dev/null
check "no progress line where standard error is no terminal" "" "$(cat "$work/err")"
"$sync" --progress --no-progress "$work/progress" 2>/dev/null; check "--progress and --no-progress exit 2" 2 $?

# A folder without graphics of the scheme says so, with a status of its own
# that a script tells from "up to date" (a wrong asset path), dry run or not.
mkdir "$work/empty"
"$sync" "$work/empty" >"$work/out"; check "folder without graphics exits 3" 3 $?
"$sync" -n "$work/empty" >/dev/null; check "dry run of a folder without graphics exits 3" 3 $?
check "folder without graphics" \
    "The folder holds no graphics to sync (no file named like 1TIL0000.BMP or G1TIL0000.BMP)." \
    "$(cat "$work/out")"

# A source that is not a BMP: exit 1, one failed line, the count.
mkdir "$work/bad"
printf '\x89PNG\r\n' >"$work/bad/1TIL0000.BMP"
"$sync" "$work/bad" >"$work/out"; check "refused source exits 1" 1 $?
check "refused source lines" "(en) 1TIL0000.BMP failed: it is not a BMP file|1 file could not be synced." \
    "$(paste -sd'|' "$work/out")"

# A dry run foresees the refused source as the real pass meets it.
"$sync" -n "$work/bad" >"$work/out"; check "dry run of a refused source exits 1" 1 $?
check "dry run of a refused source" "(en) 1TIL0000.BMP failed: it is not a BMP file|0 files would be converted." \
    "$(paste -sd'|' "$work/out")"

# A read-only destination, as a real (unprivileged) user meets it.
mkdir "$work/ro"
cp "$work/demo/1TIL0000.BMP" "$work/ro/"
cp "$work/demo/G1TIL0000.BMP" "$work/ro/"
touch -d '2001-01-01' "$work/ro/G1TIL0000.BMP"
chmod 444 "$work/ro/G1TIL0000.BMP"
chmod 755 "$work"
as_user=()
if [ "$(id -u)" = 0 ]; then
    if command -v setpriv >/dev/null; then
        chown -R nobody "$work/ro"
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    else
        echo "SKIP: read-only destination (running as root without setpriv)"
    fi
fi
if [ "$(id -u)" != 0 ] || [ ${#as_user[@]} -gt 0 ]; then
    "${as_user[@]}" "$sync" "$work/ro" >"$work/out"; check "read-only destination exits 1" 1 $?
    check "read-only destination line" \
        "(en) 1TIL0000.BMP failed: cannot write G1TIL0000.BMP (Permission denied); clear its read-only flag or permission, then sync again|1 file could not be synced." \
        "$(paste -sd'|' "$work/out")"
    check "read-only destination unchanged" "$(md5sum <"$work/demo/G1TIL0000.BMP")" "$(md5sum <"$work/ro/G1TIL0000.BMP")"
    # A dry run foresees the same failure, and nothing else.
    "${as_user[@]}" "$sync" -n "$work/ro" >"$work/out"; check "dry run of a read-only destination exits 1" 1 $?
    check "dry run of a read-only destination" \
        "(en) 1TIL0000.BMP failed: cannot write G1TIL0000.BMP (Permission denied); clear its read-only flag or permission, then sync again|0 files would be converted." \
        "$(paste -sd'|' "$work/out")"

    # A folder the user may not write: the line names the folder, in the pass
    # and in the dry run before it. A writable destination in it is no help:
    # the new file is made beside it.
    chmod 644 "$work/ro/G1TIL0000.BMP"
    chmod 555 "$work/ro"
    "${as_user[@]}" "$sync" -n "$work/ro" >"$work/out"; check "dry run in a read-only folder exits 1" 1 $?
    folder_line="(en) 1TIL0000.BMP failed: cannot write in folder $work/ro (Permission denied)"
    check "dry run in a read-only folder" "$folder_line|0 files would be converted." "$(paste -sd'|' "$work/out")"
    "${as_user[@]}" "$sync" "$work/ro" >"$work/out"; check "read-only folder exits 1" 1 $?
    check "read-only folder line" "$folder_line|1 file could not be synced." "$(paste -sd'|' "$work/out")"
    (cd "$work/ro" && "${as_user[@]}" "$sync") >"$work/out"
    check "read-only current folder line" \
        "(en) 1TIL0000.BMP failed: cannot write in the current folder (Permission denied)|1 file could not be synced." \
        "$(paste -sd'|' "$work/out")"
    chmod 755 "$work/ro"
fi

# --undo puts back what the last pass replaced, with its date; --dry-run
# before it only says so. A second undo finds nothing left to undo.
mkdir "$work/undo"
cp -p "$work/demo/1TIL0000.BMP" "$work/undo/"
cp -p "$work/demo/G2TIL0000.BMP" "$work/undo/G1TIL0000.BMP"
touch -d '2001-01-01 12:00:00' "$work/undo/G1TIL0000.BMP"
old_state=$(md5sum <"$work/undo/G1TIL0000.BMP")
old_date=$(stat -c %Y "$work/undo/G1TIL0000.BMP")
"$sync" "$work/undo" >/dev/null
"$sync" --undo --dry-run "$work/undo" >"$work/out"
check "undo dry run with something to undo exits 1, as --dry-run does" 1 $?
check "undo dry run" "would restore G1TIL0000.BMP from .seamwell/versions/G1TIL0000.v|1 file would be undone." \
    "$(sed 's/\.v[^ ]*$/.v/' "$work/out" | paste -sd'|')"
"$sync" --undo "$work/undo" >"$work/out"; check "undo exits 0" 0 $?
check "undo line" "restored G1TIL0000.BMP from .seamwell/versions/G1TIL0000.v|1 file undone." \
    "$(sed 's/\.v[^ ]*$/.v/' "$work/out" | paste -sd'|')"
check "undo restores the bytes" "$old_state" "$(md5sum <"$work/undo/G1TIL0000.BMP")"
check "undo restores the date" "$old_date" "$(stat -c %Y "$work/undo/G1TIL0000.BMP")"
check "a second undo" "Nothing to undo." "$("$sync" --undo "$work/undo")"
"$sync" --undo --dry-run "$work/undo" >/dev/null; check "undo dry run with nothing to undo exits 0" 0 $?
check "--undo and --watch" 2 "$("$sync" --undo --watch "$work/undo" 2>/dev/null; echo $?)"
# Names that would forge lines: every line that shows a folder's name (a
# failure in it, a usage error, the watch's start) shows control characters
# and bytes that are not UTF-8 escaped, so the output keeps its own lines.
hostile=$'evil\n(en) 9TIL0000.BMP\nBoth versions are up to date.\e[2J\xff'
shown='evil\x0A(en) 9TIL0000.BMP\x0ABoth versions are up to date.\x1B[2J\xFF'
: >"$work/$hostile-file"
"$sync" "$work/$hostile-file" 2>"$work/err"
check "hostile name: not a folder" \
    "seamwell-sync: $work/$shown-file is not a folder" "$(cat "$work/err")"
"$sync" "$work/$hostile-gone" 2>"$work/err"
check "hostile name: missing folder" \
    "seamwell-sync: cannot open folder $work/$shown-gone: No such file or directory" \
    "$(cat "$work/err")"
mkdir "$work/$hostile"
mkfifo "$work/errors"
"$sync" --watch "$work/$hostile" >/dev/null 2>"$work/errors" &
watcher=$!
# Its first line says the watch has begun: read as it comes, then the rest
# once it has stopped. Signalled directly: `timeout` would pass Ctrl-C on to
# the watch and to its group, two stops, the second of which ends it at once.
exec 3<"$work/errors"
IFS= read -r -t 20 started <&3 || kill -KILL "$watcher"
kill -INT "$watcher" 2>/dev/null; wait "$watcher"
{ printf '%s\n' "$started"; cat <&3; } >"$work/err"
exec 3<&-
check "hostile name: the watch's start" \
    "seamwell-sync: watching $work/$shown (Ctrl-C stops)" "$(cat "$work/err")"
if [ "$(id -u)" != 0 ] || [ ${#as_user[@]} -gt 0 ]; then
    cp -p "$work/ro/1TIL0000.BMP" "$work/$hostile/"
    [ "$(id -u)" = 0 ] && chown -R nobody "$work/$hostile"
    chmod 555 "$work/$hostile"
    "${as_user[@]}" "$sync" "$work/$hostile" >"$work/out"
    check "hostile name: a failure in the folder" \
        "(en) 1TIL0000.BMP failed: cannot write in folder $work/$shown (Permission denied)|1 file could not be synced." \
        "$(paste -sd'|' "$work/out")"
    chmod 755 "$work/$hostile"
fi

finish "seamwell-sync"
