#!/usr/bin/env bash
# Quenda against two other module players: a few musical modules rendered by quenda-render
# (chorus and reverb off), xmp and openmpt123 agree, by quenda-similar's score, at least as
# closely as the two players agree with each other, less 0.05. Exit 77 (skipped) when either
# player is not installed. Usage: peer_players.sh BUILD_DIR
set -u
build=$(cd "${1:?usage: peer_players.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_common.bash"
for p in xmp openmpt123; do
  command -v $p >/dev/null || skip "$p is not installed (scripts/install-deps.sh installs it)"
done
[ -x "$build/tools/quenda-similar" ] || { echo "FAIL: $build/tools/quenda-similar not built"; exit 1; }
# Samples with a loop length of 0 (listen), a chip-tune loop from word 0 (arpeggio), loops that
# end with their samples (bonus.ft), 8 channels (testmodfive) and the bundled module.
modules=("$here/../data/libxmp-listen.mod" "$here/../data/bassoontracker-arpeggio.mod"
         "$here/../data/libxmp-bonus.ft.mod" "$here/../data/micromod-testmodfive.mod" "$here/../../data/strange.mod")
table=$("$here/../../scripts/compare-players.sh" "$build" 30 "${modules[@]}")
status=$?
echo "$table"
[ $status -eq 0 ] || { echo "FAIL: compare-players.sh ended with $status"; exit 1; }
failures=$(echo "$table" | tail -n +2 | awk -F'\t' 'NF < 4 || $5 == "below"' | wc -l)
rows=$(echo "$table" | tail -n +2 | wc -l)
if [ "$rows" -ne ${#modules[@]} ] || [ "$failures" -ne 0 ]; then
  echo "FAIL: $failures of $rows modules below the players' agreement less 0.05, or not scored"
  exit 1
fi
echo "${#modules[@]} passed, 0 failed"
