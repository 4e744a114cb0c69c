#!/usr/bin/env bash
# Real paint programs and image tools re-save a file of the demo folder, the
# way a user would before pressing Sync: untouched, and with one pixel
# edited. Some keep the palette, some rebuild it, some drop it for truecolour.
# The sync must give back exactly the twin the file came from (or the one the
# edit gives). Each tool that is not installed is skipped with the reason
# printed: the core tests never depend on them.
set -u
sync=${SEAMWELL_SYNC:?}
make_demo=${SEAMWELL_MAKE_DEMO:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/check.sh"

"$make_demo" "$work/base" >/dev/null
(cd "$work/base" && "$sync" >/dev/null)

# A masked tile sheet, an unmasked one, a masked bitmap and a sprite sheet, in
# both versions.
grouted_files="G1TIL0001.BMP G1TIL0000.BMP G1MBM0000.BMP G1SPR0000.BMP"
normal_files="1TIL0001.BMP 1TIL0000.BMP 1MBM0000.BMP 1SPR0000.BMP"

twin_of() {
    case "$1" in
        G*) echo "${1#G}" ;;
        *) echo "G$1" ;;
    esac
}

# One pixel of each file changed in Seamwell's own layout, and the twins that
# edit gives: $work/edited-grouted and $work/edited-normal, each in step.
edit_pixel() {
    /usr/bin/env python3 - "$1" <<'PY'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
offset, = struct.unpack_from("<I", data, 10)
bits, = struct.unpack_from("<H", data, 28)
at = offset + 1  # the second byte of the bottom row: a picture pixel in every kind
data[at] = 2 if bits == 8 and data[at] != 2 else (0x22 if data[at] != 0x22 else 0x33)
open(path, "wb").write(data)
PY
}
for version in grouted normal; do
    cp -a "$work/base" "$work/edited-$version"
    files=$grouted_files
    [ "$version" == normal ] && files=$normal_files
    for file in $files; do
        edit_pixel "$work/edited-$version/$file"
        touch -d '+1 second' "$work/edited-$version/$file" 2>/dev/null || touch "$work/edited-$version/$file"
    done
    (cd "$work/edited-$version" && "$sync" >/dev/null)
done

