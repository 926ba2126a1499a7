// The console's bulk paths against the rules applied a byte at a time: a
// console write of a whole text, and cells in their own attributes, against
// the same characters written one by one; a clear after a scroll; a run of
// BELs; and lines read with one scan against the reading rules, over random
// bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "console/console.h"
#include "console/dos/dosfiles.h"
#include "console/headless.h"

namespace {

struct Written {
  pc::Snapshot screen;
  std::vector<unsigned> tones;
};

struct Window {
  int left, top, right, bottom;
};

enum class How { Whole, Cells, ByByte };

// Writes `text` in the window from (column, row), character k in attrs[k]
// (Whole: in attrs[0], the text holding controls): in one ConsoleWrite, as
// cells in one ConsoleWriteCells, or a byte at a time.
Written Write(const std::string& text, const std::vector<uint8_t>& attrs, Window w, int column, int row,
              How how) {
  auto s = std::make_shared<pc::HeadlessState>();
  pc::BootHeadless(s);
  SetTextWindow(w.left, w.top, w.right, w.bottom);
  MoveCursor(column, row);
  CurrentAttr = attrs.empty() ? 0x1E : attrs[0];
  if (how == How::Whole) {
    ConsoleWrite(text);
  } else if (how == How::Cells) {
    std::vector<uint8_t> cells;
    for (size_t k = 0; k < text.size(); ++k) cells.insert(cells.end(), {static_cast<uint8_t>(text[k]), attrs[k]});
    CurrentAttr = 0x5A;  // the cells carry their own
    ConsoleWriteCells(cells.data(), text.size());
  } else {
    for (size_t k = 0; k < text.size(); ++k) {
      CurrentAttr = attrs[k];
      ConsoleWrite(std::string_view(&text[k], 1));
    }
  }
  return {pc::Screen(), s->tones};
}

TEST(ConsoleWritePath, AWholeTextShowsAsItsBytesOneByOne) {
  const Window windows[] = {{1, 1, 80, 25}, {3, 4, 37, 9}, {80, 1, 80, 25}};
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const Window w = windows[round % 3];
    std::string text;
    const size_t length = rng() % 3 == 0 ? rng() % 400 : rng() % 40;
    // Text with controls in one write; text without them as cells, each in
    // an attribute of its own now and then.
    const How how = round % 2 == 0 ? How::Whole : How::Cells;
    std::vector<uint8_t> attrs;
    uint8_t attr = 0x1E;
    for (size_t k = 0; k < length; ++k) {
      const unsigned r = rng() % 40;
      static const char kControls[] = "\a\b\n\r";
      static const char kLow[] = "\0\1\t\v\f\x0E";  // low bytes that are shown
      text += how == How::Whole && r < 3 ? kControls[rng() % 4]
              : r == 3                   ? kLow[rng() % 6]
                                         : static_cast<char>(14 + rng() % 242);
      if (how == How::Cells && rng() % 5 == 0) attr = static_cast<uint8_t>(rng());
      attrs.push_back(attr);
    }
    const int column = 1 + static_cast<int>(rng() % static_cast<unsigned>(w.right - w.left + 1));
    const int row = 1 + static_cast<int>(rng() % static_cast<unsigned>(w.bottom - w.top + 1));
    const Written whole = Write(text, attrs, w, column, row, how);
    const Written bytes = Write(text, attrs, w, column, row, How::ByByte);
    ASSERT_EQ(whole.screen.cells, bytes.screen.cells) << "round " << round;
    ASSERT_EQ(whole.screen.cursorRow, bytes.screen.cursorRow) << "round " << round;
    ASSERT_EQ(whole.screen.cursorColumn, bytes.screen.cursorColumn) << "round " << round;
    ASSERT_EQ(whole.tones, bytes.tones) << "round " << round;
  }
}

