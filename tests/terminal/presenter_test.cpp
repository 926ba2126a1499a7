// The presenter replayed through an independent terminal emulator (libvterm):
// after random screen changes the emulator's cells and cursor match video
// memory, on terminals of every colour depth (bit 7 blinking, or bright
// backgrounds and then blinking again), with and without a way to turn
// wrapping off, and of smaller and larger sizes; and the writer sends only
// what changed.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "console/terminal/glyphs.h"
#include "console/terminal/palette.h"
#include "console/terminal/presenter.h"
#include "console/terminal/termcaps.h"
#include "tests/terminal/vterm_screen.h"

namespace pc::term {
namespace {

using replay::Emulator;
using replay::PcScreen;
using Pc = PcScreen;

// The capabilities of the terminal `term` names, run in it (its own
// identification set, as xterm and VTE set theirs), at colour depth `depth`.
TermCaps Caps(const char* term, ColourDepth depth) {
  HostEnv env;
  env.term = term;
  env.locale = "C.UTF-8";
  if (std::string(term).rfind("xterm", 0) == 0) env.xtermVersion = "XTerm(379)";
  if (std::string(term).rfind("vte", 0) == 0) env.vteVersion = "7006";
  TermCaps caps = LoadCaps(env);
  caps.depth = depth;
  return caps;
}

using replay::SetupFor;

struct Terminal {
  const char* term;
  ColourDepth depth;
  int pcRows, mode;
  int rows, columns;  // terminal size; a second size after a resize
  int rows2, columns2;
  bool ice = false;  // bit 7 gives bright backgrounds, until frame 90 blinks again
};

TEST(Presenter, RandomScreensReplayIdenticallyThroughAnEmulator) {
  const Terminal terminals[] = {
      {"xterm-256color", ColourDepth::TrueColour, 25, 3, 25, 80, 24, 80},
      {"xterm-256color", ColourDepth::Indexed256, 25, 3, 30, 100, 25, 80},
      {"xterm-256color", ColourDepth::Ansi16, 50, 3, 24, 80, 50, 80},
      {"linux", ColourDepth::Ansi8, 25, 3, 20, 60, 25, 80},
      {"vt100", ColourDepth::None, 25, 7, 25, 80, 24, 70},
      {"vt100", ColourDepth::None, 25, 3, 25, 80, 25, 80},
      {"xterm-256color", ColourDepth::Ansi16, 25, 7, 25, 80, 25, 80},
      // no way to turn wrapping off: the bottom-right cell is inserted
      {"tmux-256color", ColourDepth::Indexed256, 25, 3, 25, 80, 50, 80},
      {"screen", ColourDepth::Ansi8, 50, 3, 50, 80, 25, 80},
      {"st-256color", ColourDepth::TrueColour, 25, 7, 25, 80, 25, 80},
      // terminals that repeat characters (rep), wider than the PC screen
      // (cells erased by count, ech) and narrower
      {"putty-256color", ColourDepth::Indexed256, 25, 3, 25, 120, 25, 80},
      {"vte-256color", ColourDepth::TrueColour, 50, 3, 50, 80, 40, 132},
      {"rxvt-unicode-256color", ColourDepth::Indexed256, 25, 3, 25, 80, 25, 60},
      {"vt100", ColourDepth::None, 25, 7, 25, 100, 25, 80},
      // iCE colours: the blink bit as a bright background on every depth
      {"xterm-256color", ColourDepth::TrueColour, 25, 3, 25, 80, 25, 80, true},
      {"xterm-256color", ColourDepth::Indexed256, 50, 3, 50, 80, 25, 80, true},
      {"xterm-256color", ColourDepth::Ansi16, 25, 3, 25, 80, 30, 90, true},
      {"linux", ColourDepth::Ansi8, 25, 3, 25, 80, 25, 80, true},
      {"vt100", ColourDepth::None, 25, 3, 25, 80, 25, 80, true},
      {"vt100", ColourDepth::None, 25, 7, 25, 80, 25, 80, true},
  };
  for (const Terminal& s : terminals) {
    SCOPED_TRACE(std::string(s.term) + " rows " + std::to_string(s.pcRows) + " mode " + std::to_string(s.mode) +
                 (s.ice ? " iCE" : ""));
    TermCaps caps = Caps(s.term, s.depth);
    ASSERT_TRUE(caps.usable);
    Presenter presenter(caps);
    Pc pc(s.pcRows, s.mode);
    pc.view.blink = !s.ice;
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int rows = s.rows, columns = s.columns;
    Emulator e(rows, columns, caps);
    for (int frame = 0; frame < 120; ++frame) {
      if (frame == 60) {
        rows = s.rows2, columns = s.columns2;
        e.Resize(rows, columns);
      }
      if (frame == 90) pc.view.blink = true;  // a mode set
      for (int k = 0, n = 1 + pick(4); k < n; ++k) replay::ChangeScreen(pc, pick);
      e.Feed(presenter.Frame(pc.view, rows, columns));
      ASSERT_EQ(replay::Mismatch(e, pc.view, presenter.Top(), SetupFor(caps, presenter, rows, columns)),
                "")
          << "frame " << frame;
    }
  }
}

// The pause prompt's row, yellow on blue to the last column, on the bottom
// row of a terminal of exactly the PC's size: every way the terminal offers
// draws the 80th cell, and nothing scrolls.
TEST(Presenter, TheBottomRightCellIsDrawnWithoutScrolling) {
  struct Way {
    const char* term;
    const char* drops;  // capabilities taken away
    bool drawn;
  };
  const Way ways[] = {
      {"xterm-256color", "", true},      // rmam: wrapping off
      {"tmux-256color", "", true},       // smir/rmir and ich
      {"screen", "", true},              // smir/rmir and ich
      {"st-256color", "", true},         // smir/rmir and ich
      {"linux", "rmam", true},           // ich1
      {"tmux-256color", "ich", true},    // smir/rmir only
      {"tmux-256color", "ich smir", false},  // neither: left cleared
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(std::string(w.term) + " without " + w.drops);
    TermCaps caps = Caps(w.term, ColourDepth::Ansi16);
    const std::string drops = w.drops;
    if (drops.find("rmam") != std::string::npos) caps.rmam.clear(), caps.smam.clear(), caps.autoWrapOff = false;
    if (drops.find("ich") != std::string::npos) caps.ich1.clear();
    if (drops.find("smir") != std::string::npos) caps.smir.clear(), caps.rmir.clear();
    Presenter presenter(caps);
    EXPECT_EQ(presenter.DrawsCorner(80), w.drawn);
    Pc pc(25);
    pc.Put(0, 0, 'T', 0x0F);  // the top row: shows a scroll
    for (int c = 0; c < 80; ++c) pc.Put(24, c, c < 30 ? 'a' + c % 26 : ' ', 0x1E);
    pc.Put(24, 79, '!', 0x1E);
    pc.view.cursorStart = 0x20;
    Emulator e(25, 80, caps);
    e.Feed(presenter.Frame(pc.view, 25, 80));
    ASSERT_EQ(replay::Mismatch(e, pc.view, 0, SetupFor(caps, presenter, 25, 80)), "");
    // a change of the last cell alone, and of its neighbour alone
    pc.Put(24, 79, '?', 0x1C);
    e.Feed(presenter.Frame(pc.view, 25, 80));
    pc.Put(24, 78, '-', 0x4F);
    e.Feed(presenter.Frame(pc.view, 25, 80));
    EXPECT_EQ(replay::Mismatch(e, pc.view, 0, SetupFor(caps, presenter, 25, 80)), "");
    if (!w.drawn) {
      EXPECT_EQ(e.Cell(24, 79).chars[0], 0u) << "left as the clear left it";
    }
  }
}

// From the 50-line screen back to 25 lines on a 50-row terminal: the rows
// under the PC screen are cleared, not left showing the tall screen's text.
TEST(Presenter, FewerPcRowsClearTheRowsBelow) {
  TermCaps caps = Caps("xterm-256color", ColourDepth::Ansi16);
  Presenter presenter(caps);
  Pc pc(50);
  for (int c = 0; c < 40; ++c) pc.Put(49, c, 'x', 0x1F);
  pc.Put(30, 0, 'y', 0x07);
  Emulator e(50, 80, caps);
  e.Feed(presenter.Frame(pc.view, 50, 80));
  pc.SetRows(25);
  e.Feed(presenter.Frame(pc.view, 50, 80));
  EXPECT_EQ(replay::Mismatch(e, pc.view, presenter.Top(), SetupFor(caps, presenter, 50, 80)),
            "");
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
  const std::regex motion("\x1b\\[(\\d+;\\d+)?H");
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

// A page of text as the view loop leaves it: a line's blank rest is erased
// where the terminal erases in the pen's colours (bce) or the pen has the
// default colours, the next row is reached by a carriage return and a line
// feed, a run of one character is repeated where the terminal repeats (rep),
// and the libvterm replay still matches cell for cell.
TEST(Presenter, APageTakesTheShortestFormsTheTerminalOffers) {
  struct Case {
    const char* term;
    ColourDepth depth;
    int columns;
    bool erases, repeats;
    const char* erase;  // what erases the rest of a row
  };
  const Case cases[] = {
      {"xterm-256color", ColourDepth::Indexed256, 80, true, true, "\x1b[K"},
      {"xterm-256color", ColourDepth::Indexed256, 100, true, true, "\x1b[76X"},  // wider: by count
      {"putty-256color", ColourDepth::Indexed256, 80, true, true, "\x1b[K"},
      {"rxvt-unicode-256color", ColourDepth::Indexed256, 80, true, false, "\x1b[K"},
      {"tmux-256color", ColourDepth::Indexed256, 80, false, false, ""},  // no bce: erases paint the default
      {"screen", ColourDepth::Ansi8, 80, false, false, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.term) + " " + std::to_string(k.columns));
    TermCaps caps = Caps(k.term, k.depth);
    Presenter presenter(caps);
    Pc pc(25);
    pc.view.cursorStart = 0x20;
    Emulator e(25, k.columns, caps);
    e.Feed(presenter.Frame(pc.view, 25, k.columns));
    for (int r = 0; r < 24; ++r)
      for (int c = 0; c < 80; ++c) pc.Put(r, c, 'x', 0x07);  // the old page
    e.Feed(presenter.Frame(pc.view, 25, k.columns));
    for (int r = 0; r < 24; ++r)
      for (int c = 0; c < 80; ++c) pc.Put(r, c, c < 5 ? "Line "[c] : ' ', 0x07);
    for (int c = 5; c < 75; ++c) pc.Put(3, c, 0xC4, 0x07);  // a rule of 70 box-drawing characters
    const std::string page = presenter.Frame(pc.view, 25, k.columns);
    e.Feed(page);
    ASSERT_EQ(replay::Mismatch(e, pc.view, 0, SetupFor(caps, presenter, 25, k.columns)), "");
    EXPECT_EQ(page.find("\x1b[3;1H"), std::string::npos) << "a row below is reached by CR LF";
    EXPECT_NE(page.find("\r" + caps.cud1 + "Line"), std::string::npos);
    EXPECT_EQ(page.find(k.erase) != std::string::npos && *k.erase, k.erases) << replay::Printable(page);
    EXPECT_EQ(page.find("\xe2\x94\x80\x1b[69b") != std::string::npos, k.repeats);
    if (k.erases && !k.repeats) {
      EXPECT_LT(page.size(), 24u * (5 + 5) + 70 * 3 + 40);
    }
    if (k.erases && k.repeats) {
      EXPECT_LT(page.size(), 24u * (5 + 5) + 40);
    }
  }
}

// An erase keeps only the pen's colours (tmux's only the background), and a
// blank's foreground shows under a block cursor: the cell the visible cursor
// is on is always written, also when the cursor moves onto an erased blank.
TEST(Presenter, TheCursorsCellIsWrittenNotErased) {
  TermCaps caps = Caps("xterm-256color", ColourDepth::Indexed256);
  caps.repeats = false;
  Presenter presenter(caps);
  Pc pc(25);
  for (int c = 0; c < 80; ++c) pc.Put(4, c, 'x', 0x1E);
  pc.view.cursorStart = 0x20;
  presenter.Frame(pc.view, 25, 80);
  for (int c = 0; c < 80; ++c) pc.Put(4, c, c < 3 ? "abc"[c] : ' ', 0x1E);
  pc.view.cursorStart = 0x06;
  pc.view.cursorRow = 4;
  pc.view.cursorColumn = 10;
  std::string out = presenter.Frame(pc.view, 25, 80);
  EXPECT_NE(out.find("abc        \x1b[K"), std::string::npos) << replay::Printable(out);
  pc.view.cursorColumn = 30;
  out = presenter.Frame(pc.view, 25, 80);
  EXPECT_NE(out.find("\x1b[20C \b\x1b[?12l"), std::string::npos) << replay::Printable(out);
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
