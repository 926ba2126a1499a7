#!/usr/bin/env bash
# The README's build command on a machine with only the programs' packages
# (cmake ninja-build g++ pkg-config libncurses-dev libpng-dev): pkg-config
# sees only the .pc files of those packages, and GoogleTest (and Google
# Benchmark) are not found. The configuration must say that the tests are
# off and what to install for them, and kro and peltravo must build and run.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The programs' own .pc files, wherever pkg-config keeps them here.
mkdir "$work/pc"
for name in tinfo ncurses ncursesw libpng libpng16 zlib; do
  file=$(pkg-config --variable=pcfiledir "$name" 2>/dev/null)/$name.pc || true
  [ -f "$file" ] && cp "$file" "$work/pc/"
done
[ -f "$work/pc/tinfo.pc" ] || { echo "no tinfo.pc (libncurses-dev) on this machine"; exit 1; }

# Link-time optimisation is left out only to keep this check short; it plays
# no part in which packages are found.
export PKG_CONFIG_LIBDIR="$work/pc"
if ! cmake -S "$src" -B "$work/build" -G Ninja \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DKIT_LTO=OFF \
    >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "newcomer build: the configuration failed without the test packages"
  exit 1
fi
for said in "The tests are off" "GoogleTest (libgtest-dev libgmock-dev)" "libvterm (libvterm-dev)"; do
  if ! tr -s ' \n' ' ' <"$work/configure.log" | grep -qF "$said"; then
    cat "$work/configure.log"
    echo "newcomer build: the configuration does not say \"$said\""
    exit 1
  fi
done
cmake --build "$work/build" -j8 --target kro peltravo >"$work/build.log" 2>&1 || {
  tail -40 "$work/build.log"
  echo "newcomer build: kro and peltravo did not build"
  exit 1
}
"$work/build/kro" --version
"$work/build/peltravo" --version
"$work/build/kro" --check "$src/samples/WELCOME.BBS"
echo "newcomer build: kro and peltravo build and run without the test packages"
