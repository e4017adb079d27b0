#!/usr/bin/env bash
# Installs the Debian packages Quenda needs, those that are missing:
#   scripts/install-deps.sh play   what building and playing needs (scripts/play.sh)
#   scripts/install-deps.sh        that, and all that the tests and CI use (scripts/test.sh, .ci/run)
# As root it runs apt-get, otherwise sudo apt-get; without root and without sudo it says what
# to install and stops (status 1).
set -euo pipefail
# Building needs the compiler, CMake and the libraries' headers; SDL plays the sound.
play=(build-essential cmake pkg-config libsdl2-dev libsndfile1-dev libncurses-dev)
# The tests: GoogleTest, Google Benchmark, the terminal tests (tmux, pgrep, python3), the
# sound checks (sox), the manual page (groff), the other module players, the fuzzer's and the
# formatter's clang 14, the DOS build's g++-multilib (clang++ 14 is not used there), unicorn
# and DOSBox.
tests=(libgtest-dev libgmock-dev libbenchmark-dev tmux procps python3 sox groff-base xmp openmpt123
       clang-14 libclang-rt-14-dev clang-format-14 g++-multilib libunicorn-dev dosbox)
case ${1:-} in
  play) packages=("${play[@]}") ;;
  "") packages=("${play[@]}" "${tests[@]}") ;;
  *) echo "usage: $0 [play]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Quenda needs these Debian packages, which are not installed: ${missing[*]}" >&2
    echo "There is no sudo here: as root, run" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    echo "and run the command again." >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends "${missing[@]}"
