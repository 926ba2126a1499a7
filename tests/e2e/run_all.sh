#!/usr/bin/env bash
# Runs every end-to-end script in this directory against the build directory
# given as $1; fails when any of them fails.
set -u
build=${1:?usage: $0 BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
failed=0
for script in "$here"/*.sh; do
  [ "$(basename "$script")" = run_all.sh ] && continue
  echo "== $(basename "$script")"
  bash "$script" "$build" || { echo "== $(basename "$script") FAILED"; failed=1; }
done
exit $failed
