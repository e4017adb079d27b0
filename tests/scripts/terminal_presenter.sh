#!/usr/bin/env bash
# The terminal presenter in a real terminal (tmux): the 128 colour pairs and the 256 glyphs
# as the terminal shows them, the keys as tmux sends them, a terminal smaller than 80x25 and a
# resize, and the terminal given back with the grid's rows as plain text after Esc, SIGHUP and
# SIGSEGV. Usage: terminal_presenter.sh BUILD_DIR
set -u
build=${1:?usage: terminal_presenter.sh BUILD_DIR}
fixture=$build/tests/terminal_fixture

source "$(dirname "$0")/e2e_common.bash"
if ! command -v tmux >/dev/null; then skip "tmux is not installed"; fi
if ! command -v python3 >/dev/null; then skip "python3 is not installed"; fi
if [ ! -x "$fixture" ]; then echo "FAIL: $fixture not built"; exit 1; fi

socket=quenda-test-$$
run=0
work=$(mktemp -d)
printf 'set -g status off\nset -g escape-time 0\n' > "$work/tmux.conf"
tm() { tmux -L "$socket-$run" -f "$work/tmux.conf" "$@"; }
cleanup() { tm kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  tm capture-pane -p 2>/dev/null | sed 's/^/  | /'
  failures=$((failures + 1))
}
screen() { tm capture-pane -p; }

# Waits (up to 10 s) until the pane shows the text (wait_for_line: a line ending with it).
wait_for() {
  local i
  for i in $(seq 1 200); do
    if screen | grep -qF -- "$1"; then return 0; fi
    tm has-session 2>/dev/null || break
    sleep 0.05
  done
  fail "timed out waiting for: $1"
  return 1
}
# Waits (up to 10 s) until the screen is the full 80x25 grid again, without the notice.
wait_full() {
  local i
  for i in $(seq 1 200); do
    if [ "$(screen | sed -n 1p)" = "$row1" ] && [ "$(screen | sed -n 8p)" = "${row1//b0/b7}" ] &&
      ! screen | grep -q Terminal; then return 0; fi
    sleep 0.05
  done
  fail "$1"
  return 1
}
row1="f0b0 f1b0 f2b0 f3b0 f4b0 f5b0 f6b0 f7b0 f8b0 f9b0 fAb0 fBb0 fCb0 fDb0 fEb0 fFb0"
wait_for_line() {
  local i
  for i in $(seq 1 200); do
    if screen | grep -q -- "$1\$"; then return 0; fi
    tm has-session 2>/dev/null || break
    sleep 0.05
  done
  fail "timed out waiting for a line ending: $1"
  return 1
}

# Starts the fixture in a fresh WIDTHxHEIGHT pane with the given environment; after it ends
# the pane shows its exit status and whether the terminal is back in cooked mode. The shell's
# own report of a fixture killed by a signal ("Segmentation fault" and the command line, as
# long as the build directory's path) goes to /dev/null, so only the fixture's rows are seen.
start() {
  local width=$1 height=$2
  shift 2
  tm kill-server >/dev/null 2>&1
  run=$((run + 1))  # a fresh server each time
  tm new-session -d -x "$width" -y "$height" \
    "{ env $* $fixture 2>&3; } 3>&2 2>/dev/null; echo exit=\$? tty=\$(stty -a | grep -q -- -icanon && echo raw || echo cooked); sleep 600"
  if ! wait_for "count: 0"; then echo "the fixture does not start; giving up"; exit 1; fi
  fixture_pid=$(pgrep -P "$(tm display -p '#{pane_pid}')" | head -n 1)
}

count=0
# Sends keys and expects the count to grow by `grow` with the last two codes `codes`.
key() {
  local name=$1 grow=$2 codes=$3
  tm send-keys "$name"
  count=$((count + grow))
  if ! wait_for_line "count: $count"; then return; fi
  local shown
  shown=$(screen | sed -n 10p | sed 's/.*last: //')
  if [ "$shown" != "$codes" ]; then fail "key $name: last codes '$shown', expected '$codes'"; fi
}

