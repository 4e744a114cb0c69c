#!/usr/bin/env bash
# run_fuzzer.sh FUZZER SEEDS WORK SECONDS [libFuzzer options...]
# Runs one fuzz target for SECONDS on its seeds plus the corpus it grew in
# earlier runs (WORK/corpus), keeping any failing input in WORK/artifacts.
# Prints the run count; exits non-zero on a finding.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
shift 4
mkdir -p "$work/corpus" "$work/artifacts"
log=$work/last-run.log
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "$seeds" >"$log" 2>&1 || status=$?
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done [0-9]+ runs)' "$log" || true
if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "$(basename "$fuzzer"): finding, input kept in $work/artifacts"
fi
exit "$status"
