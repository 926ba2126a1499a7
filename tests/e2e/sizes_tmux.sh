#!/usr/bin/env bash
# Terminal sizes far beyond the PC screen: a pane whose terminal says it is
# 30000x30000 or 65535x65535 (stty), under a 2 GB address-space limit, runs
# kro to its end as usual (the terminal's memory is bounded by the PC
# screen, at most 80x50); a terminal that reports no size with LINES and
# COLUMNS beyond any terminal's gets a clear message and exit code 1; one
# with LINES and COLUMNS at the largest size runs as usual.
# Usage: sizes_tmux.sh BUILD_DIR
set -u
source "$(dirname "$0")/lib/tmux.bash"
need_program kro "$@"; kro=$bin
use_tmux sizes$$ z
printf 'hello\r\n' > "$work/H.BBS"

# kro on H.BBS to its end: End Of File, "N" at View Another, the banner.
kro_to_end() {
  wait_for "End Of File" "$1: End Of File" || return
  [ "$(row 1)" = hello ] || fail "$1: the bulletin is not on the pane's top row: \"$(row 1)\""
  keys Enter; wait_for "View Another?" "$1: View Another" || return
  keys n Enter; wait_for "Preview every" "$1: closing banner" || return
  keys Enter
}

# The address-space limit, except in a sanitizer build, which reserves far
# more address space than that for its own bookkeeping at every start.
limit="ulimit -v 2000000;"
grep -q __asan_init "$kro" && { limit=; echo "a sanitizer build: run without the 2 GB limit"; }

for size in 30000 65535; do
  open_shell 80 25
  shell_run "($limit stty rows $size cols $size; '$kro' H.BBS)"
  kro_to_end "${size}x$size"
  given_back "${size}x$size" 0
done

# No size from the terminal: LINES and COLUMNS stand for it.
open_shell 80 25
shell_run "(stty rows 0 cols 0; LINES=2147483647 COLUMNS=2147483647 '$kro' H.BBS 2> err)"
given_back "LINES=COLUMNS=2147483647" 1
grep -q "reports no size, and LINES=2147483647 COLUMNS=2147483647 is larger than any terminal" "$work/err" ||
  fail "LINES=COLUMNS=2147483647: message \"$(cat "$work/err")\""
[ "$(wc -l < "$work/err")" = 1 ] || fail "LINES=COLUMNS=2147483647: not one line of message"

open_shell 80 25
shell_run "($limit stty rows 0 cols 0; LINES=65535 COLUMNS=65535 '$kro' H.BBS)"
kro_to_end "LINES=COLUMNS=65535"
given_back "LINES=COLUMNS=65535" 0

finish
