#!/usr/bin/env bash
# What a terminal sends besides keys, in a real terminal (tmux): a paste,
# bracketed (paste-buffer -p) and typed, is one piece in a field and a long
# one does not hold up the Esc after it; answers to queries (DECRQSS, OSC
# colours, device attributes, a cursor report) arriving between typed keys
# type nothing; PuTTY's Ctrl-arrows (its bytes, under TERM=xterm and
# TERM=putty-256color) move to the start and the end of the text; urxvt's
# moves after a wheel step are moves; Alt-1 saves as F1 does; the question
# of who the terminal is shows nothing and holds up nothing.
# Usage: sends_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"
peltravo=$(realpath "$build/peltravo" 2>/dev/null)
[ -x "$peltravo" ] || { echo "no peltravo in $build"; exit 1; }
use_tmux sends sends$$

# Sends the bytes of $1 (printf escapes) in one write.
burst() { keys -H $(printf "$1" | od -An -v -tx1); }
# Pastes the file $1 into the pane; $2 is -p for a bracketed paste.
paste_file() {
  tmux_private load-buffer -b sends "$1"
  tmux_private paste-buffer ${2:-} -b sends -t "$session"
}
# Starts peltravo on the new file $1 under TERM $2 (xterm-256color without
# it) and waits for the form.
new_form() {
  rm -f "$work/$1"
  start_program 25 "cd '$work' && TERM=${2:-xterm-256color} '$peltravo' $1"
  wait_for "Press any key" "$1: the notice" || return 1
  keys Enter
  wait_for "F1=Save" "$1: the form"
}
# Line $2 of the saved file $1, trailing blanks and the CR removed.
saved_line() { sed -n "${2}p" "$work/$1" | tr -d '\r' | sed 's/ *$//'; }
# F1, then the program's end and the file's first two lines as "L1|L2".
save() {
  keys F1
  [ "$(wait_exit)" = 0 ] || fail "$1: exit code after F1"
  echo "$(saved_line "$1" 1)|$(saved_line "$1" 2)"
}

# 1. A bracketed paste with a line break stays in the field: the break is a
# blank, and Enter is not pressed.
printf 'abc\ndef' > "$work/two-lines.txt"
new_form PASTE1.CFG && {
  paste_file "$work/two-lines.txt" -p
  sleep 0.5
  got=$(save PASTE1.CFG)
  [ "$got" = "ABC DEF|" ] || fail "bracketed paste: saved [$got], wanted [ABC DEF|]"
}

# 2. The same typed (no brackets): the line break is Enter, as when typed.
new_form PASTE2.CFG && {
  paste_file "$work/two-lines.txt"
  sleep 0.5
  got=$(save PASTE2.CFG)
  [ "$got" = "ABC|DEF" ] || fail "typed paste: saved [$got], wanted [ABC|DEF]"
}

# 3. 200 KB into a field, then Esc at once: each refused character used to
# beep for 150 ms ahead of the Esc (about eight minutes here).
head -c 200000 /dev/zero | tr '\0' 'q' > "$work/long.txt"
for how in "" -p; do
  new_form LONG.CFG && {
    paste_file "$work/long.txt" $how
    keys Escape
    wait_for "Aborting Edit" "Esc after a 200 KB paste${how:+ (bracketed)}" && keys x
    wait_exit > /dev/null
  }
done

# 4. Answers to queries between two typed letters type nothing.
new_form ANSWERS.CFG && {
  burst 'o'
  burst '\eP1$r2 q\e\\'
  burst '\e]11;rgb:0000/0000/0000\e\\\e]10;rgb:e5e5/e5e5/e5e5\a'
  burst '\e[?64;1;2;6;9;15;18;21;22c\e[>41;379;0c\e[12;5R\e[I'
  burst 'k'
  sleep 0.3
  got=$(save ANSWERS.CFG)
  [ "$got" = "OK|" ] || fail "answers between keys: saved [$got], wanted [OK|]"
}

# 5. PuTTY with its cursor keys in application mode: Left is ESC O D,
# Ctrl-Left and Ctrl-Right are ESC [ D and ESC [ C. abcd, Left, Left, Ins,
# x, Ctrl-Left, y, Ctrl-Right, z, Backspace, Left, Del saves YABXC (the
# editor writes upper case).
for term in xterm putty-256color; do
  new_form PUTTY.CFG "$term" && {
    for k in abcd '\eOD' '\eOD' '\e[2~' x '\e[D' y '\e[C' z '\x7f' '\eOD' '\e[3~'; do
      burst "$k"
      sleep 0.1
    done
    got=$(save PUTTY.CFG)
    [ "$got" = "YABXC|" ] || fail "PuTTY's keys under TERM=$term: saved [$got], wanted [YABXC|]"
  }
done

# 6. Alt-1 is F1: the form saves.
new_form ALT.CFG && {
  keys -l hi
  burst '\e1'
  [ "$(wait_exit)" = 0 ] || fail "Alt-1: exit code"
  [ "$(saved_line ALT.CFG 1)" = HI ] || fail "Alt-1: not saved as F1 saves"
}

# 7. Under TERM=xterm the program asks the terminal who it is: tmux's
# answer never shows; a terminal that answers nothing (script(1)'s pty) is
# not waited for long, and keys typed at once are kept.
new_form ASKED.CFG xterm && {
  screen | grep -qE '\[\?[0-9;]*c|[0-9];[0-9]*;[0-9]*c' && fail "the terminal's answer shows on the screen"
  keys Escape
  wait_for "Aborting Edit" "Esc after the question" && keys x
  wait_exit > /dev/null
}
if command -v script >/dev/null; then
  rm -f "$work/SILENT.CFG"
  (sleep 0.1; printf '\r'; sleep 0.3; printf 'abc\0331') |
    (cd "$work" && timeout 20 script -qfec "env TERM=xterm LC_ALL=C.UTF-8 '$peltravo' SILENT.CFG" /dev/null) \
      > /dev/null 2>&1
  [ "$(saved_line SILENT.CFG 1)" = ABC ] ||
    fail "a terminal that answers nothing: keys typed during the question not kept ([$(saved_line SILENT.CFG 1)])"
else
  echo "script not installed: the check of a terminal that answers nothing skipped"
fi

# 8. The picker: two wheel steps down, then a move of three rows, as xterm
# reports the move and as urxvt does (keeping the wheel's bits). Both land
# on the same file.
mkdir -p "$work/bbs"
for f in A B C D E F G H; do printf 'this is %s\r\n' "$f" > "$work/bbs/$f.TXT"; done
landed=()
for motion in 35 97; do
  start_program 25 "cd '$work/bbs' && TERM=xterm-256color '$bin'"
  wait_for "[V]GA/EGA or [N]ormal Display" "picker (motion $motion)" || continue
  keys Enter
  wait_for "*.*" || continue
  keys Enter
  wait_for "H       .TXT" || continue
  burst '\e[<35;40;12M'
  sleep 0.3
  for report in '\e[<65;40;12M' '\e[<65;40;12M' "\\e[<$motion;40;13M" "\\e[<$motion;40;14M" \
                "\\e[<$motion;40;15M"; do
    burst "$report"
    sleep 0.3
  done
  keys Enter
  sleep 0.5
  landed+=("$(screen | grep -o 'this is [A-H]' | head -1)")
done
[ "${landed[0]:-}" = "${landed[1]:-}" ] && [ -n "${landed[0]:-}" ] ||
  fail "urxvt's moves after the wheel: [${landed[1]:-}], xterm's: [${landed[0]:-}]"

finish
