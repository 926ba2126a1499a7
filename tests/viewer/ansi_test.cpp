// The ANSI escape interpreter on the headless screen: select graphic
// rendition, cursor moves against the window edges, erases, swallowed and
// cut-off sequences, and a sequence left pending between calls.
#include <gtest/gtest.h>

#include "console/headless.h"
#include "viewer/viewer.h"

namespace {

void Boot() {
  auto s = std::make_shared<pc::HeadlessState>();
  pc::BootHeadless(s);
  ViewerResetState();
  AnsiReset();
}

void Feed(std::string_view text) {
  for (char c : text) AnsiFeed(c);
}

TEST(Ansi, SelectGraphicRendition) {
  struct Case {
    uint8_t before;
    std::string seq;
    uint8_t after;
  } cases[] = {
      {0x1E, "\x1b[m", 0x07},
      {0x1E, "\x1b[0m", 0x07},
      {0x07, "\x1b[1;m", 0x0F},      // a trailing ";" adds no parameter
      {0x07, "\x1b[1;;m", 0x07},     // the empty middle one is 0
      {0x07, "\x1b[1;0m", 0x07},     // applied in order
      {0x07, "\x1b[0;1m", 0x0F},
      {0x07, "\x1b[1m\x1b[34m", 0x09},  // colours keep the bright bit
      {0x0F, "\x1b[31m", 0x0C},
      {0x8F, "\x1b[46m", 0xBF},      // background keeps foreground and blink
      {0x1E, "\x1b[7m", 0x61 | 0x08},  // reverse keeps bright
      {0x9E, "\x1b[7m", 0xE9},       // and blink
      {0x07, "\x1b[5m", 0x87},
      {0x1E, "\x1b[8m", 0x00},
      {0x1E, "\x1b[4m", 0x1E},
      {0x1E, "\x1b[99m", 0x1E},
      {0x07, "\x1b[65567m", 0x04},   // low 16 bits: 31, red
      {0x1E, "\x1b[99999999999m", 0x07},  // beyond 32 bits: 0
      {0x1E, "\x1b[000000000031;1m", 0x07},  // first 10 characters; the rest ignored
      {0x07, "\x1b[1;1;1;1;1;1;1;1;1;1;0m", 0x0F},  // ten parameters at most
      {0x1E, "\x1b[[31m", 0x07},     // a "[" in a parameter gives 0
      {0x07, "\x1b[0000000031[;1m", 0x04},  // unless it is the eleventh character: then the parsing ends
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.seq));
    Boot();
    CurrentAttr = c.before;
    Feed(c.seq);
    EXPECT_EQ(CurrentAttr, c.after) << c.seq.substr(1);
    EXPECT_TRUE(AnsiBuffer.empty());
    EXPECT_EQ(pc::Screen().Line(1), "") << c.seq.substr(1);
  }
}

TEST(Ansi, CursorMovesStayInsideTheWindowOrDoNothing) {
  struct Case {
    std::string seq;
    int x, y;
  } cases[] = {
      {"\x1b[A", 10, 9},       {"\x1b[3A", 10, 7},     {"\x1b[0B", 10, 11},
      {"\x1b[B", 10, 11},      {"\x1b[C", 11, 10},     {"\x1b[D", 9, 10},  // no count: one
      {"\x1b[5C", 15, 10},     {"\x1b[2D", 8, 10},     {"\x1b[9A", 10, 1},
      {"\x1b[10A", 10, 10},    {"\x1b[70C", 80, 10},   {"\x1b[71C", 10, 10},
      {"\x1b[16B", 10, 10},    {"\x1b[10D", 10, 10},
      {"\x1b[65535A", 10, 11},  // -1 rows up
      {"\x1b[5H", 10, 10},     // column 0: no move
      {"\x1b[0;5H", 1, 1},     {"\x1b[H", 1, 1},       {"\x1b[3;7f", 7, 3},
      {"\x1b[25;80H", 80, 25}, {"\x1b[26;1H", 10, 10}, {"\x1b[1;337H", 10, 10},
      {"\x1b[2;257H", 1, 2},   // positions are bytes
      {"\x1b[5;5Z", 10, 10},   // unknown final character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.seq));
    Boot();
    MoveCursor(10, 10);
    Feed(c.seq);
    EXPECT_EQ(CursorX(), c.x) << c.seq.substr(1);
    EXPECT_EQ(CursorY(), c.y) << c.seq.substr(1);
  }
}

TEST(Ansi, EraseDisplayOnlyWithTwoAndEraseLine) {
  struct Case {
    std::string seq;
    bool cleared, lineCleared;
  } cases[] = {
      {"\x1b[2J", true, true}, {"\x1b[J", false, false}, {"\x1b[1J", false, false},
      {"\x1b[K", false, true}, {"\x1b[5k", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.seq));
    Boot();
    CurrentAttr = 0x07;
    Feed("top");
    MoveCursor(1, 5);
    Feed("abcdef");
    MoveCursor(3, 5);
    CurrentAttr = 0x1E;
    Feed(c.seq);
    auto s = pc::Screen();
    EXPECT_EQ(s.Line(1), c.cleared ? "" : "top") << c.seq.substr(1);
    EXPECT_EQ(s.Line(5), c.cleared ? "" : c.lineCleared ? "ab" : "abcdef") << c.seq.substr(1);
    EXPECT_EQ(s.Attr(5, 80), c.lineCleared ? 0x1E : 0x07) << c.seq.substr(1);
    EXPECT_EQ(CursorY(), c.cleared ? 1 : 5) << c.seq.substr(1);
  }
}

TEST(Ansi, WhatIsShownAndWhatIsSwallowed) {
  const std::string digits73(73, '5'), digits74(74, '5');
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"A\x1bxB", "AB"},                // ESC and the next character vanish
      {"A\x1b" "5B", "AB"},
      {"[31mX", "[31mX"},               // no ESC: plain text
      {"A\x1b\x1b[1mB", "AB"},          // a second ESC starts anew
      {"\x1b[" + digits73 + "X", ""},   // 76 characters: X is the final character
      {"\x1b[" + digits74 + "X", "X"},  // cut off at 76 by a digit; X is text
      {"\x1b[" + digits74 + "5;m", "5;m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    Boot();
    Feed(c.text);
    EXPECT_EQ(pc::Screen().Line(1), c.shown) << c.text.size();
    EXPECT_LE(AnsiBuffer.size(), 76u);
  }
  Boot();
  Feed("A\x1b\x1b[1mB");
  EXPECT_EQ(pc::Screen().Attr(1, 2), 0x0F);
  Boot();
  Feed("\x1b[31\x1b[32mX");  // an ESC ends the first sequence, which does nothing
  EXPECT_EQ(pc::Screen().Attr(1, 1), 0x02);
}

TEST(Ansi, PendingSequenceWaitsForItsFinalCharacter) {
  Boot();
  CurrentAttr = 0x07;
  Feed("A\x1b[3");
  EXPECT_EQ(AnsiBuffer, "\x1b[3");
  Feed("1;4");
  EXPECT_EQ(CurrentAttr, 0x07);
  Feed("4mB");
  EXPECT_EQ(CurrentAttr, 0x14);
  auto s = pc::Screen();
  EXPECT_EQ(s.Line(1), "AB");
  EXPECT_EQ(s.Attr(1, 2), 0x14);
}

}  // namespace
