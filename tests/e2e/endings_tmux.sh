#!/usr/bin/env bash
# What an end that is not the normal one leaves in the shell, run from a
# shell in a real terminal (tmux): Ctrl-C at kro's pause, in its file
# picker and in peltravo's form, and run-time errors (a file the user may
# not read, as an ordinary user; a read error). Each time the shell's
# screen comes back as it was, its earlier lines there, followed only by
# what says how the run ended: "^C", or the run-time error's line and the
# host's reason on standard error. A terminal smaller than the PC screen is
# told so once, after the end. Usage: endings_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"; kro=$bin
need_program peltravo "$@"; pel=$bin
use_tmux endings$$ e
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
cp "$samples/LONG.BBS" "$samples/WELCOME.BBS" "$work/"
mkdir "$work/pick" && printf 'picked\r\n' > "$work/pick/A.BBS"

# Runs the command line $1 after three lines of the shell's own, with the
# terminal settings saved around it as shell_run does.
run_after_lines() {
  keys -l "clear; for i in 1 2 3; do echo shell line \$i; done; stty -g > before; $1; echo exit=\$?; stty -g > after; stty -a > modes"
  keys Enter
}
# After given_back: the pane's lines (a line the pane wrapped taken whole),
# blank ones left out, are the shell's three, then the lines given as
# arguments, then exit=N and the prompt.
# $1 names the case, $2 is N.
shell_shows() {
  local name=$1 code=$2; shift 2
  local want got
  want=$(printf '%s\n' "shell line 1" "shell line 2" "shell line 3" "$@" "exit=$code" '$')
  got=$(tmux_private capture-pane -p -J -t "$session" | sed 's/ *$//' | grep -v '^$')
  [ "$got" = "$want" ] || {
    fail "$name: the shell's screen is not as it was, then the end's lines"
    diff <(echo "$want") <(echo "$got") | sed 's/^/  | /' | head -40
  }
}

open_shell
# 1. Ctrl-C at a pause.
run_after_lines "'$kro' LONG.BBS"
wait_for "PAUSED" "kro pause" && keys C-c
given_back "kro Ctrl-C at a pause" 255
shell_shows "kro Ctrl-C at a pause" 255 "^C"

# 2. Ctrl-C in the file picker.
run_after_lines "(cd pick && exec '$kro')"
wait_for "Display.:" "kro's dialog" && { keys Enter; sleep 0.2; keys Enter; }
wait_for "A       .BBS" "the picker" && keys C-c
given_back "kro Ctrl-C in the picker" 255
shell_shows "kro Ctrl-C in the picker" 255 "^C"

# 3. Ctrl-C in peltravo's form.
run_after_lines "'$pel' new.cfg"
wait_for "DOES NOT exist" "peltravo notice" && { keys x; wait_for "F1=Save"; keys C-c; }
given_back "peltravo Ctrl-C in the form" 255
shell_shows "peltravo Ctrl-C in the form" 255 "^C"
[ -e "$work/NEW.CFG" ] && fail "peltravo Ctrl-C: a file was made"

# 4. Run-time errors. A file the user may not read, as an ordinary user
# (root reads every file): the system's line, then the host's reason.
if id nobody >/dev/null 2>&1 && command -v runuser >/dev/null; then
  pub=$work/pub
  mkdir -m 755 "$pub"
  chmod 711 "$work"
  cp "$pel" "$kro" "$pub/"
  printf 'x\r\n' > "$pub/STATS.CFG"
  chmod 600 "$pub/STATS.CFG"
  cp "$pub/STATS.CFG" "$pub/SECRET.BBS"
  run_after_lines "(cd pub && exec runuser -u nobody -- ./peltravo stats.cfg)"
  given_back "peltravo on an unreadable file" 5
  shell_shows "peltravo on an unreadable file" 5 "Runtime error 005 at OpenTextFile." \
    "peltravo: $pub/STATS.CFG: Permission denied"
  # kro: the same file chosen in the dialog.
  run_after_lines "(cd pub && exec runuser -u nobody -- ./kro)"
  wait_for "Display.:" "kro's dialog as nobody" && { keys Enter; sleep 0.2; keys -l SECRET.BBS; keys Enter; }
  wait_for "SECRET  .BBS" "the picker as nobody" && keys Enter
  given_back "kro on an unreadable file from the dialog" 5
  shell_shows "kro on an unreadable file from the dialog" 5 "Runtime error 005 at OpenTextFile." \
    "kro: $pub/SECRET.BBS: Permission denied"
else
  echo "no user nobody or no runuser: the unreadable file is not tried"
fi
# A read error: reading /proc/self/mem at its start fails with EIO.
run_after_lines "'$pel' /proc/self/mem"
given_back "peltravo read error" 100
shell_shows "peltravo read error" 100 "Runtime error 100 at ReadTextLine." \
  "peltravo: /proc/self/mem: Input/output error"

# 5. A terminal smaller than the PC screen: the screen is cut while the
# program runs, and after the end one line says how large it must be; so
# for /V in a terminal of fewer than 43 rows. peltravo's form, on rows 1-24,
# fits 80x24 whole: nothing to say.
for case in "60 20 WELCOME.BBS" "80 30 LONG.BBS /V"; do
  set -- $case
  open_shell "$1" "$2"
  run_after_lines "'$kro' ${*:3}"
  wait_for "PAUSED" "kro ${*:3} in $1x$2" && keys S
  wait_for "Stopped at your request" && keys Enter
  wait_for "View Another?" && keys Enter
  wait_for "VESK Noctavel VELLOR" "the closing banner in $1x$2" && keys Enter
  given_back "kro ${*:3} in $1x$2" 0
  if [ "$1" = 60 ]; then
    shell_shows "kro in 60x20" 0 "kro: the PC screen (80x25) was cut to fit the terminal (60x20); a window of at least 80 columns and 25 rows shows all of it."
  else
    shell_shows "kro /V in 80x30" 0 "kro: the 43/50-line screen was asked for, but the terminal had 30 rows, so 25 lines were shown; a window of at least 43 rows shows 43 lines, of 50 rows 50."
  fi
done
open_shell 80 24
run_after_lines "'$pel' new.cfg"
wait_for "DOES NOT exist" "peltravo in 80x24" && { keys x; wait_for "F1=Save"; keys Escape; }
wait_for "Press any key to exit" && keys x
given_back "peltravo in 80x24" 0
shell_shows "peltravo in 80x24" 0

finish
