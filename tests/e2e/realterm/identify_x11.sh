#!/usr/bin/env bash
# Terminals that say only "xterm" (PuTTY's pterm, mlterm, an xterm whose
# XTERM_VERSION is not passed on, as over ssh), under a private X server:
# the programs ask the terminal who it is, and the PC's brown and blue show
# as themselves (by pixel), not as the 8-colour olive and blue; and in
# pterm, PuTTY's Ctrl-Left and Ctrl-Right (X key events) move to the start
# and the end of a field's text under TERM=xterm and TERM=putty-256color.
# Each terminal is skipped with a message where it is not installed.
# Usage: identify_x11.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/tmux.bash"
source "$here/../lib/x11.bash"
need_program peltravo "$@"; pel=$bin
need_program termdemo "$@"; demo=$bin
need_x11 "terminal identification" xterm
use_tmux identify$$ unused
start_x

# The demo's brown (row 11, column 16) and blue (column 11) cells by pixel;
# $1 names the terminal. The demo runs with the terminal's own variables
# taken away, as ssh leaves them behind.
check_colours() {
  xrun "clear; env -u XTERM_VERSION -u MLTERM -u VTE_VERSION -u KONSOLE_VERSION TERM=xterm '$demo'; echo exit=\$?"
  sleep 2.5
  import -window "$win" "$work/shot.png" 2>/dev/null
  local brown blue
  read -r brown _ < <(cell_colours_in "$work/shot.png" 11 16)
  read -r blue _ < <(cell_colours_in "$work/shot.png" 11 11)
  near "$brown" $BROWN || fail "$1, TERM=xterm: brown shows as $brown"
  near "$blue" $BLUE || fail "$1, TERM=xterm: blue shows as $blue"
  xkey q
  sleep 0.5
}

open_terminal 80 25 0 xterm -geometry 80x25 -b 0 -fn 6x13 -e && check_colours xterm

if command -v mlterm >/dev/null; then
  open_terminal 80 25 0 mlterm --sb=false -g 80x25 -e && check_colours mlterm
else
  echo "mlterm not installed: its checks skipped"
fi

command -v pterm >/dev/null || { echo "pterm not installed: its checks skipped"; close_terminal; finish; exit; }
open_terminal 80 25 0 pterm -geometry 80x25 -e && check_colours pterm
# abcd, Left, Left, Ins, x, Ctrl-Left, y, Ctrl-Right, z, Backspace, Left,
# Del in a new file's first field saves YABXC (the editor writes upper case).
n=0
for term in xterm putty-256color; do
  n=$((n + 1))
  xrun "clear; TERM=$term '$pel' P$n.CFG; echo exit=\$?"
  sleep 1.5
  xkey space
  sleep 0.5
  xtype abcd; xkey Left Left Insert; xtype x; xkey ctrl+Left; xtype y; xkey ctrl+Right; xtype z
  xkey BackSpace Left Delete
  sleep 0.3
  xkey F1
  sleep 1
  got=$(sed -n 1p "$work/P$n.CFG" 2>/dev/null | tr -d '\r' | sed 's/ *$//')
  [ "$got" = YABXC ] || fail "pterm, TERM=$term: PuTTY's Ctrl-arrows saved [$got], wanted [YABXC]"
done
close_terminal
finish
