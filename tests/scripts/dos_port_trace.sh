#!/usr/bin/env bash
# QUENDA.COM on the emulated PC (quenda-dos-run) against the Linux build on the same machine
# (quenda-render, quenda): for the bundled module and every module in tests/data, the port
# trace of a 10-second run is the same file, transfer for transfer and irq0 for irq0, with the
# same exit status; the bundled module's WAV is the same file; the messages of the runs that
# stop early (no chip, a missing file, a bad tag) are the Linux build's, with DOS's CR LF line
# ends. Skipped (77) without the DOS toolchain or unicorn. Usage: dos_port_trace.sh BUILD_DIR
set -u
build=${1:?usage: dos_port_trace.sh BUILD_DIR}
image=$build/dos/QUENDA.COM
checked=$build/dos-checked/QUENDA.COM  # stops at any far access outside its block
dosrun=$build/tools/quenda-dos-run
render=$build/tools/quenda-render
quenda=$build/src/quenda
if [ ! -f "$image" ] || [ ! -f "$checked" ] || [ ! -x "$dosrun" ]; then
  echo "skipped: QUENDA.COM or quenda-dos-run not built (no -m16 compiler or no libunicorn-dev)"
  exit 77
fi
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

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

# Runs that stop early: the same messages and status as the Linux build.
head -c 1080 "$here/data/openmpt-test.mod" >"$work/badtag.mod"
printf 'QXZ!' >>"$work/badtag.mod"
tail -c +1085 "$here/data/openmpt-test.mod" >>"$work/badtag.mod"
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

echo "dos: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
