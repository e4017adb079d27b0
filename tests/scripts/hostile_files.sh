#!/usr/bin/env bash
# Files a user may name by mistake or on purpose: a render that fails or is stopped leaves
# every file it did not create as it was (checked byte for byte and by inode); no output may
# be the module; a pipe as the module or the output is refused at once (no open that waits
# for the other end); a WAV file never passes 4 GiB with wrapped sizes; a port trace that
# cannot be written says so and fails the run. Both programs, their settings and
# quenda-render's options. Usage: hostile_files.sh BUILD_DIR
set -u
build=${1:?usage: hostile_files.sh BUILD_DIR}
render=$build/tools/quenda-render
player=$build/src/quenda
data=$(cd "$(dirname "$0")/../data" && pwd)
source "$(dirname "$0")/e2e_common.bash"
for program in "$render" "$player"; do
  if [ ! -x "$program" ]; then echo "FAIL: $program not built"; exit 1; fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A file that must survive: its bytes and inode now, compared later.
keep() {  # PATH
  cp "$1" "$1.expected"
  stat -c %i "$1" >"$1.inode"
}
survived() {  # PATH: same bytes, same inode, and the copies go
  local same=0
  cmp -s "$1" "$1.expected" && [ "$(stat -c %i "$1")" = "$(cat "$1.inode")" ] || same=1
  rm -f "$1.expected" "$1.inode"
  return $same
}
no_part_files() { [ -z "$(find "$work" -name '*.part')" ]; }

fresh() {  # a directory with the module in it
  rm -rf "$work/d"
  mkdir "$work/d"
  cp "$data/openmpt-test.mod" "$work/d/song.mod"
}

# 1. The tick timeline of a render that is stopped: an existing CSV, a link's target and a
# device node given as the trace are left as they were; a finished render replaces the CSV.
fresh
printf 'frame,pos,pattern,row,tick,speed,bpm\n1,2,3,4,5,6,7\n' >"$work/d/ticks.csv"
printf 'the target\n' >"$work/d/target.csv"
ln -s target.csv "$work/d/link.csv"
traces="ticks.csv link.csv"
# A copy of /dev/null's node (only root may make one).
if mknod "$work/d/null" c 1 3 2>/dev/null; then traces="$traces null"; else echo "skip: no device node (not root)"; fi
keep "$work/d/ticks.csv"
keep "$work/d/target.csv"
for trace in $traces; do
  timeout --foreground -k 2 60 "$render" "$work/d/song.mod" --output "$work/d/out.wav" --loops 1000 --quiet \
    --trace "$work/d/$trace" >/dev/null 2>"$work/err" &
  pid=$!
  sleep 0.5
  kill -TERM $pid
  wait $pid
  status=$?
  [ $status -eq 143 ] || fail "stopped render, --trace $trace: exit $status, expected 143"
done
survived "$work/d/ticks.csv" || fail "stopped render: the existing CSV changed"
survived "$work/d/target.csv" || fail "stopped render: the link's target changed"
[ -L "$work/d/link.csv" ] || fail "stopped render: the link is gone"
[[ $traces != *null* ]] || [ -c "$work/d/null" ] || fail "stopped render: the device node is gone"
[ ! -e "$work/d/out.wav" ] && no_part_files || fail "stopped render: left behind: $(ls -A "$work/d")"
timeout -k 2 60 "$render" "$work/d/song.mod" --output "$work/d/out.wav" --seconds 1 --quiet \
  --trace "$work/d/link.csv" >/dev/null 2>"$work/err" || fail "render through a link: $(cat "$work/err")"
[ -L "$work/d/link.csv" ] && head -n 1 "$work/d/target.csv" | grep -qx 'frame,pos,pattern,row,tick,speed,bpm' ||
  fail "render through a link: the link's target does not hold the timeline"
[ "$failures" -eq 0 ] && ok "the tick timeline leaves what it did not create"

