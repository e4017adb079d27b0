#!/usr/bin/env bash
# Renders modules with quenda-render (chorus and reverb off) and with the module players xmp
# and openmpt123, and scores each pair with quenda-similar (1 = the same music): one line a
# module, tab-separated: module, quenda-xmp, quenda-openmpt, xmp-openmpt and, when Quenda falls
# more than 0.05 below the two players' agreement with either of them, "below".
#   scripts/compare-players.sh BUILD_DIR [SECONDS] [MODULE...]
# Without modules: every one in tests/data and ../shared/mods. SIMILAR="python3 tool.py" scores
# with another measure of the same form; KEEP=DIR keeps the sound files there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:?usage: compare-players.sh BUILD_DIR [SECONDS] [MODULE...]}")
seconds=${2:-30}
shift $(( $# >= 2 ? 2 : 1 ))
modules=("$@")
if [ ${#modules[@]} -eq 0 ]; then
  shopt -s nullglob
  modules=("$root"/tests/data/*.mod "$root"/../shared/mods/*.mod)
  shopt -u nullglob
fi
for module in "${modules[@]}"; do
  [ -f "$module" ] && [ -r "$module" ] || { echo "compare-players.sh: $module: no such file" >&2; exit 2; }
done
for p in xmp openmpt123; do command -v $p >/dev/null || { echo "$p is not installed" >&2; exit 77; }; done
similar=${SIMILAR:-$build/tools/quenda-similar}
work=${KEEP:-$(mktemp -d)}
mkdir -p "$work"
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

one() {  # one MODULE: prints its line
  local module=$1 name dir q x o
  name=$(basename "$module" .mod)
  dir=$work/$name
  mkdir -p "$dir"
  "$build/tools/quenda-render" "$module" -c0 -r0 --seconds "$seconds" --quiet --output "$dir/quenda.wav" \
    </dev/null >/dev/null 2>&1 || { printf '%s\tquenda cannot play it\n' "$name"; return; }
  (xmp -q --nocmd --norc -t "$seconds" -o "$dir/xmp.wav" "$module" </dev/null >/dev/null 2>&1) 2>/dev/null ||
    { printf '%s\txmp cannot play it\n' "$name"; return; }
  openmpt123 -q --batch --force --no-float --samplerate 44100 --end-time "$seconds" -o "$dir/openmpt.wav" \
    "$module" </dev/null >/dev/null 2>&1 || { printf '%s\topenmpt123 cannot play it\n' "$name"; return; }
  score() { $similar "$1" "$2" --seconds "$seconds" | sed -n 's/^similarity=\([-0-9.]*\).*/\1/p'; }
  q=$(score "$dir/quenda.wav" "$dir/xmp.wav")
  o=$(score "$dir/quenda.wav" "$dir/openmpt.wav")
  x=$(score "$dir/xmp.wav" "$dir/openmpt.wav")
  awk -v n="$name" -v q="$q" -v o="$o" -v x="$x" 'BEGIN {
    printf "%s\t%.3f\t%.3f\t%.3f\t%s\n", n, q, o, x, (q < x - 0.05 || o < x - 0.05) ? "below" : "" }'
}
export -f one
export build seconds similar work

printf 'module\tquenda-xmp\tquenda-openmpt\txmp-openmpt\n'
# A module of the same name in two places is played once.
printf '%s\n' "${modules[@]}" | awk -F/ '!seen[$NF]++' | xargs -P "${JOBS:-4}" -d '\n' -n 1 bash -c 'one "$0"' | sort
