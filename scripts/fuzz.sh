#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for a fixed time.
#   scripts/fuzz.sh [seconds per target, default 600]
# New inputs go to build/fuzz/corpus/<target>; a crash leaves its input in
# build/fuzz/findings/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

mkdir -p build/fuzz/findings
status=0
for target in namelist:fuzz_namelist csv:fuzz_csvsheet ini:fuzz_initext round:fuzz_roundfile lines:fuzz_socketlines ssip:fuzz_ssipreader \
    xlsxxml:fuzz_xlsxxml odscontent:fuzz_odscontent; do
  seeds=fuzz/corpus/${target%%:*}
  binary=build/fuzz/fuzz/${target##*:}
  corpus=build/fuzz/corpus/${target##*:}
  mkdir -p "$corpus"
  echo "== ${target##*:}: $seconds s"
  log=build/fuzz/${target##*:}.log
  "$binary" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build/fuzz/findings/ -print_final_stats=1 "$corpus" "$seeds" >"$log" 2>&1 || status=1
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|Test unit written)' "$log" || true
done
[ $status -eq 0 ] || echo "fuzzing found a fault: see build/fuzz/findings and the logs in build/fuzz"

exit $status
