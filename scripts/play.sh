#!/usr/bin/env bash
# Installs what building and playing needs (Debian packages, when missing), builds quenda and
# plays a module. Esc quits.
#   scripts/play.sh [MODULE] [OPTIONS]
# MODULE and OPTIONS as quenda takes them, MODULE from the directory the script is started in;
# without a module, the bundled one (data/strange.mod) with the options given. The build is the
# repository's build/release (QUENDA_BUILD=DIR names another); made here first, it leaves out
# the tests and the benchmarks, which scripts/test.sh adds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENDA_BUILD:-$root/build/release}
"$root/scripts/install-deps.sh" play
first=()
[ -f "$build/CMakeCache.txt" ] || first=(-DCMAKE_BUILD_TYPE=Release -DQUENDA_TESTS=OFF -DQUENDA_BENCHMARKS=OFF)
cmake -S "$root" -B "$build" "${first[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target quenda
# quenda's rule: an argument that starts with '-', or with '/' and holds no second '/', is an
# option; any other names the module. --help or --version alone is quenda's own.
module=false
for argument in "$@"; do
  case $argument in
    -*) ;;
    /*/*) module=true ;;
    /*) ;;
    *) module=true ;;
  esac
done
if [ $# -eq 1 ] && [[ $1 == --help || $1 == --version ]]; then module=true; fi
$module || set -- "$root/data/strange.mod" "$@"
exec "$build/src/quenda" "$@"
