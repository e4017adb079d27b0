#!/usr/bin/env bash
# QUENDA.COM's two checks before it writes anything: on a CPU that answers as an 80286 does
# (quenda-dos-run --cpu 286), and with less conventional memory free than the program's own
# block needs (--memory), it prints its one ERROR line, with DOS's CR LF, and ends with status
# 1, having made no port transfer; the strict harness sees no write outside the block. With
# memory for the program but not for the module it starts and stops with its own message, and
# with 400 KB free it plays. Skipped (77) without the DOS toolchain or unicorn.
# Usage: dos_start_checks.sh BUILD_DIR
set -u
build=${1:?usage: dos_start_checks.sh BUILD_DIR}
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/e2e_common.bash"
use_dos_build "$build"
cp "$here/../data/strange.mod" "$work/strange.mod"
cd "$work" || exit 1

# NAME|HARNESS OPTIONS|THE LINE
cases=(
  "a 286|--strict --cpu 286|ERROR: Quenda needs a 386 or later processor!"
  "40 KB free|--strict --memory 40|ERROR: Not enough conventional memory!"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name options line <<<"$entry"
  # shellcheck disable=SC2086 # the options are words
  QUENDA_PORT_TRACE="$work/dos.trace" "$dosrun" $options "$image" strange.mod >"$work/dos.out" 2>"$work/dos.err"
  status=$?
  if [ "$status" != 1 ]; then
    fail "$name: exit status $status, not 1: $(cat "$work/dos.err")"
  elif [ "$(cat "$work/dos.out")" != "$line"$'\r' ]; then
    fail "$name: printed $(od -c "$work/dos.out" | head -3)"
  elif [ -s "$work/dos.trace" ]; then
    fail "$name: port transfers before the check ended the program"
  else
    echo "ok: $name: \"$line\" (status 1)"
  fi
done

# Memory enough for the program but not for the module's sample buffer: the program starts
# and stops with its own message there.
"$dosrun" --strict --memory 64 "$image" strange.mod >"$work/dos.out" 2>"$work/dos.err" </dev/null
status=$?
if [ "$status" != 1 ] ||
  [ "$(tail -1 "$work/dos.out")" != $'ERROR: Unable to allocate memory for sample load buffer.\r' ]; then
  fail "64 KB free: status $status, $(tail -2 "$work/dos.out") $(cat "$work/dos.err")"
else
  echo "ok: 64 KB free: the program starts and stops at the sample buffer (status 1)"
fi
"$dosrun" --strict --memory 400 --seconds 1 "$image" strange.mod >/dev/null 2>"$work/dos.err"
status=$?
if [ "$status" != 0 ]; then
  fail "400 KB free: exit status $status: $(cat "$work/dos.err")"
else
  echo "ok: 400 KB free: the bundled module plays"
fi
finish_tests
