#!/usr/bin/env bash
# Outputs as a hostile user meets them, in quenda-render, quenda-dos-run and quenda: nothing is
# lost (every file that must survive is checked byte for byte and by inode) and every failure
# is said (exit status and message), at once rather than after a whole render, and nothing
# hangs (every run is bounded). Each table row is a case: ROW | STATUS | MESSAGE | COMMAND,
# where ROW groups the cases of one fault, STATUS is the exit status wanted, MESSAGE a text
# that standard error must hold (- for any) and COMMAND a shell command run in the work
# directory. Usage: hostile_outputs.sh BUILD_DIR
set -u
build=$(cd "${1:?usage: hostile_outputs.sh BUILD_DIR}" && pwd)
export render=$build/tools/quenda-render player=$build/src/quenda dosrun=$build/tools/quenda-dos-run
image=$build/dos/QUENDA.COM
data=$(cd "$(dirname "$0")/../data" && pwd)
bundled=$(cd "$(dirname "$0")/../../data" && pwd)/strange.mod
source "$(dirname "$0")/e2e_common.bash"
for program in "$render" "$player"; do
  if [ ! -x "$program" ]; then echo "FAIL: $program not built"; exit 1; fi
done
# quenda-dos-run's cases need it and the DOS image; CI has both.
dos=yes
if [ ! -x "$dosrun" ] || [ ! -f "$image" ]; then
  dos=
  skip --go-on "quenda-dos-run or QUENDA.COM not built: its cases are left out"
fi

# No memory limit can be set on a sanitized build: the cases of row "memory" are left out
# there, and the guard that keeps a run that reads /dev/zero from taking all memory (as one
# did) is only set on other builds.
export memory_limit=2000000
sanitized=
if sanitized_build "$render"; then
  sanitized=yes
  memory_limit=unlimited
fi

