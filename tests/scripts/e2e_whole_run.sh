#!/usr/bin/env bash
# Whole runs of quenda with the keys coming through a pipe and standard output captured: the
# bundled module plays (the card's sound recorded through QUENDA_WAV, the timer through
# QUENDA_PORT_TRACE) until Esc, then the closing notice; samples left out
# wait for one key; SIGINT, SIGTERM and SIGHUP end the run in the same order, at any point.
# Usage: e2e_whole_run.sh BUILD_DIR
set -u
build=${1:?usage: e2e_whole_run.sh BUILD_DIR}
quenda=$(cd "$build" && pwd)/src/quenda
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_common.bash"
bundled=$here/../../data/strange.mod
if [ ! -x "$quenda" ]; then echo "FAIL: $quenda not built"; exit 1; fi

work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

# start [VAR=VALUE...] -- ARGUMENTS...: quenda in the background reading keys from a pipe that
# stays open until finish; pid in $pid.
start() {
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  rm -f "$work/keys"; mkfifo "$work/keys"
  # A script's background command starts with SIGINT ignored, which quenda leaves so.
  env --default-signal=INT QUENDA_AUDIO=none "${env[@]}" "$quenda" "$@" <"$work/keys" >"$work/out" 2>"$work/err" &
  pid=$!
  exec 3>"$work/keys"
}
keys() { printf "$1" >&3; }
running() { kill -0 "$pid" 2>/dev/null; }

# finish SECONDS: waits up to SECONDS for quenda to end by itself, then closes the pipe;
# sets status (timeout when it did not end).
finish() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do running || break; sleep 0.1; done
  if running; then
    kill -TERM "$pid"; wait "$pid"; status=timeout
  else
    wait "$pid"; status=$?
  fi
  exec 3>&-
}

# expect NAME STATUS OUTPUT: exit status, stdout byte for byte, stderr empty.
expect() {
  printf '%s' "$3" >"$work/want"
  if [ "$status" != "$2" ]; then
    fail "$1: exit status $status, expected $2"
  elif ! cmp -s "$work/out" "$work/want"; then
    fail "$1: standard output differs"
    diff <(od -c "$work/want") <(od -c "$work/out") | head -10
  elif [ -s "$work/err" ]; then
    fail "$1: standard error: $(head -c 300 "$work/err")"
  else
    echo "ok: $1"
  fi
}

whole_run="$banner$card_620$closing_notice"

# The bundled module, Esc after two seconds; the pipe stays open, so Esc alone ends it.
start "QUENDA_WAV=$work/take.wav" "QUENDA_PORT_TRACE=$work/ports.txt" -- "$bundled"
sleep 2
keys '\033'
finish 10
expect "bundled module, Esc" 0 "$whole_run"

# The sound file: 16-bit stereo at 44,100 frames a second, and not silent.
format=$(od -An -tx1 -j 20 -N 16 "$work/take.wav" | tr -d ' \n')
if [ "$(head -c 4 "$work/take.wav")" != RIFF ] || [ "$format" != 0100020044ac000010b1020004001000 ]; then
  fail "sound file format: $format"
elif [ "$(tail -c +45 "$work/take.wav" | tr -d '\000' | head -c 1 | wc -c)" != 1 ]; then
  fail "sound file: silence only"
else
  echo "ok: the card played sound"
fi
# The player's timer: 0x34, then divisor 23863 (0x5d37) low byte first, and its interrupts.
ticks=$(awk '/^out8 0043 34$/ { getline a; getline b; if (a == "out8 0040 37" && b == "out8 0040 5d") on = 1; else on = 0; next }
             on && /^irq0 / { n++ } END { print n + 0 }' "$work/ports.txt")
if [ "$ticks" -lt 5 ]; then
  fail "port trace: $ticks timer interrupts at 125 BPM"
else
  echo "ok: the song's timer ran ($ticks interrupts)"
fi

# Esc as the last byte of the input.
env QUENDA_AUDIO=none "$quenda" "$bundled" < <(sleep 0.5; printf '\033') >"$work/out" 2>"$work/err"
status=$?
expect "bundled module, Esc at the end of the input" 0 "$whole_run"

# Three samples do not fit in 512 kB: the prompt (on the screen, not on standard output)
# takes the first key, Esc included; the song then plays until the next Esc.
make_module "$work/big.mod" M.K. 0 65535 65535 65535 65535 100
start QUENDA_DRAM=512 -- "$work/big.mod"
keys '\033'
sleep 1.5
if ! running; then fail "samples left out: the first key ended the run, not the prompt"; fi
keys '\033'
finish 10
expect "samples left out, a key, then Esc" 0 "$banner"$'EMU8000 detected at base address 0x620\nOnboard DRAM: 512kB\n'"$closing_notice"

# A signal while the song plays, and while the prompt waits: the orderly end, 128 + signal.
for signal in INT:130 TERM:143 HUP:129; do
  start -- "$bundled"
  sleep 1
  kill -"${signal%:*}" "$pid"
  finish 10
  expect "SIG${signal%:*} while playing" "${signal#*:}" "$whole_run"
done
start QUENDA_DRAM=512 -- "$work/big.mod"
sleep 1
kill -TERM "$pid"
finish 10
expect "SIGTERM at the prompt" 143 "$banner"$'EMU8000 detected at base address 0x620\nOnboard DRAM: 512kB\n'"$closing_notice"

finish_tests
