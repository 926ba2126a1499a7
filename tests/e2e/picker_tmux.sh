#!/usr/bin/env bash
# The file picker in a real terminal (tmux), through a small demo program:
# host names as DOS shows them (upper case, long names as aliases, no
# dot-files), a window just tall enough or " more ", End, walking down into
# a subdirectory with a long name and back up through "..", the chosen file
# opened through its padded path, the highlight's colour, Esc, and a large
# directory emptied down to a few files.
# Usage: picker_tmux.sh BUILD_DIR
set -u
export LC_ALL=C.UTF-8  # columns counted in characters
source "$(dirname "$0")/lib/tmux.bash"
need_program pickdemo "$@"
use_tmux picker picker$$

# Starts the demo in the test directory, in 24-bit colour.
start() {
  start_program 25 "cd '$work/bbs' && TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 '$bin' $*"
}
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
  row_colours 4 |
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

# 4. A directory of 6000 files emptied down to three: those three and "..",
# each once under its own name, in a window just tall enough.
mkdir -p "$work/emptied"
(cd "$work/emptied" && touch f{0001..6000}.txt &&
  find . -name 'f*.txt' ! -name f0007.txt ! -name f3000.txt ! -name f5999.txt -delete)
start "'$work/emptied/*.*'"
wait_for "F0007   .TXT" && {
  for r in 4 5 6 7; do
    case "$(cells "$r" 12 12)" in
      "F0007   .TXT" | "F3000   .TXT" | "F5999   .TXT" | '..\'*) ;;
      *) fail "emptied directory, row $r: $(row "$r")" ;;
    esac
  done
  [ "$(cells 8 10 1)" = "└" ] || fail "four entries, six rows: $(row 8)"
  screen | grep -qF "~" && fail "an alias for a file that is not there: $(screen)"
}
keys Escape
wait_for "picked [" && keys Enter
[ "$(wait_exit)" = 0 ] || fail "exit code in the emptied directory"

finish
