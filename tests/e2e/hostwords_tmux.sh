#!/usr/bin/env bash
# The viewer's host words in a real terminal (tmux): a bulletin piped or
# redirected into "kro -" with the keys still coming from the terminal, and
# View Another offering the dialog afterwards; "kro --baud" pacing the view
# (the time to the end prompt against the bytes of the file) with a bad
# speed refused before the terminal is taken; "kro --check" printing its
# findings without taking the screen; "kro --ice" showing the blink bit as a
# bright background, steady; a file name longer than the programs
# hold refused with a message in the shell, never cut into another name.
# Usage: hostwords_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"
use_tmux hostwords hostwords$$
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
cp "$samples/WELCOME.BBS" "$samples/LONG.BBS" "$work/"

# ---- kro - : the bulletin through a pipe, the keys from the terminal
open_shell
shell_run "cat WELCOME.BBS | '$bin' -"
wait_for "PAUSED" "pipe: the first pause" || true
[ "$(row 2)" = "$(printf '   \xe2\x95\x91                  THE LANTERN HOUSE BBS                   \xe2\x95\x91')" ] ||
  fail "pipe: row 2 is not the bulletin's: $(row 2)"
keys c
wait_for "End Of File - Press <Enter>" "pipe: the end prompt" || true
keys Enter
wait_for "View Another? (Y/N):" "pipe: View Another" || true
keys y Enter
wait_for "File/Display Options" "pipe: the dialog after Yes" || true
keys Enter
keys -l NOPE.BBS
keys Enter
wait_for "That file does NOT exist!" "pipe: a missing file chosen in the dialog" || true
given_back "kro - through a pipe" 0

# A redirected file, with the 43/50-line argument after it.
open_shell 80 50
shell_run "'$bin' - /V < LONG.BBS"
wait_for "PAUSED" "redirect: the first pause" || true
[ "$(screen | grep -c .)" -ge 49 ] || fail "redirect: /V did not give the tall screen"
keys s
wait_for "Stopped at your request" "redirect: Stop" || true
keys Enter Enter Enter
given_back "kro - /V < FILE" 0

# kro - on a terminal: one line on standard error, the terminal untouched.
open_shell
shell_run "'$bin' - 2> err"
given_back "kro - on a terminal" 2
grep -q "kro: -: standard input is a terminal" "$work/err" || fail "no message for kro - on a terminal"

# ---- kro --baud: 2400 bits per second shows 240 characters a second
{
  printf '{NS\r\n'
  for i in $(seq 1 12); do printf '%078d\r\n' "$i"; done
} > "$work/PACE.BBS"  # 965 bytes: 4.0 s at 2400
open_shell
start_ms=$(date +%s%3N)
shell_run "'$bin' --baud 2400 PACE.BBS"
wait_for "End Of File - Press <Enter>" "baud: the end prompt" || true
elapsed=$(($(date +%s%3N) - start_ms))
# Unpaced it would take well under a second; the upper bound only allows
# for tmux, the polling and a loaded machine (the exact rate is checked on
# the headless clock).
if [ "$elapsed" -lt 3900 ] || [ "$elapsed" -gt 8000 ]; then
  fail "baud: 965 bytes at 2400 took ${elapsed} ms, not about 4020"
fi
keys Enter Enter Enter
given_back "kro --baud 2400" 0

open_shell
shell_run "'$bin' --baud 2400x PACE.BBS 2> err"
given_back "kro --baud 2400x" 2
grep -qx 'kro: --baud: "2400x" is not a speed in bits per second from 110 to 115200' "$work/err" ||
  fail "baud: the message for a bad speed: $(cat "$work/err")"

# ---- kro --check: findings on standard output, the screen never taken
printf 'fine\r\n{Xoops\r\n' > "$work/BAD.BBS"
open_shell
shell_run "'$bin' --check BAD.BBS WELCOME.BBS | tee out; (exit \${PIPESTATUS[0]})"
given_back "kro --check" 1
screen | grep -qF 'BAD.BBS:2:1: warning: "{" starts no brace code: it is dropped' ||
  fail "check: the finding is not on the screen"
grep -qxF 'WELCOME.BBS: 44 lines, 0 warnings; automatic pauses: at line 24 on 25 lines; none on 50 lines' "$work/out" ||
  fail "check: the summary of WELCOME.BBS"
