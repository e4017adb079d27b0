#!/usr/bin/env bash
# What a newcomer meets first, with the system's tools stood in for where they would install
# or build (cmake, dpkg-query, apt-get, id; quenda itself for scripts/play.sh):
# - scripts/play.sh finds a module named from any directory, plays the bundled one when only
#   options are given, and hands quenda --help and --version alone;
# - scripts/install-deps.sh installs for playing only what building and playing needs, all the
#   rest for testing, and without root and without sudo says what to install;
# - a check that cannot run here is skipped, and fails in CI (CI=true) instead;
# - the audio device test holds where SIGINT was ignored by whoever started the tests;
# - scripts/compare-players.sh stops on a missing module, and scripts/compare-speed.sh times a
#   module that renders in a few milliseconds.
# Usage: newcomer.sh BUILD_DIR
set -u
build=$(cd "${1:?usage: newcomer.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_common.bash"
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# path_without TOOL...: a PATH on which none of the TOOLs is found; a folder that holds one is
# replaced by a copy made of links to all its other programs.
path_without() {
  local dirs=() dir tool copy holds n=0
  IFS=: read -r -a dirs <<<"$PATH"
  local path=""
  for dir in "${dirs[@]}"; do
    holds=false
    for tool in "$@"; do [ -e "$dir/$tool" ] && holds=true; done
    if $holds; then
      n=$((n + 1))
      copy=$work/path-$RANDOM-$n
      mkdir "$copy"
      for tool in "$dir"/*; do ln -s "$tool" "$copy/" 2>/dev/null; done
      for tool in "$@"; do rm -f "$copy/$tool"; done
      dir=$copy
    fi
    path=${path:+$path:}$dir
  done
  echo "$path"
}

# Stand-ins. cmake logs its arguments; dpkg-query says installed but for the packages in
# $MISSING; apt-get logs what it was asked; id -u prints $AS_UID.
mkdir "$work/stubs"
cat >"$work/stubs/cmake" <<'EOF'
#!/bin/sh
echo "cmake $*" >>"$STUB_LOG"
EOF
cat >"$work/stubs/dpkg-query" <<'EOF'
#!/bin/bash
package=${!#}
for m in $MISSING; do [ "$m" = "$package" ] && { echo "unknown ok not-installed"; exit 0; }; done
echo "install ok installed"
EOF
cat >"$work/stubs/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$STUB_LOG"
EOF
cat >"$work/stubs/id" <<'EOF'
#!/bin/sh
[ "$1" = -u ] && { echo "$AS_UID"; exit 0; }
exec /usr/bin/id "$@"
EOF
chmod +x "$work/stubs"/*
no_sudo_path=$work/stubs:$(path_without sudo)
export STUB_LOG=$work/stub.log MISSING="" AS_UID=0

# A build of quenda that says what it was given: each argument, and whether the module it
# names opens from where quenda runs (as quenda opens it: the name, else the name + .mod).
mkdir -p "$work/build/src" "$work/elsewhere"
: >"$work/build/CMakeCache.txt"
cat >"$work/build/src/quenda" <<'EOF'
#!/bin/bash
for a in "$@"; do
  echo "argument: $a"
  case $a in -* | /*) [[ $a == /*/* ]] || continue ;; esac
  if [ -f "$a" ] || [ -f "$a.mod" ]; then echo "opens: $a"; else echo "does not open: $a"; fi
done
EOF
chmod +x "$work/build/src/quenda"
cp "$root/data/strange.mod" "$work/elsewhere/song.mod"

