#!/usr/bin/env bash
# The DOS console against the emulated PC's, cell for cell: the console's cases
# (tests/dos/console_cases.cpp) printed by a DOS image of the DOS layer and the text core alone
# (CASES.COM, under quenda-dos-run --strict), and by the Linux console (quenda-console-cases);
# both write the 80x25 cells and the cursor in hex, which must be the same text. The DOS console
# takes the formats it knows its own way, so this is where a field in or out of its width, a
# string that changes or holds a control byte, and text at a row's end are held to the text
# rules. Skipped (77) without the DOS toolchain or unicorn. Usage: dos_console.sh BUILD_DIR
set -u
build=${1:?usage: dos_console.sh BUILD_DIR}
image=$build/dos-console-cases/CASES.COM
linux=$build/quenda-console-cases
dosrun=$build/tools/quenda-dos-run
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/e2e_common.bash"
if [ ! -f "$image" ] || [ ! -x "$linux" ] || [ ! -x "$dosrun" ]; then
  skip "CASES.COM or quenda-dos-run not built (no -m16 compiler or no libunicorn-dev)"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$linux" >"$work/linux.txt"
"$dosrun" --strict "$image" >"$work/dos.raw" 2>"$work/dos.err"
status=$?
tr -d '\r' <"$work/dos.raw" >"$work/dos.txt"
if [ "$status" != 0 ]; then
  fail "CASES.COM: exit status $status: $(cat "$work/dos.err")"
elif [ "$(wc -l <"$work/linux.txt")" != 26 ]; then
  fail "quenda-console-cases wrote $(wc -l <"$work/linux.txt") lines, not 26"
elif ! cmp -s "$work/dos.txt" "$work/linux.txt"; then
  # The first cells that differ, as row, column, DOS's cell and Linux's (character, attribute).
  fail "the DOS console's cells differ from the Linux console's"
  paste -d ' ' "$work/dos.txt" "$work/linux.txt" | awk '{
    if ($1 == $2) next
    for (c = 0; c < 80 && shown < 5; ++c)
      if (substr($1, c * 4 + 1, 4) != substr($2, c * 4 + 1, 4)) {
        printf "  row %d, column %d: DOS %s, Linux %s\n", NR, c + 1, substr($1, c * 4 + 1, 4), substr($2, c * 4 + 1, 4)
        ++shown
      }
  }'
  diff "$work/dos.txt" "$work/linux.txt" | grep cursor
else
  echo "ok: the DOS console's cells and cursor are the Linux console's"
fi
finish_tests
