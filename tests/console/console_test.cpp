// The console services over the headless screen: text window, cursor,
// console writes with their control characters, wrapping and scrolling,
// colour bits, text modes, Ctrl-Break and what the end of a run reports.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/dos/dosfiles.h"
#include "console/headless.h"
#include "console/pc.h"
#include "console/runtime.h"

namespace {

std::shared_ptr<pc::HeadlessState> Boot(int rows8x8 = 50) {
  auto s = std::make_shared<pc::HeadlessState>();
  s->rows8x8 = rows8x8;
  pc::BootHeadless(s);
  return s;
}

TEST(Console, StartsOnTheWholeScreenInStartAttr) {
  Boot();
  EXPECT_EQ(CurrentMode, 3);
  EXPECT_EQ(StartAttr, 0x07);
  EXPECT_EQ(CurrentAttr, 0x07);
  EXPECT_EQ(TextWindow.Left, 1);
  EXPECT_EQ(TextWindow.Bottom, 25);
  EXPECT_FALSE(AvoidSnow);
}

TEST(Console, EightByEightFontGivesFiftyRowsOrFallsBack) {
  struct Case { int rows8x8; int rows; uint16_t mode; } cases[] = {
      {50, 50, 259}, {43, 43, 259}, {25, 25, 3}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.rows8x8));
    Boot(c.rows8x8);
    SetTextMode(3 + 256);
    EXPECT_EQ(ScreenRows(), c.rows);
    EXPECT_EQ(CurrentMode, c.mode);
    EXPECT_EQ(TextWindow.Bottom, c.rows);
    SetTextMode(3);
    EXPECT_EQ(ScreenRows(), 25);
  }
}

TEST(Console, MoveCursorOutsideTheWindowIsIgnored) {
  Boot();
  MoveCursor(10, 5);
  MoveCursor(81, 5);
  EXPECT_EQ(CursorX(), 10);
  MoveCursor(10, 26);
  MoveCursor(0, 1);
  EXPECT_EQ(CursorY(), 5);
  MoveCursor(256 + 3, 2);  // positions are bytes
  EXPECT_EQ(CursorX(), 3);
}

TEST(Console, WriteControlCharactersWrapAndScroll) {
  Boot();
  SetTextWindow(11, 6, 20, 8);  // 10 x 3
  CurrentAttr = 0x1E;
  ClearWindow();
  ConsoleWrite("AB\bC\rD\nE");
  auto s = pc::Screen();
  EXPECT_EQ(s.Text(6, 11, 3), "DC ");
  EXPECT_EQ(s.Char(7, 12), 'E');
  MoveCursor(10, 3);
  ConsoleWrite("Z");  // bottom-right cell: the window scrolls up one line
  s = pc::Screen();
  EXPECT_EQ(s.Char(7, 20), 'Z');
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 3);
  EXPECT_EQ(s.Char(8, 11), ' ');
  EXPECT_EQ(s.Attr(8, 11), 0x1E);
  EXPECT_EQ(s.Char(5, 11), ' ');  // outside the window nothing moved
  EXPECT_EQ(s.Attr(5, 11), 0x07);
}

// A backspace at the window's left edge leaves the cursor there and erases
// nothing, in windows that start in the screen's first column and further in.
TEST(Console, BackspaceStopsAtTheWindowsLeftEdge) {
  struct Case { int left, right; } cases[] = {{1, 80}, {11, 20}};
  for (auto c : cases) {
    SCOPED_TRACE(c.left);
    Boot();
    SetTextWindow(c.left, 3, c.right, 8);
    ConsoleWrite("AB\b\b\b\bC");
    EXPECT_EQ(CursorX(), 2);
    auto s = pc::Screen();
    EXPECT_EQ(s.Text(3, c.left, 2), "CB");
    MoveCursor(1, 2);
    ConsoleWrite("\b");
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 2);
    if (c.left > 1) {
      EXPECT_EQ(pc::Screen().Char(4, c.left - 1), ' ');
    }
  }
}

// A bulletin that rings a million times (each BEL after a character: a run
// of BELs rings once); the headless screen keeps the first few tones and
// counts them all, so its memory stays small.
TEST(Console, EveryBellIsCountedOnlyTheFirstAreKept) {
  auto state = Boot();
  std::string bells;
  for (int i = 0; i < 50000; ++i) bells += "\a ";
  for (int i = 0; i < 20; ++i) ConsoleWrite(bells);
  ConsoleWrite(std::string(1000, '\a'));  // a run of bells sounds every one of them too
  EXPECT_EQ(state->toneCount, 1001000u);
  EXPECT_EQ(state->tones.size(), pc::HeadlessState::kKeptEvents);
  EXPECT_EQ(state->Beeps(), 0);  // a BEL is not the kit's 880 Hz refusal beep
}

TEST(Console, ForegroundAndBackgroundBits) {
  Boot();
  CurrentAttr = 0x17;
  SetForeground(14 + 128);
  EXPECT_EQ(CurrentAttr, 0x9E);
  SetForeground(7);
  EXPECT_EQ(CurrentAttr, 0x17);
  SetBackground(12);
  EXPECT_EQ(CurrentAttr, 0x47);
}

