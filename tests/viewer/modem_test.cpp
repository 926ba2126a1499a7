// Modem pacing on the headless screen's virtual clock: the rate shown over
// ten seconds at several speeds, every byte taken from the file counted,
// prompts that appear at once, no burst after the user kept a prompt
// waiting, keys typed during slow output left for the next pause, Ctrl-C
// at once, and files chosen later in the dialog paced too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "console/headless.h"
#include "console/runtime.h"
#include "viewer/scratch_folder.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;

namespace {

class Modem : public ::testing::Test {
 public:
  void SetUp() override {
    scratch_.emplace("KMD", true);
    dir_ = scratch_->Dir();
  }
  void TearDown() override {
    ModemBaud = 0;
    scratch_.reset();
  }

  std::string File(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return name;
  }

  struct Wait {
    uint64_t ms;
    pc::Snapshot screen;
  };
  struct Run {
    int code = 0;
    std::shared_ptr<pc::HeadlessState> s = std::make_shared<pc::HeadlessState>();
    std::vector<Wait> waits;  // every presentation at a wait or a pacing sleep
    std::function<void(const Run&)> onWait;
  };

  void Go(Run& r, uint32_t baud, std::vector<std::string> args) {
    ModemBaud = baud;
    r.s->onWait = [&r](const pc::Snapshot& snap) {
      r.waits.push_back({r.s->now, snap});
      if (r.onWait) r.onWait(r);
    };
    ViewerResetState();
    r.code = RunProgram(std::make_unique<pc::HeadlessBackend>(r.s), std::move(args), ViewerMain);
    r.s->onWait = nullptr;
  }

  std::optional<ScratchFolder> scratch_;
  fs::path dir_;
};

// The first wait whose bottom row reads `text` from column `column`.
const Modem::Wait* WaitFor(const std::vector<Modem::Wait>& waits, const std::string& text, int column,
                           int row = 25) {
  for (const auto& w : waits)
    if (w.screen.Text(row, column, static_cast<int>(text.size())) == text) return &w;
  return nullptr;
}

double ByteMs(uint32_t baud) { return 10000.0 / baud; }

// "{NS" and then lines of 78 characters, each starting with its number in
// five digits: 80 bytes a line with its CR LF.
std::string NumberedLines(int count) {
  std::string out = "{NS\r\n";
  for (int k = 1; k <= count; ++k) {
    char number[8];
    std::snprintf(number, sizeof number, "%05d", k);
    out += number + std::string(73, 'x') + "\r\n";
  }
  return out;
}

// How many bytes of NumberedLines the screen shows: the line at the cursor
// and the characters of it already written.
long ShownBytes(const pc::Snapshot& s) {
  const int row = s.cursorRow, column = s.cursorColumn;
  long line;
  if (column > 5) {
    line = std::stol(s.Text(row, 1, 5));
  } else if (row > 1 && s.Char(row - 1, 1) >= '0' && s.Char(row - 1, 1) <= '9') {
    line = std::stol(s.Text(row - 1, 1, 5)) + 1;
  } else {
    line = 1;
  }
  return 5 + (line - 1) * 80 + (column - 1);
}

TEST_F(Modem, TheShownRateHoldsWithinOnePercentOverTenSeconds) {
  for (uint32_t baud : {110u, 300u, 2400u, 14400u, 115200u}) {
    SCOPED_TRACE(baud);
    const int lines = static_cast<int>(baud * 12 / 10 / 80) + 2;  // twelve seconds' worth
    File("RATE.BBS", NumberedLines(lines));
    Run r;
    r.s->Enter().Enter().Enter();
    Go(r, baud, {"RATE.BBS"});
    ASSERT_EQ(r.code, 0);
    const double perMs = baud / 10000.0;
    long ahead = 0, behind = 0;  // the worst, in bytes, against the line's schedule
    const Wait* first = nullptr;
    const Wait* tenSecondsOn = nullptr;
    for (const auto& w : r.waits) {
      if (w.screen.Text(25, 27, 11) == "End Of File") break;
      if (w.ms < 1000) continue;  // the first line's start is ambiguous on the screen
      const long shown = ShownBytes(w.screen), due = std::lround(w.ms * perMs);
      ahead = std::max(ahead, shown - due);
      behind = std::max(behind, due - shown);
      if (!first && w.ms >= 1000) first = &w;
      if (first && !tenSecondsOn && w.ms >= first->ms + 10000) tenSecondsOn = &w;
    }
    ASSERT_TRUE(first && tenSecondsOn);
    const double rate = (ShownBytes(tenSecondsOn->screen) - ShownBytes(first->screen)) * 10000.0 /
                        static_cast<double>(tenSecondsOn->ms - first->ms);
    EXPECT_NEAR(rate, baud, baud * 0.01);
    // Never more than a frame ahead of the line, nor behind it by more than
    // a sleep's piece and one byte.
    EXPECT_LE(ahead, std::lround(16 * perMs) + 1);
    EXPECT_LE(behind, std::lround(51 * perMs) + 1);
  }
}

// A terminal that takes long to show each frame (the virtual clock moves on
// 300 ms at every presentation): each time the line falls behind, its pace
// starts again from then, so the bytes after a slow frame still come at the
// line's rate instead of all at once to catch up.
TEST_F(Modem, AfterASlowFrameThePaceStartsAgainWithoutABurst) {
  File("LAG.BBS", NumberedLines(40));
  Run r;
  r.onWait = [](const Run& run) { run.s->now += 300; };
  r.s->Enter().Enter().Enter();
  Go(r, 2400, {"LAG.BBS"});
  ASSERT_EQ(r.code, 0);
  long most = 0, last = -1;
  for (const auto& w : r.waits) {
    if (w.screen.Text(25, 27, 11) == "End Of File") break;
    if (w.ms < 1000) continue;  // the first line's start is ambiguous on the screen
    const long shown = ShownBytes(w.screen);
    if (last >= 0) most = std::max(most, shown - last);
    last = shown;
  }
  ASSERT_GE(last, 0);
  // A frame's worth (16 ms) and a byte, never the 72 bytes of a lag.
  EXPECT_LE(most, std::lround(16 * 2400 / 10000.0) + 2);
}

TEST_F(Modem, EveryByteTakenFromTheFileCounts) {
  // Brace codes, escape sequences, line ends of either kind and the part of
  // a long line that is never shown all take their time.
  const std::vector<std::pair<const char*, std::string>> files = {
      {"text", "HELLO\r\nWORLD\r\n"},
      {"brace codes", "{C1{G2{CS{NSab\r\n"},
      {"escapes", "\x1b[1;31mred\x1b[0m\x1b[2J\x1b[5;5H\r\n"},
      {"CR alone", "one\rtwo\rthree"},
      {"long line", std::string(600, 'L') + "\r\nend"},
  };
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    File("B.BBS", bytes);
    Run r;
    r.s->Enter().Enter().Enter();
    Go(r, 1200, {"B.BBS"});
    const Wait* end = WaitFor(r.waits, "End Of File", 27);
    ASSERT_NE(end, nullptr);
    EXPECT_NEAR(static_cast<double>(end->ms), bytes.size() * ByteMs(1200), 16.0);
  }
}

