#!/usr/bin/env bash
# The file picker in a real terminal (tmux), through a small demo program:
# host names as DOS shows them (upper case, long names as aliases, no
# dot-files), a window just tall enough or " more ", End, walking down into
# a subdirectory with a long name and back up through "..", the chosen file
# opened through its padded path, the highlight's colour, and Esc.
# Usage: picker_tmux.sh BUILD_DIR
set -u
export LC_ALL=C.UTF-8  # columns counted in characters
build=${1:?usage: $0 BUILD_DIR}
bin=$(realpath "$build/pickdemo")
command -v tmux >/dev/null || { echo "tmux not installed: skipped"; exit 0; }
[ -x "$bin" ] || { echo "no pickdemo in $build"; exit 1; }

sock=picker
session=picker$$
work=$(mktemp -d)
failures=0
cleanup() { tmux -L "$sock" kill-session -t "$session" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
screen() { tmux -L "$sock" capture-pane -p -t "$session"; }
row() { screen | sed -n "$1p"; }
# The characters of row $1 from column $2, $3 of them.
cells() {
  local r
  r=$(row "$1")
  printf '%s' "${r:$(($2 - 1)):$3}"
}
wait_for() {
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "\"$1\" did not appear"; screen; return 1
}
# Starts the demo in a new session (the old one goes once the new one runs,
# so the server never ends in between).
runs=0
start() {
  local old=$session
  rm -f "$work/exit"
  runs=$((runs + 1))
  session=picker$$-$runs
  tmux -L "$sock" new-session -d -s "$session" -x 80 -y 25 \
    "cd '$work/bbs' && TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 '$bin' $*; echo \$? > '$work/exit'; sleep 60"
  tmux -L "$sock" kill-session -t "=$old" 2>/dev/null
}
keys() { tmux -L "$sock" send-keys -t "$session" "$@"; }
# Moves the highlight from the first row of the window onto the entry shown
# on screen row $1 and chooses it.
choose_row() {
  local n
  for ((n = 4; n < $1; n++)); do keys Down; done
  keys Enter
}
# The screen row (4-15) of the picker window that shows entry $1.
row_of() {
  local r
  for r in $(seq 4 15); do
    [ "$(cells "$r" 12 ${#1})" = "$1" ] && { echo "$r"; return; }
  done
}
wait_exit() {
  for _ in $(seq 50); do
    [ -s "$work/exit" ] && { cat "$work/exit"; return 0; }
    sleep 0.1
  done
  echo timeout
}

mkdir -p "$work/bbs/Sub Dir" "$work/bbs/big"
printf 'readme line\r\n' > "$work/bbs/readme.txt"
printf 'welcome line\r\n' > "$work/bbs/Welcome Screen.ans"
printf 'hidden\r\n' > "$work/bbs/.hidden"
printf 'inner line\r\n' > "$work/bbs/Sub Dir/inner.txt"
for i in $(seq -w 1 30); do printf '%s\r\n' "$i" > "$work/bbs/big/f$i.txt"; done

# 1. Five entries: a window of seven rows, the long names as aliases.
start
wait_for "README  .TXT" && {
  [ "$(cells 3 10 1)$(cells 3 25 1)" = "┌┐" ] || fail "frame top: $(row 3)"
  [ "$(cells 9 10 1)$(cells 9 25 1)" = "└┘" ] || fail "seven rows: $(row 9)"
  for e in "README  .TXT" "WELCOM~1.ANS" "..\\" "BIG\\" "SUBDIR~1\\"; do
    [ -n "$(row_of "$e")" ] || fail "no entry $e"
  done
  screen | grep -qi "hidden" && fail "the dot-file is listed"
  screen | grep -qF "more" && fail "\" more \" on a list that fits"
  # White on magenta (the VGA colours in 24-bit).
  tmux -L "$sock" capture-pane -e -p -t "$session" | sed -n 4p |
    grep -qF $'\e[38;2;255;255;255m\e[48;2;170;0;170m README  .TXT ' ||
    fail "the first entry is not highlighted white on magenta"
}
# Into BIG\ (30 files and ..): the window keeps its 12 rows, with " more ".
choose_row "$(row_of 'BIG\')"
wait_for "F01     .TXT" && {
  [ "$(cells 14 15 6)" = " more " ] || fail "no \" more \": $(row 14)"
}
keys End
wait_for "F30     .TXT" && {
  [ "$(cells 13 12 3)" = "..\\" ] || fail "End: the last entry on the last row: $(row 13)"
}
keys Enter  # ".." brings back the first directory
wait_for "SUBDIR~1\\" && {
  [ "$(cells 9 10 1)" = "└" ] || fail "back up: $(row 9)"
}
choose_row "$(row_of 'SUBDIR~1\')"
wait_for "INNER   .TXT" && {
  [ "$(cells 6 10 1)" = "└" ] || fail "two entries, four rows: $(row 6)"
}
keys Enter
wait_for "picked [" && {
  row 20 | grep -qF '\SUBDIR~1\INNER   .TXT]' || fail "path: $(row 20)"
  [ "$(row 21)" = "line [inner line]" ] || fail "file: $(row 21)"
}
keys Enter
[ "$(wait_exit)" = 0 ] || fail "exit code"

# 2. The long-named file opens through its alias.
start
wait_for "WELCOM~1.ANS" && choose_row "$(row_of 'WELCOM~1.ANS')"
wait_for "picked [" && {
  row 20 | grep -qF '\WELCOM~1.ANS]' || fail "alias path: $(row 20)"
  [ "$(row 21)" = "line [welcome line]" ] || fail "alias file: $(row 21)"
}
keys Enter

# 3. Esc after walking down: nothing chosen.
start
wait_for "SUBDIR~1\\" && choose_row "$(row_of 'SUBDIR~1\')"
wait_for "INNER   .TXT" && keys Escape
wait_for "picked [" && {
  [ "$(row 20)" = "picked []" ] || fail "Esc: $(row 20)"
}
keys Enter
[ "$(wait_exit)" = 0 ] || fail "exit code after Esc"

[ $failures -eq 0 ] && echo "picker_tmux: all checks passed"
exit $((failures > 0))
