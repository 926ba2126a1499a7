#!/usr/bin/env bash
# The colour-code dialects in a real terminal (tmux), each with the real
# bytes of its sample: "kro --codes pipe|pcboard|ctrl-a" shows the sample's
# colours cell by cell, its pause code brings up the Continue/Stop prompt and
# its clear code starts page two; "kro --codes ansi" shows art with LF line
# ends and a line longer than 255 bytes whole, its 24-bit colours as the
# nearest PC colour, and pauses a long file at the screenful; "--ice" with a
# dialect's blinking background gives a bright one, steady; and the plain
# kro still reads brace codes only, showing a pipe file's codes as text.
# Usage: dialects_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"
use_tmux dialects dialects$$
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
cp "$samples/PIPE.ASC" "$samples/PCBOARD.PCB" "$samples/CTRLA.MSG" "$samples/HARBOUR.ANS" "$work/"

# The colours as cell_table reports them: 24-bit, 256-colour or ANSI forms.
white='(FFFFFF|i231|a15)' grey='(AAAAAA|i248|a7)' black='(000000|i16|a0)'
blue='(0000AA|i19|a4)' green='(00AA00|i34|a2)' red='(AA0000|i124|a1)'
cyan='(00AAAA|i37|a6)' light_cyan='(55FFFF|i87|a14)' yellow='(FFFF55|i227|a11)' light_green='(55FF55|i83|a10)'
bright_blue='(5555FF|i63|a12)' light_red='(FF5555|i203|a9)' light_magenta='(FF55FF|i207|a13)'

# expect_cell NAME ROW COLUMN CHARACTER FG BG [BLINK]: the cell's character
# and colours (regular expressions above), blink "-" unless given.
expect_cell() {
  local name=$1 r=$2 c=$3 ch=$4 fg=$5 bg=$6 blink=${7:--} got
  got=$(cell_table "$r" | sed -n "${c}p")
  printf '%s\n' "$got" | grep -qP "^$c\t\Q$ch\E\t$fg(\+bold)?\t$bg\t$blink\$" ||
    fail "$name: cell $r:$c is \"$got\", not $ch in $fg on $bg ($blink)"
}

