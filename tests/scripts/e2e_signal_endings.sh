#!/usr/bin/env bash
# Signals that end quenda while it plays on a terminal: each gives the terminal back (its modes
# as before, the normal screen, the cursor shown) and the exit status is the signal's. A
# standard output nobody reads any more (SIGPIPE) ends the run in its normal order. Skipped
# (77) when tmux is missing.
# Usage: e2e_signal_endings.sh BUILD_DIR
set -u
source "$(dirname "$0")/e2e_tmux.bash"
tmux_test "$@"

start_shell 80 25
title="  Quenda v.75$(printf '%16s')Strange...(MDC 2014)"

# Signals whose default action ends the process, sent while the play screen shows.
for case in QUIT:131 USR1:138 USR2:140 ALRM:142 VTALRM:154 XCPU:152 TERM:143; do
  signal=${case%:*} status=${case#*:}
  run_and_look 'quenda strange.mod'
  wait_for "SIG$signal: the play screen" row_is 1 "$title" || continue
  pid=$(player_pid)
  if [ -z "$pid" ]; then fail "SIG$signal: no quenda under the shell"; continue; fi
  kill -"$signal" "$pid"
  after_end "SIG$signal: the terminal given back, exit $status" "$status"
  clear_pane
done

# Nobody reads the standard output: the first write fails, and the run ends as SIGPIPE would
# end it (141), with the raw keyboard's modes given back.
run_and_look '(sleep 0.5; exec quenda strange.mod) | true; (exit ${PIPESTATUS[0]})'
after_end "SIGPIPE: the terminal given back, exit 141" 141
clear_pane

finish_tests
