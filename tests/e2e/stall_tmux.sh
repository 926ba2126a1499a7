#!/usr/bin/env bash
# kro reading a pipe that stalls, in a real terminal (tmux): the lines so far
# on the screen while it waits and the rest shown as it comes; Ctrl-C during
# the stall and on a named pipe whose writer never writes ends at once with
# 255 and the terminal given back; Ctrl-Z during the stall stops the program
# with the terminal given back, and fg brings the screen back and the view
# goes on; a key typed during the stall is kept for the pause.
# The writer waits on a gate (a named pipe the script opens when the next
# bytes are to come), so nothing here depends on how long a sleep takes.
# Usage: stall_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"
use_tmux stall stall$$

mkfifo "$work/GATE" "$work/SILENT"
# Lets the writer behind the gate go on (within 5 s, or a failure).
open_gate() { timeout 5 sh -c ": > '$work/GATE'" || fail "$1: the writer never reached the gate"; }
# A writer for kro's standard input: the lines $1, the gate, then the lines $2.
writer() { echo "< <(printf '$1'; cat GATE > /dev/null; printf '$2')"; }
tty_settings() { stty -g -F "$(pane_flag pane_tty)"; }
state() { awk '{print $3}' "/proc/$1/stat" 2>/dev/null; }
now_ms() { date +%s%3N; }

# ---- the lines so far while stalled, the rest as it comes
open_shell
shell_run "'$bin' - $(writer 'first\r\n' 'second\r\n')"
wait_for "first" "stalled: the first line" || true
sleep 0.5
[ "$(row 1)" = first ] || fail "stalled: row 1 is not the first line: $(row 1)"
screen | grep -qF "End Of File" && fail "stalled: the end prompt before the pipe ended"
open_gate "stalled"
wait_for "End Of File - Press <Enter>" "stalled: the end once the pipe ended" || true
[ "$(row 2)" = second ] || fail "stalled: row 2 is not the second line: $(row 2)"
keys Enter; wait_for "View Another? (Y/N):"; keys Enter; wait_for "press <Enter>"; keys Enter
given_back "a pipe that stalls, to its end" 0

# ---- Ctrl-C during the stall: 255 at once, the terminal given back
open_shell
shell_run "'$bin' - $(writer 'first\r\n' 'never shown\r\n')"
wait_for "first" "Ctrl-C: the first line" || true
sleep 0.3
start=$(now_ms)
keys C-c
given_back "Ctrl-C during a stalled pipe" 255
elapsed=$(($(now_ms) - start))
[ "$elapsed" -lt 3000 ] || fail "Ctrl-C during a stalled pipe: ${elapsed} ms to the end"
open_gate "Ctrl-C"  # the writer goes, its bytes unread

# ---- Ctrl-C on a named pipe whose writer never writes (it holds the pipe
# open for reading and writing, so the pipe neither has bytes nor ends)
open_shell
shell_run "sleep 600 <> SILENT & '$bin' SILENT; s=\$?; kill \$!; (exit \$s)"
[ -n "$(prog_pid "$bin")" ] || fail "silent named pipe: the program did not start"
sleep 1
[ "$(pane_flag alternate_on)" = 1 ] || fail "silent named pipe: the program does not hold the screen"
screen | grep -qF "End Of File" && fail "silent named pipe: the end prompt without an end"
keys C-c
given_back "Ctrl-C on a silent named pipe" 255

# ---- Ctrl-Z during the stall, fg, and the view goes on; an S typed in the
# stall stops the view at the first pause
open_shell
settings=$(tty_settings)
keys -l "clear; '$bin' - $(writer "$(printf 'line %d\\r\\n' $(seq 1 10))" "$(printf 'line %d\\r\\n' $(seq 11 40))")"
keys Enter
wait_for "line 10" "Ctrl-Z: the lines so far" && {
  pid=$(prog_pid "$bin")
  keys C-z
  wait_for "Stopped" "Ctrl-Z during a stall: job control"
  [ "$(state "$pid")" = T ] || fail "Ctrl-Z during a stall: process state $(state "$pid"), not T"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "Ctrl-Z during a stall: alternate screen still on while stopped"
  [ "$(tty_settings)" = "$settings" ] || fail "Ctrl-Z during a stall: stty settings differ while stopped"
  keys -l fg; keys Enter
  wait_for "line 10" "Ctrl-Z during a stall: redrawn after fg"
  [ "$(pane_flag alternate_on)" = 1 ] || fail "Ctrl-Z during a stall: alternate screen not on again"
  [ "$(row 1)" = "line 1" ] || fail "Ctrl-Z during a stall: row 1 after fg: $(row 1)"
  keys s
  sleep 0.3
  screen | grep -qF "Stopped at your request" && fail "Ctrl-Z during a stall: S ended the stall"
  open_gate "Ctrl-Z"
  wait_for "Stopped at your request" "an S typed during the stall, at the pause" || true
  [ "$(row 24)" = "line 24" ] || fail "an S typed during the stall: row 24 is $(row 24)"
  keys Enter; wait_for "View Another? (Y/N):"; keys Enter; wait_for "press <Enter>"; keys Enter
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  keys -l 'echo exit=$?'; keys Enter
  wait_for "exit=0" "Ctrl-Z during a stall: the end after fg"
}

finish
