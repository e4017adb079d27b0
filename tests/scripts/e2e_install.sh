#!/usr/bin/env bash
# `cmake --install` of the build, into a fresh prefix and staged under DESTDIR as a package
# build does it: the two programs, the manual page, README and LICENSE under share/doc/quenda,
# and the bundled module with its licence note under share/quenda, where the README says; the
# installed quenda runs from there, and quenda-render plays the installed module.
# Usage: e2e_install.sh BUILD_DIR
set -u
build=${1:?usage: e2e_install.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_common.bash"
root=$here/../..
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check_installed WHAT DIR: the files of an install whose prefix is DIR.
check_installed() {
  local what=$1 dir=$2 file out program
  for file in bin/quenda bin/quenda-render share/man/man1/quenda.1 share/doc/quenda/README.md \
              share/doc/quenda/LICENSE share/quenda/strange.mod share/quenda/LICENSES.md; do
    if [ -s "$dir/$file" ]; then echo "ok: $what: $file"; else fail "$what: $file not installed"; fi
  done
  for program in quenda quenda-render; do
    [ -x "$dir/bin/$program" ] || fail "$what: bin/$program is not executable"
  done
  cmp -s "$dir/share/doc/quenda/LICENSE" "$root/LICENSE" || fail "$what: LICENSE differs"
  cmp -s "$dir/share/doc/quenda/README.md" "$root/README.md" || fail "$what: README.md differs"
  cmp -s "$dir/share/quenda/strange.mod" "$root/data/strange.mod" || fail "$what: strange.mod differs"
  cmp -s "$dir/share/quenda/LICENSES.md" "$root/data/LICENSES.md" || fail "$what: LICENSES.md differs"
  out=$(cd "$work" && QUENDA_AUDIO=none "$dir/bin/quenda" </dev/null; echo "exit=$?")
  if [ "$out" = "${banner}"$'\nUsage: quenda modfile[.mod] [-ctxxx] [-rtxxx] [-cxxx] [-rxxx]\n\n   -ct[0-12]   Effect processor 1 type\n\n   -c[0-255]   Effect processor 1 level\n   -r[0-255]   Effect porcessor 2 level\n\nexit=0' ]; then
    echo "ok: $what: the installed quenda runs"
  else
    fail "$what: the installed quenda: $out"
  fi
  if "$dir/bin/quenda-render" "$dir/share/quenda/strange.mod" --seconds 1 --output "$work/take.wav" --quiet \
      >"$work/render.log" 2>&1 && [ "$(stat -c %s "$work/take.wav")" = $((44 + 44100 * 4)) ]; then
    echo "ok: $what: the installed module renders"
  else
    fail "$what: the installed module does not render: $(tail -2 "$work/render.log")"
  fi
  rm -f "$work/take.wav"
}

grep -qF 'share/quenda/strange.mod' "$root/README.md" || fail "the README does not say where the module is installed"

if ! cmake --install "$build" --prefix "$work/prefix" >"$work/log" 2>&1; then
  fail "cmake --install --prefix: $(tail -3 "$work/log")"
else
  check_installed "--prefix" "$work/prefix"
fi

# Staged: every file under DESTDIR, none outside it.
if ! DESTDIR="$work/stage" cmake --install "$build" --prefix /usr/local/quenda-test >"$work/log" 2>&1; then
  fail "DESTDIR install: $(tail -3 "$work/log")"
elif [ -e /usr/local/quenda-test ]; then
  fail "DESTDIR install: wrote to /usr/local/quenda-test"
else
  check_installed "DESTDIR" "$work/stage/usr/local/quenda-test"
fi

finish_tests
