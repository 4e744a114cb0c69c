#!/usr/bin/env bash
# Runs seamwell-sync --watch as a user would: saves in place, in two steps,
# by rename and in bursts are synced once each, in their final form; Ctrl-C
# in the middle of a large conversion leaves a whole destination and no
# temporary file and exits 0; a folder that goes away or becomes unreadable
# ends the watch with 1.
# Waits are bounded by deadlines, never by the speed of the machine.
set -u
sync=${SEAMWELL_SYNC:?}
make_demo=${SEAMWELL_MAKE_DEMO:?}
work=$(mktemp -d)
watcher=
trap '[ -n "$watcher" ] && kill "$watcher" 2>/dev/null; chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
source "$(dirname "$0")/support/check.sh"

"$sync" --watch --dry-run "$work" 2>"$work/err"; check "--watch with --dry-run exits 2" 2 $?
check "--watch with --dry-run message" \
    "seamwell-sync: --watch and --dry-run cannot be combined (try --help)" "$(cat "$work/err")"
"$sync" --settle 100 "$work" 2>/dev/null; check "--settle without --watch exits 2" 2 $?
for bad in x -1 60001 12ms ""; do
    "$sync" --watch --settle "$bad" "$work" 2>/dev/null; check "--settle '$bad' exits 2" 2 $?
done
"$sync" --watch --settle 2>/dev/null; check "--settle without a value exits 2" 2 $?
"$sync" --watch "$work/missing" 2>/dev/null; check "--watch on a missing folder exits 2" 2 $?
"$sync" --help | grep -q -- "--watch"; check "--help tells of --watch" 0 $?

# The waits of check.sh wake on a change in the work folder or the demo's.
wait_in="$work $work/demo"
passes() { grep -c '^-- [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$' "$work/out"; }
passes_are() { [ "$(passes)" = "$1" ]; }
# Whether the last pass has ended: its lines end with its summary (every
# pass here converts all it meets).
pass_ended() { [ "$(tail -n 1 "$work/out")" = "Both versions are up to date." ]; }
# Whether pass $1 has ended, none after it begun.
pass_done() { passes_are "$1" && pass_ended; }
last_pass() { sed -n '/^-- /h;//!H;${x;p}' "$work/out" | tail -n +2; }
# The pair's twin as a plain pass over a copy of the source makes it.
reference() {
    rm -rf "$work/ref" && mkdir "$work/ref" && cp -p "$1/$2" "$work/ref/" &&
        "$sync" "$work/ref" >/dev/null && cat "$work/ref/$3"
}
start_watch() {
    : >"$work/out"
    : >"$work/err"  # before the start, so that no wait reads an earlier watch's lines
    "$sync" --watch "$@" >"$work/out" 2>"$work/err" &
    watcher=$!
}
stop_watch() {
    kill -INT "$watcher"
    wait "$watcher"
    local status=$?
    watcher=
    return $status
}

# The first pass does the demo folder's work at once, behind the time. The
# settle time, 3 s, is far longer than the pauses within the two-step save
# and the burst below: on a loaded machine a pause meant as 0.1 s can take
# several times that, and the watch would rightly see two saves.
"$make_demo" "$work/demo" >/dev/null
start_watch --settle 3000 "$work/demo"
wait_for grep -q "^Both versions are up to date.$" "$work/out"
check "first pass converts the demo" 15 "$(grep -c '^(..) ' "$work/out")"
check "first pass starts with the time" 1 "$(passes)"
check "first line is the time" 1 "$(head -n 1 "$work/out" | grep -c '^-- ')"

