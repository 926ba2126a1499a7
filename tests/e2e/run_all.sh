#!/usr/bin/env bash
# Runs every end-to-end script in this directory (or in its subdirectory $2,
# e.g. realterm) against the build directory given as $1; fails when any of
# them fails.
set -u
build=${1:?usage: $0 BUILD_DIR [SUBDIRECTORY]}
here=$(cd "$(dirname "$0")" && pwd)
dir=$here${2:+/$2}
failed=0
for script in "$dir"/*.sh; do
  [ "$(basename "$script")" = run_all.sh ] && continue
  echo "== $(basename "$script")"
  bash "$script" "$build" || { echo "== $(basename "$script") FAILED"; failed=1; }
done
exit $failed
