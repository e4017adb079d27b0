#!/usr/bin/env bash
# Installs what building and testing needs (Debian packages, when missing), builds Quenda and
# runs every test. Optional arguments: build directory (under the repository, default
# build/release), build type, and further CMake options. The build starts from a preset of
# CMakePresets.json: "release" unless the options name another (`--preset sanitize`, as CI
# does), with the tests on (a build that scripts/play.sh made first has them off); the
# arguments given override both.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=${1:-build/release}
type=${2:-Release}
shift $(( $# >= 2 ? 2 : $# ))
preset=(--preset release)
for option in "$@"; do
  case $option in --preset | --preset=*) preset=() ;; esac
done
cmake "${preset[@]}" -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DQUENDA_TESTS=ON "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
