#!/usr/bin/env bash
# Every odd module of tests/data/odd through quenda-render: each plays (exit 0, a sound file)
# or stops with its one error message and exit status 1 (no sound file); nothing crashes,
# hangs or trips a sanitizer. Usage: odd_files.sh BUILD_DIR
set -u
build=${1:?usage: odd_files.sh BUILD_DIR}
render=$build/tools/quenda-render
data=$(cd "$(dirname "$0")/../data/odd" && pwd)
if [ ! -x "$render" ]; then echo "FAIL: $render not built"; exit 1; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What each file does, from its tag, order table, length and sample headers.
read_error='ERROR: Unable to read file.'
expect() {
  case $1 in
    bassoontracker-slide_to_note.mod | bassoontracker-volume_slide.mod | libxmp-acidfunk.wow.mod | \
    libxmp-bonus.ft.mod | libxmp-crystals.mod | libxmp-fairli.mod | libxmp-mod.sad-song.mod | \
    libxmp-play_mod_bad_invloop.mod | libxmp-ponylips.mod | libxmp-woc92.nru.mod)
      echo plays ;;
    libxmp-load_mod_no_valid_orders.mod)  # order entry 255: no pattern storage
      echo 'ERROR: Unable to allocate 0kB for pattern storage.' ;;
    *)  # a tag the player does not know
      echo "$read_error" ;;
  esac
}

failures=0
count=0
for module in "$data"/*.mod; do
  name=$(basename "$module")
  count=$((count + 1))
  output=$work/${name%.mod}.wav
  want=$(expect "$name")
  timeout 120 env QUENDA_AUDIO=none "$render" "$module" --output "$output" --seconds 2 --quiet \
    >"$work/out" 2>"$work/err"
  status=$?
  if grep -qE 'Sanitizer|runtime error' "$work/err"; then
    echo "FAIL: $name: sanitizer report"; sed 's/^/  | /' "$work/err" | head -40
    failures=$((failures + 1)); continue
  fi
  if [ "$want" = plays ]; then
    if [ $status -ne 0 ] || [ ! -s "$output" ]; then
      echo "FAIL: $name: exit $status, expected to play"; sed 's/^/  | /' "$work/err" | head -10
      failures=$((failures + 1))
    fi
  else
    lines=$(grep -c . "$work/err")
    if [ $status -ne 1 ] || ! grep -qxF "$want" "$work/err" || [ "$lines" -ne 1 ] || [ -e "$output" ]; then
      echo "FAIL: $name: exit $status, expected \"$want\" and exit 1"; sed 's/^/  | /' "$work/err" | head -10
      failures=$((failures + 1))
    fi
  fi
done

if [ $count -eq 0 ]; then echo "FAIL: no modules in $data"; exit 1; fi
if [ $failures -ne 0 ]; then echo "$failures of $count odd files failed"; exit 1; fi
echo "all $count odd files behave"
