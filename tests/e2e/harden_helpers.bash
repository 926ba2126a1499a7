# Shared by the harden_*_tmux.sh checks (sourced, not run): a shell in a
# tmux pane, commands run from it with the terminal settings saved around
# them, and the check that the terminal was given back sane. The caller
# sets sock, session, work and failures.
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
t() { tmux -L "$sock" "$@"; }
screen() { t capture-pane -p -t "$session"; }
flag() { t display -p -t "$session" "#{$1}"; }
keys() { t send-keys -t "$session" "$@"; }
wait_for() {  # text [what]: up to 10 s
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "\"$1\" did not appear${2:+ ($2)}"; screen | sed 's/^/  | /'; return 1
}
shells=0
shell() {  # a fresh shell: [columns rows [TERM]]
  t kill-session -t "$session" 2>/dev/null
  shells=$((shells + 1))
  session=h$shells
  t -f /dev/null new-session -d -s "$session" -x "${1:-80}" -y "${2:-25}" -c "$work" \
    "env PS1='$ ' TERM=${3:-xterm-256color} LC_ALL=C.UTF-8 bash --norc --noprofile"
  t set-option -t "$session" status off
  sleep 0.3
}
# Runs a command line from the shell with the settings saved around it.
run() {
  keys -l "clear; stty -g > before; $*; echo exit=\$?; stty -g > after; stty -a > modes"
  keys Enter
}
prog_pid() {  # the pid of the program ($1) running under the pane's shell
  for _ in $(seq 50); do
    local p; p=$(pgrep -s "$(flag pane_pid)" -f "^$1" | head -1)
    [ -n "$p" ] && { echo "$p"; return; }
    sleep 0.1
  done
}
given_back() {  # case name, expected exit code
  wait_for "exit=$2" "$1: exit code" || return
  sleep 0.3
  cmp -s "$work/before" "$work/after" || fail "$1: stty settings differ"
  grep -qE '(^| )-echo( |$)' "$work/modes" && fail "$1: echo off"
  grep -qE '(^| )-icanon( |$)' "$work/modes" && fail "$1: canonical input off"
  [ "$(flag alternate_on)" = 0 ] || fail "$1: alternate screen still on"
  [ "$(flag cursor_flag)" = 1 ] || fail "$1: cursor hidden"
  for m in mouse_any_flag mouse_button_flag mouse_standard_flag mouse_sgr_flag; do
    [ "$(flag $m)" = 0 ] || fail "$1: $m still on"
  done
  [ "$(flag keypad_cursor_flag)" = 0 ] || fail "$1: keypad mode left on"
}