# 2. An output that is the module, by any name: refused before anything is written, one line;
# exit 1 for quenda-render's options, 2 for the settings. The module is left as it was.
fresh
ln -s song.mod "$work/d/link.wav"
cp "$data/openmpt-test.mod" "$work/d/take.wav"
keep "$work/d/song.mod"
keep "$work/d/take.wav"
before=$failures
check_refused() {  # NAME WANT_STATUS PATTERN COMMAND...
  local name=$1 want=$2 pattern=$3
  shift 3
  timeout -k 2 20 "$@" < <(printf '\033') >"$work/out" 2>"$work/err"
  local status=$?
  [ $status -eq "$want" ] || fail "$name: exit $status, expected $want"
  one_line "$work/err" && grep -q -- "$pattern" "$work/err" || fail "$name: message: $(head -c 300 "$work/err")"
}
m=$work/d/song.mod
check_refused "--output the module" 1 "^quenda-render: cannot write $m: it is the module$" \
  "$render" "$m" --output "$m"
check_refused "--output a link to the module" 1 "cannot write $work/d/link.wav: it is the module" \
  "$render" "$m" --output "$work/d/link.wav"
check_refused "--trace the module" 1 "cannot write $m: it is the module" "$render" "$m" --trace "$m"
check_refused "a module named .wav, the default output" 1 "cannot write $work/d/take.wav: it is the module" \
  "$render" "$work/d/take.wav"
check_refused "quenda-render, QUENDA_WAV the module" 2 "^QUENDA_WAV=\"$m\" is the module itself" \
  env QUENDA_WAV="$m" "$render" "$m"
check_refused "quenda-render, QUENDA_PORT_TRACE the module" 2 "^QUENDA_PORT_TRACE=\"$m\" is the module itself" \
  env QUENDA_PORT_TRACE="$m" "$render" "$m"
check_refused "quenda, QUENDA_WAV the module" 2 "^QUENDA_WAV=\"$m\" is the module itself" \
  env QUENDA_AUDIO=none QUENDA_WAV="$m" "$player" "$m"
check_refused "quenda, QUENDA_PORT_TRACE the module by its short name" 2 \
  "^QUENDA_PORT_TRACE=\"$m\" is the module itself" \
  env QUENDA_AUDIO=none QUENDA_PORT_TRACE="$m" "$player" "$work/d/song"
survived "$work/d/song.mod" || fail "an output that is the module: the module changed"
survived "$work/d/take.wav" || fail "an output that is the module: take.wav changed"
no_part_files || fail "an output that is the module: temporary files left"
[ "$failures" -eq "$before" ] && ok "no output may be the module"

# 3. Pipes: as the module, both programs refuse it at once (the player with its own message);
# as --output or QUENDA_WAV it is refused and stays a pipe; a port trace pipe with no reader
# is refused instead of waiting for one.
fresh
mkfifo "$work/d/pipe.mod" "$work/d/pipe.wav"
before=$failures
env QUENDA_AUDIO=none timeout -k 2 10 "$player" "$work/d/pipe.mod" </dev/null >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 1 ] && grep -qx 'ERROR: Unable to open file.' "$work/out" ||
  fail "quenda, a pipe as the module: exit $status: $(tail -c 200 "$work/out")"
check_refused "quenda-render, a pipe as the module" 1 \
  "^quenda-render: cannot open the module $work/d/pipe.mod: not a regular file$" "$render" "$work/d/pipe.mod"
check_refused "a pipe as --output" 1 "^quenda-render: cannot write $work/d/pipe.wav: not a regular file$" \
  "$render" "$m" --output "$work/d/pipe.wav"
check_refused "a pipe as --trace" 1 "^quenda-render: cannot write $work/d/pipe.wav: not a regular file$" \
  "$render" "$m" --trace "$work/d/pipe.wav"
