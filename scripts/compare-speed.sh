#!/bin/bash
# Renders modules with quenda-render and, where they are installed, xmp and openmpt123, each
# to a WAV file, and prints for each player the median and the fastest CPU time (user + system)
# of one render, with the speed in seconds of audio per second of CPU. On a shared machine the
# fastest run is the one least disturbed by others. Each of the RUNS measurements (default 5)
# repeats the render until it has taken at least MIN_CPU seconds (default 0.5) and divides, so
# a module that renders in a few milliseconds is timed as exactly as a long one.
# With --instructions, each player's instructions for one render are counted instead (valgrind
# --tool=callgrind: the same count on every run, whatever else the machine does, but slow).
#   scripts/compare-speed.sh [--instructions] BUILD_DIR MODULE... [-- RUNS]
set -euo pipefail
usage="usage: compare-speed.sh [--instructions] BUILD_DIR MODULE... [-- RUNS]"
instructions=false
if [ "${1:-}" = --instructions ]; then instructions=true; shift; fi
build=${1:?$usage}
shift
modules=()
runs=5
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then runs=${2:?runs}; break; fi
  modules+=("$1")
  shift
done
[ ${#modules[@]} -gt 0 ] || { echo "$usage" >&2; exit 2; }
render="$build/tools/quenda-render"
[ -x "$render" ] || { echo "no $render: build first" >&2; exit 2; }
for module in "${modules[@]}"; do
  [ -f "$module" ] && [ -r "$module" ] || { echo "compare-speed.sh: $module: no such file" >&2; exit 2; }
done
if $instructions && ! command -v valgrind >/dev/null; then
  echo "--instructions needs valgrind (Debian package valgrind)" >&2
  exit 2
fi
min_cpu=${MIN_CPU:-0.5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

play() {  # play PLAYER MODULE: one render to a WAV file in the scratch folder
  case $1 in
    quenda-render) "$render" "$2" --output "$scratch/q.wav" --quiet ;;
    xmp) xmp -q -o "$scratch/x.wav" "$2" ;;
    openmpt123) openmpt123 -q --batch --force --no-float -o "$scratch/o.wav" "$2" ;;
  esac </dev/null >/dev/null 2>&1
}

repeat_seconds() {  # repeat_seconds COUNT PLAYER MODULE: user + system seconds of COUNT renders
  local TIMEFORMAT='%3U %3S' count=$1 i
  shift
  { time (for ((i = 0; i < count; ++i)); do play "$@" || exit 1; done); } 2>"$scratch/time"
  awk '{ printf "%.6f\n", $1 + $2 }' "$scratch/time"
}

# render_seconds COUNT PLAYER MODULE: CPU seconds of one render, and the renders that measured
# it: COUNT, or more until they take MIN_CPU seconds.
render_seconds() {
  local count=$1 total
  shift
  while :; do
    total=$(repeat_seconds "$count" "$@")
    if awk -v t="$total" -v m="$min_cpu" 'BEGIN { exit !(t >= m) }' || [ "$count" -ge 100000 ]; then break; fi
    # Aim at 1.2 times the minimum from what this many took (at least 10 times as many when
    # they took no measurable time).
    count=$(awk -v t="$total" -v m="$min_cpu" -v c="$count" 'BEGIN {
      n = (t > 0.005) ? int(c * 1.2 * m / t) + 1 : c * 10; print (n > c) ? n : c + 1 }')
  done
  awk -v t="$total" -v c="$count" 'BEGIN { printf "%.6f %d\n", t / c, c }'
}

instruction_count() {  # instruction_count PLAYER MODULE: instructions of one render
  local out=$scratch/callgrind.out
  rm -f "$out"
  case $1 in
    quenda-render) set -- "$render" "$2" --output "$scratch/q.wav" --quiet ;;
    xmp) set -- "$(command -v xmp)" -q -o "$scratch/x.wav" "$2" ;;
    openmpt123) set -- "$(command -v openmpt123)" -q --batch --force --no-float -o "$scratch/o.wav" "$2" ;;
  esac
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" </dev/null >/dev/null 2>&1
  sed -n 's/^summary: *\([0-9]*\).*/\1/p; s/^totals: *\([0-9]*\).*/\1/p' "$out" | head -1
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { sort -n | head -1; }

for module in "${modules[@]}"; do
  name=$(basename "$module")
  "$render" "$module" --output "$scratch/length.wav" --quiet
  # quenda-render's WAV: a 44-byte header, then 44,100 frames of 4 bytes a second.
  seconds=$(awk -v size="$(stat -c %s "$scratch/length.wav")" 'BEGIN { printf "%.3f", (size - 44) / 176400 }')
  players=(quenda-render)
  command -v xmp >/dev/null && players+=(xmp)
  command -v openmpt123 >/dev/null && players+=(openmpt123)
  if $instructions; then
    echo "$name ($seconds s of audio, instructions of one render)"
    for player in "${players[@]}"; do
      n=$(instruction_count "$player" "$module")
      awk -v p="$player" -v n="$n" -v s="$seconds" 'BEGIN {
        printf "  %-14s %15.0f instructions %12.0f a second of audio\n", p, n, (s > 0 ? n / s : 0) }'
    done
    continue
  fi
  declare -A times=() repeats=()
  for ((run = 0; run < runs; ++run)); do
    for player in "${players[@]}"; do
      read -r t c < <(render_seconds "${repeats[$player]:-1}" "$player" "$module")
      times[$player]+="$t "
      repeats[$player]=$c
    done
  done
  echo "$name ($seconds s of audio, $runs runs each)"
  for player in "${players[@]}"; do
    m=$(tr ' ' '\n' <<<"${times[$player]}" | grep . | median)
    f=$(tr ' ' '\n' <<<"${times[$player]}" | grep . | fastest)
    awk -v p="$player" -v m="$m" -v f="$f" -v s="$seconds" -v c="${repeats[$player]}" 'BEGIN {
      printf "  %-14s median %9.6f s CPU %8.0fx   fastest %9.6f s CPU %8.0fx   (%d renders a run)\n",
        p, m, (m > 0 ? s / m : 0), f, (f > 0 ? s / f : 0), c }'
  done
  unset times repeats
done
