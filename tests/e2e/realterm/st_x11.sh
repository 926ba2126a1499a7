#!/usr/bin/env bash
# kro in a real st (simple X terminal) under a private X server, typed at
# with X key events: the pause prompt's colours as the window shows them
# (pixels of a screenshot: st cannot report its cells), the bottom-right
# cell included (st's terminfo cannot turn auto-wrap off), and the end.
# Usage: st_x11.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/tmux.bash"
source "$here/../lib/x11.bash"
need_program kro "$@"; kro=$bin
st=$(command -v st || command -v stterm)
need_x11 st "${st:-st}"
use_tmux st$$ unused
checked_faults=bottom-right-cell
start_x
cp "$(cd "$here/../../../samples" && pwd)/WELCOME.BBS" "$work/"

# A 25-row st in its own TERM (st-256color), a font without smoothing so
# that a cell shows exactly its two colours; 2 pixels of margin.
open_terminal 80 25 2 "$st" -g 80x25 -f "DejaVu Sans Mono:pixelsize=12:antialias=false" -e
xrun "clear; '$kro' WELCOME.BBS; echo \$? > exit"
# The prompt is up once the bottom row's first cell is blue.
for _ in $(seq 50); do
  read -r bg _ < <(cell_colours 25 1)
  near "$bg" $BLUE && break
  sleep 0.2
done
sleep 0.3
if near "$bg" $BLUE; then check_prompt_pixels "st" "" bottom-right-cell
else fail "no blue prompt row in st (the first cell shows $bg)"; fi
xkey s; sleep 0.3; xkey Return; sleep 0.3; xkey Return; sleep 0.3; xkey Return
for _ in $(seq 50); do [ -s "$work/exit" ] && break; sleep 0.1; done
[ "$(cat "$work/exit" 2>/dev/null)" = 0 ] || fail "kro in st: no exit 0 after the end prompts"
read -r bg _ < <(cell_colours 25 1)
near "$bg" 000000 || fail "st: the bottom row still shows $bg after the end"
close_terminal
finish
