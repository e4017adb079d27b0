#!/usr/bin/env bash
# A break ends a call that would wait for ever: a FIFO with no writer as the module (open()
# waits for one) in quenda and quenda-render, a FIFO with no reader as quenda-render's output.
# Each program is either refused at once or ended by SIGINT, SIGTERM or SIGHUP within 5 s; a
# program still there after that is a failure (and is killed).
# Usage: e2e_break_ends_wait.sh BUILD_DIR
set -u
build=${1:?usage: e2e_break_ends_wait.sh BUILD_DIR}
quenda=$build/src/quenda
render=$build/tools/quenda-render
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_common.bash"
for program in "$quenda" "$render"; do
  if [ ! -x "$program" ]; then echo "FAIL: $program not built"; exit 1; fi
done
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp "$here/../../data/strange.mod" "$work/strange.mod"
mkfifo "$work/fifo.mod" "$work/fifo.wav"

# ends_on SIGNAL WHAT COMMAND...: COMMAND in the background (SIGINT not ignored, as at a
# terminal), SIGNAL after half a second, and it must be gone 5 s later.
ends_on() {
  local signal=$1 what=$2 i
  shift 2
  env --default-signal=INT QUENDA_AUDIO=none "$@" </dev/null >"$work/out" 2>&1 &
  pid=$!
  sleep 0.5
  kill -"$signal" "$pid" 2>/dev/null
  for ((i = 0; i < 50; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$what: still waiting 5 s after SIG$signal"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
  else
    wait "$pid"
    echo "ok: $what: ended (exit status $?)"
  fi
  pid=
}

for signal in INT TERM HUP; do
  ends_on "$signal" "quenda, a FIFO as the module, SIG$signal" "$quenda" "$work/fifo.mod"
  ends_on "$signal" "quenda-render, a FIFO as the module, SIG$signal" "$render" "$work/fifo.mod" --output "$work/out.wav"
done
ends_on TERM "quenda-render, a FIFO as the output, SIGTERM" "$render" "$work/strange.mod" --seconds 1 --output "$work/fifo.wav"

finish_tests
