#!/usr/bin/env bash
# quenda-dos-run tried as a hostile user would: SIGINT, SIGTERM and SIGHUP end a run in order
# (the WAV completed, no temporary file left, the port trace written to its last transfer,
# status 128 + the signal); an image that is not a regular file (/dev/null, a folder, a pipe
# nobody writes) is refused at once; an image that never starts the player (a jump to itself,
# hlt, cli and hlt, random bytes) ends with a message and status 3; a module that is a pipe
# does not block the run; the usage text on a full disk fails; control bytes in what the user
# gave are shown escaped in every message; too little address space for the CPU emulator, or
# for the card's sound memory, gets the tool's own message. Every row under `timeout`, so a hang fails it.
# Skipped (77) without QUENDA.COM or quenda-dos-run. Usage: dos_hostile.sh BUILD_DIR
set -u
build=${1:?usage: dos_hostile.sh BUILD_DIR}
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/e2e_common.bash"
use_dos_build "$build"
cd "$work" || exit 1
cp "$here/../data/strange.mod" song.mod
no_control_bytes() { ! LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$1"; }

# 1. A break ends the run in order. The program itself knows nothing of it (not --strict: the
# image's own faults are not the point here).
signal_number() { kill -l "$1"; }
for signal in INT TERM HUP; do
  rm -rf run && mkdir run
  QUENDA_WAV=run/out.wav QUENDA_PORT_TRACE=run/trace.txt timeout -k 2 60 "$dosrun" --seconds 600 "$image" song.mod \
    >/dev/null 2>err.txt &
  pid=$!
  for _ in $(seq 50); do [ -n "$(find run -name '*.part' -size +400k)" ] && break; sleep 0.1; done
  kill -"$signal" "$(pgrep -P $pid)" 2>/dev/null
  wait $pid
  status=$?
  expected=$((128 + $(signal_number "$signal")))
  wav_frames=$(( ($(stat -c %s run/out.wav 2>/dev/null || echo 44) - 44) / 4 ))
  last_tick=$(grep '^irq0' run/trace.txt 2>/dev/null | tail -1 | cut -d' ' -f2)
  if [ "$status" != "$expected" ]; then
    fail "SIG$signal: exit $status, expected $expected: $(head -c 200 err.txt)"
  elif [ -n "$(find run -name '*.part')" ]; then
    fail "SIG$signal: left $(ls -A run)"
  elif [ "$(head -c 4 run/out.wav)" != RIFF ] || [ "$wav_frames" -lt 44100 ]; then
    fail "SIG$signal: the WAV is not complete ($wav_frames frames)"
  elif [ -z "$last_tick" ] || [ "$(tail -c 1 run/trace.txt | od -An -c | tr -d ' ')" != '\n' ] ||
    [ $((wav_frames - last_tick)) -gt 4410 ]; then
    fail "SIG$signal: the port trace stops before the run (last tick at frame ${last_tick:-none}, $wav_frames frames played)"
  else
    ok "SIG$signal: status $status, the WAV complete ($wav_frames frames), the trace to frame $last_tick"
  fi
done

# 2. Images that are not files, and images that never start the player.
mkdir folder.com
mkfifo pipe.com
printf '\xeb\xfe' >jump.com
printf '\xf4' >halt.com
printf '\xfa\xf4' >cli_halt.com
# NAME|IMAGE|STATUS|STDERR (a regular expression)
cases=(
  "/dev/null|/dev/null|3|^quenda-dos-run: /dev/null is not a regular file: it cannot be a DOS program$"
  "a folder|folder.com|3|^quenda-dos-run: folder.com is not a regular file"
  "a pipe nobody writes|pipe.com|3|^quenda-dos-run: pipe.com is not a regular file"
  "a missing file|missing.com|3|^quenda-dos-run: cannot read missing.com: No such file or directory$"
  "EB FE: a jump to itself|jump.com|3|^quenda-dos-run: the player did not start within 60 s"
  "F4: hlt, then the zeros after it|halt.com|3|^quenda-dos-run: the CPU has run into empty memory"
  "FA F4: cli and hlt|cli_halt.com|3|^quenda-dos-run: the CPU halts with interrupts off at 0C00:0101 \(f4\): nothing wakes it$"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name file status expected <<<"$row"
  timeout -k 2 60 "$dosrun" --seconds 1 "$file" </dev/null >/dev/null 2>err.txt
  got=$?
  if [ "$got" != "$status" ] || ! one_line err.txt || ! grep -Eq "$expected" err.txt; then
    fail "image $name: exit $got, expected $status: $(head -c 300 err.txt)"
  else
    ok "image $name: status $got, $(cat err.txt)"
  fi
done
for seed in 1 2 3 4 5 6 7 8; do
  python3 -c "import random; random.seed($seed); open('random.com', 'wb').write(random.randbytes(4096))"
  timeout -k 2 60 "$dosrun" random.com </dev/null >/dev/null 2>err.txt
  got=$?
  if [ "$got" = 124 ] || [ "$got" -gt 128 ]; then
    fail "random bytes ($seed): exit $got: $(head -c 300 err.txt)"
  elif [ "$got" != 0 ] && { ! one_line err.txt || ! no_control_bytes err.txt; }; then
    fail "random bytes ($seed): exit $got, said $(head -c 300 err.txt)"
  else
    ok "random bytes ($seed): ended, status $got"
  fi
done

# 3. A module that is a pipe: DOS finds no file there, and nothing waits for a writer.
mkfifo pipe.mod
timeout -k 2 60 "$dosrun" "$image" pipe </dev/null >out.txt 2>err.txt
got=$?
if [ "$got" != 1 ] || ! tr -d '\r' <out.txt | grep -qx "ERROR: Unable to open file."; then
  fail "a pipe as the module: exit $got, $(tail -c 200 out.txt) $(head -c 200 err.txt)"
else
  ok "a pipe as the module: the program's own message, status 1"
fi

# 4. The usage text on a full disk.
"$dosrun" --help >/dev/full 2>err.txt
got=$?
if [ "$got" = 0 ] || ! one_line err.txt || ! grep -q "^quenda-dos-run: cannot write the usage text: No space left on device$" err.txt; then
  fail "--help on a full disk: exit $got, $(head -c 200 err.txt)"
else
  ok "--help on a full disk: status $got, $(cat err.txt)"
fi

# 5. Control bytes in what the user gave never reach the terminal as they are: they come out as
# the PC's glyphs (Esc as ←).
control=$'\e]0;owned\a\e[2J'
messages=(
  "$dosrun $control.com"
  "$dosrun --seconds $control $image"
  "$dosrun --memory $control $image"
  "$dosrun --keys $control $image"
  "$dosrun --$control"
)
for k in "${!messages[@]}"; do
  IFS=' ' read -ra command <<<"${messages[k]}"
  timeout -k 2 60 "${command[@]}" </dev/null >/dev/null 2>err.txt
  got=$?
  if [ "$got" = 0 ] || [ "$got" = 124 ] || ! no_control_bytes err.txt || ! grep -q "quenda-dos-run: .*←" err.txt; then
    fail "control bytes ($k): exit $got, said $(head -c 300 err.txt | od -c | head -3)"
  else
    ok "control bytes ($k): status $got, shown as glyphs"
  fi
done

# 6. Too little address space for the CPU emulator (it takes about 1 GB): the tool's own line,
# status 3, nothing left behind. A sanitizer's build takes more than that for itself.
if sanitized_build "$dosrun"; then
  echo "ok: ulimit -v: not tried (no address space limit can be set on a sanitized build)"
else
  rm -rf run && mkdir run
  (ulimit -v 600000 && QUENDA_WAV=run/out.wav timeout -k 2 60 "$dosrun" "$image" song.mod >/dev/null 2>err.txt)
  got=$?
  if [ "$got" != 3 ] || ! one_line err.txt ||
    ! grep -q "^quenda-dos-run: the CPU emulator (unicorn) cannot allocate its translation buffer: not enough memory" err.txt ||
    [ -n "$(ls -A run)" ]; then
    fail "ulimit -v: exit $got, $(head -c 300 err.txt), left $(ls -A run)"
  else
    ok "ulimit -v: status 3, $(cat err.txt)"
  fi
  # Room for the CPU emulator but not for the card's 28 MB of sound memory: the tool's own
  # line again, status 3, nothing left behind.
  peak_kb=$(peak_address_space 0.5 env QUENDA_WAV=run/out.wav "$dosrun" --seconds 100 "$image" song.mod)
  rm -rf run && mkdir run
  if [ -z "$peak_kb" ]; then
    fail "ulimit -v, the sound memory: quenda-dos-run's address space could not be measured"
  else
    (ulimit -v $((peak_kb - 12000)) && QUENDA_WAV=run/out.wav timeout -k 2 60 "$dosrun" "$image" song.mod >/dev/null 2>err.txt)
    got=$?
    if [ "$got" != 3 ] || ! one_line err.txt || ! grep -qx "quenda-dos-run: out of memory" err.txt || [ -n "$(ls -A run)" ]; then
      fail "ulimit -v, the sound memory: exit $got, $(head -c 300 err.txt), left $(ls -A run)"
    else
      ok "ulimit -v, the sound memory: status 3, $(cat err.txt)"
    fi
  fi
fi
finish_tests
