#!/usr/bin/env bash
# Sets up a fresh machine, builds every test and runs them all with ctest:
# first under AddressSanitizer and UndefinedBehaviorSanitizer, then in the
# validate build (tiny heaps and pools).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
jobs=$(nproc)
for preset in ci validate; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