// The video BIOS's blink/intensity toggle (INT 10h AX=1003h; Ralf Brown's
// Interrupt List): BL bit 0 clear gives bright backgrounds, set blinking;
// bit 5 of 0040:0065 tells the state; loading the 8x8 font keeps it, a mode
// set turns blinking on again. The headless screen reads the cells by it.
TEST(Console, TheBlinkBitBlinksOrGivesABrightBackground) {
  Boot();
  auto blinkBit = [] { return (PeekByte(0x40, 0x65) & 0x20) != 0; };
  auto toggle = [](uint16_t bx) {
    Registers r;
    r.AX = 0x1003;
    r.BX = bx;
    CallInterrupt(0x10, r);
    EXPECT_EQ(r.AX, 0x1003) << "nothing is returned";
  };
  PokeWord(0xB800, 0, 'R' | 0xC7 << 8);  // grey on red, bit 7 set
  PokeWord(0xB800, 2, 'r' | 0x47 << 8);  // grey on red
  EXPECT_TRUE(pc::Screen().blink);
  EXPECT_TRUE(blinkBit());
  EXPECT_EQ(pc::Screen().Background(1, 1), 4);
  EXPECT_TRUE(pc::Screen().Blinks(1, 1));

  toggle(0x0000);
  pc::Snapshot s = pc::Screen();
  EXPECT_FALSE(s.blink);
  EXPECT_FALSE(blinkBit());
  EXPECT_EQ(s.Background(1, 1), 12) << "light red";
  EXPECT_FALSE(s.Blinks(1, 1));
  EXPECT_EQ(s.Background(1, 2), 4);
  EXPECT_EQ(s.Attr(1, 1), 0xC7) << "video memory is as it was";

  Registers font;
  font.AX = 0x1112;
  CallInterrupt(0x10, font);
  EXPECT_FALSE(pc::Screen().blink) << "a font load is no mode set";
  toggle(0x0001);
  EXPECT_TRUE(pc::Screen().blink);
  EXPECT_TRUE(blinkBit());
  toggle(0x0002);  // only bit 0 of BL counts
  EXPECT_FALSE(pc::Screen().blink);

  SetTextMode(3);
  EXPECT_TRUE(pc::Screen().blink) << "every mode set blinks again";
  EXPECT_TRUE(blinkBit());
  EXPECT_EQ(PeekByte(0x40, 0x65), 0x29) << "the mode select value of mode 3";
  toggle(0x0000);
  SetTextMode(3 + 256);
  EXPECT_TRUE(pc::Screen().blink);
}

TEST(Console, CtrlBreakEndsWith255AndWritesCaretC) {
  auto s = std::make_shared<pc::HeadlessState>();
  s->Type("x").CtrlBreak().Type("y");
  int code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), {}, [] {
    ReadKeyByte();
    ReadKeyByte();
    ReadKeyByte();
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(s->finalScreen.Line(1), "^C");
  EXPECT_EQ(s->endedAs, pc::ProgramEnd::Break) << "a terminal shows only the caret and C";
}

// A run-time error: its report on standard output, then the host's reason
// for a file on standard error, the name quoted where it holds controls.
TEST(Console, ARunTimeErrorOfAFileIsFollowedByTheHostsReason) {
  struct Case {
    const char* name;
    int code;
    const char* report;
    std::string reason;  // after "PROGRAM: "
  } cases[] = {
      {"/nonexistent/X.TXT", 3, "Runtime error 003 at OpenTextFile.\n",
       "/nonexistent/X.TXT: No such file or directory\n"},
      {"/nonexistent/A\nFORGED.TXT: a forged line", 3, "Runtime error 003 at OpenTextFile.\n",
       "'/nonexistent/A'$'\\n''FORGED.TXT: a forged line': No such file or directory\n"},
      {"/nonexistent/\x1b]0;T\x07\xc2\x9b\xff\xc3\xbc", 3, "Runtime error 003 at OpenTextFile.\n",
       "'/nonexistent/'$'\\033'']0;T'$'\\a\\302\\233\\377''\xc3\xbc': No such file or directory\n"},
      {"/proc/self/mem", 100, "Runtime error 100 at ReadTextLine.\n", "/proc/self/mem: Input/output error\n"},
  };
  for (const Case& c : cases) {
    static std::string name;
    name = c.name;
    auto s = std::make_shared<pc::HeadlessState>();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), {}, [] {
      TextFile f;
      OpenTextFile(f, name);
      ReadTextLine(f, 255);
    });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(out, c.report) << c.name;
    EXPECT_EQ(err, std::string(program_invocation_short_name) + ": " + c.reason) << c.name;
    EXPECT_EQ(s->endedAs, pc::ProgramEnd::RunError);
  }
}

TEST(Console, ExtendedKeyGivesZeroThenScan) {
  auto s = Boot();
  s->Ext(72).Type("a");
  EXPECT_EQ(ReadKeyByte(), 0);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyByte(), 72);
  EXPECT_EQ(ReadKeyByte(), 'a');
}

TEST(Console, CommandArgTrimsAndCountsWords) {
  SetCommandLine({"  ", "a b.txt", "\t/V "});
  EXPECT_EQ(CommandArg(1), "a b.txt");
  EXPECT_EQ(CommandArg(2), "/V");
  EXPECT_EQ(CommandArg(3), "");
  SetCommandLine({"   "});
  EXPECT_EQ(CommandArg(1), "");
}

}  // namespace
