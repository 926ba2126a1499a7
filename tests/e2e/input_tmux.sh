#!/usr/bin/env bash
# Input that arrives in one write, in a real terminal (tmux, send-keys -H):
# in the viewer's file picker a pointer move and Enter together move the
# highlight first and then open the file, and a quick click (press and
# release together) opens the file; in the editor's form a move and a
# letter together go down a field and type the letter there, and a quick
# right click is Esc. Usage: input_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"
peltravo=$(realpath "$build/peltravo" 2>/dev/null)
[ -x "$peltravo" ] || { echo "no peltravo in $build"; exit 1; }
use_tmux input input$$

# Sends the bytes of $1 (printf escapes) in one write.
burst() { keys -H $(printf "$1" | od -An -v -tx1); }
# The pointer's reference report after a park (screen row 12, column 40),
# then a pause so that it arrives on its own.
first_report() { burst '\e[<35;40;12M'; sleep 0.3; }

mkdir -p "$work/bbs"
for f in A B C; do printf 'this is %s\r\n' "$f" > "$work/bbs/$f.TXT"; done

# Starts kro without a file and goes through the dialog to the picker.
to_picker() {
  start_program 25 "cd '$work/bbs' && TERM=xterm-256color '$bin'"
  wait_for "[V]GA/EGA or [N]ormal Display" || return 1
  keys Enter
  wait_for "*.*" || return 1
  keys Enter
  wait_for "C       .TXT"
}
# Waits for file $1 to be shown ($2 names the case).
expect_file() { wait_for "this is $1" "$2"; }

# 1. A move three rows down and Enter in one write: Down, then Enter.
to_picker && {
  first_report
  burst '\e[<35;40;15M\r'
  expect_file B "picker: move and Enter together"
}

# 2. A quick click (press and release in one write) opens the first file.
to_picker && {
  first_report
  burst '\e[<0;40;12M\e[<0;40;12m'
  expect_file A "picker: quick click"
}

# 3. The form: a move and a letter together, then F1 saves.
printf '' > "$work/first.cfg"
start_program 25 "cd '$work' && TERM=xterm-256color '$peltravo' first.cfg"
wait_for "F1=Save" && {
  first_report
  burst '\e[<35;40;15Mq'
  sleep 0.3
  keys F1
  [ "$(wait_exit)" = 0 ] || fail "form: exit code after F1"
  line2=$(sed -n 2p "$work/first.cfg" | tr -d '\r ')
  line1=$(sed -n 1p "$work/first.cfg" | tr -d '\r ')
  [ "$line1$line2" = Q ] && [ "$line2" = Q ] ||
    fail "form: the letter is not in the second field (line 1 [$line1], line 2 [$line2])"
}

# 4. The form: a quick right click is Esc, which leaves without saving.
printf 'kept\r\n' > "$work/second.cfg"
start_program 25 "cd '$work' && TERM=xterm-256color '$peltravo' second.cfg"
wait_for "F1=Save" && {
  first_report
  burst '\e[<2;40;12M\e[<2;40;12m'
  wait_for "Aborting Edit and abandoning changes!" "form: quick right click" && keys x
  [ "$(wait_exit)" = 0 ] || fail "form: exit code after Esc"
  [ "$(cat "$work/second.cfg")" = $'kept\r' ] || fail "form: the file was written after Esc"
}

finish
