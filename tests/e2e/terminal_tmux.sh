#!/usr/bin/env bash
# The terminal backend in a real terminal (tmux), driving the termdemo test
# program from a shell: glyphs, colours (256 and 24-bit), blink, the cursor,
# keys, the mouse, the viewport of a 24-row terminal, resizing, and the
# terminal given back after a normal exit, Ctrl-C ("^C" alone), SIGTERM and
# SIGTSTP.
# Usage: terminal_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program termdemo "$@"
use_tmux term$$ term

# A fresh shell in an 80 x rows pane.
shell() {
  open_session "${1:-25}" "env PS1='$ ' bash --norc --noprofile"
  tmux_private set-option -t "$session" status off
  sleep 0.3
}
# Runs the demo from the shell with the given environment words.
demo() {
  keys -l "clear; stty -g > $work/before; env $* '$bin'; echo exit=\$?; stty -g > $work/after"
  keys Enter
  wait_for "bottom row 25" "the demo started"
}
demo_pid() { pgrep -P "$(pane_flag pane_pid)" -f "$bin" | head -1; }
expect_given_back() {  # after the demo ended: $1 exit code
  wait_for "exit=$1" "exit code" || return
  sleep 0.2
  cmp -s "$work/before" "$work/after" || fail "stty settings differ after exit $1"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "alternate screen still on after exit $1"
  [ "$(pane_flag mouse_any_flag)" = 0 ] || fail "mouse reports still on after exit $1"
  [ "$(pane_flag cursor_flag)" = 1 ] || fail "cursor hidden after exit $1"
  [ "$(pane_flag wrap_flag)" = 1 ] || fail "line wrap off after exit $1"
  [ "$(pane_flag keypad_cursor_flag)" = 0 ] || fail "keypad mode left on after exit $1"
}

# 1. Glyphs, colours, blink, cursor, keys and a normal exit.
shell 25
demo TERM=xterm-256color
screen | grep -qF '☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼' || fail "control-code glyphs"
screen | grep -qF '`abcdefghijklmnopqrstuvwxyz{|}~⌂' || fail "ASCII and the house"
screen | grep -qF '░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' || fail "box drawing"
screen | grep -qF 'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■' || fail "greek and maths"
screen_colours | grep -q $'38;5;130m6' || fail "brown as 256-colour 130"
screen_colours | grep -q $'38;5;19m1' || fail "blue as 256-colour 19"
screen_colours | grep -q $'\e\[5m\|;5m\|\[5;' || fail "no blink attribute"
[ "$(pane_flag alternate_on)" = 1 ] || fail "alternate screen not on while running"
[ "$(pane_flag mouse_any_flag)" = 1 ] || fail "mouse any-motion reports not on"
[ "$(pane_flag wrap_flag)" = 0 ] || fail "line wrap not off while running"
[ "$(pane_flag cursor_x),$(pane_flag cursor_y),$(pane_flag cursor_flag)" = "9,14,1" ] || fail "cursor not at 10,15 and visible"
keys h; sleep 0.3
[ "$(pane_flag cursor_flag)" = 0 ] || fail "hidden cursor still shown"
keys n; sleep 0.3
[ "$(pane_flag cursor_flag)" = 1 ] || fail "normal cursor not shown"
check_key() {  # tmux key name(s), expected "key C S"
  keys "${@:1:$#-1}"
  wait_for "${!#}" "after sending $1"
}
check_key F1 "key 0 59"
check_key F10 "key 0 68"
check_key F12 "key 0 134"
check_key S-F1 "key 0 84"
check_key C-F1 "key 0 94"
check_key Up "key 0 72"
check_key C-Left "key 0 115"
check_key C-Right "key 0 116"
check_key Home "key 0 71"
check_key C-Home "key 0 119"
check_key End "key 0 79"
check_key NPage "key 0 81"
check_key C-PPage "key 0 132"
check_key IC "key 0 82"
check_key DC "key 0 83"
check_key BTab "key 0 15"
check_key M-a "key 0 30"
check_key Escape "key 27 0"
check_key BSpace "key 8 0"
check_key Enter "key 13 0"
check_key -l "é" "key 130 0"
check_key -l "░" "key 176 0"

# 2. The mouse: movement counts from where the pointer was at the park.
keys p
wait_for "key 112 0"
keys -l $'\e[<35;50;20M'; sleep 0.2
keys -l $'\e[<35;50;23M'
wait_for "mouse 16 40 0" "three rows down from the park cell"
keys -l $'\e[<0;50;23M'
wait_for "mouse 16 40 1" "left button down"
keys -l $'\e[<0;50;23m'
wait_for "mouse 16 40 0" "left button up"
keys -l $'\e[<64;50;23M'
wait_for "mouse 14 40 0" "wheel up: two rows"
keys q
expect_given_back 0