check_refused "a pipe as QUENDA_WAV" 2 "^QUENDA_WAV=\"$work/d/pipe.wav\" cannot be created (not a regular file)" \
  env QUENDA_AUDIO=none QUENDA_WAV="$work/d/pipe.wav" "$player" "$m"
check_refused "a pipe with no reader as QUENDA_PORT_TRACE" 2 "a pipe with no reader" \
  env QUENDA_PORT_TRACE="$work/d/pipe.wav" "$render" "$m" --seconds 1
# A port trace into a pipe whose reader never reads: the full pipe does not hold the run past
# a break (SIGINT after a second; the run ends well within the bound).
mkfifo "$work/d/stalled" "$work/d/keys"
exec 3<>"$work/d/stalled" 4<>"$work/d/keys"  # this shell holds the pipes open and reads nothing
for program in render player; do
  if [ $program = render ]; then
    env QUENDA_PORT_TRACE="$work/d/stalled" timeout --foreground --preserve-status -s INT -k 10 1 "$render" "$m" \
      --loops 1000 --quiet --output "$work/d/stalled.wav" >/dev/null 2>"$work/err"
  else
    env QUENDA_AUDIO=none QUENDA_PORT_TRACE="$work/d/stalled" timeout --foreground --preserve-status -s INT -k 10 1 \
      "$player" "$m" <"$work/d/keys" >/dev/null 2>"$work/err"
  fi
  status=$?
  [ $status -eq 130 ] || fail "$program, a stalled pipe as the port trace: exit $status after SIGINT, expected 130"
  grep -q "QUENDA_PORT_TRACE: cannot write $work/d/stalled: " "$work/err" ||
    fail "$program, a stalled pipe as the port trace: message: $(head -c 300 "$work/err")"
done
exec 3<&- 4<&-
[ -p "$work/d/pipe.mod" ] && [ -p "$work/d/pipe.wav" ] || fail "the pipes are gone"
[ ! -e "$work/d/song.wav" ] && no_part_files || fail "pipes: left behind: $(ls -A "$work/d")"
[ "$failures" -eq "$before" ] && ok "pipes are refused at once"

# 4. A WAV file ends before 4 GiB: seconds beyond it (24,348 s is 1,073,746,800 frames, past
# the 1,073,741,814 a RIFF size holds) are refused before the render begins.
fresh
before=$failures
check_refused "a WAV file past 4 GiB" 1 \
  "^quenda-render: cannot write $work/d/long.wav: a WAV file cannot hold more than 6:45:47 of sound (1073741814 frames)$" \
  "$render" "$m" --output "$work/d/long.wav" --seconds 24348
[ ! -e "$work/d/long.wav" ] && no_part_files || fail "a WAV file past 4 GiB: left behind: $(ls -A "$work/d")"
[ "$failures" -eq "$before" ] && ok "a WAV file never wraps"

# 5. The port trace cannot be written (/dev/full): one line, exit 1, in both programs.
fresh
before=$failures
check_refused "quenda-render, QUENDA_PORT_TRACE=/dev/full" 1 \
  "^quenda-render: QUENDA_PORT_TRACE: cannot write /dev/full: No space left on device$" \
  env QUENDA_PORT_TRACE=/dev/full "$render" "$m" --seconds 1 --quiet
env QUENDA_AUDIO=none QUENDA_PORT_TRACE=/dev/full timeout -k 2 60 "$player" "$m" < <(printf '\033') >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 1 ] || fail "quenda, QUENDA_PORT_TRACE=/dev/full: exit $status, expected 1"
one_line "$work/err" && grep -qx "quenda: QUENDA_PORT_TRACE: cannot write /dev/full: No space left on device" "$work/err" ||
  fail "quenda, QUENDA_PORT_TRACE=/dev/full: message: $(head -c 300 "$work/err")"
[ "$failures" -eq "$before" ] && ok "a port trace that cannot be written fails the run"

if [ $failures -ne 0 ]; then echo "$failures hostile file checks failed"; exit 1; fi
echo "hostile files handled"
