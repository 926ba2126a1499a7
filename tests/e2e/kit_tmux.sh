#!/usr/bin/env bash
# The window stack, input and field editor in a real terminal (tmux), through
# kitdemo: a double frame with a light-shade shadow in the right glyphs and
# colours (also when opened with the animation), mouse reports (SGR
# sequences) arriving as the expected key pairs, a field edited, and the
# window closed leaving the background as it was. Usage: kit_tmux.sh BUILD_DIR
set -u
export LC_ALL=C.UTF-8  # glyphs come back as UTF-8; ${line:i:n} counts characters
unset COLORTERM        # 256-colour sequences
source "$(dirname "$0")/lib/tmux.bash"
need_program kitdemo "$@"
use_tmux kit kit$$

start() { start_program 25 "TERM=xterm-256color '$bin' $*"; }
# Sends the SGR mouse report ESC [ < $1 and gives it time to arrive.
mouse() { keys -l $'\e[<'"$1"; sleep 0.2; }
# $1 repeated $2 times.
repeat() { printf "%${2}s" '' | sed "s/ /$1/g"; }

check_window() {
  [ "$(cells 5 10 1)" = "╔" ] || fail "top-left corner: $(cells 5 10 1)"
  [ "$(cells 5 69 1)" = "╗" ] || fail "top-right corner"
  [ "$(cells 10 10 1)" = "╚" ] || fail "bottom-left corner"
  [ "$(cells 10 69 1)" = "╝" ] || fail "bottom-right corner"
  [ "$(cells 5 11 24)" = "$(repeat ═ 24)" ] || fail "top edge"
  [ "$(cells 5 35 10)" = " Kit demo " ] || fail "centred title: $(cells 5 30 20)"
  [ "$(cells 10 60 8)" = " q ends " ] || fail "bottom-right title"
  [ "$(cells 7 10 1)$(cells 7 69 1)" = "║║" ] || fail "sides"
  [ "$(cells 6 11 36)" = "e edits a field, c closes the window" ] || fail "text inside"
  for r in 6 7 8 9 10 11; do
    [ "$(cells $r 70 2)" = "░░" ] || fail "side shadow on row $r: $(cells $r 68 6)"
    [ "$(cells $r 72 1)" = "▒" ] || fail "background right of the shadow on row $r"
  done
  [ "$(cells 11 12 60)" = "$(repeat ░ 60)" ] || fail "bottom shadow"
  [ "$(cells 11 10 2)" = "▒▒" ] || fail "background left of the bottom shadow"
  [ "$(cells 4 10 62)" = "$(repeat ▒ 62)" ] || fail "row above the window"
  local colours
  colours=$(screen_colours)
  # yellow frame, dark grey shadow on black
  grep -qF $'\e[38;5;227m╔' <<<"$colours" || fail "frame not yellow"
  grep -qF $'\e[38;5;240m\e[48;5;16m░░' <<<"$colours" || fail "shadow colours"
}

# 1. The window, then the mouse.
start
wait_for " Kit demo " && check_window
mouse "35;50;20M"                  # the first report after the park: no move
mouse "35;50;23M"; wait_for "key 0 80" "three rows down"
mouse "0;50;23M"; mouse "0;50;23m"; wait_for "key 13 0" "left click"
mouse "64;50;23M"; wait_for "key 0 72" "wheel up"
mouse "65;50;23M"; wait_for "key 0 80" "wheel down"
mouse "2;50;23M"; mouse "2;50;23m"; wait_for "key 27 0" "right click"
mouse "35;60;23M"; wait_for "key 0 77" "ten columns right"
mouse "35;40;23M"; wait_for "key 0 75" "ten columns left"
# 2. A field: the old text replaced, ended with Enter.
keys e
keys -l abc
keys Enter
wait_for "field [abc       ] exit 1"
[ "$(cells 8 12 10)" = "abc       " ] || fail "field on the screen: $(cells 8 10 14)"
# 3. Closing gives the background back.
keys c
wait_for "key 99 0"
[ "$(cells 5 1 80)" = "$(repeat ▒ 80)" ] || fail "row 5 not restored"
[ "$(cells 11 1 80)" = "$(repeat ▒ 80)" ] || fail "row 11 not restored"
keys q
code=$(wait_exit)
[ "$code" = 0 ] || fail "exit code $code"

# 4. Opened with the animation: the same window in the end.
start explode
wait_for " Kit demo " && check_window
keys q
code=$(wait_exit)
[ "$code" = 0 ] || fail "exit code $code after the animation"

finish
