#!/usr/bin/env bash
# Builds quenda and plays the bundled demo module (or the module given). Esc quits.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target quenda
exec build/release/src/quenda "${@:-data/strange.mod}"