# 3. The usage text stays on the normal screen after the end.
demo TERM=xterm-256color
keys u
expect_given_back 0
screen | grep -qF "usage: termdemo   (a test program)" || fail "final screen not printed"
screen | grep -qF "  ends here" || fail "final screen's second row"

# 4. Ctrl-C: the shell's screen back with "^C" alone below it, exit code
# 255; nothing of the program's last screen.
demo TERM=xterm-256color
keys l
wait_for "LAST"
keys C-c
expect_given_back 255
[ "$(screen | grep -v '^$' | head -2)" = $'^C\nexit=255' ] || {
  fail "Ctrl-C: not ^C alone after the shell's screen"; screen | sed 's/^/  | /'; }
screen | grep -qF "LAST" && fail "Ctrl-C: the program's last screen printed into the shell"

# 5. SIGTERM: terminal given back, exit code 143.
demo TERM=xterm-256color COLORTERM=truecolor
screen_colours | grep -q '38;2;170;85;0m6' || fail "brown as 24-bit AA5500"
kill -TERM "$(demo_pid)"
expect_given_back 143

# 5b. SIGHUP and SIGQUIT end with 128 + the signal; a fatal signal restores,
# then takes its default action.
for sig in HUP:129 QUIT:131 SEGV:139; do
  demo TERM=xterm-256color
  kill -"${sig%%:*}" "$(demo_pid)"
  expect_given_back "${sig##*:}"
done

# 6. SIGTSTP gives the terminal back; fg takes it again and redraws.
demo TERM=xterm-256color
kill -TSTP "$(demo_pid)"
wait_for "Stopped" "job control"
[ "$(pane_flag alternate_on)" = 0 ] || fail "alternate screen still on while stopped"
[ "$(pane_flag mouse_any_flag)" = 0 ] || fail "mouse reports still on while stopped"
keys -l "fg"; keys Enter
wait_for "bottom row 25" "redrawn after fg"
[ "$(pane_flag alternate_on)" = 1 ] || fail "alternate screen not on again after fg"
screen | grep -qF '░▒▓│' || fail "screen not redrawn after fg"
keys q
sleep 0.5  # (the shell skips the rest of a command line whose job stopped)
[ "$(pane_flag alternate_on)" = 0 ] || fail "alternate screen still on after the resumed demo ended"
[ "$(pane_flag mouse_any_flag)" = 0 ] || fail "mouse reports still on after the resumed demo ended"
[ -n "$(demo_pid)" ] && fail "the resumed demo did not end"

# 6b. Any other exit code comes back.
demo TERM=xterm-256color
keys x
expect_given_back 3

# 7. A 24-row terminal shows the bottom rows; resizing redraws.
shell 24
demo TERM=xterm-256color
[ "$(row 24)" = "bottom row 25" ] || fail "bottom row not on the last terminal row"
keys l
wait_for "LAST"
[ "$(row 24)" = "LAST" ] || fail "LAST not on the bottom row"
tmux_private resize-window -t "$session" -x 60 -y 20; sleep 0.5
[ "$(row 20)" = "LAST" ] || fail "LAST not on the bottom row at 60x20"
tmux_private resize-window -t "$session" -x 80 -y 30; sleep 0.5
[ "$(row 1)" = "line 7" ] || fail "enlarged terminal does not show the whole screen"
[ "$(row 25)" = "LAST" ] || fail "PC row 25 not at row 25 of a taller terminal"
keys q
expect_given_back 0

# 8. The 8x8 font: 50 rows on a 50-row terminal, 25 where it cannot grow.
shell 50
demo TERM=xterm-256color
keys v
wait_for "rows 50"
wait_for "8x8 bottom"
keys q
expect_given_back 0
shell 25
demo TERM=tmux-256color
keys v
wait_for "8x8 bottom"
screen | grep -qF "rows" && fail "row 30 shown on a 25-row screen"
keys q
expect_given_back 0

# 9. No terminal, or one terminfo cannot drive: a message and exit code 1.
setsid "$bin" </dev/null >"$work/out" 2>"$work/err"; code=$?
[ "$code" = 1 ] || fail "without a terminal: exit $code"
[ "$(wc -l <"$work/err")" = 1 ] || fail "without a terminal: not one line on stderr"
grep -q "/dev/tty" "$work/err" || fail "without a terminal: message $(cat "$work/err")"
keys -l "clear; TERM=dumb '$bin' 2>$work/err2; echo exit=\$?"; keys Enter
wait_for "exit=1" "TERM=dumb"
grep -q "dumb" "$work/err2" || fail "TERM=dumb message"

finish
