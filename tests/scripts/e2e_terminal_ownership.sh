#!/usr/bin/env bash
# Whose terminal it is, at a shell with job control in a real terminal; one row per case:
# - keys from a pipe (`sleep 1000 | quenda`) or /dev/null with the screen on the terminal: the
#   terminal's modes are left alone, so its Ctrl-C interrupts, and quenda ends in order;
#   with QUENDA_LOOPS it ends by itself, and the line after the run says so;
# - `quenda &`: in the background it plays on without drawing or touching the modes; `fg`
#   takes the terminal (raw, the screen drawn) and Esc quits;
# - kill -STOP, then kill -CONT while the shell has the terminal: nothing is drawn over the
#   shell; `fg` takes the terminal without being stopped again;
# - a break while the terminal's reader has stopped (after resizes filled the terminal's
#   buffer): quenda ends at once (within half a second and its shutdown), dropping the screen
#   output the terminal did not take;
# - standard output not a terminal: one line on the terminal says why there is no screen;
# - nohup: no key input, so the song plays on (the line on it in nohup.out) until a signal.
# Skipped (77) when tmux is missing.
# Usage: e2e_terminal_ownership.sh BUILD_DIR
set -u
source "$(dirname "$0")/e2e_tmux.bash"
tmux_test "$@"

start_shell 80 25
title="  Quenda v.75$(printf '%16s')Strange...(MDC 2014)"
pane_tty=$(flag pane_tty)
shell_modes() { stty -g -F "$pane_tty"; }
drawn() { row_is 1 "$title"; }
# The state letter of the process (T: stopped).
state_of() { ps -o stat= -p "$1" 2>/dev/null | cut -c1; }
# end_player: whatever a failed row left running ends.
end_player() {
  local pid
  pid=$(player_pid)
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null
  sleep 0.5
}

