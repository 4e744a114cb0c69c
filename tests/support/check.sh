# Shared by the shell tests: `check NAME EXPECTED ACTUAL` counts a pass or
# prints the difference; `finish LABEL` prints the closing count and gives the
# exit status.
failures=0
passed=0

check() {
    if [ "$2" == "$3" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: $1"
        echo "  expected: $2"
        echo "  actual:   $3"
        failures=$((failures + 1))
    fi
}

finish() {
    echo "$1: $passed passed, $failures failed"
    [ "$failures" -eq 0 ]
}

# Waits until `"$@"` succeeds, for `wait_seconds` (default 120) at most, and
# fails after that. Between tries it waits for the next change in the folders
# `wait_in` (default $work): a file made, written, renamed or dated. A change
# that comes between a try and the wait, or one where inotify cannot tell it
# (the far side of a share), is found by the next try a second later at most.
wait_seconds=120
wait_in=
wait_for() {
    local deadline=$((SECONDS + wait_seconds))
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        # shellcheck disable=SC2086 # the folders are the tests' own, without spaces
        inotifywait -qq -t 1 -e create,modify,close_write,moved_to,attrib ${wait_in:-$work} \
            2>/dev/null
        case $? in 0 | 2) ;; *) sleep 1 ;; esac # no inotify: a try a second
    done
}
