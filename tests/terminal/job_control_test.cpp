// Stops and continues: the wait loop's steps for them in the order signals
// may ask them, and the real programs on a pty, driven as a shell and the
// user's keys drive them: whenever the job is stopped, the terminal is the
// shell's again (its settings, the normal screen, no mouse reports),
// however closely the stop follows a continue.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/terminal/tty.h"
#include "tests/terminal/pty_job.h"

namespace pc::test {
namespace {

// The steps on a pretend terminal: what was asked when, and a log of the
// steps taken ("give", "stop", "take").
struct ScriptedJob : term::JobSteps {
  bool stopAsked = false, continued = false;
  std::vector<bool> askedWhileStopped;  // per stop: a stop asked after its continue
  bool askedWhileTaking = false;        // a stop asked as the terminal is taken back
  bool raw = true;
  size_t stops = 0;
  std::string log;

  bool TakeStopAsked() override { return std::exchange(stopAsked, false); }
  bool TakeContinued() override { return std::exchange(continued, false); }
  void GiveBack() override {
    raw = false;
    log += "give ";
  }
  void StopUntilContinued() override {
    EXPECT_FALSE(raw) << "stopped with the terminal still the program's";
    if (stops < askedWhileStopped.size() && askedWhileStopped[stops]) stopAsked = true;
    ++stops;
    log += "stop ";
  }
  void TakeBack() override {
    raw = true;
    stopAsked = stopAsked || std::exchange(askedWhileTaking, false);
    log += "take ";
  }
};

TEST(JobControl, EveryStopAskedStopsWithTheTerminalGivenBack) {
  struct Case {
    const char* name;
    bool stop, continued;
    std::vector<bool> askedWhileStopped;
    bool askedWhileTaking;
    const char* steps;       // the first look
    const char* nextSteps;   // the look after it
  };
  const Case cases[] = {
      {"nothing asked", false, false, {}, false, "", ""},
      {"a stop", true, false, {}, false, "give stop take ", ""},
      {"a stop and its continue seen together", true, true, {}, false, "give stop take ", ""},
      {"a stop asked again after the continue", true, false, {true, true}, false,
       "give stop give stop give stop take ", ""},
      {"a continue alone (stopped from outside)", false, true, {}, false, "take ", ""},
      {"a stop asked as the terminal is taken back", true, false, {}, true, "give stop take ",
       "give stop take "},
  };
  for (const Case& c : cases) {
    ScriptedJob job;
    job.stopAsked = c.stop;
    job.continued = c.continued;
    job.askedWhileStopped = c.askedWhileStopped;
    job.askedWhileTaking = c.askedWhileTaking;
    EXPECT_EQ(term::FollowJobSignals(job), *c.steps != 0) << c.name;
    EXPECT_EQ(job.log, c.steps) << c.name;
    EXPECT_TRUE(job.raw) << c.name << ": the terminal is the program's once the look is over";
    job.log.clear();
    term::FollowJobSignals(job);
    EXPECT_EQ(job.log, c.nextSteps) << c.name << ": the next look";
  }
}

const std::string kBuild = BINARY_DIR;
const std::string kSamples = std::string(SOURCE_DIR) + "/samples";

struct Program {
  const char* name;
  std::vector<std::string> argv;
  const char* waitsWith;  // text on its first screen, shown once it waits for keys
};

// An empty directory to run in, gone at the end (the programs make nothing there).
struct ScratchDir {
  std::string path;
  ScratchDir() {
    char dir[] = "/tmp/jobctl.XXXXXX";
    path = mkdtemp(dir) ? dir : "/tmp";
  }
  ~ScratchDir() { rmdir(path.c_str()); }
  operator const std::string&() const { return path; }
};

// True when the terminal is the shell's: line editing and echo on, the
// normal screen, mouse reports off.
::testing::AssertionResult GivenBack(PtyJob& job) {
  const termios t = job.Settings();
  const ModesSeen modes = LastModes(job.output);
  if ((t.c_lflag & (ICANON | ECHO)) != (ICANON | ECHO)) return ::testing::AssertionFailure() << "still raw";
  if (modes.alternate) return ::testing::AssertionFailure() << "on the alternate screen";
  if (modes.mouse) return ::testing::AssertionFailure() << "mouse reports on";
  return ::testing::AssertionSuccess();
}

// A parent keeps the job in the foreground and sends SIGCONT, then a stop
// 0-300 microseconds later (SIGTSTP, or the suspend key typed), again and
// again; each time the job is stopped, the terminal must be given back.
TEST(JobControl, StopsCloseAfterAContinueAlwaysGiveTheTerminalBack) {
  const ScratchDir dir;
  const Program programs[] = {
      {"kro", {kBuild + "/kro", kSamples + "/WELCOME.BBS"}, "PAUSED"},
      {"peltravo", {kBuild + "/peltravo", "RACE.CFG"}, "Press any key"},
  };
  std::mt19937 random(20240611);
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    PtyJob job;
    ASSERT_TRUE(job.Start(p.argv, dir, {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "LANG=C.UTF-8"}));
    ASSERT_TRUE(job.WaitFor(p.waitsWith, 5000)) << "first screen";
    kill(job.job, SIGTSTP);
    int faults = 0;
    constexpr int kTries = 300;
    for (int i = 0; i <= kTries; ++i) {
      ASSERT_TRUE(job.WaitStopped(true, 3000)) << "try " << i << ": no stop";
      if (::testing::AssertionResult back = GivenBack(job); !back) {
        ++faults;
        ADD_FAILURE() << "try " << i << ": stopped with the terminal " << back.message();
      }
      if (i == kTries) break;
      auto gap = [&random] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 301);
        while (std::chrono::steady_clock::now() < until) {
        }
      };
      kill(job.job, SIGCONT);
      gap();
      if (i % 5 == 4) {  // a stop and a continue more, as close
        kill(job.job, SIGTSTP);
        gap();
        kill(job.job, SIGCONT);
        gap();
      }
      if (i % 4 == 3) job.Type("\x1a");  // Ctrl-Z typed
      else kill(job.job, SIGTSTP);
    }
    EXPECT_EQ(faults, 0) << "of " << kTries + 1 << " stops";
    // And it still works: continued, it redraws and takes a key.
    const size_t from = job.output.size();
    kill(job.job, SIGCONT);
    ASSERT_TRUE(job.WaitStopped(false, 3000));
    ASSERT_TRUE(job.WaitFor(p.waitsWith, 3000, from)) << "redrawn after the last continue";
    EXPECT_TRUE(LastModes(job.output).alternate);
    EXPECT_EQ((job.Settings().c_lflag & ICANON), 0u) << "raw again";
    job.End();
  }
}

