// Keyboard and mouse input over the headless screen and the emulated mouse
// driver: the thresholds around the park cell and their order, clicks and
// their pause, both buttons, a held button, keys left waiting while the mouse
// acts, and plain keyboard reads.
#include <gtest/gtest.h>

#include "console/headless.h"
#include "console/machine.h"
#include "screenkit/screenkit.h"
#include "screenkit/kit_boot.h"

namespace {

std::shared_ptr<pc::HeadlessState> Boot(bool mouse = true) { return BootKit(true, mouse); }

testing::AssertionResult Is(KeyPair k, int ch, int scan) {
  if (k.Char == ch && k.Scan == scan) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got (" << int(k.Char) << ", " << int(k.Scan)
                                     << "), want (" << ch << ", " << scan << ")";
}

TEST(Input, MouseStatusAndMoveToCountInCells) {
  Boot();
  MouseMoveTo(5, 7);
  EXPECT_EQ(pc::M().mouseX, 56);
  EXPECT_EQ(pc::M().mouseY, 40);
  pc::MouseSetCell(20, 79);
  pc::MouseSetButtons(3);
  MouseState m = MouseStatus();
  EXPECT_EQ(m.Row, 20);
  EXPECT_EQ(m.Column, 79);
  EXPECT_EQ(m.Buttons, 3);
}

// A pointer moved away from the park cell (13, 40); where nothing counts as
// a move, the key typed next comes back instead.
TEST(Input, MovesPastTheThresholdsGiveArrowsVerticalFirst) {
  struct Case { int row, column, sensitivity; int scan; } cases[] = {
      {15, 40, 8, 80}, {14, 40, 8, 0}, {11, 40, 8, 72}, {12, 40, 8, 0},
      {13, 49, 8, 77}, {13, 48, 8, 0}, {13, 31, 8, 75}, {13, 32, 8, 0},
      {20, 70, 8, 80}, {5, 0, 8, 72},   // diagonal: only the vertical move
      {14, 79, 8, 77}, {12, 0, 8, 75},  // one row off does not hide a sideways move
      {13, 44, 3, 77}, {13, 43, 3, 0}, {13, 40, -1, 77},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.row << "," << c.column << ", sensitivity " << c.sensitivity);
    auto s = Boot();
    MouseSensitivity = static_cast<int16_t>(c.sensitivity);
    s->MouseAt(c.row, c.column).Key('k');
    KeyPair k = GetInput();
    if (c.scan)
      EXPECT_TRUE(Is(k, 0, c.scan)) << c.row << "," << c.column;
    else
      EXPECT_TRUE(Is(k, 'k', 0)) << c.row << "," << c.column;
    EXPECT_TRUE(s->sleeps.empty());  // no pause after a move
  }
}

TEST(Input, ButtonsGiveEnterAndEscWithTheClickPause) {
  struct Case { int buttons; int ch; } cases[] = {{1, 13}, {2, 27}, {3, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.buttons));
    auto s = Boot();
    s->Buttons(c.buttons).Key('k');
    KeyPair k = GetInput();
    if (c.ch) {
      EXPECT_TRUE(Is(k, c.ch, 0)) << c.buttons;
      EXPECT_EQ(s->sleeps, std::vector<unsigned>{300});
    } else {  // both buttons: no click
      EXPECT_TRUE(Is(k, 'k', 0));
      EXPECT_TRUE(s->sleeps.empty());
    }
  }
}

TEST(Input, ClickAndMoveInOnePollFillBothHalves) {
  auto s = Boot();
  s->Then([] {
    pc::MouseSetCell(22, 40);
    pc::MouseSetButtons(1);
  });
  EXPECT_TRUE(Is(GetInput(), 13, kScanDown));
  EXPECT_EQ(s->sleeps.size(), 1u);

  s = Boot();
  s->Then([] {  // both buttons and a move: only the move
    pc::MouseSetCell(13, 20);
    pc::MouseSetButtons(3);
  });
  EXPECT_TRUE(Is(GetInput(), 0, kScanLeft));
  EXPECT_TRUE(s->sleeps.empty());
}

TEST(Input, HeldButtonRepeatsEnterAfterEachPause) {
  auto s = Boot();
  s->Buttons(1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Is(GetInput(), 13, 0)) << i;
  EXPECT_EQ(s->sleeps, (std::vector<unsigned>{300, 300, 300}));
  EXPECT_EQ(s->now, 900u);
  MouseClickDelay = 50;
  EXPECT_TRUE(Is(GetInput(), 13, 0));
  EXPECT_EQ(s->sleeps.back(), 50u);
}

TEST(Input, KeyWaitingWhileTheMouseActsComesNext) {
  auto s = Boot();
  pc::PushKey('x', 45);
  pc::MouseSetButtons(2);
  EXPECT_TRUE(Is(GetInput(), 27, 0));
  pc::MouseSetButtons(0);
  EXPECT_TRUE(Is(GetInput(), 'x', 0));  // its own scan code is not reported

  // Every call parks the pointer again: a move is measured from the park cell.
  s->MouseAt(20, 40);
  EXPECT_TRUE(Is(GetInput(), 0, kScanDown));
  s->Key('q');
  EXPECT_TRUE(Is(GetInput(), 'q', 0));
  EXPECT_EQ(pc::M().mouseY, 13 * 8);
  EXPECT_EQ(pc::M().mouseX, 40 * 8);
}

TEST(Input, KeyboardAloneWithoutAMouse) {
  auto s = Boot(false);
  EXPECT_FALSE(MousePresent);
  s->Key('a', 30).Ext(kScanUp).Key(13, 28).Ext(kScanF1);
  EXPECT_TRUE(Is(GetInput(), 'a', 0));
  EXPECT_TRUE(Is(GetInput(), 0, kScanUp));
  EXPECT_TRUE(Is(GetInput(), 13, 0));
  EXPECT_TRUE(Is(GetInput(), 0, kScanF1));

  // A driver that is there but not used: the pointer is never parked.
  s = Boot(true);
  MousePresent = false;
  pc::MouseSetCell(2, 3);
  pc::MouseSetButtons(1);
  s->Key('z');
  EXPECT_TRUE(Is(GetInput(), 'z', 0));
  EXPECT_EQ(pc::M().mouseY, 16);
}

}  // namespace
