# What the end-to-end scripts share, sourced by each of them: the start of a
# script (build directory, program, skip where tmux is missing), its private
# tmux server and the one session it drives there, the failure count and the
# closing line, typing, waiting for text and for the program's end, reading
# the screen as text, cells and colour sequences, and a shell in the pane
# that runs command lines and checks the terminal was given back sane.
# Not run by itself (run_all.sh runs only the *.sh files beside lib/).

# The programs and tmux both choose UTF-8 from the locale, and the checks read
# code page 437 glyphs back as UTF-8: run in a UTF-8 locale whatever the
# caller's environment holds (CI may start with none).
export LC_ALL=C.UTF-8 LANG=C.UTF-8
export TERM=${TERM:-xterm}
# The last command of a pipeline runs in the script itself, so a check at
# the end of one (expect_cells ... | check_row) counts its failures.
shopt -s lastpipe

# Sets $build from the script's first argument and $bin to the program $1
# built there. Without tmux the script is skipped (exit 0); without the
# program it fails. Call as: need_program NAME "$@"
need_program() {
  local name=$1
  [ -n "${2:-}" ] || { echo "usage: $0 BUILD_DIR" >&2; exit 1; }
  build=$2
  command -v tmux >/dev/null || { echo "tmux not installed: skipped"; exit 0; }
  bin=$(realpath "$build/$name" 2>/dev/null)
  [ -x "$bin" ] || { echo "no $name in $build"; exit 1; }
}

# Uses the private tmux server $1 (tmux -L) for sessions named $2-1, $2-2 ...;
# makes the work directory $work. The session and $work go when the script
# exits, and with its last session the server ends too.
use_tmux() {
  sock=$1
  session_base=$2
  session=
  sessions=0
  work=$(mktemp -d)
  failures=0
  trap end_tmux EXIT
}
end_tmux() {
  [ -n "$session" ] && tmux_private kill-session -t "=$session" 2>/dev/null
  rm -rf "$work"
}

# tmux on the script's private server.
tmux_private() { tmux -L "$sock" "$@"; }

# Opens a session of $3 columns (80 without it) and $1 rows running the shell
# command $2, and only then ends the previous one: a server left without
# sessions exits, and a session made while it is going away fails ("server
# exited unexpectedly"). The server starts without any tmux.conf.
open_session() {
  local old=$session
  sessions=$((sessions + 1))
  session=$session_base-$sessions
  tmux_private -f /dev/null new-session -d -s "$session" -x "${3:-80}" -y "$1" "$2"
  [ -n "$old" ] && tmux_private kill-session -t "=$old" 2>/dev/null
  return 0
}

# Runs the shell command $2 in a new session of $1 rows; its exit status goes
# to $work/exit for wait_exit, and the pane then stays a minute so that the
# last screen can still be read.
start_program() {
  rm -f "$work/exit"
  open_session "$1" "$2; echo \$? > '$work/exit'; sleep 60"
}

# Opens a session of $1 columns and $2 rows (80 x 25 without them) running a
# bare bash in $work, with the prompt "$ ", TERM $3 (xterm-256color without
# it) and a UTF-8 locale; no status line, so the pane is the whole window.
open_shell() {
  open_session "${2:-25}" \
    "cd '$work' && exec env PS1='$ ' TERM=${3:-xterm-256color} LC_ALL=C.UTF-8 bash --norc --noprofile" \
    "${1:-80}"
  tmux_private set-option -t "$session" status off
  sleep 0.3
}
# Runs the command line $* from the shell of open_shell with the terminal
# settings saved around it ($work/before and after by stty -g, $work/modes by
# stty -a); its exit status then shows as "exit=N".
shell_run() {
  keys -l "clear; stty -g > before; $*; echo exit=\$?; stty -g > after; stty -a > modes"
  keys Enter
}
# Waits for "exit=$2" after shell_run, then checks that the terminal was
# given back sane: the stty settings as before, echo and canonical input on,
# the normal screen, the cursor shown, mouse reporting and keypad mode off.
# $1 names the case in the failures.
given_back() {
  wait_for "exit=$2" "$1: exit code" || return
  sleep 0.3
  cmp -s "$work/before" "$work/after" || fail "$1: stty settings differ"
  grep -qE '(^| )-echo( |$)' "$work/modes" && fail "$1: echo off"
  grep -qE '(^| )-icanon( |$)' "$work/modes" && fail "$1: canonical input off"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "$1: alternate screen still on"
  [ "$(pane_flag cursor_flag)" = 1 ] || fail "$1: cursor hidden"
  for m in mouse_any_flag mouse_button_flag mouse_standard_flag mouse_sgr_flag; do
    [ "$(pane_flag $m)" = 0 ] || fail "$1: $m still on"
  done
  [ "$(pane_flag keypad_cursor_flag)" = 0 ] || fail "$1: keypad mode left on"
}

# The pid of the program $1 (its path, as started) running in the pane's
# session, within 5 s; nothing when there is none.
prog_pid() {
  for _ in $(seq 50); do
    local p; p=$(pgrep -s "$(pane_flag pane_pid)" -f "^$1" | head -1)
    [ -n "$p" ] && { echo "$p"; return; }
    sleep 0.1
  done
}

# Waits up to 15 s for the command of start_program to end; prints its exit
# status, or "timeout".
wait_exit() {
  for _ in $(seq 150); do
    [ -s "$work/exit" ] && { cat "$work/exit"; return 0; }
    sleep 0.1
  done
  echo timeout
}

