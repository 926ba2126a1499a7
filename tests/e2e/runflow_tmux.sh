#!/usr/bin/env bash
# The viewer started without a file name in a real terminal (tmux): the
# options dialog's windows, the picker, a file viewed, Yes to View Another,
# a second file, the closing banner and the terminal given back; a run
# that leaves the picker with Esc and ends in the missing-file notice;
# real (long) names and patterns typed into the dialog; directories typed
# there as a Linux user types them (~, .., a path) and names beyond ASCII.
# Usage: runflow_tmux.sh BUILD_DIR
set -u
export LC_ALL=C.UTF-8  # columns counted in characters
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"
use_tmux runflow runflow$$

# Starts kro in the work directory; the terminal settings are recorded
# before and after it.
start() {
  rm -f "$work/stty.before" "$work/stty.after"
  start_program 25 "cd '$work/bbs' && export TERM=xterm-256color && unset COLORTERM && stty -g > '$work/stty.before' &&
     '$bin' $*; code=\$?; stty -g > '$work/stty.after'; (exit \$code)"
}
# Whether screen row $1 has a colour change to $2 (ANSI 16-colour, nearest
# 256-colour or 24-bit form of the VGA colour).
declare -A sgr=(
  [bg_blue]='44|48;5;19|48;2;0;0;170' [bg_magenta]='45|48;5;127|48;2;170;0;170'
  [bg_red]='41|48;5;124|48;2;170;0;0' [fg_lightgreen]='92|38;5;83|38;2;85;255;85'
  [fg_yellow]='93|38;5;227|38;2;255;255;85' [fg_lightcyan]='96|38;5;87|38;2;85;255;255'
)
has_colour() {
  row_colours "$1" | grep -qE $'\e\\[([0-9;]*;)?('"${sgr[$2]}"')(;[0-9;]*)?m'
}
# After the program has ended: the terminal is as it was found.
check_given_back() {
  cmp -s "$work/stty.before" "$work/stty.after" || fail "$1: terminal settings not restored"
  screen | grep -qF "$2" && fail "$1: \"$2\" left on the screen"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "$1: still on the alternate screen"
}

mkdir -p "$work/bbs/SUB"
printf 'Hello from A\r\n' > "$work/bbs/A.BBS"
printf '{CEHello from B\r\n' > "$work/bbs/B.TXT"
printf 'in sub\r\n' > "$work/bbs/SUB/D.TXT"

# 1. The whole run: dialog, picker, view, Yes, dialog, view, closing banner.
start
wait_for "[ VESK Noctavel File/Display Options ]" && {
  [ "$(cells 1 26 28)" = "[ VESK Noctavel VELLOR 2.0 ]" ] || fail "banner title: $(row 1)"
  [ "$(cells 1 5 1)$(cells 1 74 1)$(cells 3 5 1)$(cells 3 74 1)" = "╓╖╙╜" ] || fail "banner frame: $(row 1)"
  [ "$(cells 5 21 38)" = "[ VESK Noctavel File/Display Options ]" ] || fail "options title: $(row 5)"
  [ "$(cells 5 10 1)$(cells 5 69 1)$(cells 10 10 1)$(cells 10 69 1)" = "╔╗╚╝" ] || fail "options frame"
  [ "$(cells 6 11 32)" = "[V]GA/EGA or [N]ormal Display.:N" ] || fail "display prompt: $(row 6)"
  [ "$(cells 8 11 32)" = "Enter Path\\Filename [or Enter]: " ] || fail "file prompt: $(row 8)"
  [ "$(cells 9 11 3)" = "*.*" ] && fail "file field shown before the display field ends"
  [ "$(cells 2 75 2)" = "░░" ] || fail "banner shadow: $(row 2)"
  [ -n "$(row 25 | tr -d ' ')" ] || fail "no credit line on row 25"
  # Blue windows with a yellow prompt, light cyan frame and light green credit.
  for want in bg_blue fg_yellow fg_lightcyan; do has_colour 6 $want || fail "row 6 without $want"; done
  has_colour 25 fg_lightgreen || fail "credit not light green"
}
keys Enter
wait_for "*.*" && {
  [ "$(cells 9 11 3)" = "*.*" ] || fail "file field: $(row 9)"
}
keys Enter
wait_for "A       .BBS" && {
  [ "$(cells 11 10 1)$(cells 11 25 1)" = "╒╕" ] || fail "picker frame: $(row 11)"
  [ "$(cells 12 12 12)" = "A       .BBS" ] || fail "picker entry 1: $(row 12)"
  [ "$(cells 13 12 12)" = "B       .TXT" ] || fail "picker entry 2: $(row 13)"
  screen | grep -qF "SUB\\" || fail "no SUB\\ in the picker"
  has_colour 12 bg_magenta || fail "selected entry not on magenta"
}
keys Enter
wait_for "End Of File - Press <Enter>" && {
  [ "$(row 1)" = "Hello from A" ] || fail "view: $(row 1)"
  screen | grep -qF "VESK" && fail "the dialog stayed on the screen during the view"
}
keys Enter
wait_for "View Another? (Y/N): N"
keys y Enter
wait_for "[ VESK Noctavel File/Display Options ]" && {
  [ "$(cells 6 42 1)" = N ] || fail "display field not N again"
  screen | grep -qF "Hello from A" && fail "the screen was not cleared before the dialog"
}
keys v Enter
wait_for "*.*"
keys Enter
wait_for "B       .TXT"
keys Down Enter
wait_for "End Of File - Press <Enter>" && {
  [ "$(row 1)" = "Hello from B" ] || fail "second view: $(row 1)"
}
keys Enter
wait_for "View Another? (Y/N):"
keys Enter
wait_for "VESK Noctavel VELLOR 2.0" && {
  keys Escape x Up
  sleep 0.5
  [ -s "$work/exit" ] && fail "a key other than Enter ended the closing banner"
}
keys Enter
code=$(wait_exit)
[ "$code" = 0 ] || fail "full run exit code $code"
check_given_back "full run" "VESK Noctavel"