# play_case WHAT EXPECTED ARGUMENTS...: scripts/play.sh started in $work/elsewhere.
play_case() {
  local what=$1 expected=$2 got
  shift 2
  : >"$STUB_LOG"
  got=$(cd "$work/elsewhere" && PATH=$no_sudo_path QUENDA_BUILD="$work/build" "$root/scripts/play.sh" "$@" 2>&1)
  if [ "$got" = "$expected" ]; then echo "ok: play.sh $what"; else fail "play.sh $what: $(tr '\n' '|' <<<"$got")"; fi
}
bundled=$root/data/strange.mod
play_case "SONG.MOD from another directory" $'argument: song.mod\nopens: song.mod' song.mod
play_case "SONG without .mod, from another directory" $'argument: song\nopens: song' song
play_case "SONG.MOD and options" $'argument: -c40\nargument: song.mod\nopens: song.mod\nargument: -rt3' \
  -c40 song.mod -rt3
play_case "an absolute path" $'argument: '"$work"$'/elsewhere/song.mod\nopens: '"$work"'/elsewhere/song.mod' \
  "$work/elsewhere/song.mod"
play_case "without arguments" $'argument: '"$bundled"$'\nopens: '"$bundled"
play_case "-c40 alone" $'argument: '"$bundled"$'\nopens: '"$bundled"$'\nargument: -c40' -c40
play_case "/c40 -rt3" $'argument: '"$bundled"$'\nopens: '"$bundled"$'\nargument: /c40\nargument: -rt3' /c40 -rt3
play_case "--help" 'argument: --help' --help
if grep -q -- "--target quenda" "$STUB_LOG" 2>/dev/null; then
  echo "ok: play.sh builds quenda"
else
  fail "play.sh: no build of quenda: $(cat "$STUB_LOG")"
fi

# install_case WHAT STATUS EXPECTED_APT OUTPUT_PATTERN [install-deps.sh ARGUMENTS]: with
# $MISSING and $AS_UID set by the caller; EXPECTED_APT is the apt-get install line, or "none".
install_case() {
  local what=$1 status=$2 apt=$3 pattern=$4 got code
  shift 4
  : >"$STUB_LOG"
  got=$(PATH=$no_sudo_path "$root/scripts/install-deps.sh" "$@" 2>&1)
  code=$?
  local installed
  installed=$(grep '^apt-get install' "$STUB_LOG" | sed 's/^apt-get install .*--no-install-recommends //')
  [ -n "$installed" ] || installed=none
  if [ $code -ne "$status" ]; then
    fail "install-deps.sh $what: status $code, not $status: $got"
  elif [ "$installed" != "$apt" ]; then
    fail "install-deps.sh $what: installed '$installed', not '$apt'"
  elif ! grep -qE -- "$pattern" <<<"$got" || grep -q "command not found" <<<"$got"; then
    fail "install-deps.sh $what: said: $got"
  else
    echo "ok: install-deps.sh $what"
  fi
}
MISSING="libsdl2-dev tmux dosbox" AS_UID=0 \
  install_case "play, as root" 0 "libsdl2-dev" "installing: libsdl2-dev" play
MISSING="libsdl2-dev tmux dosbox" AS_UID=0 \
  install_case "for the tests, as root" 0 "libsdl2-dev tmux dosbox" "installing: libsdl2-dev tmux dosbox"
MISSING="tmux dosbox" AS_UID=0 install_case "play, with only test packages missing" 0 none "^$" play
MISSING="cmake libsdl2-dev" AS_UID=1000 install_case "play, without root or sudo" 1 none \
  "apt-get install --no-install-recommends cmake libsdl2-dev" play
MISSING="" AS_UID=1000 install_case "nothing missing, without root or sudo" 0 none "^$"