# Counts a failed check and says which.
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A failed check that shows a fault named in lib/known_faults (a fault
# being mended elsewhere): reported as XFAIL and not counted while the name
# is listed there, a failure once it is not. $1: the fault's name.
known_faults=$(sed 's/#.*//' "$(dirname "${BASH_SOURCE[0]}")/known_faults" 2>/dev/null | tr -s ' \n' ' ')
xfailed=
fail_known() {
  local name=$1; shift
  if [[ " $known_faults " == *" $name "* ]]; then
    echo "XFAIL (known fault $name): $*"
    [[ " $xfailed " == *" $name "* ]] || xfailed+=" $name"
  else
    fail "$*"
  fi
}

# The closing line and exit status of the script, from its failure count.
finish() {
  local name
  name=$(basename "$0" .sh)
  [ -n "$xfailed" ] && echo "$name: known faults shown:$xfailed"
  for _f in ${checked_faults:-}; do
    [[ " $xfailed " == *" $_f "* ]] || [[ " $known_faults " != *" $_f "* ]] ||
      echo "XPASS: known fault $_f no longer shows in $name: take it out of tests/e2e/lib/known_faults"
  done
  if [ "$failures" -gt 0 ]; then echo "$name: $failures failure(s)"; exit 1; fi
  echo "$name: all passed"
}

# Types into the session: tmux send-keys arguments (key names, or -l TEXT).
keys() { tmux_private send-keys -t "$session" "$@"; }

# The pane's text, one line a row.
screen() { tmux_private capture-pane -p -t "$session"; }
# The text of screen row $1 (1-based).
row() { screen | sed -n "${1}p"; }
# The characters of screen row $1 from column $2 (1-based), $3 of them;
# counted in characters where LC_ALL is a UTF-8 locale.
cells() {
  local r
  r=$(row "$1")
  printf '%s' "${r:$(($2 - 1)):$3}"
}
# The pane's text with the colour and attribute sequences the terminal uses.
screen_colours() { tmux_private capture-pane -e -p -t "$session"; }
# Screen row $1 (1-based) with its sequences.
row_colours() { screen_colours | sed -n "${1}p"; }
# Row $1 (1-based) of the pane as tmux shows it, with its colour sequences.
# capture-pane reads tmux's grid, where the cells a program erased in a
# colour (erase to the end of the line) are kept apart and left out; a
# read-only client of the session, attached in a second private server
# (told the full colours), shows them as any terminal would, and that
# client's pane is captured. Its cells that tmux drew nothing into show as
# nothing, as in the grid.
shown_row() {
  local viewer=$sock-view
  tmux_private set-option -s terminal-features ',*:RGB' 2>/dev/null
  tmux -L "$viewer" -f /dev/null start-server \; set-option -g default-terminal tmux-256color \; \
    new-session -d -s view -x 200 -y 100 "TMUX= tmux -L '$sock' attach -r -f ignore-size -t '=$session'"
  sleep 0.4
  tmux -L "$viewer" capture-pane -e -N -p -t view -S "$(($1 - 1))" -E "$(($1 - 1))"
  tmux -L "$viewer" kill-server 2>/dev/null
}
# The cells of screen row $1 (1-based) as tmux shows it, one a line:
# column, character, foreground and background, and "blink" or "-". Colours
# are RRGGBB for 24-bit colour, iN for entry N of the 256 colours, aN for
# ANSI colour N (8-15 the bright ones), "default"; a bold foreground has
# "+bold". Cells the terminal never had written (tmux keeps them apart from
# written blanks) show as "unwritten", so a row's last cell left out is seen.
cell_table() {
  shown_row "$1" |
    perl -CS -ne '
      chomp; my ($fg, $bg, $blink, $bold, $col) = ("default", "default", "-", 0, 0);
      my @p;
      while (1) {
        if (/\G\e\[([\d;:]*)m/gc) {
          @p = split /[;:]/, ($1 eq "" ? "0" : $1);
          while (@p) {
            my $v = shift @p;
            if ($v == 0) { ($fg, $bg, $blink, $bold) = ("default", "default", "-", 0) }
            elsif ($v == 1) { $bold = 1 }
            elsif ($v == 22) { $bold = 0 }
            elsif ($v == 5) { $blink = "blink" }
            elsif ($v == 25) { $blink = "-" }
            elsif ($v == 39) { $fg = "default" }
            elsif ($v == 49) { $bg = "default" }
            elsif ($v >= 30 && $v <= 37) { $fg = "a" . ($v - 30) }
            elsif ($v >= 90 && $v <= 97) { $fg = "a" . ($v - 82) }
            elsif ($v >= 40 && $v <= 47) { $bg = "a" . ($v - 40) }
            elsif ($v >= 100 && $v <= 107) { $bg = "a" . ($v - 92) }
            elsif (($v == 38 || $v == 48) && @p && $p[0] == 2) {
              shift @p; my $c = sprintf "%02X%02X%02X", splice(@p, 0, 3);
              if ($v == 38) { $fg = $c } else { $bg = $c }
            }
            elsif (($v == 38 || $v == 48) && @p && $p[0] == 5) {
              shift @p; my $c = "i" . shift @p;
              if ($v == 38) { $fg = $c } else { $bg = $c }
            }
          }
        } elsif (/\G\e[^\[]/gc) {
        } elsif (/\G(.)/gc) {
          $col++; print "$col\t$1\t$fg", ($bold ? "+bold" : ""), "\t$bg\t$blink\n";
        } else { last }
      }
      while ($col < 80) { $col++; print "$col\t \tunwritten\tunwritten\t-\n" }' | head -n 80
}
# A tmux format variable of the pane, e.g. pane_flag alternate_on.
pane_flag() { tmux_private display -p -t "$session" "#{$1}"; }

# Waits up to 10 s for the text $1 on the screen. Otherwise a failure, named
# with $2 where given, and the screen as it is.
wait_for() {
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "\"$1\" did not appear${2:+ ($2)}"; screen | sed 's/^/  | /'; return 1
}