// A window the program grew (xterm's window operations) gets the shell's
// size back while stopped and is grown again after the continue, on the
// normal screen before the alternate one is entered. The test answers the
// size requests as the terminal would.
TEST(JobControl, AWindowGrownBeforeAStopIsGrownAgainAfterIt) {
  struct Case {
    const char* name;
    int rows;
    std::vector<std::string> argv;
    const char* grow;
    int grown;
    const char* shrink;
  };
  const Case cases[] = {
      {"80x24", 24, {kBuild + "/kro", kSamples + "/WELCOME.BBS"}, "\x1b[8;25;80t", 25, "\x1b[8;24;80t"},
      {"/V in 80x25", 25, {kBuild + "/kro", kSamples + "/LONG.BBS", "/V"}, "\x1b[8;50;80t", 50,
       "\x1b[8;25;80t"},
  };
  const ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyJob job;
    ASSERT_TRUE(job.Start(c.argv, dir, {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "LANG=C.UTF-8"}, c.rows));
    ASSERT_TRUE(job.WaitFor(c.grow, 5000)) << "grown at the start";
    job.Resize(c.grown, 80);
    ASSERT_TRUE(job.WaitFor("PAUSED", 5000));
    size_t from = job.output.size();
    job.Type("\x1a");
    ASSERT_TRUE(job.WaitStopped(true, 3000));
    EXPECT_NE(job.output.find(c.shrink, from), std::string::npos) << "the shell's size while stopped";
    job.Resize(c.rows, 80);
    from = job.output.size();
    kill(job.job, SIGCONT);
    ASSERT_TRUE(job.WaitFor("PAUSED", 3000, from)) << "redrawn";
    const size_t grow = job.output.find(c.grow, from), alternate = job.output.find("\x1b[?1049h", from);
    ASSERT_NE(grow, std::string::npos) << "grown again after the continue";
    EXPECT_LT(grow, alternate) << "grown on the normal screen";
    job.End();
  }
}

}  // namespace
}  // namespace pc::test
