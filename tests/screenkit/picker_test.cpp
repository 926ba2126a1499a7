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

constexpr uint8_t kDown = 80, kUp = 72, kPgUp = 73, kPgDn = 81, kHome = 71, kEnd = 79;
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
      {10, 4, 1, {kDown, kDown, kDown}, 4, 4, 1, 4},
      {10, 4, 1, {kDown, kDown, kDown, kDown}, 5, 4, 2, 4},
      {10, 4, 1, std::vector<uint8_t>(12, kDown), 10, 4, 7, 4},
      {10, 4, 1, {kUp}, 1, 1, 1, 4},
      {10, 4, 1, {kDown, kDown, kDown, kDown, kUp, kUp, kUp}, 2, 1, 2, 4},
      {10, 4, 1, {kDown, kDown, kDown, kDown, kUp, kUp, kUp, kUp}, 1, 1, 1, 4},
      {10, 4, 1, {kPgDn}, 4, 4, 1, 4},
      {10, 4, 1, {kDown, kPgDn}, 4, 4, 1, 4},
      {10, 4, 1, {kDown, kDown, kPgDn}, 4, 4, 1, 4},
      {10, 4, 1, {kDown, kDown, kDown, kPgDn}, 8, 4, 5, 4},
      {10, 4, 1, {kPgDn, kPgDn}, 8, 4, 5, 4},
      {10, 4, 1, {kPgDn, kPgDn, kPgDn}, 10, 2, 9, 2},  // short last page
      {10, 4, 1, {kPgDn, kPgDn, kPgDn, kPgDn}, 10, 2, 9, 2},
      {10, 4, 1, {kPgDn, kPgDn, kPgDn, kUp, kPgDn}, 10, 2, 9, 2},
      {10, 4, 1, {kPgDn, kPgDn, kDown}, 9, 4, 6, 4},
      {10, 4, 1, {kPgUp}, 1, 1, 1, 4},
      {10, 4, 1, {kDown, kDown, kPgUp}, 1, 1, 1, 4},
      {10, 4, 1, {kDown, kDown, kDown, kDown, kDown, kUp, kUp, kUp, kPgUp}, 1, 1, 1, 4},
      {10, 4, 1, {kPgDn, kPgDn, kPgUp}, 5, 1, 5, 4},
      {10, 4, 1, {kPgDn, kPgDn, kPgUp, kPgUp}, 1, 1, 1, 4},
      {10, 4, 1, {kPgDn, kPgDn, kPgDn, kPgUp}, 9, 1, 9, 2},
      {10, 4, 1, {kPgDn, kPgDn, kPgDn, kPgUp, kPgUp}, 5, 1, 5, 4},
      {10, 4, 1, {kEnd}, 10, 4, 7, 4},
      {10, 4, 1, {kEnd, kHome}, 1, 1, 1, 4},
      {10, 4, 1, {kHome}, 1, 1, 1, 4},
      {10, 4, 1, {kDown, kDown, kHome}, 1, 1, 1, 4},
      {10, 4, 1, {kPgDn, kPgDn, kPgDn, kEnd}, 10, 2, 9, 2},
      {10, 4, 1, {kPgDn, kPgDn, kPgDn, kHome}, 1, 1, 1, 4},
      // a start entry on a later page is shown on the first row
      {10, 4, 5, {}, 5, 1, 5, 4},
      {10, 4, 9, {}, 9, 1, 9, 2},
      {10, 4, 9, {kDown}, 10, 2, 9, 2},
      {10, 4, 9, {kPgDn}, 10, 2, 9, 2},
      {10, 4, 9, {kUp}, 8, 1, 8, 3},
      // the whole list fits
      {3, 4, 1, {}, 1, 1, 1, 3},
      {3, 4, 2, {}, 2, 2, 1, 3},
      {3, 4, 1, {kDown, kDown, kDown}, 3, 3, 1, 3},
      {3, 4, 1, {kEnd}, 3, 3, 1, 3},
      {3, 4, 1, {kEnd, kHome}, 1, 1, 1, 3},
      {3, 4, 1, {kPgDn}, 3, 3, 1, 3},
      {3, 4, 1, {kDown, kPgDn}, 3, 3, 1, 3},
      {3, 4, 1, {kEnd, kPgUp}, 1, 1, 1, 3},
      {3, 4, 1, {kUp, kPgUp, kHome}, 1, 1, 1, 3},
      // exactly one page, and one entry more
      {4, 4, 1, {kDown, kDown, kDown, kDown}, 4, 4, 1, 4},
      {4, 4, 1, {kPgDn, kPgDn}, 4, 4, 1, 4},
      {4, 4, 1, {kEnd, kUp}, 3, 3, 1, 4},
      {5, 4, 1, {kDown, kDown, kDown, kDown}, 5, 4, 2, 4},
      {5, 4, 1, {kPgDn, kPgDn}, 5, 1, 5, 1},
      {5, 4, 1, {kEnd}, 5, 4, 2, 4},
      {1, 4, 1, {kDown, kEnd, kPgDn, kPgUp, kHome, kUp}, 1, 1, 1, 1},
      // a one-row window
      {10, 1, 1, {kDown}, 2, 1, 2, 1},
      {10, 1, 1, {kPgDn}, 2, 1, 2, 1},
      {10, 1, 1, {kEnd}, 10, 1, 10, 1},
      {10, 1, 1, {kEnd, kPgUp}, 9, 1, 9, 1},
      {10, 1, 1, {kEnd, kHome, kDown, kUp}, 1, 1, 1, 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    ++n;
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
  s->Ext(kDown).Ext(kDown).Ext(kDown);
  s->Then([] { FastWrite(kTop + 2, kLeft + 13, "#", 0x4E); });
  s->Ext(kDown).Then([&] { down = pc::Screen(); });
  s->Ext(kUp).Ext(kUp).Ext(kUp);
  s->Then([] { FastWrite(kTop + 3, kLeft + 13, "@", 0x4E); });
  s->Ext(kUp).Then([&] { up = pc::Screen(); }).Esc();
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
    s->Ext(kDown).Then([&] { waiting = pc::Screen(); }).Key(last);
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
  s->Ext(kDown).Then([] {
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
    s->Ext(kDown).Ext(kEnd).Ext(kPgDn).Ext(kHome).Ext(kUp).Ext(kPgUp).Key(last);
    EXPECT_EQ(PickList(none, 0, 1, kHigh), 0);
    EXPECT_EQ(pc::Screen().Text(kTop + 1, kLeft + 1, 14), std::string(14, ' '));
    EXPECT_EQ(pc::Screen().Attr(kTop + 1, kLeft + 1), kText);
  }
  auto s = Boot();
  OpenWindow(kTop, kLeft, 6, 16, kText, kFrame, 1, 0, 0, 0);
  auto list = Items(3);
  s->Ext(kEnd).Ext(kDown).Enter();
  EXPECT_EQ(PickList(list, 60000, 1, kHigh), 3);
  EXPECT_EQ(pc::Screen().Text(kTop + 4, kLeft + 1, 14), std::string(14, ' '));
}

}  // namespace
