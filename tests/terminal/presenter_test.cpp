// The presenter replayed through an independent terminal emulator (libvterm):
// after random screen changes the emulator's cells (glyph, colours, blink,
// the monochrome adapter's underline/intense/reverse) and cursor match video
// memory, on terminals of every colour depth and of smaller and larger sizes;
// and the writer sends only what changed.
#include <gtest/gtest.h>

#if HAVE_VTERM
#include <vterm.h>

#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "console/terminal/glyphs.h"
#include "console/terminal/palette.h"
#include "console/terminal/presenter.h"
#include "console/terminal/termcaps.h"

namespace pc::term {
namespace {

constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kNearest256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

TermCaps Caps(const char* term, ColourDepth depth) {
  HostEnv env;
  env.term = term;
  env.locale = "C.UTF-8";
  TermCaps caps = LoadCaps(env);
  caps.depth = depth;
  caps.offCodes = depth != ColourDepth::None;
  return caps;
}

// A PC screen in memory.
struct Pc {
  std::vector<uint8_t> cells;
  ScreenView view;
  explicit Pc(int rows, int mode = 3) : cells(static_cast<size_t>(rows) * 80 * 2) {
    for (size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ', cells[i + 1] = 0x07;
    view.cells = cells.data();
    view.rows = rows;
    view.mode = mode;
  }
  uint8_t* At(int row, int column) { return &cells[(static_cast<size_t>(row) * 80 + column) * 2]; }
};

// libvterm as the terminal.
struct Emulator {
  VTerm* vt;
  VTermScreen* screen;
  bool cursorVisible = true;
  int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
  VTermScreenCallbacks callbacks{};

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
  void Feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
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

bool IsIndex(const VTermColor& c, int index) {
  return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == index;
}
bool IsRgb(const VTermColor& c, uint32_t rgb) {
  return VTERM_COLOR_IS_RGB(&c) && !VTERM_COLOR_IS_DEFAULT_FG(&c) && !VTERM_COLOR_IS_DEFAULT_BG(&c) &&
         c.rgb.red == (rgb >> 16) && c.rgb.green == ((rgb >> 8) & 0xFF) && c.rgb.blue == (rgb & 0xFF);
}

// What a colour cell must look like, from the PC's rules.
void ExpectColourCell(const VTermScreenCell& got, uint8_t attr, ColourDepth depth, const std::string& where) {
  const int fg = attr & 15, bg = (attr >> 4) & 7;
  EXPECT_EQ(got.attrs.blink != 0, (attr & 0x80) != 0) << where;
  switch (depth) {
    case ColourDepth::TrueColour:
      EXPECT_TRUE(IsRgb(got.fg, kVgaRgb[fg])) << where;
      EXPECT_TRUE(IsRgb(got.bg, kVgaRgb[bg])) << where;
      break;
    case ColourDepth::Indexed256:
      EXPECT_TRUE(IsIndex(got.fg, kNearest256[fg])) << where;
      EXPECT_TRUE(IsIndex(got.bg, kNearest256[bg])) << where;
      break;
    case ColourDepth::Ansi16:
      EXPECT_TRUE(IsIndex(got.fg, kPcToAnsi[fg & 7] + (fg & 8))) << where;
      EXPECT_TRUE(IsIndex(got.bg, kPcToAnsi[bg])) << where;
      break;
    default:
      EXPECT_TRUE(IsIndex(got.fg, kPcToAnsi[fg & 7])) << where;
      EXPECT_TRUE(IsIndex(got.bg, kPcToAnsi[bg])) << where;
      EXPECT_EQ(got.attrs.bold != 0, fg >= 8) << where;
      break;
  }
}

// The monochrome adapter's rules on a terminal without colours.
void ExpectMonochromeCell(const VTermScreenCell& got, uint8_t attr, const std::string& where) {
  const bool hidden = (attr & 0x77) == 0x00;
  const bool reverse = (attr & 0x77) == 0x70;
  EXPECT_EQ(got.attrs.reverse != 0, reverse) << where;
  EXPECT_EQ(got.attrs.underline != 0, !hidden && !reverse && (attr & 7) == 1) << where;
  EXPECT_EQ(got.attrs.bold != 0, !hidden && !reverse && (attr & 8) != 0) << where;
  EXPECT_EQ(got.attrs.blink != 0, !hidden && (attr & 0x80) != 0) << where;
}

void ExpectSame(const Emulator& e, const Pc& pc, const Presenter& p, int rows, int columns, ColourDepth depth,
                bool shapes, bool canHide) {
  const int shownRows = std::min(rows, pc.view.rows), shownColumns = std::min(columns, 80);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const VTermScreenCell got = e.Cell(r, c);
      const char32_t glyph = got.chars[0] ? got.chars[0] : U' ';
      const std::string where = "terminal cell " + std::to_string(r) + "," + std::to_string(c);
      if (r >= shownRows || c >= shownColumns) {
        EXPECT_EQ(glyph, U' ') << where << " outside the PC screen";
        continue;
      }
      const uint8_t* cell = &pc.cells[(static_cast<size_t>(p.Top() + r) * 80 + c) * 2];
      const bool hidden = pc.view.mode == 7 && (cell[1] & 0x77) == 0;
      EXPECT_EQ(glyph, hidden ? U' ' : Cp437ToUnicode(cell[0])) << where;
      if (pc.view.mode == 7) ExpectMonochromeCell(got, cell[1], where);
      else ExpectColourCell(got, cell[1], depth, where);
      if (::testing::Test::HasFailure()) return;
    }
  }
  const int kind = CursorKind(pc.view);
  const int cr = pc.view.cursorRow - p.Top();
  const bool visible = kind != 0 && cr >= 0 && cr < shownRows && pc.view.cursorColumn < shownColumns;
  if (canHide) {
    EXPECT_EQ(e.cursorVisible, visible);
  }
  if (visible) {
    EXPECT_EQ(e.Cursor().row, cr);
    EXPECT_EQ(e.Cursor().col, pc.view.cursorColumn);
    if (shapes) {
      EXPECT_EQ(e.cursorShape, kind == 1 ? VTERM_PROP_CURSORSHAPE_UNDERLINE : VTERM_PROP_CURSORSHAPE_BLOCK);
    }
  }
}

void RandomChange(Pc& pc, std::mt19937& rng, bool mono) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto attr = [&] {
    static const uint8_t mdaAttrs[] = {0x07, 0x0F, 0x01, 0x09, 0x70, 0x78, 0x00, 0x08, 0x87, 0xF0, 0x81};
    return mono ? mdaAttrs[pick(sizeof mdaAttrs)] : static_cast<uint8_t>(rng());
  };
  const int rows = pc.view.rows;
  switch (pick(5)) {
    case 0: {  // a filled rectangle
      int top = pick(rows), left = pick(80), h = 1 + pick(rows - top), w = 1 + pick(80 - left);
      uint8_t ch = static_cast<uint8_t>(rng()), a = attr();
      for (int r = top; r < top + h; ++r)
        for (int c = left; c < left + w; ++c) pc.At(r, c)[0] = ch, pc.At(r, c)[1] = a;
      break;
    }
    case 1: {  // a run of text
      int row = pick(rows), column = pick(80), n = 1 + pick(30);
      uint8_t a = attr();
      for (int i = 0; i < n && column + i < 80; ++i) pc.At(row, column + i)[0] = static_cast<uint8_t>(rng()), pc.At(row, column + i)[1] = a;
      break;
    }
    case 2:  // scroll up one line
      std::memmove(pc.At(0, 0), pc.At(1, 0), static_cast<size_t>(rows - 1) * 160);
      for (int c = 0; c < 80; ++c) pc.At(rows - 1, c)[0] = ' ', pc.At(rows - 1, c)[1] = 0x07;
      break;
    case 3: {  // the cursor moves or changes shape
      static const uint16_t shapes[] = {0x0607, 0x0407, 0x2000, 0x0B0C, 0x090C};
      uint16_t s = shapes[pick(5)];
      pc.view.cursorStart = static_cast<uint8_t>(s >> 8);
      pc.view.cursorEnd = static_cast<uint8_t>(s & 0xFF);
      pc.view.cursorRow = pick(rows);
      pc.view.cursorColumn = pick(80);
      break;
    }
    default:  // the bottom rows are cleared
      for (int r = rows / 2; r < rows; ++r)
        for (int c = 0; c < 80; ++c) pc.At(r, c)[0] = ' ', pc.At(r, c)[1] = 0x07;
      break;
  }
}

struct Terminal {
  const char* term;
  ColourDepth depth;
  int pcRows, mode;
  int rows, columns;  // terminal size; a second size after a resize
  int rows2, columns2;
};

TEST(Presenter, RandomScreensReplayIdenticallyThroughAnEmulator) {
  const Terminal terminals[] = {
      {"xterm-256color", ColourDepth::TrueColour, 25, 3, 25, 80, 24, 80},
      {"xterm-256color", ColourDepth::Indexed256, 25, 3, 30, 100, 25, 80},
      {"xterm-256color", ColourDepth::Ansi16, 50, 3, 24, 80, 50, 80},
      {"linux", ColourDepth::Ansi8, 25, 3, 20, 60, 25, 80},
      {"vt100", ColourDepth::None, 25, 7, 25, 80, 24, 70},
      {"xterm-256color", ColourDepth::Ansi16, 25, 7, 25, 80, 25, 80},
  };
  for (const Terminal& s : terminals) {
    SCOPED_TRACE(std::string(s.term) + " rows " + std::to_string(s.pcRows) + " mode " + std::to_string(s.mode));
    TermCaps caps = Caps(s.term, s.depth);
    ASSERT_TRUE(caps.usable);
    Presenter presenter(caps);
    Pc pc(s.pcRows, s.mode);
    std::mt19937 rng(1234);
    int rows = s.rows, columns = s.columns;
    Emulator e(rows, columns);
    for (int frame = 0; frame < 120; ++frame) {
      if (frame == 60) {
        rows = s.rows2, columns = s.columns2;
        e.Resize(rows, columns);
      }
      for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; ++k) RandomChange(pc, rng, s.mode == 7);
      e.Feed(presenter.Frame(pc.view, rows, columns));
      ExpectSame(e, pc, presenter, rows, columns, s.mode == 7 ? ColourDepth::None : s.depth, caps.cursorShapes,
                 !caps.civis.empty());
      ASSERT_FALSE(HasFailure()) << "frame " << frame;
    }
  }
}

