// An independent terminal emulator (libvterm) as the presenter's judge: it
// takes the presenter's bytes, and its cells (glyph, colours, blink, the
// monochrome adapter's underline/intense/reverse) and cursor are compared
// with video memory by the PC's own rules, bit 7 blinking or giving bright
// backgrounds as the screen says. The presenter's tests and its
// fuzz target share it, so both judge by the same rules.
#pragma once

#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/machine.h"
#include "console/terminal/glyphs.h"
#include "console/terminal/palette.h"
#include "console/terminal/presenter.h"
#include "console/terminal/termcaps.h"

namespace pc::term::replay {

// libvterm as the terminal, with the alternate screen and the cursor's
// visibility and shape followed. It is told what terminfo says of the
// terminal it stands for: wrapping is turned off as the backend does at the
// start where the terminal can (rmam); and where erases paint the default
// background (no bce; libvterm always erases in the pen's colours), an erase
// made while the pen has a colour is a fault, since on that terminal it
// would not show the pen's colours.
struct Emulator {
  VTerm* vt;
  VTermScreen* screen;
  bool cursorVisible = true;
  int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
  VTermScreenCallbacks callbacks{};
  bool eraseInPen = true;
  std::string fault;  // the first erase this terminal would show otherwise

  Emulator(int rows, int columns, const TermCaps& caps) : Emulator(rows, columns) {
    eraseInPen = caps.eraseInPen;
    Feed(caps.rmam);
  }
  Emulator(int rows, int columns) : vt(vterm_new(rows, columns)) {
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      auto* self = static_cast<Emulator*>(user);
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean;
      if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = val->number;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
  }
  ~Emulator() { vterm_free(vt); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(const std::string& bytes) {
    size_t fed = 0;
    for (size_t i = 0; !eraseInPen && i + 1 < bytes.size(); ++i) {
      if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
      if (end == bytes.size()) break;
      if (std::strchr("KJXLMST", bytes[end]) != nullptr) {
        vterm_input_write(vt, bytes.data() + fed, i - fed);
        fed = i;
        VTermValue fg{}, bg{};
        vterm_state_get_penattr(vterm_obtain_state(vt), VTERM_ATTR_FOREGROUND, &fg);
        vterm_state_get_penattr(vterm_obtain_state(vt), VTERM_ATTR_BACKGROUND, &bg);
        if (fault.empty() && (!VTERM_COLOR_IS_DEFAULT_FG(&fg.color) || !VTERM_COLOR_IS_DEFAULT_BG(&bg.color)))
          fault = "an erase in colours on a terminal whose erases paint the default colours";
      }
      i = end;
    }
    vterm_input_write(vt, bytes.data() + fed, bytes.size() - fed);
  }
  void Resize(int rows, int columns) { vterm_set_size(vt, rows, columns); }
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    return pos;
  }
};

inline constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The 256-colour entries nearest the VGA colours, worked out by hand.
inline constexpr int kNearest256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

inline bool IsIndex(const VTermColor& c, int index) {
  return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == index;
}
inline bool IsRgb(const VTermColor& c, uint32_t rgb) {
  return VTERM_COLOR_IS_RGB(&c) && !VTERM_COLOR_IS_DEFAULT_FG(&c) && !VTERM_COLOR_IS_DEFAULT_BG(&c) &&
         c.rgb.red == (rgb >> 16) && c.rgb.green == ((rgb >> 8) & 0xFF) && c.rgb.blue == (rgb & 0xFF);
}

// What is wrong with a colour-mode cell, from the PC's rules; empty when right.
// `blink`: bit 7 blinks, else it gives a bright background (which a terminal
// of 8 colours shows in the dark colour).
inline std::string ColourCellFault(const VTermScreenCell& got, uint8_t attr, ColourDepth depth, bool blink) {
  const int fg = attr & 15, bg = BackgroundOf(attr, blink);
  if ((got.attrs.blink != 0) != BlinksUnder(attr, blink)) return "blink";
  bool fgOk = false, bgOk = false;
  switch (depth) {
    case ColourDepth::TrueColour:
      fgOk = IsRgb(got.fg, kVgaRgb[fg]);
      bgOk = IsRgb(got.bg, kVgaRgb[bg]);
      break;
    case ColourDepth::Indexed256:
      fgOk = IsIndex(got.fg, kNearest256[fg]);
      bgOk = IsIndex(got.bg, kNearest256[bg]);
      break;
    case ColourDepth::Ansi16:
      fgOk = IsIndex(got.fg, kPcToAnsi[fg & 7] + (fg & 8));
      bgOk = IsIndex(got.bg, kPcToAnsi[bg & 7] + (bg & 8));
      break;
    default:
      fgOk = IsIndex(got.fg, kPcToAnsi[fg & 7]) && (got.attrs.bold != 0) == (fg >= 8);
      bgOk = IsIndex(got.bg, kPcToAnsi[bg & 7]);
      break;
  }
  if (!fgOk) return "foreground";
  if (!bgOk) return "background";
  return {};
}

// The monochrome adapter's rules on a terminal without colours.
inline std::string MonochromeCellFault(const VTermScreenCell& got, uint8_t attr, bool blink) {
  const bool hidden = AttrHidesGlyph(attr, true, blink);
  const bool reverse = (attr & 0x77) == 0x70;
  if ((got.attrs.reverse != 0) != reverse) return "reverse";
  if ((got.attrs.underline != 0) != (!hidden && !reverse && (attr & 7) == 1)) return "underline";
  if ((got.attrs.bold != 0) != (!hidden && !reverse && (attr & 8) != 0)) return "intense";
  if ((got.attrs.blink != 0) != (!hidden && BlinksUnder(attr, blink))) return "blink";
  return {};
}

// Colour modes on a terminal without colours: reverse for a light
// background, intense for the bright foregrounds, nothing when both are alike.
inline std::string GreyCellFault(const VTermScreenCell& got, uint8_t attr, bool blink) {
  static const int luminance[8] = {0, 1, 4, 5, 2, 3, 4, 7};
  const int fg = attr & 15, bg = BackgroundOf(attr, blink);
  const bool same = fg == bg;
  const bool reverse = !same && luminance[bg & 7] > luminance[fg & 7];
  if ((got.attrs.reverse != 0) != reverse) return "reverse";
  if ((got.attrs.bold != 0) != (!same && !reverse && fg >= 8)) return "intense";
  if ((got.attrs.blink != 0) != BlinksUnder(attr, blink)) return "blink";
  return {};
}

// A PC screen in memory, 80 columns, blank in light grey on black.
struct PcScreen {
  std::vector<uint8_t> cells;
  ScreenView view;
  explicit PcScreen(int rows, int mode = 3) {
    view.mode = mode;
    SetRows(rows);
  }
  // A new row count keeps the rows both have; new rows are blank.
  void SetRows(int rows) {
    const size_t kept = view.cells == nullptr ? 0 : cells.size();
    cells.resize(static_cast<size_t>(rows) * 80 * 2);
    for (size_t i = kept; i < cells.size(); i += 2) cells[i] = ' ', cells[i + 1] = 0x07;
    view.cells = cells.data();
    view.rows = rows;
    view.cursorRow = std::min(view.cursorRow, rows - 1);
  }
  uint8_t* At(int row, int column) { return &cells[(static_cast<size_t>(row) * 80 + column) * 2]; }
  void Put(int row, int column, uint8_t ch, uint8_t attr) { At(row, column)[0] = ch, At(row, column)[1] = attr; }
};

// One change a program makes to the screen, chosen by `pick(n)` (a number
// below n): a filled rectangle, a run of text, a scroll, the cursor, the
// bottom rows cleared. Monochrome screens get the monochrome adapter's
// attributes.
template <class Pick>
void ChangeScreen(PcScreen& pc, Pick&& pick) {
  static const uint8_t kMdaAttrs[] = {0x07, 0x0F, 0x01, 0x09, 0x70, 0x78, 0x00, 0x08, 0x87, 0xF0, 0x81};
  auto attr = [&] {
    return pc.view.mode == 7 ? kMdaAttrs[pick(static_cast<int>(sizeof kMdaAttrs))] : static_cast<uint8_t>(pick(256));
  };
  const int rows = pc.view.rows;
  switch (pick(5)) {
    case 0: {
      const int top = pick(rows), left = pick(80), h = 1 + pick(rows - top), w = 1 + pick(80 - left);
      const uint8_t ch = static_cast<uint8_t>(pick(256)), a = attr();
      for (int r = top; r < top + h; ++r)
        for (int c = left; c < left + w; ++c) pc.Put(r, c, ch, a);
      break;
    }
    case 1: {
      const int row = pick(rows), column = pick(80), n = 1 + pick(30);
      const uint8_t a = attr();
      for (int i = 0; i < n && column + i < 80; ++i) pc.Put(row, column + i, static_cast<uint8_t>(pick(256)), a);
      break;
    }
    case 2:
      std::memmove(pc.At(0, 0), pc.At(1, 0), static_cast<size_t>(rows - 1) * 160);
      for (int c = 0; c < 80; ++c) pc.Put(rows - 1, c, ' ', 0x07);
      break;
    case 3: {
      static const uint16_t kShapes[] = {0x0607, 0x0407, 0x2000, 0x0B0C, 0x090C};
      const uint16_t s = kShapes[pick(5)];
      pc.view.cursorStart = static_cast<uint8_t>(s >> 8);
      pc.view.cursorEnd = static_cast<uint8_t>(s & 0xFF);
      pc.view.cursorRow = pick(rows);
      pc.view.cursorColumn = pick(80);
      break;
    }
    default:
      for (int r = rows / 2; r < rows; ++r)
        for (int c = 0; c < 80; ++c) pc.Put(r, c, ' ', 0x07);
      break;
  }
}

// Terminal bytes with ESC and the other controls made visible, for messages.
inline std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b == 0x1b) out += "\\e";
    else if (b < 0x20) out += "^" + std::string(1, static_cast<char>(b + 64));
    else out += static_cast<char>(b);
  }
  return out;
}

