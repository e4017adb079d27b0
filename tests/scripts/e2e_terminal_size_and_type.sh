#!/usr/bin/env bash
# The play screen in a terminal of the usual 80x24: rows 1-23 as they are and the status line
# (row 25) on the last line, no size notice, since the play screen leaves row 24 blank; at
# 80x23 the notice again; back at 80x24 the status line. A terminal that cannot show the play
# screen (TERM unset, dumb, unknown): one line on stderr says why and that Esc quits, and Esc
# does. Skipped (77) when tmux is missing.
# Usage: e2e_terminal_size_and_type.sh BUILD_DIR
set -u
source "$(dirname "$0")/e2e_tmux.bash"
tmux_test "$@"

start_shell 80 24
title="  Quenda v.75$(printf '%16s')Strange...(MDC 2014)"
status_line='^  Position: [0-9]{3}/004 Pattern: [0-9]{3}/002 Row: [0-9]{2}/63 Tick: [0-9]{3}/[0-9]{3} BPM: [0-9]{3}$'
status_on() { [[ $(row "$1" | sed 's/ *$//') =~ $status_line ]]; }
notice_on() { row_is "$1" "Terminal $2: showing the top left of the 80x25 screen"; }
full_24() {
  row_is 1 "$title" && row_is 23 "$(printf '%44s')FX Type 2 Level: 032" && status_on 24
}

type_line 'quenda strange.mod; echo exit=$?'
if wait_for "80x24: rows 1-23, then the status line on row 24" full_24; then
  echo "ok: 80x24: rows 1-23 and the status line"
  if pane_grep 'Terminal'; then fail "80x24: a size notice shown"; fi
  "${T[@]}" resize-window -t e2e -x 80 -y 23
  wait_for "80x23: the size notice on row 23" notice_on 23 80x23 && echo "ok: 80x23: the size notice"
  "${T[@]}" resize-window -t e2e -x 80 -y 24
  wait_for "80x24 again: the status line on row 24" full_24 && echo "ok: 80x24 again: the status line"
fi
"${T[@]}" send-keys -t e2e Escape
wait_for "Esc: exit=0" pane_has exit=0
clear_pane
"${T[@]}" resize-window -t e2e -x 80 -y 25

# No screen to draw on: the reason on stderr, in one line of 80 columns at most (a long name
# is cut), then Esc quits as ever.
for case in 'env -u TERM:TERM is not set' \
            'env TERM=dumb:TERM="dumb" cannot move the cursor' \
            'env TERM=no-such-terminal:TERM="no-such-terminal" has no terminfo entry' \
            'env TERM=a-terminal-name-of-forty-characters-long:TERM="a-terminal-na..." has no terminfo entry'; do
  setting=${case%%:*} reason=${case#*:}
  type_line "$setting quenda strange.mod 2>\"\$HOME/err\"; echo exit=\$?"
  # The banner comes as plain lines on the normal screen; the song then plays on no screen.
  wait_for "$setting: the card found" pane_has "Onboard DRAM: 28672kB" || continue
  sleep 0.5
  "${T[@]}" send-keys -t e2e Escape
  wait_for "$setting: Esc quits, exit=0" pane_has exit=0 || { clear_pane; continue; }
  printf 'quenda: no play screen: %s; Esc quits\n' "$reason" >"$work/want_err"
  if ! cmp -s "$work/want_err" "$work/err"; then fail "$setting: standard error: $(head -c 300 "$work/err")"
  elif [ "$(wc -L <"$work/err")" -gt 80 ]; then fail "$setting: the line is wider than 80 columns"
  else echo "ok: $setting: the reason on stderr in 80 columns, Esc quits"
  fi
  clear_pane
done

finish_tests
