// How a PC attribute byte looks on the terminal: one table of 256 styles per
// terminal capability, chosen once. Colour modes show the PC's 16 colours in
// PC order (exact VGA RGB with 24-bit colour, the nearest entries of the
// 256-colour palette, the 16 ANSI colours, or 8 ANSI colours with bold for
// the bright half); bit 7 is the blink attribute, or, where the program
// switched the VGA to bright backgrounds, the background's intensity (a
// terminal of 8 colours has no bright background: it shows the dark one of
// the same hue, steady). Mode 7 follows the rules of the IBM monochrome
// adapter, where bright backgrounds only end blinking.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/machine.h"
#include "console/terminal/termcaps.h"

namespace pc::term {

// What the terminal is asked to show for one cell. Colours index the
// palette's SGR parameter strings; -1 is the terminal's default colour.
struct Style {
  int8_t fg = -1, bg = -1;
  bool bold = false, underline = false, blink = false, reverse = false;
  bool hidden = false;  // shown as a blank (the monochrome adapter's invisible attributes)
  bool operator==(const Style&) const = default;
};

struct Palette {
  std::array<Style, 256> styles;         // by attribute byte
  std::array<std::string, 16> fgParams;  // SGR parameters of foreground colour i
  std::array<std::string, 16> bgParams;
};

// Whether a cell shows anything, decided here for the whole backend (the
// styles below, the presenter's viewport, the text left on the normal
// screen at the end). A blank, NUL or 0xFF character draws nothing.
bool BlankGlyph(uint8_t ch);
// The attribute makes its character unseen: in mode 7 the monochrome
// adapter's invisible attributes (00, 08, 80, 88); in colour modes a
// foreground that is the background (`blink`: what bit 7 does, as
// ScreenView::blink says).
bool AttrHidesGlyph(uint8_t attr, bool monochrome, bool blink);
inline bool GlyphShows(uint8_t ch, uint8_t attr, bool monochrome, bool blink) {
  return !BlankGlyph(ch) && !AttrHidesGlyph(attr, monochrome, blink);
}
// The cell is in use: its character shows, or its background is not black
// (reverse video in mode 7).
inline bool CellInUse(uint8_t ch, uint8_t attr, bool monochrome, bool blink) {
  return GlyphShows(ch, attr, monochrome, blink) || (monochrome ? (attr & 0x70) != 0 : BackgroundOf(attr, blink) != 0);
}

// The 256-colour palette entry nearest to PC colour `pc` (cube and grey ramp,
// not the 16 themable entries).
int Nearest256(int pc);

// The table for colour text modes on a terminal of `depth`, with bit 7
// blinking or (blink false) selecting bright backgrounds.
Palette ColourPalette(const TermCaps& caps, bool blink = true);
// The table for mode 7 (monochrome adapter rules) on this terminal.
Palette MonochromePalette(const TermCaps& caps, bool blink = true);

}  // namespace pc::term
