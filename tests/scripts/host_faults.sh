#!/usr/bin/env bash
# Faults of the host: quenda-render's output cannot be created or the disk fills (one clear
# message, exit status 1, no temporary file, nothing under the final name); quenda without an
# audio device (silent pacing by the steady clock keeps the ticks coming); the terminal going
# away (SIGHUP: the same orderly stop and closing notice as Esc, exit status 129).
# Usage: host_faults.sh BUILD_DIR
set -u
build=${1:?usage: host_faults.sh BUILD_DIR}
render=$build/tools/quenda-render
player=$build/src/quenda
module=$(cd "$(dirname "$0")/../data" && pwd)/openmpt-test.mod
source "$(dirname "$0")/e2e_common.bash"
for program in "$render" "$player"; do
  if [ ! -x "$program" ]; then echo "FAIL: $program not built"; exit 1; fi
done

work=$(mktemp -d)
holder=
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
nothing_left() {  # DIR: no file at all in it (the sound file and its temporary are gone)
  [ -z "$(ls -A "$1")" ]
}

# 1. The output's directory does not exist.
timeout 60 "$render" "$module" --output "$work/missing/song.wav" --seconds 1 --quiet >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 1 ] || fail "missing directory: exit $status, expected 1"
grep -q "^quenda-render: cannot write $work/missing/song.wav: " "$work/err" || fail "missing directory: message: $(cat "$work/err")"
[ "$(grep -c . "$work/err")" -eq 1 ] || fail "missing directory: more than one line: $(cat "$work/err")"
[ ! -e "$work/missing" ] || fail "missing directory: something was created"

# 2. The disk fills: writes beyond 64 kB fail as on a full disk (the file-size limit, with its
# signal ignored, makes write() fail with EFBIG instead).
mkdir "$work/full"
( trap '' XFSZ; ulimit -f 64; exec timeout 60 "$render" "$module" --output "$work/full/song.wav" --seconds 10 --quiet ) \
  >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 1 ] || fail "full disk: exit $status, expected 1"
grep -q "^quenda-render: cannot write $work/full/song.wav: " "$work/err" || fail "full disk: message: $(cat "$work/err")"
[ "$(grep -c . "$work/err")" -eq 1 ] || fail "full disk: more than one line: $(cat "$work/err")"
nothing_left "$work/full" || fail "full disk: left behind: $(ls -A "$work/full")"

# The same for quenda's QUENDA_WAV capture: the song plays, the capture fails at the end.
mkdir "$work/wav"
( trap '' XFSZ; ulimit -f 64; { sleep 1; printf '\033'; } | QUENDA_AUDIO=none QUENDA_WAV="$work/wav/all.wav" \
    exec timeout 60 "$player" "$module" ) >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 1 ] || fail "full disk, QUENDA_WAV: exit $status, expected 1"
grep -q "^quenda: QUENDA_WAV: " "$work/err" || fail "full disk, QUENDA_WAV: message: $(cat "$work/err")"
[ "$(grep -c . "$work/err")" -eq 1 ] || fail "full disk, QUENDA_WAV: more than one line: $(cat "$work/err")"
nothing_left "$work/wav" || fail "full disk, QUENDA_WAV: left behind: $(ls -A "$work/wav")"

# The player's run ended by Esc after two seconds: the reference output.
irq_frames() {  # TRACE: the frame of the last timer interrupt
  grep '^irq0 ' "$1" | tail -n 1 | cut -d' ' -f2
}
play_for_two_seconds() {  # NAME ENV...: plays, then Esc; keeps stdout and the trace
  local name=$1
  shift
  { sleep 2; printf '\033'; } | env "$@" QUENDA_PORT_TRACE="$work/$name.trace" timeout 60 "$player" "$module" \
    >"$work/$name.out" 2>"$work/$name.err"
  echo $?
}

# 3. No audio device: silent pacing; with SDL's dummy device as well. Two seconds of play are
# about 100 ticks, the last interrupt after 1.5 s of machine time.
for setting in "QUENDA_AUDIO=none" "QUENDA_AUDIO=auto SDL_AUDIODRIVER=no-such-driver" \
               "QUENDA_AUDIO=auto SDL_AUDIODRIVER=dummy"; do
  name=$(echo "$setting" | tr -c 'a-zA-Z0-9\n' '_')
  # shellcheck disable=SC2086
  status=$(play_for_two_seconds "$name" $setting)
  [ "$status" -eq 0 ] || fail "$setting: exit $status, expected 0: $(cat "$work/$name.err")"
  last=$(irq_frames "$work/$name.trace")
  [ -n "$last" ] && [ "$last" -ge 66150 ] || fail "$setting: the clock did not run (last irq0 at frame ${last:-none})"
  ticks=$(grep -c '^irq0 ' "$work/$name.trace")
  [ "$ticks" -ge 60 ] || fail "$setting: only $ticks timer interrupts"
done
reference=$work/QUENDA_AUDIO_none.out
grep -q '^EMU8000 detected at base address 0x620$' "$reference" || fail "reference run: no detection line"

# 4. The terminal goes away: SIGHUP while the song plays stops it in order, with the same
# output as Esc, and exit status 129.
mkfifo "$work/keys"
# timeout runs in the foreground so that it passes the signal on without a SIGCONT after it
# (a SIGCONT can stall LeakSanitizer's stopping of threads at exit in the sanitizer build).
sleep 60 >"$work/keys" &
holder=$!
QUENDA_AUDIO=none timeout --foreground 60 "$player" "$module" <"$work/keys" >"$work/hup.out" 2>"$work/hup.err" &
pid=$!
sleep 1.5
kill -HUP $pid
wait $pid
status=$?
[ $status -eq 129 ] || fail "SIGHUP: exit $status, expected 129: $(cat "$work/hup.err")"
cmp -s "$reference" "$work/hup.out" || fail "SIGHUP: the output differs from an orderly end: $(diff "$reference" "$work/hup.out" | head -5)"

# quenda-render on SIGHUP: exit 129, its unfinished file removed.
mkdir "$work/hup"
timeout --foreground 60 "$render" "$module" --output "$work/hup/song.wav" --loops 1000 --quiet >/dev/null 2>&1 &
pid=$!
sleep 1
kill -HUP $pid
wait $pid
status=$?
[ $status -eq 129 ] || fail "render SIGHUP: exit $status, expected 129"
nothing_left "$work/hup" || fail "render SIGHUP: left behind: $(ls -A "$work/hup")"

if [ $failures -ne 0 ]; then echo "$failures host fault checks failed"; exit 1; fi
echo "host faults handled"
