#!/usr/bin/env bash
# quenda in a real terminal (tmux), typed at a shell prompt as a user would: an error leaves
# its lines and a usable terminal; samples that do not fit wait on row 7 for a key; the play
# screen with its colours, the status line moving, the effect block after ' c ] r, the
# position after Enter; after Esc, Ctrl-C or SIGHUP the terminal restored with the closing
# notice on it, and the exit status. Skipped when tmux is missing.
# Usage: e2e_terminal.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_tmux.bash"
tmux_test "$@"
make_module "$work/big.mod" M.K. 0 65535 65535 65535 65535 100

# check_row WHAT N TEXT: row N reads TEXT (trailing blanks aside).
check_row() {
  local got
  got=$(row "$2" | sed 's/ *$//')
  if [ "$got" = "$3" ]; then echo "ok: $1"; else fail "$1: row $2 reads \"$got\""; fi
}

# colours N: the colour runs of row N.
colours() { "${T[@]}" capture-pane -p -e -N -t e2e | awk -f "$here/e2e_colour_rows.awk" | sed -n "$1p"; }
check_colours() {
  local got
  got=$(colours "$2")
  if [ "$got" = "$3" ]; then echo "ok: $1"; else fail "$1: row $2 colours $got, expected $3"; fi
}

# after_run WHAT STATUS NOTICE_LINES: once the shell prompt is back, the lines below the typed
# command are the lines the program left, then "exit=STATUS"; the terminal is as it was.
after_run() {
  wait_for "$1: exit=$2" pane_has "exit=$2" || return
  local got want=$3. screen=$(flag alternate_on)/$(flag cursor_flag)
  got=$(pane | sed 's/ *$//' | awk '/^\$ .*echo exit=/ { on = 1; next } /^exit=/ { on = 0 } on'; echo .)
  type_line 'stty -g | cmp -s - "$HOME/stty" && echo terminal=restored'
  if ! wait_for "$1: terminal restored" pane_has "terminal=restored"; then
    :
  elif [ "$got" != "$want" ]; then
    fail "$1: the lines left on the terminal"
    diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") | head -20
  elif [ "$screen" != 0/1 ]; then
    fail "$1: alternate screen/cursor shown: $screen"
  else
    echo "ok: $1"
  fi
  type_line clear
  wait_for "clear" row_is 1 '$' || true
}

start_shell 80 25

# No arguments: the usage text stays, and the cursor's empty row below it.
type_line 'quenda; echo exit=$?'
after_run "the usage text in a terminal" 0 "${banner/ $'\n'/$'\n'}"$'\nUsage: quenda modfile[.mod] [-ctxxx] [-rtxxx] [-cxxx] [-rxxx]\n\n   -ct[0-12]   Effect processor 1 type\n\n   -c[0-255]   Effect processor 1 level\n   -r[0-255]   Effect porcessor 2 level\n\n\n'

# A missing file: the banner, the card lines and the message stay, the cursor's empty row too.
type_line 'quenda absent.mod; echo exit=$?'
after_run "an error in a terminal" 1 "${banner/ $'\n'/$'\n'}$card_620"$'\nERROR: Unable to open file.\n\n'

# Three samples do not fit in 512 kB: the prompt on row 7, below the upload's last line.
type_line 'QUENDA_DRAM=512 quenda big.mod; echo exit=$?'
if wait_for "the samples-not-loaded prompt" row_is 7 "3 samples not loaded! [Press any key to continue]"; then
  echo "ok: 3 samples not loaded, on row 7"
  check_row "the sound memory used, on row 6" 6 "Dram Used: 256kB"
  check_row "the memory line, on row 5" 5 "Onboard DRAM: 512kB"
  check_row "the banner, on row 1" 1 "Quenda v.75"
  check_row "the card, on row 4" 4 "EMU8000 detected at base address 0x620"
  [ "$(flag alternate_on)/$(flag cursor_flag)" = 1/0 ] || fail "prompt: alternate screen, cursor hidden"
  "${T[@]}" send-keys -t e2e -l x
  title="  Quenda v.75$(printf '%25s')e2e"
  wait_for "the play screen after one key" row_is 1 "$title" && echo "ok: playback after one key"
  "${T[@]}" send-keys -t e2e Escape
  after_run "Esc after the prompt" 0 "$closing_notice"$'\n'
fi