# A grouted file written in place in two steps 100 ms apart: one pass, from
# the final bytes.
g=$work/demo/G1TIL0000.BMP
cp "$g" "$work/edit.bmp"
printf '\x05\x05\x05\x05' | dd of="$work/edit.bmp" bs=1 seek=1200 conv=notrunc status=none
head -c 700 "$work/edit.bmp" >"$work/first-half"
{
    cat "$work/first-half" >"$g"
    sleep 0.1
    cat "$work/edit.bmp" >"$g"
}
wait_for pass_done 2
check "a two-step save gives one pass" "(de) 1TIL0000.BMP|Both versions are up to date." \
    "$(last_pass | paste -sd'|')"
check "the two-step save is converted in its final form" \
    "$(reference "$work/demo" G1TIL0000.BMP 1TIL0000.BMP | md5sum)" \
    "$(md5sum <"$work/demo/1TIL0000.BMP")"

# Written beside, then renamed over the file, as many editors save.
cp "$work/demo/2TIL0000.BMP" "$work/demo/.2TIL0000.BMP.part"
printf '\x33' | dd of="$work/demo/.2TIL0000.BMP.part" bs=1 seek=200 conv=notrunc status=none
mv "$work/demo/.2TIL0000.BMP.part" "$work/demo/2TIL0000.BMP"
wait_for pass_done 3
check "a save by rename is synced" "(en) 2TIL0000.BMP" "$(tail -n 2 "$work/out" | head -n 1)"
check "the renamed file is converted" \
    "$(reference "$work/demo" 2TIL0000.BMP G2TIL0000.BMP | md5sum)" \
    "$(md5sum <"$work/demo/G2TIL0000.BMP")"

# Six files saved in a burst: one pass converts all six.
for name in 1TIL0001.BMP 1TIL0002.BMP G2TIL0001.BMP 1MBM0000.BMP G2MBM0000.BMP 3SPR0000.BMP; do
    touch "$work/demo/$name"
    sleep 0.02
done
wait_for pass_done 4
check "the burst's pass converts six files" 6 "$(last_pass | grep -c '^(..) ')"
# One more save, whose pass comes after any further pass of the burst's: the
# burst gave one pass when this one is the fifth and converts only its file.
touch "$work/demo/1TIL0003.BMP"
marker_synced() { [ "$(grep -c '^(en) 1TIL0003.BMP$' "$work/out")" = 2 ] && pass_ended; }
wait_for marker_synced
check "a burst of six saves gives one pass" 5 "$(passes)"
check "the next save's pass converts only it" "(en) 1TIL0003.BMP" "$(last_pass | grep '^(..) ')"
stop_watch; check "Ctrl-C while idle exits 0" 0 $?
check "nothing on stderr but the start" "seamwell-sync: watching $work/demo (Ctrl-C stops)" "$(cat "$work/err")"

# Waits until the watch has said where it watches: it then catches the stop
# signals and has its folder open.
wait_for_start() {
    wait_for grep -q "^seamwell-sync: watching " "$work/err"
}

# SIGTERM ends it the same way.
start_watch "$work/demo"
wait_for_start
kill -TERM "$watcher"; wait "$watcher"; check "SIGTERM exits 0" 0 $?
watcher=
check "an up-to-date folder prints nothing" "" "$(cat "$work/out")"

# Ctrl-C in the middle of a large conversion: it finishes that file.
le32() {
    local v=$1
    printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $((v >> 8 & 255)))"
    printf "\\x$(printf %02x $((v >> 16 & 255)))\\x$(printf %02x $((v >> 24 & 255)))"
}
big_sheet() {  # a 4-bit 16x16 tile sheet, 256 pixels wide and $1 rows high
    local rows=$1 pixels=$(($1 * 128))
    {
        printf 'BM'; le32 $((118 + pixels)); le32 0; le32 118
        le32 40; le32 256; le32 "$rows"; printf '\x01\x00\x04\x00'; le32 0; le32 "$pixels"
        le32 2835; le32 2835; le32 16; le32 0
        for i in $(seq 0 15); do le32 $((i * 0x101010)); done
        head -c "$pixels" /dev/urandom
    } >"$2"
}
mkdir "$work/big"
big_sheet 262144 "$work/big/1TIL0000.BMP"  # 32 MB
start_watch --settle 100 "$work/big"
wait_in=$work/big wait_for compgen -G "$work/big/.seamwell-*" >/dev/null
check "the large conversion has begun" 0 $?
stop_watch; check "Ctrl-C during a conversion exits 0" 0 $?
check "the conversion was finished" "(en) 1TIL0000.BMP" "$(sed -n 2p "$work/out")"
check "no temporary file is left" "" "$(cd "$work/big" && ls -A | grep -v '^G\?1TIL0000.BMP$' | grep -v '^.seamwell$')"
check "the destination is whole" "$(reference "$work/big" 1TIL0000.BMP G1TIL0000.BMP | md5sum)" \
    "$(md5sum <"$work/big/G1TIL0000.BMP")"

