// Replacing a directory entry in one step: what the trade of places puts in
// and what it leaves alone, the new files that killed runs left (and the
// neighbours' files that are not theirs), a terminating signal while the new
// file is written, and names as long as the file system takes.
#include "console/dos/replacefile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path dir;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "replace-XXXXXX").string();
    dir = mkdtemp(pattern.data());
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string operator/(const std::string& name) const { return (dir / name).string(); }
};

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Begins a replacement of `entry` and writes `bytes` into the new file.
void Written(hostfile::Replacement& r, const Scratch& t, const std::string& entry, const std::string& bytes) {
  ASSERT_EQ(hostfile::BeginReplacement(r, t.dir, entry, ".$$$"), 0);
  ASSERT_EQ(write(r.fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool StartsWithPng(int dirFd, const char* name) {
  const int fd = openat(dirFd, name, O_RDONLY);
  char head[3] = {};
  const bool png = fd >= 0 && read(fd, head, 3) == 3 && std::string(head, 3) == "PNG";
  if (fd >= 0) close(fd);
  return png;
}

TEST(Replacement, PutsTheNewFileInOnlyWhereTheEntryHoldsWhatWasChecked) {
  struct Case {
    const char* what;
    std::function<void(const Scratch&)> before, meanwhile;  // before the check, after it
    bool (*stillWanted)(int, const char*);
    hostfile::Commit outcome;
    std::string entryAfter;  // what T.CFG holds at the end ("->" a link)
  };
  const std::vector<Case> cases = {
      {"a new entry", [](const Scratch&) {}, [](const Scratch&) {}, nullptr, hostfile::Commit::kDone, "new"},
      {"a new entry that another program made meanwhile", [](const Scratch&) {},
       [](const Scratch& t) { Put(t / "T.CFG", "theirs"); }, nullptr, hostfile::Commit::kChanged, "theirs"},
      {"the file checked", [](const Scratch& t) { Put(t / "T.CFG", "old"); }, [](const Scratch&) {}, nullptr,
       hostfile::Commit::kDone, "new"},
      {"another file renamed over it", [](const Scratch& t) { Put(t / "T.CFG", "old"); },
       [](const Scratch& t) {
         Put(t / "x", "theirs");
         fs::rename(t / "x", t / "T.CFG");
       },
       nullptr, hostfile::Commit::kChanged, "theirs"},
      {"written in place", [](const Scratch& t) { Put(t / "T.CFG", "old"); },
       [](const Scratch& t) { Put(t / "T.CFG", "theirs, longer"); }, nullptr, hostfile::Commit::kChanged,
       "theirs, longer"},
      {"a link planted", [](const Scratch& t) { Put(t / "T.CFG", "old"); },
       [](const Scratch& t) {
         fs::remove(t / "T.CFG");
         fs::create_symlink("victim", t / "T.CFG");
       },
       nullptr, hostfile::Commit::kChanged, "->victim"},
      {"removed", [](const Scratch& t) { Put(t / "T.CFG", "old"); },
       [](const Scratch& t) { fs::remove(t / "T.CFG"); }, nullptr, hostfile::Commit::kChanged, ""},
      {"the same file, but the caller's own check says no", [](const Scratch& t) { Put(t / "T.CFG", "old"); },
       [](const Scratch&) {}, StartsWithPng, hostfile::Commit::kChanged, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch t;
    Put(t / "victim", "victim");
    c.before(t);
    const hostfile::EntryState checked = hostfile::EntryStateOf(t / "T.CFG");
    hostfile::Replacement r;
    Written(r, t, "T.CFG", "new");
    c.meanwhile(t);
    EXPECT_EQ(hostfile::CommitReplacement(r, checked, c.stillWanted), c.outcome);
    const std::string temp = r.TempPath();
    hostfile::CloseReplacement(r);
    if (c.entryAfter.rfind("->", 0) == 0) {
      EXPECT_EQ(fs::read_symlink(t / "T.CFG"), c.entryAfter.substr(2));
    } else if (c.entryAfter.empty()) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(t / "T.CFG")));
    } else {
      EXPECT_EQ(Contents(t / "T.CFG"), c.entryAfter);
    }
    EXPECT_EQ(Contents(t / "victim"), "victim");
    for (const std::string& name : Names(t.dir))
      EXPECT_TRUE(name == "T.CFG" || name == "victim") << name << " left beside it";
  }
}

// Names a killed run's new file would have, beside the entry T.CFG: the
// ones of its own naming, owner and kind go; everything else stays.
TEST(Replacement, RemovesOnlyTheNewFilesThatKilledRunsLeft) {
  Scratch t;
  Put(t / "T.CFG", "old");
  const std::vector<std::string> left = {".T.CFG.aB3xY9.$$$", ".T.CFG.000000.$$$"};
  const std::vector<std::string> kept = {
      ".T.CFG.aB3xY.$$$",    // five characters
      ".T.CFG.aB3x-9.$$$",   // not the alphabet of the names
      ".T.CFG.aB3xY9.$$",    // another ending
      ".U.CFG.aB3xY9.$$$",   // another entry's
      ".T.CFG.aB3xY9.$$$x",  // more after it
      ".T.CFG.live00.$$$",   // held by a live save
      ".T.CFG.link00.$$$",   // a link, not a file
      ".T.CFG.dir000.$$$",   // a directory
      ".T.CFG.nobody.$$$",   // another user's (when the tests can make one)
  };
  for (const auto& n : left) Put(t / n, "killed");
  for (const auto& n : kept) Put(t / n, "keep");
  fs::remove(t / ".T.CFG.link00.$$$");
  fs::create_symlink("T.CFG", t / ".T.CFG.link00.$$$");
  fs::remove(t / ".T.CFG.dir000.$$$");
  fs::create_directory(t / ".T.CFG.dir000.$$$");
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((t / ".T.CFG.nobody.$$$").c_str(), 65534, 65534), 0);
  }
  const int live = open((t / ".T.CFG.live00.$$$").c_str(), O_RDONLY);
  ASSERT_EQ(flock(live, LOCK_EX), 0);

  hostfile::Replacement r;
  Written(r, t, "T.CFG", "new");
  std::vector<std::string> names = Names(t.dir);
  for (const auto& n : left) EXPECT_EQ(std::count(names.begin(), names.end(), n), 0) << n;
  for (const auto& n : kept) {
    if (root || n != ".T.CFG.nobody.$$$") {
      EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << n;
    }
  }
  EXPECT_EQ(hostfile::CommitReplacement(r, hostfile::EntryStateOf(t / "T.CFG")), hostfile::Commit::kDone);
  EXPECT_EQ(Contents(t / "T.CFG"), "new");
  close(live);
}

