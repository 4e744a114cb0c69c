#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from this build, unpacked
# into a temporary root (dpkg-deb -x), its files checked by the validators the
# desktop's own tools use, and both programs run from there. Skipped, with the
# reason, where Debian's packaging tools are missing.
set -u
cpack_config=${CPACK_CONFIG:?}
make_demo=${SEAMWELL_MAKE_DEMO:?}
version=${SEAMWELL_VERSION:?}
window=${SEAMWELL_WINDOW:?}  # ON where the package holds the window program
app_id=${SEAMWELL_APP_ID:?}
source "$(dirname "$0")/support/check.sh"

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli man; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (scripts/install-deps.sh installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$cpack_config" -B "$work/out" >"$work/cpack.log" 2>&1
check "cpack makes the package" 0 $?
deb="$work/out/seamwell_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
    cat "$work/cpack.log"
    echo "FAIL: no $deb"
    exit 1
fi
dpkg-deb -x "$deb" "$work/root"
check "dpkg-deb unpacks it" 0 $?
usr="$work/root/usr"

# What the package holds, and nothing else.
expected=(
    bin/seamwell-sync
    share/bash-completion/completions/seamwell-sync
    share/doc/seamwell/README.md
    share/doc/seamwell/changelog.gz
    share/doc/seamwell/copyright
    share/man/man1/seamwell-sync.1.gz
)
if [ "$window" = ON ]; then
    expected+=(
        bin/seamwell
        "share/applications/$app_id.desktop"
        "share/metainfo/$app_id.metainfo.xml"
        share/man/man1/seamwell.1.gz
        share/icons/hicolor/scalable/apps/seamwell.svg
    )
    for size in 16 22 24 32 48 64 128 256; do
        expected+=("share/icons/hicolor/${size}x$size/apps/seamwell.png")
    done
fi
check "the package's files" "$(printf '%s\n' "${expected[@]}" | sort)" \
    "$(cd "$usr" && find . -type f | sed 's|^\./||' | sort)"

# Dependencies come from dpkg-shlibdeps: the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
libraries=(libc6 libstdc++6)
[ "$window" = ON ] && libraries+=(libqt6core6 libqt6widgets6 qt6-qpa-plugins)
for library in "${libraries[@]}"; do
    [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]]
    check "depends on $library" 0 $?
done
check "a description" "keep the normal and grouted versions of tile graphics in step" \
    "$(dpkg-deb -f "$deb" Description | head -n 1)"
check "no maintainer scripts" "control md5sums" \
    "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed -n 's|^\./\(.\)|\1|p' | sort | tr '\n' ' ' |
        sed 's/ $//')"

for program in "$usr"/bin/*; do
    readelf -S "$program" | grep -q '\.symtab'
    status=$?
    check "${program##*/} is stripped" 1 $status
done

for page in "$usr"/share/man/man1/*.gz; do
    check "$(basename "$page") reads without warnings" "" \
        "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
done
if [ "$window" = ON ]; then
    check "desktop entry is valid" "" \
        "$(desktop-file-validate "$usr/share/applications/$app_id.desktop" 2>&1)"
    # File managers offer it for a folder ("Open with Seamwell").
    check "desktop entry takes a folder" "MimeType=inode/directory;" \
        "$(grep '^MimeType=' "$usr/share/applications/$app_id.desktop")"
    appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml" >"$work/appstream" 2>&1
    status=$?
    check "AppStream metadata is valid" 0 $status
    [ $status -eq 0 ] || cat "$work/appstream"
fi

# The completion offers the options, and after --watch only those it takes.
completion=/usr/share/bash-completion/bash_completion
if [ -f "$completion" ]; then
    complete_words() {
        bash -c 'source "$1"; source "$2"; shift 2
                 COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
                 _seamwell_sync seamwell-sync "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
                 printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
            - "$completion" "$usr/share/bash-completion/completions/seamwell-sync" "$@"
    }
    check "completes --d" "--dry-run " "$(complete_words seamwell-sync --d)"
    check "completes options after --watch" "-- --help --settle --version -h " \
        "$(complete_words seamwell-sync --watch -)"
else
    echo "note: $completion is missing (package bash-completion); completion not tried"
fi

# Both programs run from the unpacked root.
check "seamwell-sync --version" "seamwell-sync $version" "$("$usr/bin/seamwell-sync" --version)"
if [ "$window" = ON ]; then
    check "seamwell --version" "seamwell $version" \
        "$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$usr/bin/seamwell" --version)"
fi
"$make_demo" "$work/demo" >/dev/null
"$usr/bin/seamwell-sync" "$work/demo" >"$work/pass"
check "a pass on the demo exits 0" 0 $?
converted=$(grep -c '^(\(en\|de\)) ' "$work/pass")
check "a pass on the demo converts files" 1 "$((converted > 0))"
"$usr/bin/seamwell-sync" --dry-run "$work/demo" >/dev/null
check "after it, nothing is left to convert" 0 $?

finish "debian package"
