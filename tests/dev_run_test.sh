#!/usr/bin/env bash
# Runs `./dev run DIR` as a user would from a folder of their own: a relative
# DIR is taken from where the user stands, not from the repository. The
# program to start is replaced by SEAMWELL_RUN, so nothing is built and no
# window opens.
set -u
dev=${DEV:?}
seamwell=${SEAMWELL:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/check.sh"

# A stand-in for the window that says where it was asked to work.
cat >"$work/stand-in" <<'STUB'
#!/usr/bin/env bash
echo "$*"
STUB
chmod +x "$work/stand-in"

mkdir -p "$work/art/sheets"
(cd "$work/art" && SEAMWELL_RUN="$work/stand-in" "$dev" run sheets >"$work/out" 2>&1)
check "relative folder exits 0" 0 $?
check "relative folder from the caller's folder" "$work/art/sheets" "$(cat "$work/out")"
(cd "$work/art/sheets" && SEAMWELL_RUN="$work/stand-in" "$dev" run ../sheets >"$work/out" 2>&1)
check "relative folder upwards" "$work/art/sheets/../sheets" "$(cat "$work/out")"
(cd / && SEAMWELL_RUN="$work/stand-in" "$dev" run "$work/art" >"$work/out" 2>&1)
check "absolute folder as given" "$work/art" "$(cat "$work/out")"

# The real program is handed the resolved folder: where it does not exist,
# the message names it, and no window is opened.
(cd "$work/art" && SEAMWELL_RUN="$seamwell" "$dev" run missing >"$work/out" 2>"$work/err")
check "missing folder exits 2" 2 $?
check "missing folder named from the caller's folder" \
    "seamwell: cannot open folder $work/art/missing: No such file or directory" \
    "$(cat "$work/err")"

finish "./dev run"
