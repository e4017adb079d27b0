#!/usr/bin/env bash
# quenda without a terminal, without key input, without an audio device, under resource
# limits, on fatal signals and with QUENDA_LOOPS: one row per case, each run under a timeout.
# - No key input (/dev/null, nohup's unreadable standard input, a pipe that ends): the song
#   plays on, one line on stderr says so and how to stop it, and a signal ends the run in order.
# - QUENDA_LOOPS=N ends the run as Esc does after N plays of the song (as many frames as
#   quenda-render --loops N writes, and the start-up); a bad value is one line and status 2.
# - No audio device: one line says the music is silent.
# - A standard output that cannot be written (/dev/full): said, status 1.
# - ulimit -f: the write error of QUENDA_WAV said, status 1, no temporary file left;
#   ulimit -v: the allocation failure said, status 1, not a bare abort.
# - A fatal signal (USR1, QUIT, ABRT, XFSZ by kill): its usual ending, QUENDA_WAV's temporary
#   file removed, the port trace written out.
# Usage: e2e_no_terminal.sh BUILD_DIR
set -u
build=${1:?usage: e2e_no_terminal.sh BUILD_DIR}
quenda=$build/src/quenda
render=$build/tools/quenda-render
source "$(dirname "$0")/e2e_common.bash"
for program in "$quenda" "$render"; do
  if [ ! -x "$program" ]; then echo "FAIL: $program not built"; exit 1; fi
