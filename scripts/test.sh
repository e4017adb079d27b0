#!/usr/bin/env bash
# Builds the project in DIR with BUILD_TYPE (and any further CMake options) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
type=${2:-Release}
shift $(( $# >= 2 ? 2 : $# ))
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
