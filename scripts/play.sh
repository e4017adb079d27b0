#!/usr/bin/env bash
# Builds quenda (Release) and plays the bundled demo module.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target quenda
exec build/release/src/quenda "${@:-data/strange.mod}"
