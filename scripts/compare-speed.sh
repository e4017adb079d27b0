#!/bin/bash
# Renders modules with quenda-render and, where they are installed, xmp and openmpt123, each
# to a WAV file, several times in turn, and prints the median and the fastest CPU time (user +
# system) with the speed in seconds of audio per second of CPU. On a shared machine the fastest
# run is the one least disturbed by others.
#   scripts/compare-speed.sh BUILD_DIR MODULE... [-- RUNS]
set -euo pipefail
build=${1:?usage: compare-speed.sh BUILD_DIR MODULE... [-- RUNS]}
shift
modules=()
runs=5
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then runs=${2:?runs}; break; fi
  modules+=("$1")
  shift
done
render="$build/tools/quenda-render"
[ -x "$render" ] || { echo "no $render: build first" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpu_seconds() {  # runs the command, prints its user + system seconds
  /usr/bin/time -o "$scratch/time" -f '%U %S' "$@" >/dev/null 2>&1
  awk '{ printf "%.3f\n", $1 + $2 }' "$scratch/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { sort -n | head -1; }

for module in "${modules[@]}"; do
  name=$(basename "$module")
  "$render" "$module" --output "$scratch/length.wav" --quiet
  seconds=$(soxi -D "$scratch/length.wav" 2>/dev/null || echo 0)
  declare -A times=()
  players=(quenda-render)
  command -v xmp >/dev/null && players+=(xmp)
  command -v openmpt123 >/dev/null && players+=(openmpt123)
  for ((run = 0; run < runs; ++run)); do
    for player in "${players[@]}"; do
      case $player in
        quenda-render) t=$(cpu_seconds "$render" "$module" --output "$scratch/q.wav" --quiet) ;;
        xmp) t=$(cpu_seconds xmp -q -o "$scratch/x.wav" "$module") ;;
        openmpt123) t=$(cpu_seconds openmpt123 -q --batch --force --no-float -o "$scratch/o.wav" "$module") ;;
      esac
      times[$player]+="$t "
    done
  done
  echo "$name ($seconds s of audio, $runs runs each)"
  for player in "${players[@]}"; do
    m=$(tr ' ' '\n' <<<"${times[$player]}" | grep . | median)
    f=$(tr ' ' '\n' <<<"${times[$player]}" | grep . | fastest)
    awk -v p="$player" -v m="$m" -v f="$f" -v s="$seconds" 'BEGIN {
      printf "  %-14s median %6.3f s CPU %6.0fx   fastest %6.3f s CPU %6.0fx\n", p, m, (m > 0 ? s / m : 0), f, (f > 0 ? s / f : 0) }'
  done
  unset times
done
