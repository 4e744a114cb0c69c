#!/usr/bin/env bash
# Runs seamwell-sync as a user meets failures: a full disk, a file-size limit,
# an unreadable source, a read-only folder, and destinations that are links or
# carry unusual permission bits, a FIFO source, a killed pass's leftover.
# After each case the source keeps its bytes and date, the old destination is
# untouched or wholly replaced, no temporary file is left, and the output says
# what failed. Cases that need root (to
# mount a small disk, or to run as another user) print SKIP without it.
set -u
sync=${SEAMWELL_SYNC:?}
make_demo=${SEAMWELL_MAKE_DEMO:?}
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
source "$(dirname "$0")/support/check.sh"

state() {  # state FILE: its bytes' digest, date and permission bits, or "missing"
    if [ -e "$1" ]; then
        echo "$(md5sum <"$1" | cut -d' ' -f1) $(stat -L -c '%Y %a %u:%g' "$1")"
    else
        echo missing
    fi
}

temporaries() {  # temporaries DIR: the temporary files left in DIR
    find "$1" -maxdepth 1 -name '.seamwell-*.tmp' -printf '%f\n' | sort | paste -sd' '
}

# The pair of every case: a normal sheet newer than its grouted twin, which
# holds other content. The converted twin comes from a clean pass.
"$make_demo" "$work/demo" >/dev/null
pair() {  # pair DIR: lays the stale pair in DIR
    mkdir -p "$1"
    cp -p "$work/demo/1TIL0000.BMP" "$1/1TIL0000.BMP"
    cp -p "$work/demo/G2TIL0000.BMP" "$1/G1TIL0000.BMP"
    touch -d '2001-01-01 12:00:00' "$1/G1TIL0000.BMP"
}
pair "$work/clean"
"$sync" "$work/clean" >/dev/null
converted=$(md5sum <"$work/clean/G1TIL0000.BMP" | cut -d' ' -f1)
source_state=$(state "$work/clean/1TIL0000.BMP")

# expect_failed NAME DIR OUTPUT STATUS REASON OLD: a pass that could not sync the pair.
expect_failed() {
    check "$1: exit status" 1 "$4"
    check "$1: output" "(en) 1TIL0000.BMP failed: $5|1 file could not be synced." \
        "$(paste -sd'|' "$3")"
    check "$1: source unchanged" "$source_state" "$(state "$2/1TIL0000.BMP")"
    check "$1: old destination untouched" "$6" "$(state "$2/G1TIL0000.BMP")"
    check "$1: no temporary file" "" "$(temporaries "$2")"
}

as_nobody=()
can_switch_user=yes
if [ "$(id -u)" = 0 ]; then
    if command -v setpriv >/dev/null; then
        as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    else
        can_switch_user=no
    fi
fi

# A full disk: a small tmpfs, filled up, in a mount namespace of its own so
# that the mount ends with the case. The states are taken inside and checked
# outside.
mkdir "$work/disk"
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null &&
    unshare -m sh -c "mount -t tmpfs -o size=64k tmpfs '$work/disk'" 2>/dev/null; then
    export -f pair state temporaries
    export work sync
    unshare -m bash -c '
        disk=$work/disk
        mount -t tmpfs -o size=256k tmpfs "$disk" || exit 90
        pair "$disk"
        state "$disk/G1TIL0000.BMP" >"$work/disk-old"
        head -c 1M /dev/zero >"$disk/filler" 2>/dev/null
        "$sync" "$disk" >"$work/out"
        echo $? >"$work/disk-status"
        rm "$disk/filler"
        mkdir "$work/disk-after"
        cp -a "$disk/." "$work/disk-after/"
    '
    # Refused before a byte is written, naming what it needs: the new file's
    # blocks and one more.
    length=$(stat -c %s "$work/clean/G1TIL0000.BMP")
    expect_failed "full disk" "$work/disk-after" "$work/out" "$(cat "$work/disk-status")" \
        "not enough free space for G1TIL0000.BMP in folder $work/disk: the conversion writes $(((length + 4095) / 4096 * 4 + 4)) KiB, 0 bytes are free" \
        "$(cat "$work/disk-old")"

    # Crafted compressed files on a small disk: one that claims 65535 x 65535
    # pixels in 1080 bytes is refused for it; one whose claim is modest but
    # more than the disk holds, for the room. Neither writes anything.
    le32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
    crafted() {  # crafted FILE WIDTH HEIGHT: an 8-bit RLE file whose stream only ends
        {
            head -c 18 "$work/demo/G2TIL0000.BMP"
            le32 "$2"
            le32 "$3"
            printf '\x01\x00\x08\x00'
            le32 1
            head -c 1078 "$work/demo/G2TIL0000.BMP" | tail -c +35
            printf '\x00\x01'
        } >"$1"
    }
    export -f le32 crafted
    unshare -m bash -c '
        disk=$work/disk
        mount -t tmpfs -o size=1m tmpfs "$disk" || exit 90
        crafted "$disk/G1TIL0000.BMP" 65535 65535
        crafted "$disk/G2TIL0000.BMP" 2048 2048
        "$sync" "$disk" >"$work/out"
        echo $? >"$work/disk-status"
        ls -A "$disk" | paste -sd" " >"$work/disk-names"
    '
    check "crafted RLE: exit status" 1 "$(cat "$work/disk-status")"
    check "crafted RLE: size of the claim" \
        "(de) 1TIL0000.BMP failed: G1TIL0000.BMP is compressed and claims a picture far larger than its pixel data can hold; save it again without compression" \
        "$(sed -n 1p "$work/out")"
    check "crafted RLE: room on the disk" \
        "(de) 2TIL0000.BMP failed: not enough free space for it in folder $work/disk: the conversion writes 5880 KiB" \
        "$(sed -n 2p "$work/out" | sed 's/, [0-9]* [A-Za-z]* are free$//')"
    check "crafted RLE: nothing written" "G1TIL0000.BMP G2TIL0000.BMP" "$(cat "$work/disk-names")"