# The ESC at a line's end and the one after it: the second begins its own
# sequence (SIX goes on at column 7); a sequence repeated is one line with
# its count, and the summary counts each time.
printf 'abc
[6CSIX
[0;1;2;3tA[0;9;9;9tB
' > "$work/ESCESC.ANS"
(cd "$work" && "$bin" --check ESCESC.ANS) > "$work/out2"
[ $? = 1 ] || fail "check: the status for ESCESC.ANS"
diff - "$work/out2" <<'OUT' || fail "check: the findings of ESCESC.ANS"
ESCESC.ANS:1:4: warning: escape sequence "ESC" is cut short by the ESC after it: that ESC begins the next sequence
ESCESC.ANS:3:1: warning: escape sequence "ESC[0;1;2;3t" is not carried out (2 times in this file, first here)
ESCESC.ANS: 3 lines, 3 warnings; automatic pauses: none on 25 lines; none on 50 lines
OUT

# ---- kro --ice: the blink bit a bright background, in the bulletin and in
# the pause prompt, and no blink attribute; without it, blinking on red
printf '\033[5;41m  ICE  \033[0m\r\n{PB\r\n' > "$work/ICE.ANS"
# Cell $2 of row $1 as cell_table gives it: column, character, fg, bg, blink.
cell_of() { cell_table "$1" | sed -n "${2}p"; }
bright_red='(i203|FF5555|a9)' red='(i124|AA0000|a1)' bright_blue='(i63|5555FF|a12)' blue='(i19|0000AA|a4)'
for ice in --ice ""; do
  open_shell
  shell_run "'$bin' $ice ICE.ANS"
  wait_for "PAUSED" "ice $ice: the pause" || true
  if [ -n "$ice" ]; then want=("$bright_red	-" "$bright_blue	-"); else want=("$red	blink" "$blue	blink"); fi
  cell_of 1 3 | grep -qP "^3\tI\t\S+\t${want[0]}\$" || fail "ice $ice: the bulletin's cell: $(cell_of 1 3)"
  cell_of 25 37 | grep -qP "^37\tP\t\S+\t${want[1]}\$" || fail "ice $ice: the pause prompt's cell: $(cell_of 25 37)"
  keys s
  wait_for "Stopped at your request" "ice $ice: Stop" || true
  cell_of 25 21 | grep -qP "^21\tS\t\S+\t${want[1]}\$" || fail "ice $ice: the end prompt's cell: $(cell_of 25 21)"
  keys Enter Enter Enter
  given_back "kro $ice" 0
done

# ---- a name longer than the programs hold (255 characters): a relative
# name of 262 whose first 255 end in ".../ST", beside a file ST
d60=$(printf 'd%.0s' $(seq 60))
deep="$d60/$d60/$d60/$d60/xxxxxxxx"
mkdir -p "$work/$deep"
printf 'THE REAL FILE\r\n' > "$work/$deep/STATS.BBS"
printf 'ANOTHER FILE, ST\r\n' > "$work/$deep/ST"
long="$deep/STATS.BBS"
[ ${#long} = 262 ] || fail "long name: ${#long} characters"
too_long="name too long (more than 255 characters)"
open_shell
shell_run "'$bin' '$long' 2> err"
given_back "kro with a long name" 2
grep -qxF "kro: $long: $too_long" "$work/err" || fail "long name: kro's message: $(cat "$work/err")"
screen | grep -qF "ANOTHER FILE" && fail "long name: kro showed the file ST"
open_shell
shell_run "'$bin' --check '$long' 2> err"
given_back "kro --check with a long name" 2
grep -qxF "kro: $long: cannot be read (name too long)" "$work/err" ||
  fail "long name: the check's message: $(cat "$work/err")"
open_shell
shell_run "'$(dirname "$bin")/peltravo' '$long' 2> err"
given_back "peltravo with a long name" 2
grep -qxF "peltravo: $long: $too_long" "$work/err" || fail "long name: peltravo's message: $(cat "$work/err")"
[ "$(ls "$work/$deep")" = "$(printf 'ST\nSTATS.BBS')" ] || fail "long name: files made: $(ls "$work/$deep")"

finish