# The column of the first TEXT $2 in row $1 (1-based), counted in characters.
col_of() {
  local r before
  r=$(row "$1")
  before=${r%%"$2"*}
  [ "$before" = "$r" ] && { echo 0; return; }
  echo $((${#before} + 1))
}

# Runs kro with the words $1 in the shell; $2 names the case.
view() {
  open_shell
  shell_run "'$bin' $1"
}

# ---- pipe: |15|17 white on blue, |11 light cyan, |PA the pause, |CL a clear
view "--codes pipe PIPE.ASC"
wait_for "PAUSED" "pipe: the |PA pause" || true
[ "$(cells 1 1 20)" = " HARBOUR LIGHTS BBS " ] || fail "pipe: row 1: $(row 1)"
expect_cell pipe 1 2 H "$white" "$blue"
expect_cell pipe 3 1 W "$light_cyan" "$black"
expect_cell pipe 5 3 '[' "$yellow" "$black"
expect_cell pipe 5 6 e "$cyan" "$black"
expect_cell pipe 10 "$(col_of 10 blue)" b "$white" "$blue"
[ "$(row 11)" = "A pipe that starts no code is text: | and ||, or |ab." ] || fail "pipe: row 11: $(row 11)"
[ "$(screen | grep -c '|1')" = 0 ] || fail "pipe: a colour code shown as text"
keys c
wait_for "Page two" "pipe: page two after the pause" || true
[[ "$(row 1)" == " Page two"* ]] || fail "pipe: |CL did not start page two at the top: $(row 1)"
expect_cell pipe 1 2 P "$white" "$red"
wait_for "End Of File - Press <Enter>" "pipe: the end prompt" || true
keys Enter Enter Enter
given_back "kro --codes pipe" 0

# ---- pcboard: @X1F white on blue, @X4F on red, @X00/@XFF, @MORE@, @CLS@
view "--codes pcboard PCBOARD.PCB"
wait_for "PAUSED" "pcboard: the @MORE@ pause" || true
[ "$(cells 1 1 24)" = " PCBOARD-STYLE BULLETIN " ] || fail "pcboard: row 1: $(row 1)"
expect_cell pcboard 1 2 P "$white" "$blue"
expect_cell pcboard 4 "$(col_of 4 conference)" c "$light_green" "$black"
expect_cell pcboard 10 2 w "$white" "$red"
# @X00 saved the attribute (white on red), @X70 black on grey, @XFF restored it
expect_cell pcboard 10 "$(col_of 10 black)" b "$black" "$grey"
expect_cell pcboard 10 "$(col_of 10 restored)" r "$white" "$red"
[ "$(row 11)" = "An email address is text: sysop@harbour.example" ] || fail "pcboard: row 11: $(row 11)"
[ "$(screen | grep -c '@X')" = 0 ] || fail "pcboard: a code shown as text"
keys c
wait_for "Page two" "pcboard: page two after the pause" || true
[[ "$(row 1)" == " Page two"* ]] || fail "pcboard: @CLS@ did not start page two at the top: $(row 1)"
expect_cell pcboard 1 2 P "$white" "$green"
keys Enter Enter Enter
given_back "kro --codes pcboard" 0

# ---- ctrl-a: ^AH^AW^A4 bright white on blue, ^AP the pause, ^AL a clear
view "--codes ctrl-a CTRLA.MSG"
wait_for "PAUSED" "ctrl-a: the ^AP pause" || true
[ "$(cells 1 1 26)" = " SYNCHRONET-STYLE MESSAGE " ] || fail "ctrl-a: row 1: $(row 1)"
expect_cell ctrl-a 1 2 S "$white" "$blue"
expect_cell ctrl-a 5 "$(col_of 5 blackjack)" b "$yellow" "$black"
expect_cell ctrl-a 9 1 B "$bright_blue" "$black"
expect_cell ctrl-a 10 "$(col_of 10 blue)" b "$grey" "$blue"
keys c
wait_for "Page two" "ctrl-a: page two after the pause" || true
[[ "$(row 1)" == " Page two"* ]] || fail "ctrl-a: ^AL did not start page two at the top: $(row 1)"
expect_cell ctrl-a 1 2 P "$white" "$green"
keys Enter Enter Enter
given_back "kro --codes ctrl-a" 0

# ---- ansi: the art sample, LF line ends, 24-bit backgrounds (ESC[0;0;0;150t
# is the PC's blue), a title row drawn after lines far longer than 255 bytes
view "--codes ansi HARBOUR.ANS"
wait_for "End Of File - Press <Enter>" "ansi: the end prompt" || true
expect_cell ansi 1 1 '*' "$white" "$blue"
row 22 | grep -qF "H A R B O U R   L I G H T S" || fail "ansi: the title row: $(row 22)"
row 23 | grep -qF "kro --codes ansi HARBOUR.ANS" || fail "ansi: the credit row: $(row 23)"
keys Enter Enter Enter
given_back "kro --codes ansi" 0

# A longer piece of art in LF lines: one line of 401 bytes shown whole (six
# rows), a saved and restored cursor, and the automatic pause once 24 rows
# are begun (the rows a wrap begins count as lines in a stream: nothing of
# the long line has scrolled off).
{
  printf '\033[1;33m'
  printf 'x%.0s' $(seq 400); printf 'E\n'
  printf '\033[sSAVED\033[u\033[1;35mM\n'
  for i in $(seq 3 40); do printf 'art line %d\n' "$i"; done
} > "$work/LONGART.ANS"
view "--codes ansi LONGART.ANS"
wait_for "PAUSED" "ansi: the automatic pause" || true
for r in 1 5; do
  [ "$(row $r)" = "$(printf 'x%.0s' $(seq 80))" ] || fail "ansi: row $r is not a row of the long line: $(row $r)"
done
[ "$(row 6)" = E ] || fail "ansi: the long line's end is not on row 6: $(row 6)"
expect_cell ansi 6 1 E "$yellow" "$black"
[ "$(row 7)" = MAVED ] || fail "ansi: ESC[s/ESC[u: row 7 is $(row 7)"
expect_cell ansi 7 1 M "$light_magenta" "$black"
[ "$(row 23)" = "art line 18" ] || fail "ansi: row 23 before the pause: $(row 23)"
[ -z "$(row 24)" ] || fail "ansi: row 24 before the pause: $(row 24)"
keys s
wait_for "Stopped at your request" "ansi: Stop" || true
keys Enter Enter Enter
given_back "kro --codes ansi, the pause" 0

# ---- --ice with a dialect: pipe's |25 (the blink bit on blue) is a bright
# blue background, steady; without --ice it blinks on blue
printf '|15|25 ICE |16|07\r\n|PA\r\n' > "$work/ICE.ASC"
for ice in --ice ""; do
  view "--codes pipe $ice ICE.ASC"
  wait_for "PAUSED" "pipe $ice: the pause" || true
  if [ -n "$ice" ]; then
    expect_cell "pipe --ice" 1 2 I "$white" "$bright_blue"
  else
    expect_cell "pipe" 1 2 I "$white" "$blue" blink
  fi
  keys s
  wait_for "Stopped at your request" "pipe $ice: Stop" || true
  keys Enter Enter Enter
  given_back "kro --codes pipe $ice" 0
done

# ---- brace by default: the plain kro shows a pipe file's codes as text
view "PIPE.ASC"
wait_for "|PA" "brace: the pipe sample's pause code as text" || true
[ "$(cells 1 1 7)" = "|15|17 " ] || fail "brace: row 1 of the pipe sample: $(row 1)"
expect_cell brace 1 1 '|' "$grey" "$black"
screen | grep -qF "PAUSED" && fail "brace: |PA paused the plain kro"
keys Enter Enter Enter
given_back "kro PIPE.ASC" 0

finish
