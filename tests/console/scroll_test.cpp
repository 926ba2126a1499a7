// Scrolling of whole-width windows by console writes, as every reader of the
// screen sees it: numbered lines written past the bottom, with direct stores
// and loads, erasing to the line end, a smaller window and a mode change in
// between; the rows that leave the top as the headless screen hands them on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/pc.h"

namespace {

std::string Numbered(int n) { return "Line " + std::to_string(n); }

void WriteLines(int from, int to) {
  for (int n = from; n <= to; ++n) ConsoleWriteLine(Numbered(n));
}

// Rows first..last of the screen begin with the lines ending with `lastLine`.
void ExpectLines(const pc::Snapshot& s, int first, int last, int lastLine) {
  for (int r = first; r <= last; ++r) {
    std::string want = Numbered(lastLine - (last - r));
    want.resize(12, ' ');
    EXPECT_EQ(s.Text(r, 1, 12), want) << "row " << r;
  }
}

TEST(Scroll, LinesPastTheBottomOfTheScreen) {
  pc::BootHeadless(std::make_shared<pc::HeadlessState>());
  CurrentAttr = 0x1E;
  WriteLines(1, 100);
  auto s = pc::Screen();
  ExpectLines(s, 1, 24, 100);
  EXPECT_EQ(s.Line(25), "");
  EXPECT_EQ(s.Attr(25, 1), 0x1E);
  EXPECT_EQ(CursorY(), 25);
}

TEST(Scroll, DirectStoresAndLoadsBetweenScrolls) {
  pc::BootHeadless(std::make_shared<pc::HeadlessState>());
  WriteLines(1, 30);
  // Row 20 (0-based 19) holds line 30 - 24 + 20 = 26.
  EXPECT_EQ(PeekByte(0xB800, static_cast<uint16_t>(19 * 160 + 10)), '2');
  PokeByte(0xB800, static_cast<uint16_t>(19 * 160 + 158), 'X');
  WriteLines(31, 35);
  auto s = pc::Screen();
  EXPECT_EQ(s.Char(15, 80), 'X');  // moved up with its line
  ExpectLines(s, 1, 24, 35);
  // Erasing to the end of the line while a scroll is pending.
  WriteLines(36, 40);
  MoveCursor(5, 3);
  ClearToEol();
  s = pc::Screen();
  EXPECT_EQ(s.Line(3), "Line");
  EXPECT_EQ(s.Line(4), Numbered(20));
}

TEST(Scroll, AnotherWindowOrModeAfterPendingScrolls) {
  pc::BootHeadless(std::make_shared<pc::HeadlessState>());
  WriteLines(1, 40);
  SetTextWindow(1, 1, 80, 10);
  WriteLines(41, 52);
  auto s = pc::Screen();
  ExpectLines(s, 1, 9, 52);
  EXPECT_EQ(s.Line(10), "");
  ExpectLines(s, 11, 24, 40);  // below the small window nothing moved
  SetTextWindow(1, 1, 80, 25);
  WriteLines(1, 30);
  SetTextMode(3 + 256);
  s = pc::Screen();
  EXPECT_EQ(s.Line(1), "");
  EXPECT_EQ(s.Line(20), "");
  WriteLines(1, 60);
  ExpectLines(pc::Screen(), 1, ScreenRows() - 1, 60);
}

// A line end after the window has scrolled and the cursor has moved up
// moves the cursor down a row and scrolls nothing, in a window of the
// screen's width and in a narrower one.
TEST(Scroll, ALineEndAboveTheBottomRowAfterScrollingMovesDown) {
  struct Case { int left, right; } cases[] = {{1, 80}, {11, 70}};
  for (auto c : cases) {
    SCOPED_TRACE(c.left);
    pc::BootHeadless(std::make_shared<pc::HeadlessState>());
    SetTextWindow(c.left, 1, c.right, 25);
    WriteLines(1, 30);  // rows 1-24 hold lines 7-30, the cursor on row 25
    MoveCursor(1, 10);
    ConsoleWriteLine("");
    EXPECT_EQ(CursorY(), 11);
    ConsoleWriteLine("here");
    EXPECT_EQ(CursorY(), 12);
    auto s = pc::Screen();
    EXPECT_EQ(s.Text(11, c.left, 4), "here");
    EXPECT_EQ(s.Text(1, c.left, 6), "Line 7");
    EXPECT_EQ(s.Text(24, c.left, 7), "Line 30");
  }
}

// Every row that leaves the top of the screen reaches the headless screen once,
// in order, with what was stored in it while its scroll was pending; a smaller
// window's scrolls and clears hand on nothing.
TEST(Scroll, RowsThatLeaveTheTopAreHandedOn) {
  auto state = std::make_shared<pc::HeadlessState>();
  std::vector<std::string> gone;
  state->onScrollOff = [&](const uint8_t* cells) {
    std::string text;
    for (int c = 0; c < 12; ++c) text.push_back(static_cast<char>(cells[c * 2]));
    gone.push_back(text);
  };
  pc::BootHeadless(state);
  WriteLines(1, 30);  // lines 1-6 leave; 7-30 and the cursor's empty row stay
  PokeByte(0xB800, 0, 'X');  // over line 7, while its scroll is pending
  WriteLines(31, 32);
  SetTextWindow(1, 1, 80, 10);
  WriteLines(33, 40);
  ClearWindow();
  ASSERT_EQ(gone.size(), 8u);
  for (int n = 1; n <= 6; ++n) {
    std::string want = Numbered(n);
    want.resize(12, ' ');
    EXPECT_EQ(gone[n - 1], want);
  }
  EXPECT_EQ(gone[6].substr(0, 6), "Xine 7");
  EXPECT_EQ(gone[7].substr(0, 6), "Line 8");
}

}  // namespace
