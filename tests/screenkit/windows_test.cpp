// The window stack and boxes over the headless screen: exactly which cells a
// window saves, frames and shadows, what closing gives back, titles, the
// exploding animation's frames, scrolling, boxes without a window, and
// windows at the screen's edges or too small for a frame.
#include <gtest/gtest.h>

#include <cstring>

#include "console/headless.h"
#include "console/pc.h"
#include "screenkit/screenkit.h"

namespace {

// The 50-line mode is set before KitInit, which records the root window from the screen as it
// stands; closing the last window must give back all 50 rows. The returned state lets a test hook
// the waits.
std::shared_ptr<pc::HeadlessState> Boot(bool tall = false) {
  auto s = std::make_shared<pc::HeadlessState>();
  pc::BootHeadless(s);
  if (tall) SetTextMode(3 + 256);
  KitInit();
  return s;
}

// Every cell different from its neighbours, so a cell moved or lost shows.
void PaintPattern() {
  // Going right changes the letter by one, going down changes it by seven and changes the
  // attribute as well. Only A to Z are used, so no pattern cell can pass for a blank, a frame or a
  // shade character.
  for (int r = 1; r <= ScreenRows(); ++r) {
    std::string text;
    for (int c = 1; c <= 80; ++c) text.push_back(static_cast<char>('A' + (r * 7 + c) % 26));
    FastWrite(r, 1, text, 0x01 + (r % 7) * 16);
  }
}

// The raw video buffer, including what lies past the screen's last row.
std::vector<uint8_t> RawVideo() {
  const uint8_t* v = VideoBuffer(VideoSegment);
  return std::vector<uint8_t>(v, v + kVideoBufferBytes);
}

// Joins character and attribute so that one comparison fails if either is wrong.
struct Cell {
  uint8_t ch, attr;
  bool operator==(const Cell&) const = default;
};
Cell At(const pc::Snapshot& s, int r, int c) { return {s.Char(r, c), s.Attr(r, c)}; }

constexpr uint8_t kText = 0x1F, kFrame = 0x1E, kShadow = 0x08;

// The worked example: a double frame at rows 5-10, columns 10-69, with a
// light-shade shadow to the right; `k` shadow columns.
void CheckExampleWindow(const pc::Snapshot& before, const pc::Snapshot& s, int k) {
  // Works out each cell from the geometry and compares the whole screen, so a stray write anywhere
  // fails. The box is tested before the shadow, and what belongs to neither must equal the earlier
  // snapshot. ScreenRows() reads the current mode, so call this before changing it. A failed
  // ASSERT leaves only this helper; the calling test runs on.
  for (int r = 1; r <= ScreenRows(); ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool inBox = r >= 5 && r <= 10 && c >= 10 && c <= 69;
      // With k = 2 the side strip is columns 70-71 of rows 6-11 and the bottom strip columns 12-71
      // of row 11; they share the corner. With k = 1 they are column 70 and columns 11-70.
      const bool side = r >= 6 && r <= 11 && c >= 70 && c < 70 + k;
      const bool bottom = r == 11 && c >= 10 + k && c <= 69 + k;
      Cell want = At(before, r, c);
      if (inBox) {
        const bool top = r == 5, low = r == 10, left = c == 10, right = c == 69;
        uint8_t ch = ' ';
        if (top && left) ch = 201;
        else if (top && right) ch = 187;
        else if (low && left) ch = 200;
        else if (low && right) ch = 188;
        else if (top || low) ch = 205;
        else if (left || right) ch = 186;
        // No frame character is a space, so a ch still blank marks the interior and selects the
        // text attribute.
        want = {ch, ch == ' ' ? kText : kFrame};
      } else if (side || bottom) {
        want = {176, kShadow};
      }
      ASSERT_EQ(At(s, r, c), want) << "row " << r << " column " << c;
    }
  }
}

