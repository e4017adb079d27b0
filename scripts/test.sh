#!/usr/bin/env bash
# Builds Quenda and runs every test. Optional arguments: build directory, build type, and
# further CMake options (CI uses them for the sanitizer build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=${1:-build/release}
type=${2:-Release}
shift $(( $# >= 2 ? 2 : $# ))
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
