# Shared by the end-to-end tests (sourced, not run): the failure count, the skip, module files
# made on the spot and the texts every run prints.

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# skip REASON: this check cannot run here, for want of REASON (a tool, a build, a file); it
# says so and ends with status 77, which ctest counts as skipped. In CI (CI set, as CI services
# set it, to anything but 0 or false) nothing may be wanting: scripts/install-deps.sh installs
# every tool, so there the same want fails the check (status 1).
# skip --go-on REASON returns instead of ending, outside CI: for a part of a longer script.
skip() {
  local go_on=false
  if [ "$1" = --go-on ]; then go_on=true; shift; fi
  case ${CI:-} in
    "" | 0 | false)
      echo "skipped: $*"
      $go_on && return 0
      exit 77
      ;;
  esac
  echo "FAIL: $* (CI runs every check: nothing may be missing there)"
  exit 1
}

ok() { echo "ok: $*"; }

# one_line FILE: true when FILE holds exactly one line (a message said once).
one_line() { [ "$(grep -c '' "$1")" -eq 1 ]; }

# The last word: exit status 1 after any failure, else 0.
finish_tests() {
  if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
  echo "all passed"
  exit 0
}

# put_byte VALUE: one raw byte.
put_byte() { printf "\\x$(printf %02x "$1")"; }

# put_be16 VALUE: a big-endian word.
put_be16() { put_byte $(( ($1 >> 8) & 255 )); put_byte $(( $1 & 255 )); }

# put_zeros COUNT
put_zeros() { head -c "$1" /dev/zero; }

# make_module FILE TAG ORDER SAMPLE_WORDS...
# A module titled "e2e" with one position that plays pattern ORDER, so ORDER + 1 patterns
# (of 4 channels, 8 for an 8-channel TAG), all empty; samples 1, 2, ... get the lengths in
# words given (the rest are empty), no loop, volume 64, data a square wave.
make_module() {
  local file=$1 tag=$2 order=$3
  shift 3
  local lengths=("$@") channels=4 i
  case $tag in 6CHN) channels=6 ;; 8CHN | OCTA | FLT8) channels=8 ;; esac
  {
    printf 'e2e'; put_zeros 17
    for ((i = 0; i < 31; i++)); do
      put_zeros 22; put_be16 "${lengths[i]:-0}"; put_byte 0; put_byte 64; put_be16 0; put_be16 1
    done
    put_byte 1; put_byte 0; put_byte "$order"; put_zeros 127
    printf '%s' "$tag"
    put_zeros $(( ((order + 1) & 255) * channels * 256 ))
    for ((i = 0; i < ${#lengths[@]}; i++)); do
      yes $'\x40\x40\xc0\xc0' | tr -d '\n' | head -c $(( lengths[i] * 2 ))
    done
  } >"$file"
}

# make_short_module FILE: one empty pattern at speed 1 (effect F01 on its first row), so that
# one play of the song is 64 ticks, 1.28 s.
make_short_module() {
  make_module "$1" M.K. 0 100
  printf '\x0f\x01' | dd of="$1" bs=1 seek=1086 conv=notrunc status=none
}

# with_tag FILE TAG: FILE's bytes with the tag at offset 1080 replaced by the 4 bytes of TAG.
with_tag() { head -c 1080 "$1"; printf '%s' "$2"; tail -c +1085 "$1"; }

# What every run prints to standard output before the module is opened, at the default card.
banner=$'Quenda v.75 \nEMU8000 Modplayer\nby the Quenda developers\n'
card_620=$'EMU8000 detected at base address 0x620\nOnboard DRAM: 28672kB\n'

# The closing notice: three line breaks, four lines asking for support, a blank line and four
# lines on the terms, a blank line and the line on reaching the developers, a blank line and
# the contact line, three line breaks; every text line indented by three spaces.
closing_notice=$'\n\n\n'\
$'   Quenda lives on its users\' help: if it serves you well, please support it.\n'\
$'   Tell its developers about any problem you meet, and share the\n'\
$'   improvements you make, so that every user gains from them. Passing\n'\
$'   Quenda on to others who might enjoy it helps too.\n'\
$'\n'\
$'   Quenda is free software under the MIT licence, copyright the Quenda\n'\
$'   developers. You may use, copy, change and pass it on, alone or as part\n'\
$'   of other work, provided that its copyright notice and licence go with\n'\
$'   every copy. It comes without any warranty; the terms are in LICENSE.\n'\
$'\n'\
$'   To reach the Quenda developers:\n'\
$'\n'\
$'   see "Reporting problems" in the README that comes with Quenda.\n'\
$'\n\n'

# use_dos_build BUILD_DIR, for the DOS scripts: image, dosrun and render name QUENDA.COM,
# quenda-dos-run and quenda-render there, and work a folder removed at the end. Skipped
# where the image or quenda-dos-run is not built.
use_dos_build() {
  image=$1/dos/QUENDA.COM
  dosrun=$1/tools/quenda-dos-run
  render=$1/tools/quenda-render
  if [ ! -f "$image" ] || [ ! -x "$dosrun" ]; then
    skip "QUENDA.COM or quenda-dos-run not built (no -m16 compiler or no libunicorn-dev)"
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# sanitized_build PROGRAM: true when PROGRAM is built with AddressSanitizer, which reserves
# terabytes of address space for itself, so that no memory limit (ulimit -v) can be tried on it.
sanitized_build() { ldd "$1" 2>/dev/null | grep -q libasan; }

# peak_address_space SECONDS COMMAND...: the most address space, in kB, that COMMAND (run in
# the background with no input, its output dropped, then ended by SIGTERM) has taken after
# SECONDS; nothing when it had ended by then.
peak_address_space() {
  local wait=$1 probe
  shift
  "$@" </dev/null >/dev/null 2>&1 &
  probe=$!
  sleep "$wait"
  awk '/^VmPeak:/ { print $2 }' "/proc/$probe/status" 2>/dev/null
  kill -TERM "$probe" 2>/dev/null
  wait "$probe" 2>/dev/null
}