TEST(Presenter, WritesOnlyWhatChanged) {
  TermCaps caps = Caps("xterm-256color", ColourDepth::Ansi16);
  Presenter presenter(caps);
  Pc pc(25);
  presenter.Frame(pc.view, 25, 80);
  EXPECT_EQ(presenter.Frame(pc.view, 25, 80), "") << "an unchanged screen sends nothing";

  // three adjacent cells: one motion, then the glyphs in a row
  pc.At(4, 9)[0] = 'a', pc.At(4, 9)[1] = 0x1E;
  pc.At(4, 10)[0] = 'b', pc.At(4, 10)[1] = 0x1C;  // only the foreground changes
  pc.At(4, 11)[0] = 'c', pc.At(4, 11)[1] = 0x1C;
  std::string out = presenter.Frame(pc.view, 25, 80);
  EXPECT_NE(out.find("\x1b[5;10H"), std::string::npos) << out;
  EXPECT_NE(out.find("a\x1b[91mbc"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  const std::regex motion("\x1b\\[\\d+;\\d+H");
  EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), motion), std::sregex_iterator()), 2)
      << "one motion to the cells, one back to the cursor";

  // two separated cells on a row: a motion to the right between them
  pc.At(7, 0)[0] = 'x';
  pc.At(7, 20)[0] = 'y';
  out = presenter.Frame(pc.view, 25, 80);
  EXPECT_NE(out.find("x\x1b[19Cy"), std::string::npos) << out;

  // a resize redraws everything
  out = presenter.Frame(pc.view, 30, 90);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
}

