#!/usr/bin/env bash
# quenda-similar on sounds made with sox: a phrase of tones against itself (1, no lag), against
# itself 50 ms later (1 at a lag of 50 ms, its sign telling which one is late), 12 dB softer
# (1: the level does not count) and against bursts of noise in another rhythm (near 0).
# Usage: similar_measure.sh BUILD_DIR
set -u
build=$(cd "${1:?usage: similar_measure.sh BUILD_DIR}" && pwd)
similar=$build/tools/quenda-similar
[ -x "$similar" ] || { echo "FAIL: $similar not built"; exit 1; }
source "$(dirname "$0")/e2e_common.bash"
command -v sox >/dev/null || skip "sox is not installed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Tones of uneven lengths and gaps, so that no lag but 0 lines the phrase up with itself.
pieces=()
for n in $(seq 1 24); do
  sox -n -r 44100 -c 2 -b 16 "$work/p$n.wav" synth 0.0$((n % 3 + 4)) sine $((300 + 70 * (n % 5))) \
    pad 0 0.$((n % 4 + 1))
  pieces+=("$work/p$n.wav")
done
sox "${pieces[@]}" "$work/phrase.wav"
sox "$work/phrase.wav" "$work/late.wav" pad 0.05 0
sox "$work/phrase.wav" "$work/soft.wav" gain -12
sox -n -r 44100 -c 2 -b 16 "$work/noise.wav" synth 0.3 pinknoise pad 0 0.37 repeat 8

failures=0
check() {  # check WHAT A B PATTERN [ARGS]: the output line must match PATTERN
  local what=$1 a=$2 b=$3 pattern=$4 line
  shift 4
  line=$("$similar" "$work/$a" "$work/$b" "$@")
  if [[ $line =~ $pattern ]]; then echo "ok: $what: $line"; else echo "FAIL: $what: $line"; failures=$((failures + 1)); fi
}
check "the same phrase" phrase.wav phrase.wav '^similarity=1\.000 lag_ms=0$'
check "50 ms later" late.wav phrase.wav '^similarity=(1\.000|0\.99[0-9]) lag_ms=50$'
check "50 ms earlier" phrase.wav late.wav '^similarity=(1\.000|0\.99[0-9]) lag_ms=-50$'
check "12 dB softer" phrase.wav soft.wav '^similarity=(1\.000|0\.99[0-9]) lag_ms=0$'
check "noise in another rhythm" phrase.wav noise.wav '^similarity=(-?0\.[0-2][0-9]{2}) lag_ms=-?[0-9]+$'
check "the first two seconds" phrase.wav late.wav '^similarity=(1\.000|0\.99[0-9]) lag_ms=-50$' --seconds 2
if "$similar" "$work/phrase.wav" >/dev/null 2>&1; then echo "FAIL: one file is accepted"; failures=$((failures + 1)); fi
if "$similar" "$work/phrase.wav" "$work/missing.wav" >/dev/null 2>&1; then
  echo "FAIL: a missing file is accepted"; failures=$((failures + 1))
fi
[ $failures -eq 0 ] || exit 1
echo "8 passed, 0 failed"
