#!/usr/bin/env bash
# Formats the C++ sources (src, tests, tools, bench, fuzz) with .clang-format, using
# clang-format 14, the version its options are chosen for.
#   scripts/format.sh           rewrites the files that are not formatted
#   scripts/format.sh --check   changes nothing; lists those files with the number of lines
#                               that would change, and fails if there are any
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=$(command -v clang-format-14 || true)
if [ -z "$formatter" ]; then
  echo "clang-format-14 is not installed (Debian package clang-format-14)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'tools/*.cpp' 'tools/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
case ${1:-} in
  "")
    "$formatter" -i --style=file "${files[@]}"
    ;;
  --check)
    changed_files=0 changed_lines=0
    for file in "${files[@]}"; do
      lines=$("$formatter" --style=file "$file" | diff "$file" - | grep -c '^<' || true)
      if [ "$lines" -gt 0 ]; then
        echo "$file: $lines lines"
        changed_files=$((changed_files + 1)) changed_lines=$((changed_lines + lines))
      fi
    done
    if [ "$changed_files" -gt 0 ]; then
      echo "not formatted: $changed_files files, $changed_lines lines would change"
      exit 1
    fi
    echo "formatted: ${#files[@]} files"
    ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac
