#!/usr/bin/env bash
# The guide's pictures are what tools/make-screenshots.sh makes: two runs give
# the same bytes, and those are the bytes committed in docs/images (so the
# pictures are never drawn by hand nor left behind a change of the
# programs). Skipped (77) without the console font packages.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?the build directory}" && pwd)
for font in default8x16.psf.gz Uni2-VGA8.psf.gz; do
  [ -f "/usr/share/consolefonts/$font" ] || { echo "no $font (console-data, console-setup-linux)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
BUILD_DIR=$build bash "$src/tools/make-screenshots.sh" "$work/one" >/dev/null
BUILD_DIR=$build bash "$src/tools/make-screenshots.sh" "$work/two" >/dev/null
status=0
for picture in "$src"/docs/images/*.png; do
  name=$(basename "$picture")
  if ! cmp -s "$work/one/$name" "$work/two/$name"; then
    echo "$name: two runs of make-screenshots.sh gave different bytes"
    status=1
  elif ! cmp -s "$work/one/$name" "$picture"; then
    echo "$name: docs/images holds another picture than make-screenshots.sh makes now" \
         "(run bash tools/make-screenshots.sh and commit the pictures)"
    status=1
  fi
done
[ "$(ls "$work/one" | wc -l)" -eq "$(ls "$src"/docs/images/*.png | wc -l)" ] || {
  echo "make-screenshots.sh makes another set of pictures than docs/images holds"
  status=1
}
[ $status -eq 0 ] && echo "pictures: $(ls "$work/one" | wc -l) pictures, the same bytes each run and as committed"
exit $status
