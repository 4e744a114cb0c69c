#!/usr/bin/env bash
# seamwell-sync on one file system that a studio's graphics live on, made
# here in a small image file: $FS is ext4-small-inodes (whole-second dates),
# xfs, btrfs, vfat (loop devices), ntfs (ntfs-3g), lowntfs (lowntfs-3g),
# exfat (exfat-fuse), fat (fusefat) or sshfs (SFTP to this machine, through
# sftp-server on a pipe).
# On each: the first pass gives what it gives on the local disk, the second
# has nothing to do, edits of either version are synced, a save in place in
# the second of the pass is synced or said, both files edited keep the older
# edit and undo puts both back, the watch sees a save (on a share also one
# made on the far side), and names in any letter case pair up.
# Skipped, with the reason, where the tools, the kernel, FUSE or root are
# missing. Mounts and loop devices go away however the script ends. Waits
# are bounded by deadlines, never by the speed of the machine.
set -u
sync=${SEAMWELL_SYNC:?}
make_demo=${SEAMWELL_MAKE_DEMO:?}
fs=${FS:?}
source "$(dirname "$0")/support/check.sh"

skip() {
    echo "SKIP: $1"
    exit 77
}
need() {
    command -v "$1" >/dev/null 2>&1 || skip "$1 is not installed ($2; scripts/install-deps.sh test installs it)"
}

[ "$(id -u)" -eq 0 ] || skip "mounting a file system needs root"
work=$(mktemp -d)
mnt=$work/mnt
mkdir "$mnt"
image=$work/image
loop=
mounted=
watcher=
cleanup() {
    [ -n "$watcher" ] && kill "$watcher" 2>/dev/null && wait "$watcher" 2>/dev/null
    if [ -n "$mounted" ]; then
        case $fs in
            ext4-small-inodes | xfs | btrfs | vfat) umount "$mnt" || umount -l "$mnt" ;;
            *) fusermount -u "$mnt" 2>/dev/null || umount -l "$mnt" ;;
        esac
    fi
    [ -n "$loop" ] && losetup -d "$loop"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM  # a test stopped at its time limit cleans up too

# Mounts $image (or the share) on $mnt; skips where this machine cannot.
mount_loop() {
    grep -qw "$1" /proc/filesystems || modprobe "$1" 2>/dev/null
    grep -qw "$1" /proc/filesystems || skip "the kernel has no $1"
    [ -e /dev/loop-control ] || skip "no loop devices (/dev/loop-control)"
    mount -o loop "$image" "$mnt" 2>"$work/err" || skip "cannot mount $1 on a loop device: $(head -n 1 "$work/err")"
    mounted=1
}
need_fuse() {
    [ -c /dev/fuse ] || skip "no /dev/fuse"
    need fusermount "fuse3"
}
case $fs in
    ext4-small-inodes)
        need mkfs.ext4 e2fsprogs
        truncate -s 32M "$image" && mkfs.ext4 -q -F -I 128 "$image" || skip "mkfs.ext4 failed"
        mount_loop ext4
        ;;
    xfs)
        need mkfs.xfs xfsprogs
        # The smallest file system mkfs.xfs makes; the file stays sparse.
        truncate -s 300M "$image" && mkfs.xfs -q "$image" || skip "mkfs.xfs failed"
        mount_loop xfs
        ;;
    btrfs)
        need mkfs.btrfs btrfs-progs
        truncate -s 128M "$image" && mkfs.btrfs -q "$image" >/dev/null || skip "mkfs.btrfs failed"
        mount_loop btrfs
        ;;
    ntfs | lowntfs)
        need_fuse
        need mkfs.ntfs ntfs-3g
        driver=ntfs-3g
        [ "$fs" = lowntfs ] && driver=lowntfs-3g
        need "$driver" ntfs-3g
        truncate -s 32M "$image" && mkfs.ntfs -q -F -f "$image" >/dev/null 2>&1 || skip "mkfs.ntfs failed"
        # A disk the user's desktop mounts gives its files to the user, not
        # to everyone (uid and umask), as here.
        "$driver" -o umask=022 "$image" "$mnt" 2>"$work/err" || skip "$driver cannot mount: $(head -n 1 "$work/err")"
        mounted=1
        ;;
    exfat)
        need_fuse
        need mkfs.exfat exfatprogs
        need mount.exfat-fuse exfat-fuse
        [ -e /dev/loop-control ] || skip "no loop devices (exfat-fuse needs a block device)"
        truncate -s 32M "$image" && mkfs.exfat "$image" >/dev/null || skip "mkfs.exfat failed"
        loop=$(losetup -f --show "$image") || skip "no free loop device"
        mount.exfat-fuse -o umask=022 "$loop" "$mnt" >/dev/null 2>"$work/err" ||
            skip "exfat-fuse cannot mount: $(head -n 1 "$work/err")"
        mounted=1
        ;;
    fat)
        need_fuse
        need mkfs.vfat dosfstools
        need fusefat fusefat
        truncate -s 32M "$image" && mkfs.vfat "$image" >/dev/null || skip "mkfs.vfat failed"
        fusefat -o rw+ "$image" "$mnt" >/dev/null 2>"$work/err" || skip "fusefat cannot mount: $(head -n 1 "$work/err")"
        mounted=1
        # Some versions of fusefat write a folder that grows past its first
        # cluster over another file's data: shown here without Seamwell.
        mkdir "$mnt/probe" "$work/probe"
        for i in $(seq 1 24); do
            head -c 2000 /dev/urandom >"$work/probe/F$i.BMP"
            cp "$work/probe/F$i.BMP" "$mnt/probe/"
        done
        for i in $(seq 1 12); do echo x >"$mnt/probe/.a-rather-long-name-$i.tmp"; done
        rm -f "$mnt"/probe/.a-rather-long-name-*
        for i in $(seq 1 24); do
            cmp -s "$work/probe/F$i.BMP" "$mnt/probe/F$i.BMP" ||
                skip "this fusefat ($(dpkg-query -W -f='${Version}' fusefat 2>/dev/null)) overwrites a file's data when files come and go in its folder (shown with cp and rm alone): keep no graphics on it"
        done
        ;;
    vfat)
        need mkfs.vfat dosfstools
        truncate -s 32M "$image" && mkfs.vfat "$image" >/dev/null || skip "mkfs.vfat failed"
        mount_loop vfat
        ;;
    sshfs)
        need_fuse
        need sshfs sshfs
        server=/usr/lib/openssh/sftp-server
        [ -x "$server" ] || skip "no $server (openssh-sftp-server)"
        # The SFTP server itself, on the pipe sshfs would run ssh on: the
        # share's dates and attributes as any SFTP server gives them, with
        # no daemon to run. No listing is kept in sshfs's cache, so that a
        # save on the far side shows at the next look.
        printf '#!/bin/sh\nexec %s\n' "$server" >"$work/ssh"
        chmod +x "$work/ssh"
        mkdir "$work/share"
        sshfs -o "ssh_command=$work/ssh,dir_cache=no" "localhost:$work/share" "$mnt" 2>"$work/err" ||
            skip "sshfs cannot mount: $(head -n 1 "$work/err")"
        mounted=1
        ;;
    *) skip "unknown file system '$fs'" ;;
