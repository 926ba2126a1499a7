#!/usr/bin/env bash
# kro, peltravo and the terminal demo in PuTTY's own terminal (pterm) with
# its defaults (TERM=xterm) under a private X server, typed at with X key
# and mouse events and read by pixel (lib/x11.bash's check_terminal): the
# pause prompt's cells and colours, the 80th cell, keys in the form and the
# demo (Ctrl-arrows among them), the wheel, the shell after the end.
# PuTTY shows blinking text as a bright background unless its "blinking
# text" setting is on; it reports no pointer motion without a button.
# Usage: pterm_x11.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/tmux.bash"
source "$here/../lib/x11.bash"
need_program kro "$@"; kro=$bin
need_program peltravo "$@"; pel=$bin
need_program termdemo "$@"; demo=$bin
need_x11 pterm pterm
use_tmux pterm$$ unused
start_x
samples=$(cd "$here/../../../samples" && pwd)

# 80x25 cells of the X font 6x13, no scrollbar: one pixel of border.
open_terminal 80 25 1 pterm -geometry 80x25 +sb -fn server:6x13 -e
blink_bright=1 \
  no_motion="PuTTY reports no pointer motion without a button" check_terminal pterm
close_terminal
finish
