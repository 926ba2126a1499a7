// ANSI art as the art scene's viewers read it (kro --codes ansi): no codes
// of a board, lines as long as the file makes them (read as a stream, an LF
// a new line), and escape sequences read in ECMA-48's form and carried out
// as the BBS terminals carry out what art editors write: cursor moves that
// stop at the screen's edge, positions and their defaults, saving and
// restoring the cursor (ESC[s, ESC[u), the erases in the display and in the
// row (ESC[0J-2J, ESC[0K-2K, in the current attribute), the renditions art
// uses (with 2, 6, 8, 22, 25, 27, 39 and 49, reverse video as a mode), the
// private modes swallowed (ESC[?33h and ESC[?33l turn iCE colours on and
// off), and 24-bit colours (ESC[0;R;G;Bt background, ESC[1;R;G;Bt
// foreground) as the nearest PC colour, shown over the colours the
// renditions make until a rendition changes that colour again (the
// renditions are the file's 16-colour form, which a 24-bit colour follows:
// bright and blink outlast it). The readers of the one scan of a line
// (viewer/scan.h), which has no codes to read here.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "console/pc.h"
#include "viewer/scan.h"

namespace {

struct SavedCursor {
  bool saved = false;
  int column = 1, row = 1;
};
SavedCursor g_saved;
bool g_reversed = false;  // ESC[7m in force: the attribute holds the colours swapped
bool g_ice = false;       // bit 7 is a bright background (--ice, or ESC[?33h)

// The colours as the renditions make them (unswapped), and a 24-bit
// foreground and background shown over them (a PC colour, -1 for none);
// CurrentAttr is their sum while it is still the attribute last made here
// (`g_made`), and the renditions start afresh from CurrentAttr otherwise.
uint8_t g_renditions = 0x07;
int g_trueForeground = -1, g_trueBackground = -1;
int g_made = -1;

uint8_t Swapped(uint8_t a) { return static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a & 0x70) >> 4)); }

// The PC colour nearest to an RGB colour, by the distance in RGB, among the
// first `colours` of the VGA palette.
int NearestPcColour(int r, int g, int b, int colours) {
  int best = 0, bestDistance = INT_MAX;
  for (int c = 0; c < colours; ++c) {
    const auto v = kVgaRgb[static_cast<size_t>(c)];
    const int dr = r - static_cast<int>(v >> 16), dg = g - static_cast<int>((v >> 8) & 0xFF),
              db = b - static_cast<int>(v & 0xFF);
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) best = c, bestDistance = d;
  }
  return best;
}

int Component(int16_t v) { return std::clamp<int>(v, 0, 255); }

void TakeUpCurrentAttr() {
  if (g_made == CurrentAttr) return;
  g_renditions = g_reversed ? Swapped(CurrentAttr) : CurrentAttr;
  g_trueForeground = g_trueBackground = -1;
}

// CurrentAttr from the renditions and the 24-bit colours over them: a
// 24-bit background takes bit 7 under iCE colours, and keeps the blink bit
// otherwise.
void MakeCurrentAttr() {
  uint8_t a = g_renditions;
  if (g_trueForeground >= 0) a = static_cast<uint8_t>((a & 0xF0) | g_trueForeground);
  if (g_trueBackground >= 0) a = static_cast<uint8_t>((a & (g_ice ? 0x0F : 0x8F)) | g_trueBackground << 4);
  CurrentAttr = g_reversed ? Swapped(a) : a;
  g_made = CurrentAttr;
}

// The window's size, for the moves that stop at its edge.
int Columns() { return TextWindow.Right - TextWindow.Left + 1; }
int Rows() { return TextWindow.Bottom - TextWindow.Top + 1; }

// A count of a move: 0 or none is 1 (ECMA-48's default).
int Count(int16_t p) { return p <= 0 ? 1 : p; }

void MoveClamped(int column, int row) {
  MoveCursor(std::clamp(column, 1, Columns()), std::clamp(row, 1, Rows()));
}

// Blanks in the current attribute over columns first-last of window row `row`.
void Blank(int row, int first, int last) {
  if (first > last) return;
  FastWrite(TextWindow.Top + row - 1, TextWindow.Left + first - 1,
            std::string(static_cast<size_t>(last - first + 1), ' '), CurrentAttr);
}

void EraseInLine(int16_t how) {
  const int x = CursorX(), y = CursorY();
  if (how == 0) ClearToEol();
  if (how == 1) Blank(y, 1, x);
  if (how == 2) Blank(y, 1, Columns());
}

void EraseInDisplay(int16_t how) {
  const int x = CursorX(), y = CursorY();
  if (how == 2) {
    ClearWindow();  // and home, as BBS terminals do
  } else if (how == 0) {
    ClearToEol();
    for (int r = y + 1; r <= Rows(); ++r) Blank(r, 1, Columns());
  } else if (how == 1) {
    for (int r = 1; r < y; ++r) Blank(r, 1, Columns());
    Blank(y, 1, x);
  }
}

