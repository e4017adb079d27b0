# Shared by the tests that type at a shell in a real terminal (sourced, not run): a tmux server
# of its own with one pane running bash, and the looks at it (with e2e_common.bash's helpers).
# After sourcing it the caller runs tmux_test BUILD_DIR; `quenda` is then on the shell's PATH,
# and the terminal's modes at the start are in $HOME/stty. Tests skip with status 77 when
# tmux is missing.

source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.bash"
if ! command -v tmux >/dev/null; then skip "tmux is not installed"; fi
T=(tmux -L "quenda-e2e-$$" -f /dev/null)

pane() { "${T[@]}" capture-pane -p -N -t e2e; }
row() { pane | sed -n "$1p"; }
flag() { "${T[@]}" display-message -p -t e2e "#{$1}"; }
type_line() { "${T[@]}" send-keys -t e2e -l "$1"; "${T[@]}" send-keys -t e2e Enter; }
row_is() { [ "$(row "$1" | sed 's/ *$//')" = "$2" ]; }
pane_has() { pane | grep -qxF -- "$1"; }    # a whole line
pane_grep() { pane | grep -q -- "$1"; }     # a pattern anywhere
screen_is() { [ "$(flag alternate_on)/$(flag cursor_flag)" = "$1" ]; }

# wait_for WHAT COMMAND...: polls COMMAND for up to 10 s; false (and a failure) if it never holds.
wait_for() {
  local what=$1 i
  shift
  for ((i = 0; i < 100; i++)); do "$@" && return 0; sleep 0.1; done
  fail "$what: not seen in 10 s"
  pane | sed 's/ *$//; s/^/  | /'
  return 1
}

# The modes of the pane's terminal as the program left them, in stty's words.
tty_modes() { stty -a -F "$(flag pane_tty)" | tr ' ;' '\n\n' | grep -xE -- '-?(icanon|echo|isig|icrnl|ixon)' | tr '\n' ' '; }
raw_modes="-icrnl -ixon -isig -icanon -echo "  # in the order stty lists them

# tmux_test BUILD_DIR: $quenda the build's program, $work a directory of its own holding
# strange.mod; the tmux server and $work go when the test ends.
tmux_test() {
  local build=${1:?usage: $(basename "$0") BUILD_DIR}
  quenda=$(cd "$build" && pwd)/src/quenda
  work=$(mktemp -d)
  trap '"${T[@]}" kill-server 2>/dev/null; sleep 0.2; rm -rf "$work"' EXIT
  if [ ! -x "$quenda" ]; then echo "FAIL: $quenda not built"; exit 1; fi
  cp "$(dirname "${BASH_SOURCE[0]}")/../../data/strange.mod" "$work/strange.mod"
}

# start_shell WIDTH HEIGHT [VAR=VALUE...]: the pane, a prompt "$ " on row 1.
start_shell() {
  local width=$1 height=$2
  shift 2
  mkdir -p "$work/bin"
  ln -sf "$quenda" "$work/bin/quenda"
  "${T[@]}" new-session -d -x "$width" -y "$height" -s e2e -c "$work" \
    env -i PATH="$work/bin:$PATH" HOME="$work" TERM=screen LANG=C.UTF-8 PS1='$ ' QUENDA_AUDIO=none "$@" \
    bash --norc --noprofile
  wait_for "the shell prompt" row_is 1 '$' || exit 1
  type_line 'ulimit -c 0; stty -g >"$HOME/stty"; clear'
  wait_for "the shell prompt" row_is 1 '$' || exit 1
}

# The pid of the program the shell runs (its child named quenda, or its grandchild under a
# `bash -c` of its own), or nothing.
player_pid() {
  local shell child
  shell=$(flag pane_pid)
  pgrep -P "$shell" -x quenda && return
  for child in $(pgrep -P "$shell"); do pgrep -P "$child" -x quenda && return; done
}

# run_and_look COMMAND: types COMMAND for a plain shell of its own, which then prints
# "exit=STATUS modes=restored" (or modes=changed) as soon as it ends: an interactive shell
# would mend the terminal's modes itself after a program killed by a signal.
run_and_look() {
  type_line "bash -c '$1; s=\$?; stty -g | cmp -s - \$HOME/stty && m=restored || m=changed; echo exit=\$s modes=\$m'"
}

# after_end WHAT STATUS: the program has ended with STATUS, the terminal's modes given back,
# the normal screen on with the cursor shown.
after_end() {
  wait_for "$1: exit=$2" pane_grep "exit=$2 modes=" || return 1
  local screen
  screen=$(flag alternate_on)/$(flag cursor_flag)
  if ! pane_grep "exit=$2 modes=restored"; then fail "$1: the terminal's modes are not given back"
  elif [ "$screen" != 0/1 ]; then fail "$1: alternate screen/cursor shown: $screen"
  else echo "ok: $1"
  fi
}

# An empty screen with the prompt on row 1, the terminal as at the start whatever was left.
clear_pane() {
  type_line 'stty "$(cat "$HOME/stty")"; tput rmcup; tput cnorm; clear'
  wait_for "clear" row_is 1 '$' || true
}