TEST(Windows, ExampleWindowSavesFramesShadowsAndCloses) {
  for (bool tall : {false, true}) {
    SCOPED_TRACE(tall ? "50 lines" : "25 lines");
    Boot(tall);
    PaintPattern();
    MoveCursor(7, 3);
    CurrentAttr = 0x4E;
    // Closing takes the attribute from the record of the window below, not from CurrentAttr at the
    // time of opening, so the root's record has to hold 0x4E as well for the check after
    // CloseWindow.
    TopWindow->TextAttr = 0x4E;
    const auto before = pc::Screen();
    const auto rawBefore = RawVideo();

    OpenWindow(5, 10, 6, 60, kText, kFrame, 2, kShadow, 6, 0);
    const auto s = pc::Screen();
    CheckExampleWindow(before, s, tall ? 1 : 2);
    EXPECT_EQ(WindowDepth, 1);
    // The text window is the box less its frame: columns 10-69 become 11-68 and rows 5-10 become
    // 6-9. CursorX and CursorY count inside it, so 1, 1 is screen row 6, column 11.
    EXPECT_EQ(TextWindow.Left, 11);
    EXPECT_EQ(TextWindow.Top, 6);
    EXPECT_EQ(TextWindow.Right, 68);
    EXPECT_EQ(TextWindow.Bottom, 9);
    EXPECT_EQ(CurrentAttr, kText);
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 1);
    EXPECT_EQ(s.cursorRow, 6);
    EXPECT_EQ(s.cursorColumn, 11);

    // The saved area: rows 5-11, columns 8-71, 64 cells a row.
    ASSERT_EQ(TopWindow->SavedScreen.size(), 7u * 64 * 2);
    // Cells are stored row by row, character then attribute. The area is the box with two columns
    // on either side and one row below, whatever side the shadow falls on. Screen row 6, column 10
    // is r = 1, c = 2, at byte (64 + 2) * 2 = 132.
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 64; ++c) {
        const uint8_t* cell = &TopWindow->SavedScreen[(r * 64 + c) * 2];
        ASSERT_EQ((Cell{cell[0], cell[1]}), At(before, 5 + r, 8 + c)) << r << "," << c;
      }

    // Dirties the interior and moves the cursor, so closing has to undo more than the box itself.
    ConsoleWrite("inside");
    CloseWindow();
    EXPECT_EQ(RawVideo(), rawBefore);
    EXPECT_EQ(WindowDepth, 0);
    EXPECT_EQ(TextWindow.Left, 1);
    EXPECT_EQ(TextWindow.Top, 1);
    EXPECT_EQ(TextWindow.Right, 80);
    EXPECT_EQ(TextWindow.Bottom, ScreenRows());
    EXPECT_EQ(CurrentAttr, 0x4E);
    EXPECT_EQ(CursorX(), 7);
    EXPECT_EQ(CursorY(), 3);
  }
}

// Left titles start two columns in from the corner, 10 + 2 = 12. Right titles end two columns
// before the other corner, 57 + 10 = 67 = 69 - 2. Centred ones start at 10 + 60 / 2 - 11 / 2 = 35.
// Positions 1-3 use the top edge and 4-6 the bottom; others draw nothing.
TEST(Windows, TitlesAtTheSixPositions) {
  Boot();
  OpenWindow(5, 10, 6, 60, kText, kFrame, 2, kShadow, 6, 0);
  struct Case { int position, row, column; } cases[] = {
      {1, 5, 12}, {2, 5, 35}, {3, 5, 57}, {4, 10, 12}, {5, 10, 35}, {6, 10, 57}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.position));
    const auto before = pc::Screen();
    WindowTitle(c.position, 0x70, "ABCDEFGHIJK");
    auto s = pc::Screen();
    EXPECT_EQ(s.Text(c.row, c.column, 11), "ABCDEFGHIJK") << c.position;
    EXPECT_EQ(s.Attr(c.row, c.column + 10), 0x70);
    EXPECT_EQ(At(s, c.row, c.column - 1), At(before, c.row, c.column - 1)) << c.position;
    EXPECT_EQ(At(s, c.row, c.column + 11), At(before, c.row, c.column + 11)) << c.position;
  }
  const auto before = pc::Screen();
  WindowTitle(0, 0x70, "nowhere");
  WindowTitle(7, 0x70, "nowhere");
  EXPECT_EQ(pc::Screen().cells, before.cells);

  // Text relative to the box's corner, in the window's text attribute.
  WriteInWindow(1, 1, "xy");
  WriteCenteredInWindow(2, "mid");  // 10 + 60 / 2 - 3 / 2 = 39
  auto s = pc::Screen();
  // The box's corner, row 5 and column 10, counts as 0, 0, so 1, 1 is the first interior cell.
  EXPECT_EQ(s.Text(6, 11, 2), "xy");
  EXPECT_EQ(s.Attr(6, 11), kText);
  EXPECT_EQ(s.Text(7, 39, 3), "mid");
}

