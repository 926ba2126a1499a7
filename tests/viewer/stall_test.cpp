// A bulletin from a pipe whose bytes come late, on the headless screen with
// the script delivering them on the virtual clock: the lines so far on the
// screen while the pipe stalls, keys typed meanwhile kept for the prompts,
// Ctrl-Break ending the wait at once, the pause and End Of File prompts the
// same as for the file however the bytes are split, and a pipe the script
// does not feed read to its end for real.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "console/headless.h"
#include "viewer/scratch_folder.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;

namespace {

class Stall : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("KST", false);
    dir_ = scratch_->Dir();
  }
  void TearDown() override { scratch_.reset(); }

  struct Wait {
    uint64_t ms;
    pc::Snapshot screen;
  };
  struct Run {
    int code = 0;
    std::shared_ptr<pc::HeadlessState> s = std::make_shared<pc::HeadlessState>();
    std::vector<Wait> waits;  // the screen and the clock at every wait
  };

  // Runs the viewer on `args`; the script is already in r.s.
  static void Go(Run& r, std::vector<std::string> args) {
    r.s->onWait = [&r](const pc::Snapshot& snap) { r.waits.push_back({r.s->now, snap}); };
    ViewerResetState();
    r.code = RunProgram(std::make_unique<pc::HeadlessBackend>(r.s), std::move(args), ViewerMain);
    r.s->onWait = nullptr;
  }

  std::string File(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }

  std::optional<ScratchFolder> scratch_;
  fs::path dir_;
};

// Enter at the end prompt, "N" at View Another, Enter under the banner.
void EndOfRun(pc::HeadlessState& s) { s.Enter().Enter().Enter(); }

std::string Lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + "\r\n";
  return out;
}

bool HasPrompt(const pc::Snapshot& s) {
  const std::string bottom = s.Line(s.rows);
  return bottom.find("PAUSED") != std::string::npos || bottom.find("End Of File") != std::string::npos ||
         bottom.find("Stopped at your request") != std::string::npos ||
         bottom.find("View Another?") != std::string::npos ||
         s.Line(s.rows - 1).find("Noctavel") != std::string::npos;  // the closing banner
}

TEST_F(Stall, TheLinesSoFarShowWhileThePipeStalls) {
  // The pipe: "first", six seconds of nothing, "second", and the
  // second line's last bytes late again, cut between its CR and LF.
  Run r;
  const std::string pipe = r.s->InputPipe();
  r.s->pipe.Put("first\r\n");
  r.s->Arrive("sec", 6000).Arrive("ond\r", 1000).Arrive("\nthird", 500).EndInput(500);
  EndOfRun(*r.s);
  Go(r, {pipe});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.s->script.empty());

  // The stall waits come before any prompt, each with what has arrived.
  auto at = [&](uint64_t ms) -> const pc::Snapshot* {
    const pc::Snapshot* last = nullptr;
    for (const auto& w : r.waits)
      if (w.ms <= ms && !HasPrompt(w.screen)) last = &w.screen;
    return last;
  };
  const pc::Snapshot* stalled = at(5999);
  ASSERT_NE(stalled, nullptr);
  EXPECT_EQ(stalled->Line(1), "first");
  EXPECT_EQ(stalled->Line(2), "");
  EXPECT_EQ(stalled->Line(25), "");
  // Half a line is not shown before its line end: lines are the unit.
  const pc::Snapshot* half = at(6999);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->Line(2), "");
  const pc::Snapshot* lf = at(7499);  // "second" whole once its CR came
  ASSERT_NE(lf, nullptr);
  EXPECT_EQ(lf->Line(2), "");  // its LF may still follow: the line is not done
  const pc::Snapshot* before_end = at(7999);
  ASSERT_NE(before_end, nullptr);
  EXPECT_EQ(before_end->Line(2), "second");

  const Wait* end = nullptr;
  for (const auto& w : r.waits)
    if (w.screen.Text(25, 27, 11) == "End Of File") {
      end = &w;
      break;
    }
  ASSERT_NE(end, nullptr);
  EXPECT_GE(end->ms, 8000u);  // the bytes' own times, and a frame now and then
  EXPECT_LT(end->ms, 8100u);
  EXPECT_EQ(end->screen.Line(1), "first");
  EXPECT_EQ(end->screen.Line(2), "second");
  EXPECT_EQ(end->screen.Line(3), "third");
}

