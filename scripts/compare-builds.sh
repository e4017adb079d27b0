#!/usr/bin/env bash
# Compares what two builds of Quenda make of the same modules, byte for byte: quenda-render's
# sound file, tick timeline, port trace, messages and exit status, and the player's standard
# output, port trace, captured sound and exit status (Esc its one key, so it starts, plays
# and stops at once). For refactors that must change nothing a user sees or hears.
#   scripts/compare-builds.sh BUILD_A BUILD_B [SECONDS] [MODULE...]
# Without modules: the bundled one, every one in tests/data (odd/ too) and ../shared/mods.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: $0 BUILD_A BUILD_B [SECONDS] [MODULE...]" >&2; exit 2; }
a=$(realpath "$1") b=$(realpath "$2")
seconds=${3:-10}
shift $(( $# >= 3 ? 3 : 2 ))
modules=("$@")
if [ ${#modules[@]} -eq 0 ]; then
  shopt -s nullglob
  modules=(data/*.mod tests/data/*.mod tests/data/odd/*.mod ../shared/mods/*.mod)
  shopt -u nullglob
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run_one BUILD OUT MODULE: every output of both programs for one module, as one digest line each.
run_one() {
  local build=$1 out=$2 module=$3 dir status
  dir=$(mktemp -d "$work/run.XXXXXX")
  status=0
  QUENDA_PORT_TRACE="$dir/render.ports" "$build/tools/quenda-render" "$module" --seconds "$seconds" \
    --output "$dir/render.wav" --trace "$dir/render.csv" >"$dir/render.out" 2>"$dir/render.err" ||
    status=$?
  echo "$status" >"$dir/render.status"
  status=0
  QUENDA_AUDIO=none QUENDA_PORT_TRACE="$dir/play.ports" QUENDA_WAV="$dir/play.wav" \
    "$build/src/quenda" "$module" < <(printf '\033') >"$dir/play.out" 2>"$dir/play.err" || status=$?
  echo "$status" >"$dir/play.status"
  (cd "$dir" && for f in render.wav render.csv render.ports render.out render.err render.status \
                         play.ports play.wav play.out play.err play.status; do
     if [ -e "$f" ]; then echo "$(sha256sum <"$f" | cut -c1-64) $f"; else echo "absent $f"; fi
   done) | sed "s|^|$module |" >"$out"
  rm -rf "$dir"
}
export -f run_one
export work seconds

for side in a b; do
  build=$a; [ $side = b ] && build=$b
  mkdir -p "$work/$side"
  i=0
  for m in "${modules[@]}"; do
    echo "$m"$'\t'"$work/$side/$(printf %04d $i)"
    i=$((i + 1))
  done | xargs -P "$(nproc)" -d '\n' -n 1 bash -c 'IFS=$'"'"'\t'"'"' read -r m o <<<"$0"; run_one '"$build"' "$o" "$m"'
  cat "$work/$side"/* >"$work/$side.txt"
done

if cmp -s "$work/a.txt" "$work/b.txt"; then
  echo "identical: ${#modules[@]} modules, $seconds s each"
else
  echo "DIFFERENT:"
  diff "$work/a.txt" "$work/b.txt" | grep '^[<>]' | awk '{print $2, $4}' | sort -u
  exit 1
fi
