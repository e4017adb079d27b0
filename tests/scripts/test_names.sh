#!/usr/bin/env bash
# Every test's name as ctest lists it is readable and the same in every build: letters, digits,
# '_', '.' and '/' only (no parameter printed as raw bytes or pointers, no spaces or quotes, so
# `ctest -R` takes any of them), at most 120 characters, and a parameterised test's case named
# for what it is, not by its position in the table (a bare number).
# Usage: test_names.sh BUILD_DIR
set -u
build=${1:?usage: test_names.sh BUILD_DIR}
source "$(dirname "$0")/e2e_common.bash"

names=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
count=$(grep -c . <<<"$names")
if [ "$count" -eq 0 ]; then fail "ctest lists no tests in $build"; fi
while IFS= read -r name; do
  shown=$(cut -c1-100 <<<"$name" | cat -v)
  if [ ${#name} -gt 120 ]; then fail "${#name} characters: $shown..."; fi
  if [[ ! $name =~ ^[A-Za-z0-9_./]+$ ]]; then fail "not letters, digits, '_', '.' and '/' only: $shown"; fi
  if [[ $name =~ ^[^/]+/[^/]+/[0-9]+$ ]]; then fail "a case named by its position: $shown"; fi
done <<<"$names"
[ "$failures" -eq 0 ] && echo "ok: $count test names"
finish_tests
