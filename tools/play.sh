#!/usr/bin/env bash
# Sets up a fresh machine, builds the game in release mode and plays the
# sample disc. Arguments are passed on to the program (see docs/running.md).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/game/brisvane "$@"
