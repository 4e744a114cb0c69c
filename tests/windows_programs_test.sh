#!/usr/bin/env bash
# The Windows programs under Wine as a user starts them: seamwell.exe's
# command line (its help, version and usage errors reach a redirected stream,
# as from a script, and --sync syncing at once in a window that stays open),
# and seamwell-sync.exe --watch syncing a save and ending on Ctrl-C with
# status 0.
#   SEAMWELL, WINDOWS_SYNC, WINDOWS_MAKE_DEMO  the .exe files; RUN_WINDOWS  the Wine runner
set -uo pipefail
source "$(dirname "$0")/support/check.sh"

work=$(mktemp -d)
watcher=
window=
trap 'for job in $watcher $window; do kill "$job" 2>/dev/null; done; rm -rf "$work"' EXIT

"$RUN_WINDOWS" "$SEAMWELL" --version >"$work/out" 2>"$work/err"
check "--version exits 0" 0 $?
check "--version" "seamwell 0.1.0" "$(tr -d '\r' <"$work/out" | head -n 1 | cut -d' ' -f1-2)"
for asked in --help /?; do
    "$RUN_WINDOWS" "$SEAMWELL" "$asked" >"$work/out" 2>"$work/err"
    check "$asked exits 0" 0 $?
    check "$asked shows the usage" "Usage: seamwell.exe [--sync] [FOLDER]" "$(tr -d '\r' <"$work/out" | head -n 1)"
done
# No columns to line up: a message box shows the same text in a proportional font.
check "the help's options stand on lines of their own" 1 "$(tr -d '\r' <"$work/out" | grep -c '^--version$')"
"$RUN_WINDOWS" "$SEAMWELL" --frobnicate >"$work/out" 2>"$work/err"
check "an unknown option exits 2" 2 $?
check "an unknown option is named" "seamwell.exe: unknown option '--frobnicate' (try --help)" \
    "$(tr -d '\r' <"$work/err")"
"$RUN_WINDOWS" "$SEAMWELL" "$work/missing" >"$work/out" 2>"$work/err"
check "a missing folder exits 2" 2 $?
# Windows' own words for why, whatever they are in this system's language.
check "a missing folder is named with Windows' reason" 1 \
    "$(tr -d '\r' <"$work/err" | grep -c "^seamwell.exe: the folder .*missing cannot be opened\. [A-Z].*\.$")"
check "a missing folder's message points to no help" 0 "$(grep -c 'help\|(' "$work/err")"

"$RUN_WINDOWS" "$WINDOWS_MAKE_DEMO" "$work/demo" >/dev/null 2>&1

# The waits of check.sh (2 minutes at most: Wine on a loaded machine, the
# other tests beside it, can be slow to start) wake on a change in these.
wait_in="$work $work/demo $work/one"

# --sync (Explorer's "Sync with Seamwell"): the window syncs at once and stays
# open with its log until it is closed.
mkdir "$work/one"
cp "$work/demo/1TIL0000.BMP" "$work/one/"
"$RUN_WINDOWS" "$SEAMWELL" --sync "$work/one" >"$work/out" 2>"$work/err" &
window=$!
wait_for test -e "$work/one/G1TIL0000.BMP"
check "--sync syncs the folder at once" 0 $?
kill -0 "$window" 2>/dev/null
check "--sync keeps the window open after the pass" 0 $?
# A close request, as the close box makes it.
"$RUN_WINDOWS" taskkill /im seamwell.exe >/dev/null 2>&1
wait "$window"
check "the window opened by --sync closes with 0" 0 $?
window=
"$RUN_WINDOWS" "$WINDOWS_SYNC" --watch --settle 100 "$work/demo" >"$work/out" 2>"$work/err" &
watcher=$!
wait_for grep -q '^Both versions are up to date' "$work/out"
check "the watch's first pass ends" 0 $?
# The watch compares the next poll with the one its first pass started from,
# so a save right after that pass is seen: no pause is needed.
before=$(grep -c '^-- ' "$work/out")
touch "$work/demo/2SPR0000.BMP"
# A pass begun after the save, and the save's line.
save_synced() {
    [ "$(grep -c '^-- ' "$work/out")" -gt "$before" ] && grep -q '^(en) 2SPR0000.BMP' "$work/out"
}
wait_for save_synced
synced=$(grep -c '^(en) 2SPR0000.BMP' "$work/out")
check "a save is synced by the watch" 1 "$synced"
[ "$synced" = 1 ] || { echo "the watch printed:"; cat "$work/out" "$work/err"; }
kill -INT "$watcher"
wait "$watcher"
check "Ctrl-C ends the watch with 0" 0 $?
watcher=
check "the watch said where it watched" 1 "$(grep -c 'watching .*demo (Ctrl-C stops)' "$work/err")"
finish "windows programs"