TEST_F(Stall, KeysTypedDuringAStallWaitForThePrompts) {
  // An S typed while the first ten lines stall does not end the wait; it
  // waits in the keyboard buffer and stops the view at the pause of line 24.
  Run r;
  const std::string pipe = r.s->InputPipe();
  r.s->pipe.Put(Lines(1, 10));
  r.s->Type("s").Arrive(Lines(11, 40), 2000).EndInput();
  EndOfRun(*r.s);
  Go(r, {pipe});
  EXPECT_EQ(r.code, 0);
  ASSERT_GE(r.waits.size(), 2u);
  EXPECT_EQ(r.waits[0].screen.Line(10), "line 10");
  EXPECT_FALSE(HasPrompt(r.waits[0].screen));
  // The next wait is the end prompt: the S answered the pause at once.
  const Wait& stopped = r.waits[1];
  EXPECT_EQ(stopped.screen.Text(25, 21, 23), "Stopped at your request");
  EXPECT_GE(stopped.ms, 2000u);
  EXPECT_EQ(stopped.screen.Line(23), "line 23");
  EXPECT_EQ(stopped.screen.Line(24), "line 24");  // Stop shows the rest of the line
}

TEST_F(Stall, CtrlBreakEndsTheWaitAtOnce) {
  struct Case {
    const char* name;
    std::string before;  // in the pipe at the start
    std::string shown;   // row 1 at the wait
  } cases[] = {
      {"a pipe that stalls after a line", "first\r\n", "first"},
      {"a pipe whose writer never writes", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Run r;
    const std::string pipe = r.s->InputPipe();
    r.s->pipe.Put(c.before);
    r.s->CtrlBreak();
    Go(r, {pipe});
    EXPECT_EQ(r.code, 255);
    ASSERT_EQ(r.waits.size(), 1u);
    EXPECT_EQ(r.waits[0].screen.Line(1), c.shown);
    EXPECT_FALSE(HasPrompt(r.waits[0].screen));
    EXPECT_EQ(r.s->finalScreen.Line(c.before.empty() ? 1 : 2), "^C");
    EXPECT_TRUE(r.s->shutDown);
  }
}

TEST_F(Stall, PromptsAsForTheFileHoweverTheBytesAreSplit) {
  // Sixty lines with brace codes, an escape sequence across a line end, a
  // forced pause and a long line, then a Ctrl-Z and bytes never shown.
  std::string bulletin = "{C1blue\r\n" + Lines(2, 20) + "\x1b[3" + "\r\n1mred\r\n" + Lines(22, 30) +
                         "{PB\r\n" + std::string(300, 'w') + "\r\n" + Lines(33, 60) + "\x1a" + "hidden\r\n";
  // The prompt waits of the file, the reference. A file on disk never
  // waits for its bytes: every wait is a prompt's.
  Run file;
  file.s->Type("c").Type("c").Type("c");
  EndOfRun(*file.s);
  Go(file, {File("A.BBS", bulletin)});
  ASSERT_EQ(file.code, 0);
  for (const auto& w : file.waits) EXPECT_TRUE(HasPrompt(w.screen));

  for (size_t piece : {1u, 2u, 7u, 64u, 1000u}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    Run r;
    const std::string pipe = r.s->InputPipe();
    // Bytes arrive in pieces, every other one late; the keys wait among them.
    for (size_t at = 0; at < bulletin.size(); at += piece)
      r.s->Arrive(bulletin.substr(at, piece), at / piece % 2 ? 40 : 0);
    r.s->EndInput().Type("c").Type("c").Type("c");
    EndOfRun(*r.s);
    Go(r, {pipe});
    EXPECT_EQ(r.code, 0);
    // Bytes that arrive while a prompt waits show it again unchanged: each
    // prompt's screen is counted once.
    std::vector<const pc::Snapshot*> prompts;
    for (const auto& w : r.waits)
      if (HasPrompt(w.screen) && (prompts.empty() || prompts.back()->cells != w.screen.cells))
        prompts.push_back(&w.screen);
    ASSERT_EQ(prompts.size(), file.waits.size());
    for (size_t i = 0; i < prompts.size(); ++i)
      EXPECT_EQ(prompts[i]->cells, file.waits[i].screen.cells) << "prompt " << i;
  }
}

TEST_F(Stall, APipeTheScriptDoesNotFeedIsReadToItsEnd) {
  // As a check reads a pipe: the headless screen waits for its bytes for real.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([w = fds[1]] {
    const std::string one = "early\r\n", two = "late\r\n";
    EXPECT_EQ(write(w, one.data(), one.size()), static_cast<ssize_t>(one.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(write(w, two.data(), two.size()), static_cast<ssize_t>(two.size()));
    close(w);
  });
  Run r;
  EndOfRun(*r.s);
  Go(r, {"/dev/fd/" + std::to_string(fds[0])});
  writer.join();
  close(fds[0]);
  EXPECT_EQ(r.code, 0);
  const Wait* end = nullptr;
  for (const auto& w : r.waits)
    if (w.screen.Text(25, 27, 11) == "End Of File") end = end ? end : &w;
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->screen.Line(1), "early");
  EXPECT_EQ(end->screen.Line(2), "late");
}

}  // namespace