esac

# --- Helpers -----------------------------------------------------------------
demo=$mnt/demo
# The waits of check.sh wake on a change in the work folder or the demo's.
wait_in="$work $demo"
far=$work/share/demo  # the share's folder on its own side (sshfs)
ref=$work/ref         # the same demo on the machine's own disk

# Gives palette entry 1 of BMP $1 the colour $2 (RRGGBB), in place: the
# file keeps its name, number and size, as an editor saving in place does.
# fusefat gives no date to a write into a file that exists (and refuses some
# of them): there the save is made as the editors that write a new file and
# rename it over the old one make it.
paint() {
    local target=$1
    [ "$fs" = fat ] && target=$(dirname "$1")/.new.bmp && cp "$1" "$target"
    python3 - "$target" "$2" <<'EOF'
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(54 + 4)
    f.write(bytes.fromhex(sys.argv[2])[::-1] + b"\0")
EOF
    [ "$target" = "$1" ] || mv "$target" "$1"
}
in_place() { [ "$fs" != fat ]; }
# Palette entry 1 of BMP $1 as RRGGBB.
colour() { python3 -c 'import sys; b=open(sys.argv[1],"rb").read()[58:61]; print(b[::-1].hex().upper())' "$1"; }
mtime() { stat -c %Y.%y "$1"; }
# The step of the file system's dates in nanoseconds, as the pass finds it:
# a file given an odd second and 987654321 ns, read back (both times given:
# some drivers ignore a date set without its access time).
tick() {
    python3 - "$demo/.tick" <<'EOF'
import os, sys
open(sys.argv[1], "w").close()
wanted = 1600000001987654321
os.utime(sys.argv[1], ns=(wanted, wanted))
stored = os.stat(sys.argv[1]).st_mtime_ns
os.unlink(sys.argv[1])
print(next((step for step in (1, 100, 1000, 10**6, 10**7, 10**9, 2 * 10**9)
            if stored % step == 0 and abs(wanted - stored) < step), 2 * 10**9))
EOF
}
# Waits until a new step of $step ns begins, with at least half of it left.
fresh_step() {
    [ "$step" -lt 1000000 ] && return
    local deadline=$((SECONDS + 10)) now
    while [ $SECONDS -lt $deadline ]; do
        now=$(date +%s%N)
        [ $((now % step)) -lt $((step / 8)) ] && return
        sleep 0.01
    done
}
# The first line of a pass over $@ (its whole output kept in $work/out).
first_line() {
    "$sync" "$@" >"$work/out" 2>&1
    head -n 1 "$work/out"
}
no_temporaries() { ! ls -A "$1" | grep -q '^\.seamwell-.*\.tmp$'; }
in_output() { grep -qxF -- "$1" "$work/watch"; }
coloured() { [ "$(colour "$1")" = "$2" ]; }
later_step() { [ "$(date +%s%N)" -ge $(( $(stat -c %.9Y "$1" | tr -d .) + step )) ]; }

