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
