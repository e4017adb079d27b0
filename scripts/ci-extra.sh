#!/usr/bin/env bash
# CI's further checks, after the Release and ASan+UBSan test builds:
#  1. the module fuzzer (clang, libFuzzer with ASan and UBSan): the kept regressions once each,
#     then two minutes from the seed corpus; any finding fails;
#  2. the machine's tests under ThreadSanitizer, the real-time play test among them;
#  3. the odd-file sweep under the ASan+UBSan build (and the Release build);
#  4. the DOS executable on the emulated PC (quenda-dos-run --strict) against quenda-render for
#     every shared module, each copied to an 8.3 name first (DOS finds no other): the same port
#     trace of a 10-second run and the same exit status (where the DOS build exists).
# Each build has a directory of its own; only the targets needed are built. A check that
# cannot run (no build, no ../shared/mods) is skipped, and fails under CI (CI=true), where
# everything is there: the tests' own `skip` (tests/scripts/e2e_common.bash).
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/scripts/e2e_common.bash
jobs=$(nproc)
fuzz_seconds=${QUENDA_FUZZ_SECONDS:-120}
prefix=${QUENDA_EXTRA_BUILD_PREFIX:-build/}  # the fuzz and tsan build directories' prefix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== module fuzzer"
if command -v clang++-14 >/dev/null; then
  cmake --preset fuzz -B ${prefix}fuzz >/dev/null
  cmake --build ${prefix}fuzz -j"$jobs" --target module_fuzzer
  fuzzer=${prefix}fuzz/fuzz/module_fuzzer
  shopt -s nullglob
  regressions=(fuzz/regressions/*)
  shopt -u nullglob
  if [ ${#regressions[@]} -gt 0 ]; then
    "$fuzzer" -timeout=30 "${regressions[@]}"
  fi
  mkdir "$work/corpus" "$work/findings"
  cp fuzz/corpus/* "$work/corpus/"
  if ! "$fuzzer" -max_total_time="$fuzz_seconds" -max_len=8192 -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$work/findings/" -print_final_stats=1 "$work/corpus" 2>"$work/fuzz.log"; then
    tail -n 60 "$work/fuzz.log"
    echo "FAIL: the fuzzer found a fault; its input:"
    ls -l "$work/findings"
    mkdir -p ${prefix}fuzz/findings && cp "$work/findings"/* ${prefix}fuzz/findings/ 2>/dev/null || true
    echo "(kept in ${prefix}fuzz/findings)"
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$work/fuzz.log"
else
  echo "FAIL: clang++-14 is not installed"
  exit 1
fi

echo "== ThreadSanitizer"
cmake --preset tsan -B ${prefix}tsan >/dev/null
cmake --build ${prefix}tsan -j"$jobs" --target test_host
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ${prefix}tsan/tests/test_host

echo "== odd files"
for build in ${QUENDA_ODD_BUILDS:-build/sanitize build/release}; do
  if [ -x "$build/tools/quenda-render" ]; then
    bash tests/scripts/odd_files.sh "$build"
  else
    skip --go-on "the odd-file sweep: no $build/tools/quenda-render"
  fi
done

echo "== DOS executable, shared modules"
release=${QUENDA_DOS_BUILD:-build/release}
if [ -f "$release/dos/QUENDA.COM" ] && [ -x "$release/tools/quenda-dos-run" ] && [ -d ../shared/mods ]; then
  image=$(cd "$release/dos" && pwd)/QUENDA.COM
  dosrun=$(cd "$release/tools" && pwd)/quenda-dos-run
  render=$(cd "$release/tools" && pwd)/quenda-render
  differ=0
  count=0
  mkdir "$work/mods"
  for module in ../shared/mods/*.mod; do
    name=$(basename "$module")
    count=$((count + 1))
    # Under a name DOS can find, from its folder: a DOS command line takes at most 126 characters.
    short=mod$count.mod
    cp "$module" "$work/mods/$short"
    dos_status=0
    (cd "$work/mods" && QUENDA_PORT_TRACE="$work/dos.trace" "$dosrun" --strict --seconds 10 "$image" "$short" \
      >/dev/null 2>"$work/dos.err") || dos_status=$?
    linux_status=0
    (cd "$work/mods" && QUENDA_PORT_TRACE="$work/linux.trace" "$render" "$short" --seconds 10 --output "$work/out.wav" -q \
      >/dev/null 2>&1) || linux_status=$?
    if [ "$dos_status" != "$linux_status" ] || ! cmp -s "$work/dos.trace" "$work/linux.trace"; then
      echo "FAIL: $name: status $dos_status under DOS, $linux_status on Linux; $(cmp "$work/dos.trace" "$work/linux.trace" 2>&1 | head -1)"
      head -c 300 "$work/dos.err"
      differ=$((differ + 1))
    fi
    rm -f "$work/mods/$short"
  done
  echo "DOS against Linux: $((count - differ)) of $count modules the same"
  [ "$differ" -eq 0 ] || exit 1
else
  skip --go-on "the DOS sweep: no DOS build in $release (QUENDA.COM, quenda-dos-run), or no ../shared/mods"
fi
