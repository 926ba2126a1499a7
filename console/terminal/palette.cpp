// The attribute-to-style tables for each kind of terminal.
#include "console/terminal/palette.h"

#include <climits>

namespace pc::term {

namespace {

// PC colour order (blue, green, cyan, red ...) to ANSI order (red, green, yellow, blue ...).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Valid for 16-255 only: a lower index would read before the level table. From 232 on it is the
// grey ramp, below that 16 + 36r + 6g + b, so 196 gives 180, levels 5, 0, 0 and FF0000.
uint32_t Xterm256Rgb(int index) {
  if (index >= 232) {
    uint32_t g = static_cast<uint32_t>(8 + (index - 232) * 10);
    return g << 16 | g << 8 | g;
  }
  static const uint32_t level[6] = {0, 95, 135, 175, 215, 255};
  int i = index - 16;
  return level[i / 36] << 16 | level[(i / 6) % 6] << 8 | level[i % 6];
}

// The squared distance summed over the three channels; at most 3 * 255 * 255, so an int holds it.
int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int x = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    d += x * x;
  }
  return d;
}

std::string Rgb(const char* lead, uint32_t rgb) {
  return std::string(lead) + std::to_string(rgb >> 16) + ";" + std::to_string((rgb >> 8) & 0xFF) + ";" +
         std::to_string(rgb & 0xFF);
}

// The SGR parameters of the 16 PC colours at a colour depth: a case for
// every depth and no default, so that a new one is a -Wswitch warning here
// until it has its form.
void FillColourParams(Palette& p, ColourDepth depth) {
  for (int c = 0; c < 16; ++c) {
    const int ansi = kPcToAnsi[c & 7];
    switch (depth) {
      case ColourDepth::TrueColour:
        p.fgParams[c] = Rgb("38;2;", kVgaRgb[c]);
        p.bgParams[c] = Rgb("48;2;", kVgaRgb[c]);
        break;
      case ColourDepth::Indexed256:
        p.fgParams[c] = "38;5;" + std::to_string(Nearest256(c));
        p.bgParams[c] = "48;5;" + std::to_string(Nearest256(c));
        break;
      case ColourDepth::Ansi16:
        p.fgParams[c] = std::to_string((c >= 8 ? 90 : 30) + ansi);
        p.bgParams[c] = std::to_string((c >= 8 ? 100 : 40) + ansi);
        break;
      case ColourDepth::Ansi8:  // the bright half is the dark colour in bold
        p.fgParams[c] = std::to_string(30 + ansi);
        p.bgParams[c] = std::to_string(40 + ansi);
        break;
      case ColourDepth::None:  // no colour parameters: ColourOnMonochrome's styles
        break;
    }
  }
}

// Colour attributes on a terminal without colours: reverse for a light
// background, bold for the bright foregrounds, blank when both are alike.
Style ColourOnMonochrome(uint8_t attr, bool blink) {
  static const int luminance[8] = {0, 1, 4, 5, 2, 3, 4, 7};
  Style s;
  int fg = attr & 0x0F, bg = BackgroundOf(attr, blink) & 7;
  s.blink = BlinksUnder(attr, blink);
  if (AttrHidesGlyph(attr, false, blink)) {
    s.hidden = true;
    return s;
  }
  if (luminance[bg] > luminance[fg & 7]) s.reverse = true;
  else s.bold = (fg & 8) != 0;
  return s;
}

void DropUnsupported(Palette& p, const TermCaps& caps, bool colours) {
  for (Style& s : p.styles) {
    if (!caps.blink) s.blink = false;
    if (!caps.underline) s.underline = false;
    if (!caps.reverse) s.reverse = false;
    // With colours, bold stays even when terminfo lacks it, because on 8 colours it is what marks
    // the bright half.
    if (!caps.bold && !colours) s.bold = false;
  }
}

}  // namespace

bool BlankGlyph(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

bool AttrHidesGlyph(uint8_t attr, bool monochrome, bool blink) {
  if (monochrome) return (attr & 0x77) == 0x00;
  return (attr & 0x0F) == BackgroundOf(attr, blink);
}

int Nearest256(int pc) {
  int best = 16, bestDistance = INT_MAX;
  for (int i = 16; i < 256; ++i) {
    int d = Distance(Xterm256Rgb(i), kVgaRgb[pc & 15]);
    // The strict comparison keeps the lowest index on a tie. For colour 7 (AAAAAA) cube entry 145
    // is at distance 75, but grey 248 (A8A8A8) at 12 wins.
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

Palette ColourPalette(const TermCaps& caps, bool blink) {
  Palette p;
  if (caps.depth == ColourDepth::None) {
    for (int a = 0; a < 256; ++a) p.styles[a] = ColourOnMonochrome(static_cast<uint8_t>(a), blink);
    DropUnsupported(p, caps, false);
    return p;
  }
  FillColourParams(p, caps.depth);
  for (int a = 0; a < 256; ++a) {
    Style& s = p.styles[a];
    int fg = a & 0x0F;
    // 8 colours have no bright background: the dark one of the same hue.
    const int bg = BackgroundOf(static_cast<uint8_t>(a), blink);
    s.bg = static_cast<int8_t>(caps.depth == ColourDepth::Ansi8 ? bg & 7 : bg);
    s.blink = BlinksUnder(static_cast<uint8_t>(a), blink);
    if (caps.depth == ColourDepth::Ansi8 && fg >= 8) {
      s.fg = static_cast<int8_t>(fg - 8);
      s.bold = true;
    } else {
      s.fg = static_cast<int8_t>(fg);
    }
  }
  DropUnsupported(p, caps, true);
  return p;
}

Palette MonochromePalette(const TermCaps& caps, bool blink) {
  Palette p;
  const bool colours = caps.depth != ColourDepth::None;
  if (colours) FillColourParams(p, caps.depth);
  for (int a = 0; a < 256; ++a) {
    Style& s = p.styles[a];
    s.blink = BlinksUnder(static_cast<uint8_t>(a), blink);
    if (AttrHidesGlyph(static_cast<uint8_t>(a), true, blink)) {
      s.hidden = true;
      s.blink = false;
    } else if ((a & 0x77) == 0x70) {  // 70, 78, F0, F8: reverse video
      s.reverse = true;
    } else {
      s.underline = (a & 0x07) == 0x01;
      s.bold = (a & 0x08) != 0;
    }
    if (colours) {  // a grey-on-black monitor
      s.bg = 0;
      s.fg = static_cast<int8_t>(s.bold && caps.depth != ColourDepth::Ansi8 ? 15 : 7);
    }
  }
  DropUnsupported(p, caps, colours);
  return p;
}

}  // namespace pc::term