TEST(Windows, NestedWindowsReturnToTheWholeBoxOfTheOneBelow) {
  Boot();
  PaintPattern();
  const auto screen0 = pc::Screen();
  OpenWindow(3, 5, 10, 50, 0x1F, 0x1E, 1, 0, 0, 0);
  MoveCursor(4, 2);
  CurrentAttr = 0x2A;  // not what the record keeps
  const auto screen1 = pc::Screen();
  OpenWindow(6, 20, 5, 30, 0x4F, 0x4E, 2, 0x08, 1, 0);
  EXPECT_EQ(WindowDepth, 2);
  // Opening a window stores the cursor in the record of the window below it, in that window's own
  // coordinates, and closing reads it back from there.
  EXPECT_EQ(TopWindow->Previous->SavedCursorX, 4);
  EXPECT_EQ(TopWindow->Previous->SavedCursorY, 2);

  CloseWindow();
  EXPECT_EQ(pc::Screen().cells, screen1.cells);
  EXPECT_EQ(WindowDepth, 1);
  // The whole box of the window below, frame included.
  EXPECT_EQ(TextWindow.Left, 5);
  // While the window was on top its text window was the interior, columns 6-53. After the return
  // it is the full box, 5 to 5 + 50 - 1 = 54, and the attribute comes from the record, so the 0x2A
  // set above is gone.
  EXPECT_EQ(TextWindow.Top, 3);
  EXPECT_EQ(TextWindow.Right, 54);
  EXPECT_EQ(TextWindow.Bottom, 12);
  EXPECT_EQ(CurrentAttr, 0x1F);
  EXPECT_EQ(CursorX(), 4);
  EXPECT_EQ(CursorY(), 2);

  CloseWindow();
  EXPECT_EQ(pc::Screen().cells, screen0.cells);
  EXPECT_EQ(TopWindow->Previous, nullptr);
  const auto root = pc::Screen();
  const auto window = TextWindow;
  CloseWindow();  // only the root is left: nothing changes
  EXPECT_EQ(pc::Screen().cells, root.cells);
  EXPECT_EQ(WindowDepth, 0);
  EXPECT_EQ(TextWindow.Right, window.Right);
}

TEST(Windows, FrameStyleZeroAndStylesPastTheTableGiveTheWholeBox) {
  // Styles 1 to 16 have frames. 17 is the first past the table, and 200 and -1 lie far beyond
  // either end.
  for (int style : {0, 17, 200, -1}) {
    Boot();
    PaintPattern();
    OpenWindow(4, 4, 5, 20, 0x2F, 0x4E, style, 0, 0, 0);
    auto s = pc::Screen();
    for (int r = 4; r <= 8; ++r)
      for (int c = 4; c <= 23; ++c) ASSERT_EQ(At(s, r, c), (Cell{' ', 0x2F})) << style;
    // Without a frame the text window is not inset, so it spans 4 to 4 + 20 - 1 = 23, and
    // OpenWindow leaves the text attribute even on the border cells. DrawBoxOnly, used next,
    // leaves the border in the frame attribute.
    EXPECT_EQ(TextWindow.Left, 4);
    EXPECT_EQ(TextWindow.Top, 4);
    EXPECT_EQ(TextWindow.Right, 23);
    EXPECT_EQ(TextWindow.Bottom, 8);
    // The frame was painted as a blank ring in the frame attribute.
    DrawBoxOnly(12, 4, 5, 20, 0x2F, 0x4E, style, 0, 0, 0);
    s = pc::Screen();
    EXPECT_EQ(At(s, 12, 4), (Cell{' ', 0x4E})) << style;
    EXPECT_EQ(At(s, 14, 23), (Cell{' ', 0x4E}));
    EXPECT_EQ(At(s, 14, 5), (Cell{' ', 0x2F}));
  }
}

TEST(Windows, EveryFrameStyleUsesItsCharacters) {
  Boot();
  for (int style = 1; style <= 16; ++style) {
    DrawBox(2, 2, 4, 6, 0x07, 0x0F, style, 0, 0, 0);
    auto s = pc::Screen();
    // The six entries are top left, top right, bottom left, bottom right, vertical and horizontal.
    // The box covers rows 2-5 and columns 2-7.
    const auto& f = FrameChars[static_cast<size_t>(style)];
    EXPECT_EQ(s.Char(2, 2), f[0]) << style;
    EXPECT_EQ(s.Char(2, 7), f[1]) << style;
    EXPECT_EQ(s.Char(5, 2), f[2]) << style;
    EXPECT_EQ(s.Char(5, 7), f[3]) << style;
    EXPECT_EQ(s.Char(3, 2), f[4]) << style;
    EXPECT_EQ(s.Char(2, 3), f[5]) << style;
    EXPECT_EQ(s.Char(5, 6), f[5]) << style;
  }
  EXPECT_EQ(FrameChars[10], (std::array<uint8_t, 6>{203, 203, 200, 188, 186, 205}));
}