// A save under way when SIGTERM, SIGHUP or SIGINT ends a program that has
// no handlers of its own: the new file goes, the old one stays, and the
// program ends by the signal as it would have.
TEST(Replacement, ASignalThatEndsTheProgramRemovesTheNewFile) {
  for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signo));
    Scratch t;
    Put(t / "T.CFG", "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(signo, SIG_DFL);
      hostfile::Replacement r;
      if (hostfile::BeginReplacement(r, t.dir, "T.CFG", ".$$$") != 0) _exit(1);
      if (write(r.fd, "half", 4) != 4) _exit(2);
      raise(signo);
      _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo) << status;
    EXPECT_EQ(Names(t.dir), std::vector<std::string>{"T.CFG"});
    EXPECT_EQ(Contents(t / "T.CFG"), "old");
  }
  // Once the replacement is over, the program's own dispositions are back.
  struct sigaction now;
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(Replacement, EntriesAsLongAsTheFileSystemTakes) {
  Scratch t;
  // Two long names that share their first 200 bytes: each new file's name
  // fits, and neither save takes the other's left file for its own.
  const std::string a = std::string(230, 'p') + "a.png", b = std::string(230, 'p') + "b.png";
  Put(t / a, "old a");
  hostfile::Replacement first;
  Written(first, t, a, "new a");
  EXPECT_LE(first.temp.size(), 255u);
  const std::string leftOfA = first.temp;
  // Killed: its file stays behind (closing the descriptor drops the lock).
  close(first.fd);
  first.fd = -1;
  first.temp.clear();
  hostfile::CloseReplacement(first);
  ASSERT_TRUE(fs::exists(t / leftOfA));
  hostfile::Replacement second;
  Written(second, t, b, "new b");
  EXPECT_NE(second.temp.substr(0, 210), leftOfA.substr(0, 210));
  EXPECT_EQ(hostfile::CommitReplacement(second, {}), hostfile::Commit::kDone);
  EXPECT_TRUE(fs::exists(t / leftOfA)) << "another entry's left file";
  hostfile::Replacement third;
  Written(third, t, a, "new a");
  EXPECT_FALSE(fs::exists(t / leftOfA)) << "its own left file";
  EXPECT_EQ(hostfile::CommitReplacement(third, hostfile::EntryStateOf(t / a)), hostfile::Commit::kDone);
  EXPECT_EQ(Contents(t / a), "new a");
  EXPECT_EQ(Contents(t / b), "new b");
  EXPECT_EQ(Names(t.dir).size(), 2u);
}

}  // namespace