// Select graphic rendition on the colours as the file means them (unswapped
// while reverse video is in force); unknown values do nothing, and the
// parameters of a 256-colour or RGB colour (38 and 48) are skipped whole.
// A value that changes the foreground (30-37, 39, bright, faint, normal,
// concealed) ends a 24-bit foreground, one that changes the background
// (40-47, 49, blink, steady) a 24-bit background, and 0 both, as the 24-bit
// readers of art end them.
void Renditions(const AnsiSequence& q) {
  TakeUpCurrentAttr();
  uint8_t& a = g_renditions;
  const size_t count = std::max<size_t>(q.count, 1);
  for (size_t k = 1; k <= count; ++k) {
    const int16_t v = q.count == 0 ? 0 : q.p[k];
    if ((v >= 30 && v <= 39 && v != 38) || v == 1 || v == 2 || v == 8 || v == 22) g_trueForeground = -1;
    if ((v >= 40 && v <= 49 && v != 48) || v == 5 || v == 6 || v == 25) g_trueBackground = -1;
    if (v >= 30 && v <= 37) {
      a = static_cast<uint8_t>((a & 0xF8) | (AnsiColorMap[static_cast<size_t>(v - 30)] - '0'));
    } else if (v >= 40 && v <= 47) {
      a = static_cast<uint8_t>((a & 0x8F) | ((AnsiColorMap[static_cast<size_t>(v - 40)] - '0') << 4));
    } else {
      switch (v) {
        case 0: a = 0x07, g_reversed = false, g_trueForeground = g_trueBackground = -1; break;
        case 1: a |= 0x08; break;
        case 2: case 22: a &= 0xF7; break;  // faint, normal intensity
        case 5: case 6: a |= 0x80; break;   // blink, slow or fast
        case 25: a &= 0x7F; break;
        case 7: g_reversed = true; break;
        case 27: g_reversed = false; break;
        case 8: a = static_cast<uint8_t>((a & 0xF0) | ((a >> 4) & 0x07)); break;  // concealed: the background's colour
        case 39: a = static_cast<uint8_t>((a & 0xF8) | 0x07); break;  // default foreground: light grey
        case 49: a &= 0x8F; break;                                   // default background: black
        case 38: case 48:
          if (k + 1 <= q.count && q.p[k + 1] == 5) k += 2;
          else if (k + 1 <= q.count && q.p[k + 1] == 2) k += 4;
          break;
        default: break;
      }
    }
  }
  MakeCurrentAttr();
}

// PabloDraw's 24-bit colour: the nearest PC colour, a background among the
// eight dark ones (among all sixteen, by the blink bit, under iCE colours).
void TrueColour(const AnsiSequence& q) {
  const int r = Component(q.p[2]), g = Component(q.p[3]), b = Component(q.p[4]);
  TakeUpCurrentAttr();
  if (q.p[1] == 1) {
    g_trueForeground = NearestPcColour(r, g, b, 16);
  } else if (q.p[1] == 0) {
    g_trueBackground = NearestPcColour(r, g, b, g_ice ? 16 : 8);
  }
  MakeCurrentAttr();
}

void PrivateMode(const AnsiSequence& q) {
  if (q.marker != '?' || q.p[1] != 33 || (q.final != 'h' && q.final != 'l')) return;
  g_ice = q.final == 'h';  // the VGA's blink/intensity switch, as --ice turns it
  SetBlinking(!g_ice);
}

}  // namespace

bool ArtRenditionKnown(int value) {
  return (value >= 0 && value <= 8 && value != 3) || (value >= 22 && value <= 27 && value != 23 && value != 26) ||
         (value >= 30 && value <= 49 && value != 38 && value != 48);
}

void ArtReset() {
  g_saved = {};
  g_reversed = false;
  g_ice = IceColours;
  g_trueForeground = g_trueBackground = -1;
  g_made = -1;
}

bool ArtChangesOnlyColour(const AnsiSequence& q) {
  return q.control && q.marker == 0 && (q.final == 'm' || q.final == 't');
}

bool ArtSequenceKnown(const AnsiSequence& q) {
  if (!q.control) return false;
  if (q.marker != 0) return q.final == 'h' || q.final == 'l';  // a mode: swallowed, or iCE colours
  switch (q.final) {
    case 'm':
      for (size_t k = 1; k <= q.count; ++k)
        if (!ArtRenditionKnown(q.p[k])) return false;
      return true;
    case 'J': case 'K': return q.p[1] >= 0 && q.p[1] <= 2;
    case 't': return q.p[1] == 0 || q.p[1] == 1;
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'f': case 's': case 'u': return true;
    default: return false;
  }
}

void ActOnArtSequence(const AnsiSequence& q) {
  if (!q.control) return;
  if (q.marker != 0) return PrivateMode(q);
  const int16_t p1 = q.p[1];
  switch (q.final) {
    case 'm': Renditions(q); break;
    case 't': TrueColour(q); break;
    case 'A': MoveClamped(CursorX(), CursorY() - Count(p1)); break;
    case 'B': MoveClamped(CursorX(), CursorY() + Count(p1)); break;
    case 'C': MoveClamped(CursorX() + Count(p1), CursorY()); break;
    case 'D': MoveClamped(CursorX() - Count(p1), CursorY()); break;
    case 'H': case 'f': MoveClamped(Count(q.p[2]), Count(p1)); break;
    case 'J': EraseInDisplay(p1); break;
    case 'K': EraseInLine(p1); break;
    case 's': g_saved = {true, CursorX(), CursorY()}; break;
    case 'u':
      if (g_saved.saved) MoveClamped(g_saved.column, g_saved.row);
      break;
    default: break;  // dropped, as BBS terminals drop what they do not handle
  }
}

namespace {

struct ArtCodes {
  static constexpr Dialect kDialect = Dialect::Ansi;
  static constexpr bool kHasCodes = false;
  static constexpr SequenceForm kSequences = SequenceForm::Art;
};

}  // namespace

void InterpretArtLine(std::string_view line) { scan::InterpretWith<ArtCodes>(line); }
