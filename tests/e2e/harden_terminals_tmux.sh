#!/usr/bin/env bash
# kro and peltravo on the terminal types and sizes users have: TERM
# xterm-256color, xterm, screen, tmux-256color, linux, vt100 (no colour: the
# monochrome mode) and dumb (a clear message and exit code 1); terminals of
# 80x24, 80x25, 132x50 and 40x12; resizes while a window is open and while
# paging. Each run ends normally and leaves the terminal sane.
# Usage: harden_terminals_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"; kro=$bin
need_program peltravo "$@"; pel=$bin
use_tmux hterm$$ h
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
cp "$samples/LONG.BBS" "$work/"

# kro from its first pause to the end: Stop, the end prompt, "N", the banner.
kro_stop() {
  keys S; wait_for "Stopped at" "$1: Stop" || return
  keys Enter; wait_for "View Another?" "$1: View Another" || return
  keys Enter; wait_for "Preview every" "$1: closing banner" || return
  keys Enter
}
# peltravo's form to its end: Esc, the abort window, a key.
pel_abort() {
  keys Escape; wait_for "Press any key" "$1: abort window" || return
  keys x
}

# 1. Terminal types, each in an 80x25 pane.
for term in xterm-256color xterm screen tmux-256color linux vt100; do
  open_shell 80 25 "$term"
  shell_run "'$kro' LONG.BBS"
  wait_for "PAUSED" "kro on $term" && {
    [ "$(screen | sed -n 25p | grep -c 'ontinue')" = 1 ] || fail "kro on $term: prompt not on row 25"
    if [ "$term" = vt100 ]; then
      # No colour: nothing but bold, underline, blink and reverse video
      # (39 and 49, the default colours, are tmux's own resets).
      screen_colours | grep -qE $'\e\\[([0-9;]*;)?(3[0-8]|4[0-8]|9[0-7]|10[0-7])[;m]' &&
        fail "kro on vt100: colours sent to a terminal without them"
      screen_colours | sed -n 25p | grep -qE $'\e\\[([0-9;]*;)?1[;m]' || fail "kro on vt100: prompt not bold"
    else
      screen_colours | grep -qE $'\e\\[[0-9;]*(3[0-7]|9[0-7]|38;)' || fail "kro on $term: no colour"
    fi
    kro_stop "kro on $term"
  }
  given_back "kro on $term" 0
  shell_run "'$pel' term.cfg"
  wait_for "DOES NOT exist" "peltravo on $term" && { keys x; wait_for "F1=Save" && pel_abort "peltravo on $term"; }
  given_back "peltravo on $term" 0
done
# dumb: a message naming the terminal type, exit code 1, no screen taken.
open_shell 80 25 dumb
shell_run "'$kro' LONG.BBS 2> err"
given_back "kro on dumb" 1
grep -q "dumb" "$work/err" || fail "kro on dumb: message \"$(cat "$work/err")\""
[ "$(wc -l < "$work/err")" = 1 ] || fail "kro on dumb: not one line of message"

# 2. Sizes: the pause prompt is reached and answered; the 43/50-line screen
# on a 50-row terminal; the end is normal.
for size in 80x24 80x25 132x50 40x12; do
  open_shell "${size%x*}" "${size#*x}"
  shell_run "'$kro' LONG.BBS"
  wait_for "ontinue" "kro at $size" && kro_stop "kro at $size"
  given_back "kro at $size" 0
done
open_shell 132 50
shell_run "'$kro' LONG.BBS /V"
wait_for "PAUSED" "kro /V at 132x50" && {
  screen | sed -n 50p | grep -qF "PAUSED" || fail "kro /V at 132x50: prompt not on row 50"
  kro_stop "kro /V at 132x50"
}
given_back "kro /V at 132x50" 0
open_shell 40 12
shell_run "'$pel' small.cfg"
wait_for "DOES NOT exist" "peltravo at 40x12" && { keys x; sleep 0.5; pel_abort "peltravo at 40x12"; }
given_back "peltravo at 40x12" 0

# 3. Resizes while paging and while a window is open: the screen is drawn
# again at each size and the program goes on.
open_shell 80 25
shell_run "'$kro' LONG.BBS"
wait_for "PAUSED" "kro before resizing" && {
  for size in 100x30 60x20 40x12 80x25; do
    tmux_private resize-window -t "$session" -x "${size%x*}" -y "${size#*x}"; sleep 0.4
  done
  screen | sed -n 25p | grep -qF "PAUSED" || fail "kro: prompt not drawn again after resizing"
  screen | grep -qF "Line 002" || fail "kro: page not drawn again after resizing"
  keys C; wait_for "Line 025" "kro: the next page after resizing" && kro_stop "kro after resizing"
}
given_back "kro resized while paging" 0
shell_run "'$pel' resize.cfg"
wait_for "DOES NOT exist" "peltravo before resizing" && {
  keys x; wait_for "F1=Save"
  for size in 132x50 50x15 80x24 80x25; do
    tmux_private resize-window -t "$session" -x "${size%x*}" -y "${size#*x}"; sleep 0.4
  done
  screen | grep -qF "F1=Save" || fail "peltravo: form not drawn again after resizing"
  screen | grep -qF "Path\\Name of Log" || fail "peltravo: labels not drawn again after resizing"
  keys -l "abc"; sleep 0.3
  screen | grep -qF "ABC" || fail "peltravo: typing after resizing"
  keys F1
}
given_back "peltravo resized with its form open" 0
[ -f "$work/RESIZE.CFG" ] && head -1 "$work/RESIZE.CFG" | grep -q "^ABC" || fail "peltravo: save after resizing"

finish
