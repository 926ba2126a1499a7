#!/usr/bin/env bash
# Ctrl-Z in a real terminal (tmux) suspends kro and peltravo as in any
# terminal program and never reaches them as a key (in peltravo's form it
# would be character 26, the end of a DOS text, and cut the saved file).
# While stopped the terminal is given back (normal screen, cursor shown, the
# stty settings as before); after fg, or SIGCONT where the parent has no job
# control (sh -c), everything is redrawn and the keys work. The terminal's
# own susp character suspends too. Usage: suspend_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"; kro=$bin
need_program peltravo "$@"; pel=$bin
need_program termdemo "$@"; demo=$bin
use_tmux susp$$ z
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
cp "$samples/LONG.BBS" "$work/"
# A long bulletin without pauses: several seconds of output.
{ printf '{NS\r\n'; for i in $(seq 6000); do printf 'nonstop line %d of a long view\r\n' "$i"; done
  printf 'THE LAST LINE\r\n'; } > "$work/NONSTOP.BBS"
printf '%s\r\n' 'C:\BBS\CALLERS.TXT' 'C:\BBS\OUT.BBS' 'C:\BBS\OUT.RIP' 'Lantern Test BBS' 'Sam Sysop' \
  10 20 30 Y L 2 'C:\HDR\' > "$work/Z.CFG"

# The state letter of process $1 (T when stopped).
state() { awk '{print $3}' "/proc/$1/stat" 2>/dev/null; }
# Waits up to 5 s for process $1 to be in state $2.
wait_state() {
  for _ in $(seq 50); do [ "$(state "$1")" = "$2" ] && return 0; sleep 0.1; done
  fail "$3: process state $(state "$1"), not $2"; return 1
}
# After the job of process $1 was stopped and continued with fg, the shell
# went on with the rest of its command line (with status 148): wait for the
# process to end and ask the shell for its exit status, "exit=N".
after_fg() {
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  keys -l 'echo exit=$?'; keys Enter
}
tty_settings() { stty -g -F "$(pane_flag pane_tty)"; }
# While the program is stopped: the terminal as the shell had it ($1 names
# the case, $2 holds the settings from before the start).
expect_given_back() {
  sleep 0.3
  [ "$(pane_flag alternate_on)" = 0 ] || fail "$1: alternate screen still on while stopped"
  [ "$(pane_flag cursor_flag)" = 1 ] || fail "$1: cursor hidden while stopped"
  [ "$(pane_flag mouse_any_flag)" = 0 ] || fail "$1: mouse reports on while stopped"
  [ "$(tty_settings)" = "$2" ] || fail "$1: stty settings differ while stopped"
}

# 1. peltravo: Ctrl-Z in setting 1 (job control, fg) and in setting 12
# (started by sh -c, so nothing could continue it but SIGCONT); then F1 must
# write every setting as a save without the Ctrl-Z does.
cp "$work/Z.CFG" "$work/orig.cfg"
start_program 25 "cd '$work' && TERM=xterm-256color '$pel' Z.CFG"
wait_for "F1=Save" "peltravo form" && keys F1
[ "$(wait_exit)" = 0 ] || fail "reference save"
cp "$work/Z.CFG" "$work/reference.cfg"
grep -qF 'Sam Sysop' "$work/reference.cfg" || fail "reference save lost the settings"
for case in "1 fg" "12 cont"; do
  set -- $case
  name="peltravo Ctrl-Z in setting $1 ($2)"
  cp "$work/orig.cfg" "$work/Z.CFG"
  if [ "$2" = fg ]; then
    open_shell
    settings=$(tty_settings)
    keys -l "clear; '$pel' Z.CFG"; keys Enter
  else
    start_program 25 "cd '$work' && stty -g > before && sh -c \"TERM=xterm-256color '$pel' Z.CFG\""
    wait_for "F1=Save" "$name: form"
    settings=$(cat "$work/before")
  fi
  wait_for "F1=Save" "$name: form" || continue
  pid=$(prog_pid "$pel")
  [ "$1" = 12 ] && { keys End; sleep 0.2; }
  keys C-z
  wait_state "$pid" T "$name" && expect_given_back "$name" "$settings"
  if [ "$2" = fg ]; then
    wait_for "Stopped" "$name: the shell's job control"
    keys -l fg; keys Enter
  else
    kill -CONT "$pid"
  fi
  wait_for "Path to Ext Headers.:" "$name: form redrawn" || continue
  [ "$(pane_flag alternate_on)" = 1 ] || fail "$name: alternate screen not on again"
  screen | grep -qF 'Sam Sysop' || fail "$name: values not redrawn"
  keys F1
  if [ "$2" = fg ]; then after_fg "$pid"; wait_for "exit=0" "$name: save"; else [ "$(wait_exit)" = 0 ] || fail "$name: save"; fi
  cmp -s "$work/Z.CFG" "$work/reference.cfg" || {
    fail "$name: saved file differs"; diff <(od -c "$work/reference.cfg") <(od -c "$work/Z.CFG") | head -8; }
