// The pick list over the headless screen: the keys and the page they leave
// (cursor row, first entry shown, rows filled), scrolling through the BIOS,
// the highlight cells, the mouse, and lists with nothing to choose.
#include <gtest/gtest.h>

#include <cstdio>

#include "console/headless.h"
#include "console/machine.h"
#include "screenkit/screenkit.h"
#include "screenkit/kit_boot.h"

namespace {

constexpr int kTop = 2, kLeft = 10;  // the list window's frame corner
constexpr Attr kText = 0x1F, kFrame = 0x1E, kHigh = 0x70;

std::shared_ptr<pc::HeadlessState> Boot(bool mouse = false) { return BootKit(true, mouse); }

std::vector<std::string> Items(int count) {
  std::vector<std::string> list;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ITEM%04d", i);
    list.push_back(name);
  }
  return list;
}

// The list window as the screen shows it: the text of each interior row
// (blank rows empty) and the rows in the highlight attribute.
struct ListView {
  std::vector<std::string> rows;
  std::vector<int> highlighted;
};

ListView Read(const pc::Snapshot& s, int interior) {
  ListView v;
  for (int i = 1; i <= interior; ++i) {
    std::string t = s.Text(kTop + i, kLeft + 2, 13);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    v.rows.push_back(t);
    if (s.Attr(kTop + i, kLeft + 1) == kHigh) v.highlighted.push_back(i);
  }
  return v;
}