// Even styles fall to the right and odd ones to the left. Styles 1 and 2, marked -1 here, keep the
// characters underneath and change only their attribute; each later pair has its own shade
// character.
TEST(Windows, ShadowStylesPickSideAndCharacter) {
  struct Case { int style; bool right; int ch; } cases[] = {
      {1, false, -1}, {2, true, -1}, {3, false, 219}, {4, true, 219}, {5, false, 176},
      {6, true, 176}, {7, false, 177}, {8, true, 177}, {9, false, 178}, {10, true, 178}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.style));
    Boot();
    PaintPattern();
    const auto before = pc::Screen();
    // DrawBox takes explode before the shadow's attribute and style, while OpenWindow and
    // DrawBoxOnly take it last. Swapping the two orders still compiles, since the arguments are
    // plain numbers.
    DrawBox(5, 20, 4, 10, 0x1F, 0x1E, 1, 0, 0x70, c.style);
    auto s = pc::Screen();
    // Side strip rows 6-9, bottom strip row 9.
    const int side = c.right ? 30 : 18, beside = c.right ? 32 : 17;
    // The box covers columns 20-29, and the bottom strip is that width shifted two columns: 22-31
    // to the right or 18-27 to the left. The cells just past its ends, and those beside the box's
    // top row, must stay untouched.
    const int bottomFrom = c.right ? 22 : 18, bottomTo = c.right ? 31 : 27;
    for (int r = 6; r <= 9; ++r)
      for (int col = side; col < side + 2; ++col) {
        uint8_t want = c.ch < 0 ? before.Char(r, col) : static_cast<uint8_t>(c.ch);
        EXPECT_EQ(At(s, r, col), (Cell{want, 0x70})) << c.style << " " << r << "," << col;
      }
    for (int col = bottomFrom; col <= bottomTo; ++col)
      EXPECT_EQ(s.Attr(9, col), 0x70) << c.style << " column " << col;
    EXPECT_EQ(At(s, 9, bottomFrom - 1), At(before, 9, bottomFrom - 1)) << c.style;
    EXPECT_EQ(At(s, 9, bottomTo + 1), At(before, 9, bottomTo + 1)) << c.style;
    EXPECT_EQ(At(s, 6, beside), At(before, 6, beside)) << c.style;
    EXPECT_EQ(At(s, 5, side), At(before, 5, side)) << c.style;
  }
  for (int style : {0, 11}) {  // no shadow
    Boot();
    PaintPattern();
    const auto before = pc::Screen();
    DrawBox(5, 20, 4, 10, 0x1F, 0x1E, 1, 0, 0x70, style);
    EXPECT_EQ(At(pc::Screen(), 9, 30), At(before, 9, 30));
  }
}

