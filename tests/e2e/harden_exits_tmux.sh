#!/usr/bin/env bash
# Every way kro and peltravo end, run from a shell in a real terminal
# (tmux): the normal end of each, a run-time error, a failed save abandoned,
# Ctrl-C, SIGTERM, SIGHUP, SIGQUIT and a parent shell killed under them.
# After each the shell's terminal settings (stty -g) are as before, echo and
# canonical input are on, and the terminal is on its normal screen with the
# cursor shown and mouse reporting off. Also kro on a device and on a pipe (process
# substitution). Usage: harden_exits_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"; kro=$bin
need_program peltravo "$@"; pel=$bin
use_tmux harden$$ h
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
cp "$samples/LONG.BBS" "$samples/WELCOME.BBS" "$work/"
printf 'x\r\n' > "$work/SHORT.BBS"


open_shell
# 1. Normal ends. kro: End Of File, View Another "N", the closing banner.
shell_run "'$kro' SHORT.BBS"
wait_for "End Of File - Press <Enter>" "kro end prompt" && {
  keys Enter; wait_for "View Another? (Y/N):"; keys Enter
  wait_for "press <Enter>" "closing banner"; keys Enter
}
given_back "kro normal end" 0
# peltravo: a new file saved with F1.
shell_run "'$pel' new.cfg"
wait_for "DOES NOT exist" "peltravo notice" && { keys x; wait_for "F1=Save"; keys F1; }
given_back "peltravo save" 0
[ "$(grep -c $'\r$' "$work/NEW.CFG" 2>/dev/null)" = 31 ] || fail "peltravo save: not 31 CR LF lines"
# peltravo: Esc abandons.
shell_run "'$pel' new.cfg"
wait_for "F1=Save" && { keys Escape; wait_for "Press any key to exit"; keys x; }
given_back "peltravo abort" 0

# 2. A run-time error: a file that exists but whose reads fail. A save
# beyond the file-size limit is no such error: its window says why, Esc
# goes back to the form, Esc there abandons and the end is normal.
shell_run "'$pel' /proc/self/mem"
given_back "peltravo run-time error" 100
screen | grep -qF "Runtime error 100 at" || fail "run-time error: report not on the screen"
shell_run "(ulimit -f 0; exec '$pel' big.cfg)"
wait_for "DOES NOT exist" && { keys x; wait_for "F1=Save"; keys F1; }
wait_for "Cannot save BIG.CFG: file too large" "peltravo failed save" && {
  keys Escape
  for _ in $(seq 50); do screen | grep -qF "Cannot save" || break; sleep 0.1; done
  keys Escape; wait_for "Press any key to exit"; keys x; }
given_back "peltravo failed save" 0
[ -e "$work/BIG.CFG" ] && fail "failed save: a partial file was left"

# 3. Ctrl-C at kro's pause and in peltravo's form: 255 and "^C" left.
shell_run "'$kro' LONG.BBS"
wait_for "PAUSED" "kro pause" && keys C-c
given_back "kro Ctrl-C" 255
screen | grep -qF "^C" || fail "kro Ctrl-C: ^C not visible"
shell_run "'$pel' new.cfg"
wait_for "F1=Save" && keys C-c
given_back "peltravo Ctrl-C" 255
screen | grep -qF "^C" || fail "peltravo Ctrl-C: ^C not visible"

# 4. Signals from outside: 128 + the signal number.
for prog in kro pel; do
  for sig in TERM:143 HUP:129 QUIT:131; do
    if [ $prog = kro ]; then shell_run "'$kro' LONG.BBS"; wait_for "PAUSED"; bin=$kro
    else shell_run "'$pel' new.cfg"; wait_for "F1=Save"; bin=$pel; fi
    pid=$(prog_pid "$bin")
    [ -n "$pid" ] && kill -"${sig%%:*}" "$pid"
    given_back "$prog SIG${sig%%:*}" "${sig##*:}"
  done
done

# 5. The parent shell killed: a shell inside the pane's shell runs the
# program and is killed with SIGKILL; the program, left without its
# terminal, ends and the outer shell finds its terminal sane.
for prog in kro pel; do
  if [ $prog = kro ]; then bin=$kro; args=LONG.BBS; text=PAUSED
  else bin=$pel; args=new.cfg; text="F1=Save"; fi
  keys -l "clear; stty -g > before; bash --norc --noprofile -i"; keys Enter; sleep 0.3
  keys -l "'$bin' $args"; keys Enter
  wait_for "$text" "$prog under an inner shell"
  pid=$(prog_pid "$bin")
  inner=$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')
  [ -n "$inner" ] && kill -KILL "$inner"
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { fail "$prog still running after its shell was killed"; kill -KILL "$pid"; }
  sleep 0.3
  keys -l "echo exit=done; stty -g > after; stty -a > modes"; keys Enter
  given_back "$prog with its shell killed" done
done
# The pane's own shell killed: the terminal goes away; the program ends.
shell_run "'$kro' LONG.BBS"
wait_for "PAUSED"
pid=$(prog_pid "$kro")
server=$(tmux_private display -p '#{pid}')
kill -KILL "$(pane_flag pane_pid)"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { fail "kro still running after its terminal went away"; kill -KILL "$pid"; }
# With its only session gone the server exits; the next shell waits for
# that, since a session made while the server goes away fails.
for _ in $(seq 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done

# 6. A device is refused with the notice; a pipe is shown.
open_shell
shell_run "'$kro' /dev/zero"
wait_for "That file does NOT exist!" "kro /dev/zero"
given_back "kro /dev/zero" 0
shell_run "'$kro' <(printf 'from a pipe\\r\\n')"
wait_for "from a pipe" "kro <(cmd)" && {
  wait_for "End Of File"; keys Enter; wait_for "View Another"; keys Enter
  wait_for "press <Enter>"; keys Enter
}
given_back "kro <(cmd)" 0

finish
