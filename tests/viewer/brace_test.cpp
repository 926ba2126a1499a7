// Brace codes and paging, line by line on the headless screen: colour codes
// and their code characters, dropped braces, the line-count codes, the pause
// prompt's cells, the pause keys and the "{PB" pause.
#include <gtest/gtest.h>

#include "console/headless.h"
#include "viewer/viewer.h"

namespace {

std::shared_ptr<pc::HeadlessState> Boot() {
  auto s = std::make_shared<pc::HeadlessState>();
  pc::BootHeadless(s);
  ViewerResetState();
  ViewerStartUp();
  PagingOn = true;
  return s;
}

void Interpret(std::string_view line) {
  LineBuffer = line;
  InterpretLine();
}

TEST(Brace, ColourCodesAndDroppedBraces) {
  struct Case {
    std::string line;
    std::string shown;
    uint8_t attr;  // of the first character shown, or CurrentAttr after the line
    uint16_t fg, bg;
  } cases[] = {
      {"{C1A", "A", 0x01, 1, 0},
      {"{CEA", "A", 0x0E, 14, 0},
      {"{CaA", "A", 0x0F, 15, 0},    // lower case is not a code character
      {"{CGA", "A", 0x0F, 15, 0},
      {"{G4A", "A", 0x4F, 15, 4},
      {"{G8A", "A", 0x0F, 15, 8},    // 8 is black
      {"{G9A", "A", 0x0F, 15, 0},
      {"{C1{G2A", "A", 0x21, 1, 2},
      {"{C{G2A", "A", 0x2F, 15, 2},  // the "{" re-applies, then "{G" runs
      {"{G{C1A", "C1A", 0x0F, 15, 0},
      {"\x1b[5m{C2A", "A", 0x02, 2, 0},       // any "{C" clears blink
      {"\x1b[33m{CxA", "A", 0x0F, 15, 0},     // undoes the ANSI foreground
      {"\x1b[31m{C", "", 0x0F, 15, 0},        // no code character: re-applied
      {"\x1b[44m{G", "", 0x0F, 15, 0},
      {"{XA", "XA", 0x0F, 15, 0},
      {"{nsA", "nsA", 0x0F, 15, 0},
      {"A{", "A", 0x0F, 15, 0},
      {"{{C3A", "A", 0x03, 3, 0},
      {"\x1b[3{C2" "1mA", "A", 0x04, 2, 0},    // a code inside a sequence; then red
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    Boot();
    Interpret(c.line);
    auto s = pc::Screen();
    EXPECT_EQ(s.Line(1), c.shown) << c.line;
    EXPECT_EQ(c.shown.empty() ? CurrentAttr : s.Attr(1, 1), c.attr) << c.line;
    EXPECT_EQ(BraceForeground, c.fg) << c.line;
    EXPECT_EQ(BraceBackground, c.bg) << c.line;
  }
}

TEST(Brace, LineCountCodes) {
  struct Case {
    std::string line;
    int16_t before, after;
    bool cleared, paging;
  } cases[] = {
      {"{CS", 10, 0, false, true}, {"{2J", 10, 0, true, true},
      {"{SO", 0, -1, true, true},  {"{SN", 5, 4, true, true},
      {"{CS{SO", 5, -1, true, true}, {"{NS", 10, 10, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    Boot();
    FastWrite(10, 1, "mark", 0x07);
    LinesShown = c.before;
    Interpret(c.line);
    auto s = pc::Screen();
    EXPECT_EQ(LinesShown, c.after) << c.line;
    EXPECT_EQ(s.Line(10), c.cleared ? "" : "mark") << c.line;
    EXPECT_EQ(PagingOn, c.paging) << c.line;
  }
}

// The pause prompt as the bottom row holds it.
void ExpectPausePrompt(const pc::Snapshot& s, int row) {
  std::string chars(80, ' ');
  std::vector<uint8_t> attrs(80, 0x1E);
  auto put = [&](int column, std::string_view text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      chars[column - 1 + i] = text[i];
      attrs[column - 1 + i] = attr;
    }
  };
  put(14, "[", 0x1F);
  put(15, "C", 0x1A);
  put(16, "]", 0x1F);
  put(17, "ontinue", 0x1E);
  put(35, "\xAE PAUSED \xAF", 0x9E);
  put(56, "[", 0x1F);
  put(57, "S", 0x1C);
  put(58, "]", 0x1F);
  put(59, "top", 0x1E);
  EXPECT_EQ(s.Text(row), chars);
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(s.Attr(row, c), attrs[c - 1]) << "column " << c;
}

void ExpectBlankRow(const pc::Snapshot& s, int row) {
  EXPECT_EQ(s.Text(row), std::string(80, ' '));
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(s.Attr(row, c), 0x0F) << "column " << c;
}

TEST(Brace, PauseKeys) {
  struct Case {
    const char* name;
    std::function<void(pc::HeadlessState&)> keys;
    bool stop;
  } cases[] = {
      {"s", [](auto& s) { s.Type("s"); }, true},
      {"S", [](auto& s) { s.Type("S"); }, true},
      {"Esc", [](auto& s) { s.Esc(); }, true},
      {"c", [](auto& s) { s.Type("c"); }, false},
      {"C", [](auto& s) { s.Type("C"); }, false},
      {"Enter", [](auto& s) { s.Enter(); }, false},
      {"others first", [](auto& s) { s.Type("xq 1\x03").Key(8).Type("s"); }, true},
      {"Del is S", [](auto& s) { s.Ext(kScanDel); }, true},
      {"F9 is C", [](auto& s) { s.Ext(67); }, false},
      {"Up is H", [](auto& s) { s.Ext(kScanUp).Type("c"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    auto s = Boot();
    c.keys(*s);
    int prompts = 0;
    s->onWait = [&](const pc::Snapshot& snap) {
      if (prompts++ == 0) ExpectPausePrompt(snap, 25);
    };
    MoveCursor(1, 24);
    LinesShown = 24;
    Interpret("AB");
    auto snap = pc::Screen();
    EXPECT_TRUE(s->script.empty()) << c.name;
    EXPECT_GE(prompts, 1) << c.name;
    EXPECT_EQ(StopRequested, c.stop) << c.name;
    EXPECT_EQ(LinesShown, 1) << c.name;
    EXPECT_EQ(snap.Line(24), "AB") << c.name;  // the line is shown either way
    ExpectBlankRow(snap, 25);
  }
}

TEST(Brace, PausesOnlyAtCharactersOutsideTwoLetterCodes) {
  struct Case {
    std::string line;
    bool pauses;
  } cases[] = {
      {"", false}, {"{CS", false}, {"{SO{SN", false}, {"{C1", true}, {"{", true}, {"x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    auto s = Boot();
    s->Type("c");
    LinesShown = 24;
    Interpret(c.line);
    EXPECT_EQ(s->script.empty(), c.pauses) << c.line;
  }
  auto s = Boot();
  LinesShown = -1;
  PagingOn = true;
  Interpret("x");  // negative counts are below the threshold
  EXPECT_EQ(s->waits, 0);
  LinesShown = 24;
  PagingOn = false;
  Interpret("x");
  EXPECT_EQ(s->waits, 0);
}

TEST(Brace, PageBreakPause) {
  struct Case {
    int16_t before;
    bool paging;
    const char* keys;
    int cursorRow;  // where the cursor was
    int rowAfter;
    bool stop;
  } cases[] = {
      {5, true, "c", 7, 6, false},
      {5, false, "c", 7, 6, false},  // "{PB" after "{NS"
      {30, true, "\r", 7, 6, false},
      {5, true, "s", 7, 7, true},
      {5, true, "c", 1, 1, false},   // the top row: the cursor stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    auto s = Boot();
    s->Type(c.keys);
    bool prompted = false;
    s->onWait = [&](const pc::Snapshot& snap) {
      ExpectPausePrompt(snap, 25);
      prompted = true;
    };
    LinesShown = c.before;
    PagingOn = c.paging;
    MoveCursor(4, c.cursorRow);
    Interpret("{PB");
    EXPECT_TRUE(prompted);
    EXPECT_EQ(LinesShown, 0);
    EXPECT_EQ(StopRequested, c.stop);
    EXPECT_EQ(CursorX(), 4);
    EXPECT_EQ(CursorY(), c.rowAfter);
    ExpectBlankRow(pc::Screen(), 25);
  }
  // After Stop, a later "{PB" in the same line pauses again.
  auto s = Boot();
  s->Type("s").Type("c");
  Interpret("{PBx{PB");
  EXPECT_TRUE(s->script.empty());
  EXPECT_TRUE(StopRequested);
}

TEST(Brace, PauseThresholdIsTheRowAboveTheBottom) {
  for (int rows : {25, 43, 50}) {
    auto s = std::make_shared<pc::HeadlessState>();
    s->rows8x8 = rows;
    pc::BootHeadless(s);
    SetTextMode(3 + 256);
    EXPECT_EQ(PauseThreshold(), rows - 1);
  }
  EXPECT_EQ(Spaces(80), std::string(80, ' '));
  EXPECT_EQ(Spaces(0), "");
  EXPECT_EQ(Spaces(300).size(), 44u);
}

// Characters outside brace codes show as AnsiFeed shows them one at a time:
// controls inside a run, a pause at a run's first character, a sequence
// pending from the line before, and a sequence cut off at 76 characters.
TEST(Brace, OtherCharactersShowAsAnsiFeedShowsThem) {
  const std::vector<std::vector<std::string>> cases = {
      {"AB\bC\x07" "D\nE\rF"},
      {"x\x1b[31mAB\x1b[1mC\x1b"},
      {"A\x1b[3", "1;44mBC"},
      {"\x1b[" + std::string(74, '5') + "1;44mXY"},
  };
  for (const auto& lines : cases) {
    for (bool pause : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(lines) + (pause ? ", at a pause" : ""));
      auto s = Boot();
      s->Type("c");
      MoveCursor(3, 5);
      LinesShown = pause ? 24 : 0;
      for (const auto& line : lines) Interpret(line);
      const pc::Snapshot shown = pc::Screen();
      const auto tones = s->tones;
      EXPECT_EQ(tones.empty(), lines[0].find('\x07') == std::string::npos);
      EXPECT_EQ(s->script.empty(), pause) << lines[0].size();
      auto s2 = Boot();
      MoveCursor(3, 5);
      for (const auto& line : lines)
        for (char c : line) AnsiFeed(c);
      if (pause) FastWrite(25, 1, Spaces(80), 0x0F);
      const pc::Snapshot fed = pc::Screen();
      EXPECT_EQ(shown.cells, fed.cells) << lines[0].size() << " " << pause;
      EXPECT_EQ(shown.cursorRow, fed.cursorRow) << lines[0].size();
      EXPECT_EQ(shown.cursorColumn, fed.cursorColumn) << lines[0].size();
      EXPECT_EQ(tones, s2->tones) << lines[0].size();
    }
  }
}

}  // namespace