TEST(Presenter, ViewportKeepsTheLowestRowInUseOnScreen) {
  Pc pc(25);
  pc.view.cursorStart = 0x20;  // hidden: does not count
  EXPECT_EQ(ViewportTop(pc.view, 24), 0) << "an empty screen shows from the top";
  pc.At(10, 0)[0] = 'x';
  EXPECT_EQ(ViewportTop(pc.view, 24), 0);
  pc.At(24, 5)[0] = '?';  // a prompt on the bottom row
  EXPECT_EQ(ViewportTop(pc.view, 24), 1);
  EXPECT_EQ(ViewportTop(pc.view, 25), 0);
  pc.At(24, 5)[0] = ' ';
  pc.At(24, 5)[1] = 0x17;  // a blue background is in use too
  EXPECT_EQ(ViewportTop(pc.view, 20), 5);
  pc.At(24, 5)[1] = 0x07;
  pc.view.cursorStart = 0x06;
  pc.view.cursorRow = 23;  // the visible cursor counts
  EXPECT_EQ(ViewportTop(pc.view, 20), 4);

  Pc tall(50);
  tall.At(49, 0)[0] = 'z';
  EXPECT_EQ(ViewportTop(tall.view, 24), 26);
}

TEST(Presenter, CursorShapesFromTheBiosCursorType) {
  struct Shape {
    uint16_t type;
    int kind;
  };
  const Shape shapes[] = {{0x0607, 1}, {0x0B0C, 1}, {0x0407, 2}, {0x090C, 2}, {0x0007, 2},
                          {0x2000, 0}, {0x2607, 0}, {0x0706, 0}};
  for (const Shape& s : shapes) {
    ScreenView v;
    v.cursorStart = static_cast<uint8_t>(s.type >> 8);
    v.cursorEnd = static_cast<uint8_t>(s.type & 0xFF);
    EXPECT_EQ(CursorKind(v), s.kind) << std::hex << s.type;
  }
}

}  // namespace
}  // namespace pc::term
#endif
