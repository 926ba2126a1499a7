// The video layer over the emulated video memory: string and rectangle
// stores, attribute bytes, cursor shapes, the retrace rule and KitInit's
// state.
#include <gtest/gtest.h>

#include "console/headless.h"
#include "console/pc.h"
#include "screenkit/screenkit.h"
#include "screenkit/kit_boot.h"

namespace {

std::shared_ptr<pc::HeadlessState> Boot(bool colour = true) { return BootKit(colour); }

// Foreground 142 is 128 + 14, and its high bit survives: 0x0E + 0x10 + 0x80 = 0x9E. Background 16
// has none of the three low bits that are kept, so it comes out as 0.
TEST(Video, MakeAttrTable) {
  struct Case { int fg, bg; Attr want; } cases[] = {
      {14, 1, 0x1E}, {142, 1, 0x9E}, {15, 4, 0x4F}, {8, 0, 0x08}, {15, 16, 0x0F}};
  for (auto c : cases) EXPECT_EQ(MakeAttr(c.fg, c.bg), c.want) << c.fg << "," << c.bg;
}

// The 85 characters fill the 80 columns of row 2 and leave 5 for row 3. The empty string must
// store nothing, so row 4 keeps attribute 0x07 and does not get 0x4F.
TEST(Video, FastWriteRunsOnIntoTheNextRowAndLeavesTheConsoleAlone) {
  Boot();
  MoveCursor(7, 3);
  CurrentAttr = 0x3A;
  uint32_t readsBefore = StatusPortReads();
  FastWrite(2, 1, std::string(85, 'x'), 0x1E);
  FastWrite(4, 1, "", 0x4F);
  auto s = pc::Screen();
  EXPECT_EQ(s.Text(2), std::string(80, 'x'));
  EXPECT_EQ(s.Text(3, 1, 6), "xxxxx ");
  EXPECT_EQ(s.Attr(3, 5), 0x1E);
  EXPECT_EQ(s.Attr(4, 1), 0x07);
  EXPECT_EQ(CursorX(), 7);
  EXPECT_EQ(CursorY(), 3);
  EXPECT_EQ(CurrentAttr, 0x3A);
  EXPECT_EQ(StatusPortReads(), readsBefore);  // no snow to avoid: the port is never read
}

// The column is (left + right) / 2 - length / 2, with each half rounded down by itself: 20..60 and
// 25 characters give 40 - 12 = 28. Halving once, (80 - 25) / 2, would give 27.
TEST(Video, WriteCenteredPlacesByTheRule) {
  Boot();
  struct Case { int left, right, length, column; } cases[] = {
      {1, 80, 27, 27}, {1, 80, 39, 21}, {20, 60, 25, 28}, {20, 60, 10, 35}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << ".." << c.right << ", length " << c.length);
    // Clears the previous case's run, which could cover the blank expected just left of this one.
    FillCells(1, 1, 1, 80, ' ', 0x07);
    WriteCentered(1, c.left, c.right, std::string(static_cast<size_t>(c.length), '#'), 0x1F);
    auto s = pc::Screen();
    EXPECT_EQ(s.Char(1, c.column - 1), ' ');
    EXPECT_EQ(s.Char(1, c.column), '#') << c.length;
  }
}

TEST(Video, FillAttrKeepsTextAndSaveRestoreRoundTrips) {
  Boot();
  FastWrite(5, 10, "HELLO", 0x07);
  FillAttr(5, 10, 1, 5, 0x4F);
  auto s = pc::Screen();
  EXPECT_EQ(s.Text(5, 10, 5), "HELLO");
  EXPECT_EQ(s.Attr(5, 12), 0x4F);

  std::vector<uint8_t> buffer(3 * 8 * 2);
  // Two bytes a cell for 3 rows of 8. The area surrounds HELLO, so blank neighbours make the round
  // trip too.
  SaveRect(4, 9, 3, 8, buffer.data());
  FillCells(4, 9, 3, 8, 0xB1, 0x12);
  RestoreRect(4, 9, 3, 8, buffer.data());
  auto t = pc::Screen();
  EXPECT_EQ(t.cells, s.cells);
}

// Runs longer than a row continue on the next rows, whatever their length.
TEST(Video, FillCellsRunsOnPastTheRowForAnyWidth) {
  Boot();
  // first and last are cell indexes from 0. In the second case the runs start at 2 * 80 + 40 = 200
  // and at 280, each 300 long, so they overlap and end at 579: 380 cells. In the third, a width
  // kept in one byte would shrink 257 to 1.
  struct Case { int row, column, rows, columns; int first, last, count; } cases[] = {
      {1, 1, 1, 2000, 0, 1999, 2000},  // the whole screen in one run
      {3, 41, 2, 300, 200, 579, 380},  // two runs, the second from row 4
      {10, 1, 1, 257, 720, 976, 257}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.row));
    FillCells(1, 1, 25, 80, ' ', 0x07);
    FillCells(c.row, c.column, c.rows, c.columns, 0xB0, 0x1E);
    auto s = pc::Screen();
    int count = 0, first = -1, last = -1;
    for (int i = 0; i < 2000; ++i) {
      if (s.Char(i / 80 + 1, i % 80 + 1) != 0xB0 || s.Attr(i / 80 + 1, i % 80 + 1) != 0x1E) continue;
      ++count;
      if (first < 0) first = i;
      last = i;
    }
    EXPECT_EQ(count, c.count) << c.columns;
    EXPECT_EQ(first, c.first) << c.columns;
    EXPECT_EQ(last, c.last) << c.columns;
  }
}