else
    echo "SKIP: full disk, crafted RLE files on a small disk (cannot mount a tmpfs here: needs root and unshare)"
fi

# A file-size limit stops the new file after 2 KiB: the pass says so, rather
# than being killed by the limit's signal.
pair "$work/limit"
old=$(state "$work/limit/G1TIL0000.BMP")
(ulimit -f 4 && "$sync" "$work/limit" >"$work/out")
expect_failed "file-size limit" "$work/limit" "$work/out" $? \
    "error writing G1TIL0000.BMP (File too large)" "$old"

if [ "$can_switch_user" = yes ]; then
    # An unreadable source, as an ordinary user meets it.
    pair "$work/unreadable"
    old=$(state "$work/unreadable/G1TIL0000.BMP")
    [ "$(id -u)" = 0 ] && chown -R nobody:nogroup "$work/unreadable"
    chmod 200 "$work/unreadable/1TIL0000.BMP"
    "${as_nobody[@]}" "$sync" "$work/unreadable" >"$work/out"
    status=$?
    chmod 644 "$work/unreadable/1TIL0000.BMP"
    [ "$(id -u)" = 0 ] && chown -R root:root "$work/unreadable"
    expect_failed "unreadable source" "$work/unreadable" "$work/out" $status \
        "cannot read it (Permission denied)" "$old"

    # A read-only folder: the new file cannot be made beside the old one.
    pair "$work/readonly"
    old=$(state "$work/readonly/G1TIL0000.BMP")
    [ "$(id -u)" = 0 ] && chown -R nobody:nogroup "$work/readonly"
    chmod 555 "$work/readonly"
    "${as_nobody[@]}" "$sync" "$work/readonly" >"$work/out"
    status=$?
    chmod 755 "$work/readonly"
    [ "$(id -u)" = 0 ] && chown -R root:root "$work/readonly"
    # The folder is the cause, and the line says so.
    expect_failed "read-only folder" "$work/readonly" "$work/out" $status \
        "cannot write in folder $work/readonly (Permission denied)" "$old"
else
    echo "SKIP: unreadable source, read-only folder (running as root without setpriv)"
fi

# A destination that is a link into another folder: the target is replaced
# with the source's date, the link stays.
pair "$work/link"
mkdir "$work/link/art"
mv "$work/link/G1TIL0000.BMP" "$work/link/art/tiles.bmp"
ln -s art/tiles.bmp "$work/link/G1TIL0000.BMP"
"$sync" "$work/link" >"$work/out"
check "link: exit status" 0 $?
check "link: output" "(en) 1TIL0000.BMP|Both versions are up to date.|1 file converted." "$(paste -sd'|' "$work/out")"
check "link: still a link" "art/tiles.bmp" "$(readlink "$work/link/G1TIL0000.BMP")"
check "link: target replaced" "$converted $(stat -c %Y "$work/link/1TIL0000.BMP")" \
    "$(md5sum <"$work/link/art/tiles.bmp" | cut -d' ' -f1) $(stat -c %Y "$work/link/art/tiles.bmp")"
