#!/usr/bin/env bash
# QUENDA.COM on the emulated PC (quenda-dos-run --strict: a write outside the program's memory,
# an instruction a 386 lacks, a BIOS or DOS call inside its IRQ 0 entry fail the run) against
# the Linux build on the same machine (quenda-render, quenda): for the bundled module, every
# module in tests/data and the large pattern stores (4 channels of 64 patterns, 8 of 32), each
# copied to an 8.3 name (DOS finds no other), the port trace of a 10-second run is the same
# file, transfer for transfer and irq0 for irq0, with the same exit status; the bundled
# module's WAV is the same file; "song" opens SONG.MOD (host file song.mod); 16 or more
# arguments reach the program; with 400 KB of conventional memory a module needing about 467 KB
# ends with the program's own message and status 1 while a typical one plays; the messages of
# the runs that stop early (no chip, a missing file, a bad tag) are the Linux build's, with DOS's
# CR LF line ends; with a key script, the same again and the same text screen (Enter one frame
# before each of 50 ticks: dos_reentry.sh). Skipped (77) without the DOS toolchain or unicorn.
# Usage: dos_port_trace.sh BUILD_DIR
set -u
build=${1:?usage: dos_port_trace.sh BUILD_DIR}
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/e2e_common.bash"
use_dos_build "$build"
checked=$build/dos-checked/QUENDA.COM  # stops at any far access outside its block
[ -f "$checked" ] || skip "the checking build of QUENDA.COM is not built"
quenda=$build/src/quenda
mkdir "$work/m"
passed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
dos() { "$dosrun" --strict "$@"; }