# round_trip LABEL FILE RESAVED [LINE] [FROM]: FILE replaced by RESAVED (a
# re-save of FILE in folder FROM, by default the demo folder), dated an hour
# later, syncs to FROM's twin of it; the pass's first line matches the
# pattern LINE (by default the plain converted line).
round_trip() {
    local label=$1 file=$2 resaved=$3 from=${5:-$work/base} folder="$work/try"
    local normal=${file#G}
    local direction="(de)"
    [ "$file" == "$normal" ] && direction="(en)"
    local line=${4:-"$direction $normal"}
    rm -rf "$folder"
    cp -a "$from" "$folder"
    # A folder no pass has synced: no memory of its pairs.
    rm -rf "$folder/.seamwell"
    cp "$resaved" "$folder/$file"
    # The re-saved file is the newer one (a date in the future would be refused).
    touch "$folder/$file"
    touch -d '-1 hour' "$folder/$(twin_of "$file")"
    local actual
    actual=$(cd "$folder" && "$sync" | head -n 1)
    # shellcheck disable=SC2053 # the expected line is a pattern
    if [[ "$actual" == $line ]]; then
        check "$label $file: line" ok ok
    else
        check "$label $file: line" "$line" "$actual"
    fi
    cmp -s "$folder/$(twin_of "$file")" "$from/$(twin_of "$file")"
    check "$label $file: twin is exactly the one it came from" 0 $?
    cmp -s "$folder/$file" "$resaved"
    check "$label $file: the re-saved file is left as it is" 0 $?
}

# the line of a normal file saved in another form than the game's: the
# game's file is not 4-bit any more, or not in its twin's palette order.
not_four_bit() {
    echo "(en) $1 ($1 is a*-bit file now, not the 4-bit one the game reads; touch its grouted file and sync again to write it as 4-bit)"
}

# each_save LABEL TOOL-FUNCTION LINE-FUNCTION FILES: every file of FILES
# re-saved by TOOL-FUNCTION SOURCE OUT, untouched and edited, and synced.
each_save() {
    local label=$1 tool=$2 line_of=$3 file version from
    shift 3
    for file in "$@"; do
        version=normal
        [ "$file" != "${file#G}" ] && version=grouted
        for from in "$work/base" "$work/edited-$version"; do
            local out="$work/out/$label-$(basename "$from")-$file"
            out=${out// /_}
            if "$tool" "$from/$file" "$out" 2>/dev/null; then
                round_trip "$label ($(basename "$from"))" "$file" "$out" "$("$line_of" "$file")" "$from"
            else
                check "$label saved $file" saved failed
            fi
        done
    done
}

# Lines: plain; either plain or mapped back (a rebuilt palette may or may not
# come out in the twin's order); a normal file in another form.
plain_line() {
    local normal=${1#G}
    [ "$1" == "$normal" ] && echo "(en) $normal" || echo "(de) $normal"
}
rebuilt_line() {
    local normal=${1#G}
    if [ "$1" == "$normal" ]; then
        echo "(en) $normal*"
    else
        echo "(de) $normal?( (palette order restored))"
    fi
}
truecolour_line() {
    local normal=${1#G}
    [ "$1" == "$normal" ] && not_four_bit "$normal" || echo "(de) $normal"
}
shopt -s extglob

skip() {
    echo "SKIP: $1"
}

mkdir -p "$work/out"

if command -v convert >/dev/null; then
    for file in $grouted_files $normal_files; do
        convert "$work/base/$file" "$work/out/im-$file" &&
            round_trip "ImageMagick default" "$file" "$work/out/im-$file"
        convert "$work/base/$file" "BMP3:$work/out/im3-$file" &&
            round_trip "ImageMagick BMP3" "$file" "$work/out/im3-$file"
    done
else
    skip "ImageMagick's convert is not installed"
fi

if command -v gm >/dev/null; then
    for file in $grouted_files $normal_files; do
        gm convert "$work/base/$file" "BMP3:$work/out/gm3-$file" &&
            round_trip "GraphicsMagick BMP3" "$file" "$work/out/gm3-$file"
    done
else
    skip "GraphicsMagick's gm is not installed"
fi

# The system's Python, where python3-pil installs Pillow. Pillow writes every
# palette picture with 8 bits a pixel, so only grouted files are its to save.
python=""
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c "import PIL" 2>/dev/null; then
        python=$candidate
        break
    fi
done
if [ -n "$python" ]; then
    for file in $grouted_files; do
        "$python" - "$work/base/$file" "$work/out" "$file" <<'PY'
import sys
from PIL import Image
source, out, name = sys.argv[1:]
Image.open(source).save(f"{out}/pil-{name}")
# The palette cut to the 18 entries a grouted file uses: the pixels then
# begin right behind them, at offset 126.
image = Image.open(source)
image.putpalette(image.getpalette()[: 18 * 3])
image.save(f"{out}/pilcut-{name}")
PY
        round_trip "Pillow" "$file" "$work/out/pil-$file"
        round_trip "Pillow cut palette" "$file" "$work/out/pilcut-$file"
    done
else
    skip "Pillow (python3-pil) is not installed"
fi

# An editor with a fixed palette of its own (KolourPaint's 6x6x6 cube, then
# black), as Pillow quantises to it: the grouted file's grout and mask
# colours are rounded away, so it is refused with both files as they were;
# a normal file whose colours all lie in the cube converts exactly.
cube_save() {
    "$python" - "$1" "$2" <<'PY'
import sys
from PIL import Image
cube = Image.new("P", (1, 1))
steps = range(0, 256, 51)
cube.putpalette([c for r in steps for g in steps for b in steps for c in (r, g, b)] + [0] * 120)
Image.open(sys.argv[1]).convert("RGB").quantize(palette=cube, dither=0).save(sys.argv[2])
PY
}
if [ -n "$python" ]; then
    for file in $grouted_files; do
        folder="$work/cube"
        rm -rf "$folder"
        cp -a "$work/base" "$folder"
        cube_save "$work/base/$file" "$folder/$file"
        touch "$folder/$file"
        cp -a "$folder" "$work/cube-before"
        line=$(cd "$folder" && "$sync" | head -n 1)
        case $line in
            "(de) ${file#G} failed: $file uses colour #"*) check "cube $file: refused" ok ok ;;
            *) check "cube $file: refused" "(de) ${file#G} failed: ..." "$line" ;;
        esac
        for kept in "$file" "${file#G}"; do
            cmp -s "$folder/$kept" "$work/cube-before/$kept" &&
                [ "$(stat -c %Y "$folder/$kept")" == "$(stat -c %Y "$work/cube-before/$kept")" ]
            check "cube $file: $kept is as it was" 0 $?
        done
        rm -rf "$work/cube-before"
    done
    cube_save "$work/base/1TIL0001.BMP" "$work/out/cube-1TIL0001.BMP" &&
        round_trip "cube" 1TIL0001.BMP "$work/out/cube-1TIL0001.BMP" \
            "(en) 1TIL0001.BMP (palette order restored) (1TIL0001.BMP is an 8-bit file now*"
else
    skip "Pillow (python3-pil) is not installed: no save in a fixed palette"
fi

# netpbm builds a new palette from the colours it finds, in an order of its
# own: the indexes come back to the twin's, and the line says so.
if command -v bmptopnm >/dev/null && command -v ppmtobmp >/dev/null; then
    for file in $grouted_files; do
        bmptopnm "$work/base/$file" 2>/dev/null | ppmtobmp -bpp 8 >"$work/out/pnm-$file" 2>/dev/null &&
            round_trip "netpbm" "$file" "$work/out/pnm-$file" "(de) ${file#G} (palette order restored)"
    done
else
    skip "netpbm is not installed"
fi

# Saves that drop the palette or rebuild it, and the OS/2 header.
im_truecolour() { convert "$1" -type TrueColor "BMP3:$2"; }
im_palette() { convert "$1" -type TrueColor png24:"$2.png" && convert "$2.png" -type Palette "BMP3:$2"; }
im_bmp2() { convert "$1" "BMP2:$2"; }
gm_truecolour() { gm convert "$1" -type TrueColor "BMP3:$2"; }
gm_palette() { gm convert "$1" -type TrueColor "PNG24:$2.png" && gm convert "$2.png" -type Palette "BMP3:$2"; }
if command -v convert >/dev/null; then
    each_save "ImageMagick -type TrueColor" im_truecolour truecolour_line $grouted_files $normal_files
    each_save "ImageMagick -type Palette" im_palette rebuilt_line $grouted_files $normal_files
    each_save "ImageMagick BMP2" im_bmp2 rebuilt_line $grouted_files $normal_files
else
    skip "ImageMagick's convert is not installed: no truecolour, rebuilt or BMP2 saves"
fi
if command -v gm >/dev/null; then
    each_save "GraphicsMagick -type TrueColor" gm_truecolour truecolour_line $grouted_files $normal_files
    each_save "GraphicsMagick -type Palette" gm_palette rebuilt_line $grouted_files $normal_files
else
    skip "GraphicsMagick's gm is not installed: no truecolour or rebuilt saves"
fi
pil_mode() {
    "$python" - "$1" "$2" "$3" <<'PY'
import sys
from PIL import Image
mode, source, out = sys.argv[1:]
Image.open(source).convert(mode).save(out)
PY
}
pil_plain() { "$python" -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' "$1" "$2"; }
pil_rgb() { pil_mode RGB "$1" "$2"; }
pil_rgba() { pil_mode RGBA "$1" "$2"; }
if [ -n "$python" ]; then
    # Pillow writes a 4-bit picture with 8 bits a pixel, its indexes below 16.
    each_save "Pillow" pil_plain truecolour_line $normal_files
    each_save "Pillow RGB" pil_rgb truecolour_line $grouted_files $normal_files
    each_save "Pillow RGBA" pil_rgba truecolour_line $grouted_files $normal_files
else
    skip "Pillow (python3-pil) is not installed: no RGB or RGBA saves"
fi

# GIMP, all files in one batch (GIMP takes seconds to start): its default BMP
# export; Image > Mode > RGB before the export (a 24-bit file); and RGB, then
# Indexed with a generated palette, as the README once advised after a
# truecolour save (a rebuilt palette).
if command -v gimp >/dev/null; then
    script=""
    for from in "$work/base" "$work/edited-grouted" "$work/edited-normal"; do
        tag=$(basename "$from")
        for file in $grouted_files $normal_files; do
            load="(car (gimp-file-load RUN-NONINTERACTIVE \"$from/$file\" \"$file\"))"
            save="(file-bmp-save RUN-NONINTERACTIVE image (car (gimp-image-get-active-drawable image))"
            script+="(let* ((image $load)) $save \"$work/out/gimp-$tag-$file\" \"x\"))"
            script+="(let* ((image $load)) (gimp-image-convert-rgb image)"
            script+=" $save \"$work/out/gimprgb-$tag-$file\" \"x\"))"
            script+="(let* ((image $load)) (gimp-image-convert-rgb image)"
            script+=" (gimp-image-convert-indexed image 0 0 256 FALSE TRUE \"\")"
            script+=" $save \"$work/out/gimpidx-$tag-$file\" \"x\"))"
        done
    done
    HOME="$work/home" timeout 240 gimp -i -d -f -b "$script" -b '(gimp-quit 0)' >/dev/null 2>&1
    for from in "$work/base" "$work/edited-grouted" "$work/edited-normal"; do
        tag=$(basename "$from")
        for file in $grouted_files $normal_files; do
            case "$tag:$file" in
                edited-grouted:G* | edited-normal:[0-9]* | base:*) ;;
                *) continue ;;
            esac
            for kind in gimp gimprgb gimpidx; do
                out="$work/out/$kind-$tag-$file"
                line=$(plain_line "$file")
                [ "$kind" == gimprgb ] && line=$(truecolour_line "$file")
                [ "$kind" == gimpidx ] && line=$(rebuilt_line "$file")
                if [ -f "$out" ]; then
                    round_trip "$kind ($tag)" "$file" "$out" "$line" "$from"
                else
                    check "$kind exported $file from $tag" "exported" "missing"
                fi
            done
        done
    done
else
    skip "GIMP is not installed: no default export, RGB export or rebuilt palette"
fi

finish "editor round trips"
