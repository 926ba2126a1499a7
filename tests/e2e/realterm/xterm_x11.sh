#!/usr/bin/env bash
# kro, peltravo and the terminal demo in a real xterm under a private X
# server, driven with X key and mouse events (xdotool) as a person would:
# the pause prompt's colours as the window shows them (pixels of a
# screenshot) under TERM=xterm-256color and under xterm's own TERM=xterm,
# the keys, quick clicks in the file picker and the editor, the wheel, the
# shell's screen and modes after the end, the window grown to 25 (50)
# rows and shrunk back with the shell's lines all there, shrunk on Ctrl-Z
# and grown again after fg, Ctrl-Z in the form, and the bright backgrounds
# of kro --ice by pixel.
# Usage: xterm_x11.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/tmux.bash"
source "$here/../lib/x11.bash"
need_program kro "$@"; kro=$bin
need_program peltravo "$@"; pel=$bin
need_program termdemo "$@"; demo=$bin
need_x11 xterm xterm
use_tmux xterm$$ unused
checked_faults="xterm-colours quick-clicks grow-shrink"
start_x
xterm_print_options
samples=$(cd "$here/../../../samples" && pwd)
cp "$samples/WELCOME.BBS" "$samples/LONG.BBS" "$work/"
printf 'a short bulletin\r\n' > "$work/SHORT.BBS"
mkdir "$work/pick" && printf 'picked by a click\r\n' > "$work/pick/A.BBS"

