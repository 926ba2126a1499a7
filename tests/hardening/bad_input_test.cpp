// Bad input for both programs, as one table: each row makes its input in a
// scratch directory, runs the program on the headless screen in a child
// process (so a row can drop root's rights, limit the file size or mount a
// small file system of its own) and compares the outcome with the one the
// row expects. Each row is a test of its own, named after its input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "cfgedit/cfgedit.h"
#include "console/headless.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int code = 0;
  std::vector<pc::Snapshot> waits;
  pc::Snapshot final;
  std::string output;  // what went to standard output (the run-time error report)
  double seconds = 0;
};

struct Row {
  const char* input;
  const char* expected;
  bool editor = false;  // peltravo, else kro
  // Makes the input in the current (scratch) directory; the command line.
  std::function<std::vector<std::string>()> make;
  std::function<void(pc::HeadlessState&)> keys;
  // "" when the outcome is the expected one, else what differs.
  std::function<std::string(const Outcome&)> check;
  enum Limit { None, Nobody, SmallDisk } limit = None;
};

void Write(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}
std::string Read(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
std::string Lines(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += "line " + std::to_string(i) + "\r\n";
  return out;
}
std::string Binary(size_t size, bool ctrlZ) {
  std::string out(size, '\0');
  uint32_t x = 12345;
  for (char& c : out) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
    if (!ctrlZ && c == 26) c = 27;
  }
  return out;
}

// Every prompt answered with Enter: Continue, End Of File, View Another
// "N", the closing banner.
void Enters(pc::HeadlessState& s) {
  for (int i = 0; i < 1200; ++i) s.Enter();
}
// F1 saves (a new file's notice takes the first key).
void SaveWithF1(pc::HeadlessState& s) { s.Ext(kScanF1).Ext(kScanF1); }
// F1, and F1 again in the window of a save that failed; then Esc back to
// the form, Esc there abandons and a key ends the abort window.
void SaveThenAbandon(pc::HeadlessState& s) { s.Ext(kScanF1).Ext(kScanF1).Esc().Esc().Type("k"); }

// The first screen at a wait that shows the text, or nullptr.
const pc::Snapshot* WaitWith(const Outcome& o, const std::string& text) {
  for (const auto& w : o.waits)
    for (int r = 1; r <= w.rows; ++r)
      if (w.Text(r).find(text) != std::string::npos) return &w;
  return nullptr;
}
bool OnAnyWait(const Outcome& o, const std::string& text) { return WaitWith(o, text) != nullptr; }
std::string Expect(bool ok, const std::string& what) { return ok ? "" : what; }
std::string Code(const Outcome& o, int code) {
  return o.code == code ? "" : "exit code " + std::to_string(o.code);
}
std::string Shown(const Outcome& o, const std::string& text) {
  if (auto e = Code(o, 0); !e.empty()) return e;
  if (!OnAnyWait(o, text)) return "\"" + text + "\" not shown";
  return Expect(OnAnyWait(o, "End Of File - Press <Enter>"), "no End Of File");
}
std::string Notice(const Outcome& o) {
  if (auto e = Code(o, 0); !e.empty()) return e;
  return Expect(o.waits.size() == 1 && OnAnyWait(o, "That file does NOT exist!"),
                "not the notice alone");
}
std::string RunError(const Outcome& o, int code) {
  if (auto e = Code(o, code); !e.empty()) return e;
  char want[32];
  std::snprintf(want, sizeof want, "Runtime error %03d at ", code);
  return Expect(o.output.rfind(want, 0) == 0, "report \"" + o.output + "\"");
}
// The file as the editor must leave it after a save: every line of the
// format (settings and trailer) with CR LF,
// setting 1 as read, in its field of 55 cells (the field F1 left).
std::string Saved(const Outcome& o, const std::string& name, std::string first) {
  first = first.substr(0, 55);
  first.resize(55, ' ');
  if (auto e = Code(o, 0); !e.empty()) return e;
  const std::string text = Read(name);
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  if (lines != static_cast<size_t>(kConfigFileLines) || text.size() < 2 || text.substr(text.size() - 2) != "\r\n")
    return std::to_string(lines) + " CR LF lines";
  return Expect(text.compare(0, first.size() + 2, first + "\r\n") == 0,
                "setting 1 is \"" + text.substr(0, text.find("\r\n")) + "\"");
}
// A save that failed: the window said why, the user abandoned, exit 0.
std::string SaveRefused(const Outcome& o, const std::string& window) {
  if (auto e = Code(o, 0); !e.empty()) return e;
  if (!OnAnyWait(o, window)) return "\"" + window + "\" not shown";
  return Expect(OnAnyWait(o, "Aborting Edit and abandoning changes!"), "not abandoned");
}
std::string Unchanged(const std::string& name, const std::string& bytes) {
  if (Read(name) != bytes) return "the old file changed";
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().filename().string()[0] == '.') return "a temporary file was left";
  return "";
}

