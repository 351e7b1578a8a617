#!/usr/bin/env bash
# Installs what rollcall needs, builds the Debian package and runs Debian's checks on
# it, then builds and runs the whole test suite twice: once as released and once under
# AddressSanitizer and UndefinedBehaviorSanitizer, and gives each fuzzer a short run
# so that it keeps building and finding nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

# Before anything is built: no layer includes a header from a layer above it.
bash scripts/check-layers.sh

bash scripts/install-deps.sh
# The services once on their own, before this run's: their end stops the speech
# servers of its own run and no others.
bash tests/test_services_end.sh
source scripts/test-services.sh
start_test_services
# CI runs this as root, so the cases only root can run (those acting as another user)
# fail here rather than skip; ROLLCALL_REQUIRE_ROOT=0 lets them skip without root.
export ROLLCALL_REQUIRE_ROOT="${ROLLCALL_REQUIRE_ROOT:-1}"

bash scripts/fuzz.sh 15

# The Debian package: Debian's checks on it, and the installed layout's tests in ctest.
ROLLCALL_PACKAGE=$(bash scripts/package.sh | tail -n 1)
export ROLLCALL_PACKAGE
bash scripts/check-package.sh "$ROLLCALL_PACKAGE"

for preset in default asan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
