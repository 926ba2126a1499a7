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
# 80th cell's background alone against $3. With $blink_bright set, the
# blinking "« PAUSED »" (columns 35-44) may show on the bright blue, as a
# PC does with blinking off (PuTTY's default).
YELLOW=FFFF55 WHITE=FFFFFF GREEN=55FF55 RED=FF5555 BLUE=0000AA BROWN=AA5500
check_prompt_pixels() {
  local name=$1 fault=${2:-} c bg fg want bad= corner=
  import -window "$win" "$work/shot.png" 2>/dev/null
  for c in $(seq 80); do
    read -r bg fg < <(cell_colours_in "$work/shot.png" "$rows" "$c")
    [ -n "${blink_bright:-}" ] && [ "$c" -ge 35 ] && [ "$c" -le 44 ] && near "$bg" 5555FF && bg=$BLUE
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

# ---- The checks a terminal that cannot print its text gets -------------------
# For terminals read only by pixel (pterm, urxvt, VTE, kitty): what a
# check needs to know comes back through files (an exit code, a saved
# configuration, termdemo's report log) and through pixels. A terminal
# window must be open (open_terminal), and $kro, $pel, $demo and $samples
# set. $1 names the terminal in failures; known faults by name where the
# script gives them: $known_prompt (the prompt's colours), $known_keys (the
# Ctrl-arrows), $known_motion (moves after a wheel step), $known_colours
# (the PC's brown); $no_motion says why a terminal reports no motion.

# The X keys every terminal check types, each with the BIOS key pair
# (character, scan code) the programs must get for it.
x_key_pairs() {
  cat <<'KEYS'
Up 0 72
Down 0 80
Left 0 75
Right 0 77
ctrl+Left 0 115
ctrl+Right 0 116
Insert 0 82
Delete 0 83
Prior 0 73
Next 0 81
Home 0 71
End 0 79
F1 0 59
F10 0 68
BackSpace 8 0
Tab 9 0
Return 13 0
Escape 27 0
a 97 0
KEYS
}

# Fonts drawn without smoothing, so that a cell shows exactly its two
# colours (for terminals that draw with fontconfig's settings).
sharp_fonts() {
  cat > "$work/fonts.conf" <<'FONTS'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintfull</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
  </match>
</fontconfig>
FONTS
  export FONTCONFIG_FILE=$work/fonts.conf
}
# Every check above, in the terminal's window: the prompt, the form's keys,
# the demo's keys, wheel and motion, and colours.
check_terminal() {
  check_kro_prompt "$1"
  check_form_keys "$1"
  check_demo "$1"
}

# Waits up to $2 s (10 without it) for the file $1 to be there and not empty.
wait_file() {
  local i
  for ((i = 0; i < ${2:-10} * 10; i++)); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}
# Waits up to 10 s for cell (row $1, column $2) to show the background $3.
wait_cell_bg() {
  local i bg
  for ((i = 0; i < 50; i++)); do
    read -r bg _ < <(cell_colours "$1" "$2")
    near "$bg" "$3" && return 0
    sleep 0.2
  done
  return 1
}

# kro's pause prompt by pixel, the 80th cell too; then the stop, the end
# and the shell: exit code 0, the bottom row no longer the prompt's blue.
check_kro_prompt() {
  local name=$1
  cp "$samples/WELCOME.BBS" "$work/" 2>/dev/null
  rm -f "$work/exit"
  xrun "clear; '$kro' WELCOME.BBS; echo \$? > exit"
  if wait_cell_bg "$rows" 1 $BLUE; then
    sleep 0.3
    check_prompt_pixels "$name" "${known_prompt:-}"
  else
    fail "$name: no blue prompt row (the first cell shows $(cell_colours "$rows" 1))"
  fi
  xkey s; sleep 0.4; xkey Return; sleep 0.4; xkey Return; sleep 0.4; xkey Return
  wait_file "$work/exit" || fail "$name: kro did not end after the end prompts"
  [ "$(cat "$work/exit" 2>/dev/null)" = 0 ] || fail "$name: kro's exit code $(cat "$work/exit" 2>/dev/null)"
  sleep 0.3
  local bg
  read -r bg _ < <(cell_colours "$rows" 1)
  near "$bg" $BLUE && fail "$name: the bottom row still shows the prompt's blue after the end"
  return 0
}

# Keys in peltravo's first field, Ctrl-arrows among them: abcd, Left, Left,
# Ins, x, Ctrl-Left, y, Ctrl-Right, z, BackSpace, Left, Delete, then F1;
# the saved file's first line must be YABXC.
check_form_keys() {
  local name=$1 file=keys$RANDOM.cfg saved
  rm -f "$work/exit"
  xrun "clear; '$pel' $file; echo \$? > exit"
  sleep 1.5; xkey space; sleep 1
  xtype abcd
  xkey Left Left Insert; xtype x; xkey ctrl+Left; xtype y; xkey ctrl+Right; xtype z
  xkey BackSpace Left Delete
  sleep 0.3; xkey F1
  wait_file "$work/exit" || { fail "$name: peltravo did not end after F1"; xkey ctrl+c; return; }
  saved=$(head -1 "$work/${file^^}" 2>/dev/null | tr -d '\r' | sed 's/ *$//')
  [ "$saved" = YABXC ] && return 0
  local msg="$name: the keys saved '$saved', not YABXC"
  if [ -n "${known_keys:-}" ]; then fail_known "$known_keys" "$msg"; else fail "$msg"; fi
}

# termdemo with its report log: every key the xterm script types arrives
# as its key pair; the wheel moves the parked pointer two rows a notch, and
# a move of three rows after two notches is a move (row 17 + 3), not more
# wheel steps; the PC's brown and blue by pixel.
check_demo() {
  local name=$1 log=$work/demo.log want got
  : > "$log"
  rm -f "$work/exit"
  xrun "clear; TERMDEMO_LOG='$log' '$demo'; echo \$? > exit"
  sleep 1.5
  local bg
  import -window "$win" "$work/shot.png" 2>/dev/null
  read -r bg _ < <(cell_colours_in "$work/shot.png" 11 16)
  near "$bg" $BROWN || { local msg="$name: the PC's brown shows as $bg"
                         if [ -n "${known_colours:-}" ]; then fail_known "$known_colours" "$msg"; else fail "$msg"; fi; }
  read -r bg _ < <(cell_colours_in "$work/shot.png" 11 11)
  near "$bg" $BLUE || fail "$name: the PC's blue shows as $bg"
  while read -r key want; do
    : > "$log"
    xkey "$key"
    for _ in $(seq 20); do grep -q '^key ' "$log" && break; sleep 0.1; done
    got=$(grep '^key ' "$log" | head -1)
    [ "$got" = "key $want" ] && continue
    if [[ $key == ctrl+* ]] && [ -n "${known_keys:-}" ]; then
      fail_known "$known_keys" "$name: X key $key gave '${got:-nothing}', not 'key $want'"
    else
      fail "$name: X key $key gave '${got:-nothing}', not 'key $want'"
    fi
  done < <(x_key_pairs)
  # The pointer stays put for the notches (a move to where it is already
  # is a motion report in VTE, which puts the parked pointer back).
  xmouse_at 5 5
  xkey p; sleep 0.3
  xdotool click 5; sleep 0.3
  xdotool click 5; sleep 0.5
  grep -q '^mouse 17 40 0$' "$log" || fail "$name: two wheel notches down did not bring the pointer to row 17: $(grep '^mouse' "$log" | tail -1)"
  local step
  if [ -n "${no_motion:-}" ]; then
    echo "$name: $no_motion: the move after the wheel not checked"
    xkey q; wait_file "$work/exit" || fail "$name: termdemo did not end"
    return
  fi
  for step in 6 7 8; do xmouse_at "$step" 5; sleep 0.1; done
  sleep 0.5
  got=$(grep '^mouse' "$log" | tail -1)
  if [ "$got" != "mouse 16 40 0" ]; then
    local msg="$name: a move of three rows after the wheel ended at '$got', not 'mouse 16 40 0'"
    if [ -n "${known_motion:-}" ]; then fail_known "$known_motion" "$msg"; else fail "$msg"; fi
  fi
  [ -n "${DEMO_LOG_KEEP:-}" ] && cp "$log" "$DEMO_LOG_KEEP"
  xkey q
  wait_file "$work/exit" || fail "$name: termdemo did not end"
}
