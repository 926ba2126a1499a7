# What the scripts that drive X terminals (xterm, st) share, sourced after
# lib/tmux.bash: a private X server (Xvfb), one terminal window at a time,
# keys and mouse events as a person makes them (xdotool through XTEST), the
# colours a cell shows (from a screenshot), and for xterm the window's text
# and colours as xterm itself prints them (its print action).
# Not run by itself.

# Skips the script (exit 0) with a clear message where a program it needs is
# not installed: $1 names the terminal, the rest are the programs.
need_x11() {
  local what=$1 p; shift
  for p in Xvfb xdotool import convert "$@"; do
    command -v "$p" >/dev/null || { echo "$p not installed: $what checks skipped"; exit 0; }
  done
}

# Starts a private X server; $DISPLAY points at it. It ends with the script.
start_x() {
  local fifo=$work/displayfd n
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 10 n <"$fifo" || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=:$n
  trap 'end_x; end_tmux' EXIT
}
end_x() {
  [ -n "${term_pid:-}" ] && kill "$term_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}

# Opens a terminal window of $1 columns and $2 rows, with a margin of $3
# pixels round the cells, running a bare bash in $work with the prompt "$ "
# and a UTF-8 locale, and focuses it; the previous window goes. The rest:
# the terminal's command line up to its option that runs a program
# (xterm -geometry 80x25 -e). Sets $win, $cols, $rows, $pad and the cell size.
open_terminal() {
  close_terminal
  cols=$1 rows=$2 pad=$3; shift 3
  (cd "$work" && exec env LC_ALL=C.UTF-8 "$@" env PS1='$ ' bash --norc --noprofile) >/dev/null 2>&1 &
  term_pid=$!
  win=
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --pid "$term_pid" 2>/dev/null | head -1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { fail "no window for: $*"; return 1; }
  xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
  sleep 0.5
  measure_cells
}
close_terminal() {
  [ -n "${term_pid:-}" ] || return 0
  kill "$term_pid" 2>/dev/null
  wait "$term_pid" 2>/dev/null
  term_pid=
}

# The cell size ($cell_w x $cell_h) from the window's size in pixels and
# its $cols x $rows cells.
measure_cells() {
  local geo w h
  geo=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
  w=${geo%x*} h=${geo#*x}
  cell_w=$(((w - 2 * pad) / cols)) cell_h=$(((h - 2 * pad) / rows))
}
# The window's size in cells now (after the program asked it to change).
window_rows() {
  local geo h
  geo=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
  h=${geo#*x}
  echo $(((h - 2 * pad) / cell_h))
}

# Types text, or presses keys (xdotool key names), in the focused window.
xtype() { xdotool type --delay 8 -- "$1"; }
xkey() { xdotool key --delay 30 -- "$@"; }
# Runs the command line $1 in the window's shell.
xrun() { xtype "$1"; xkey Return; }

# Mouse on the cell at row $1, column $2 (1-based), then the xdotool mouse
# actions that follow ("click 1", "mousedown 3", ...).
xmouse_at() {
  local r=$1 c=$2; shift 2
  xdotool mousemove --window "$win" $(((c - 1) * cell_w + cell_w / 2 + pad)) \
    $(((r - 1) * cell_h + cell_h / 2 + pad))
  [ $# -gt 0 ] && xdotool "$@"
  return 0
}

# The colours cell (row $1, column $2) shows on the screen, as RRGGBB:
# "BACKGROUND FOREGROUND" (the most and the second most common pixel colour;
# a blank cell gives its background twice).
cell_colours() {
  import -window "$win" "$work/shot.png" 2>/dev/null || { echo "none none"; return; }
  cell_colours_in "$work/shot.png" "$@"
}
# The same from the screenshot $1 already taken (rows $2, columns $3...).
cell_colours_in() {
  local shot=$1 r=$2 c=$3
  convert "$shot" -crop "${cell_w}x${cell_h}+$(((c - 1) * cell_w + pad))+$(((r - 1) * cell_h + pad))" \
    -format %c histogram:info:- 2>/dev/null |
    sed -n 's/^ *\([0-9]*\):.*#\([0-9A-Fa-f]\{6\}\).*/\1 \2/p' | sort -rn |
    awk '{ c[NR] = toupper($2) } END { if (NR == 0) print "none none"; else print c[1], (NR > 1 ? c[2] : c[1]) }'
}
# True when the colours RRGGBB $1 and $2 differ by at most $3 (default
# 0x18) in each of red, green and blue: a terminal's 256-colour cube holds
# the PC colours only that closely (0000AA shows as 0000AF).
near() {
  local a=$1 b=$2 tol=$((${3:-24})) i
  [ "$a" = none ] || [ "$b" = none ] && return 1
  for i in 0 2 4; do
    local d=$((16#${a:$i:2} - 16#${b:$i:2}))
    [ "${d#-}" -le "$tol" ] || return 1
  done
}

# The pause prompt of WELCOME.BBS on row $rows, by pixel: every cell yellow
# (or white, green, red) on blue, the 80th too. $1 names the case; the
# failures count against the known fault $2 where given, those of the
# 80th cell's background alone against $3.
YELLOW=FFFF55 WHITE=FFFFFF GREEN=55FF55 RED=FF5555 BLUE=0000AA BROWN=AA5500
check_prompt_pixels() {
  local name=$1 fault=${2:-} c bg fg want bad= corner=
  import -window "$win" "$work/shot.png" 2>/dev/null
  for c in $(seq 80); do
    read -r bg fg < <(cell_colours_in "$work/shot.png" "$rows" "$c")
    near "$bg" $BLUE || { [ "$c" = 80 ] && [ -n "${3:-}" ] && [ -z "$bad" ] && corner=1 || bad+=" $c:bg=$bg"; }
    case $c in
      14 | 16 | 56 | 58) want=$WHITE ;;
      15) want=$GREEN ;;
      57) want=$RED ;;
      17 | 18 | 19 | 20 | 59 | 60) want=$YELLOW ;;
      *) want= ;;
    esac
    [ -n "$want" ] && ! near "$fg" "$want" && bad+=" $c:fg=$fg"
  done
  [ -n "$corner" ] && fail_known "$3" "$name: the 80th cell of the prompt row is not blue"
  [ -z "$bad" ] && return 0
  [ "$(wc -w <<<"$bad")" -gt 8 ] && bad="$(tr ' ' '\n' <<<"$bad" | sed -n 2,9p | tr '\n' ' ')..."
  bad="$name: prompt cells (column:colour) $bad"
  if [ -n "$fault" ]; then fail_known "$fault" "$bad"; else fail "$bad"; fi
}

# xterm only: the window's text as xterm prints it (its print action, bound
# to F12, into the file $work/print); with -e the colour and attribute
# sequences too. xterm_print_options sets $xterm_print, the options that
# make it so, for the xterm command line.
xterm_print_options() {
  xterm_print=(-xrm "XTerm*printerCommand: cat >> $work/print" -xrm "XTerm*printAttributes: 2"
    -xrm "XTerm*printerAutoClose: true" -xrm "XTerm*printerFormFeed: false"
    -xrm "XTerm*VT100.translations: #override <Key>F12: print()")
}
xscreen() {
  local n
  : >"$work/print"
  xkey F12
  for _ in $(seq 50); do
    n=$(wc -l <"$work/print")
    [ "$n" -ge "$rows" ] && break
    sleep 0.05
  done
  if [ "${1:-}" = -e ]; then cat "$work/print"
  else sed 's/\x1b\[[0-9;:]*m//g; s/\x1b#5//g; s/\r$//' "$work/print"; fi
}
# True once the text $1 is in the window, within $2 seconds.
xscreen_wait() {
  local i
  for ((i = 0; i < $2 * 5; i++)); do
    xscreen | grep -qF -- "$1" && return 0
    sleep 0.2
  done
  return 1
}
# Waits up to 10 s (or $3 s) for the text $1 in the window; otherwise a
# failure, named with $2, and the text as it is.
xwait() {
  local i
  for ((i = 0; i < ${3:-10} * 5; i++)); do
    xscreen | grep -qF -- "$1" && return 0
    sleep 0.2
  done
  fail "\"$1\" did not appear${2:+ ($2)}"; xscreen | sed 's/^/  | /'; return 1
}
