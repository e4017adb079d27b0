#!/usr/bin/env bash
# The program as a user starts it, with standard output in a file: the usage text, --help and
# --version, the messages of a run that stops early, a whole run ended by Esc,
# and the exit status of each. Usage: command_line.sh BUILD_DIR
set -u
build=${1:?usage: command_line.sh BUILD_DIR}
quenda=$build/src/quenda
data=$(cd "$(dirname "$0")/../data" && pwd)
if [ ! -x "$quenda" ]; then echo "FAIL: $quenda not built"; exit 1; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

banner=$'Quenda v.75 \nEMU8000 Modplayer\nby the Quenda developers\n'
usage=$'\nUsage: quenda modfile[.mod] [-ctxxx] [-rtxxx] [-cxxx] [-rxxx]\n\n   -ct[0-12]   Effect processor 1 type\n\n   -c[0-255]   Effect processor 1 level\n   -r[0-255]   Effect porcessor 2 level\n\n'
card=$'EMU8000 detected at base address 0x620\nOnboard DRAM: 28672kB\n'

# check NAME STATUS EXPECTED [ENV=VALUE...] -- ARGUMENTS...
check() {
  local name=$1 want_status=$2 want=$3
  shift 3
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  env QUENDA_AUDIO=none "${env[@]}" "$quenda" "$@" < <(printf '\033') >"$work/out" 2>"$work/err"
  local status=$?
  printf '%s' "$want" >"$work/want"
  if [ "$status" != "$want_status" ]; then
    echo "FAIL: $name: exit status $status, expected $want_status"
    failures=$((failures + 1))
  elif ! cmp -s "$work/out" "$work/want"; then
    echo "FAIL: $name: output differs"
    diff <(od -c "$work/want") <(od -c "$work/out") | head -20
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

check "no arguments" 0 "$banner$usage" --
check "--help" 0 "$banner$usage" -- --help
check "--version" 0 $'Quenda v.75 \n' -- --version
check "no card" 1 "${banner}ERROR: EMU8000 not detected!"$'\n' "BLASTER=A220 I5 D1" -- song.mod
check "card at 0x700" 1 "${banner}EMU8000 detected at base address 0x700"$'\nOnboard DRAM: 512kB\n\nERROR: Unable to open file.\n' \
  "BLASTER=A220 E700" QUENDA_DRAM=512 -- -c10 -rt3
check "missing file" 1 "$banner$card"$'\nERROR: Unable to open file.\n' -- "$work/absent"
check "unknown tag" 1 "$banner$card"$'\nERROR: Unable to read file.\n' -- "$data/libxmp-tdz3.mod"
check "order table holding 255" 1 "$banner$card"$'\nERROR: Unable to allocate 0kB for pattern storage.\n' \
  -- "$data/libxmp-load_mod_no_valid_orders.mod"
check "short pattern data" 1 "$banner$card"$'\nERROR: Unable to read pattern data.\n' \
  -- "$data/libxmp-gidion_graveland.mod"
check "no sample data" 1 "$banner${card}ERROR: Unable to allocate memory for sample load buffer."$'\n' \
  -- "$data/libxmp-flt_am_period_fall.mod"

# A whole run: Esc ends it; the screen is cleared before the closing notice.
env QUENDA_AUDIO=none "$quenda" "$data/openmpt-test" < <(printf '\033') >"$work/out" 2>"$work/err"
status=$?
if [ "$status" != 0 ]; then
  echo "FAIL: whole run: exit status $status"
  failures=$((failures + 1))
elif ! head -c "$(printf '%s' "$banner$card" | wc -c)" "$work/out" | cmp -s - <(printf '%s' "$banner$card") ||
     ! grep -q '^   .*LICENSE' "$work/out" || ! grep -q '"Reporting problems"' "$work/out"; then
  echo "FAIL: whole run: output"
  sed 's/^/  | /' "$work/out"
  failures=$((failures + 1))
else
  echo "ok: whole run"
fi

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "all passed"
