# Reads `tmux capture-pane -p -e -N` and prints, for every row, the colours of its cells as
# runs "FG/BG*COUNT" separated by blanks (SGR numbers, e.g. 97/44*80: 80 cells of bright
# white on blue); bold on one of the eight colours counts as its bright colour (90-97), as
# on a terminal of eight colours. The colours carry over from row to row, as tmux writes them.
BEGIN { esc = sprintf("%c", 27); fg = 39; bg = 49; bold = 0 }

function apply(params,   part, count, i, v) {
  if (params == "") params = "0"
  count = split(params, part, ";")
  for (i = 1; i <= count; i++) {
    v = part[i] + 0
    if (v == 0) { fg = 39; bg = 49; bold = 0 }
    else if (v == 1) bold = 1
    else if (v == 22) bold = 0
    else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97) || v == 39) fg = v
    else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107) || v == 49) bg = v
    else if ((v == 38 || v == 48) && part[i + 1] == 5) {
      if (v == 38) fg = "5:" part[i + 2]; else bg = "5:" part[i + 2]
      i += 2
    }
  }
}

{
  line = $0; out = ""; run = ""; n = 0
  while (length(line) > 0) {
    if (substr(line, 1, 1) == esc && match(line, /^.\[[0-9;]*[A-Za-z]/)) {
      if (substr(line, RLENGTH, 1) == "m") apply(substr(line, 3, RLENGTH - 3))
      line = substr(line, RLENGTH + 1)
      continue
    }
    cell = (bold && fg >= 30 && fg <= 37 ? fg + 60 : fg) "/" bg
    if (cell != run) { if (n) out = out run "*" n " "; run = cell; n = 0 }
    n++
    line = substr(line, 2)
  }
  if (n) out = out run "*" n
  print out
}