# Every module under a name of its own that DOS can find (8.3), in one folder.
make_module "$work/m/p64x4.mod" M.K. 63 2000  # 64 patterns of 4 channels: a 64 KB pattern store
make_module "$work/m/p32x8.mod" 8CHN 31 2000  # 32 of 8 channels: the same
names=(strange.mod p64x4.mod p32x8.mod)
labels=(strange.mod "4 channels, 64 patterns" "8 channels, 32 patterns")
cp "$here/../data/strange.mod" "$work/m/strange.mod"
n=0
for module in "$here"/data/*.mod; do
  n=$((n + 1))
  cp "$module" "$work/m/data$n.mod"
  names+=("data$n.mod")
  labels+=("$(basename "$module")")
done
cd "$work/m" || exit 1

for k in "${!names[@]}"; do
  name=${names[k]}
  label=${labels[k]}
  QUENDA_PORT_TRACE="$work/linux.trace" "$render" "$name" --seconds 10 --output "$work/out.wav" -q >/dev/null 2>&1
  linux_status=$?
  for build_image in "$image" "$checked"; do
    kind=$(basename "$(dirname "$build_image")")
    QUENDA_PORT_TRACE="$work/dos.trace" dos --seconds 10 "$build_image" "$name" >/dev/null 2>"$work/dos.err"
    dos_status=$?
    if [ "$dos_status" != "$linux_status" ]; then
      fail "$label ($kind): exit status $dos_status under DOS, $linux_status on Linux"; cat "$work/dos.err"
    elif ! cmp -s "$work/dos.trace" "$work/linux.trace"; then
      fail "$label ($kind): port traces differ: $(cmp "$work/dos.trace" "$work/linux.trace" 2>&1 | head -1)"
      diff "$work/dos.trace" "$work/linux.trace" | head -10
    elif [ ! -s "$work/dos.trace" ]; then
      fail "$label ($kind): empty port trace"
    else
      ok "$label ($kind): $(wc -l <"$work/dos.trace") lines of port trace the same"
    fi
  done
done

# same_run LABEL DOS_OPTIONS... -- PROGRAM_ARGUMENTS...: the same port trace and status from
# QUENDA.COM and quenda-render, for the same arguments.
same_run() {
  local label=$1 options=()
  shift
  while [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  QUENDA_PORT_TRACE="$work/dos.trace" dos "${options[@]}" --seconds 3 "$image" "$@" >/dev/null 2>"$work/dos.err"
  local dos_status=$?
  QUENDA_PORT_TRACE="$work/linux.trace" "$render" "$@" --seconds 3 --output "$work/out.wav" -q >/dev/null 2>&1
  local linux_status=$?
  if [ "$dos_status" != 0 ] || [ "$linux_status" != 0 ]; then
    fail "$label: exit status $dos_status under DOS, $linux_status on Linux"; cat "$work/dos.err"
  elif ! cmp -s "$work/dos.trace" "$work/linux.trace"; then
    fail "$label: port traces differ: $(cmp "$work/dos.trace" "$work/linux.trace" 2>&1 | head -1)"
  else
    ok "$label: the same port trace"
  fi
}
cp strange.mod song.mod
same_run "\"song\" opens SONG.MOD (host file song.mod)" -- song
same_run "17 arguments reach the program" -- -c1 -c2 -c3 -c4 -c5 -c6 -c7 -c8 -c9 -c10 -c11 -c12 -c13 -c14 -r40 -ct2 song
same_run "a typical module with 400 KB of conventional memory" --memory 400 -- song

# 128 patterns of 8 channels and a sample of 128 KB: 288 KB of pattern store and the sample's
# buffer, with the program about 467 KB; 400 KB free is too little for the buffer.
make_module big.mod 8CHN 127 65535
dos --memory 400 --seconds 3 "$image" big >"$work/dos.out" 2>"$work/dos.err"
dos_status=$?
if [ "$dos_status" != 1 ] ||
  ! tr -d '\r' <"$work/dos.out" | grep -qx "ERROR: Unable to allocate memory for sample load buffer."; then
  fail "a module needing 467 KB in 400 KB: exit $dos_status, $(tail -c 300 "$work/dos.out") $(cat "$work/dos.err")"
elif ! "$render" big --seconds 1 --output "$work/out.wav" -q >/dev/null 2>&1; then
  fail "a module needing 467 KB: it does not play on Linux"
else
  ok "a module needing 467 KB in 400 KB: the program's own message, status 1"
fi

# The bundled module's sound, as the card played it from the machine's start.
QUENDA_WAV="$work/dos.wav" dos --seconds 3 "$image" strange.mod >/dev/null 2>&1
QUENDA_WAV="$work/linux.wav" "$render" strange.mod --seconds 3 --output "$work/out.wav" -q >/dev/null 2>&1
if [ -s "$work/dos.wav" ] && cmp -s "$work/dos.wav" "$work/linux.wav"; then
  ok "the bundled module's WAV is the same"
else
  fail "the bundled module's WAV differs"
fi

# The control loop with scripted keys, over about 1,000 ticks: Enter, Backspace, mutes, the
# chorus and reverb levels and presets, Tab and a cursor key, the same script for both; the
# text screen at the end (video memory under DOS, the console grid on Linux) too.
cat >"$work/keys.txt" <<'KEYS'
# frame code
100000 13
120000 49
150000 9
170000 39
180000 34
200000 59
210000 58
230000 93
240000 125
250000 91
260000 123
280000 99
300000 114
330000 50
400000 8
450000 49
500000 0
500000 72
600000 99
650000 114
700000 13
800000 8
850000 9
KEYS
# same_keys LABEL MODULE KEYS SECONDS: trace, WAV and text screen the same.
same_keys() {
  local label=$1 name=$2 keys=$3 seconds=$4
  QUENDA_PORT_TRACE="$work/dos.trace" QUENDA_WAV="$work/dos.wav" dos --keys "$keys" --seconds "$seconds" \
    --screen "$work/dos.screen" "$checked" "$name" >/dev/null 2>"$work/dos.err"
  local dos_status=$?
  QUENDA_PORT_TRACE="$work/linux.trace" QUENDA_WAV="$work/linux.wav" "$render" "$name" --keys "$keys" \
    --seconds "$seconds" --screen "$work/linux.screen" --output "$work/out.wav" -q >/dev/null 2>&1
  local linux_status=$?
  local ticks
  ticks=$(grep -c '^irq0' "$work/linux.trace")
  if [ "$dos_status" != 0 ] || [ "$linux_status" != 0 ]; then
    fail "$label: exit status $dos_status under DOS, $linux_status on Linux"; cat "$work/dos.err"
  elif ! cmp -s "$work/dos.trace" "$work/linux.trace"; then
    fail "$label: port traces differ: $(cmp "$work/dos.trace" "$work/linux.trace" 2>&1 | head -1)"
  elif [ "$(grep -c '^int08' "$work/linux.trace")" -lt 4 ] || [ "$ticks" -lt 1000 ]; then
    fail "$label: the script did not reach the position keys or 1,000 timer interrupts"
  elif ! cmp -s "$work/dos.wav" "$work/linux.wav"; then
    fail "$label: the WAVs differ"
  elif [ "$(wc -c <"$work/dos.screen")" != 4000 ] || ! cmp -s "$work/dos.screen" "$work/linux.screen"; then
    fail "$label: the text screens at the end differ"
  elif ! perl -0777 -ne 'print map { substr($_, 0, 1) } unpack("(a2)*", $_)' "$work/dos.screen" |
    grep -q "Position: "; then
    fail "$label: no status screen at the end"
  else
    ok "$label: port trace ($ticks irq0), WAV and text screen at the end the same"
  fi
}
same_keys "strange.mod with keys" strange.mod "$work/keys.txt" 21
cp "$here/data/micromod-testmodfive.mod" five.mod
same_keys "micromod-testmodfive.mod with keys" five.mod "$work/keys.txt" 21

# The text screen along the way: the same key script, ended at other frames (after the first
# key, amid the level and preset keys, after the position keys), leaves the same screen.
rm -f "$work/previous.screen"
for seconds in 2.5 6 11.5; do
  dos --keys "$work/keys.txt" --seconds $seconds --screen "$work/dos.screen" "$image" strange.mod >/dev/null 2>&1
  "$render" strange.mod --keys "$work/keys.txt" --seconds $seconds --screen "$work/linux.screen" \
    --output "$work/out.wav" -q >/dev/null 2>&1
  if [ "$(wc -c <"$work/dos.screen")" != 4000 ] || ! cmp -s "$work/dos.screen" "$work/linux.screen"; then
    fail "strange.mod with keys: the text screens at $seconds s differ"
  elif cmp -s "$work/dos.screen" "$work/previous.screen"; then
    fail "strange.mod with keys: the text screen at $seconds s is the one before it"
  else
    cp "$work/dos.screen" "$work/previous.screen"
    ok "strange.mod with keys: the text screen at $seconds s the same"
  fi
done

# A port trace that cannot be written is said, with exit status 1, as in the Linux build.
QUENDA_PORT_TRACE=/dev/full dos --seconds 1 "$image" strange.mod >/dev/null 2>"$work/dos.err"
dos_status=$?
if [ "$dos_status" != 1 ] || ! grep -q "^quenda-dos-run: QUENDA_PORT_TRACE: cannot write /dev/full: " "$work/dos.err"; then
  fail "a port trace on a full disk: exit $dos_status, $(cat "$work/dos.err")"
else
  ok "a port trace on a full disk (status 1)"
fi

# Runs that stop early: the same messages and status as the Linux build.
with_tag strange.mod 'QXZ!' >badtag.mod
check_messages() {  # NAME [ENV=VALUE...] -- ARGUMENTS...
  local name=$1
  shift
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  env "${env[@]}" "$dosrun" --strict "$image" "$@" </dev/null >"$work/dos.out" 2>"$work/dos.err"
  local dos_status=$?
  # Two Esc keys, apart: the one that the prompt of samples not loaded takes, and the quit.
  env QUENDA_AUDIO=none "${env[@]}" "$quenda" "$@" < <(printf '\033'; sleep 0.2; printf '\033') >"$work/linux.out" 2>/dev/null
  local linux_status=$?
  if ! grep -q $'\r$' "$work/dos.out"; then
    fail "$name: the DOS lines do not end in CR LF"; cat "$work/dos.err"
  elif [ "$dos_status" != "$linux_status" ]; then
    fail "$name: exit status $dos_status under DOS, $linux_status on Linux"; cat "$work/dos.err"
  elif ! tr -d '\r' <"$work/dos.out" | cmp -s - "$work/linux.out"; then
    fail "$name: messages differ"
    diff <(tr -d '\r' <"$work/dos.out") "$work/linux.out" | head -10
  else
    ok "$name (status $dos_status)"
  fi
}
check_messages "usage text" --
check_messages "version" -- --version
check_messages "no chip" "BLASTER=A220 I5 D1 H5 P330 T6" -- strange.mod
check_messages "missing file" -- missing
check_messages "bad tag" -- badtag.mod
check_messages "no sound memory, Esc at once: the closing notice" "BLASTER=A220 I5 D1 H5 P330 E680 T6" "QUENDA_DRAM=0" -- strange -c40 -rt3
# A full command tail: 63 words in 126 characters, the module's name the last of them.
cp strange.mod s.mod
dashes=()
for ((i = 0; i < 62; i++)); do dashes+=(-); done
check_messages "63 words, the module last" "BLASTER=A220 I5 D1 H5 P330 E680 T6" "QUENDA_DRAM=0" -- "${dashes[@]}" s

echo "dos: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