# skip_case WHAT CI STATUS PATTERN COMMAND...: COMMAND with CI set to CI (or unset for "-").
skip_case() {
  local what=$1 ci=$2 status=$3 pattern=$4 got code
  shift 4
  if [ "$ci" = - ]; then
    got=$(env -u CI "$@" 2>&1)
  else
    got=$(env CI="$ci" "$@" 2>&1)
  fi
  code=$?
  if [ $code -eq "$status" ] && grep -qE -- "$pattern" <<<"$got"; then
    echo "ok: $what, CI=$ci: status $status"
  else
    fail "$what, CI=$ci: status $code, not $status: $(tail -3 <<<"$got" | tr '\n' '|')"
  fi
}
helper=(bash -c 'source "$0"; skip "no frobnicator"' "$here/e2e_common.bash")
skip_case "the skip helper" - 77 "^skipped: no frobnicator$" "${helper[@]}"
skip_case "the skip helper" false 77 "^skipped: no frobnicator$" "${helper[@]}"
skip_case "the skip helper" true 1 "^FAIL: no frobnicator" "${helper[@]}"
go_on=(bash -c 'source "$0"; skip --go-on "no frobnicator"; echo "went on"' "$here/e2e_common.bash")
skip_case "the skip helper, going on" - 0 "went on" "${go_on[@]}"
skip_case "the skip helper, going on" true 1 "^FAIL: no frobnicator" "${go_on[@]}"
mkdir "$work/empty-build"
without_sox=$(path_without sox)
without_players=$(path_without xmp openmpt123)
without_tmux=$(path_without tmux)
for ci in - true; do
  want=77; [ "$ci" = true ] && want=1
  skip_case "similar_measure.sh without sox" $ci $want "sox" env PATH="$without_sox" bash "$here/similar_measure.sh" "$build"
  skip_case "peer_players.sh without xmp" $ci $want "xmp" env PATH="$without_players" bash "$here/peer_players.sh" "$build"
  skip_case "terminal_presenter.sh without tmux" $ci $want "tmux" env PATH="$without_tmux" bash "$here/terminal_presenter.sh" "$build"
  skip_case "e2e_suspend.sh without tmux" $ci $want "tmux" env PATH="$without_tmux" bash "$here/e2e_suspend.sh" "$build"
  skip_case "dos_port_trace.sh without a DOS build" $ci $want "QUENDA.COM" bash "$here/dos_port_trace.sh" "$work/empty-build"
  skip_case "dos_dosbox.sh without a DOS build" $ci $want "QUENDA.COM" bash "$here/dos_dosbox.sh" "$work/empty-build"
done

# Started with SIGINT ignored (trap '' INT, nohup), as CI may start the test programs.
if (trap '' INT TERM; exec "$build/tests/test_host" --gtest_filter=AudioDeviceOutput.LeavesTheSignalHandlersAlone \
    >"$work/host.log" 2>&1); then
  echo "ok: the audio device test, SIGINT and SIGTERM ignored"
else
  fail "the audio device test, SIGINT and SIGTERM ignored: $(grep -m3 -E 'Failure|Which is|signal' "$work/host.log" | tr '\n' '|')"
fi

# compare-players.sh: a module that is not there stops it, before any player runs.
got=$(cd "$work/elsewhere" && "$root/scripts/compare-players.sh" "$build" 5 song.mod missing.mod 2>&1)
code=$?
if [ $code -ne 0 ] && grep -q "missing.mod: no such file" <<<"$got" && ! grep -q "cannot play" <<<"$got"; then
  echo "ok: compare-players.sh, a missing module: status $code"
else
  fail "compare-players.sh, a missing module: status $code: $(tr '\n' '|' <<<"$got")"
fi

# compare-speed.sh on a module of one empty pattern, which renders in a few milliseconds.
make_module "$work/short.mod" M.K. 0 64
got=$(MIN_CPU=0.2 "$root/scripts/compare-speed.sh" "$build" "$work/short.mod" -- 1 2>&1)
line=$(grep -m1 'quenda-render' <<<"$got")
if awk '{ for (i = 1; i <= NF; ++i) if ($i == "median") { t = $(i + 1); x = $(i + 4) } }
        END { exit !(t > 0 && x + 0 > 0) }' <<<"$line"; then
  echo "ok: compare-speed.sh times a short module: $line"
else
  fail "compare-speed.sh, a short module: $(tr '\n' '|' <<<"$got")"
fi

finish_tests