# $1: the exit line expected; $2: the grid's cursor row when the fixture stopped (12 on every
# orderly way out): the rows from the top to that one are left as text, the exit line below.
check_restored() {
  local cursor_row=${2:-12}
  wait_for "$1 tty=cooked" || return
  [ "$(tm display -p '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
  [ "$(tm display -p '#{cursor_flag}')" = 1 ] || fail "the cursor is still hidden"
  local first
  first=$(screen | sed -n 1p)
  [ "$first" = "f0b0 f1b0 f2b0 f3b0 f4b0 f5b0 f6b0 f7b0 f8b0 f9b0 fAb0 fBb0 fCb0 fDb0 fEb0 fFb0" ] ||
    fail "row 1 left as '$first'"
  screen | sed -n 9p | grep -q '☺ ☻ ♥' || fail "row 9 not left as glyphs"
  if tm capture-pane -e -p | head -n "$cursor_row" | grep -q $'\e'; then fail "rows left with escape codes"; fi
  [ "$(screen | sed -n "$((cursor_row + 1))p")" = "$1 tty=cooked" ] ||
    fail "the rows left do not end at the cursor's row $cursor_row"
}

# --- colours and glyphs under a UTF-8 locale and tmux-256color ---
start 80 25 TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8
[ "$(tm display -p '#{alternate_on}')" = 1 ] || fail "not on the alternate screen"
[ "$(tm display -p '#{cursor_flag}')" = 0 ] || fail "the cursor is not hidden"
tm capture-pane -e -p > "$work/colours.txt"
screen > "$work/text.txt"
python3 - "$work/colours.txt" "$work/text.txt" <<'PYTHON' || failures=$((failures + 1))
import re, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
ansi_fg = [30, 34, 32, 36, 31, 35, 33, 37]
ansi_bg = [40, 44, 42, 46, 41, 45, 43, 47]
bad = 0
for b in range(8):
    cells = []  # (char, fg, bg)
    fg = bg = None
    for part in re.split(r"(\x1b\[[0-9;]*m)", lines[b]):
        if part.startswith("\x1b["):
            params = [int(p) if p else 0 for p in part[2:-1].split(";")]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0: fg = bg = None
                elif 30 <= p <= 37 or 90 <= p <= 97: fg = p
                elif 40 <= p <= 47: bg = p
                elif p == 39: fg = None
                elif p == 49: bg = None
                elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                    n = params[i + 2]
                    value = (30 + n if n < 8 else 90 + n - 8) if n < 16 else None
                    if p == 38: fg = value
                    else: bg = value if value is None else value + 10
                    i += 2
                i += 1
        else:
            cells += [(c, fg, bg) for c in part]
    for f in range(16):
        text = "f%Xb%d" % (f, b)
        want_fg = ansi_fg[f & 7] + (60 if f >= 8 else 0)
        got = cells[5 * f:5 * f + 4]
        if "".join(c for c, _, _ in got) != text or any(g != want_fg or k != ansi_bg[b] for _, g, k in got):
            print("FAIL: colour pair %s shown as %r" % (text, got[:1]))
            bad += 1
symbols = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
rows = open(sys.argv[2], encoding="utf-8").read().split("\n")
for byte in range(256):
    if byte < 32: want = symbols[byte]
    elif byte == 127: want = "⌂"
    elif byte < 127: want = chr(byte)
    else: want = bytes([byte]).decode("cp437")
    row = rows[8 + byte // 16]
    got = row[2 * (byte % 16)] if 2 * (byte % 16) < len(row) else " "
    if got != want and not (byte == 255 and got in " \xa0"):
        print("FAIL: byte %d shown as %r, not %r" % (byte, got, want))
        bad += 1
sys.exit(1 if bad else 0)
PYTHON

# --- the keys as tmux sends them ---
key F1 2 "0 59"; key F2 2 "0 60"; key F3 2 "0 61"; key F4 2 "0 62"; key F5 2 "0 63"
key F6 2 "0 64"; key F7 2 "0 65"; key F8 2 "0 66"; key F9 2 "0 67"; key F10 2 "0 68"
key F11 2 "0 133"; key F12 2 "0 134"
key Home 2 "0 71"; key Up 2 "0 72"; key PPage 2 "0 73"; key Left 2 "0 75"; key Right 2 "0 77"
key End 2 "0 79"; key Down 2 "0 80"; key NPage 2 "0 81"; key IC 2 "0 82"; key DC 2 "0 83"
key BSpace 1 "83 8"; key C-h 1 "8 8"; key Enter 1 "8 13"; key C-j 1 "13 13"; key KPEnter 1 "13 13"
key a 1 "13 97"; key Tab 1 "97 9"; key "'" 1 "9 39"; key '{' 1 "39 123"
# Sequences that name no key the program knows are dropped whole.
key M-x 0 "39 123"; key C-Up 0 "39 123"; key S-F1 0 "39 123"; key C-Right 0 "39 123"; key z 1 "123 122"
tm send-keys Escape
check_restored "exit=0"

# --- a terminal smaller than 80x25, and resizes ---
start 60 20 TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8
wait_for "Terminal 60x20" &&
  [ "$(screen | sed -n 1p)" = "f0b0 f1b0 f2b0 f3b0 f4b0 f5b0 f6b0 f7b0 f8b0 f9b0 fAb0 fBb0" ] ||
  fail "the top left part is not shown in 60x20"
[ "$(screen | sed -n 20p | cut -c1-14)" = "Terminal 60x20" ] || fail "the notice is not on the last line"
tm resize-window -x 80 -y 25
wait_full "no full redraw after growing to 80x25"
row24=$(screen | sed -n 24p)
case "$row24" in "≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■"*) ;; *) fail "row 24 not redrawn after the resize: '$row24'" ;; esac
tm resize-window -x 70 -y 22
wait_for "Terminal 70x22"
tm resize-window -x 80 -y 25
wait_full "no full redraw after the second resize"
tm send-keys Escape
wait_for "exit=0 tty=cooked"
[ "$(tm display -p '#{alternate_on}')" = 0 ] || fail "still on the alternate screen after resizes"

