#!/usr/bin/env bash
# kro, peltravo and the terminal demo in urxvt (rxvt-unicode, its own TERM
# rxvt-unicode-256color) under a private X server, typed at with X key and
# mouse events and read by pixel (lib/x11.bash's check_terminal): the pause
# prompt's cells and colours, the 80th cell, keys in the form and the demo
# (Ctrl-arrows among them), the wheel and a move after it (urxvt keeps the
# wheel bit in its motion reports), the shell after the end.
# Usage: urxvt_x11.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/tmux.bash"
source "$here/../lib/x11.bash"
need_program kro "$@"; kro=$bin
need_program peltravo "$@"; pel=$bin
need_program termdemo "$@"; demo=$bin
need_x11 urxvt urxvt
use_tmux urxvt$$ unused
start_x
samples=$(cd "$here/../../../samples" && pwd)

# 80x25 cells of the X font 6x13, no scrollbar, no border.
open_terminal 80 25 0 urxvt -geometry 80x25 +sb -b 0 -w 0 -fn 6x13 -e
check_terminal urxvt
close_terminal
finish
