#!/usr/bin/env bash
# The configuration editor in a real terminal (tmux): the usage window without
# a name; a new file announced, edited and written on F1; an existing file
# left untouched after Esc; a save into a read-only directory refused with
# the reason in a window, the form kept, and F1 saving every value once the
# directory is writable; a link planted at the name while the form is open
# (as an ordinary user in a directory of that user's own), told of and
# replaced itself, never written through; a save ended by SIGTERM or killed
# leaving nothing for good. Usage: cfgedit_tmux.sh BUILD_DIR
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

# 5. A link planted while the form is open, by another program of the same
# user, with a decoy: the file it leads to has the size and modification
# time of the file read, so only the file's identity tells. The warning
# says where the name leads now; Esc goes back to the form; the second F1
# warns again, and F1 in the window replaces the link itself: the file it
# leads to is never written.
mkdir -p "$work/own/shared" "$work/own/private"
printf 'C:\\LOG\r\n' > "$work/own/shared/STATS.CFG"
printf 'SECRET\r\n' > "$work/own/private/secret.txt"  # as long as the configuration
[ -n "$as_user" ] && chown -R 65534:65534 "$work/own"
start_program 25 "cd '$work/own' && TERM=xterm-256color $as_user '$bin' shared/stats.cfg"
wait_for "[ SHARED/STATS.CFG ]"
touch -r "$work/own/shared/STATS.CFG" "$work/own/private/secret.txt"
$as_user ln -sf ../private/secret.txt "$work/own/shared/STATS.CFG"
keys F1
wait_for "[ Warning! ]" && {
  screen | grep -qF "SHARED/STATS.CFG was replaced by another program since it was read." || fail "link: headline"
  screen | grep -qF "It is now a link to " || fail "link: where it leads"
  screen | grep -qF "/own/private/secret.txt." || fail "link: the file it leads to"
  screen | grep -qF "F1 replaces the link itself; the file it leads to is not touched." || fail "link: F1's line"
  screen | grep -qF "Esc or any other key goes back to the form." || fail "link: the keys"
}
keys Escape
for _ in $(seq 50); do screen | grep -qF "[ Warning! ]" || break; sleep 0.1; done
screen | grep -qF "[ Warning! ]" && fail "link: Esc did not go back to the form"
keys F1
wait_for "[ Warning! ]"
keys F1
code=$(wait_exit)
[ "$code" = 0 ] || fail "link: exit code $code"
[ "$(cat "$work/own/private/secret.txt")" = $'SECRET\r' ] || fail "link: the file it led to was written"
[ -L "$work/own/shared/STATS.CFG" ] && fail "link: the name is still a link"
head -c 8 "$work/own/shared/STATS.CFG" | grep -qF 'C:\LOG' || fail "link: the values not saved at the name"
[ -n "$as_user" ] && [ "$(stat -c %u "$work/own/shared/STATS.CFG")" != 65534 ] && fail "link: the owner changed"

# 6. A save ended while the new file is written (its flush held back by
# strace): SIGTERM removes the new file and keeps the old one; SIGKILL
# leaves it, and the next save of the same file removes it.
if command -v strace >/dev/null; then
  mkdir -p "$work/kill"
  printf 'C:\\OLD\r\n' > "$work/kill/STATS.CFG"
  temps() { ls -A "$work/kill" | grep -c '^\.STATS\.CFG\.......\.\$\$\$$'; }
  for sig in TERM KILL; do
    start_program 25 "cd '$work/kill' && TERM=xterm-256color strace -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=1500000 '$bin' stats.cfg"
    wait_for "[ STATS.CFG ]"
    keys F1
    for _ in $(seq 100); do [ "$(temps)" = 1 ] && break; sleep 0.05; done
    [ "$(temps)" = 1 ] || fail "SIG$sig: no new file being written"
    kill -$sig "$(prog_pid "$bin")"
    code=$(wait_exit)
    [ "$(cat "$work/kill/STATS.CFG")" = $'C:\\OLD\r' ] || fail "SIG$sig: the old file changed"
    if [ $sig = TERM ]; then
      [ "$code" = 143 ] || fail "SIGTERM: exit code $code"
      [ "$(temps)" = 0 ] || fail "SIGTERM: the new file was left: $(ls -A "$work/kill")"
    else
      [ "$(temps)" = 1 ] || fail "SIGKILL: no new file left behind to remove later"
    fi
  done
  start_program 25 "cd '$work/kill' && TERM=xterm-256color '$bin' stats.cfg"
  wait_for "[ STATS.CFG ]"
  keys F1
  code=$(wait_exit)
  [ "$code" = 0 ] || fail "the save after a killed one: exit code $code"
  [ "$(temps)" = 0 ] || fail "the killed save's new file was not removed: $(ls -A "$work/kill")"
else
  echo "strace not installed: the saves ended by signals not tried"
fi

finish
