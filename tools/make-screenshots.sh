#!/usr/bin/env bash
# Makes the pictures of docs/images again (or in DIR) from the sample
# bulletins and the editor's form, with the project's own bulletin2png (from
# the build in build/, or BUILD_DIR):
#   tools/make-screenshots.sh [DIR]
# The same sources, fonts and zlib give the same bytes on every run (no time
# or text chunks, one compression level), so a run on a clean checkout
# leaves docs/images as committed. It needs both font packages: console-data
# (default8x16) and console-setup-linux (Uni2-VGA8, for the 50-row picture);
# without them bulletin2png would draw with a stand-in, and the run stops.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
for font in default8x16.psf.gz Uni2-VGA8.psf.gz; do
  if [ ! -f "/usr/share/consolefonts/$font" ]; then
    echo "make-screenshots: /usr/share/consolefonts/$font is missing:" \
         "install console-data and console-setup-linux" >&2
    exit 3
  fi
done
build=${BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ] || cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bulletin2png >/dev/null
shot=$(cd "$build" && pwd)/bulletin2png
out=${1:-$root/docs/images}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The viewer on the sample bulletins, each at its first pause or its end.
cd "$root/samples"
"$shot" WELCOME.BBS "$out/welcome.png"
"$shot" COLORS.BBS "$out/colors.png"
"$shot" ANSIDEMO.ANS "$out/ansidemo.png"
"$shot" BOXES.BBS "$out/boxes.png"
"$shot" --ice ICECOLOR.ANS "$out/ice.png"
"$shot" --rows 50 LONG.BBS "$out/long-50.png"
# Without a file: the options dialog; after Enter Enter, the file picker
# over the samples directory.
"$shot" --keys "Enter Enter" "$out/dialog.png"

# The editor's form on a configuration file made for the picture.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '%s\r\n' \
  'C:\BBS\LOGS\CALLERS.TXT' 'C:\BBS\TEXT\STATS.BBS' 'C:\BBS\TEXT\STATS.RIP' \
  'The Lantern House BBS' 'Marta K.' '10' '255' '' 'Y' 'L' '2' 'C:\BBS\HEADERS\' >"$tmp/STATS.CFG"
(cd "$tmp" && "$shot" --editor STATS.CFG "$out/editor.png")

ls -l "$out"
