#!/usr/bin/env bash
# `cmake --install` of the build into a fresh prefix: the two programs, the manual page, and
# README and LICENSE under share/doc/quenda; the installed quenda runs from there.
# Usage: e2e_install.sh BUILD_DIR
set -u
build=${1:?usage: e2e_install.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_common.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cmake --install "$build" --prefix "$work/prefix" >"$work/log" 2>&1; then
  fail "cmake --install: $(tail -3 "$work/log")"
else
  for file in bin/quenda bin/quenda-render share/man/man1/quenda.1 share/doc/quenda/README.md \
              share/doc/quenda/LICENSE; do
    if [ -s "$work/prefix/$file" ]; then echo "ok: $file"; else fail "$file not installed"; fi
  done
  for program in quenda quenda-render; do
    [ -x "$work/prefix/bin/$program" ] || fail "bin/$program is not executable"
  done
  cmp -s "$work/prefix/share/doc/quenda/LICENSE" "$here/../../LICENSE" || fail "LICENSE differs"
  cmp -s "$work/prefix/share/doc/quenda/README.md" "$here/../../README.md" || fail "README.md differs"
  out=$(cd "$work" && QUENDA_AUDIO=none prefix/bin/quenda </dev/null; echo "exit=$?")
  if [ "$out" = "${banner}"$'\nUsage: quenda modfile[.mod] [-ctxxx] [-rtxxx] [-cxxx] [-rxxx]\n\n   -ct[0-12]   Effect processor 1 type\n\n   -c[0-255]   Effect processor 1 level\n   -r[0-255]   Effect porcessor 2 level\n\nexit=0' ]; then
    echo "ok: the installed quenda runs"
  else
    fail "the installed quenda: $out"
  fi
fi

finish_tests
