#!/usr/bin/env bash
# compare-art.sh: the 36 CP437 art files of the npm package
# @iniquitybbs/templates drawn by bulletin2png --whole and by ansilove, and
# compared cell by cell.
#
# The method. Both pictures are drawn in 80 columns of 8x16-pixel cells with
# ONE font: ansilove's own 80x25 (code page 437) font, taken from ansilove by
# drawing a binary-text file of the 256 glyphs and handed to bulletin2png as a
# PSF font (--font); bulletin2png draws 8-pixel cells with --narrow, which is
# ansilove's default (-b 8; neither draws a ninth column then). The two
# programs' default fonts differ in 45 of the 256 glyphs, which would
# otherwise count as differences that are no fault of either reading. Every
# pixel is then mapped onto the sixteen VGA colours (ImageMagick -remap, no
# dithering), so a 24-bit colour of ansilove's counts as the PC colour nearest
# to it, the way a PC-colour reading of the file would show it. A cell
# differs when any of its 128 pixels differs: with the font and the colours
# made one, that is exactly "another glyph, or another foreground or
# background where it shows". The taller of the two pictures sets the number
# of rows compared (80 cells a row); a row that only one picture has is
# compared with black cells (a blank row of the other). bulletin2png --whole
# always ends with its last 25-row screen, so a short file is compared over
# at least 25 rows. The cells of the rows both pictures have are counted
# apart too (the shorter picture's rows x 80: how the figure of issue 27 was
# counted). Without --ice neither program gets --ice/-i, and ansilove no -S: both read 80
# columns and blink as blink (drawn in its visible phase).
#
# The causes (--causes). Each cause is measured by a transform of the art
# file given to BOTH programs, applied one after the other (the chain
# below): the cells a step takes off the count are that cause's. A transform
# that ansilove reads exactly as the original (checked: its picture must not
# change, else the step is marked) moves the viewer's reading to the art
# scene's; one that changes both (removing a sequence that one of them
# carries out) measures what that sequence is worth.
#   lf    LF alone -> CR LF            (ansilove takes LF as a new line, CR as nothing)
#   cr    CR alone dropped             (the viewer ends a line at a CR alone)
#   cut   lines over 255 bytes split by ESC[A CR LF ESC[<col>C where ansilove's
#         cursor is at a column 0-79: both go up, down to the row's start and
#         right again to the same place, and the viewer's line ends before
#         its cut (up first, so the viewer never scrolls at a split; on the
#         first row CR LF ESC[A ESC[<col>C)
#   t24   ESC[...t removed             (24-bit colours, which the viewer swallows)
#   su    ESC[s / ESC[u removed        (save/restore, which the viewer swallows)
#   priv  ESC[?...h/l removed          (the viewer shows the digits as text)
#   el12  ESC[1K / ESC[2K removed      (the viewer clears to the line's end)
#   el0   ESC[K removed                (ansilove does not erase at all)
#   sgr   SGR 22/27/39/49 removed      (both ignore all but 27, which ansilove does)
#   j2    ESC[2J removed               (ansilove forgets all before it; the viewer
#                                       clears the screen and keeps the rows above)
#   edges cursor moves past the 80x25 screen stopped at its edge, as the PC's
#         ANSI driver stops them (the viewer ignores such a move; ansilove goes
#         beyond row 25 on its endless canvas, or one past the last column)
#   brace "{" removed                  (the viewer never shows one)
# What is left after the chain is listed per file, with the part of it that
# is the scroll fill: a blank cell in a colour where ansilove has black,
# which is the PC's own (a scroll fills the new row in the background then
# in force; ansilove draws on a black canvas).
# With --causes, the split is also checked to be neutral (every line of the
# files without long lines split from byte 40 on: neither picture may
# change), the cut alone on the original files is measured (its share
# without the chain's order), and the cells that iCE colours change (ansilove
# -i against ansilove). compare-art.py's selftest (its transforms against a
# table of cases) runs first.
#
# Usage: tools/compare-art.sh [--causes] [--codes NAME] [--ice] [--keep DIR] [--build DIR] [FILE...]
#   FILE...     art files to compare instead of the package's (its name must end in .ans)
#   --codes NAME  the colour codes bulletin2png reads the files in (bulletin2png
#               --codes NAME): brace, the default, this board's bulletins; ansi
#               reads them as art viewers do
#   --ice       both programs draw with iCE colours (bulletin2png --ice,
#               ansilove -i)
#   --build DIR the build holding bulletin2png (default: build, or BUILD_DIR)
#   --keep DIR  keep the pictures and variants in DIR
# Skips (status 0, with a message) when npm, ansilove, ImageMagick or python3
# is missing. The package is fetched with npm pack into a scratch directory,
# never into the source tree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
helper=$here/compare-art.py
build=${BUILD_DIR:-$root/build}
causes=0 keep="" codes=() ice_k=() ice_a=()
files=()
while [ $# -gt 0 ]; do
  case $1 in
    --causes) causes=1 ;;
    --keep) keep=$2; shift ;;
    --build) build=$2; shift ;;
    --codes) codes=(--codes "$2"); shift ;;
    --ice) ice_k=(--ice) ice_a=(-i) ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "compare-art.sh: unknown option $1" >&2; exit 2 ;;
    *) files+=("$(realpath "$1")") ;;
  esac
  shift