done
work=$(mktemp -d)
player_pid=
cleanup() {
  [ -n "$player_pid" ] && kill -KILL "$player_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp "$(dirname "$0")/../../data/strange.mod" "$work/strange.mod"

# said_once NAME STATUS WANTED LINE WHAT: the run named NAME ended with status WANTED and said
# exactly LINE, once, on standard error ($work/stderr); WHAT is what passing shows.
said_once() {
  if [ "$2" != "$3" ]; then fail "$1: exit $2, expected $3 (stderr: $(head -c 200 "$work/stderr"))"
  elif ! one_line "$work/stderr" || ! grep -qxF -- "$4" "$work/stderr"; then
    fail "$1: standard error: $(head -c 300 "$work/stderr")"
  else echo "ok: $1: $5"
  fi
}
make_short_module "$work/short.mod"  # one play of the song: 1.28 s
mkdir "$work/out"
nothing_left() { [ -z "$(ls -A "$work/out")" ]; }
wav_frames() { echo $(( ($(stat -c %s "$1") - 44) / 4 )); }

# start_player STDIN_FILE [VAR=VALUE...]: quenda plays strange.mod in the background, stdout
# and stderr to files; player_pid is its pid.
start_player() {
  local input=$1
  shift
  (exec env --default-signal=INT,QUIT QUENDA_AUDIO=none "$@" "$quenda" "$work/strange.mod" \
     <"$input" >"$work/stdout" 2>"$work/stderr") &
  player_pid=$!
}
# stop_player SIGNAL: sends it, waits at most 5 s; sets status (or "hung").
stop_player() {
  kill -"$1" "$player_pid"
  local i
  for ((i = 0; i < 50; i++)); do
    if ! kill -0 "$player_pid" 2>/dev/null; then wait "$player_pid"; status=$?; player_pid=; return; fi
    sleep 0.1
  done
  status=hung
  kill -KILL "$player_pid"
  wait "$player_pid" 2>/dev/null
  player_pid=
}

# --- No key input: the song plays on until a signal; one line says so ---
keys_ended='^quenda: key input has ended: the song plays on until Ctrl-C or kill -TERM [0-9]+$'
printf '1' >"$work/one_key"
for case in "standard input /dev/null:/dev/null" "one key, then the end:$work/one_key" \
            "nohup's standard input, open for writing only:-"; do
  name=${case%%:*} input=${case#*:}
  if [ "$input" = - ]; then
    (exec env QUENDA_AUDIO=none "$quenda" "$work/strange.mod" 0>/dev/null >"$work/stdout" 2>"$work/stderr") &
    player_pid=$!
  else
    start_player "$input"
  fi
  sleep 2
  if ! kill -0 "$player_pid" 2>/dev/null; then
    wait "$player_pid"
    fail "$name: the run ended by itself (exit $?) instead of playing on"
    player_pid=
    continue
  fi
  stop_player TERM
  if [ "$status" != 143 ]; then fail "$name: exit $status after SIGTERM, expected 143"
  elif ! one_line "$work/stderr" || ! grep -Eq "$keys_ended" "$work/stderr"; then
    fail "$name: standard error: $(head -c 300 "$work/stderr")"
  elif ! grep -q '"Reporting problems"' "$work/stdout"; then fail "$name: no closing notice"
  else echo "ok: $name: plays on, one line on stderr, SIGTERM ends it in order"
  fi
done

# --- QUENDA_LOOPS: the run ends by itself after N plays, as Esc ends it ---
for plays in 1 2; do
  "$render" "$work/short.mod" --loops $plays --output "$work/render.wav" --quiet
  want=$(wav_frames "$work/render.wav")
  rm -f "$work/render.wav"
  QUENDA_LOOPS=$plays QUENDA_AUDIO=none QUENDA_WAV="$work/out/take.wav" timeout -k 2 30 \
    "$quenda" "$work/short.mod" </dev/null >"$work/stdout" 2>"$work/stderr"
  status=$?
  got=$( [ -f "$work/out/take.wav" ] && wav_frames "$work/out/take.wav" || echo 0)
  # The capture holds the start-up too (the module loaded, the samples sent): well under 0.5 s.
  if [ "$status" != 0 ]; then fail "QUENDA_LOOPS=$plays: exit $status, expected 0"
  elif ! grep -q '"Reporting problems"' "$work/stdout"; then fail "QUENDA_LOOPS=$plays: no closing notice"
  elif [ "$got" -lt "$want" ] || [ "$got" -gt $((want + 22050)) ]; then
    fail "QUENDA_LOOPS=$plays: $got frames played, quenda-render --loops $plays writes $want"
  else echo "ok: QUENDA_LOOPS=$plays: ends by itself after $got frames ($want in the render's $plays plays)"
  fi
  rm -f "$work/out/take.wav"
done
for value in 0 -1 x 1.5 "" 1000001 " 2"; do
  QUENDA_LOOPS=$value QUENDA_AUDIO=none timeout -k 2 10 "$quenda" "$work/short.mod" < <(printf '\033') \
    >"$work/stdout" 2>"$work/stderr"
  status=$?
  if [ "$status" != 2 ]; then fail "QUENDA_LOOPS=\"$value\": exit $status, expected 2"
  elif ! one_line "$work/stderr" || ! grep -q "^QUENDA_LOOPS=\"$value\" is not a number of plays: " "$work/stderr"; then
    fail "QUENDA_LOOPS=\"$value\": standard error: $(head -c 300 "$work/stderr")"
  elif [ -s "$work/stdout" ]; then fail "QUENDA_LOOPS=\"$value\": the program ran"
  else echo "ok: QUENDA_LOOPS=\"$value\" refused"
  fi
done

# --- No audio device: the music is silent, and one line says so ---
QUENDA_AUDIO=auto SDL_AUDIODRIVER=no-such-driver timeout -k 2 20 "$quenda" "$work/strange.mod" \
  < <(sleep 0.5; printf '\033') >"$work/stdout" 2>"$work/stderr"
said_once "no audio device" $? 0 'quenda: no audio device: the music is silent (QUENDA_WAV=FILE still captures it)' \
  "one line says the music is silent"

# --- Standard output that cannot be written ---
QUENDA_AUDIO=none timeout -k 2 20 "$quenda" "$work/strange.mod" < <(printf '\033') >/dev/full 2>"$work/stderr"
said_once "stdout /dev/full" $? 1 'quenda: cannot write to standard output: No space left on device' \
  "the write error said, exit 1"

# --- ulimit -f with SIGXFSZ left as it is: the write error, not the signal, ends the capture ---
( ulimit -f 64; { sleep 1; printf '\033'; } | QUENDA_AUDIO=none QUENDA_WAV="$work/out/take.wav" \
    exec timeout -k 2 30 "$quenda" "$work/strange.mod" ) >"$work/stdout" 2>"$work/stderr"
status=$?
if [ "$status" != 1 ]; then fail "ulimit -f: exit $status, expected 1"
elif ! one_line "$work/stderr" || ! grep -q '^quenda: QUENDA_WAV: .*File too large' "$work/stderr"; then
  fail "ulimit -f: standard error: $(head -c 300 "$work/stderr")"
elif ! nothing_left; then fail "ulimit -f: left behind: $(ls -A "$work/out")"
else echo "ok: ulimit -f: the capture's write error said, exit 1, nothing left"
fi
rm -f "$work/out/"* "$work/out/".??* 2>/dev/null

# --- ulimit -v: room for the program but not for the card's 28 MB of sound memory ---
peak_kb=
sanitized_build "$quenda" || peak_kb=$(peak_address_space 1 env QUENDA_AUDIO=none QUENDA_DRAM=0 "$quenda" "$work/strange.mod")
if sanitized_build "$quenda" || [ "${peak_kb:-0}" -gt 1000000 ]; then
  echo "ok: ulimit -v: not tried (a sanitizer's build reserves more address space than any limit leaves)"
elif [ -z "$peak_kb" ]; then
  fail "ulimit -v: quenda's address space could not be measured (it ended within a second)"
else
  ( ulimit -v $((peak_kb + 12 * 1024)); exec env QUENDA_AUDIO=none timeout -k 2 20 "$quenda" "$work/strange.mod" \
      < <(printf '\033') ) >"$work/stdout" 2>"$work/stderr"
  said_once "ulimit -v" $? 1 'quenda: out of memory (a smaller QUENDA_DRAM needs less)' \
    "the allocation failure said, exit 1"
fi

# --- Fatal signals: the usual ending, the capture's temporary file gone, the trace written ---
for case in USR1:138 QUIT:131 ABRT:134 XFSZ:153; do
  signal=${case%:*} want=${case#*:}
  start_player <(sleep 10) QUENDA_WAV="$work/out/take.wav" QUENDA_PORT_TRACE="$work/trace"
  sleep 2
  stop_player "$signal"
  if [ "$status" != "$want" ]; then fail "SIG$signal: exit $status, expected $want"
  elif ! nothing_left; then fail "SIG$signal: left behind: $(ls -A "$work/out")"
  elif [ "$(tail -c 1 "$work/trace" | od -An -c | tr -d ' ')" != '\n' ] ||
       [ "$(grep -c '^irq0 ' "$work/trace")" -lt 50 ]; then
    fail "SIG$signal: the port trace is not written out ($(grep -c '^irq0 ' "$work/trace") timer interrupts in it)"
  else echo "ok: SIG$signal: exit $want, no temporary file, the trace written out"
  fi
  rm -f "$work/out/"* "$work/out/".??* "$work/trace" 2>/dev/null
done

finish_tests
