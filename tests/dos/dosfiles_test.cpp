// The DOS file rules over fixture directories built under /tmp: 8.3 names
// and aliases, wildcard matching, attributes and masks, name resolution with
// case and padding, error codes, the line-reading rules, path expansion and
// splitting, pipes and devices, and saves that replace a file only once the
// new one is complete. Checks that need an ordinary user (permissions mean
// nothing to root) run in a child process that gives up root first.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "console/dos/dosfiles.h"
#include "console/dos/dosnames.h"
#include "console/runtime.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory /tmp/dfXXXXXX (a valid 8.3 name, so its DOS form is
// just the name upper-cased), removed with everything in it.
struct TempDir {
  std::string path;
  explicit TempDir(const std::string& under = "/tmp") {
    std::string tmpl = under + "/dfXXXXXX";
    char* p = mkdtemp(tmpl.data());
    if (!p) std::abort();
    char* real = realpath(p, nullptr);
    path = real;
    free(real);
  }
  ~TempDir() {
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec))
      if (e.is_directory(ec) && !e.is_symlink(ec)) chmod(e.path().c_str(), 0755);
    chmod(path.c_str(), 0755);
    for (auto& e : fs::recursive_directory_iterator(path, ec))
      if (e.is_directory(ec) && !e.is_symlink(ec)) chmod(e.path().c_str(), 0755);
    fs::remove_all(path, ec);
  }
  std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }
  // The directory in DOS form.
  std::string Dos() const {
    std::string d = "C:" + path;
    for (char& c : d) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return d;
  }
};

struct InDirectory {
  std::string saved;
  explicit InDirectory(const std::string& dir) : saved(fs::current_path()) {
    if (chdir(dir.c_str()) != 0) std::abort();
  }
  ~InDirectory() {
    if (chdir(saved.c_str()) != 0) std::abort();
  }
};

void Put(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> HostNames(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The run-time error a call ends the program with, 0 when it returns.
int RunErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramExit& e) {
    return e.code;
  }
  return 0;
}

struct Listed {
  std::string name;
  int attr;
  bool operator==(const Listed&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Listed& l) { return o << l.name << "/" << l.attr; }

std::vector<Listed> Search(const std::string& pattern, uint8_t mask,
                           AttributeMatch match = AttributeMatch::Dos) {
  std::vector<Listed> out;
  DirEntry e;
  for (FindFirstEntry(pattern, mask, e, match); SearchError == 0; FindNextEntry(e))
    out.push_back({e.Name, e.Attr});
  return out;
}

// All lines of a file by the viewer's loop: read while not at the end.
std::vector<std::string> Lines(const std::string& path, int max) {
  TextFile f;
  EXPECT_EQ(TryOpenTextFile(f, path), 0) << path;
  std::vector<std::string> lines;
  while (!TextFileAtEnd(f) && lines.size() < 100) lines.push_back(ReadTextLine(f, max));
  EXPECT_EQ(ReadTextLine(f, max), "");  // at the end, or held at a Ctrl-Z
  CloseTextFile(f);
  return lines;
}

std::string ContentsOf(const std::string& dosName) {
  TextFile f;
  int err = TryOpenTextFile(f, dosName);
  if (err) return "error " + std::to_string(err);
  std::string line = ReadTextLine(f, 255);
  CloseTextFile(f);
  return line;
}

// Runs `checks` in a child process as the unprivileged user "nobody" when
// the tests run as root; each string it returns is a failure.
void AsOrdinaryUser(const std::function<std::vector<std::string>()>& checks) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    std::string report;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      report = "cannot give up root\n";
    if (report.empty())
      for (auto& failure : checks()) report += failure + "\n";
    ssize_t ignored = write(fds[1], report.data(), report.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended abnormally";
  EXPECT_EQ(report, "");
}

#define CHECK(failures, cond)                                                           \
  do {                                                                                  \
    if (!(cond)) (failures).push_back(std::string(__FILE__ ":") + std::to_string(__LINE__) + ": " #cond); \
  } while (0)

// ---- names ------------------------------------------------------------------

TEST(DosNames, WildcardsMatchAsEightPlusThree) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"README.TXT", "*.*", true},     {"README", "*.*", true},
      {"README", "*", true},           {"README.TXT", "*", false},  // "*" is "*." as in DOS
      {"README", "*.", true},          {"README.TXT", "*.TXT", true},
      {"README.TXT", "R*.T?T", true},  {"README.TXT", "READ?.TXT", false},
      {"A.TXT", "?.TXT", true},        {"AB.TXT", "?.TXT", false},
      {"README.TXT", "*E.TXT", true},  // what follows "*" in its part is ignored
      {"README.TXT", "README  .TXT", true}, {"NOTES", "NOTES       ", true},
      {"WELCOM~1.ANS", "*.ANS", true}, {"INDEX~1.HTM", "*.HTML", true},  // parts cut to 8 + 3
      {"LONGFILE.TXT", "LONGFILENAME.TXT", true},
      {"README.TXT", "readme.txt", true}, {"README.TXT", "README.TX", false},
      {".", "*.*", true},              {"..", "*", true},
      {".", "*.ANS", false},           {"..", "?", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(DosNames, AliasesDependOnlyOnTheSortedHostNames) {
  struct Case {
    std::vector<std::string> host;
    std::vector<std::string> dos;
  } cases[] = {
      {{"README.TXT", "readme.txt"}, {"README.TXT", "README~1.TXT"}},
      {{"readme.txt"}, {"README.TXT"}},
      {{"Welcome back.ans", "Welcome to the BBS.ans"}, {"WELCOM~1.ANS", "WELCOM~2.ANS"}},
      {{"  ", ".profile", "NAME.", "a.b.c", "caf\xc3\xa9.txt", "x+y;z.txt"},
       {"~1", "PROFIL~1", "NAME~1", "AB~1.C", "CAF_~1.TXT", "X_Y_Z~1.TXT"}},
      {{"README~1.TXT", "readme_file.txt"}, {"README~1.TXT", "README~2.TXT"}},  // a real name is never taken
      {{"index.html"}, {"INDEX~1.HTM"}},
      // Byte order puts the blank before the dot: a second file renumbers the first.
      {{"welcome screen two.ans", "welcome screen.ans"}, {"WELCOM~1.ANS", "WELCOM~2.ANS"}},
      {{"~", "~.TXT"}, {"~~1", "~.TXT"}},  // "~" alone is the home directory in a DOS name
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.host));
    auto sorted = c.host;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, c.host);
    EXPECT_EQ(dosfs::AssignDosNames(c.host), c.dos);
  }
  // Many names with one stem: the tail grows and the stem shrinks to fit 8.
  std::vector<std::string> many;
  for (int i = 1; i <= 12; ++i) many.push_back("longname" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt");
  auto dos = dosfs::AssignDosNames(many);
  EXPECT_EQ(dos[0], "LONGNA~1.TXT");
  EXPECT_EQ(dos[8], "LONGNA~9.TXT");
  EXPECT_EQ(dos[9], "LONGN~10.TXT");
  EXPECT_EQ(dos[11], "LONGN~12.TXT");
}

