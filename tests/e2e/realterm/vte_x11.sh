#!/usr/bin/env bash
# kro, peltravo and the terminal demo in a VTE terminal (xfce4-terminal, TERM
# xterm-256color and VTE_VERSION) under a private X server, typed at with X
# key and mouse events and read by pixel (lib/x11.bash's check_terminal):
# the pause prompt's cells and colours, the 80th cell, keys in the form and
# the demo (Ctrl-arrows among them), the wheel and a move after it, the
# shell after the end. Its own settings: no menu bar or scroll bar, and F1
# and F10 left to the program (by default xfce4-terminal opens its manual
# on F1 and its menu on F10; the README says so).
# Usage: vte_x11.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/tmux.bash"
source "$here/../lib/x11.bash"
need_program kro "$@"; kro=$bin
need_program peltravo "$@"; pel=$bin
need_program termdemo "$@"; demo=$bin
need_x11 "VTE (xfce4-terminal)" xfce4-terminal
use_tmux vte$$ unused
start_x
samples=$(cd "$here/../../../samples" && pwd)
sharp_fonts
mkdir -p "$work/config/xfce4/terminal"
cat > "$work/config/xfce4/terminal/terminalrc" <<'RC'
[Configuration]
ShortcutsNoHelpkey=TRUE
ShortcutsNoMenukey=TRUE
ShortcutsNoMnemonics=TRUE
MiscMenubarDefault=FALSE
ScrollingBar=TERMINAL_SCROLLBAR_NONE
RC

# 80x25 cells of DejaVu Sans Mono 9 (7x15 pixels), one pixel of border; its
# own instance, not a window of a running one.
XDG_CONFIG_HOME=$work/config open_terminal 80 25 1 xfce4-terminal --disable-server --geometry 80x25 \
  --hide-menubar --hide-toolbar --hide-scrollbar --font="DejaVu Sans Mono 9" -x
check_terminal VTE
close_terminal
finish
