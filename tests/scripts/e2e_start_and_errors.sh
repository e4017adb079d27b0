#!/usr/bin/env bash
# quenda as a new user starts it, standard output captured: the usage text, the card found or
# not, the memory line, every way the module can fail to load, the name with .mod appended,
# and a bad setting of the machine. Each run's whole output and exit status are checked.
# Usage: e2e_start_and_errors.sh BUILD_DIR
set -u
build=${1:?usage: e2e_start_and_errors.sh BUILD_DIR}
quenda=$(cd "$build" && pwd)/src/quenda
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_common.bash"
if [ ! -x "$quenda" ]; then echo "FAIL: $quenda not built"; exit 1; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run [VAR=VALUE...] -- ARGUMENTS...: quenda in $work/run with Esc as its one key; sets status and
# leaves stdout and stderr in $work/out and $work/err.
run() {
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  (cd "$work/run" && env QUENDA_AUDIO=none "${env[@]}" "$quenda" "$@" < <(printf '\033') >"$work/out" 2>"$work/err")
  status=$?
}

# expect NAME STATUS OUTPUT [ERROR]: the last run's exit status, stdout byte for byte, stderr
# empty (or the one line ERROR).
expect() {
  local name=$1
  printf '%s' "$3" >"$work/want"
  if [ $# -ge 4 ]; then printf '%s\n' "$4" >"$work/want_err"; else : >"$work/want_err"; fi
  if [ "$status" != "$2" ]; then
    fail "$name: exit status $status, expected $2"
  elif ! cmp -s "$work/out" "$work/want"; then
    fail "$name: standard output differs (expected, then got)"
    od -c "$work/want" | tail -6
    od -c "$work/out" | tail -6
  elif ! cmp -s "$work/err" "$work/want_err"; then
    fail "$name: standard error: $(head -c 300 "$work/err")"
  else
    echo "ok: $name"
  fi
}

mkdir "$work/run"
make_module "$work/good.mod" M.K. 0 100
cp "$here/../data/openmpt-test.mod" "$work/real.mod"
open_error=$'\nERROR: Unable to open file.\n'
read_error=$'\nERROR: Unable to read file.\n'
whole_run="$banner$card_620$closing_notice"

# No arguments: the banner and the usage text, nothing else.
run -- 
expect "no arguments" 0 "$banner"$'\nUsage: quenda modfile[.mod] [-ctxxx] [-rtxxx] [-cxxx] [-rxxx]\n\n   -ct[0-12]   Effect processor 1 type\n\n   -c[0-255]   Effect processor 1 level\n   -r[0-255]   Effect porcessor 2 level\n\n'

# No EMU8000: a BLASTER without an E field (or empty), or with one at no candidate address.
# The player's message stays as it is; one line on stderr says why.
probed="E620, E640, E660, E680, E6A0, E6C0, E6E0 and E700"
for case in "A220 I5 D1 H5 P330 T6:has no E field, so the machine has no EMU8000; the player looks for one at $probed" \
            ":has no E field, so the machine has no EMU8000; the player looks for one at $probed" \
            "A220 I5 D1 H5 P330 E600 T6:puts the EMU8000 at E600, where the player does not look: it looks at $probed" \
            "E720:puts the EMU8000 at E720, where the player does not look: it looks at $probed"; do
  blaster=${case%%:*}
  run "BLASTER=$blaster" -- "$work/good.mod"
  expect "BLASTER=\"$blaster\": not detected" 1 "${banner}ERROR: EMU8000 not detected!"$'\n' "BLASTER=\"$blaster\" ${case#*:}"
done

# The card at every candidate address, shown in upper-case hex; options and no file name end
# with the open error once the card is set up.
for base in 620 640 660 680 6A0 6C0 6E0 700; do
  run "BLASTER=A220 I5 D1 H5 P330 E$base T6" -- -c10 -rt3
  expect "BLASTER E$base" 1 "${banner}EMU8000 detected at base address 0x$base"$'\nOnboard DRAM: 28672kB\n'"$open_error"
done

# The memory line for every size the machine can have, and for the default.
for kb in 0 512 1024 2048 4096 8192 12288 28672; do
  run "QUENDA_DRAM=$kb" -- absent.mod
  expect "QUENDA_DRAM=$kb" 1 "${banner}EMU8000 detected at base address 0x620"$'\n'"Onboard DRAM: ${kb}kB"$'\n'"$open_error"
done
run -- absent.mod
expect "default sound memory" 1 "$banner$card_620$open_error"

# Opening: the name as given, then the name with .mod appended (also after a .mod).
run -- "$work/absent"
expect "missing file" 1 "$banner$card_620$open_error"
run -- song.mod
expect "song.mod: neither song.mod nor song.mod.mod" 1 "$banner$card_620$open_error"
cp "$work/good.mod" "$work/run/song.mod"
run -- song
expect "song opens song.mod" 0 "$whole_run"
printf 'not a module' >"$work/run/song"
run -- song
expect "song opens song before song.mod" 1 "$banner$card_620$read_error"
rm "$work/run/song" "$work/run/song.mod"
cp "$work/good.mod" "$work/run/song.mod.mod"
run -- song.mod
expect "song.mod opens song.mod.mod" 0 "$whole_run"
rm "$work/run/song.mod.mod"
run -- first.mod "$work/real.mod"
expect "the last file name wins" 0 "$whole_run"
run -- "$work/real.mod" - -x5 -C5 /q
expect "options after the name are not names" 0 "$whole_run"
cp "$work/good.mod" "$work/run/.mod"
run -- -c10 -rt3
expect "options alone open nothing, not even .mod" 1 "$banner$card_620$open_error"
rm "$work/run/.mod"

# The header: a tag the program does not play, a header one byte short, an empty file.
with_tag "$work/real.mod" m.k. >"$work/lower.mod"
run -- "$work/lower.mod"
expect "tag m.k." 1 "$banner$card_620$read_error"
head -c 1083 "$work/real.mod" >"$work/short.mod"
run -- "$work/short.mod"
expect "header of 1083 bytes" 1 "$banner$card_620$read_error"
: >"$work/empty.mod"
run -- "$work/empty.mod"
expect "empty file" 1 "$banner$card_620$read_error"

# Pattern storage: an order table holding 255 wraps the pattern count to 0, a refused
# request of 0 kB.
make_module "$work/order255.mod" M.K. 255 100
run -- "$work/order255.mod"
expect "order table holding 255" 1 "$banner$card_620"$'\nERROR: Unable to allocate 0kB for pattern storage.\n'

# Pattern data: a file that ends inside the second of three patterns, and one that ends with
# its header.
make_module "$work/three.mod" 8CHN 2 100
head -c $((1084 + 2048 + 1000)) "$work/three.mod" >"$work/cut.mod"
run -- "$work/cut.mod"
expect "file cut inside the patterns" 1 "$banner$card_620"$'\nERROR: Unable to read pattern data.\n'
head -c 1084 "$work/three.mod" >"$work/headeronly.mod"
run -- "$work/headeronly.mod"
expect "file of the header alone" 1 "$banner$card_620"$'\nERROR: Unable to read pattern data.\n'

# Samples: every sample empty, so the load buffer would be 0 bytes and is refused.
make_module "$work/nosamples.mod" M.K. 0
run -- "$work/nosamples.mod"
expect "no sample data" 1 "$banner${card_620}ERROR: Unable to allocate memory for sample load buffer."$'\n'

# A bad setting of the machine: one line on standard error naming the variable, nothing on
# standard output, exit status 2, and no sound file left behind.
for setting in QUENDA_DRAM=300 QUENDA_DRAM= QUENDA_AUDIO=loud "BLASTER=A220 E62G" BLASTER=E040 \
               BLASTER=EF800 "QUENDA_WAV=$work/none/x.wav" "QUENDA_PORT_TRACE=$work/none/x.txt"; do
  variable=${setting%%=*}
  wav="QUENDA_WAV=$work/take.wav"
  [ "$variable" = QUENDA_WAV ] && wav=$setting
  run "$wav" "$setting" -- "$work/good.mod"
  if [ "$status" != 2 ]; then
    fail "$setting: exit status $status, expected 2"
  elif [ -s "$work/out" ]; then
    fail "$setting: standard output: $(head -c 200 "$work/out")"
  elif [ "$(wc -l <"$work/err")" != 1 ] || [ "$(head -c ${#variable} "$work/err")" != "$variable" ]; then
    fail "$setting: standard error is not one line naming $variable: $(cat "$work/err")"
  elif [ -e "$work/take.wav" ]; then
    fail "$setting: a sound file was created"
    rm -f "$work/take.wav"
  else
    echo "ok: $setting is refused"
  fi
done

finish_tests