work=$(mktemp -d)
chmod 755 "$work"  # another user's cases run in it
d=$work/d
holders=()
mounted=()
cleanup() {
  for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null; done
  for point in "${mounted[@]}"; do umount "$point" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
export LONG
LONG=$(printf 'n%.0s' {1..300})  # longer than any file system takes

# A fresh directory: the module, an old render, an old text file, a key script, a link and a
# hard link to the module, a short module that fails to load, a copy of the DOS image.
fresh() {
  rm -rf "$d"
  mkdir "$d"
  chmod 755 "$d"
  cp "$data/openmpt-test.mod" "$d/song.mod"
  cp "$bundled" "$d/long.mod"
  head -c 1000 "$d/song.mod" >"$d/bad.mod"
  head -c 5000 /dev/urandom >"$d/old.wav"
  printf 'an old file\n' >"$d/old.txt"
  printf '0 13\n' >"$d/keys.txt"
  ln -s song.mod "$d/link.mod"
  ln "$d/song.mod" "$d/hard.mod"
  [ -n "$dos" ] && cp "$image" "$d/QUENDA.COM"
  chmod 644 "$d"/*.mod "$d"/old.* "$d/keys.txt"
  (cd "$d" && ls -A | sort) >"$work/listing"
  keep "$d/song.mod" "$d/long.mod" "$d/old.wav" "$d/old.txt" "$d/keys.txt"
  [ -n "$dos" ] && keep "$d/QUENDA.COM"
}

# Files that must survive: their bytes and inodes now, compared by survived.
kept=()
keep() {
  for file in "$@"; do
    cp "$file" "$work/$(basename "$file").expected"
    stat -c %i "$file" >"$work/$(basename "$file").inode"
    kept+=("$file")
  done
}
# The kept files are as they were, nothing was created or left in the directory but the
# names given, and no temporary file is left anywhere.
survived() {  # ROW [NAMES THAT MAY HAVE BEEN CREATED...]
  local row=$1 file
  shift
  for file in "${kept[@]}"; do
    cmp -s "$file" "$work/$(basename "$file").expected" &&
      [ "$(stat -c %i "$file")" = "$(cat "$work/$(basename "$file").inode")" ] ||
      fail "row $row: $(basename "$file") changed"
  done
  kept=()
  local now
  now=$( (cd "$d" && ls -A | grep -vxF -f <(printf '%s\n' "$@" | grep .) | sort) 2>/dev/null)
  [ "$now" = "$(cat "$work/listing")" ] ||
    fail "row $row: the directory changed: $(diff <(echo "$now") "$work/listing" | grep '^[<>]' | head -5 | tr '\n' ' ')"
  [ -z "$(find "$work" -name '*.part')" ] || fail "row $row: temporary files left: $(find "$work" -name '*.part')"
}

# run ROW STATUS MESSAGE COMMAND: one case. The command runs in $d with no input, bounded by
# $bound seconds (a hang ends as status 124).
bound=20
run() {
  local row=$1 want=$2 message=$3 command=$4 status
  (cd "$d" && exec timeout -k 2 "$bound" bash -c "$command") </dev/null >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -ne "$want" ]; then
    fail "row $row: $command: exit $status, expected $want: $(head -c 300 "$work/err")"
  elif [ "$message" != - ] && ! grep -qF -- "$message" "$work/err"; then
    fail "row $row: $command: message: $(head -c 300 "$work/err")"
  fi
}
# table [SETUP]: runs the cases read from standard input, one per line (blank lines and #
# lines are skipped), each in a fresh directory (made ready by the function SETUP, if named),
# after which every file kept must have survived and nothing may be left; the cases of
# quenda-dos-run only where it is built.
table() {
  local setup=${1:-} row want message command
  while IFS='|' read -r row want message command; do
    [ -z "$row" ] || [ "${row:0:1}" = "#" ] && continue
    [ -z "$dos" ] && [[ $command == *'$dosrun'* ]] && continue
    [ -n "$sanitized" ] && [ "$row" = memory ] && continue
    fresh
    [ -n "$setup" ] && $setup
    run "$row" "$want" "$message" "$command"
    survived "$row: $command"
  done
}
# also_listed NAME...: files a setup adds to the directory, which must stay.
also_listed() {
  printf '%s\n' "$@" >>"$work/listing"
  sort -o "$work/listing" "$work/listing"
}

# Row 2, 3, 5: an output that is the module (by a link, a hard link, its short name, the DOS
# name that finds it), the DOS image, the key script, or another output is refused before
# anything is written.
table <<'EOF'
2|2|QUENDA_WAV="song.mod" is the module itself|QUENDA_WAV=song.mod "$dosrun" --seconds 1 QUENDA.COM song.mod
2|2|QUENDA_PORT_TRACE="song.mod" is the module itself|QUENDA_PORT_TRACE=song.mod "$dosrun" --seconds 1 QUENDA.COM song.mod
2|2|QUENDA_WAV="link.mod" is the module itself|QUENDA_WAV=link.mod "$dosrun" --seconds 1 QUENDA.COM song
2|2|QUENDA_PORT_TRACE="hard.mod" is the module itself|QUENDA_PORT_TRACE=hard.mod "$dosrun" QUENDA.COM -c40 song.mod -r20
2|2|quenda-dos-run: cannot write QUENDA.COM: it is the executable|QUENDA_WAV=QUENDA.COM "$dosrun" --seconds 1 QUENDA.COM song.mod
2|2|QUENDA_WAV="song.mod" is the module itself|QUENDA_WAV=song.mod "$dosrun" --seconds 1 QUENDA.COM SONG
2|2|QUENDA_PORT_TRACE="./song.mod" is the module itself|QUENDA_PORT_TRACE=./song.mod "$dosrun" --seconds 1 QUENDA.COM .\\Song.Mod
3|1|quenda-render: cannot write song.mod: it is the module|"$render" song.mod --seconds 1 --screen song.mod
3|1|quenda-render: cannot write link.mod: it is the module|"$render" song.mod --seconds 1 --screen link.mod
3|1|quenda-render: cannot write hard.mod: it is the module|"$render" song --seconds 1 --screen hard.mod
3|1|quenda-render: cannot write keys.txt: it is the key script|"$render" song.mod --seconds 1 --keys keys.txt --screen keys.txt
3|2|quenda-dos-run: cannot write song.mod: it is the module|"$dosrun" --seconds 1 --screen song.mod QUENDA.COM song.mod
3|2|quenda-dos-run: cannot write link.mod: it is the module|"$dosrun" --seconds 1 --screen link.mod QUENDA.COM song.mod
3|2|quenda-dos-run: cannot write song.mod: it is the module|"$dosrun" --seconds 1 --screen song.mod QUENDA.COM SONG
3|2|quenda-dos-run: cannot write QUENDA.COM: it is the executable|"$dosrun" --seconds 1 --screen QUENDA.COM QUENDA.COM song.mod
3|2|quenda-dos-run: cannot write keys.txt: it is the key script|"$dosrun" --seconds 1 --keys keys.txt --screen keys.txt QUENDA.COM song.mod
5|1|quenda-render: cannot write old.wav: it is the sound file too|QUENDA_PORT_TRACE=old.wav "$render" song.mod --seconds 1 --output old.wav
5|1|quenda-render: cannot write old.wav: it is the sound file too|QUENDA_PORT_TRACE=old.wav "$render" bad.mod --output old.wav
5|1|quenda-render: cannot write old.wav: it is the sound file too|QUENDA_WAV=old.wav "$render" song.mod --seconds 1 --output old.wav
5|1|quenda-render: cannot write old.wav: it is the sound file too|"$render" song.mod --seconds 1 --output old.wav --screen old.wav
5|1|quenda-render: cannot write ./new.wav: it is the sound file too|"$render" song.mod --seconds 1 --output new.wav --screen ./new.wav
5|1|quenda-render: cannot write new.csv: it is the tick timeline too|"$render" song.mod --seconds 1 --trace new.csv --screen new.csv
5|1|quenda-render: cannot write old.txt: it is the tick timeline too|QUENDA_PORT_TRACE=old.txt "$render" song.mod --seconds 1 --trace old.txt
5|1|quenda-render: cannot write old.wav: it is the tick timeline too|QUENDA_WAV=old.wav "$render" song.mod --seconds 1 --trace old.wav
5|1|quenda-render: cannot write standard output: it is the module|"$render" song.mod --seconds 1 --output - >>song.mod
5|1|quenda-render: cannot write /dev/stdout: it is the sound file too|set -o pipefail; QUENDA_PORT_TRACE=/dev/stdout "$render" song.mod --seconds 1 --output - | cat >/dev/null
5|2|QUENDA_PORT_TRACE="old.txt" is the file of QUENDA_WAV too|QUENDA_WAV=old.txt QUENDA_PORT_TRACE=old.txt "$render" song.mod --seconds 1
5|2|QUENDA_PORT_TRACE="./old.txt" is the file of QUENDA_WAV too|QUENDA_AUDIO=none QUENDA_WAV=old.txt QUENDA_PORT_TRACE=./old.txt "$player" song.mod
5|2|QUENDA_PORT_TRACE="new.txt" is the file of QUENDA_WAV too|QUENDA_AUDIO=none QUENDA_WAV=new.txt QUENDA_PORT_TRACE=new.txt "$player" song.mod
5|2|QUENDA_PORT_TRACE="old.txt" is the file of QUENDA_WAV too|QUENDA_WAV=old.txt QUENDA_PORT_TRACE=old.txt "$dosrun" --seconds 1 QUENDA.COM song.mod
5|2|quenda-dos-run: cannot write old.txt: it is the screen file too|QUENDA_WAV=old.txt "$dosrun" --seconds 1 --screen old.txt QUENDA.COM song.mod
5|2|quenda-dos-run: cannot write old.wav: it is the screen file too|QUENDA_PORT_TRACE=old.wav "$dosrun" --seconds 1 --screen old.wav QUENDA.COM song.mod
EOF
# Outputs that are files of their own are all written; /dev/null may take several.
fresh
run 5 0 - 'QUENDA_WAV=all.wav QUENDA_PORT_TRACE=/dev/null "$render" song.mod --seconds 1 --quiet --output /dev/null --trace t.csv'
[ -s "$d/all.wav" ] && [ -s "$d/t.csv" ] || fail "row 5: files of their own were not all written"
rm -f "$d/all.wav" "$d/t.csv"

# Row 1: a closed standard error or output is not taken by an output file: the file holds
# exactly what a run with them open writes (the render), or nothing but what it should (the
# player's and the DOS run's port trace and WAV, which run in real time or differ in their
# output).
trace_lines_only() {  # FILE: every line a port transfer or an interrupt
  [ -s "$1" ] && ! grep -qvE '^(out16 [0-9a-f]{4} [0-9a-f]{4}|in16 [0-9a-f]{4} [0-9a-f]{4}|out8 [0-9a-f]{4} [0-9a-f]{2}|irq0 [0-9]+|int08)$' "$1"
}
wav_only() {  # FILE: a WAV file whose data size is the rest of the file, with no text in it
  local size data
  size=$(stat -c %s "$1")
  data=$(od -An -tu4 -j40 -N4 "$1" | tr -d ' ')
  [ "$(head -c 4 "$1")" = RIFF ] && [ "$data" -eq $((size - 44)) ] && ! grep -qa 'EMU8000' "$1"
}
fresh
(cd "$d" && "$render" song.mod --seconds 1 --output reference.wav --quiet && QUENDA_PORT_TRACE=reference.txt "$render" song.mod --seconds 1 --output /dev/null --quiet) ||
  fail "row 1: the reference render failed"
for closing in '2>&-' '>&-' '<&- >&- 2>&-'; do
  run 1 0 - "\"\$render\" song.mod --seconds 1 --output c.wav $closing"
  cmp -s "$d/c.wav" "$d/reference.wav" || fail "row 1: quenda-render $closing: the WAV differs from one with them open"
  run 1 0 - "QUENDA_PORT_TRACE=c.txt QUENDA_WAV=w.wav \"\$render\" song.mod --seconds 1 --output /dev/null $closing"
  cmp -s "$d/c.txt" "$d/reference.txt" || fail "row 1: quenda-render $closing: the port trace differs from one with them open"
  wav_only "$d/w.wav" || fail "row 1: quenda-render $closing: QUENDA_WAV holds more than the sound"
  # The player plays on after its input ends, until its bound ends it in order.
  for program in quenda quenda-dos-run; do
    [ $program = quenda-dos-run ] && [ -z "$dos" ] && continue
    for variable in QUENDA_WAV QUENDA_PORT_TRACE; do
      rm -f "$d/p.out"
      if [ $program = quenda ]; then
        run 1 0 - "QUENDA_AUDIO=none $variable=p.out timeout --preserve-status -s TERM 2 \"\$player\" song.mod $closing; s=\$?; [ \$s -eq 0 ] || [ \$s -eq 143 ]"
      else
        run 1 0 - "$variable=p.out \"\$dosrun\" --seconds 1 QUENDA.COM song.mod $closing"
      fi
      if [ $variable = QUENDA_WAV ]; then check=wav_only; else check=trace_lines_only; fi
      $check "$d/p.out" ||
        fail "row 1: $program $closing: $variable holds more than it should: $(head -c 60 "$d/p.out" | od -c | head -2)"
    done
  done
done
rm -f "$d"/c.wav "$d"/c.txt "$d"/w.wav "$d"/p.out "$d"/reference.*
survived 1

# Row 8: the temporary files killed runs left of an output are removed by its next run; not
# those of a run that goes on, another output's, nor files that only look like them.
fresh
for attempt in 1 2; do
  (cd "$d" && exec "$render" long.mod --loops 1000 --output pile.wav --quiet) &
  pid=$!
  for _ in $(seq 100); do [ -e "$d/.pile.wav.$pid-0.part" ] && break; sleep 0.1; done
  kill -KILL $pid
  wait $pid 2>/dev/null
done
sleep 1000 &
holders+=($!)
alive=$!
printf 'alive\n' >"$d/.pile.wav.$alive-0.part"
printf 'other\n' >"$d/.other.wav.99999999-0.part"
printf 'like\n' >"$d/.pile.wav.99999999-0.partial"
keep "$d/.pile.wav.$alive-0.part" "$d/.other.wav.99999999-0.part" "$d/.pile.wav.99999999-0.partial"
killed=$(find "$d" -name '.pile.wav.*-0.part' ! -name ".pile.wav.$alive-0.part" | wc -l)
[ "$killed" -ge 1 ] || fail "row 8: the killed runs left nothing to clean (the test is wrong)"
run 8 0 - '"$render" song.mod --seconds 1 --output pile.wav --quiet'
left=$(find "$d" -name '.pile.wav.*.part' ! -name ".pile.wav.$alive-0.part" | wc -l)
[ "$left" -eq 0 ] || fail "row 8: $left temporary files of killed runs left"
for file in "$d/.pile.wav.$alive-0.part" "$d/.other.wav.99999999-0.part" "$d/.pile.wav.99999999-0.partial"; do
  cmp -s "$file" "$work/$(basename "$file").expected" || fail "row 8: $(basename "$file") was touched"
done
rm -f "$d"/.pile.wav.*.part "$d"/.other.wav.*.part "$d"/.pile.wav.*.partial "$d/pile.wav"
kept=("${kept[@]:0:${#kept[@]}-3}")
survived 8

# Row 9: a key script that is not a regular file, or too large, is refused at once, with the
# name's control bytes shown as glyphs.
hostile_keys() {
  mkfifo "$d/fifo"
  head -c $((17 << 20)) /dev/zero | tr '\0' '\n' >"$d/big.txt"
  also_listed fifo big.txt
}
bound=10
table hostile_keys <<'EOF'
9|2|quenda-render: cannot read the key script /dev/zero: not a regular file|ulimit -v $memory_limit; "$render" song.mod --seconds 1 --keys /dev/zero
9|2|quenda-render: cannot read the key script .: not a regular file|"$render" song.mod --seconds 1 --keys .
9|2|quenda-render: cannot read the key script fifo: not a regular file|"$render" song.mod --seconds 1 --keys fifo
9|2|quenda-render: cannot read the key script big.txt: larger than 16 MiB|"$render" song.mod --seconds 1 --keys big.txt
9|2|quenda-render: cannot read the key script ←[2Jgone: No such file or directory|"$render" song.mod --seconds 1 --keys "$(printf '\033[2Jgone')"
9|2|quenda-dos-run: cannot read the key script /dev/zero: not a regular file|ulimit -v $memory_limit; "$dosrun" --seconds 1 --keys /dev/zero QUENDA.COM song.mod
9|2|quenda-dos-run: cannot read the key script .: not a regular file|"$dosrun" --seconds 1 --keys . QUENDA.COM song.mod
9|2|quenda-dos-run: cannot read the key script fifo: not a regular file|"$dosrun" --seconds 1 --keys fifo QUENDA.COM song.mod
9|2|quenda-dos-run: cannot read the key script ←[2Jgone: No such file or directory|"$dosrun" --seconds 1 --keys "$(printf '\033[2Jgone')" QUENDA.COM song.mod
EOF
bound=20
grep -q $'\033' "$work/err" && fail "row 9: a raw escape byte reached the message"

# Row 10: a standard output that cannot take the text is an error.
table <<'EOF'
10|1|quenda-render: cannot write to standard output: No space left on device|"$render" --help >/dev/full
10|1|quenda-render: cannot write to standard output: No space left on device|"$render" --version >/dev/full
10|1|quenda-dos-run: cannot write to standard output: No space left on device|"$dosrun" --seconds 1 QUENDA.COM song.mod >/dev/full
EOF

# Row 3: a screen that cannot be written is said once, with the system's reason, and the run
# ends with status 1.
table <<'EOF'
3|1|quenda-render: cannot write /dev/full: No space left on device|"$render" song.mod --seconds 1 --quiet --output /dev/null --screen /dev/full
3|1|quenda-dos-run: cannot write /dev/full: No space left on device|"$dosrun" --seconds 1 --screen /dev/full QUENDA.COM song.mod >/dev/null
EOF
[ -z "$dos" ] || [ "$(grep -c '' "$work/err")" -eq 1 ] || fail "row 3: quenda-dos-run: $(head -c 300 "$work/err")"

# Row 15: what cannot be written is found before the render, not after it (a render of 20,000
# seconds takes longer than the bound): a name too long, a missing directory for --screen (with
# its reason), another user's file in a sticky directory, a file mounted over its name, a
# directory another user cannot write in.
bound=3
table <<'EOF'
15|1|File name too long|"$render" long.mod --seconds 20000 --output "$LONG.wav"
15|1|File name too long|"$render" long.mod --seconds 20000 --output /dev/null --trace "$LONG.csv"
15|1|File name too long|"$render" long.mod --seconds 20000 --output /dev/null --screen "$LONG.scr"
15|2|File name too long|QUENDA_WAV="$LONG.wav" "$render" long.mod --seconds 20000 --output /dev/null
15|1|quenda-render: cannot write missing/s.scr: No such file or directory|"$render" long.mod --seconds 20000 --output /dev/null --screen missing/s.scr
EOF
fresh
if [ "$(id -u)" -eq 0 ]; then
  as_other='setpriv --reuid=65534 --regid=65534 --clear-groups'
  mkdir "$d/sticky" "$d/closed"
  chmod 1777 "$d/sticky"
  chmod 755 "$d/closed"
  cp "$d/old.wav" "$d/sticky/root.wav"
  printf 'the old screen\n' >"$d/closed/s.scr"
  keep "$d/sticky/root.wav" "$d/closed/s.scr"
  also_listed sticky closed
  run 15 1 "cannot write sticky/root.wav: it belongs to another user, in a sticky directory" \
    "$as_other \"\$render\" long.mod --seconds 20000 --output sticky/root.wav"
  run 15 1 "cannot write closed/s.scr: Permission denied" \
    "$as_other \"\$render\" long.mod --seconds 20000 --output /dev/null --screen closed/s.scr"
  printf 'mounted over\n' >"$work/over.wav"
  cp "$d/old.wav" "$d/bound.wav"
  keep "$d/bound.wav"
  also_listed bound.wav
  if mount --bind "$work/over.wav" "$d/bound.wav" 2>/dev/null; then
    mounted+=("$d/bound.wav")
    run 15 1 "cannot write bound.wav: a file mounted there, which cannot be replaced" \
      '"$render" long.mod --seconds 20000 --output bound.wav'
    umount "$d/bound.wav" && mounted=()
  else
    skip --go-on "row 15, a file mounted over its name (no bind mount here)"
  fi
else
  echo "skip: row 15, another user's files (not root)"
fi
bound=20
survived 15

# Poor behaviour: the sound to standard output (a pipe, a file, a terminal, a reader that
# stops), command-line mistakes, resource limits.
fresh
"$render" "$d/song.mod" --seconds 1 --output "$work/reference.wav" --quiet || fail "the reference render failed"
run stdout 0 - 'set -o pipefail; "$render" song.mod --seconds 1 --output - --quiet | cat >piped.wav'
[ "$(od -An -tx1 -j4 -N4 "$d/piped.wav" | tr -d ' ')" = ffffffff ] &&
  [ "$(od -An -tx1 -j40 -N4 "$d/piped.wav" | tr -d ' ')" = ffffffff ] &&
  cmp -s <(tail -c +45 "$d/piped.wav") <(tail -c +45 "$work/reference.wav") ||
  fail "--output - to a pipe: not the render's frames after a header of unknown sizes"
run stdout 0 - '"$render" song.mod --seconds 1 --output - --quiet >file.wav'
cmp -s "$d/file.wav" "$work/reference.wav" || fail "--output - to a file: not the file a render writes"
rm -f "$d/piped.wav" "$d/file.wav"
script -qec "\"$render\" \"$d/song.mod\" --seconds 1 --output - --quiet; echo status \$?" /dev/null >"$work/tty" 2>&1
grep -q 'cannot write the sound to standard output: it is a terminal' "$work/tty" && grep -q 'status 1' "$work/tty" ||
  fail "--output - to a terminal: $(head -c 200 "$work/tty")"
# A reader that stops reading: a break still ends the run at once.
mkfifo "$work/stalled"
exec 3<>"$work/stalled"
(cd "$d" && exec timeout --foreground --preserve-status -s INT -k 10 1 "$render" long.mod --loops 1000 --output - --quiet) \
  >"$work/stalled" 2>"$work/err"
status=$?
exec 3<&-
[ $status -eq 130 ] || fail "--output - to a stalled pipe: exit $status after SIGINT, expected 130"
survived "--output -"
table <<'EOF'
options|2|quenda-render: --seconds takes more than 0 seconds|"$render" song.mod --seconds 0
options|2|quenda-render: --loops and --seconds each set the length: give one of them|"$render" song.mod --seconds 1 --loops 2
options|2|quenda-render: no MODULE given|"$render" -- --help
options|0|EMU8000 detected|"$render" song.mod --seconds 1 --output /dev/null -- --quiet
limits|1|quenda-render: cannot write big.wav: File too large|ulimit -f 200; "$render" long.mod --seconds 60 --output big.wav --quiet
memory|1|quenda-render: out of memory|ulimit -v 30000; "$render" long.mod --seconds 1 --output small.wav --quiet
EOF
"$render" --help | head -2 | grep -q -- '--keys FILE.*--screen FILE' || fail "--help: the usage line leaves out --keys or --screen"
for option in output seconds loops trace gain keys screen quiet help version; do
  "$render" --help | grep -q -- "^  --$option" || fail "--help: --$option is not described"
done

finish_tests