inline std::string Hex(char32_t c) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(c >> shift) & 15];
  return out;
}

// What the judge needs to know of the terminal and the presenter.
struct Setup {
  int rows = 25, columns = 80;  // the terminal's size
  ColourDepth depth = ColourDepth::Ansi16;
  bool shapes = false;    // the terminal shows cursor shapes
  bool canHide = true;    // the terminal can hide its cursor
  bool corner = true;     // the bottom-right cell is drawn (see Presenter::DrawsCorner)
  bool utf8 = true;       // else each glyph is its ASCII stand-in
};

// Everything the judge needs from the capabilities and the presenter.
inline Setup SetupFor(const TermCaps& caps, const Presenter& p, int rows, int columns) {
  Setup s;
  s.rows = rows;
  s.columns = columns;
  s.depth = caps.depth;
  s.shapes = caps.cursorShapes;
  s.canHide = !caps.civis.empty();
  s.corner = p.DrawsCorner(columns);
  s.utf8 = caps.utf8;
  return s;
}

// The first difference between the emulator and what `view` should look
// like with the presenter's viewport at `top`; empty when there is none.
// Terminal cells outside the PC screen must be blank in the default colours.
inline std::string Mismatch(const Emulator& e, const ScreenView& view, int top, const Setup& s) {
  if (!e.fault.empty()) return e.fault;
  const int shownRows = std::min(s.rows, view.rows), shownColumns = std::min(s.columns, view.columns);
  const bool mono = view.mode == 7;
  for (int r = 0; r < s.rows; ++r) {
    for (int c = 0; c < s.columns; ++c) {
      const VTermScreenCell got = e.Cell(r, c);
      const char32_t glyph = got.chars[0] ? got.chars[0] : U' ';
      const std::string where = "terminal cell " + std::to_string(r) + "," + std::to_string(c);
      if (r >= shownRows || c >= shownColumns) {
        if (glyph != U' ' || !VTERM_COLOR_IS_DEFAULT_BG(&got.bg))
          return where + " outside the PC screen is not blank";
        continue;
      }
      if (!s.corner && r == s.rows - 1 && c == s.columns - 1) continue;
      const uint8_t* cell = view.cells + (static_cast<size_t>(top + r) * view.columns + c) * 2;
      const bool grey = !mono && s.depth == ColourDepth::None;
      const bool hidden = (mono || grey) && AttrHidesGlyph(cell[1], mono, view.blink);
      const char32_t shown = s.utf8 ? Cp437ToUnicode(cell[0]) : static_cast<char32_t>(GlyphText(cell[0], false)[0]);
      if (glyph != (hidden ? U' ' : shown))
        return where + " glyph U+" + Hex(glyph) + ", not U+" + Hex(hidden ? U' ' : shown);
      const std::string fault = mono   ? MonochromeCellFault(got, cell[1], view.blink)
                                : grey ? GreyCellFault(got, cell[1], view.blink)
                                       : ColourCellFault(got, cell[1], s.depth, view.blink);
      if (!fault.empty()) return where + " " + fault;
    }
  }
  const int kind = CursorKind(view);
  const int cr = view.cursorRow - top;
  const bool visible = kind != 0 && cr >= 0 && cr < shownRows && view.cursorColumn < shownColumns;
  if (s.canHide && e.cursorVisible != visible) return "cursor visibility";
  if (visible) {
    if (e.Cursor().row != cr || e.Cursor().col != view.cursorColumn) return "cursor place";
    const int shape = kind == 1 ? VTERM_PROP_CURSORSHAPE_UNDERLINE : VTERM_PROP_CURSORSHAPE_BLOCK;
    if (s.shapes && e.cursorShape != shape) return "cursor shape";
  }
  return {};
}

}  // namespace pc::term::replay
