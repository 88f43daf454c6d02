#!/usr/bin/env bash
# Runs each fuzzer for a bounded time from the corpus kept here: run.sh FUZZ_BUILD SECONDS
# New inputs go to a scratch folder, so the kept corpus stays small and reviewed.
set -euo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for name in decrypt ini age; do
    scratch=$(mktemp -d)
    log=$(mktemp)
    if "$build/tests/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$scratch" "$here/corpus/$name" >"$log" 2>&1; then
        echo "$name fuzzer: no failure in ${seconds} s ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs)"
    else
        echo "$name fuzzer FAILED:"
        tail -n 40 "$log"
        status=1
    fi
    rm -rf "$scratch" "$log"
done
exit $status