check "link: no temporary file" "" "$(temporaries "$work/link/art")$(temporaries "$work/link")"

# Links planted by another user in a folder they can write, aimed at a file
# of the user who runs the pass (mode 600): as the destination it would be
# overwritten with bytes the planter chose, as the source read into the
# planter's file. Neither is followed, and neither is the own link that
# passes through a folder link of theirs. Run as root against nobody's links,
# and as nobody against daemon's.
link_attack() {  # link_attack RUNNER PLANTER ROLE
    local runner=$1 planter=$2 role=$3 run=()
    local dir=$work/attack-$runner-$role victim=$work/victim-$runner-$role
    [ "$runner" != root ] && run=(setpriv --reuid="$runner" --regid="$runner" --clear-groups)
    [ "$runner" = nobody ] && run=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    mkdir -p "$dir" "$victim"
    pair "$dir"
    chmod 666 "$dir"/*.BMP
    if [ "$role" = source ]; then
        mv "$dir/1TIL0000.BMP" "$victim/secret.bmp"
    else
        mv "$dir/G1TIL0000.BMP" "$victim/secret.bmp"
    fi
    chmod 600 "$victim/secret.bmp"
    chown -R "$runner" "$victim"
    local name=1TIL0000.BMP
    [ "$role" != source ] && name=G1TIL0000.BMP
    local shown=it  # the line's own file is "it"
    [ "$role" != source ] && shown=G1TIL0000.BMP
    if [ "$role" = through ]; then
        # The runner's own link, through the planter's link to the folder.
        ln -s "$victim" "$dir/via"
        chown -h "$planter" "$dir/via"
        ln -s via/secret.bmp "$dir/$name"
        chown -h "$runner" "$dir/$name"
        refused=$(realpath "$dir")/via
    else
        ln -s "$victim/secret.bmp" "$dir/$name"
        chown -h "$planter" "$dir/$name"
        refused=$dir/$name
    fi
    chown "$planter" "$dir"
    chmod 777 "$dir"
    local old
    old=$(state "$victim/secret.bmp")
    local other
    other=$(state "$dir/G1TIL0000.BMP")
    "${run[@]}" "$sync" "$dir" >"$work/out"
    check "$role link of $planter, run by $runner: exit status" 1 $?
    check "$role link of $planter, run by $runner: output" \
        "(en) 1TIL0000.BMP failed: $shown is or passes through a link of another user ($refused), which is not followed; replace the link by the file itself|1 file could not be synced." \
        "$(paste -sd'|' "$work/out")"
    check "$role link of $planter, run by $runner: victim untouched" "$old" "$(state "$victim/secret.bmp")"
    [ "$role" = source ] && check "$role link of $planter, run by $runner: planter's file untouched" \
        "$other" "$(state "$dir/G1TIL0000.BMP")"
    check "$role link of $planter, run by $runner: no temporary file" "" \
        "$(temporaries "$dir")$(temporaries "$victim")"
}
if [ "$(id -u)" = 0 ] && [ "$can_switch_user" = yes ]; then
    for role in destination source through; do
        link_attack root nobody "$role"
        link_attack nobody daemon "$role"
    done
    # The line names the link: a folder name that would forge lines is shown escaped.
    hostile=$work/$'links\n(en) 9TIL0000.BMP\nBoth versions are up to date.\xff'
    pair "$hostile"
    rm "$hostile/G1TIL0000.BMP"
    mv "$hostile/G1TIL0000.BMP" "$work/old-twin.bmp"
    ln -s "$work/old-twin.bmp" "$hostile/G1TIL0000.BMP"
    chown -h nobody "$hostile/G1TIL0000.BMP"
    "$sync" "$hostile" >"$work/out"
    check "link line in a folder of a hostile name" \
        "(en) 1TIL0000.BMP failed: G1TIL0000.BMP is or passes through a link of another user ($work/links\x0A(en) 9TIL0000.BMP\x0ABoth versions are up to date.\xFF/G1TIL0000.BMP), which is not followed; replace the link by the file itself|1 file could not be synced." \
        "$(paste -sd'|' "$work/out")"
else
    echo "SKIP: links of another user (needs root and setpriv to own files as other users)"
fi

# Unusual permission bits, and (as root) another user's file: both kept.
pair "$work/modes"
chmod 2640 "$work/modes/G1TIL0000.BMP"
owner=$(stat -c %u:%g "$work/modes/G1TIL0000.BMP")
if [ "$(id -u)" = 0 ]; then
    chown nobody:nogroup "$work/modes/G1TIL0000.BMP"
    chmod 2640 "$work/modes/G1TIL0000.BMP"
    owner=$(stat -c %u:%g "$work/modes/G1TIL0000.BMP")
fi
"$sync" "$work/modes" >"$work/out"
check "modes: exit status" 0 $?
check "modes: replaced, bits and owner kept" \
    "$converted $(stat -c %Y "$work/modes/1TIL0000.BMP") 2640 $owner" "$(state "$work/modes/G1TIL0000.BMP")"
check "modes: no temporary file" "" "$(temporaries "$work/modes")"

# A FIFO in the source's place: reported at once, never waited on.
pair "$work/fifo"
rm "$work/fifo/1TIL0000.BMP"
mkfifo "$work/fifo/1TIL0000.BMP"
old_state=$(state "$work/fifo/G1TIL0000.BMP")
timeout 20 "$sync" "$work/fifo" >"$work/out"
check "fifo: exit status" 1 $?
check "fifo: output" \
    "(en) 1TIL0000.BMP failed: it is not a regular file (a FIFO, device or folder)|1 file could not be synced." \
    "$(paste -sd'|' "$work/out")"
check "fifo: still a FIFO" fifo "$(stat -c %F "$work/fifo/1TIL0000.BMP" | cut -d' ' -f1)"
check "fifo: old destination untouched" "$old_state" "$(state "$work/fifo/G1TIL0000.BMP")"

# The temporary file of a pass killed earlier on this machine: removed by the
# next pass, which says nothing of it.
pair "$work/leftover"
ended=$(sh -c 'echo $$')
head -c 4096 /dev/zero >"$work/leftover/.seamwell-$(uname -n)-$ended-0.tmp"
"$sync" "$work/leftover" >"$work/out"
check "leftover: exit status" 0 $?
check "leftover: output" "(en) 1TIL0000.BMP|Both versions are up to date.|1 file converted." "$(paste -sd'|' "$work/out")"
check "leftover: removed" "" "$(temporaries "$work/leftover")"

# On a file system with dates in whole seconds (ext4 with 128-byte inodes),
# a save of the destination that keeps the date the pass gave it (within the
# second of the conversion) is still an edit: the pass's memory tells.
mkdir "$work/coarse"
if [ "$(id -u)" = 0 ] && command -v mkfs.ext4 >/dev/null &&
    truncate -s 16M "$work/coarse.img" && mkfs.ext4 -q -I 128 -F "$work/coarse.img" 2>/dev/null &&
    mount -o loop "$work/coarse.img" "$work/coarse" 2>/dev/null; then
    coarse=$work/coarse
    cp "$work/demo/1TIL0000.BMP" "$coarse/1TIL0000.BMP"
    touch -d '2020-01-01 12:00:00' "$coarse/1TIL0000.BMP"
    "$sync" "$coarse" >/dev/null
    cp "$work/demo/G2TIL0000.BMP" "$coarse/saved"
    touch -r "$coarse/G1TIL0000.BMP" "$coarse/saved"
    mv "$coarse/saved" "$coarse/G1TIL0000.BMP"
    check "an edit under the pass's own date: synced" "(de) 1TIL0000.BMP" "$("$sync" "$coarse" | head -n 1)"
    check "an edit under the pass's own date: the old normal file is kept" 1 \
        "$(ls "$coarse/.seamwell/versions" | grep -c '^1TIL0000\.v.*\.BMP$')"
    # Written in place, its size and date as they were: its change time tells
    # (in a later second: the change time too has whole seconds there).
    # The moment awaited is the clock's next second itself: one sleep, to
    # just past it, reckoned from the clock.
    changed=$(stat -c %Z "$coarse/1TIL0000.BMP")
    now=$(date +%s%N)
    until_next=$(( (changed + 1) * 1000000000 - now + 10000000 ))
    [ "$until_next" -gt 0 ] && sleep "$(printf '%d.%09d' $((until_next / 1000000000)) $((until_next % 1000000000)))"
    printf '\x07' | dd of="$coarse/1TIL0000.BMP" bs=1 seek=300 conv=notrunc status=none
    touch -r "$coarse/G1TIL0000.BMP" "$coarse/1TIL0000.BMP"
    check "a save in place under the pass's own date: synced" "(en) 1TIL0000.BMP" \
        "$("$sync" "$coarse" | head -n 1)"
    umount "$coarse"
else
    echo "SKIP: an edit in the second of its conversion (cannot mount an ext4 image with whole-second dates)"
fi

finish "seamwell-sync-faults"