# 2. Esc in the picker: the notice over the dialog for three seconds.
start
wait_for "[ VESK Noctavel File/Display Options ]"
keys Enter Enter
wait_for "A       .BBS"
keys Escape
wait_for "That file does NOT exist!" && {
  [ "$(cells 13 28 25)" = "That file does NOT exist!" ] || fail "notice text: $(row 13)"
  [ "$(cells 12 20 1)$(cells 12 59 1)$(cells 14 20 1)$(cells 14 59 1)" = "╔╗╚╝" ] || fail "notice frame"
  [ "$(cells 13 60 2)" = "▓▓" ] || fail "notice shadow: $(row 13)"
  [ "$(cells 1 26 28)" = "[ VESK Noctavel VELLOR 2.0 ]" ] || fail "dialog not under the notice"
  has_colour 13 bg_red || fail "notice not on red"
}
code=$(wait_exit)
[ "$code" = 0 ] || fail "notice exit code $code"
check_given_back "notice" "That file does NOT exist!"

# 3. Real names typed into the file-name field: a long name under the home
# directory, a name with a blank, and a pattern of real names, each listed
# under its alias and opened.
mkdir -p "$work/home/bbs/text"
printf 'News of 2024\r\n' > "$work/home/bbs/text/news.2024.bbs"
printf 'Welcome, long name\r\n' > "$work/bbs/welcome screen.ans"
printf 'Welcome two\r\n' > "$work/bbs/welcome screen two.ans"
# Types NAME into the dialog's file-name field, waits for WAITED in the
# picker, checks the picker's rows from row 12 (LISTED, 12 cells each),
# opens the first entry and checks the bulletin's first row (FIRST_ROW).
open_typed() {
  local name=$1 waited=$2 listed=$3 first_row=$4 what=$5 shown="" r=12 i
  wait_for "[ VESK Noctavel File/Display Options ]"
  keys Enter
  wait_for "*.*"
  keys -l "$name"
  keys Enter
  wait_for "$waited" && {
    for ((i = 0; i < ${#listed}; i += 12)); do shown+=$(cells $r 12 12); r=$((r + 1)); done
    [ "$shown" = "$listed" ] || fail "$what: $(row 12) / $(row 13)"
  }
  keys Enter
  wait_for "End Of File - Press <Enter>" && {
    [ "$(row 1)" = "$first_row" ] || fail "$what viewed: $(row 1)"
  }
}
start_program 25 "cd '$work/bbs' && export TERM=xterm-256color HOME='$work/home' && unset COLORTERM && '$bin'"
open_typed "~/bbs/text/news.2024.bbs" "NEWS20~1.BBS" "NEWS20~1.BBS" "News of 2024" "long name under ~"
keys Enter
wait_for "View Another? (Y/N): N"
keys y Enter
# The blank sorts before the dot: "welcome screen two.ans" is ~1.
open_typed "welcome screen.ans" "WELCOM~2.ANS" "WELCOM~2.ANS" "Welcome, long name" "name with a blank"
keys Enter
wait_for "View Another? (Y/N): N"
keys y Enter
open_typed "welcome scr*" "WELCOM~2.ANS" "WELCOM~1.ANSWELCOM~2.ANS" "Welcome two" "real-name pattern"
keys Enter
wait_for "View Another? (Y/N): N"
keys Enter
wait_for "VESK Noctavel VELLOR 2.0"
keys Enter
code=$(wait_exit)
[ "$code" = 0 ] || fail "real names exit code $code"

# 4. A directory typed by its name opens the picker on all its files: the
# home directory as ~, the parent as .., a path; a name and a mask beyond
# ASCII (typed as UTF-8, held in code page 437) find the host's UTF-8 name.
printf 'Hello home\r\n' > "$work/home/HOME.BBS"
printf 'Hello unicode\r\n' > "$work/bbs/$(printf '\xc3\xbcn\xc3\xafcode.bbs')"
another() { keys Enter; wait_for "View Another? (Y/N): N"; keys y Enter; }
start_program 25 "cd '$work/bbs/SUB' && export TERM=xterm-256color HOME='$work/home' && unset COLORTERM && '$bin'"
open_typed "~" "HOME    .BBS" "HOME    .BBS" "Hello home" "~"
another
open_typed ".." "A       .BBS" "A       .BBS" "Hello from A" ".."
another
open_typed "$work/bbs/SUB/" "D       .TXT" "D       .TXT" "in sub" "a path and its /"
another
open_typed "$work/bbs/ünïcode.bbs" "_N_COD~1.BBS" "_N_COD~1.BBS" "Hello unicode" "a UTF-8 name"
another
open_typed "../ü*" "_N_COD~1.BBS" "_N_COD~1.BBS" "Hello unicode" "a UTF-8 mask"
another
# A name that does not exist still gets the notice.
wait_for "[ VESK Noctavel File/Display Options ]"
keys Enter
wait_for "*.*"
keys -l "nothere"
keys Enter
wait_for "That file does NOT exist!"
code=$(wait_exit)
[ "$code" = 0 ] || fail "typed directories exit code $code"

finish