# The bundled module's play screen.
type_line 'quenda strange.mod; echo exit=$?'
title="  Quenda v.75$(printf '%16s')Strange...(MDC 2014)"
status_line='^  Position: [0-9]{3}/004 Pattern: [0-9]{3}/002 Row: [0-9]{2}/63 Tick: [0-9]{3}/[0-9]{3} BPM: [0-9]{3}$'
if wait_for "the play screen" row_is 1 "$title" &&
   wait_for "the first redraw" row_is 20 "$(printf '%44s')FX Type 1 Level: 032"; then
  echo "ok: title bar"
  check_colours "title bar white on blue" 1 "97/44*80"
  check_colours "an empty row" 2 "37/40*80"
  channel="37/40*1 96/40*2 37/40*1 97/40*24 37/40*1 36/40*2 37/40*1 36/40*5 37/40*1 36/40*2 37/40*40"
  for r in 3 4 5 6; do check_colours "channel row $r" $r "$channel"; done
  check_colours "no fifth channel" 7 "37/40*80"
  check_colours "status line grey on blue, the last cell untouched" 25 "37/44*79 37/40*1"
  [ "$(row 3 | cut -c1-3)" = " 1:" ] && [ "$(row 6 | cut -c1-3)" = " 4:" ] || fail "channel labels"
  check_row "chorus preset" 19 "$(printf '%44s')FX Type 1: Chorus 1"
  check_row "chorus level" 20 "$(printf '%44s')FX Type 1 Level: 032"
  check_row "reverb preset" 22 "$(printf '%44s')FX Type 2: Room 1"
  check_row "reverb level" 23 "$(printf '%44s')FX Type 2 Level: 032"
  first=$(row 25 | sed 's/ *$//')
  if [[ $first =~ $status_line ]]; then echo "ok: status line"; else fail "status line \"$first\""; fi
  status_moved() { local now; now=$(row 25 | sed 's/ *$//'); [[ $now =~ $status_line ]] && [ "${now:54:3}" != "${first:54:3}" ]; }
  wait_for "the tick advancing" status_moved && echo "ok: the tick advances"
  moved() { local now; now=$(row 25); [ "${now:42:2}" != "${first:42:2}" ] || [ "${now:12:3}" != "${first:12:3}" ]; }
  wait_for "the row advancing" moved && echo "ok: the row advances"

  "${T[@]}" send-keys -t e2e -l "'"
  wait_for "' raises the chorus level" row_is 20 "$(printf '%44s')FX Type 1 Level: 033" && echo "ok: ' raises the chorus level"
  "${T[@]}" send-keys -t e2e -l c
  wait_for "c: next chorus preset" row_is 19 "$(printf '%44s')FX Type 1: Chorus 2" && echo "ok: c selects Chorus 2"
  "${T[@]}" send-keys -t e2e -l "]"
  wait_for "] raises the reverb level" row_is 23 "$(printf '%44s')FX Type 2 Level: 033" && echo "ok: ] raises the reverb level"
  "${T[@]}" send-keys -t e2e -l r
  wait_for "r: next reverb preset" row_is 22 "$(printf '%44s')FX Type 2: Room 2" && echo "ok: r selects Room 2"
  at_position() { [ "$(row 25 | cut -c3-19)" = "Position: $1/004" ]; }
  before=$(row 25 | cut -c13-15)
  next=$(printf '%03d' $(( (10#$before + 1) % 5 )))
  "${T[@]}" send-keys -t e2e Enter
  wait_for "Enter: position $next" at_position "$next" && echo "ok: Enter moves to position $next"
  "${T[@]}" send-keys -t e2e Escape
  after_run "Esc: the closing notice on a restored terminal" 0 "$closing_notice"$'\n'
fi

# Ctrl-C and SIGHUP while the song plays end the run in the same order.
type_line 'quenda strange.mod; echo exit=$?'
if wait_for "the play screen" row_is 1 "$title"; then
  "${T[@]}" send-keys -t e2e C-c
  after_run "Ctrl-C: the closing notice, exit 130" 130 "$closing_notice"$'\n'
fi
type_line 'quenda strange.mod; echo exit=$?'
if wait_for "the play screen" row_is 1 "$title"; then
  shell=$(flag pane_pid)
  player=$(pgrep -P "$shell" -x quenda)
  if [ -n "$player" ]; then
    kill -HUP "$player"
    after_run "SIGHUP: the closing notice, exit 129" 129 "$closing_notice"$'\n'
  else
    fail "SIGHUP: no quenda process under the shell"
  fi
fi

finish_tests
