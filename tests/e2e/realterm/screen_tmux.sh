#!/usr/bin/env bash
# kro and the terminal demo inside GNU screen, itself in a tmux pane: screen
# is the terminal the programs talk to (TERM=screen and screen-256color,
# neither able to turn auto-wrap off), tmux only shows what screen draws, so
# its capture gives screen's cells and colours, and screen's own hardcopy
# its text. The pause prompt's cells, the bottom-right cell, keys, and the
# shell's screen and terminal settings after the end.
# Usage: screen_tmux.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/tmux.bash"
need_program kro "$@"; kro=$bin
need_program termdemo "$@"; demo=$bin
command -v screen >/dev/null || { echo "screen not installed: GNU screen checks skipped"; exit 0; }
use_tmux scr$$ scr
checked_faults="bottom-right-cell screen-esc"
cp "$(cd "$here/../../../samples" && pwd)/WELCOME.BBS" "$work/"
export SCREENDIR=$work/screens
mkdir -m 700 "$SCREENDIR"
# GNU screen itself (lib/tmux.bash names its pane reader "screen"); the
# window's text by screen's hardcopy into $work/hardcopy, in UTF-8.
gnu_screen() { command screen -S "$scr_name" "$@"; }
# Ends the screen session $1 (asked again while it is detaching).
quit_screen() {
  for _ in $(seq 30); do
    command screen -ls 2>/dev/null | grep -qE "\.$1[[:space:]]" || return 0
    command screen -S "$1" -X quit >/dev/null 2>&1
    sleep 0.1
  done
}
scr_name=
trap '[ -n "$scr_name" ] && quit_screen "$scr_name"; end_tmux' EXIT
hardcopy() {
  rm -f "$work/hardcopy"
  gnu_screen -X hardcopy "$work/hardcopy.raw"
  for _ in $(seq 30); do [ -s "$work/hardcopy.raw" ] && break; sleep 0.1; done
  iconv -f latin1 -t utf-8 "$work/hardcopy.raw" > "$work/hardcopy" 2>/dev/null
  rm -f "$work/hardcopy.raw"
}

# The pause prompt of WELCOME.BBS on row 25 as the pane shows it: the text,
# and all 80 cells on the background of the first, the last one too.
check_prompt() {
  local name=$1 codes bg n
  [ "$(row 25)" = "             [C]ontinue           « PAUSED »           [S]top" ] ||
    fail "$name: prompt row reads '$(row 25)'"
  codes=$(cell_table 25)
  bg=$(sed -n '1p' <<<"$codes" | cut -f4)
  [ "$bg" != default ] || fail "$name: the prompt row has the default background"
  n=$(cut -f4 <<<"$codes" | grep -cxF -- "$bg")
  [ "$n" = 80 ] || fail_known bottom-right-cell \
    "$name: $n of 80 prompt cells on the prompt's background ($bg); cell 80: $(sed -n 80p <<<"$codes" | tr '\t' ' ')"
  [ "$(sed -n 15p <<<"$codes" | cut -f3)" != "$(sed -n 17p <<<"$codes" | cut -f3)" ] ||
    fail "$name: [C] not in its own colour"
}

# Screen's own settings: Debian's, and the alternate screen on (off by
# default: a program's screen would stay in the window after it ends, as
# any full-screen program's does there).
{ cat /etc/screenrc 2>/dev/null; echo "altscreen on"; } > "$work/screenrc"

# 1. In screen, for each TERM it gives its windows: the prompt, the end,
# and the shell's lines and settings afterwards (screen's hardcopy).
for term in screen screen-256color; do
  name="screen, TERM=$term"
  # (a screen outlives its tmux session: each case quits its own, after
  # the next session is open, so that the tmux server never runs empty)
  old=${scr_name:-}
  scr_name=s$$-$sessions-$term  # (no name the start of another)
  open_session 25 "cd '$work' && exec screen -c '$work/screenrc' -S $scr_name -T $term env PS1='$ ' bash --norc --noprofile"
  [ -n "$old" ] && quit_screen "$old"
  sleep 0.8
  keys -l "clear; echo shell line one; stty -g > before; '$kro' WELCOME.BBS; echo exit=\$?; stty -g > after"
  keys Enter
  wait_for "PAUSED" "$name" && check_prompt "$name"
  hardcopy
  [ "$(sed -n 25p "$work/hardcopy")" = "$(row 25)" ] ||
    fail "$name: screen's hardcopy of row 25 differs from the pane: $(sed -n 25p "$work/hardcopy")"
  keys s; wait_for "Stopped at your request"; keys Enter
  wait_for "View Another? (Y/N):"; keys Enter; wait_for "press <Enter>"; keys Enter
  wait_for "exit=0" "$name: the end" && {
    sleep 0.3
    hardcopy
    grep -qx "shell line one" "$work/hardcopy" || fail "$name: the shell's lines are gone after the end"
    cmp -s "$work/before" "$work/after" || fail "$name: stty settings differ after the end"
  }
done

# 2. Keys through screen (it turns the outer terminal's keys into its own).
keys -l "clear; '$demo'; echo exit=\$?"; keys Enter
wait_for "bottom row 25" "demo in screen" && {
  while read -r key want; do
    keys "$key"
    wait_for "key $want" "key $key in screen"
  done <<'EOF'
Up 0 72
Down 0 80
Left 0 75
Right 0 77
C-Left 0 115
C-Right 0 116
IC 0 82
DC 0 83
PPage 0 73
NPage 0 81
Home 0 71
End 0 79
F1 0 59
F10 0 68
BSpace 8 0
EOF
  # A lone Esc: screen holds it back while the window has mouse reports on
  # (waiting for the rest of a report) and sends it only with the next key.
  keys Escape
  for _ in $(seq 15); do screen | grep -qF "key 27 0" && break; sleep 0.1; done
  screen | grep -qF "key 27 0" ||
    { fail_known screen-esc "a lone Esc in screen did not arrive within 1.5 s"; keys Escape; sleep 0.5; }
  keys a; wait_for "key 97 0" "a after Esc in screen"
  keys q
  wait_for "exit=0" "demo in screen: the end"
}
finish