done

# 1b. SIGTSTP from outside where nothing has job control (sh -c): the kernel
# drops the stop of an orphaned process group, yet the program must stop
# (not run on with the terminal given back) and come back on SIGCONT.
start_program 25 "cd '$work' && sh -c \"TERM=xterm-256color '$pel' Z.CFG\""
wait_for "F1=Save" "peltravo under sh -c" && {
  pid=$(prog_pid "$pel")
  kill -TSTP "$pid"
  wait_state "$pid" T "SIGTSTP under sh -c"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "SIGTSTP under sh -c: alternate screen still on"
  kill -CONT "$pid"
  wait_state "$pid" S "SIGCONT under sh -c"
  wait_for "Path to Ext Headers.:" "SIGCONT under sh -c: form redrawn"
  keys Escape; wait_for "Press any key to exit"; keys x
  [ "$(wait_exit)" = 0 ] || fail "SIGCONT under sh -c: no normal end"
}

# 2. kro: Ctrl-Z at a pause, fg, and C goes on.
open_shell
settings=$(tty_settings)
keys -l "clear; '$kro' LONG.BBS"; keys Enter
wait_for "PAUSED" "kro pause" && {
  pid=$(prog_pid "$kro")
  keys C-z
  wait_for "Stopped" "kro at a pause: job control" && expect_given_back "kro at a pause" "$settings"
  keys -l fg; keys Enter
  wait_for "PAUSED" "kro at a pause: redrawn after fg"
  [ "$(pane_flag alternate_on)" = 1 ] || fail "kro at a pause: alternate screen not on again"
  keys C
  for _ in $(seq 50); do screen | grep -qF PAUSED || break; sleep 0.1; done
  wait_for "PAUSED" "kro at a pause: C went on to the next pause"
  keys S; wait_for "Stopped at your request"; keys Enter
  wait_for "View Another? (Y/N):"; keys -l N; keys Enter
  wait_for "press <Enter>"; keys Enter
  after_fg "$pid"; wait_for "exit=0" "kro at a pause: the end after fg"
}

# 3. kro during a long view with paging off: Ctrl-Z stops the output; after
# fg it runs on to the end, and Enter is taken at the end prompt.
keys -l "clear; '$kro' NONSTOP.BBS"; keys Enter
wait_for "nonstop line" "kro long view" && {
  pid=$(prog_pid "$kro")
  keys C-z
  wait_for "Stopped" "kro during a long view: job control" && expect_given_back "kro during a long view" "$settings"
  screen | grep -qF "THE LAST LINE" && fail "kro during a long view: the view ended before Ctrl-Z took effect"
  keys -l fg; keys Enter
  for _ in $(seq 200); do screen | grep -qF "End Of File" && break; sleep 0.1; done
  wait_for "End Of File - Press <Enter>" "kro during a long view: the end after fg"
  screen | grep -qF "THE LAST LINE" || fail "kro during a long view: the last line not shown"
  keys Enter; wait_for "View Another? (Y/N):" "kro during a long view: Enter taken"
  keys -l N; keys Enter; wait_for "press <Enter>"; keys Enter
  after_fg "$pid"; wait_for "exit=0" "kro during a long view: exit"
}

# 4. The terminal's own susp character (here Ctrl-Y) suspends too; after
# fg the demo takes keys, and no Ctrl-Z ever arrived as key 26.
keys -l "clear; stty susp ^Y; '$demo'"; keys Enter
wait_for "bottom row 25" "demo" && {
  pid=$(prog_pid "$demo")
  keys C-y
  wait_for "Stopped" "Ctrl-Y as susp"
  keys -l fg; keys Enter
  wait_for "bottom row 25" "demo redrawn after fg"
  keys C-z
  wait_for "Stopped" "Ctrl-Z with another susp character"
  keys -l fg; keys Enter
  wait_for "bottom row 25" "demo redrawn after the second fg"
  keys a; wait_for "key 97 0" "a key after fg"
  screen | grep -qE "key (25|26) 0" && fail "the suspend key reached the program"
  keys q; after_fg "$pid"; wait_for "exit=0" "demo end"
}

finish
