#!/usr/bin/env bash
# The terminal's last cells in a real terminal (tmux): the pause and stop
# prompts' rows are blue to the 80th column, the bottom-right cell included,
# under every TERM a tmux pane is given (tmux-256color and screen have no
# way to turn wrapping off, so that cell is put in by insertion) and nothing
# scrolls; the same inside GNU screen; and after the 50-line screen a 25-line view leaves no stale rows
# below it on a 50-row terminal.
# Usage: corner_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"
use_tmux corner corner$$
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
cp "$samples/LONG.BBS" "$work/"

# Row $1's columns 79 and 80 are alike (a blank in the prompt's colours),
# their background is the one of column 1, and it is not the default.
check_last_cells() {
  local table c1 c79 c80
  table=$(cell_table "$1")
  c1=$(sed -n 1p <<<"$table" | cut -f4)
  c79=$(sed -n 79p <<<"$table" | cut -f2-)
  c80=$(sed -n 80p <<<"$table" | cut -f2-)
  [ "$c80" = "$c79" ] || fail "$2: column 80 is '$c80', column 79 '$c79'"
  [ "$(cut -f3 <<<"$c80")" = "$c1" ] || fail "$2: column 80's background is not the row's ($c1)"
  case $c1 in default | unwritten) fail "$2: the row has no background colour" ;; esac
}

for term in tmux-256color screen screen-256color st-256color xterm-256color xterm; do
  start_program 25 "cd '$work' && TERM=$term COLORTERM= LANG=C.UTF-8 '$bin' LONG.BBS"
  wait_for "PAUSED" "pause on $term" || continue
  check_last_cells 25 "pause prompt on $term"
  [ "$(row 1)" = "A long bulletin: it stops at every screenful." ] || fail "$term: the screen scrolled: row 1 is '$(row 1)'"
  keys S
  wait_for "Stopped at your request" "stop on $term" && check_last_cells 25 "stop prompt on $term"
  keys Enter; wait_for "View Another?" "View Another on $term" || continue
  keys Enter; wait_for "Preview every" "closing banner on $term" && keys Enter
  code=$(wait_exit)
  [ "$code" = 0 ] || fail "$term: exit code $code"
done

# GNU screen in the pane, kro inside it under screen's own TERM: screen
# draws its window onto tmux, so what tmux shows is what screen got.
if command -v screen >/dev/null; then
  mkdir -m 700 "$work/screendir"
  printf 'startup_message off\nhardstatus off\n' > "$work/screenrc"
  start_program 25 "cd '$work' && SCREENDIR='$work/screendir' screen -c '$work/screenrc' -S corner$$ env LANG=C.UTF-8 '$bin' LONG.BBS"
  if wait_for "PAUSED" "pause in GNU screen"; then
    check_last_cells 25 "pause prompt in GNU screen"
    [ "$(row 1)" = "A long bulletin: it stops at every screenful." ] || fail "GNU screen: the screen scrolled"
    keys S; wait_for "Stopped at your request" && keys Enter
    wait_for "View Another?" && keys Enter
    wait_for "Preview every" && keys Enter
    code=$(wait_exit)
    [ "$code" = 0 ] || fail "GNU screen: exit code $code"
  fi
else
  echo "GNU screen not installed: its check skipped"
fi

# From the 50-line screen back to 25 lines on a 50-row terminal: the first
# view on 50 lines, View Another, then a view on 25 lines; rows 26-50 must
# be empty (the dialog's credit line on row 50 stayed there once).
printf 'Hello from B\r\n' > "$work/B.TXT"
start_program 50 "cd '$work' && TERM=xterm-256color LANG=C.UTF-8 '$bin'"
if wait_for "File/Display Options" "the dialog on 50 rows"; then
  keys v Enter; wait_for "*.*" && keys -l "LONG.BBS" && keys Enter
  wait_for "LONG    .BBS" "the picker" && keys Enter
  wait_for "PAUSED" "the 50-line view" && keys S
  wait_for "Stopped at your request" && keys Enter
  wait_for "View Another?" && keys y Enter
  wait_for "File/Display Options" "the dialog again" && {
    keys Enter; wait_for "*.*" && keys -l "B.TXT" && keys Enter
    wait_for "B       .TXT" "the picker again" && keys Enter
  }
  if wait_for "End Of File - Press <Enter>" "the 25-line view"; then
    [ -z "$(screen | sed -n '26,50p' | tr -d ' \n')" ] ||
      fail "rows under the 25-line view are not empty: $(screen | sed -n '26,50p' | grep -v '^ *$' | head -3)"
    keys Enter; wait_for "View Another?" && keys Enter
    wait_for "Preview every" && keys Enter
  fi
  code=$(wait_exit)
  [ "$code" = 0 ] || fail "50 to 25 lines: exit code $code"
fi

finish