TEST(Video, PutCellStoresAWordAndStepsOn) {
  Boot();
  uint16_t next = PutCell(CellOffset(2, 3), MakeWord(0x1F, 0xC9));
  EXPECT_EQ(next, CellOffset(2, 4));
  EXPECT_EQ(pc::Screen().Char(2, 3), 0xC9);
  EXPECT_EQ(pc::Screen().Attr(2, 3), 0x1F);
}

// The test passes by getting through both calls. Row 400 starts at byte 399 * 160 = 63840 and
// three rows end at 64320, so a 16-bit offset does not wrap back onto the screen.
TEST(Video, StoresPastVideoMemoryAreDropped) {
  Boot();
  FastWrite(200, 1, std::string(255, 'z'), 0x07);  // far beyond the buffer
  FillCells(400, 1, 3, 80, 'z', 0x07);
  SUCCEED();
}

// 300 is 0x12C, whose low byte 0x2C is 44.
TEST(Video, RepeatCharKeepsTheLowByteOfTheCount) {
  EXPECT_EQ(RepeatChar(0, 'a'), "");
  EXPECT_EQ(RepeatChar(300, 'a').size(), 44u);
  EXPECT_EQ(RepeatChar(3, 0xFF), std::string(3, '\xFF'));
}

TEST(Video, SegmentAndCursorShapesFollowTheMode) {
  struct Case { bool colour; bool tall; uint16_t segment; uint16_t normal, insert; } cases[] = {
      {false, false, 0xB000, 0x0B0C, 0x090C},
      {true, false, 0xB800, 0x0607, 0x0407},
      {true, true, 0xB800, 0x0607, 0x0407}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << (c.colour ? "colour" : "monochrome") << (c.tall ? ", 8x8 font" : ""));
    Boot(c.colour);
    EXPECT_EQ(VideoSegment, c.segment);
    EXPECT_EQ(StatusPort, c.colour ? 0x3DA : 0x3BA);
    if (c.tall) SetTextMode(3 + 256);
    CursorNormal();
    auto s = pc::Screen();
    EXPECT_EQ(MakeWord(s.cursorStart, s.cursorEnd), c.normal);
    CursorInsert();
    s = pc::Screen();
    EXPECT_EQ(MakeWord(s.cursorStart, s.cursorEnd), c.insert);
    CursorHidden();
    EXPECT_TRUE(pc::Screen().CursorHidden());
  }
}

TEST(Video, KitInitRecordsTheRootWindowAndTheMouse) {
  // Booted by hand because KitInit copies the current cursor and attribute into the root window:
  // both must be set after the boot and before KitInit.
  auto s = std::make_shared<pc::HeadlessState>();
  s->mouse = true;
  pc::BootHeadless(s);
  MoveCursor(4, 6);
  CurrentAttr = 0x1E;
  KitInit();
  ASSERT_NE(TopWindow, nullptr);
  EXPECT_EQ(TopWindow->Previous, nullptr);
  EXPECT_EQ(TopWindow->TopRow, 1);
  EXPECT_EQ(TopWindow->Height, 25);
  EXPECT_EQ(TopWindow->Width, 80);
  EXPECT_EQ(TopWindow->TextAttr, 0x1E);
  EXPECT_EQ(TopWindow->SavedCursorX, 4);
  EXPECT_EQ(TopWindow->SavedCursorY, 6);
  EXPECT_TRUE(MousePresent);
  EXPECT_EQ(DetectMouse(), 2);
  EXPECT_EQ(WindowDepth, 0);
  EXPECT_EQ(ExplodeDelay, 500);
  EXPECT_FALSE(AvoidSnow);
  Boot();
  EXPECT_FALSE(MousePresent);
  EXPECT_EQ(DetectMouse(), 0);
}

TEST(Video, RetraceWaitReadsThePortOnlyWhenAvoidingSnow) {
  Boot();
  uint32_t before = StatusPortReads();
  AvoidSnow = true;
  FastWrite(1, 1, "abc", 0x07);
  EXPECT_GT(StatusPortReads(), before);
  // AvoidSnow is global, so it is switched back before other tests count port reads.
  AvoidSnow = false;
}

}  // namespace