# An xterm of 80 x $1 cells (6 x 13 pixels each, no margin); more xterm
# options after it.
xterm_window() {
  local r=$1; shift
  open_terminal 80 "$r" 0 xterm -geometry "80x$r" -b 0 -fn 6x13 "${xterm_print[@]}" "$@" -e
}
# The DEC private modes the shell's terminal has now, one "MODE;STATE" a
# line, into $work/$1 (DECRQM: alternate screens, mouse reports, cursor
# shown, auto-wrap, cursor keys, keypad).
cat > "$work/modes.sh" <<'EOF'
old=$(stty -g); stty -icanon -echo min 0 time 10
for m in 1049 1047 47 1000 1002 1003 1006 25 7 1 66; do
  printf '\e[?%s$p' "$m" >/dev/tty; IFS= read -r -d y reply </dev/tty
  reply=${reply#*\?}; echo "${reply%\$}"
done > "$1"
stty "$old"; echo "modes taken"
EOF
modes() {
  xrun "clear; bash modes.sh $1"
  xwait "modes taken" "the modes ($1)"
}

# 1. The pause prompt by pixel under both TERMs; then the end, and the
# shell's screen and modes as before.
for term in xterm-256color xterm; do
  xterm_window 25 -xrm "XTerm*termName: $term"
  fault=; [ $term = xterm ] && fault=xterm-colours
  modes before
  xrun "clear; echo shell line one; echo shell line two; '$kro' WELCOME.BBS; echo exit=\$?"
  xwait "PAUSED" "kro under TERM=$term" && check_prompt_pixels "TERM=$term" "$fault"
  xkey s; xwait "Stopped at your request"; xkey Return
  xwait "View Another? (Y/N):"; xkey Return; xwait "press <Enter>"; xkey Return
  xwait "exit=0" "kro under TERM=$term: the end" && {
    xscreen | grep -qF "shell line two" || fail "TERM=$term: the shell's lines are gone after the end"
    modes after
    cmp -s "$work/before" "$work/after" || fail "TERM=$term: modes after the end: $(diff "$work/before" "$work/after" | grep '^>' | tr '\n' ' ')"
    grep -qx '1049;2' "$work/after" || fail "TERM=$term: no answer to the mode requests: $(tr '\n' ' ' <"$work/after")"
  }
done

# 2. The demo under TERM=xterm: the PC colours by pixel (brown, a bright
# colour, blue), then keys as X key events.
xrun "clear; '$demo'; echo exit=\$?"
xwait "bottom row 25" "demo under TERM=xterm" && {
  import -window "$win" "$work/shot.png" 2>/dev/null
  read -r bg _ < <(cell_colours_in "$work/shot.png" 11 16)
  near "$bg" $BROWN || fail_known xterm-colours "TERM=xterm: brown shows as $bg"
  read -r bg _ < <(cell_colours_in "$work/shot.png" 11 11)
  near "$bg" $BLUE || fail_known xterm-colours "TERM=xterm: blue shows as $bg"
  read -r _ fg < <(cell_colours_in "$work/shot.png" 10 24)
  near "$fg" $YELLOW || fail_known xterm-colours "TERM=xterm: yellow shows as $fg"
  while read -r key want; do
    xkey "$key"
    xwait "key $want" "after X key $key" 3
  done < <(x_key_pairs; echo 'shift+F1 0 84')
  # The wheel: two rows a notch, from the parked pointer.
  xkey p; xwait "key 112 0"
  xmouse_at 5 5 click 5
  xwait "mouse 15 40 0" "wheel down" 3
  xmouse_at 5 5 click 4 click 4
  xwait "mouse 11 40 0" "wheel up twice" 3
  xkey q
  xwait "exit=0" "demo end"
}

# 3. Quick clicks (press and release in one read): a click in the picker
# opens the file, a right click in the form is Esc. Repeated, since a lost
# click shows only some of the time.
for i in 1 2 3 4 5; do
  xrun "clear; cd pick && '$kro'; echo exit=\$?; cd .."
  xwait "Display.:" "kro's dialog ($i)" || break
  xkey Return; sleep 0.2; xkey Return
  xwait "A       .BBS" "the picker ($i)" || break
  xmouse_at 10 40 click 1
  xscreen_wait "picked by a click" 3 ||
    { fail_known quick-clicks "a click in the picker did not open the file (try $i)"; xkey Return; }
  xwait "End Of File"; xkey Return; xwait "View Another? (Y/N):"; xkey Return
  xwait "press <Enter>"; xkey Return
  xwait "exit=" "kro's end ($i)"
done
for i in 1 2 3 4; do
  xrun "clear; '$pel' new$i.cfg; echo exit=\$?"
  xwait "DOES NOT exist" "peltravo ($i)" || break
  xkey space
  xwait "F1=Save" || break
  xmouse_at 12 40 click 3
  if xscreen_wait "Aborting Edit" 3; then xkey x
  else fail_known quick-clicks "a right click in the form was not Esc (try $i)"; xkey ctrl+c; fi
  xwait "exit=" "peltravo's end ($i)"
done

# 4. Growing and shrinking (allowWindowOps): 80x24 grows to 25 rows for kro
# and back at the end; 80x25 grows to 50 for /V. The shell's lines must all
# be there afterwards, as they were.
for case in "24 25 SHORT.BBS" "25 50 LONG.BBS /V"; do
  set -- $case
  xterm_window "$1" -xrm "XTerm*allowWindowOps: true" -xrm "XTerm*termName: xterm-256color"
  xrun "clear; for i in 1 2 3 4 5 6; do echo shell line \$i; done; '$kro' ${*:3}; echo exit=\$?"
  for _ in $(seq 30); do [ "$(window_rows)" = "$2" ] && break; sleep 0.1; done
  [ "$(window_rows)" = "$2" ] || fail "grow: an 80x$1 xterm has $(window_rows) rows for kro ${*:3}, not $2"
  [ "$3" = SHORT.BBS ] || { xwait "PAUSED" "kro /V"; xkey Escape; }
  xwait "Press <Enter>" "kro ${*:3}: the end prompt"; xkey Return
  xwait "View Another? (Y/N):"; xkey Return; xwait "press <Enter>"; xkey Return
  for _ in $(seq 30); do [ "$(window_rows)" = "$1" ] && break; sleep 0.1; done
  [ "$(window_rows)" = "$1" ] || fail "shrink: the xterm has $(window_rows) rows after kro ${*:3}, not $1"
  xwait "exit=0" "kro ${*:3} in 80x$1: the end" && {
    text=$(xscreen)
    lost=
    for i in 1 2 3 4 5 6; do grep -qx "shell line $i" <<<"$text" || lost+=" $i"; done
    [ -z "$lost" ] || { fail_known grow-shrink "kro ${*:3} in 80x$1: shell lines$lost gone after the shrink"
                        sed 's/^/  | /' <<<"$text"; }
  }
done

# 4b. Ctrl-Z gives the shell its window size back; fg grows the window
# again, as before the stop, and the PC's top row shows.
for case in "24 25 SHORT.BBS" "25 50 LONG.BBS /V"; do
  set -- $case
  top="a short bulletin"; [ "$3" = SHORT.BBS ] || top="A long bulletin"
  xterm_window "$1" -xrm "XTerm*allowWindowOps: true" -xrm "XTerm*termName: xterm-256color"
  xrun "clear; '$kro' ${*:3}"
  for _ in $(seq 30); do [ "$(window_rows)" = "$2" ] && break; sleep 0.1; done
  [ "$3" = SHORT.BBS ] && xwait "End Of File" "kro ${*:3}" || xwait "PAUSED" "kro ${*:3}"
  xkey ctrl+z
  xwait "Stopped" "kro ${*:3}: Ctrl-Z"
  for _ in $(seq 30); do [ "$(window_rows)" = "$1" ] && break; sleep 0.1; done
  [ "$(window_rows)" = "$1" ] || fail "Ctrl-Z: the xterm has $(window_rows) rows while kro ${*:3} is stopped, not $1"
  xrun fg
  for _ in $(seq 30); do [ "$(window_rows)" = "$2" ] && break; sleep 0.1; done
  [ "$(window_rows)" = "$2" ] || fail "fg: the xterm has $(window_rows) rows for kro ${*:3}, not $2"
  xwait "$top" "kro ${*:3} after fg: the PC's top row"
  [ "$3" = SHORT.BBS ] || xkey Escape
  xwait "Press <Enter>" "kro ${*:3} after fg: the end prompt"; xkey Return
  xwait "View Another? (Y/N):"; xkey Return; xwait "press <Enter>"; xkey Return
  sleep 0.3; xrun "echo exit=\$?"
  xwait "exit=0" "kro ${*:3} after fg: the end"
done

# 5. Ctrl-Z typed in the form suspends peltravo; fg brings the form back
# and F1 saves without a character 26 in the file.
xterm_window 25
xrun "'$pel' z.cfg"
xwait "DOES NOT exist" "peltravo for Ctrl-Z" && {
  xkey space; xwait "F1=Save"
  xkey ctrl+z
  xwait "Stopped" "Ctrl-Z in xterm"
  xrun fg
  xwait "F1=Save" "the form after fg" && xkey F1
  for _ in $(seq 30); do [ -s "$work/Z.CFG" ] && break; sleep 0.1; done
  [ -s "$work/Z.CFG" ] || fail "Ctrl-Z in xterm: F1 after fg did not save"
  grep -q $'\x1a' "$work/Z.CFG" && fail "Ctrl-Z in xterm: a character 26 in the saved file"
}

# 6. kro --ice: the blink bit as a bright background, by pixel: the
# bulletin's cell bright red and "« PAUSED »" on bright blue (that nothing
# blinks is the tmux check's: xterm here draws a blinking cell steady).
printf '\033[5;41m  ICE  \033[0m\r\n{PB\r\n' > "$work/ICE.ANS"
xterm_window 25 -xrm "XTerm*termName: xterm-256color"
xrun "clear; '$kro' --ice ICE.ANS; echo exit=\$?"
xwait "PAUSED" "kro --ice" && {
  import -window "$win" "$work/shot.png" 2>/dev/null
  read -r bg fg < <(cell_colours_in "$work/shot.png" 1 3)
  near "$bg" $RED && near "$fg" AAAAAA || fail "kro --ice: the bulletin's I shows $fg on $bg, not grey on bright red"
  read -r bg fg < <(cell_colours_in "$work/shot.png" 25 37)
  near "$bg" 5555FF && near "$fg" $YELLOW ||
    fail "kro --ice: the pause prompt's P shows $fg on $bg, not yellow on bright blue"
  xkey s; xwait "Stopped at your request"; xkey Return
  xwait "View Another? (Y/N):"; xkey Return; xwait "press <Enter>"; xkey Return
  xwait "exit=0" "kro --ice: the end"
}

close_terminal
finish