# --- Keys from a pipe or /dev/null, the screen on the terminal: its Ctrl-C interrupts ---
# The pipe's writer ignores SIGINT, so that the terminal's Ctrl-C reaches quenda alone.
for case in 'keys from a pipe:quenda strange.mod < <(trap "" INT; exec sleep 60)' \
            "keys from /dev/null:quenda strange.mod </dev/null"; do
  name=${case%%:*} command=${case#*:}
  before=$(cat "$work/stty")  # the shell's modes while it runs a command
  run_and_look "$command"
  if ! wait_for "$name: the play screen" drawn; then end_player; clear_pane; continue; fi
  sleep 1.5
  if ! drawn; then fail "$name: the run ended by itself"; clear_pane; continue; fi
  if [ "$(shell_modes)" != "$before" ]; then fail "$name: the terminal's modes were changed: $(tty_modes)"; fi
  "${T[@]}" send-keys -t e2e C-c
  if ! wait_for "$name: Ctrl-C ends the run (exit=130)" pane_grep "exit=130 modes="; then end_player; clear_pane; continue; fi
  after_end "$name: the terminal's Ctrl-C ends the run in order, exit 130" 130
  if [[ $command == *"/dev/null"* ]] &&
     ! pane_has "quenda: key input had ended: the song played on until a signal ended it"; then
    fail "$name: no line on the end of the keys"
  fi
  clear_pane
done

# --- Keys from /dev/null and QUENDA_LOOPS: the run ends by itself, and the line after it says so ---
make_short_module "$work/short.mod"  # one play of the song: 1.28 s
run_and_look 'QUENDA_LOOPS=2 quenda short.mod </dev/null'
if after_end "keys from /dev/null, QUENDA_LOOPS=2: the run ends by itself, exit 0" 0; then
  if pane_has "quenda: key input had ended: the song played on until it had played 2 times"; then
    echo "ok: keys from /dev/null, QUENDA_LOOPS=2: the line after the run says what ended it"
  else
    fail "keys from /dev/null, QUENDA_LOOPS=2: the line after the run: $(pane | grep 'quenda:' | head -c 300)"
  fi
else
  end_player
fi
clear_pane

# --- In the background: plays on, draws nothing, leaves the modes; fg takes the terminal ---
before=$(shell_modes)
type_line 'quenda strange.mod &'
sleep 2
pid=$(player_pid)
if [ -z "$pid" ]; then
  fail "background: no quenda running"
elif [ "$(state_of "$pid")" = T ]; then
  fail "background: quenda stopped itself"
elif [ "$(flag alternate_on)" != 0 ] || pane_grep "Quenda v.75"; then
  fail "background: it drew on the shell's terminal"
elif [ "$(shell_modes)" != "$before" ]; then
  fail "background: the terminal's modes were changed: $(tty_modes)"
else
  echo "ok: background: plays on, draws nothing, the modes left alone"
fi
type_line 'fg >/dev/null; echo exit=$?'
if wait_for "background, then fg: the play screen" drawn; then
  sleep 0.5
  if [ "$(tty_modes)" = "$raw_modes" ]; then echo "ok: background, then fg: raw and drawn"
  else fail "background, then fg: the terminal is '$(tty_modes)', not raw"
  fi
fi
"${T[@]}" send-keys -t e2e Escape
if wait_for "background, then fg: Esc ends the run" pane_has "exit=0" && screen_is 0/1; then
  echo "ok: background, then fg: Esc quits, the normal screen back"
else
  end_player
fi
clear_pane

# --- Stopped by SIGSTOP, continued in the background: it keeps off the shell's screen ---
type_line 'quenda strange.mod'
if wait_for "SIGSTOP: the play screen" drawn; then
  pid=$(player_pid)
  kill -STOP "$pid"
  wait_for "SIGSTOP: the shell's Stopped" pane_grep "Stopped" || true
  type_line 'clear'
  wait_for "SIGSTOP: the shell's prompt" row_is 1 '$' || true
  kill -CONT "$pid"
  sleep 1.5
  if [ "$(pane | sed 's/ *$//' | grep -c .)" -gt 1 ]; then fail "SIGSTOP, then SIGCONT: it drew over the shell"
  elif [ "$(state_of "$pid")" = T ]; then fail "SIGSTOP, then SIGCONT: still stopped"
  else echo "ok: SIGSTOP, then SIGCONT in the background: plays on, draws nothing"
  fi
  type_line 'fg >/dev/null; echo exit=$?'
  if wait_for "SIGSTOP, then fg: the play screen" drawn; then
    sleep 1.5
    if [ "$(state_of "$pid")" = T ] || pane_grep "Stopped"; then fail "SIGSTOP, then fg: stopped again at once"
    elif [ "$(tty_modes)" != "$raw_modes" ]; then fail "SIGSTOP, then fg: the terminal is '$(tty_modes)', not raw"
    else echo "ok: SIGSTOP, then fg: raw and drawn, and it stays in the foreground"
    fi
  fi
  "${T[@]}" send-keys -t e2e Escape
  wait_for "SIGSTOP, then fg: Esc ends the run" pane_has "exit=0" || end_player
fi
clear_pane

# --- A break while nobody reads the terminal: the end comes at once ---
# The presenter waits half a second for the terminal, then drops what it has not taken; a write
# blocked on it would hold the end until the reader goes on. The bound leaves room for a loaded
# machine.
for signal in TERM INT HUP; do
  status=$((128 + $(kill -l "$signal")))
  run_and_look 'quenda strange.mod'
  wait_for "SIG$signal, reader stopped: the play screen" drawn || { end_player; clear_pane; continue; }
  pid=$(player_pid)
  server=$(flag pid)
  kill -STOP "$server"
  # Every resize redraws the whole screen: far more than the terminal's buffer takes.
  for ((i = 0; i < 40; i++)); do stty -F "$pane_tty" cols $((81 + i % 2)) rows 25; sleep 0.05; done
  sleep 1
  kill -"$signal" "$pid"
  ended=no
  for ((i = 0; i < 50; i++)); do
    sleep 0.1
    if ! kill -0 "$pid" 2>/dev/null; then ended=yes; break; fi
  done
  kill -CONT "$server"
  stty -F "$pane_tty" cols 80 rows 25
  if [ $ended = yes ]; then echo "ok: SIG$signal, reader stopped: ended in $((i + 1))00 ms"
  else fail "SIG$signal, reader stopped: still running 5 s after the signal"
  fi
  after_end "SIG$signal, reader stopped: exit $status, the terminal given back" $status || end_player
  clear_pane
done

# --- Standard output not a terminal: one line on the terminal says why there is no screen ---
run_and_look 'quenda strange.mod >out.txt'
if wait_for "stdout to a file: the line on stderr" \
     pane_has "quenda: no play screen: standard output is not a terminal; Esc quits"; then
  echo "ok: stdout to a file: one line says why there is no screen"
fi
sleep 0.5
"${T[@]}" send-keys -t e2e Escape
after_end "stdout to a file: Esc quits" 0 || end_player
clear_pane

# --- nohup: no key input; the song plays on until a signal, and nohup.out says so ---
rm -f "$work/nohup.out"
run_and_look 'nohup quenda strange.mod'
sleep 2.5
pid=$(player_pid)
if [ -z "$pid" ]; then
  fail "nohup: the run ended by itself"
else
  kill -TERM "$pid"
  after_end "nohup: plays on until SIGTERM, exit 143" 143
  if grep -Eq '^quenda: key input has ended: the song plays on until Ctrl-C or kill -TERM [0-9]+$' "$work/nohup.out"; then
    echo "ok: nohup: nohup.out says the keys have ended, and how to stop the song"
  else
    fail "nohup: nohup.out: $(grep quenda: "$work/nohup.out" | head -c 300)"
  fi
fi
clear_pane

finish_tests
