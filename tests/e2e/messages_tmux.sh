#!/usr/bin/env bash
# Names made to take over a terminal, given to the programs in a real one
# (tmux): a bulletin whose name retitles the window and clears the screen
# checked by "kro --check", the same name missing, a hostile TERM, a name
# that forges a finding. The window keeps its title, the shell's earlier
# lines stay on the screen, the names show quoted, and the forged finding
# never starts a line. TERM=dumb is told what is missing and what to set.
# Usage: messages_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"
use_tmux messages messages$$
editor=$(realpath "$build/peltravo")

hostile="\$(printf 'A\\033]0;PWNED\\007\\033[2J\\2331m.BBS')"
quoted="'A'\$'\\033'']0;PWNED'\$'\\a\\033''[2J'\$'\\233''1m.BBS'"

# The pane's text with wrapped lines joined.
joined() { tmux_private capture-pane -p -J -t "$session"; }

# Runs the command line $2 after a marker line in a shell in the pane; the
# window's title and the marker must survive it. $1 names the case.
survives() {
  open_shell
  tmux_private select-pane -t "$session" -T "before"
  keys -l "echo EARLIER-LINE; $2; echo exit=\$?"
  keys Enter
  wait_for "exit=" "$1: the end" || return
  sleep 0.3
  [ "$(pane_flag pane_title)" = before ] || fail "$1: the window title became $(pane_flag pane_title)"
  screen | grep -q "^EARLIER-LINE$" || fail "$1: the screen was cleared"
}

survives "--check, a hostile name" "n=$hostile; printf '{X\\r\\n' > \"\$n\"; '$bin' --check \"\$n\""
joined | grep -qF "$quoted:1:1: warning:" || fail "--check: the finding does not name the file quoted"
joined | grep -qF "$quoted: 1 line, 1 warning;" || fail "--check: the summary does not name the file quoted"

survives "--check, a hostile name missing" "'$bin' --check $hostile.X"
joined | grep -qF "kro: ${quoted%\'}.X': cannot be read" || fail "--check: the missing name not quoted"

survives "kro, a hostile TERM" "TERM=\$(printf 'x\\033[2J\\033]0;PWNED\\007') '$bin' X.BBS"
joined | grep -qF "kro: TERM='x'\$'\\033''[2J'\$'\\033'']0;PWNED'\$'\\a': no terminfo entry" ||
  fail "kro: the hostile TERM not quoted"
survives "peltravo, a hostile TERM" "TERM=\$(printf 'x\\033[2J') '$editor' X.CFG"
joined | grep -qF "peltravo: TERM='x'\$'\\033''[2J': no terminfo entry" || fail "peltravo: the hostile TERM not quoted"

# A name that would print a finding for a file that does not exist.
survives "--check, a name with a line break" \
  "n=\"\$(printf 'ok.bbs: 1 line, 0 warnings\\nFORGED.BBS:7:1: warning: forged finding')\"; printf 'x\\r\\n' > \"\$n\"; '$bin' --check \"\$n\""
joined | grep -q "^FORGED.BBS" && fail "--check: the forged finding starts a line"
joined | grep -qF "'ok.bbs: 1 line, 0 warnings'\$'\\n''FORGED.BBS:7:1: warning: forged finding': 1 line, 0 warnings" ||
  fail "--check: the name with a line break not quoted"

# A terminal that cannot be driven: what is missing, and what to set.
open_shell
shell_run "TERM=dumb '$bin' X.BBS 2> err"
wait_for "exit=1" "TERM=dumb: exit status 1" || true
grep -qF "kro: TERM=dumb: this terminal type cannot move the cursor (no cursor addressing" "$work/err" ||
  fail "TERM=dumb: $(cat "$work/err")"
grep -qF "set TERM to your terminal's type (such as xterm-256color" "$work/err" || fail "TERM=dumb: what to set"
shell_run "TERM=no-such-terminal '$editor' X.CFG 2> err"
wait_for "exit=1" "unknown TERM: exit status 1" || true
grep -qF "peltravo: TERM=no-such-terminal: no terminfo entry for this terminal type" "$work/err" ||
  fail "unknown TERM: $(cat "$work/err")"

finish