TEST(DosNames, SplitPathCutsDirectoryNameAndExtension) {
  struct Case {
    std::string path, dir, name, ext;
  } cases[] = {
      {"C:\\BBS\\README.TXT", "C:\\BBS\\", "README", ".TXT"},
      {"C:\\BBS\\*.*", "C:\\BBS\\", "*", ".*"},
      {"C:README.TXT", "C:", "README", ".TXT"},
      {"README  .TXT", "", "README  ", ".TXT"},
      {"NOTES       ", "", "NOTES   ", ""},
      {"C:\\BBS\\LONGFILENAME.TEXT", "C:\\BBS\\", "LONGFILE", ".TEX"},
      {"C:\\A.B\\NAME.X.Y", "C:\\A.B\\", "NAME", ".X.Y"},
      {"C:\\BBS\\", "C:\\BBS\\", "", ""},
      {"C:/BBS/X.TXT", "C:/BBS/", "X", ".TXT"},
      {"C:\\" + std::string(70, 'D') + "\\X.TXT", "C:\\" + std::string(64, 'D'), "X", ".TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.Dir, c.dir) << c.path;
    EXPECT_EQ(p.Name, c.name) << c.path;
    EXPECT_EQ(p.Ext, c.ext) << c.path;
  }
}

// ---- a directory of awkward names ---------------------------------------------

class DosFixture : public ::testing::Test {
 protected:
  TempDir t;
  void SetUp() override {
    Put(t / "readme.txt", "lower");
    Put(t / "README.TXT", "upper");
    Put(t / "Welcome to the BBS.ans", "welcome");
    Put(t / "notes", "notes");
    Put(t / ".hidden", "hidden");
    Put(t / "LONGFILENAME.TXT", "long");
    Put(t / "a.b.c", "dots");
    fs::create_directory(t / "sub");
    Put(t / "sub/inner.txt", "inner");
    fs::create_directory(t / "My Stuff");
    Put(t / "My Stuff/deep file.txt", "deep");
    ASSERT_EQ(mkfifo((t / "pipe").c_str(), 0644), 0);
    fs::create_symlink("loop", t / "loop");
    fs::create_symlink("nowhere", t / "dangling");
  }
};

TEST_F(DosFixture, ListingShowsEveryEntryByItsDosName) {
  const std::vector<Listed> all = {
      {".", 16},         {"..", 16},          {"AB~1.C", 32},     {"DANGLING", 4},
      {"HIDDEN~1", 34},  {"LONGFI~1.TXT", 32}, {"LOOP", 4},        {"MYSTUF~1", 16},
      {"NOTES", 32},     {"PIPE", 4},         {"README.TXT", 32}, {"README~1.TXT", 32},
      {"SUB", 16},       {"WELCOM~1.ANS", 32},
  };
  EXPECT_EQ(Search(t / "*.*", 0x37), all);
  auto only = [&](std::function<bool(const Listed&)> keep) {
    std::vector<Listed> out;
    for (auto& l : all)
      if (keep(l)) out.push_back(l);
    return out;
  };
  // Ordinary files always; hidden, system and directories only by the mask.
  EXPECT_EQ(Search(t / "*.*", 0), only([](auto& l) { return (l.attr & 0x16) == 0; }));
  EXPECT_EQ(Search(t / "*.*", 16), only([](auto& l) { return (l.attr & 0x06) == 0; }));
  EXPECT_EQ(Search(t / "*.*", 2), only([](auto& l) { return (l.attr & 0x14) == 0; }));
  EXPECT_EQ(Search(t.Dos() + "\\README*.T?T", 32), (std::vector<Listed>{{"README.TXT", 32}, {"README~1.TXT", 32}}));
  EXPECT_EQ(Search(t / "*", 16), (std::vector<Listed>{{".", 16}, {"..", 16}, {"MYSTUF~1", 16},
                                                      {"NOTES", 32}, {"SUB", 16}}));
  EXPECT_EQ(Search(t / "*.*", 16, AttributeMatch::Exactly), only([](auto& l) { return l.attr == 16; }));
  EXPECT_EQ(Search(t / "*.*", 32, AttributeMatch::Exactly), only([](auto& l) { return l.attr == 32; }));
  // Every name listed opens the file it stands for.
  for (auto& l : Search(t / "*.*", 0x37)) {
    if (l.attr & 0x14) continue;
    std::string host;
    int err = 0;
    host = HostPathOf(t.Dos() + "\\" + l.name, err);
    EXPECT_EQ(err, 0) << l.name;
    EXPECT_EQ(ContentsOf(t.Dos() + "\\" + l.name), Contents(host)) << l.name;
  }
}

TEST_F(DosFixture, NamesResolveByCasePaddingAliasAndHostName) {
  struct Case {
    std::string name, contents;
  } cases[] = {
      {"README.TXT", "upper"},
      {"readme.txt", "lower"},     // the exact host name first
      {"Readme.Txt", "upper"},     // then the DOS name
      {"README~1.TXT", "lower"},
      {"README  .TXT", "upper"},   // the picker's padded form
      {"NOTES       ", "notes"},
      {"notes", "notes"},
      {"WELCOM~1.ANS", "welcome"},
      {"Welcome to the BBS.ans", "welcome"},
      {"WELCOME TO THE BBS.ANS", "welcome"},  // a host name without regard to case
      {"LONGFI~1.TXT", "long"},
      {"AB~1.C", "dots"},
      {"HIDDEN~1", "hidden"},
      {"SUB\\INNER.TXT", "inner"},
      {"sub/inner.txt", "inner"},
      {"MYSTUF~1\\DEEPFI~1.TXT", "deep"},
      {"My Stuff/deep file.txt", "deep"},
      {"MY STUFF\\..\\SUB\\.\\INNER.TXT", "inner"},
      {"nosuch\\..\\notes", "notes"},  // ".." is applied to the names, as DOS does
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(ContentsOf(t / c.name), c.contents) << c.name;
    EXPECT_EQ(ContentsOf(t.Dos() + "\\" + c.name), c.contents) << c.name;
    InDirectory here(t.path);
    EXPECT_EQ(ContentsOf(c.name), c.contents) << c.name;
  }
  int err = -1;
  EXPECT_EQ(HostPathOf(t.Dos() + "\\MYSTUF~1\\DEEPFI~1.TXT", err), t / "My Stuff/deep file.txt");
  EXPECT_EQ(err, 0);
  EXPECT_EQ(HostPathOf(t.Dos() + "\\MYSTUF~1\\", err), t / "My Stuff");
}

TEST_F(DosFixture, ExactSearchesFindOneEntryByItsName) {
  struct Case {
    std::string name;
    uint8_t mask;
    int error;
    std::string found;
  } cases[] = {
      {"README  .TXT", 32, 0, "README.TXT"},
      {"readme.txt", 32, 0, "README~1.TXT"},
      {"Welcome to the BBS.ans", 32, 0, "WELCOM~1.ANS"},
      {"NOTES       ", 32, 0, "NOTES"},
      {"SUB", 16, 0, "SUB"},
      {"SUB", 32, 2, ""},  // a directory is not a file
      {".hidden", 32, 2, ""},
      {".hidden", 2, 0, "HIDDEN~1"},
      {"pipe", 32, 2, ""},
      {"NOSUCH.TXT", 32, 2, ""},
      {"*.XYZ", 32, 18, ""},
      {"NOSUCH\\*.*", 16, 3, ""},
      {"S*\\*.*", 16, 3, ""},
      {"NOTES\\*.*", 16, 3, ""},
      {"", 16, 2, ""},
      // A pattern DOS could not hold is matched against the host names.
      {"Welcome to*", 32, 0, "WELCOM~1.ANS"},
      {"welcome TO the bbs.*", 32, 0, "WELCOM~1.ANS"},
      {"a.*.c", 32, 0, "AB~1.C"},
      {"*.b.?", 32, 0, "AB~1.C"},
      {"longfilename.t*", 32, 0, "LONGFI~1.TXT"},
      {"My Stuff*", 16, 0, "MYSTUF~1"},
      {"My Stuff*", 32, 18, ""},
      {".h*", 2, 0, "HIDDEN~1"},
      {".h*", 32, 18, ""},
      {"Welcome*.ans", 32, 18, ""},  // an 8.3 mask: only the DOS names are matched
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    DirEntry e;
    FindFirstEntry(t.Dos() + "\\" + c.name, c.mask, e);
    EXPECT_EQ(SearchError, c.error) << c.name;
    if (SearchError == 0) {
      EXPECT_EQ(e.Name, c.found) << c.name;
      FindNextEntry(e);
      EXPECT_EQ(SearchError, 18) << c.name;
      FindNextEntry(e);
      EXPECT_EQ(SearchError, 18) << c.name;
    }
  }
  DirEntry e;
  FindFirstEntry("D:\\*.*", 16, e);
  EXPECT_EQ(SearchError, 3);
  FindNextEntry(e);
  EXPECT_EQ(SearchError, 18);
}

TEST_F(DosFixture, OpenErrorsAreDosCodes) {
  struct Case {
    std::string name;
    int error;
  } cases[] = {
      {"NOSUCH.TXT", 2}, {"DANGLING", 2},   {"*.TXT", 2},          {"README.T?T", 2},
      {"NOSUCH\\X.TXT", 3}, {"S?B\\INNER.TXT", 3}, {"NOTES\\X", 3}, {"LOOP", 3},
      {"SUB", 5},        {"SUB\\", 5},     {".", 5},              {"..", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    TextFile f;
    EXPECT_EQ(TryOpenTextFile(f, t.Dos() + "\\" + c.name), c.error) << c.name;
    EXPECT_EQ(f.fd, -1);
  }
  struct Host {
    const char* name;
    int error;
  } host[] = {{"D:\\README.TXT", 3}, {"a:x", 3}, {"/dev/zero", 5}, {"/dev/null", 5}, {"C:\\DEV\\TTY", 5}};
  for (const auto& c : host) {
    TextFile f;
    EXPECT_EQ(TryOpenTextFile(f, c.name), c.error) << c.name;
  }
  TextFile f;
  EXPECT_EQ(RunErrorOf([&] { OpenTextFile(f, t / "NOSUCH.TXT"); }), 2);
  EXPECT_EQ(RunErrorOf([&] { ReadTextLine(f, 80); }), 103);
  OpenTextFile(f, t / "notes");
  EXPECT_EQ(RunErrorOf([&] { WriteText(f, "x"); }), 105);
  CloseTextFile(f);
  CloseTextFile(f);  // closing twice does nothing
}

// What a run-time error of a file says on standard error once the terminal
// is back: the host file (the name given, where it leads to none) and why,
// in the host's words.
std::string HostWordsOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramExit& e) {
    return std::to_string(e.code) + " " + e.hostFile + ": " + e.hostReason;
  }
  return "no error";
}