TEST_F(Modem, PromptsAtOnceNoBurstAfterAWaitAndEarlyKeysKept) {
  std::string lines;
  for (int k = 1; k <= 30; ++k) lines += "L" + std::to_string(100 + k) + "\r\n";  // 6 bytes each
  File("P.BBS", lines);
  const double cost = ByteMs(1200);

  // The user takes five seconds over the pause; the rest then comes at the
  // line's pace from the answer on, not in a burst.
  Run r;
  r.s->Then([&r] { r.s->now += 5000; }).Type("c").Enter().Enter().Enter();
  Go(r, 1200, {"P.BBS"});
  const Wait* pause = WaitFor(r.waits, "\xAE PAUSED \xAF", 35);
  const Wait* end = WaitFor(r.waits, "End Of File", 27);
  ASSERT_TRUE(pause && end);
  EXPECT_EQ(pause->screen.Line(23), "L123");
  EXPECT_NEAR(static_cast<double>(pause->ms), (23 * 6 + 1) * cost, 16.0);  // at line 24's first byte
  EXPECT_NEAR(static_cast<double>(end->ms), pause->ms + 5000 + (7 * 6 - 1) * cost, 16.0 + cost);

  // An S typed while the first lines still arrive waits in the keyboard
  // buffer and stops the view at the pause, which comes on time.
  Run early;
  early.onWait = [](const Run& run) {
    if (run.waits.size() == 1) pc::PushKey('S', 0);
  };
  early.s->Enter().Enter().Enter();
  Go(early, 1200, {"P.BBS"});
  const Wait* stopped = WaitFor(early.waits, "Stopped at your request", 21);
  ASSERT_NE(stopped, nullptr);
  EXPECT_NEAR(static_cast<double>(stopped->ms), (23 * 6 + 1) * cost + 5 * cost, 16.0 + cost);
  EXPECT_EQ(early.code, 0);
}

TEST_F(Modem, CtrlCEndsTheSlowViewAtOnce) {
  File("LONG.BBS", NumberedLines(100));
  Run r;
  uint64_t breakAt = 0;
  r.onWait = [&breakAt](const Run& run) {
    if (breakAt == 0 && run.s->now >= 3000) {
      breakAt = run.s->now;
      pc::RaiseBreak();
    }
  };
  Go(r, 300, {"LONG.BBS"});
  EXPECT_EQ(r.code, 255);
  ASSERT_NE(breakAt, 0u);
  EXPECT_LE(r.s->now, breakAt + 50);
}

TEST_F(Modem, FilesChosenLaterInTheDialogArePacedToo) {
  File("P.BBS", "{NS" + std::string(117, 'p') + "\r\n");  // 122 bytes: about one second at 1200
  Run r;
  for (int view = 0; view < 2; ++view) {
    r.s->Enter().Type("P.BBS").Enter().Enter();  // the dialog and the picker
    r.s->Enter().Type(view == 0 ? "y" : "n").Enter();
  }
  r.s->Enter();
  Go(r, 1200, {});
  EXPECT_EQ(r.code, 0);
  std::vector<uint64_t> ends;
  for (const auto& w : r.waits)
    if (w.screen.Text(25, 27, 11) == "End Of File" && (ends.empty() || w.ms != ends.back())) ends.push_back(w.ms);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_NEAR(static_cast<double>(ends[0]), 122 * ByteMs(1200), 16.0);
  EXPECT_NEAR(static_cast<double>(ends[1] - ends[0]), 122 * ByteMs(1200), 16.0);
}

}  // namespace