// A clear after line ends that scrolled the screen (a scroll left pending),
// then text on two rows: each shows on its own row of a blank screen.
TEST(ConsoleWritePath, AClearAfterScrollingLeavesRowsInPlace) {
  for (int scrolled : {1, 7, 24, 25, 26}) {
    auto s = std::make_shared<pc::HeadlessState>();
    pc::BootHeadless(s);
    for (int k = 0; k < 25 + scrolled; ++k) ConsoleWriteLine("line " + std::to_string(k));
    CurrentAttr = 0x1F;
    ClearWindow();
    ConsoleWrite("top");
    MoveCursor(1, 25);
    ConsoleWrite("bottom");
    const pc::Snapshot shown = pc::Screen();
    for (int row = 1; row <= 25; ++row) {
      const std::string expected = row == 1 ? "top" : row == 25 ? "bottom" : "";
      EXPECT_EQ(shown.Line(row), expected) << scrolled << " scrolled, row " << row;
      EXPECT_EQ(shown.Attr(row, 40), 0x1F) << scrolled << " scrolled, row " << row;
    }
  }
}

TEST(ConsoleWritePath, EveryBelSoundsHoweverTheWritesCutTheRun) {
  struct Case {
    std::vector<std::string> writes;
    size_t beeps;
  } cases[] = {
      {{"\a\a\a"}, 3},
      {{"\a", "\a", "\a"}, 3},
      {{"\ax\a"}, 2},
      {{"\a\r\n\a"}, 2},
      {{"\a", "", "\a"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.writes));
    auto s = std::make_shared<pc::HeadlessState>();
    pc::BootHeadless(s);
    for (const auto& w : c.writes) ConsoleWrite(w);
    EXPECT_EQ(s->toneCount, c.beeps);
    EXPECT_EQ(s->tones, std::vector<unsigned>(c.beeps, pc::kBiosBeepHz));
  }
  // A wait between two BELs changes nothing.
  auto s = std::make_shared<pc::HeadlessState>();
  s->Type("k");
  pc::BootHeadless(s);
  ConsoleWrite("\a");
  ReadKeyByte();
  ConsoleWrite("\a");
  EXPECT_EQ(s->toneCount, 2u);
}

// A line as read, with the bytes it took from the file and how many of its
// characters were cut off.
struct Line {
  std::string text;
  size_t bytes = 0, cut = 0;
  bool operator==(const Line&) const = default;
};

// The reading rules, a byte at a time.
std::vector<Line> ReferenceLines(const std::string& bytes, size_t max) {
  std::vector<Line> lines;
  size_t at = 0;
  while (at < bytes.size() && bytes[at] != 26) {
    Line line;
    const size_t from = at;
    while (at < bytes.size() && bytes[at] != 13 && bytes[at] != 26) {
      if (line.text.size() < max) {
        line.text += bytes[at];
      } else {
        ++line.cut;
      }
      ++at;
    }
    if (at < bytes.size() && bytes[at] == 13) {
      ++at;
      if (at < bytes.size() && bytes[at] == 10) ++at;
    }
    line.bytes = at - from;
    lines.push_back(line);
  }
  return lines;
}

TEST(ConsoleWritePath, LinesReadInOneScanFollowTheRules) {
  char dir[] = "/tmp/rlXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/LINES.TXT";
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    // Mostly text, CRs and LFs now and then, Ctrl-Z rarely; some files past
    // the read buffer's size.
    std::string bytes;
    const size_t size = round % 5 == 0 ? 70000 + rng() % 70000 : rng() % 3000;
    for (size_t k = 0; k < size; ++k) {
      const unsigned r = rng() % 1000;
      bytes += r < 30 ? '\r' : r < 45 ? '\n' : r < 46 && round % 3 == 0 ? '\x1A' : static_cast<char>(32 + rng() % 224);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const int max = round % 2 == 0 ? 255 : static_cast<int>(rng() % 40);
    TextFile file;
    OpenTextFile(file, path);
    std::vector<Line> lines;
    std::string line = "left over";
    while (!TextFileAtEnd(file)) {
      ReadTextLineInto(file, max, line);
      lines.push_back({line, file.lineBytes, file.lineCut});
    }
    CloseTextFile(file);
    EXPECT_EQ(lines, ReferenceLines(bytes, static_cast<size_t>(max))) << "round " << round;
  }
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