# --- The first pass and the second ------------------------------------------
"$make_demo" "$demo" >/dev/null; check "the demo is made with its dates" 0 $?
"$make_demo" "$ref" >/dev/null
step=$(tick)
echo "dates kept in steps of $step ns"
"$sync" "$ref" >"$work/expected"
"$sync" "$demo" >"$work/out"; check "the first pass exits 0" 0 $?
check "the first pass converts what it does on the local disk" "$(cat "$work/expected")" "$(cat "$work/out")"
for file in "$ref"/*.BMP; do
    cmp -s "$file" "$demo/$(basename "$file")" || check "$(basename "$file") as on the local disk" same differs
done
no_temporaries "$demo"; check "no temporary file is left" 0 $?
check "the second pass has nothing to do" "Both versions are up to date." "$("$sync" "$demo")"

# --- Edits of either version ------------------------------------------------
paint "$demo/1TIL0000.BMP" 123456
paint "$demo/G2TIL0000.BMP" 654321
check "edits of both versions are synced" "(en) 1TIL0000.BMP
(de) 2TIL0000.BMP
Both versions are up to date.
2 files converted." "$("$sync" "$demo")"
check "the grouted file has the normal file's edit" 123456 "$(colour "$demo/G1TIL0000.BMP")"
check "the normal file has the grouted file's edit" 654321 "$(colour "$demo/2TIL0000.BMP")"
check "and then nothing to do" "Both versions are up to date." "$("$sync" "$demo")"

# --- A save in place in the second of the pass ------------------------------
# The save that the pass converts and a second save in place, at the same
# size, in the same step of the file system's dates (tried again where the
# machine was too slow to make both in one step). On dates finer than the
# step of a save, the dates tell; on coarser ones, the content does.
same_step=
for attempt in 1 2 3; do
    in_place || break
    fresh_step
    paint "$demo/1TIL0001.BMP" 0A0B0C
    "$sync" "$demo" >/dev/null
    before=$(mtime "$demo/1TIL0001.BMP")
    paint "$demo/1TIL0001.BMP" 0C0B0A
    [ "$before" = "$(mtime "$demo/1TIL0001.BMP")" ] && same_step=1 && break
    [ "$step" -lt 1000000 ] && break
    "$sync" "$demo" >/dev/null
done
"$sync" "$demo" >"$work/out"
status=$?
if ! in_place; then
    echo "SKIP: a save in place in the second of the pass: fusefat dates no save in place"
    paint "$demo/1TIL0001.BMP" 0C0B0A
    "$sync" "$demo" >/dev/null
elif [ -z "$same_step" ]; then
    check "a save after the pass is synced" "(en) 1TIL0001.BMP" "$(head -n 1 "$work/out")"
    [ "$step" -ge 1000000 ] && echo "SKIP: the save in the second of the pass: no two saves fell in one step here"
else
    # Both files have the date of the step of the pass: either could be the save.
    unsure="(en) 1TIL0001.BMP failed: it and G1TIL0001.BMP differ, and both were saved in the second of the last sync, so their dates cannot tell which is newer; save again (or touch) the one to keep"
    check "a save in the second of the pass is said" "$unsure" "$(head -n 1 "$work/out")"
    check "and the pass exits 1" 1 "$status"
    echo "the same-second save on dates in steps of $step ns: said"
    wait_for later_step "$demo/1TIL0001.BMP"
    touch "$demo/1TIL0001.BMP"
    check "touched, the save is synced" "(en) 1TIL0001.BMP" "$(first_line "$demo")"
fi
check "the grouted file has the second save" 0C0B0A "$(colour "$demo/G1TIL0001.BMP")"
check "and then nothing to do" "Both versions are up to date." "$("$sync" "$demo")"

# --- Both edited, and undone --------------------------------------------------
paint "$demo/3MBM0000.BMP" 111111
wait_for later_step "$demo/3MBM0000.BMP"
paint "$demo/G3MBM0000.BMP" 222222
cp "$demo/3MBM0000.BMP" "$work/normal-edit"
cp "$demo/G3MBM0000.BMP" "$work/grouted-edit"
line=$(first_line "$demo")
case $line in
    "(de) 3MBM0000.BMP (3MBM0000.BMP was edited too; that version is kept as .seamwell/versions/3MBM0000.v"*".BMP)") ok=1 ;;
    *) ok=0 ;;
esac
check "both edited: the newer wins and the older edit is kept ($line)" 1 $ok
"$sync" --undo "$demo" >/dev/null; check "the undo exits 0" 0 $?
cmp -s "$work/normal-edit" "$demo/3MBM0000.BMP"; check "the undo puts the normal file's edit back" 0 $?
cmp -s "$work/grouted-edit" "$demo/G3MBM0000.BMP"; check "and leaves the grouted edit" 0 $?
wait_for later_step "$demo/G3MBM0000.BMP"
touch "$demo/G3MBM0000.BMP"
"$sync" "$demo" >/dev/null

# --- Letter case ---------------------------------------------------------------
cp --preserve=timestamps "$demo/1TIL0002.BMP" "$demo/4til0002.bmp"
# (A file system of short names only may keep it in upper case.)
name=$(ls "$demo" | grep -ix '4til0002.bmp')
check "a name in lower case pairs up" "(en) $name" "$(first_line "$demo")"
if [ "$name" = 4til0002.bmp ]; then
    ls "$demo" | grep -qx 'g4til0002.bmp'; check "its twin is named in lower case" 0 $?
else
    echo "SKIP: a twin named in lower case: this file system keeps $name"
fi
touch "$demo/casecheck"
if [ -e "$demo/CASECHECK" ]; then
    echo "names ignore letter case here"
else
    cp --preserve=timestamps "$demo/1TIL0002.BMP" "$demo/5TIL0002.BMP"
    cp --preserve=timestamps "$demo/1TIL0002.BMP" "$demo/5til0002.bmp"
    "$sync" "$demo" >"$work/out"
    grep -qF "(en) 5til0002.bmp failed: it and 5TIL0002.BMP differ only in letter case" "$work/out"
    check "two names that differ only in case are said" 0 $?
    rm -f "$demo/5til0002.bmp"
fi
rm -f "$demo/casecheck"
"$sync" "$demo" >/dev/null

# --- The watch ------------------------------------------------------------------
# Its first pass has one file to convert: once that is said, it watches.
paint "$demo/1MBM0001.BMP" 303030
"$sync" --watch --settle 100 "$demo" >>"$work/watch" 2>&1 &
watcher=$!
wait_for in_output "(en) 1MBM0001.BMP"; check "the watch's first pass syncs the folder" 0 $?
started=$(date +%s%N)
paint "$demo/2TIL0001.BMP" 333333
wait_for in_output "(en) 2TIL0001.BMP"; check "the watch sees a save" 0 $?
echo "the watch synced a save through the mount in $(( ($(date +%s%N) - started) / 1000000 )) ms"
if [ "$fs" = sshfs ]; then
    started=$(date +%s%N)
    paint "$far/G2TIL0003.BMP" 444444
    wait_for in_output "(de) 2TIL0003.BMP"; check "the watch sees a save made on the far side of the share" 0 $?
    echo "the watch synced a save made on the far side of the share in $(( ($(date +%s%N) - started) / 1000000 )) ms"
fi
# A save in place in the second of the watch's pass: the notice of it tells
# the pass which file it was.
same_step=
for attempt in 1 2 3; do
    in_place || break
    fresh_step
    paint "$demo/1TIL0003.BMP" 5A5B5C
    wait_for in_output "(en) 1TIL0003.BMP" || break
    before=$(mtime "$demo/1TIL0003.BMP")
    paint "$demo/1TIL0003.BMP" 5C5B5A
    [ "$before" = "$(mtime "$demo/1TIL0003.BMP")" ] && same_step=1
    wait_for coloured "$demo/G1TIL0003.BMP" 5C5B5A
    check "the watch syncs a save in place made after its pass" 0 $?
    [ -n "$same_step" ] || [ "$step" -lt 1000000 ] && break
    : >"$work/watch"
done
if [ -n "$same_step" ]; then
    echo "the same-second save on dates in steps of $step ns, with the watch: converted"
elif ! in_place; then
    echo "SKIP: the watch's save in place in the second of its pass: fusefat dates no save in place"
elif [ "$step" -ge 1000000 ]; then
    echo "SKIP: the watch's save in the second of its pass: no two saves fell in one step here"
fi
no_temporaries "$demo"; check "no temporary file is left" 0 $?

finish "file system $fs"