TEST(Windows, ExplodingBoxGrowsFromItsCentreInSevenSteps) {
  auto st = Boot();
  struct Frame { int top, bottom, left, right; };
  std::vector<Frame> frames;
  std::vector<bool> blanked;
  // The hook runs at each pause of the animation and sees the frame just drawn. It finds the box
  // by its top left corner, 218, and bottom right corner, 217, then checks that the smaller frame
  // before it has been wiped from the interior.
  st->onWait = [&](const pc::Snapshot& s) {
    Frame f{0, 0, 0, 0};
    for (int r = 1; r <= 25 && !f.top; ++r)
      for (int c = 1; c <= 80; ++c)
        if (s.Char(r, c) == 218) f = {r, 0, c, 0};
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        if (s.Char(r, c) == 217) f.bottom = r, f.right = c;
    bool blank = true;
    for (int r = f.top + 1; r < f.bottom; ++r)
      for (int c = f.left + 1; c < f.right; ++c)
        blank = blank && At(s, r, c) == (Cell{' ', kText});
    frames.push_back(f);
    blanked.push_back(blank);
  };
  // An x is neither a blank nor a frame character, so an interior cell that was not cleared shows
  // up.
  FillCells(1, 1, 25, 80, 'x', 0x07);
  DrawBox(5, 10, 10, 40, kText, kFrame, 1, 1, 0, 0);
  // The hook holds this test's local vectors by reference, so it is taken off once the frames are
  // collected.
  st->onWait = nullptr;
  // Rows 5-14, columns 10-49: centre column 30, centre row 10; the left
  // edge moves 19 columns, the right 18, the top 4 rows, the bottom 3.
  const Frame want[] = {{8, 12, 26, 34}, {7, 13, 23, 37}, {6, 14, 20, 40},
                        {5, 14, 17, 43}, {5, 14, 14, 46}, {5, 14, 11, 49}};
  // Seven steps make six pauses, as the last step draws the final box without waiting. Edges move
  // 3 columns or 1 row a step and stop at their final place: the left goes 29 - 3 = 26, then 23,
  // down to 11, and the seventh step stops at 10. The top reaches row 5 at the fourth step and
  // stays.
  ASSERT_EQ(frames.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(frames[i].top, want[i].top) << i;
    EXPECT_EQ(frames[i].bottom, want[i].bottom) << i;
    EXPECT_EQ(frames[i].left, want[i].left) << i;
    EXPECT_EQ(frames[i].right, want[i].right) << i;
    EXPECT_TRUE(blanked[i]) << i;
  }
  auto s = pc::Screen();
  EXPECT_EQ(s.Char(5, 10), 218);
  EXPECT_EQ(s.Char(14, 49), 217);
  EXPECT_EQ(s.Char(5, 9), 'x');
  EXPECT_EQ(BoxState.Left, 9);  // counted from 0
  EXPECT_EQ(BoxState.FinalRight, 48);
  // The corners' video positions, as the frame painter worked them out.
  EXPECT_EQ(BoxState.TopLeftPos, (4 * 80 + 9) * 2);
  EXPECT_EQ(BoxState.TopRightPos, (4 * 80 + 48) * 2);
  EXPECT_EQ(BoxState.BottomLeftPos, (13 * 80 + 9) * 2);
  EXPECT_EQ(BoxState.BottomRightPos, (13 * 80 + 48) * 2);

  // explode other than 1 draws at once; a 3 x 3 box has nothing to grow.
  int waits = st->waits;
  DrawBox(5, 10, 10, 40, kText, kFrame, 1, 2, 0, 0);
  DrawBox(5, 10, 3, 3, kText, kFrame, 1, 1, 0, 0);
  EXPECT_EQ(st->waits, waits);
}

TEST(Windows, ScrollWindowMovesTheInteriorThroughTheBios) {
  Boot();
  OpenWindow(5, 10, 6, 60, kText, kFrame, 2, kShadow, 6, 0);
  for (int r = 1; r <= 4; ++r) {
    MoveCursor(1, r);
    ConsoleWrite(std::string(57, static_cast<char>('0' + r)));  // 58 would scroll
  }
  ScrollWindow('U');
  auto s = pc::Screen();
  EXPECT_EQ(s.Text(6, 11, 57), std::string(57, '2'));
  EXPECT_EQ(s.Text(8, 11, 57), std::string(57, '4'));
  EXPECT_EQ(s.Text(9, 11, 57), std::string(57, ' '));
  // Column 68 is the last interior column, which the 57-character lines never reached; the line
  // scrolled in must carry the window's attribute there too.
  EXPECT_EQ(s.Attr(9, 68), kText);
  EXPECT_EQ(s.Char(9, 10), 186);  // the frame stays
  EXPECT_EQ(s.Char(9, 69), 186);
  EXPECT_EQ(s.Char(10, 11), 205);
  // Lower case counts as U. From 2, 3, 4, blank the rows become 3, 4, blank, blank; then D gives
  // blank, 3, 4, blank, and x gives blank, blank, 3, 4.
  ScrollWindow('u');
  ScrollWindow('D');
  ScrollWindow('x');  // anything but U scrolls down
  s = pc::Screen();
  EXPECT_EQ(s.Text(6, 11, 57), std::string(57, ' '));
  EXPECT_EQ(s.Text(7, 11, 57), std::string(57, ' '));
  EXPECT_EQ(s.Text(8, 11, 57), std::string(57, '3'));
  EXPECT_EQ(s.Text(9, 11, 57), std::string(57, '4'));
  EXPECT_EQ(s.Char(5, 11), 205);
}

