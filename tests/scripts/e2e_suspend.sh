#!/usr/bin/env bash
# Stopping quenda and going on with it, as at a shell with job control: the Ctrl-Z key (the
# keyboard is raw, so the program itself stops) and SIGTSTP from outside give the terminal
# back before the stop (its modes, the normal screen, the cursor); after fg the terminal is
# raw again on the alternate screen with the whole play screen redrawn, the song goes on
# where it stopped (the machine's time does not run while stopped), and Esc quits. Skipped
# (77) when tmux is missing.
# Usage: e2e_suspend.sh BUILD_DIR
set -u
source "$(dirname "$0")/e2e_tmux.bash"
tmux_test "$@"

start_shell 80 25
title="  Quenda v.75$(printf '%16s')Strange...(MDC 2014)"
status_line='^  Position: ([0-9]{3})/004 Pattern: [0-9]{3}/002 Row: ([0-9]{2})/63 Tick: ([0-9]{3})/([0-9]{3}) BPM: [0-9]{3}$'

# The ticks played by the status line's count (position, row, tick at the speed shown).
ticks_played() {
  [[ $(row 25 | sed 's/ *$//') =~ $status_line ]] || { echo -1; return; }
  local speed=$((10#${BASH_REMATCH[4]}))
  echo $(( (10#${BASH_REMATCH[1]} * 64 + 10#${BASH_REMATCH[2]}) * speed + 10#${BASH_REMATCH[3]} ))
}
stopped() { pane_grep 'Stopped'; }
full_screen() {
  row_is 1 "$title" && row_is 19 "$(printf '%44s')FX Type 1: Chorus 1" &&
    row_is 23 "$(printf '%44s')FX Type 2 Level: 032" && ! stopped
}
ticking() { [ "$(ticks_played)" -gt 0 ]; }

# HOW is "key" (Ctrl-Z typed) or "signal" (SIGTSTP sent). A plain shell of its own with job
# control runs quenda, looks at the terminal's modes as soon as quenda has stopped (before an
# interactive shell could mend them), waits 5 s and brings quenda back with fg.
for how in key signal; do
  what="stopped by $([ $how = key ] && echo Ctrl-Z || echo SIGTSTP)"
  type_line "bash -c 'set -m; quenda strange.mod; stty -g | cmp -s - \$HOME/stty && m=restored || m=changed; echo stopped modes=\$m; sleep 5; fg >/dev/null; s=\$?; stty -g | cmp -s - \$HOME/stty && m=restored || m=changed; echo exit=\$s modes=\$m'"
  wait_for "$what: the play screen" full_screen || continue
  wait_for "$what: the song under way" ticking || continue
  pid=$(player_pid)
  before=$(ticks_played)
  if [ $how = key ]; then "${T[@]}" send-keys -t e2e C-z; else kill -TSTP "$pid"; fi
  if wait_for "$what: stopped" pane_grep 'stopped modes='; then
    if ! pane_grep 'stopped modes=restored'; then fail "$what: the terminal's modes are not given back while stopped"
    elif ! screen_is 0/1; then fail "$what: while stopped, alternate screen/cursor $(flag alternate_on)/$(flag cursor_flag)"
    else echo "ok: $what: the terminal given back while stopped"
    fi
  fi
  # 5 s stopped: 250 ticks of the song if its time ran on.
  if wait_for "$what: the whole screen redrawn after fg" full_screen; then
    after=$(ticks_played)
    # The screen showed the count at most a few redraws before the stop, and shows it again
    # within a few after fg: well under two seconds of the song (100 ticks) between the two.
    if [ "$after" -ge "$before" ] && [ $((after - before)) -lt 100 ]; then
      echo "ok: $what: the song goes on where it was ($before, then $after ticks)"
    else
      fail "$what: the song was at $before ticks before the stop, at $after after it"
    fi
    modes=$(tty_modes)
    if [ "$modes" = "$raw_modes" ] && screen_is 1/0; then
      echo "ok: $what: raw again on the alternate screen, the cursor hidden"
    else
      fail "$what: after fg the terminal is '$modes', screen $(flag alternate_on)/$(flag cursor_flag)"
    fi
    wait_for "$what: the song going on after fg" ticking
  fi
  "${T[@]}" send-keys -t e2e Escape
  after_end "$what: Esc after fg ends the run (exit 0), the terminal given back" 0
  clear_pane
done

finish_tests
