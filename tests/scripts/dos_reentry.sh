#!/usr/bin/env bash
# The timer entry entered again while it runs: Enter pressed one frame before each of 50 timer
# ticks makes the control loop's software interrupt run a tick while the next timer interrupt
# falls due; when that tick chains to the system's timer routine, which enables interrupts
# first as the IBM BIOS's does, the timer interrupt enters again inside it. QUENDA.COM under
# the strict harness plays on to the end with the port trace of quenda-render given the same
# keys, and the script checks that such entries happened (an irq0 right before the system
# routine's end of interrupt). Skipped (77) without the DOS toolchain or unicorn.
# Usage: dos_reentry.sh BUILD_DIR
set -u
build=${1:?usage: dos_reentry.sh BUILD_DIR}
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/e2e_common.bash"
use_dos_build "$build"
cp "$here/../data/strange.mod" "$work/strange.mod"
cd "$work" || exit 1

# The timer ticks of a run without keys: the irq0 lines after the player loaded its divisor
# (23863: 37h, then 5Dh to port 40h). Enter one frame before the 8th to the 57th of them.
QUENDA_PORT_TRACE="$work/plain.trace" "$render" strange.mod --seconds 3 --output "$work/out.wav" -q \
  >/dev/null 2>&1
awk '/^out8 0040 5d$/ { playing = 1 } playing && /^irq0 / { if (++n >= 8 && n < 58) print $2 - 1, 13 }' \
  "$work/plain.trace" >"$work/keys.txt"
if [ "$(wc -l <"$work/keys.txt")" != 50 ]; then
  fail "fewer than 57 timer ticks in 3 s of the bundled module"
fi

QUENDA_PORT_TRACE="$work/linux.trace" "$render" strange.mod --keys "$work/keys.txt" --seconds 3 \
  --output "$work/out.wav" -q >/dev/null 2>&1
linux_status=$?
QUENDA_PORT_TRACE="$work/dos.trace" "$dosrun" --strict --keys "$work/keys.txt" --seconds 3 "$image" strange.mod \
  >/dev/null 2>"$work/dos.err"
dos_status=$?
# An irq0 followed at once by the end of interrupt: taken inside the chained system routine.
entered_again=$(awk '/^irq0 / { irq = 1; next } irq && /^out8 0020 20$/ { n++ } { irq = 0 } END { print n + 0 }' \
  "$work/linux.trace")
if [ "$dos_status" != 0 ] || [ "$linux_status" != 0 ]; then
  fail "exit status $dos_status under DOS, $linux_status on Linux: $(cat "$work/dos.err")"
elif [ "$(grep -c '^int08$' "$work/linux.trace")" != 50 ] || [ "$entered_again" -lt 10 ]; then
  fail "the keys did not make the timer interrupt enter again often ($entered_again times)"
elif ! cmp -s "$work/dos.trace" "$work/linux.trace"; then
  fail "port traces differ: $(cmp "$work/dos.trace" "$work/linux.trace" 2>&1 | head -1)"
  diff "$work/dos.trace" "$work/linux.trace" | head -10
else
  echo "ok: 50 ticks by Enter, the timer interrupt entering again $entered_again times: the same port trace"
fi
finish_tests
