#!/usr/bin/env bash
# Installs what rollcall needs, then builds and runs the whole test suite twice:
# once as released and once under AddressSanitizer and UndefinedBehaviorSanitizer,
# and gives each fuzzer a short run so that it keeps building and finding nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
source scripts/test-services.sh
start_test_services

bash scripts/fuzz.sh 15

for preset in default asan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