TEST_F(DosFixture, RunTimeErrorsOfFilesNameTheHostFileAndTheReason) {
  struct Case {
    std::string name, words;
  } cases[] = {
      {t / "nosuch.txt", "2 " + t.path + "/nosuch.txt: No such file or directory"},
      {t / "nosuch/x.txt", "3 " + t / "nosuch/x.txt: No such file or directory"},
      {t / "SUB", "5 " + t.path + "/sub: Is a directory"},
      {"/dev/null", "5 /dev/null: not a file or a pipe"},
  };
  for (const Case& c : cases) {
    TextFile f;
    EXPECT_EQ(HostWordsOf([&] { OpenTextFile(f, c.name); }), c.words) << c.name;
  }
  // A read that fails: /proc/self/mem at its start is unmapped memory.
  TextFile f;
  OpenTextFile(f, "/proc/self/mem");
  EXPECT_EQ(HostWordsOf([&] { ReadTextLine(f, 255); }), "100 /proc/self/mem: Input/output error");
  // A file the user may not read, as an ordinary user meets it.
  Put(t / "secret.cfg", "x");
  chmod((t / "secret.cfg").c_str(), 0600);
  chmod(t.path.c_str(), 0755);
  const std::string want = "5 " + t.path + "/secret.cfg: Permission denied";
  AsOrdinaryUser([&] {
    std::vector<std::string> failures;
    TextFile g;
    const std::string got = HostWordsOf([&] { OpenTextFile(g, t / "SECRET.CFG"); });
    if (got != want) failures.push_back(got);
    return failures;
  });
}