TEST(PickList, KeyTable) {
  struct Case {
    int count, interior, initial;
    std::vector<uint8_t> keys;
    int current, row, first, shown;  // after the keys
  } cases[] = {
      // ten entries on four rows
      {10, 4, 1, {}, 1, 1, 1, 4},
      {10, 4, 1, {kScanDown, kScanDown, kScanDown}, 4, 4, 1, 4},
      {10, 4, 1, {kScanDown, kScanDown, kScanDown, kScanDown}, 5, 4, 2, 4},
      {10, 4, 1, std::vector<uint8_t>(12, kScanDown), 10, 4, 7, 4},
      {10, 4, 1, {kScanUp}, 1, 1, 1, 4},
      {10, 4, 1, {kScanDown, kScanDown, kScanDown, kScanDown, kScanUp, kScanUp, kScanUp}, 2, 1, 2, 4},
      {10, 4, 1, {kScanDown, kScanDown, kScanDown, kScanDown, kScanUp, kScanUp, kScanUp, kScanUp}, 1, 1, 1, 4},
      {10, 4, 1, {kScanPgDn}, 4, 4, 1, 4},
      {10, 4, 1, {kScanDown, kScanPgDn}, 4, 4, 1, 4},
      {10, 4, 1, {kScanDown, kScanDown, kScanPgDn}, 4, 4, 1, 4},
      {10, 4, 1, {kScanDown, kScanDown, kScanDown, kScanPgDn}, 8, 4, 5, 4},
      {10, 4, 1, {kScanPgDn, kScanPgDn}, 8, 4, 5, 4},
      {10, 4, 1, {kScanPgDn, kScanPgDn, kScanPgDn}, 10, 2, 9, 2},  // short last page
      {10, 4, 1, {kScanPgDn, kScanPgDn, kScanPgDn, kScanPgDn}, 10, 2, 9, 2},
      {10, 4, 1, {kScanPgDn, kScanPgDn, kScanPgDn, kScanUp, kScanPgDn}, 10, 2, 9, 2},
      {10, 4, 1, {kScanPgDn, kScanPgDn, kScanDown}, 9, 4, 6, 4},
      {10, 4, 1, {kScanPgUp}, 1, 1, 1, 4},
      {10, 4, 1, {kScanDown, kScanDown, kScanPgUp}, 1, 1, 1, 4},
      {10, 4, 1, {kScanDown, kScanDown, kScanDown, kScanDown, kScanDown, kScanUp, kScanUp, kScanUp, kScanPgUp}, 1, 1, 1, 4},
      {10, 4, 1, {kScanPgDn, kScanPgDn, kScanPgUp}, 5, 1, 5, 4},
      {10, 4, 1, {kScanPgDn, kScanPgDn, kScanPgUp, kScanPgUp}, 1, 1, 1, 4},
      {10, 4, 1, {kScanPgDn, kScanPgDn, kScanPgDn, kScanPgUp}, 9, 1, 9, 2},
      {10, 4, 1, {kScanPgDn, kScanPgDn, kScanPgDn, kScanPgUp, kScanPgUp}, 5, 1, 5, 4},
      {10, 4, 1, {kScanEnd}, 10, 4, 7, 4},
      {10, 4, 1, {kScanEnd, kScanHome}, 1, 1, 1, 4},
      {10, 4, 1, {kScanHome}, 1, 1, 1, 4},
      {10, 4, 1, {kScanDown, kScanDown, kScanHome}, 1, 1, 1, 4},
      {10, 4, 1, {kScanPgDn, kScanPgDn, kScanPgDn, kScanEnd}, 10, 2, 9, 2},
      {10, 4, 1, {kScanPgDn, kScanPgDn, kScanPgDn, kScanHome}, 1, 1, 1, 4},
      // a start entry on a later page is shown on the first row
      {10, 4, 5, {}, 5, 1, 5, 4},
      {10, 4, 9, {}, 9, 1, 9, 2},
      {10, 4, 9, {kScanDown}, 10, 2, 9, 2},
      {10, 4, 9, {kScanPgDn}, 10, 2, 9, 2},
      {10, 4, 9, {kScanUp}, 8, 1, 8, 3},
      // the whole list fits
      {3, 4, 1, {}, 1, 1, 1, 3},
      {3, 4, 2, {}, 2, 2, 1, 3},
      {3, 4, 1, {kScanDown, kScanDown, kScanDown}, 3, 3, 1, 3},
      {3, 4, 1, {kScanEnd}, 3, 3, 1, 3},
      {3, 4, 1, {kScanEnd, kScanHome}, 1, 1, 1, 3},
      {3, 4, 1, {kScanPgDn}, 3, 3, 1, 3},
      {3, 4, 1, {kScanDown, kScanPgDn}, 3, 3, 1, 3},
      {3, 4, 1, {kScanEnd, kScanPgUp}, 1, 1, 1, 3},
      {3, 4, 1, {kScanUp, kScanPgUp, kScanHome}, 1, 1, 1, 3},
      // exactly one page, and one entry more
      {4, 4, 1, {kScanDown, kScanDown, kScanDown, kScanDown}, 4, 4, 1, 4},
      {4, 4, 1, {kScanPgDn, kScanPgDn}, 4, 4, 1, 4},
      {4, 4, 1, {kScanEnd, kScanUp}, 3, 3, 1, 4},
      {5, 4, 1, {kScanDown, kScanDown, kScanDown, kScanDown}, 5, 4, 2, 4},
      {5, 4, 1, {kScanPgDn, kScanPgDn}, 5, 1, 5, 1},
      {5, 4, 1, {kScanEnd}, 5, 4, 2, 4},
      {1, 4, 1, {kScanDown, kScanEnd, kScanPgDn, kScanPgUp, kScanHome, kScanUp}, 1, 1, 1, 1},
      // a one-row window
      {10, 1, 1, {kScanDown}, 2, 1, 2, 1},
      {10, 1, 1, {kScanPgDn}, 2, 1, 2, 1},
      {10, 1, 1, {kScanEnd}, 10, 1, 10, 1},
      {10, 1, 1, {kScanEnd, kScanPgUp}, 9, 1, 9, 1},
      {10, 1, 1, {kScanEnd, kScanHome, kScanDown, kScanUp}, 1, 1, 1, 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    SCOPED_TRACE(testing::Message() << "row " << n);
    auto s = Boot();
    OpenWindow(kTop, kLeft, c.interior + 2, 16, kText, kFrame, 1, 0, 0, 0);
    auto list = Items(c.count);
    pc::Snapshot before;
    for (uint8_t k : c.keys) s->Ext(k);
    s->Then([&] { before = pc::Screen(); }).Enter();
    uint16_t got = PickList(list, static_cast<uint16_t>(c.count), c.initial, kHigh);
    ListView v = Read(before, c.interior);
    SCOPED_TRACE("case " + std::to_string(n));
    EXPECT_EQ(got, c.current);
    EXPECT_EQ(v.highlighted, std::vector<int>{c.row});
    for (int i = 0; i < c.interior; ++i)
      EXPECT_EQ(v.rows[i], i < c.shown ? list[c.first + i - 1] : "") << "row " << i + 1;
  }
}

// Down on the last row and Up on the first move the interior by one line
// through the BIOS scroll: a mark the list never draws moves with it.
TEST(PickList, ArrowsAtThePageEndsScrollTheInteriorByOneLine) {
  auto s = Boot();
  OpenWindow(kTop, kLeft, 6, 16, kText, kFrame, 1, 0, 0, 0);
  auto list = Items(10);
  pc::Snapshot down, up;
  s->Ext(kScanDown).Ext(kScanDown).Ext(kScanDown);
  s->Then([] { FastWrite(kTop + 2, kLeft + 13, "#", 0x4E); });
  s->Ext(kScanDown).Then([&] { down = pc::Screen(); });
  s->Ext(kScanUp).Ext(kScanUp).Ext(kScanUp);
  s->Then([] { FastWrite(kTop + 3, kLeft + 13, "@", 0x4E); });
  s->Ext(kScanUp).Then([&] { up = pc::Screen(); }).Esc();
  EXPECT_EQ(PickList(list, 10, 1, kHigh), 0);
  EXPECT_EQ(down.Char(kTop + 1, kLeft + 13), '#');
  EXPECT_EQ(down.Attr(kTop + 1, kLeft + 13), 0x4E);
  EXPECT_EQ(down.Text(kTop + 4, kLeft + 2, 8), "ITEM0005");  // the line brought in
  EXPECT_EQ(up.Char(kTop + 4, kLeft + 13), '@');
  EXPECT_EQ(up.Text(kTop + 1, kLeft + 2, 8), "ITEM0001");
  EXPECT_EQ(up.Char(kTop, kLeft), 218);  // the frame stays
  EXPECT_EQ(up.Char(kTop + 5, kLeft), 192);
}

// The highlight covers the interior width of the cursor row; Enter leaves
// the chosen entry's own characters highlighted, Esc leaves no highlight.
TEST(PickList, HighlightCells) {
  for (uint8_t last : {uint8_t(13), uint8_t(27)}) {
    auto s = Boot();
    OpenWindow(kTop, kLeft, 6, 16, kText, kFrame, 1, 0, 0, 0);
    auto list = Items(10);
    pc::Snapshot waiting;
    s->Ext(kScanDown).Then([&] { waiting = pc::Screen(); }).Key(last);
    uint16_t got = PickList(list, 10, 1, kHigh);
    EXPECT_EQ(got, last == 13 ? 2 : 0);
    auto after = pc::Screen();
    for (int col = kLeft; col <= kLeft + 15; ++col) {
      bool interior = col > kLeft && col < kLeft + 15;
      EXPECT_EQ(waiting.Attr(kTop + 2, col), interior ? kHigh : kFrame) << col;
      EXPECT_EQ(waiting.Attr(kTop + 1, col), interior ? kText : kFrame) << col;
      bool entry = col >= kLeft + 2 && col < kLeft + 10;
      EXPECT_EQ(after.Attr(kTop + 2, col),
                last == 13 && entry ? kHigh : (interior ? kText : kFrame))
          << col;
    }
    EXPECT_EQ(after.Text(kTop + 2, kLeft + 2, 8), "ITEM0002");
  }
}

// A click that comes with a move acts on the move first: Enter chooses the
// entry the cursor moved to.
TEST(PickList, ClickWithAMoveChoosesTheMovedEntry) {
  auto s = Boot(true);
  ASSERT_TRUE(MousePresent);
  OpenWindow(kTop, kLeft, 6, 16, kText, kFrame, 1, 0, 0, 0);
  auto list = Items(10);
  s->Ext(kScanDown).Then([] {
    pc::MouseSetCell(16, 40);
    pc::MouseSetButtons(1);
  });
  EXPECT_EQ(PickList(list, 10, 1, kHigh), 3);
}

// With nothing to show, the window stays empty and both Enter and Esc
// leave with no entry; a count larger than the list reads only the list.
TEST(PickList, EmptyAndShortListsReadNothingBeyondTheList) {
  for (uint8_t last : {uint8_t(13), uint8_t(27)}) {
    auto s = Boot();
    OpenWindow(kTop, kLeft, 3, 16, kText, kFrame, 1, 0, 0, 0);
    std::vector<std::string> none;
    s->Ext(kScanDown).Ext(kScanEnd).Ext(kScanPgDn).Ext(kScanHome).Ext(kScanUp).Ext(kScanPgUp).Key(last);
    EXPECT_EQ(PickList(none, 0, 1, kHigh), 0);
    EXPECT_EQ(pc::Screen().Text(kTop + 1, kLeft + 1, 14), std::string(14, ' '));
    EXPECT_EQ(pc::Screen().Attr(kTop + 1, kLeft + 1), kText);
  }
  auto s = Boot();
  OpenWindow(kTop, kLeft, 6, 16, kText, kFrame, 1, 0, 0, 0);
  auto list = Items(3);
  s->Ext(kScanEnd).Ext(kScanDown).Enter();
  EXPECT_EQ(PickList(list, 60000, 1, kHigh), 3);
  EXPECT_EQ(pc::Screen().Text(kTop + 4, kLeft + 1, 14), std::string(14, ' '));
}

}  // namespace
