#!/usr/bin/env bash
# Long use: 10,000 start/stop cycles with real speech and a million-name list, in
# the normal build and under ASan/LeakSanitizer. About ten minutes per build.
#   scripts/soak.sh [cycles]
set -euo pipefail
cd "$(dirname "$0")/.."
cycles=${1:-10000}

bash scripts/install-deps.sh
source scripts/test-services.sh
start_test_services
export QT_QPA_PLATFORM=offscreen

for preset in default asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target soak
  echo "== soak, $preset build"
  ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
    "build/$preset/bench/soak" "$cycles"
done
