#!/usr/bin/env bash
# The bulletin viewer in a real terminal (tmux): a sample bulletin up to its
# first pause, the pause prompt's cells and colours as the terminal shows
# them, Stop, the end prompts, exit code 0; the 43/50-line screen and its
# fall-back to 25 lines; the usage text left in the terminal after "kro /?".
# Usage: viewer_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"
use_tmux viewer viewer$$
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
cp "$samples"/* "$work"/

# Starts kro with the given arguments in the work directory on a terminal of
# 80 columns and $rows rows, in 24-bit colour so that the cells show the
# exact PC colours.
rows=25
start() {
  start_program "$rows" "cd '$work' && TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 '$bin' $*"
}

# What row $1 should hold: the cells of a field of blanks in colour $2 on $3,
# with the texts given as COLUMN:TEXT:FOREGROUND[:blink] in $4 ...
expect_cells() {
  local bg=$2 field=$3
  shift 3
  perl -CSA -e '
    my ($field, $bg, @texts) = @ARGV;
    my @cells = map { [" ", $field, "-"] } 1 .. 80;
    for (@texts) {
      my ($col, $text, $fg, $blink) = split /:/, $_, 4;
      my $i = $col - 1;
      $cells[$i++] = [$_, $fg, $blink // "-"] for split //, $text;
    }
    my $c = 0;
    print ++$c, "\t$_->[0]\t$_->[1]\t$bg\t$_->[2]\n" for @cells;' "$field" "$bg" "$@"
}

# A blank's foreground shows nowhere (the presenter writes the cell under a
# block cursor, where it would): compared only where the cell has a glyph.
no_blank_fg() { awk -F'\t' -v OFS='\t' '$2 == " " { $3 = "-" } 1'; }
check_row() {  # row, label, expected cells on stdin... (from expect_cells)
  local row=$1 label=$2
  if ! diff <(cell_table "$row" | no_blank_fg) <(no_blank_fg) > "$work/diff"; then
    fail "$label: cells of row $row differ (< terminal, > expected)"
    head -20 "$work/diff"
  fi
}

# From the end prompt: Enter, No to "View Another?", Enter on the closing
# banner; then the exit code must be 0, or a failure "$1 CODE".
leave_viewer() {
  keys Enter
  wait_for "View Another? (Y/N):" && keys Enter
  sleep 0.3
  keys Enter
  local code
  code=$(wait_exit)
  [ "$code" = 0 ] || fail "$1 $code"
}

YELLOW=FFFF55 WHITE=FFFFFF GREEN=55FF55 RED=FF5555 BLUE=0000AA CYAN=55FFFF

# 1. A sample bulletin: brace colours and line drawing, then the first pause.
start WELCOME.BBS
if wait_for "PAUSED"; then
  expect_cells 25 $BLUE $YELLOW "14:[:$WHITE" "15:C:$GREEN" "16:]:$WHITE" "17:ontinue:$YELLOW" \
    "35:« PAUSED »:$YELLOW:blink" "56:[:$WHITE" "57:S:$RED" "58:]:$WHITE" "59:top:$YELLOW" |
    check_row 25 "pause prompt"
  first=$(cell_table 1 | sed -n 4p)
  [ "$first" = "$(printf '4\t╔\t%s\t%s\t-' $CYAN $BLUE)" ] || fail "row 1 column 4 is '$first'"
  [ "$(row 24)" = "" ] || fail "the line that paused was shown before the answer"
fi
# Stop: the rest of that line, then the blinking stop prompt.
keys s
if wait_for "Stopped at your request - Press <Enter>"; then
  expect_cells 25 $BLUE $YELLOW "21:Stopped at your request - Press <Enter>:$YELLOW:blink" |
    check_row 25 "stop prompt"
  row 24 | grep -qF "4. Uploads are checked" || fail "the rest of the stopped line is missing"
fi
keys x Escape  # ignored at the end prompt
sleep 0.3      # (an ESC right before a key would make it an Alt key)
leave_viewer "exit code after Stop:"

# 2. A short bulletin to its end: the end prompt, Continue never asked.
start BOXES.BBS
if wait_for "End Of File - Press <Enter>"; then
  expect_cells 25 $BLUE $YELLOW "27:End Of File - Press <Enter>:$YELLOW" | check_row 25 "end prompt"
  screen | grep -qF "┌──────────┬──────────┐" || fail "single line drawing"
  screen | grep -qF "╔══════════╦══════════╗" || fail "double line drawing"
  screen | grep -qF "PAUSED" && fail "a pause in a short bulletin"
fi
leave_viewer "exit code at the end of the file:"

# 3. "/V" on a terminal of 50 rows: the pause on row 50; on 25 rows it falls
#    back to 25 lines.
for rows in 50 25; do
  start LONG.BBS /V
  if wait_for "PAUSED"; then
    row "$rows" | grep -qF "[C]ontinue" || fail "/V on $rows rows: prompt not on row $rows"
    [ "$(row $((rows - 1)))" = "" ] || fail "/V on $rows rows: row $((rows - 1)) not empty"
  fi
  keys c
  sleep 0.3
  keys Escape
  wait_for "Stopped at your request"
  leave_viewer "/V on $rows rows: exit code"
done
rows=25

# 4. The usage screen stays in the terminal after the program has ended.
start /?
code=$(wait_exit)
[ "$code" = 0 ] || fail "usage exit code $code"
for line in "VESK Noctavel VELLOR 2.0" "Noctavel Usage Is:" "KRO <Enter>" "KRO <Filename.Ext>" \
  'KRO d:\path\<Filename.Ext>     (25 line video mode)' \
  'KRO d:\path\<Filename.Ext> /V  (43/50 line video mode)' "KRO /?  - This help screen"; do
  screen | grep -qF -- "$line" || fail "usage line \"$line\" not left in the terminal"
done

finish
