#!/usr/bin/env bash
# QUENDA.COM on the emulated PC (quenda-dos-run) against the Linux build on the same machine
# (quenda-render, quenda): for the bundled module and every module in tests/data, the port
# trace of a 10-second run is the same file, transfer for transfer and irq0 for irq0, with the
# same exit status; the bundled module's WAV is the same file; the messages of the runs that
# stop early (no chip, a missing file, a bad tag) are the Linux build's, with DOS's CR LF line
# ends; with a key script, the same again and the same text screen. Skipped (77) without the
# DOS toolchain or unicorn. Usage: dos_port_trace.sh BUILD_DIR
set -u
build=${1:?usage: dos_port_trace.sh BUILD_DIR}
image=$build/dos/QUENDA.COM
checked=$build/dos-checked/QUENDA.COM  # stops at any far access outside its block
dosrun=$build/tools/quenda-dos-run
render=$build/tools/quenda-render
quenda=$build/src/quenda
if [ ! -f "$image" ] || [ ! -f "$checked" ] || [ ! -x "$dosrun" ]; then
  source "$(dirname "$0")/e2e_common.bash"
  skip "QUENDA.COM or quenda-dos-run not built (no -m16 compiler or no libunicorn-dev)"
fi
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/e2e_common.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0

modules=("$here/../data/strange.mod" "$here"/data/*.mod)
for module in "${modules[@]}"; do
  name=$(basename "$module")
  QUENDA_PORT_TRACE="$work/linux.trace" "$render" "$module" --seconds 10 --output "$work/out.wav" -q \
    >/dev/null 2>&1
  linux_status=$?
  for build_image in "$image" "$checked"; do
    kind=$(basename "$(dirname "$build_image")")
    # From the module's folder: DOS's command line takes at most 126 characters.
    (cd "$(dirname "$module")" &&
      QUENDA_PORT_TRACE="$work/dos.trace" "$dosrun" --seconds 10 "$build_image" "$name" >/dev/null 2>"$work/dos.err")
    dos_status=$?
    if [ "$dos_status" != "$linux_status" ]; then
      fail "$name ($kind): exit status $dos_status under DOS, $linux_status on Linux"; cat "$work/dos.err"
    elif ! cmp -s "$work/dos.trace" "$work/linux.trace"; then
      fail "$name ($kind): port traces differ: $(cmp "$work/dos.trace" "$work/linux.trace" 2>&1 | head -1)"
      diff "$work/dos.trace" "$work/linux.trace" | head -10
    elif [ ! -s "$work/dos.trace" ]; then
      fail "$name ($kind): empty port trace"
    else
      echo "ok: $name ($kind): $(wc -l <"$work/dos.trace") lines of port trace the same"
      passed=$((passed + 1))
    fi
  done
done

# The bundled module's sound, as the card played it from the machine's start.
cp "$here/../data/strange.mod" "$work/strange.mod"
cd "$work" || exit 1
QUENDA_WAV="$work/dos.wav" "$dosrun" --seconds 3 "$image" strange.mod >/dev/null 2>&1
QUENDA_WAV="$work/linux.wav" "$render" strange.mod --seconds 3 --output "$work/out.wav" -q >/dev/null 2>&1
if [ -s "$work/dos.wav" ] && cmp -s "$work/dos.wav" "$work/linux.wav"; then
  echo "ok: the bundled module's WAV is the same"
  passed=$((passed + 1))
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
for module in strange.mod "$here/data/micromod-testmodfive.mod"; do
  name=$(basename "$module")
  [ "$module" = "$name" ] || cp "$module" "$work/$name"
  QUENDA_PORT_TRACE="$work/dos.trace" QUENDA_WAV="$work/dos.wav" "$dosrun" --keys "$work/keys.txt" --seconds 21 \
    --screen "$work/dos.screen" "$checked" "$name" >/dev/null 2>"$work/dos.err"
  dos_status=$?
  QUENDA_PORT_TRACE="$work/linux.trace" QUENDA_WAV="$work/linux.wav" "$render" "$name" --keys "$work/keys.txt" \
    --seconds 21 --screen "$work/linux.screen" --output "$work/out.wav" -q >/dev/null 2>&1
  linux_status=$?
  ticks=$(grep -c '^irq0' "$work/linux.trace")
  if [ "$dos_status" != 0 ] || [ "$linux_status" != 0 ]; then
    fail "$name with keys: exit status $dos_status under DOS, $linux_status on Linux"; cat "$work/dos.err"
  elif ! cmp -s "$work/dos.trace" "$work/linux.trace"; then
    fail "$name with keys: port traces differ: $(cmp "$work/dos.trace" "$work/linux.trace" 2>&1 | head -1)"
  elif [ "$(grep -c '^int08' "$work/linux.trace")" -lt 4 ] || [ "$ticks" -lt 1000 ]; then
    fail "$name with keys: the script did not reach the position keys or 1,000 timer interrupts"
  elif ! cmp -s "$work/dos.wav" "$work/linux.wav"; then
    fail "$name with keys: the WAVs differ"
  elif [ "$(wc -c <"$work/dos.screen")" != 4000 ] || ! cmp -s "$work/dos.screen" "$work/linux.screen"; then
    fail "$name with keys: the text screens at the end differ"
  elif ! perl -0777 -ne 'print map { substr($_, 0, 1) } unpack("(a2)*", $_)' "$work/dos.screen" |
    grep -q "Position: "; then
    fail "$name with keys: no status screen at the end"
  else
    echo "ok: $name with keys: port trace ($ticks irq0), WAV and text screen at the end the same"
    passed=$((passed + 1))
  fi
done

# The text screen along the way: the same key script, ended at other frames (after the first
# key, amid the level and preset keys, after the position keys), leaves the same screen.
for seconds in 2.5 6 11.5; do
  "$dosrun" --keys "$work/keys.txt" --seconds $seconds --screen "$work/dos.screen" "$image" strange.mod \
    >/dev/null 2>&1
  "$render" "$work/strange.mod" --keys "$work/keys.txt" --seconds $seconds --screen "$work/linux.screen" \
    --output "$work/out.wav" -q >/dev/null 2>&1
  if [ "$(wc -c <"$work/dos.screen")" != 4000 ] || ! cmp -s "$work/dos.screen" "$work/linux.screen"; then
    fail "strange.mod with keys: the text screens at $seconds s differ"
  elif cmp -s "$work/dos.screen" "$work/previous.screen"; then
    fail "strange.mod with keys: the text screen at $seconds s is the one before it"
  else
    cp "$work/dos.screen" "$work/previous.screen"
    echo "ok: strange.mod with keys: the text screen at $seconds s the same"
    passed=$((passed + 1))
  fi
done

# A port trace that cannot be written is said, with exit status 1, as in the Linux build.
QUENDA_PORT_TRACE=/dev/full "$dosrun" --seconds 1 "$image" strange.mod >/dev/null 2>"$work/dos.err"
dos_status=$?
if [ "$dos_status" != 1 ] || ! grep -q "^quenda-dos-run: QUENDA_PORT_TRACE: cannot write /dev/full: " "$work/dos.err"; then
  fail "a port trace on a full disk: exit $dos_status, $(cat "$work/dos.err")"
else
  echo "ok: a port trace on a full disk (status 1)"
  passed=$((passed + 1))
fi

# Runs that stop early: the same messages and status as the Linux build.
with_tag "$here/data/openmpt-test.mod" 'QXZ!' >"$work/badtag.mod"
check_messages() {  # NAME [ENV=VALUE...] -- ARGUMENTS...
  local name=$1
  shift
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  env "${env[@]}" "$dosrun" "$image" "$@" </dev/null >"$work/dos.out" 2>"$work/dos.err"
  local dos_status=$?
  env QUENDA_AUDIO=none "${env[@]}" "$quenda" "$@" </dev/null >"$work/linux.out" 2>/dev/null
  local linux_status=$?
  if ! grep -q $'\r$' "$work/dos.out"; then
    fail "$name: the DOS lines do not end in CR LF"
  elif [ "$dos_status" != "$linux_status" ]; then
    fail "$name: exit status $dos_status under DOS, $linux_status on Linux"
  elif ! tr -d '\r' <"$work/dos.out" | cmp -s - "$work/linux.out"; then
    fail "$name: messages differ"
    diff <(tr -d '\r' <"$work/dos.out") "$work/linux.out" | head -10
  else
    echo "ok: $name (status $dos_status)"
    passed=$((passed + 1))
  fi
}
check_messages "usage text" -- 
check_messages "version" -- --version
check_messages "no chip" "BLASTER=A220 I5 D1 H5 P330 T6" -- strange.mod
check_messages "missing file" -- missing
check_messages "bad tag" -- badtag.mod
check_messages "no sound memory, Esc at once: the closing notice" "BLASTER=A220 I5 D1 H5 P330 E680 T6" "QUENDA_DRAM=0" -- strange -c40 -rt3
# A full command tail: 63 words in 126 characters, the module's name the last of them.
cp "$work/strange.mod" "$work/s.mod"
dashes=()
for ((i = 0; i < 62; i++)); do dashes+=(-); done
check_messages "63 words, the module last" "BLASTER=A220 I5 D1 H5 P330 E680 T6" "QUENDA_DRAM=0" -- "${dashes[@]}" s

echo "dos: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