# --- 80x24 with row 24 written: the top left part and the notice, as for any smaller size ---
start 80 24 TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8
wait_for "Terminal 80x24" && [ "$(screen | sed -n 24p | cut -c1-14)" = "Terminal 80x24" ] ||
  fail "row 24 holds glyphs, yet no notice on the last line of 80x24"
row23=$(screen | sed -n 23p)
case "$row23" in "α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩"*) ;; *) fail "row 23 not shown in 80x24: '$row23'" ;; esac
tm send-keys Escape
wait_for "exit=0 tty=cooked"

# --- SIGHUP: an orderly stop, status 128 + 1 ---
start 80 25 TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8
kill -HUP "$fixture_pid"
check_restored "exit=129"

# --- Ctrl-C, SIGINT and SIGTERM: orderly stops with 128 + the signal's number ---
start 80 25 TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8
tm send-keys C-c
check_restored "exit=130"
start 80 25 TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8
kill -INT "$fixture_pid"
check_restored "exit=130"
start 80 25 TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8
kill -TERM "$fixture_pid"
check_restored "exit=143"

# --- SIGSEGV: the terminal restored, then the default action (status 128 + 11) ---
# The fault comes while the fixture waits for a key, so it never moves the cursor to row 12:
# the grid's cursor is where the key line left it, on row 10 after "last: -1 -1", and the rows
# left are rows 1 to 10.
start 80 25 TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8
kill -SEGV "$fixture_pid"
check_restored "exit=139" 10
[ "$(screen | sed -n 10p | sed 's/.*   //')" = "last: -1 -1" ] || fail "row 10 not left with the key line"

# --- LANG=C: plain ASCII stand-ins, never a control code ---
start 80 25 TERM=tmux-256color LANG=C LC_ALL=C
row9=$(screen | sed -n 9p)
case "$row9" in "  @ @ v o + * . o . o m f d d *"*) ;; *) fail "ASCII stand-ins under LANG=C: '$row9'" ;; esac
if screen | LC_ALL=C grep -q '[^ -~]'; then fail "a byte outside printable ASCII under LANG=C"; fi
tm send-keys Escape
wait_for "exit=0 tty=cooked"

# --- TERM=screen: eight colours, bright foregrounds as bold ---
start 80 25 TERM=screen LANG=C.UTF-8 LC_ALL=C.UTF-8
tm capture-pane -e -p | sed -n 1p | grep -qE $'\e\\[(1;34|34;1)m|\e\\[1m\e\\[34m|\e\\[34m\e\\[1m' ||
  tm capture-pane -e -p | sed -n 1p | grep -q $'\e\\[1m' || fail "no bold for bright foregrounds under TERM=screen"
tm send-keys Escape
wait_for "exit=0 tty=cooked"

# --- keys from a pipe with the presenter: the Esc at the pipe's end ends the run ---
tm kill-server >/dev/null 2>&1
run=$((run + 1))
tm new-session -d -x 80 -y 25 \
  "printf 'ab\\033' | env TERM=tmux-256color LANG=C.UTF-8 $fixture; echo exit=\$? tty=\$(stty -a | grep -q -- -icanon && echo raw || echo cooked); sleep 600"
wait_for "exit=0 tty=cooked" && { screen | grep -q "count: 2" || fail "piped keys not read"; }

# --- standard output to a file: raw keys from the terminal without the presenter ---
tm kill-server >/dev/null 2>&1
run=$((run + 1))
tm new-session -d -x 80 -y 25 \
  "env TERM=tmux-256color $fixture > $work/out.txt; echo exit=\$? tty=\$(stty -a | grep -q -- -icanon && echo raw || echo cooked); sleep 600"
pane_tty=$(tm display -p '#{pane_tty}')
for i in $(seq 1 200); do stty -F "$pane_tty" -a 2>/dev/null | grep -q -- -icanon && break; sleep 0.05; done
tm send-keys a Escape
wait_for "exit=0 tty=cooked"
if LC_ALL=C grep -q $'\e' "$work/out.txt"; then fail "escape codes in redirected output"; fi

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "terminal presenter: all checks passed"