# One pass, without --watch, stopped in the middle of the same conversion:
# it finishes that file too, says the pass was stopped and exits 1.
for signal in INT TERM; do
    rm -f "$work/big/G1TIL0000.BMP"
    "$sync" "$work/big" >"$work/out" 2>"$work/err" &
    pass=$!
    wait_in=$work/big wait_for compgen -G "$work/big/.seamwell-*" >/dev/null
    check "one pass, SIG$signal: the conversion has begun" 0 $?
    kill -"$signal" "$pass"; wait "$pass"; check "one pass, SIG$signal: exit status" 1 $?
    check "one pass, SIG$signal: the conversion was finished" "(en) 1TIL0000.BMP" "$(cat "$work/out")"
    check "one pass, SIG$signal: told" \
        "seamwell-sync: stopped before the end of the pass; the next pass syncs the rest" "$(cat "$work/err")"
    check "one pass, SIG$signal: no temporary file is left" "" \
        "$(cd "$work/big" && ls -A | grep -v '^G\?1TIL0000.BMP$' | grep -v '^.seamwell$')"
    check "one pass, SIG$signal: the destination is whole" \
        "$(reference "$work/big" 1TIL0000.BMP G1TIL0000.BMP | md5sum)" "$(md5sum <"$work/big/G1TIL0000.BMP")"
done

# The folder taken away: a message and exit 1, at once.
mkdir "$work/gone"
start_watch --settle=50 "$work/gone"
wait_for_start
rm -rf "$work/gone"
wait_for sh -c "! kill -0 $watcher 2>/dev/null"
check "a removed folder ends the watch" 0 $?
wait "$watcher"; check "a removed folder exits 1" 1 $?
watcher=
check "a removed folder is named" \
    "seamwell-sync: cannot read folder $work/gone any more (No such file or directory); stopped watching" \
    "$(tail -n 1 "$work/err")"

# The folder made unreadable, as a real (unprivileged) user meets it: the
# same, with the reason.
as_user=()
if [ "$(id -u)" = 0 ]; then
    if command -v setpriv >/dev/null; then
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    else
        echo "SKIP: unreadable folder (running as root without setpriv)"
    fi
fi
if [ "$(id -u)" != 0 ] || [ ${#as_user[@]} -gt 0 ]; then
    mkdir "$work/locked"
    chmod 755 "$work"
    [ "$(id -u)" = 0 ] && chown nobody "$work/locked"
    : >"$work/err"
    "${as_user[@]}" "$sync" --watch "$work/locked" >"$work/out" 2>"$work/err" &
    watcher=$!
    wait_for_start
    chmod 000 "$work/locked"
    wait_for sh -c "! kill -0 $watcher 2>/dev/null"
    check "an unreadable folder ends the watch" 0 $?
    wait "$watcher"; check "an unreadable folder exits 1" 1 $?
    watcher=
    check "an unreadable folder is named" \
        "seamwell-sync: cannot read folder $work/locked any more (Permission denied); stopped watching" \
        "$(tail -n 1 "$work/err")"
    chmod 755 "$work/locked"
fi

finish "seamwell-sync --watch"
