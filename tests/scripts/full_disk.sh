#!/usr/bin/env bash
# A disk that fills, really (a small tmpfs, in a mount namespace of its own): every kind of
# sound file, the tick timeline, the screen and the WAV capture fail with the system's reason
# ("No space left on device"), exit status 1, no temporary file left, and an old file of the
# name survives byte for byte. Mounting needs root: skipped (77) where it cannot mount, except
# in CI, where it fails. Usage: full_disk.sh BUILD_DIR
set -u
build=$(cd "${1:?usage: full_disk.sh BUILD_DIR}" && pwd)
render=$build/tools/quenda-render
module=$(cd "$(dirname "$0")/../../data" && pwd)/strange.mod
source "$(dirname "$0")/e2e_common.bash"
if [ ! -x "$render" ]; then echo "FAIL: $render not built"; exit 1; fi

# In a mount namespace of its own the disk goes when the test ends, however it ends.
if [ -z "${QUENDA_FULL_DISK_NAMESPACE:-}" ] && unshare --mount --propagation private true 2>/dev/null; then
  QUENDA_FULL_DISK_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
work=$(mktemp -d)
disk=$work/disk
mkdir "$disk"
cleanup() {
  umount "$disk" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mount -t tmpfs -o size=192k tmpfs "$disk" 2>"$work/err" || skip "cannot mount a small disk here ($(cat "$work/err"))"

# expect_full NAME FILE COMMAND...: exit 1, one line naming FILE and the system's reason, and
# nothing but the files that were there before on the disk.
expect_full() {
  local name=$1 file=$2 before status
  shift 2
  before=$(ls -A "$disk")
  timeout -k 2 60 "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  [ $status -eq 1 ] || fail "$name: exit $status, expected 1: $(head -c 300 "$work/err")"
  grep -qx ".*cannot write $file: No space left on device" "$work/err" ||
    fail "$name: message: $(head -c 300 "$work/err")"
  [ "$(grep -c '' "$work/err")" -eq 1 ] || fail "$name: more than one line: $(head -c 300 "$work/err")"
  [ "$(ls -A "$disk")" = "$before" ] || fail "$name: left on the disk: $(ls -A "$disk")"
}

# Every kind the library writes here, MP3 included (its writer only logs a short write).
for kind in wav rf64 flac ogg mp3; do
  if ! "$render" "$module" --seconds 0.1 --output "$work/probe.$kind" --quiet 2>/dev/null; then
    echo "skip: .$kind is not written here"
    continue
  fi
  expect_full ".$kind" "$disk/song.$kind" "$render" "$module" --seconds 30 --output "$disk/song.$kind" --quiet
done

# An old file survives a render that fills the disk: an MP3 and a WAV, replaced only by a
# complete file.
for kind in mp3 wav; do
  [ -f "$work/probe.$kind" ] || continue
  "$render" "$module" --seconds 1 --output "$disk/old.$kind" --quiet || fail "old .$kind: the first render failed"
  cp "$disk/old.$kind" "$work/old.$kind"
  head -c $((192 * 1024)) /dev/zero >"$disk/filler" 2>/dev/null
  expect_full "old .$kind on a full disk" "$disk/old.$kind" \
    "$render" "$module" --seconds 30 --output "$disk/old.$kind" --quiet
  cmp -s "$disk/old.$kind" "$work/old.$kind" || fail "old .$kind: it did not survive the failed render"
  rm -f "$disk/filler" "$disk/old.$kind"
done

# The render's other files: the tick timeline, the screen, the WAV capture.
head -c $((192 * 1024)) /dev/zero >"$disk/filler" 2>/dev/null
expect_full "--trace" "$disk/ticks.csv" "$render" "$module" --seconds 600 --output /dev/null --trace "$disk/ticks.csv" --quiet
expect_full "--screen" "$disk/screen.bin" \
  "$render" "$module" --seconds 1 --output /dev/null --screen "$disk/screen.bin" --quiet
rm -f "$disk/filler"
expect_full "QUENDA_WAV" "$disk/take.wav" \
  env QUENDA_WAV="$disk/take.wav" "$render" "$module" --seconds 30 --output /dev/null --quiet

finish_tests