TEST_F(DosFixture, PipesOpenAndANamedPipeWithoutWriterReadsEmpty) {
  TextFile f;
  ASSERT_EQ(TryOpenTextFile(f, t / "PIPE"), 0);  // must not wait for a writer
  EXPECT_TRUE(TextFileAtEnd(f));
  CloseTextFile(f);
  for (std::string dir : {"/dev/fd/", "/proc/self/fd/"}) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::string text = "HELLO\r\nWORLD";
    ASSERT_EQ(write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(p[1]);
    std::string name = dir + std::to_string(p[0]);
    ASSERT_EQ(TryOpenTextFile(f, name), 0) << name;
    EXPECT_EQ(ReadTextLine(f, 255), "HELLO");
    EXPECT_EQ(ReadTextLine(f, 255), "WORLD");
    EXPECT_TRUE(TextFileAtEnd(f));
    CloseTextFile(f);
    close(p[0]);
  }
}

TEST_F(DosFixture, EntriesCarryPackedTimeAndSize) {
  struct tm when {};
  when.tm_year = 2021 - 1900, when.tm_mon = 5, when.tm_mday = 15;
  when.tm_hour = 13, when.tm_min = 45, when.tm_sec = 31;
  when.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (t / "notes").c_str(), times, 0), 0);
  DirEntry e;
  FindFirstEntry(t / "NOTES", 32, e);
  ASSERT_EQ(SearchError, 0);
  EXPECT_EQ(e.Time, (41u << 25) | (6u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 15u);
  EXPECT_EQ(e.Size, 5u);
  times[0].tv_sec = times[1].tv_sec = 86400 * 365;  // 1971
  ASSERT_EQ(utimensat(AT_FDCWD, (t / "notes").c_str(), times, 0), 0);
  FindFirstEntry(t / "NOTES", 32, e);
  EXPECT_EQ(e.Time, (1u << 21) | (1u << 16));  // 1 January 1980
}

TEST(DosSearch, TheRootHasNoDotEntries) {
  auto root = Search("C:\\*.*", 0x37);
  ASSERT_FALSE(root.empty());
  for (auto& l : root) EXPECT_TRUE(l.name != "." && l.name != "..");
  EXPECT_NE(std::find(root.begin(), root.end(), Listed{"TMP", 16}), root.end());
  auto tmp = Search("/tmp/*.*", 16);
  ASSERT_GE(tmp.size(), 2u);
  EXPECT_EQ(tmp[0], (Listed{".", 16}));
  EXPECT_EQ(tmp[1], (Listed{"..", 16}));
}

// ---- the current directory and path expansion --------------------------------

