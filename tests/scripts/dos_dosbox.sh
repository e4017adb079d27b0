#!/usr/bin/env bash
# QUENDA.COM under DOSBox, a real DOS without the chip (every port of the chip reads 0xFFFF
# there): the usage text, the version, and "ERROR: EMU8000 not detected!" for a module, a
# missing file and a file with a bad tag, each byte for byte the Linux build's output on a
# machine without the chip (DOS's CR LF line ends aside), with the same exit status.
# Skipped (77) without DOSBox or QUENDA.COM. Usage: dos_dosbox.sh BUILD_DIR
set -u
build=${1:?usage: dos_dosbox.sh BUILD_DIR}
image=$build/dos/QUENDA.COM
quenda=$build/src/quenda
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/e2e_common.bash"
if [ ! -f "$image" ]; then skip "QUENDA.COM not built"; fi
if ! command -v dosbox >/dev/null; then skip "no dosbox"; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$image" "$work/c/QUENDA.COM"
cp "$here/data/openmpt-test.mod" "$work/c/SONG.MOD"
with_tag "$here/data/openmpt-test.mod" 'QXZ!' >"$work/c/BADTAG.MOD"

# NAME|ARGUMENTS
cases=(
  "USAGE|"
  "HELP|--help"
  "VERSION|--version"
  "SONG|song.mod -c40 -rt3"
  "MISSING|missing"
  "BADTAG|badtag"
)
# One DOSBox run for all of them, from a batch file (DOSBox takes only a few -c commands).
: >"$work/c/RUN.BAT"
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  arguments=${entry#*|}
  # A redirection on an "if" line makes its file even when the condition is false: the
  # status is read from the file's content.
  printf 'QUENDA %s > %s.OUT\r\nif errorlevel 1 echo 1 > %s.ST\r\n' "$arguments" "$name" "$name" >>"$work/c/RUN.BAT"
done
printf 'exit\r\n' >>"$work/c/RUN.BAT"  # a batch file started from the shell does not come back
commands=(-c "mount c $work/c" -c "c:" -c "RUN.BAT")
printf '[sdl]\nfullscreen=false\n[dosbox]\nmemsize=16\n[cpu]\ncycles=max\n' >"$work/dosbox.conf"
HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$work/dosbox.conf" "${commands[@]}" \
  >"$work/dosbox.log" 2>&1 </dev/null

passed=0
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  arguments=${entry#*|}
  # The Linux build on a machine without the chip, from the same folder.
  # shellcheck disable=SC2086
  (cd "$work/c" && BLASTER="A220 I5 D1 H5 P330 T6" QUENDA_AUDIO=none "$quenda" $arguments </dev/null \
    >"$work/$name.linux" 2>/dev/null)
  linux_status=$?
  dos_status=0
  if [ -f "$work/c/$name.ST" ] && grep -q 1 "$work/c/$name.ST"; then dos_status=1; fi
  if [ ! -f "$work/c/$name.OUT" ]; then
    fail "$name: DOSBox made no output"; cat "$work/dosbox.log" | tail -5
  elif ! grep -q $'\r$' "$work/c/$name.OUT"; then
    fail "$name: the lines do not end in CR LF"
  elif ! tr -d '\r' <"$work/c/$name.OUT" | cmp -s - "$work/$name.linux"; then
    fail "$name: the output differs from the Linux build's"
    diff <(tr -d '\r' <"$work/c/$name.OUT") "$work/$name.linux" | head -10
  elif [ "$dos_status" != "$((linux_status > 0 ? 1 : 0))" ]; then
    fail "$name: exit status $dos_status under DOS, $linux_status on Linux"
  else
    echo "ok: $name (status $dos_status)"
    passed=$((passed + 1))
  fi
done
echo "dosbox: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