done

skip() { echo "compare-art.sh: skipped: $*"; exit 0; }
[ ${#files[@]} -gt 0 ] || command -v npm >/dev/null || skip "npm is not installed"
command -v ansilove >/dev/null || skip "ansilove is not installed (apt-get install ansilove)"
command -v python3 >/dev/null || skip "python3 is not installed"
# /usr/bin first: a stand-in convert elsewhere on the PATH is not ImageMagick.
convert=$(PATH=/usr/bin:$PATH command -v convert || true)
if [ -z "$convert" ] || ! "$convert" -version 2>/dev/null | grep -q ImageMagick; then
  skip "ImageMagick is not installed"
fi
shot=$build/bulletin2png
[ -x "$shot" ] || { echo "compare-art.sh: $shot not found: build the project first" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
work=${keep:-$scratch/work}
mkdir -p "$work"

if [ ${#files[@]} -eq 0 ]; then
  (cd "$scratch" && npm pack --silent @iniquitybbs/templates >/dev/null 2>&1) ||
    skip "npm pack @iniquitybbs/templates failed (no registry?)"
  tar -xzf "$scratch"/iniquitybbs-templates-*.tgz -C "$scratch"
  mapfile -t files < <(find "$scratch/package" -path '*/node_modules' -prune -o -type f -name '*.ans' -print | sort)
fi

python3 "$helper" selftest >/dev/null || { python3 "$helper" selftest; exit 1; }

# The shared font and the palette.
python3 "$helper" fontbin "$work/font.bin"
ansilove -q -t bin -c 80 -o "$work/font.png" "$work/font.bin" >/dev/null
"$convert" "$work/font.png" -depth 8 "rgb:$work/font.rgb"
python3 "$helper" psf "$work/font.rgb" "$work/ansilove8x16.psf"
python3 "$helper" palette "$work/vga.ppm"

# draw VARIANT NAME [ANSILOVE-OPTION...]: both pictures of VARIANT as raw
# RGB, NAME.k.rgb (the viewer) and NAME.a.rgb (ansilove).
draw() {
  local src=$1 name=$2
  shift 2
  "$shot" --whole --narrow "${codes[@]}" "${ice_k[@]}" --font "$work/ansilove8x16.psf" "$src" "$name.k.png" >/dev/null
  ansilove -q -t ans -b 8 -c 80 -f 80x25 "${ice_a[@]}" "$@" -o "$name.a.png" "$src" >/dev/null
  "$convert" "$name.k.png" -depth 8 "rgb:$name.k.rgb"
  "$convert" "$name.a.png" +dither -remap "$work/vga.ppm" -depth 8 "rgb:$name.a.rgb"
}
height() { echo $(($(stat -c %s "$1") / (640 * 3))); }
# compare NAME: "rows RK RA compared N differ D diffrows ..."
compare() { python3 "$helper" cells "$1.k.rgb" "$(height "$1.k.rgb")" "$1.a.rgb" "$(height "$1.a.rgb")"; }

short() { local f=$1; echo "${f#"$scratch"/package/src/}"; }

declare -A base_differ base_common
total_cells=0 total_differ=0 total_common=0 total_cdiffer=0
printf '%-34s %-13s %-17s %s\n' "" "picture rows" "    all rows" "    rows of both"
printf '%-34s %6s %6s %8s %8s %8s %8s\n' "file" "viewer" "alove" "cells" "differ" "cells" "differ"
for f in "${files[@]}"; do
  n=$(basename "$f" .ans)
  cp "$f" "$work/$n.base.ans"
  draw "$work/$n.base.ans" "$work/$n.base"
  read -r _ rk ra _ cells _ differ _ common _ cdiffer _ < <(compare "$work/$n.base")
  base_differ[$n]=$differ base_common[$n]=$cdiffer
  total_cells=$((total_cells + cells)) total_differ=$((total_differ + differ))
  total_common=$((total_common + common)) total_cdiffer=$((total_cdiffer + cdiffer))
  printf '%-34s %6d %6d %8d %8d %8d %8d\n' "$(short "$f")" "$rk" "$ra" "$cells" "$differ" "$common" "$cdiffer"
done
pct() { python3 -c "print('%.1f' % (100.0 * $1 / $2 if $2 else 0))"; }
echo "total: ${#files[@]} files; all rows: $total_cells cells compared, $total_differ differ" \
  "($(pct "$total_differ" "$total_cells")%); rows of both: $total_common cells, $total_cdiffer differ" \
  "($(pct "$total_cdiffer" "$total_common")%)"
[ "$causes" = 1 ] || exit 0

echo
echo "causes, one after the other: the cells each step takes off the count (all rows; rows"
echo "of both in brackets), and the files whose ansilove picture changed at a step that"
echo "should leave it alone (0 expected):"
neutral=" lf cr cut priv el12 el0 "
declare -A prev_differ prev_common prev_name
for f in "${files[@]}"; do
  n=$(basename "$f" .ans)
  prev_differ[$n]=${base_differ[$n]} prev_common[$n]=${base_common[$n]} prev_name[$n]=base
done
steps=""
left=$total_differ cleft=$total_cdiffer
for step in lf cr cut t24 su priv el12 el0 sgr j2 edges brace; do
  steps=${steps:+$steps,}$step
  step_total=0 step_common=0 edits_total=0 changed=0 files_hit=""
  for f in "${files[@]}"; do
    n=$(basename "$f" .ans)
    read -r _ edits < <(python3 "$helper" variant "$steps" "$f" "$work/$n.$step.ans")
    edits_total=$((edits_total + edits))
    if [ "$edits" -gt 0 ]; then
      draw "$work/$n.$step.ans" "$work/$n.$step"
      read -r _ _ _ _ _ _ differ _ _ _ cdiffer _ < <(compare "$work/$n.$step")
      if [[ $neutral == *" $step "* ]] && ! cmp -s "$work/$n.$step.a.rgb" "$work/$n.${prev_name[$n]}.a.rgb"; then
        changed=$((changed + 1))
      fi
      drop=$((prev_differ[$n] - differ))
      [ "$drop" -eq 0 ] || files_hit+=" $n:$drop"
      prev_differ[$n]=$differ prev_common[$n]=$cdiffer prev_name[$n]=$step
    fi
    step_total=$((step_total + prev_differ[$n])) step_common=$((step_common + prev_common[$n]))
  done
  printf '  %-5s %5d edits %6d cells off (%6d) %5s%% of all that differ (%5s%%), %6d left  alove changed: %d\n' \
    "$step" "$edits_total" $((left - step_total)) $((cleft - step_common)) \
    "$(pct $((left - step_total)) "$total_differ")" "$(pct $((cleft - step_common)) "$total_cdiffer")" \
    "$step_total" "$changed"
  [ -z "$files_hit" ] || echo "        by file:$files_hit"
  left=$step_total cleft=$step_common
done
echo "  left after the chain, by file (fill: blank cells in a colour where ansilove has black):"
fill_total=0
for f in "${files[@]}"; do
  n=$(basename "$f" .ans)
  [ "${prev_differ[$n]}" -gt 0 ] || continue
  read -r _ _ _ _ _ _ _ _ _ _ _ _ fill _ < <(compare "$work/$n.${prev_name[$n]}")
  fill_total=$((fill_total + fill))
  printf '    %-32s %6d  fill %6d   %s\n' "$(short "$f")" "${prev_differ[$n]}" "$fill" "$(python3 "$helper" features "$f")"
done
echo "  left in all: $left cells ($cleft in the rows of both), $fill_total of them fill"

# The split is neutral: on the files without long lines, every line split
# from its 40th byte on must leave both pictures exactly as they were.
split_files=0 split_changed=""
for f in "${files[@]}"; do
  n=$(basename "$f" .ans)
  read -r _ edits < <(python3 "$helper" variant cut "$f" /dev/null)
  [ "$edits" -eq 0 ] || continue
  read -r _ edits < <(python3 "$helper" variant cutall "$f" "$work/$n.cutall.ans")
  [ "$edits" -gt 0 ] || continue
  draw "$work/$n.cutall.ans" "$work/$n.cutall"
  split_files=$((split_files + 1))
  cmp -s "$work/$n.cutall.k.rgb" "$work/$n.base.k.rgb" || split_changed+=" $n(viewer)"
  cmp -s "$work/$n.cutall.a.rgb" "$work/$n.base.a.rgb" || split_changed+=" $n(ansilove)"
done
echo "the split checked on $split_files files without long lines: ${split_changed:-no picture changed}"

echo
cut_total=0 cut_common=0 cut_files=0
for f in "${files[@]}"; do
  n=$(basename "$f" .ans)
  read -r _ edits < <(python3 "$helper" variant cut "$f" "$work/$n.cutonly.ans")
  [ "$edits" -gt 0 ] || continue
  draw "$work/$n.cutonly.ans" "$work/$n.cutonly"
  read -r _ _ _ _ _ _ differ _ _ _ cdiffer _ < <(compare "$work/$n.cutonly")
  cut_total=$((cut_total + base_differ[$n] - differ)) cut_files=$((cut_files + 1))
  cut_common=$((cut_common + base_common[$n] - cdiffer))
done
echo "the cut alone, on the original files: $cut_total cells off ($cut_common in the rows of both)" \
  "in $cut_files files: $(pct "$cut_total" "$total_differ")% of all that differ ($(pct "$cut_common" "$total_cdiffer")%)"

# What iCE colours change, when both pictures are drawn without them.
[ ${#ice_a[@]} -eq 0 ] || exit 0
ice_total=0 ice_files=""
for f in "${files[@]}"; do
  n=$(basename "$f" .ans)
  ansilove -q -t ans -b 8 -c 80 -f 80x25 -i -o "$work/$n.ice.a.png" "$f" >/dev/null
  "$convert" "$work/$n.ice.a.png" +dither -remap "$work/vga.ppm" -depth 8 "rgb:$work/$n.ice.a.rgb"
  read -r _ _ _ _ _ _ differ _ < <(python3 "$helper" cells "$work/$n.ice.a.rgb" "$(height "$work/$n.ice.a.rgb")" \
    "$work/$n.base.a.rgb" "$(height "$work/$n.base.a.rgb")")
  ice_total=$((ice_total + differ))
  [ "$differ" -eq 0 ] || ice_files+=" $n:$differ"
done
echo "cells that iCE colours change (ansilove -i against ansilove): $ice_total${ice_files:+ (by file:$ice_files)}"
