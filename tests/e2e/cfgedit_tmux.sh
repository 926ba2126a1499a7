#!/usr/bin/env bash
# The configuration editor in a real terminal (tmux): the usage window without
# a name; a new file announced, edited and written on F1; an existing file
# left untouched after Esc; a save into a read-only directory refused with
# the reason in a window, the form kept, and F1 saving every value once the
# directory is writable. Usage: cfgedit_tmux.sh BUILD_DIR
set -u
export LC_ALL=C.UTF-8  # the frame and key-title glyphs come back as UTF-8
source "$(dirname "$0")/lib/tmux.bash"
need_program peltravo "$@"
use_tmux cfg cfgedit$$

# Starts peltravo with the given arguments in the work directory.
start() { start_program 25 "cd '$work' && TERM=xterm-256color '$bin' $*"; }

# 1. No name: the usage window, any key ends with 0.
start
wait_for "[ Oops! ]" && {
  screen | grep -qF "this program is: PELTRAVO <filename.cfg> where" || fail "usage text"
  screen | grep -qF "[ Press any key to continue ]" || fail "usage bottom title"
  screen_colours | grep -q $'\e\[' || fail "no colours on the usage screen"
}
keys x
code=$(wait_exit)
[ "$code" = 0 ] || fail "usage exit code $code"
[ -z "$(ls -A "$work" | grep -v '^exit$')" ] || fail "usage created a file"

# 2. A new file: notice, form, two fields typed, F1 writes the file.
start test.cfg
wait_for "DOES NOT exist in the current directory!" && {
  screen | grep -qF "TEST.CFG" || fail "notice without the file name"
}
keys Space
wait_for "Configuration Utility v2.0" && {
  screen | grep -qF "[ TEST.CFG ]" || fail "file name title"
  screen | grep -qF "Path\\Name of Log....:" || fail "first label"
  screen | grep -qF "Path to Ext Headers.:" || fail "last label"
  screen | grep -qF "F1=Save «» Esc=Abort" || fail "key title"
}
keys -l 'c:\bbs\callers.txt'
keys Enter
keys -l 'x'
keys End
keys -l 'c:\hdr'
keys F1
code=$(wait_exit)
[ "$code" = 0 ] || fail "save exit code $code"
rule=$(printf '=%.0s' $(seq 64))
expected=$(printf '%s\r\n' \
  "C:\\BBS\\CALLERS.TXT$(printf '%37s' '')" "X$(printf '%54s' '')" "" "" "" "" "" "" "" "" "1" "C:\\HDR\\" \
  "$rule" "Line by line description of .CFG file" "$rule" \
  "Line 1...: Log file (Path\\Filename for CALLERS.TXT)" \
  "Line 2...: Output file (Path\\Filename for {Color output file)" \
  "Line 3...: RIP Output file (Path\\Filename for RIP output file)" \
  "Line 4...: BBS Name" "Line 5...: SysOps Full Name" \
  "Line 6...: Security Level to exclude from bulletin (1)" \
  "Line 7...: Security Level to exclude from bulletin (2)" \
  "Line 8...: Security Level to exclude from bulletin (3)" \
  "Line 9...: Display Security Level (Y) or (N) Dont" \
  "Line 10..: Display time in (L)ong or (S)hort format" \
  "Line 11..: Number of external header files" \
  "Line 12..: Path to external header files" "$rule" \
  "      PlimStats caller log statistics, by Glimmerow/Dresmarkline" \
  "        Lantern Hollow BBS  (555) 010-2400  300/1200/2400/9600/14400/28800 bps" "$rule"; echo x)
expected=${expected%x}
if [ -f "$work/TEST.CFG" ]; then
  [ "$(cat "$work/TEST.CFG"; echo x)" = "${expected}x" ] || {
    fail "TEST.CFG bytes differ"; diff <(printf '%s' "$expected" | od -c) <(od -c "$work/TEST.CFG") | head -20; }
else
  fail "TEST.CFG not written: $(ls "$work")"
fi

# 3. An existing file: typed over, then Esc abandons; the file stays as it was.
cp "$work/TEST.CFG" "$work/before"
touch -d '2001-02-03 04:05:06' "$work/TEST.CFG"
stamp=$(stat -c %Y "$work/TEST.CFG")
start Test.Cfg
wait_for "[ TEST.CFG ]"
screen | grep -qF "C:\\BBS\\CALLERS.TXT" || fail "loaded value not shown"
keys -l 'changed'
keys Escape
wait_for "Aborting Edit and abandoning changes!" && {
  screen | grep -qF "Press any key to exit..." || fail "abort window text"
}
keys q
code=$(wait_exit)
[ "$code" = 0 ] || fail "abandon exit code $code"
cmp -s "$work/TEST.CFG" "$work/before" || fail "Esc changed the file"
[ "$(stat -c %Y "$work/TEST.CFG")" = "$stamp" ] || fail "Esc touched the file"

# 4. A read-only directory: told at start, the save refused in a window with
# the reason; made writable from outside, F1 again saves every value typed.
# Permissions stop an ordinary user only: as root, peltravo runs as nobody.
as_user=
[ "$(id -u)" = 0 ] && as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
chmod 755 "$work"
mkdir "$work/ro"
[ -n "$as_user" ] && chown 65534:65534 "$work/ro"
chmod 555 "$work/ro"
start_program 25 "cd '$work' && TERM=xterm-256color $as_user '$bin' ro/stats.cfg"
wait_for "DOES NOT exist in the current directory!" && {
  screen | grep -qF "It cannot be saved as named: permission denied." || fail "notice without the reason"
}
keys Space
wait_for "[ RO/STATS.CFG ]"
keys -l 'c:\log.txt'
keys Enter
keys -l 'Quiet Lantern'
keys Enter
keys F1
wait_for "[ Not saved! ]" && {
  screen | grep -qF "Cannot save RO/STATS.CFG: permission denied" || fail "failure window without the reason"
  screen | grep -qF "Your values are kept: mend the cause, then press F1 to try again." || fail "failure window text"
  screen | grep -qF "Path\\Name of Log....:" || fail "the form is not kept beneath the window"
  # white on red, as the program's other windows
  row_colours 10 | grep -qE $'\e\\[48;5;124m.*\e\\[38;5;231m +Cannot save' || fail "failure window not white on red"
}
[ -z "$(ls -A "$work/ro")" ] || fail "the failed save left something behind"
chmod 755 "$work/ro"
keys F1
code=$(wait_exit)
[ "$code" = 0 ] || fail "save after mending exit code $code"
if [ -f "$work/ro/STATS.CFG" ]; then
  { head -c 57 "$work/ro/STATS.CFG" | grep -qF 'C:\LOG.TXT'; } || fail "setting 1 not saved"
  sed -n 2p "$work/ro/STATS.CFG" | grep -qF 'QUIET LANTERN' || fail "setting 2 not saved"
  [ "$(wc -l < "$work/ro/STATS.CFG")" = 31 ] || fail "not a whole file"
else
  fail "nothing saved after mending: $(ls -A "$work/ro")"
fi

finish