TEST_F(DosFixture, ExpandPathUsesTheCurrentDirectoryInDosForm) {
  fs::create_directories(t / "My Stuff/Long Directory Name");
  Put(t / "My Stuff/Long Directory Name/here.txt", "here");
  InDirectory here(t / "My Stuff/Long Directory Name");
  const std::string d = t.Dos() + "\\MYSTUF~1\\LONGDI~1";
  EXPECT_EQ(CurrentDosDirectory(), d);
  struct Case {
    std::string name, expanded;
  } cases[] = {
      {"", d},
      {"C:", d},
      {"*.*", d + "\\*.*"},
      {"here.txt", d + "\\HERE.TXT"},
      {"./x", d + "\\X"},
      {"a//b", d + "\\A\\B"},
      {"..\\x.txt", t.Dos() + "\\MYSTUF~1\\X.TXT"},
      {"c:\\bbs\\.\\sub\\..\\file.txt", "C:\\BBS\\FILE.TXT"},
      {"/home/u/Welcome.ans", "C:\\HOME\\U\\WELCOME.ANS"},
      {"C:\\BBS\\SUB\\", "C:\\BBS\\SUB\\"},
      {"C:\\BBS\\SUB\\..\\", "C:\\BBS\\"},
      {"C:\\BBS\\.", "C:\\BBS"},
      {"C:\\..\\..", "C:\\"},
      {"\\", "C:\\"},
      {"C:\\BBS\\README  .TXT", "C:\\BBS\\README  .TXT"},
      {"d:foo", "D:\\FOO"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandPath(c.name), c.expanded) << c.name;
  // What ExpandPath gives opens again, through the aliases.
  EXPECT_EQ(ContentsOf(ExpandPath("here.txt")), "here");
  EXPECT_EQ(ContentsOf(ExpandPath("..\\deep file.txt")), "deep");
  int err = -1;
  EXPECT_EQ(HostPathOf(CurrentDosDirectory(), err), t / "My Stuff/Long Directory Name");
  EXPECT_EQ(err, 0);
  // A path longer than DOS allowed is not cut and still opens.
  std::string deep = t.path;
  for (int i = 0; i < 12; ++i) deep += "/level" + std::to_string(i);
  fs::create_directories(deep);
  Put(deep + "/end.txt", "end");
  std::string dosDeep = ExpandPath(deep + "/end.txt");
  EXPECT_GT(dosDeep.size(), 79u);
  EXPECT_EQ(ContentsOf(dosDeep), "end");
}

// A backslash is an ordinary character of a host name: a current directory
// named "bs\dir" is one component, shown by its alias, and relative names
// in it open, list and save its own files.
TEST_F(DosFixture, HostNamesWithABackslashAreOneComponent) {
  fs::create_directories(t / "bs\\dir");
  Put(t / "bs\\dir/T.BBS", "bulletin");
  Put(t / "bs\\dir/a\\b.txt", "slash");
  InDirectory here(t / "bs\\dir");
  const std::string d = t.Dos() + "\\BS_DIR~1";
  EXPECT_EQ(CurrentDosDirectory(), d);
  EXPECT_EQ(ExpandPath("T.BBS"), d + "\\T.BBS");
  for (std::string name : {"T.BBS", "t.bbs", "..\\BS_DIR~1\\T.BBS", "C:T.BBS"})
    EXPECT_EQ(ContentsOf(name), "bulletin") << name;
  EXPECT_EQ(ContentsOf(ExpandPath("T.BBS")), "bulletin");
  EXPECT_EQ(ContentsOf("A_B~1.TXT"), "slash");
  EXPECT_EQ(Search("*.*", 0), (std::vector<Listed>{{"A_B~1.TXT", 32}, {"T.BBS", 32}}));
  for (std::string name : {"T.BBS", "NEW.CFG"}) {
    TextFile f;
    CreateTextFile(f, name);
    WriteTextLine(f, "saved");
    CloseTextFile(f);
    EXPECT_EQ(Contents(t / ("bs\\dir/" + name)), "saved\r\n") << name;
  }
}

// "~" alone or before a separator is the home directory, as in a shell.
TEST_F(DosFixture, ATildeStandsForTheHomeDirectory) {
  const char* was = std::getenv("HOME");
  const std::string saved = was ? was : "";
  setenv("HOME", (t / "My Stuff").c_str(), 1);
  const std::string home = t.Dos() + "\\MYSTUF~1";
  EXPECT_EQ(ExpandPath("~"), home);
  EXPECT_EQ(ExpandPath("~/x.txt"), home + "\\X.TXT");
  EXPECT_EQ(ExpandPath("~\\"), home + "\\");
  EXPECT_EQ(ContentsOf("~/deep file.txt"), "deep");
  EXPECT_EQ(ContentsOf("~\\DEEPFI~1.TXT"), "deep");
  EXPECT_EQ(ContentsOf(ExpandPath("~/deep file.txt")), "deep");
  {
    InDirectory here(t.path);
    EXPECT_EQ(ExpandPath("~x"), t.Dos() + "\\~X");  // a name that only begins with "~"
    // A file named "~" is listed under an alias, which finds it.
    Put(t / "~", "tilde");
    EXPECT_EQ(Search("~*", 0), (std::vector<Listed>{{"~~1", 32}}));
    EXPECT_EQ(ContentsOf("~~1"), "tilde");
    EXPECT_EQ(ContentsOf(".\\~"), "tilde");
  }
  if (was)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

// ---- reading lines ----------------------------------------------------------

TEST(TextFiles, LinesFollowTheDosRules) {
  TempDir t;
  const std::string a300(300, 'a');
  struct Case {
    std::string bytes;
    int max;
    std::vector<std::string> lines;
  } cases[] = {
      {std::string("A\nB\r\n"), 255, {"A\nB"}},  // an LF alone is ordinary
      {"ONE\r\nTWO\r\n", 255, {"ONE", "TWO"}},
      {"ONE\rTWO", 255, {"ONE", "TWO"}},
      {"ONE\r\n\nTWO", 255, {"ONE", "\nTWO"}},  // one LF after the CR, no more
      {"A\r\r\nB", 255, {"A", "", "B"}},
      {"\r\n\r\n", 255, {"", ""}},
      {"LAST", 255, {"LAST"}},
      {"", 255, {}},
      {"\x1AHIDDEN\r\n", 255, {}},
      {"ONE\r\n\x1Arest", 255, {"ONE"}},
      {"ONE\x1A\r\nrest", 255, {"ONE"}},
      {a300 + "\r\nNEXT\r\n", 255, {std::string(255, 'a'), "NEXT"}},
      {"ABCDEF\r\nX", 3, {"ABC", "X"}},
      {"ABC\x1A" "DEF", 2, {"AB"}},  // the skip stops at a Ctrl-Z too
      {"ABC\r\n", 0, {""}},
      {"line1\nline2\nline3\n", 80, {"line1\nline2\nline3\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Put(t / "f", c.bytes);
    EXPECT_EQ(Lines(t / "f", c.max), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST(TextFiles, LinesCrossTheBufferBoundaries) {
  TempDir t;
  // A CR as the last byte of one buffer and its LF the first of the next;
  // a line far longer than the buffer.
  std::string bytes = std::string(65535, 'x') + "\r\nB\r\n" + std::string(200000, 'y') + "\r\nC";
  Put(t / "f", bytes);
  EXPECT_EQ(Lines(t / "f", 255), (std::vector<std::string>{std::string(255, 'x'), "B", std::string(255, 'y'), "C"}));
  // Ctrl-Z stays put: asking again gives the same empty line.
  Put(t / "z", "A\r\n\x1A");
  TextFile f;
  OpenTextFile(f, t / "z");
  EXPECT_EQ(ReadTextLine(f, 80), "A");
  EXPECT_TRUE(TextFileAtEnd(f));
  EXPECT_EQ(ReadTextLine(f, 80), "");
  EXPECT_EQ(ReadTextLine(f, 80), "");
  EXPECT_TRUE(TextFileAtEnd(f));
  EXPECT_EQ(RunErrorOf([&] { WriteText(f, "x"); }), 105);
  CloseTextFile(f);
}

// ---- writing ----------------------------------------------------------------

TEST(TextFiles, SavesReplaceTheFileTheNameStandsFor) {
  TempDir t;
  InDirectory here(t.path);
  mode_t mask = umask(022);
  // A new file: the name as given, without padding, the usual permissions.
  TextFile f;
  CreateTextFile(f, "NEW     .CFG");
  WriteTextLine(f, "A");
  WriteText(f, "B");
  CloseTextFile(f);
  EXPECT_EQ(Contents(t / "NEW.CFG"), "A\r\nB");
  EXPECT_EQ(fs::status(t / "NEW.CFG").permissions(), fs::perms(0644));
  // An existing file matched without regard to case keeps its host name and
  // its permissions.
  Put(t / "test.cfg", "old");
  chmod((t / "test.cfg").c_str(), 0640);
  const bool root = geteuid() == 0;
  if (root) {  // root keeps the owner too
    ASSERT_EQ(chown((t / "test.cfg").c_str(), 65534, 65534), 0);
  }
  CreateTextFile(f, "TEST.CFG");
  std::string big;
  for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + " " + std::string(40, 'z') + "\r\n";
  WriteText(f, big);
  CloseTextFile(f);
  EXPECT_EQ(Contents(t / "test.cfg"), big);
  EXPECT_EQ(fs::status(t / "test.cfg").permissions(), fs::perms(0640));
  struct stat st;
  ASSERT_EQ(stat((t / "test.cfg").c_str(), &st), 0);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  // Through a link the file it leads to is written; the link stays.
  Put(t / "real.cfg", "old");
  fs::create_symlink("real.cfg", t / "link.cfg");
  CreateTextFile(f, "LINK.CFG");
  WriteTextLine(f, "via link");
  CloseTextFile(f);
  EXPECT_TRUE(fs::is_symlink(t / "link.cfg"));
  EXPECT_EQ(Contents(t / "real.cfg"), "via link\r\n");
  // A save that never closes (the program ended) leaves the old file.
  {
    TextFile g;
    CreateTextFile(g, "REAL.CFG");
    WriteText(g, "half");
  }
  EXPECT_EQ(Contents(t / "real.cfg"), "via link\r\n");
  EXPECT_EQ(HostNames(t.path), (std::vector<std::string>{"NEW.CFG", "link.cfg", "real.cfg", "test.cfg"}));
  umask(mask);
}

// A save decided on stamps replaces only what the check saw: a file put at
// the name between the check and the end of the save stays, and the
// failure says so; a link there since the read is replaced itself.
TEST(TextFiles, AStampedSaveReplacesOnlyWhatWasChecked) {
  TempDir t;
  InDirectory here(t.path);
  Put(t / "victim", "victim");
  Put(t / "s.cfg", "old");
  const FileStamp read = StampOf("S.CFG");
  // Changed at the last moment: nothing replaced.
  TextFile f;
  ASSERT_EQ(TryCreateTextFile(f, "S.CFG", read, read).code, 0);
  WriteText(f, "new");
  Put(t / "other", "theirs");
  fs::rename(t / "other", t / "s.cfg");
  const FileFailure late = TryCloseTextFile(f);
  EXPECT_TRUE(late.changed);
  EXPECT_EQ(Contents(t / "s.cfg"), "theirs");
  // Changed since the check: refused before anything is written.
  EXPECT_TRUE(TryCreateTextFile(f, "S.CFG", read, read).changed);
  // A link planted since the read, seen at the check: the link itself goes.
  fs::remove(t / "s.cfg");
  fs::create_symlink("victim", t / "s.cfg");
  const FileStamp checked = StampOf("S.CFG");
  EXPECT_TRUE(checked.isLink && checked.exists);
  ASSERT_EQ(TryCreateTextFile(f, "S.CFG", read, checked).code, 0);
  WriteText(f, "new");
  EXPECT_EQ(TryCloseTextFile(f).code, 0);
  EXPECT_FALSE(fs::is_symlink(t / "s.cfg"));
  EXPECT_EQ(Contents(t / "s.cfg"), "new");
  EXPECT_EQ(Contents(t / "victim"), "victim");
  EXPECT_EQ(HostNames(t.path), (std::vector<std::string>{"s.cfg", "victim"}));
}

// A reset record is one never opened, whatever it was doing: a half-read
// file reads from its start when opened again, a half-written save is
// dropped and the old file stays.
TEST(TextFiles, AResetRecordIsAsNew) {
  TempDir t;
  InDirectory here(t.path);
  Put(t / "A.TXT", "one\r\ntwo\r\n");
  auto asNew = [](const TextFile& f) {
    return f.fd == -1 && !f.writing && f.name.empty() && f.hostPath.empty() && f.tempPath.empty() &&
           f.buffer.empty() && f.pos == 0 && f.len == 0 && !f.eof;
  };
  TextFile f;
  OpenTextFile(f, "A.TXT");
  EXPECT_EQ(ReadTextLine(f, 80), "one");
  ResetTextFile(f);
  EXPECT_TRUE(asNew(f));
  OpenTextFile(f, "A.TXT");
  EXPECT_EQ(ReadTextLine(f, 80), "one");
  ResetTextFile(f);
  CreateTextFile(f, "A.TXT");
  WriteText(f, "half");
  ResetTextFile(f);
  EXPECT_TRUE(asNew(f));
  EXPECT_EQ(Contents(t / "A.TXT"), "one\r\ntwo\r\n");
  EXPECT_EQ(HostNames(t.path), (std::vector<std::string>{"A.TXT"})) << "no temporary file left";
  ResetTextFile(f);  // twice is harmless
  EXPECT_TRUE(asNew(f));
}

TEST(TextFiles, SavesThatCannotBeginAreRunTimeErrors) {
  TempDir t;
  fs::create_directory(t / "sub");
  Put(t / "keep.cfg", "keep");
  struct Case {
    std::string name;
    int error;
  } cases[] = {
      {t / "nosuch/x.cfg", 3}, {t / "*.cfg", 3},  {t / "sub", 5}, {t / "sub/", 5},
      {"/dev/full", 5},        {"D:\\X.CFG", 3},  {t / "   ", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    TextFile f;
    EXPECT_EQ(RunErrorOf([&] { CreateTextFile(f, c.name); }), c.error) << c.name;
    EXPECT_EQ(f.fd, -1);
  }
  EXPECT_EQ(HostNames(t.path), (std::vector<std::string>{"keep.cfg", "sub"}));
}

TEST(TextFiles, AFullDiskEndsTheSaveAndKeepsTheOldFile) {
  // A file size limit makes the host refuse the write part-way, as a full
  // disk does (a short write, then EFBIG); it is set in a child process.
  TempDir t;
  Put(t / "keep.cfg", "keep");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &lim);
    TextFile f;
    int code = RunErrorOf([&] {
      CreateTextFile(f, t / "KEEP.CFG");
      for (int i = 0; i < 3000; ++i) WriteTextLine(f, "a line that goes beyond the limit");
      CloseTextFile(f);
    });
    // Tried instead: the failed write (past the buffer) is held for the close.
    TextFile g;
    if (TryCreateTextFile(g, t / "KEEP.CFG").code != 0) _exit(1);
    for (int i = 0; i < 3000; ++i) WriteTextLine(g, "a line that goes beyond the limit");
    const FileFailure held = TryCloseTextFile(g);
    if (held.code != 101 || held.reason != "file too large" || g.fd != -1) _exit(2);
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(Contents(t / "keep.cfg"), "keep");
  EXPECT_EQ(HostNames(t.path), std::vector<std::string>{"keep.cfg"});
}

TEST(TextFiles, PermissionsAsAnOrdinaryUserSees) {
  AsOrdinaryUser([] {
    std::vector<std::string> failures;
    TempDir t;
    Put(t / "ro.txt", "read only");
    chmod((t / "ro.txt").c_str(), 0444);
    fs::create_directory(t / "locked");
    Put(t / "locked/inside.txt", "x");
    chmod((t / "locked").c_str(), 0);
    fs::create_directory(t / "shut");
    Put(t / "shut/old.cfg", "old");
    chmod((t / "shut/old.cfg").c_str(), 0644);
    chmod((t / "shut").c_str(), 0555);
    fs::create_directory(t / "blind");
    Put(t / "blind/Seen.TXT", "seen");
    chmod((t / "blind").c_str(), 0311);  // can be searched, not listed

    auto all = Search(t / "*.*", 0x37);
    CHECK(failures, (all == std::vector<Listed>{{".", 16}, {"..", 16}, {"BLIND", 20},
                                                {"LOCKED", 20}, {"RO.TXT", 33}, {"SHUT", 16}}));
    DirEntry e;
    FindFirstEntry(t / "RO.TXT", 32, e);  // read-only files are found as files
    CHECK(failures, SearchError == 0 && e.Attr == 33);
    FindFirstEntry(t / "LOCKED/*.*", 16, e);
    CHECK(failures, SearchError == 5);
    FindFirstEntry(t / "BLIND/*.*", 16, e);
    CHECK(failures, SearchError == 5);
    CHECK(failures, ContentsOf(t / "LOCKED/INSIDE.TXT") == "error 5");
    CHECK(failures, ContentsOf(t / "BLIND/Seen.TXT") == "seen");  // the exact name needs no list
    CHECK(failures, ContentsOf(t / "BLIND/SEEN.TXT") == "error 2");
    CHECK(failures, ContentsOf(t / "RO.TXT") == "read only");

    TextFile f;
    CHECK(failures, RunErrorOf([&] { CreateTextFile(f, t / "RO.TXT"); }) == 5);
    CHECK(failures, Contents(t / "ro.txt") == "read only");
    CHECK(failures, RunErrorOf([&] { CreateTextFile(f, t / "SHUT/OLD.CFG"); }) == 5);
    CHECK(failures, RunErrorOf([&] { CreateTextFile(f, t / "SHUT/NEW.CFG"); }) == 5);
    CHECK(failures, Contents(t / "shut/old.cfg") == "old");
    CHECK(failures, HostNames(t / "shut") == std::vector<std::string>{"old.cfg"});
    return failures;
  });
}

// The subdirectories gathered with a file search serve the next search for
// subdirectories only while the directory is unchanged.
TEST_F(DosFixture, ASearchForSubdirectoriesSeesADirectoryChangedSinceTheFileSearch) {
  auto dirs = [&] { return Search(t / "*.*", 16, AttributeMatch::Exactly); };
  Search(t / "*.TXT", 32);
  const auto before = dirs();
  Search(t / "*.TXT", 32);
  fs::create_directory(t / "NEWDIR");
  struct timespec later[2] = {{0, UTIME_OMIT}, {1, 0}};  // a modification time of its own
  ASSERT_EQ(utimensat(AT_FDCWD, t.path.c_str(), later, 0), 0);
  auto after = dirs();
  EXPECT_EQ(after.size(), before.size() + 1);
  EXPECT_NE(std::find(after.begin(), after.end(), Listed{"NEWDIR", 16}), after.end());
  Search(t / "*.TXT", 32);
  fs::remove(t / "NEWDIR");
  EXPECT_EQ(dirs(), before);
}

// A directory search over thousands of long names is read once and aliased in
// one pass; every alias is distinct and opens its own file.
TEST(DosSearch, ThousandsOfLongNamesListWholeUniqueAndOpen) {
  TempDir t;
  const int n = 5000;
  for (int i = 0; i < n; ++i) Put(t / ("Bulletin number " + std::to_string(i) + ".ans"), std::to_string(i));
  // How fast is bench/run's business (the picker's row); here: all of them,
  // each under a name of its own that opens its own file.
  auto listed = Search(t / "*.*", 16);
  ASSERT_EQ(listed.size(), static_cast<size_t>(n + 2));
  std::set<std::string> names;
  for (auto& l : listed) {
    names.insert(l.name);
    EXPECT_LE(l.name.size(), 12u);
  }
  EXPECT_EQ(names.size(), listed.size());
  for (size_t i = 2; i < listed.size(); i += 997) {
    int err = 0;
    std::string host = HostPathOf(t / listed[i].name, err);
    EXPECT_EQ(ContentsOf(t / listed[i].name), Contents(host));
  }
}

// Every entry of `dir` under the DOS name the rules give it among all the
// host names, "." and ".." first, then in the order of the 8.3 names: the
// listing a search for every entry must show.
std::vector<std::string> ListingByTheRules(const std::string& dir) {
  const std::vector<std::string> host = HostNames(dir);
  std::vector<std::string> dos = dosfs::AssignDosNames(host);
  std::sort(dos.begin(), dos.end(), [](const std::string& a, const std::string& b) {
    return dosfs::KeyLess(dosfs::FcbKey(a), dosfs::FcbKey(b));
  });
  dos.insert(dos.begin(), {".", ".."});
  return dos;
}

std::vector<std::string> NamesOf(const std::vector<Listed>& listed) {
  std::vector<std::string> names;
  for (const auto& l : listed) names.push_back(l.name);
  return names;
}

// Directories of a few thousand names, across several batches of a search,
// list every entry once under the name the rules give it among all of
// them: the names that make the DOS rules work hardest (case twins, which
// take a second reading; aliases; subdirectories and links late in the
// order; pipes; dot names), valid 8.3 names in small letters alone (whose
// plain names no entry holds) and beside upper-case names that are not
// their twins.
TEST(DosSearch, LargeDirectoriesListByTheRules) {
  auto mixed = [](const TempDir& t) {
    for (int i = 0; i < 3000; ++i) Put(t / ("B" + std::to_string(1000 + i) + ".BBS"), "b");
    for (int i = 0; i < 1200; ++i) Put(t / ("low" + std::to_string(i) + ".txt"), "l");
    for (int i = 0; i < 300; ++i) {
      Put(t / ("T" + std::to_string(i) + ".TXT"), "upper twin");
      Put(t / ("t" + std::to_string(i) + ".txt"), "lower twin");
    }
    for (int i = 0; i < 600; ++i) Put(t / ("Bulletin number " + std::to_string(i) + ".ans"), "a");
    for (int i = 0; i < 40; ++i) fs::create_directory(t / ("ZZDIR" + std::to_string(i)));
    for (int i = 0; i < 40; ++i) fs::create_directory(t / ("zz sub " + std::to_string(i)));
    fs::create_directory(t / ".hdir");
    fs::create_directory(t / "ZZZ.DIR");
    fs::create_symlink("B1001.BBS", t / "LINKF.TXT");
    fs::create_symlink("ZZDIR0", t / "ZLINKD");
    fs::create_symlink("nowhere", t / "ZDEAD.TXT");
    fs::create_symlink(".", t / "loop");
    ASSERT_EQ(mkfifo((t / "ZPIPE").c_str(), 0644), 0);
    for (const char* odd : {".hidden", "A~1.TXT", "~", "\xc3\x9c" "ber.txt", "WELCOME SCR.ANS", "bs\\x", "a.b.c"})
      Put(t / odd, "odd");
  };
  auto smallLetters = [](const TempDir& t) {
    for (int i = 0; i < 3000; ++i) Put(t / ("low" + std::to_string(i) + ".txt"), "l");
    for (int i = 0; i < 100; ++i) Put(t / ("long name " + std::to_string(i) + ".txt"), "n");
  };
  auto bothNotTwins = [](const TempDir& t) {
    for (int i = 0; i < 2500; ++i) Put(t / ("B" + std::to_string(i) + ".BBS"), "b");
    for (int i = 0; i < 2500; ++i) Put(t / ("c" + std::to_string(i) + ".txt"), "c");
  };
  const std::pair<const char*, std::function<void(const TempDir&)>> kinds[] = {
      {"mixed", mixed}, {"small letters", smallLetters}, {"both, not twins", bothNotTwins}};
  for (const auto& [kind, make] : kinds) {
    SCOPED_TRACE(kind);
    TempDir t;
    make(t);
    const auto all = Search(t / "*.*", 0x37);
    EXPECT_EQ(NamesOf(all), ListingByTheRules(t.path));
    // A file search for names only finds what the full one finds.
    std::vector<std::string> full = NamesOf(Search(t / "*.*", 32)), names;
    DirEntry e;
    for (FindFirstEntry(t / "*.*", 32, e, AttributeMatch::Dos, EntryDetail::NamesOnly); SearchError == 0;
         FindNextEntry(e))
      names.push_back(e.Name);
    EXPECT_EQ(names, full);
  }
}

// A reading of a directory through a reader of blocks of its own: small
// blocks (a reading takes many), some of them interrupted, the reading
// failing at one call.
struct BlockReading {
  static inline int calls = 0, failAt = 0;
  static long Read(int fd, char* block, size_t size) {
    ++calls;
    if (calls == failAt) {
      errno = EIO;
      return -1;
    }
    if (calls % 3 == 0) {
      errno = EINTR;
      return -1;
    }
    return syscall(SYS_getdents64, fd, block, std::min<size_t>(size, 1024));
  }
  explicit BlockReading(int failAtCall) {
    calls = 0;
    failAt = failAtCall;
    dosfs::ReadDirectoryBlock = Read;
  }
  ~BlockReading() { dosfs::ReadDirectoryBlock = kernel; }
  const dosfs::DirectoryBlockReader kernel = dosfs::ReadDirectoryBlock;
};

// Interrupted blocks are asked for again: the listing is whole. An error
// at any call of the reading, the second reading for case twins included,
// lists nothing: a part of a directory would pass for the whole of it.
TEST(DosSearch, InterruptedBlocksAreReadAgainAndAnErrorListsNothing) {
  TempDir t;
  for (int i = 0; i < 150; ++i) Put(t / ("NAME" + std::to_string(i) + ".TXT"), "n");
  for (int i = 0; i < 150; ++i) Put(t / ("name" + std::to_string(i) + ".txt"), "n");  // twins
  for (int i = 0; i < 100; ++i) Put(t / ("a long name " + std::to_string(i) + ".txt"), "l");
  const auto want = ListingByTheRules(t.path);
  int calls = 0;
  {
    BlockReading interrupted(0);
    EXPECT_EQ(NamesOf(Search(t / "*.*", 0x37)), want);
    calls = BlockReading::calls;
  }
  ASSERT_GT(calls, 20) << "a reading of many blocks, read twice";
  for (int failAt = 1; failAt <= calls; ++failAt) {
    SCOPED_TRACE("the reading fails at call " + std::to_string(failAt));
    BlockReading failing(failAt);
    DirEntry e;
    FindFirstEntry(t / "*.*", 0x37, e);
    EXPECT_EQ(SearchError, dosfs::DosErrorOf(EIO));  // not "no more entries"
    BlockReading::calls = 0;
    const dosfs::NameListing listing = dosfs::ListNames(t.path);
    EXPECT_EQ(listing.error, EIO);
    EXPECT_TRUE(listing.host.empty());
  }
}

// Whether `dir` is on ext4 with a hash index: the one file system here whose
// positions in a directory are hashes, where a directory that was once
// large and has been emptied still spans many blocks.
bool HashIndexed(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct statfs fsInfo;
  int flags = 0;
  const bool indexed = fstatfs(fd, &fsInfo) == 0 && fsInfo.f_type == EXT4_SUPER_MAGIC &&
                       ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_INDEX_FL);
  close(fd);
  return indexed;
}

// A directory of 6000 files emptied down to three lists those three, each
// once under its own name (a reading in hash ranges handed the first entry
// of a later range on for an empty one, with aliases invented for them).
TEST(DosSearch, AnEmptiedLargeDirectoryListsOnlyWhatIsLeft) {
  std::unique_ptr<TempDir> made;
  for (const std::string& under : {std::string("/tmp"), fs::current_path().string()}) {
    made = std::make_unique<TempDir>(under);
    for (int i = 1; i <= 6000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%04d.txt", i);
      Put(*made / name, "");
    }
    if (HashIndexed(made->path)) break;
    made.reset();
  }
  if (!made) GTEST_SKIP() << "no ext4 directory with a hash index here";
  const TempDir& t = *made;
  for (int i = 1; i <= 6000; ++i) {
    if (i == 7 || i == 3000 || i == 5999) continue;
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.txt", i);
    fs::remove(t / name);
  }
  struct stat st;
  ASSERT_EQ(stat(t.path.c_str(), &st), 0);
  ASSERT_GE(st.st_size, 128 * 1024) << "the directory keeps its blocks";
  const std::vector<Listed> want = {{".", 16}, {"..", 16}, {"F0007.TXT", 32}, {"F3000.TXT", 32}, {"F5999.TXT", 32}};
  EXPECT_EQ(Search(t / "*.*", 0x37), want);
  EXPECT_EQ(ContentsOf(t / "F0007~1.TXT"), "error 2");
}

}  // namespace