const std::string kConfig = [] {
  std::string c;
  for (const char* v : {"C:\\LOG.TXT", "C:\\OUT.TXT", "C:\\RIP.TXT", "Board", "Sysop", "1", "2",
                        "3", "Y", "L", "3", "C:\\HDR\\"})
    c += std::string(v) + "\r\n";
  return c;
}();

std::vector<Row> Table() {
  using V = std::vector<std::string>;
  std::vector<Row> rows;
  auto kro = [&](const char* input, const char* expected, std::function<V()> make,
                 std::function<std::string(const Outcome&)> check,
                 std::function<void(pc::HeadlessState&)> keys = Enters,
                 Row::Limit limit = Row::None) {
    rows.push_back({input, expected, false, make, keys, check, limit});
  };
  auto pel = [&](const char* input, const char* expected, std::function<V()> make,
                 std::function<std::string(const Outcome&)> check, Row::Limit limit = Row::None,
                 std::function<void(pc::HeadlessState&)> keys = SaveWithF1) {
    rows.push_back({input, expected, true, make, keys, check, limit});
  };

  kro("binary bytes, NULs and controls (4 KB)", "shown to the end",
      [] { Write("BIN.BBS", "first\r\n" + Binary(4096, false)); return V{"BIN.BBS"}; },
      [](const Outcome& o) { return Shown(o, ""); });
  kro("NUL bytes only (64 KB)", "shown to the end",
      [] { Write("NULS.BBS", std::string(65536, '\0')); return V{"NULS.BBS"}; },
      [](const Outcome& o) { return Shown(o, ""); });
  kro("1 GB bulletin (sparse), stopped at the first pause", "stops at once, never reads it all",
      [] {
        Write("HUGE.BBS", Lines(100));
        EXPECT_EQ(truncate("HUGE.BBS", 1L << 30), 0);
        return V{"HUGE.BBS"};
      },
      [](const Outcome& o) {
        if (auto e = Code(o, 0); !e.empty()) return e;
        if (!OnAnyWait(o, "Stopped at your request")) return std::string("not stopped");
        return Expect(o.seconds < 5, "took " + std::to_string(o.seconds) + " s");
      },
      [](pc::HeadlessState& s) { s.Type("S"); Enters(s); });
  kro("1 GB bulletin (sparse), read to the end", "shown to the end in bounded time",
      [] {
        Write("HUGE.BBS", "top\r\n");
        EXPECT_EQ(truncate("HUGE.BBS", 1L << 30), 0);
        return V{"HUGE.BBS"};
      },
      [](const Outcome& o) {
        if (auto e = Shown(o, "top"); !e.empty()) return e;
        return Expect(o.seconds < 60, "took " + std::to_string(o.seconds) + " s");
      });
  kro("a 10 MB line", "its first 255 characters, then the next line",
      [] { Write("WIDE.BBS", std::string(10 << 20, 'w') + "\r\nafter\r\n"); return V{"WIDE.BBS"}; },
      [](const Outcome& o) {
        if (auto e = Shown(o, "after"); !e.empty()) return e;
        const pc::Snapshot* end = WaitWith(o, "End Of File");
        return Expect(end->Line(4) == std::string(15, 'w') && end->Line(5) == "after",
                      "not cut at 255");
      });
  kro("a file that shrinks while shown", "ends at what it could read, End Of File",
      [] { Write("SHRINK.BBS", Lines(40000)); return V{"SHRINK.BBS"}; },
      [](const Outcome& o) { return Shown(o, "line 1"); },
      [](pc::HeadlessState& s) {
        s.Then([] { EXPECT_EQ(truncate("SHRINK.BBS", 10), 0); });
        Enters(s);
      });
  kro("a directory", "the notice", [] { fs::create_directory("SUBDIR"); return V{"SUBDIR"}; },
      Notice);
  kro("a device (/dev/zero)", "the notice, at once", [] { return V{"/dev/zero"}; }, Notice);
  kro("a pipe (/dev/fd/N, as kro <(cmd) gives)", "shown to the end",
      [] {
        int fds[2];
        if (pipe(fds) != 0) return V{};
        const std::string text = "through a pipe\r\n";
        if (write(fds[1], text.data(), text.size()) < 0) return V{};
        close(fds[1]);
        return V{"/dev/fd/" + std::to_string(fds[0])};
      },
      [](const Outcome& o) { return Shown(o, "through a pipe"); });
  kro("a named pipe with no writer", "read as empty: End Of File",
      [] { mkfifo("FIFO.BBS", 0644); return V{"FIFO.BBS"}; },
      [](const Outcome& o) { return Shown(o, ""); });
  kro("an unreadable file (mode 000, ordinary user)", "the notice",
      [] { Write("SECRET.BBS", "hidden\r\n"); chmod("SECRET.BBS", 0); return V{"SECRET.BBS"}; },
      Notice, Enters, Row::Nobody);
  kro("a file whose reads fail (/proc/self/mem)", "run-time error 100",
      [] { return V{"/proc/self/mem"}; }, [](const Outcome& o) { return RunError(o, 100); });
  kro("a file name with blanks", "shown",
      [] { Write("my bulletin.bbs", "blanks\r\n"); return V{"my bulletin.bbs"}; },
      [](const Outcome& o) { return Shown(o, "blanks"); });
  kro("a file name in UTF-8", "shown",
      [] { Write("b\xc3\xbcllet\xc3\xadn.bbs", "utf-8\r\n"); return V{"b\xc3\xbcllet\xc3\xadn.bbs"}; },
      [](const Outcome& o) { return Shown(o, "utf-8"); });
  kro("a file name with control characters", "shown",
      [] { Write("a\tb\x01" "c.bbs", "controls\r\n"); return V{"a\tb\x01" "c.bbs"}; },
      [](const Outcome& o) { return Shown(o, "controls"); });

  pel("configuration file with NULs", "saved: every line with CR LF, NULs kept",
      [] { Write("NUL.CFG", std::string("a\0b", 3) + "\r\n" + std::string(40, '\0')); return V{"nul.cfg"}; },
      [](const Outcome& o) { return Saved(o, "NUL.CFG", std::string("a\0b", 3)); });
  pel("configuration file of very long lines (10 KB each)", "saved: every line, settings cut",
      [] {
        std::string c;
        for (int i = 0; i < 14; ++i) c += std::string(10000, 'L') + "\r\n";
        Write("LONG.CFG", c);
        return V{"long.cfg"};
      },
      [](const Outcome& o) { return Saved(o, "LONG.CFG", std::string(80, 'L')); });
  pel("configuration file with no line ends", "saved: setting 1 from the first characters",
      [] { Write("ONE.CFG", std::string(300, 'x')); return V{"one.cfg"}; },
      [](const Outcome& o) { return Saved(o, "ONE.CFG", std::string(80, 'x')); });
  pel("binary configuration file", "saved: every line with CR LF",
      [] { Write("BIN.CFG", Binary(2000, true)); return V{"bin.cfg"}; },
      [](const Outcome& o) {
        const std::string b = Binary(2000, true);
        return Saved(o, "BIN.CFG", b.substr(0, std::min(b.find_first_of("\r\n\x1a"), size_t{80})));
      });
  pel("configuration file with LF line ends", "saved: setting 1 is line 1, CR LF written",
      [] { Write("LF.CFG", "first\nsecond\n"); return V{"lf.cfg"}; },
      [](const Outcome& o) { return Saved(o, "LF.CFG", "first"); });
  pel("configuration file named with a leading dot", "loaded and saved, not blanked",
      [] { Write(".stats.cfg", kConfig); return V{".stats.cfg"}; },
      [](const Outcome& o) {
        if (OnAnyWait(o, "DOES NOT exist")) return std::string("announced as a new file");
        return Saved(o, ".stats.cfg", "C:\\LOG.TXT");
      });
  pel("a new file in a read-only directory (ordinary user)", "told at start and at F1, nothing made",
      [] { fs::create_directory("RO"); chmod("RO", 0555); return V{"RO/NEW.CFG"}; },
      [](const Outcome& o) {
        if (!OnAnyWait(o, "It cannot be saved as named: permission denied.")) return std::string("not told at start");
        if (auto e = SaveRefused(o, "Cannot save RO/NEW.CFG: permission denied"); !e.empty()) return e;
        return Expect(fs::is_empty("RO"), "something was made");
      },
      Row::Nobody, SaveThenAbandon);
  pel("a read-only directory made writable while the failure shows", "F1 again saves the values typed",
      [] {
        fs::create_directory("RO");
        chmod("RO", 0555);
        if (geteuid() == 0 && chown("RO", 65534, 65534) != 0) return V{};
        return V{"RO/NEW.CFG"};
      },
      [](const Outcome& o) {
        if (!OnAnyWait(o, "Cannot save RO/NEW.CFG: permission denied")) return std::string("no window");
        return Saved(o, "RO/NEW.CFG", "TYPED");
      },
      Row::Nobody,
      [](pc::HeadlessState& s) {
        s.Ext(kScanF1).Type("typed").Ext(kScanF1).Then([] { chmod("RO", 0755); }).Ext(kScanF1);
      });
  pel("a read-only configuration file (ordinary user)", "the reason shown, file unchanged",
      [] { Write("RO.CFG", kConfig); chmod("RO.CFG", 0444); return V{"ro.cfg"}; },
      [](const Outcome& o) {
        if (auto e = SaveRefused(o, "Cannot save RO.CFG: the file is read-only"); !e.empty()) return e;
        return Unchanged("RO.CFG", kConfig);
      },
      Row::Nobody, SaveThenAbandon);
  pel("a full disk", "the reason shown, the old file unchanged",
      [] { Write("FULL.CFG", kConfig); return V{"full.cfg"}; },
      [](const Outcome& o) {
        // A small file system is full; a file-size limit stands in for one.
        if (SaveRefused(o, "Cannot save FULL.CFG: disk full") != "" &&
            SaveRefused(o, "Cannot save FULL.CFG: file too large") != "")
          return SaveRefused(o, "Cannot save FULL.CFG: disk full");
        return Unchanged("FULL.CFG", kConfig);
      },
      Row::SmallDisk, SaveThenAbandon);
  pel("a directory as the configuration file", "the reason shown, the directory untouched",
      [] { fs::create_directory("DIR.CFG"); return V{"dir.cfg"}; },
      [](const Outcome& o) {
        if (auto e = SaveRefused(o, "Cannot save DIR.CFG: it is a directory"); !e.empty()) return e;
        return Expect(fs::is_directory("DIR.CFG") && fs::is_empty("DIR.CFG"), "directory changed");
      },
      Row::None, SaveThenAbandon);
  pel("a configuration file whose reads fail (/proc/self/mem)", "run-time error 100: not a save",
      [] { return V{"/proc/self/mem"}; }, [](const Outcome& o) { return RunError(o, 100); });
  pel("a missing directory", "told at start and at F1, nothing made",
      [] { return V{"nowhere/new.cfg"}; },
      [](const Outcome& o) {
        if (!OnAnyWait(o, "It cannot be saved as named: no such directory.")) return std::string("not told at start");
        if (auto e = SaveRefused(o, "Cannot save NOWHERE/NEW.CFG: no such directory"); !e.empty()) return e;
        return Expect(!fs::exists("nowhere") && !fs::exists("NOWHERE"), "something was made");
      },
      Row::None, SaveThenAbandon);
  return rows;
}

