#!/usr/bin/env bash
# Real paint programs and image tools re-save an untouched file of the demo
# folder, the way a user would before pressing Sync; the sync must give back
# exactly the twin the file came from. Each tool that is not installed is
# skipped with the reason printed: the core tests never depend on them.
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

# round_trip LABEL FILE RESAVED [LINE]: FILE replaced by RESAVED, dated an
# hour later, syncs to the twin it came from; the pass's first line is LINE
# (by default the plain converted line).
round_trip() {
    local label=$1 file=$2 resaved=$3 folder="$work/try"
    local normal=${file#G}
    local direction="(de)"
    [ "$file" == "$normal" ] && direction="(en)"
    local line=${4:-"$direction $normal"}
    rm -rf "$folder"
    cp -a "$work/base" "$folder"
    # A folder no pass has synced: no memory of its pairs.
    rm -rf "$folder/.seamwell"
    cp "$resaved" "$folder/$file"
    # The re-saved file is the newer one (a date in the future would be refused).
    touch "$folder/$file"
    touch -d '-1 hour' "$folder/$(twin_of "$file")"
    check "$label $file: line" "$line" "$(cd "$folder" && "$sync" | head -n 1)"
    cmp -s "$folder/$(twin_of "$file")" "$work/base/$(twin_of "$file")"
    check "$label $file: twin is exactly the one it came from" 0 $?
    cmp -s "$folder/$file" "$resaved"
    check "$label $file: the re-saved file is left as it is" 0 $?
}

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

# GIMP's default BMP export, all files in one batch: GIMP takes seconds to start.
if command -v gimp >/dev/null; then
    script=""
    for file in $grouted_files $normal_files; do
        script+="(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"$work/base/$file\" \"$file\")))"
        script+=" (drawable (car (gimp-image-get-active-drawable image))))"
        script+=" (file-bmp-save RUN-NONINTERACTIVE image drawable \"$work/out/gimp-$file\" \"gimp-$file\"))"
    done
    HOME="$work/home" timeout 120 gimp -i -d -f -b "$script" -b '(gimp-quit 0)' >/dev/null 2>&1
    for file in $grouted_files $normal_files; do
        if [ -f "$work/out/gimp-$file" ]; then
            round_trip "GIMP" "$file" "$work/out/gimp-$file"
        else
            check "GIMP exported $file" "exported" "missing"
        fi
    done
else
    skip "GIMP is not installed"
fi

finish "editor round trips"
