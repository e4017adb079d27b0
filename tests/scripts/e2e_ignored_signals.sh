#!/usr/bin/env bash
# Signals the caller ignores (nohup, trap '' INT) stay ignored in both programs: quenda plays on
# through SIGINT, SIGHUP and the Ctrl-C byte and ends with Esc (status 0, its whole output),
# quenda-render goes on through SIGHUP and SIGINT to a complete sound file.
# Usage: e2e_ignored_signals.sh BUILD_DIR
set -u
build=${1:?usage: e2e_ignored_signals.sh BUILD_DIR}
quenda=$build/src/quenda
render=$build/tools/quenda-render
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_common.bash"
for program in "$quenda" "$render"; do
  if [ ! -x "$program" ]; then echo "FAIL: $program not built"; exit 1; fi
done
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
cp "$here/../../data/strange.mod" "$work/strange.mod"

# quenda with keys from a pipe held open on fd 3; SIGINT and SIGHUP ignored by its caller.
mkfifo "$work/keys"
(trap '' INT HUP; exec env QUENDA_AUDIO=none "$quenda" "$work/strange.mod" <"$work/keys" >"$work/out" 2>"$work/err") &
pid=$!
exec 3>"$work/keys"
sleep 1  # well into the play screen, the handlers long installed
kill -INT "$pid"
kill -HUP "$pid"
sleep 0.2
# The Ctrl-C byte does nothing either, then Esc (if it still reads).
(trap '' PIPE; printf '\003'; sleep 0.2; printf '\033') >&3 2>/dev/null
exec 3>&-
for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  fail "quenda: still running 10 s after Esc"
else
  wait "$pid"
  status=$?
  printf '%s' "$banner$card_620$closing_notice" >"$work/want"
  if [ "$status" != 0 ]; then fail "quenda: SIGINT and SIGHUP ignored by the caller, yet exit status $status"
  elif ! cmp -s "$work/want" "$work/out"; then fail "quenda: the output differs from a whole run's"
  elif [ -s "$work/err" ]; then fail "quenda: standard error: $(head -c 200 "$work/err")"
  else echo "ok: quenda plays on through ignored SIGINT, SIGHUP and Ctrl-C, Esc ends it (exit 0)"
  fi
fi
pid=

# quenda-render under nohup's rule: 600 seconds of sound take it long enough to be told many
# times to hang up, which it must not hear.
(trap '' HUP INT; exec "$render" "$work/strange.mod" --seconds 600 --quiet --output "$work/long.wav" 2>"$work/render_err") &
pid=$!
sleep 0.2  # in the program, not in the shell that starts it
for ((i = 0; i < 600; i++)); do
  kill -0 "$pid" 2>/dev/null || break
  kill -HUP "$pid" 2>/dev/null
  kill -INT "$pid" 2>/dev/null
  sleep 0.05
done
wait "$pid"
status=$?
pid=
size=$(stat -c %s "$work/long.wav" 2>/dev/null || echo none)
# 600 s of 44,100 stereo 16-bit frames after a 44-byte header.
if [ "$status" != 0 ]; then fail "quenda-render: SIGHUP and SIGINT ignored by the caller, yet exit status $status"
elif [ "$size" != $((44 + 600 * 44100 * 4)) ]; then fail "quenda-render: the sound file has $size bytes"
else echo "ok: quenda-render goes on through ignored SIGHUP and SIGINT to the whole file"
fi

finish_tests