// Drops root's rights for the rest of the child, so permissions count.
bool BecomeNobody() {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

// A directory on a file system that is full at once: a small tmpfs in a
// mount namespace of the child's own, or else a file-size limit of one
// block, which fails the write the same way.
std::string FillDisk(const std::string& config) {
  if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
    fs::create_directory("small");
    // One page: the old file fills it.
    if (mount("tmpfs", "small", "tmpfs", 0, "size=4k") == 0 && chdir("small") == 0) {
      Write("FULL.CFG", config);
      return "tmpfs";
    }
  }
  rlimit limit{512, 512};
  setrlimit(RLIMIT_FSIZE, &limit);
  return "file-size limit";
}

// Runs one row in a child process; "" or what differs.
std::string RunRow(const Row& row, const fs::path& dir) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::string result;
    if (chdir(dir.c_str()) != 0) result = "no scratch directory";
    std::vector<std::string> args = row.make();
    if (row.limit == Row::Nobody && !BecomeNobody()) result = "cannot drop root's rights";
    if (row.limit == Row::SmallDisk) std::fprintf(stderr, "full disk: %s\n", FillDisk(kConfig).c_str());
    // The report of a run-time error goes to standard output: catch it.
    int report[2];
    if (pipe(report) != 0) result = "no pipe";
    fcntl(report[0], F_SETFL, O_NONBLOCK);
    dup2(report[1], 1);
    if (result.empty()) {
      Outcome o;
      auto s = std::make_shared<pc::HeadlessState>();
      row.keys(*s);
      s->onWait = [&o](const pc::Snapshot& snap) { o.waits.push_back(snap); };
      ViewerResetState();
      EditorResetState();
      const auto start = std::chrono::steady_clock::now();
      o.code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), args,
                          row.editor ? EditorMain : ViewerMain);
      o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      s->onWait = nullptr;
      o.final = s->finalScreen;
      char buffer[512];
      ssize_t n = read(report[0], buffer, sizeof buffer);
      if (n > 0) o.output.assign(buffer, static_cast<size_t>(n));
      while (!o.output.empty() && o.output.back() == '\n') o.output.pop_back();
      result = row.check(o);
    }
    if (write(out[1], result.data(), result.size()) < 0) _exit(2);
    _exit(0);
  }
  close(out[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the run itself failed (status " + std::to_string(status) + ")";
  return result;
}

// The row's input as a test name: letters and digits, runs of anything
// else as one "_", after the program's name.
std::string RowName(const testing::TestParamInfo<Row>& info) {
  std::string name = info.param.editor ? "peltravo_" : "kro_";
  for (const char* p = info.param.input; *p; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p)))
      name += *p;
    else if (name.back() != '_')
      name += '_';
  }
  while (name.back() == '_') name.pop_back();
  return name;
}

// What ctest and the failure messages show for a row.
void PrintTo(const Row& row, std::ostream* os) { *os << '"' << row.input << '"'; }

class BadInput : public testing::TestWithParam<Row> {};

TEST_P(BadInput, HasItsOutcome) {
  const Row& row = GetParam();
  std::string base = (fs::temp_directory_path() / "badinput-XXXXXX").string();
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  chmod(base.c_str(), 0777);  // the rows that drop root's rights work in it too
  const std::string result = RunRow(row, base);
  EXPECT_EQ(result, "") << row.input << ": expected " << row.expected;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(base, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(base, ec);
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, testing::ValuesIn(Table()), RowName);

}  // namespace
