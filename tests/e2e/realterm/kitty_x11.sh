#!/usr/bin/env bash
# kro, peltravo and the terminal demo in kitty (its own TERM xterm-kitty)
# under a private X server, drawn by Mesa's software OpenGL, typed at with X
# key and mouse events and read by pixel (lib/x11.bash's check_terminal):
# the pause prompt's cells and colours, the 80th cell, keys in the form and
# the demo (Ctrl-arrows among them), the wheel and a move after it, the
# shell after the end. kitty smooths its fonts whatever fontconfig says: a
# large font leaves each glyph enough pixels of its own colour.
# Usage: kitty_x11.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/tmux.bash"
source "$here/../lib/x11.bash"
need_program kro "$@"; kro=$bin
need_program peltravo "$@"; pel=$bin
need_program termdemo "$@"; demo=$bin
need_x11 kitty kitty
use_tmux kitty$$ unused
start_x
samples=$(cd "$here/../../../samples" && pwd)

export LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$work/config/kitty"  # no user configuration
XDG_CONFIG_HOME=$work/config open_terminal 80 25 0 kitty -o font_size=18 -o window_padding_width=0 \
  -o remember_window_size=no -o initial_window_width=80c -o initial_window_height=25c \
  -o confirm_os_window_close=0
if [ -z "${win:-}" ]; then
  echo "kitty opened no window under Xvfb (it needs OpenGL 3.3): kitty checks skipped"
  finish
  exit 0
fi
check_terminal kitty
close_terminal
finish