TEST(Windows, DrawBoxOnlyPaintsWhatOpenWindowPaintsAndKeepsTheState) {
  Boot();
  PaintPattern();
  MoveCursor(9, 4);
  CurrentAttr = 0x3C;
  const auto before = pc::Screen();
  const auto window = TextWindow;
  DrawBoxOnly(5, 10, 6, 60, kText, kFrame, 2, kShadow, 6, 0);
  const auto boxOnly = pc::Screen();
  EXPECT_EQ(TopWindow->Previous, nullptr);
  EXPECT_EQ(WindowDepth, 0);
  EXPECT_EQ(CurrentAttr, 0x3C);
  EXPECT_EQ(CursorX(), 9);
  EXPECT_EQ(CursorY(), 4);
  EXPECT_EQ(TextWindow.Left, window.Left);
  EXPECT_EQ(TextWindow.Bottom, window.Bottom);
  CheckExampleWindow(before, boxOnly, 2);

  // Puts the pattern back so that both calls paint over the same screen. A snapshot's cells have
  // the layout RestoreRect expects.
  RestoreRect(1, 1, 25, 80, before.cells.data());
  OpenWindow(5, 10, 6, 60, kText, kFrame, 2, kShadow, 6, 0);
  auto opened = pc::Screen();
  EXPECT_EQ(opened.cells, boxOnly.cells);
}

// Windows whose saved area, frame or shadow reach past an edge of the
// screen, and boxes too small for a frame: nothing is written outside the
// screen (or wrapped into the neighbouring row), and closing gives back
// every cell.
TEST(Windows, WindowsAtTheEdgesAndTinyBoxesRestoreEveryCell) {
  struct Case { bool tall; int row, col, rows, cols, frame, shadow; } cases[] = {
      {false, 1, 1, 5, 10, 2, 5},     // shadow and saved area off the left edge
      {false, 1, 2, 5, 10, 1, 3},
      {false, 21, 71, 5, 10, 2, 6},   // bottom-right corner: shadow off both edges
      {false, 20, 72, 6, 9, 1, 4},
      {false, 25, 1, 1, 80, 1, 2},    // one row on the last row
      {true, 46, 61, 5, 20, 2, 10},   // the last rows of the 50-line screen
      {false, 10, 79, 3, 5, 1, 6},    // runs past the right edge
      {false, 10, 10, 2, 2, 2, 6},
      {false, 10, 10, 1, 1, 1, 5},
      {false, 10, 10, 0, 0, 2, 6},
      {false, 10, 10, 1, 20, 2, 6},
      {false, 10, 10, 6, 1, 2, 6},
      {false, 10, 10, 2, 30, 0, 1},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " " << c.rows << "x" << c.cols);
    Boot(c.tall);
    PaintPattern();
    const auto before = pc::Screen();
    const auto raw = RawVideo();
    // 80 cells of two bytes make 160 bytes a row, so the screen ends at byte 4000 with 25 rows and
    // 8000 with 50. What lies beyond must not change.
    const int screenBytes = ScreenRows() * 160;
    // Both passes share one boot and one set of snapshots, which works only because closing the
    // first window restores every byte.
    for (int explode : {0, 1}) {
      OpenWindow(c.row, c.col, c.rows, c.cols, kText, kFrame, c.frame, kShadow, c.shadow, explode);
      auto s = pc::Screen();
      auto rawOpen = RawVideo();
      EXPECT_TRUE(std::equal(raw.begin() + screenBytes, raw.end(), rawOpen.begin() + screenBytes))
          << "memory past the screen was written";
      for (int r = 1; r <= ScreenRows(); ++r)
        for (int col = 1; col <= 80; ++col) {
          // The area OpenWindow may touch: the box, one row below and two columns on either side.
          // Past column 80, video memory runs on into the next row, so the box at row 10, column
          // 79 would spill into column 1 of row 11 if it were not clipped; that cell is outside
          // the area and is compared.
          const bool saved = r >= c.row && r <= c.row + c.rows && col >= c.col - 2 &&
                             col <= c.col + c.cols + 1;
          if (!saved) {
            ASSERT_EQ(At(s, r, col), At(before, r, col)) << r << "," << col;
          }
        }
      // Even a 0 x 0 box, or one past an edge, must leave a text window of at least one cell on
      // the screen.
      EXPECT_GE(TextWindow.Left, 1);
      EXPECT_LE(TextWindow.Right, 80);
      EXPECT_LE(TextWindow.Left, TextWindow.Right);
      EXPECT_GE(TextWindow.Top, 1);
      EXPECT_LE(TextWindow.Bottom, ScreenRows());
      EXPECT_LE(TextWindow.Top, TextWindow.Bottom);
      CloseWindow();
      EXPECT_EQ(RawVideo(), raw);
    }
  }
}

}  // namespace
