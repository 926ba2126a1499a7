// The file picker on directories built under a temporary directory: window
// height and " more ", the order of the list, names as DOS shows them,
// walking down and up, chosen paths that open the right file, directories
// that cannot be listed, the 2000-entry limit and the time it takes; plus
// FormatDirName and FileExists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "console/headless.h"
#include "screenkit/screenkit.h"
#include "screenkit/kit_boot.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRow = 2, kCol = 30;
constexpr Attr kText = 0x1F, kFrame = 0x1E, kHigh = 0x70;

std::shared_ptr<pc::HeadlessState> Boot() { return BootKit(); }

std::string Pick(std::string_view pattern, int rows = 20) {
  return PickFile(pattern, kRow, kCol, rows, kText, kFrame, 1, 0x08, 0, 0, kHigh);
}

void WriteFile(const fs::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text << "\r\n";
}

// What the directory search delivers, listed as the picker lists it: the
// files that match the mask, then the plain subdirectories.
std::vector<std::string> SearchOrder(const std::string& dir, const std::string& mask) {
  std::vector<std::string> out;
  DirEntry e;
  for (FindFirstEntry(dir + mask, 32, e); SearchError == 0; FindNextEntry(e))
    out.push_back(FormatDirName(e.Name));
  for (FindFirstEntry(dir + "*.*", 16, e); SearchError == 0; FindNextEntry(e))
    if (e.Attr == 16 && e.Name != ".") out.push_back(e.Name + "\\");
  return out;
}

// The picker window's first rows as the screen shows them, 13 columns from
// the entries' column.
std::vector<std::string> Shown(const pc::Snapshot& s, int rows) {
  std::vector<std::string> out;
  for (int i = 1; i <= rows; ++i) out.push_back(s.Text(kRow + i, kCol + 2, 13));
  return out;
}

// Entries first to first + count - 1 (0-based) of a list, as those rows show them.
std::vector<std::string> Rows(const std::vector<std::string>& list, size_t first = 0,
                              size_t count = ~size_t{0}) {
  std::vector<std::string> out;
  for (size_t i = first; i < list.size() && i - first < count; ++i) {
    std::string t = list[i];
    t.resize(13, ' ');
    out.push_back(t);
  }
  return out;
}

int IndexOf(const std::vector<std::string>& list, const std::string& entry) {
  auto it = std::find(list.begin(), list.end(), entry);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin()) + 1;
}

class PickerFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/pkXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::permissions(root_, fs::perms(0755));
    WriteFile(root_ / "ReadMe.txt", "readme line");
    WriteFile(root_ / "notes", "notes line");
    WriteFile(root_ / "A Very Long Name.ans", "long line");
    WriteFile(root_ / ".hidden", "hidden line");
    WriteFile(root_ / "ro.txt", "read-only line");
    fs::permissions(root_ / "ro.txt", fs::perms(0444));
    ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0644), 0);
    fs::create_directory(root_ / "sub");
    WriteFile(root_ / "sub" / "Inner.TXT", "inner line");
    fs::create_directory(root_ / "locked");
    WriteFile(root_ / "locked" / "x.txt", "x");
    fs::permissions(root_ / "locked", fs::perms(0333));  // no read permission
    fs::create_directory(root_ / "vanish");
    fs::create_directory_symlink(".", root_ / "loop");
    fs::create_directory(root_ / "big");
    for (int i = 0; i < 2500; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%04d.txt", i);
      std::ofstream(root_ / "big" / name) << i;
    }
    // The fixture's DOS name, as the current directory gives it.
    fs::path was = fs::current_path();
    fs::current_path(root_);
    dos_ = CurrentDosDirectory() + "\\";
    fs::current_path(was);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::permissions(root_ / "locked", fs::perms(0700), ec);
    fs::remove_all(root_, ec);
  }
  static inline fs::path root_;
  static inline std::string dos_;  // ends in "\"
};

TEST_F(PickerFiles, ListsMatchingFilesThenPlainSubdirectoriesAsDosShowsThem) {
  auto s = Boot();
  auto want = SearchOrder(dos_, "*.*");
  // The files, padded to 12 characters; the long name through its alias;
  // no dot-file, no FIFO; the subdirectories after them with "..".
  ASSERT_EQ(want.size(), 10u);
  std::vector<std::string> files(want.begin(), want.begin() + 4);
  std::string alias;
  for (const auto& f : files)
    if (f.find('~') != std::string::npos) alias = f;
  EXPECT_EQ(alias.size(), 12u);
  EXPECT_EQ(alias.substr(8), ".ANS");
  std::vector<std::string> named = {"README  .TXT", "NOTES       ", "RO      .TXT", alias};
  std::sort(files.begin(), files.end());
  std::sort(named.begin(), named.end());
  EXPECT_EQ(files, named);
  for (const char* d : {"SUB\\", "LOCKED\\", "VANISH\\", "LOOP\\", "BIG\\", "..\\"})
    EXPECT_GT(IndexOf(want, d), 4) << d;
  EXPECT_EQ(SearchOrder(dos_, "*.*"), want);  // the aliases are stable

  // A list that fits: the window is just tall enough and has no marker.
  pc::Snapshot shown;
  s->Then([&] { shown = pc::Screen(); }).Esc();
  EXPECT_EQ(Pick(dos_ + "*.*"), "");
  int n = static_cast<int>(want.size());
  EXPECT_EQ(Shown(shown, n), Rows(want));
  EXPECT_EQ(shown.Char(kRow + n + 1, kCol), 192);  // the bottom frame corner
  EXPECT_EQ(shown.Char(kRow + n + 1, kCol + 15), 217);
  EXPECT_EQ(shown.Text(kRow + n + 1, kCol + 1, 14), std::string(14, '\xC4'));
  EXPECT_EQ(pc::Screen().Text(kRow, kCol, 16), std::string(16, ' '));  // closed again

  // A list longer than the window keeps the height asked for, with " more ".
  s->Then([&] { shown = pc::Screen(); }).Esc();
  EXPECT_EQ(Pick(dos_ + "*.*", 6), "");
  EXPECT_EQ(Shown(shown, 4), Rows(want, 0, 4));
  EXPECT_EQ(shown.Text(kRow + 5, kCol + 5, 6), " more ");
  EXPECT_EQ(shown.Attr(kRow + 5, kCol + 5), kFrame);

  // The mask selects the files; the subdirectories are all listed.
  auto txt = SearchOrder(dos_, "*.TXT");
  s->Then([&] { shown = pc::Screen(); }).Esc();
  EXPECT_EQ(Pick(dos_ + "*.txt"), "");
  EXPECT_EQ(Shown(shown, static_cast<int>(txt.size())), Rows(txt));
  EXPECT_EQ(txt.size(), 8u);
}

TEST_F(PickerFiles, ChosenFileOpensWithThePaddedNameTheListShows) {
  auto want = SearchOrder(dos_, "*.*");
  std::string alias;
  for (const auto& f : want)
    if (f.find('~') != std::string::npos) alias = f;
  struct Case { std::string entry, line; } cases[] = {
      {"README  .TXT", "readme line"},
      {"NOTES       ", "notes line"},
      {"RO      .TXT", "read-only line"},
      {alias, "long line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    auto s = Boot();
    int at = IndexOf(want, c.entry);
    ASSERT_GT(at, 0) << c.entry;
    for (int i = 1; i < at; ++i) s->Ext(kScanDown);
    s->Enter();
    std::string path = Pick(dos_ + "*.*");
    EXPECT_EQ(path, dos_ + c.entry);
    TextFile f;
    ASSERT_EQ(TryOpenTextFile(f, path), 0) << path;
    EXPECT_EQ(ReadTextLine(f, 255), c.line);
    CloseTextFile(f);
    EXPECT_TRUE(FileExists(path));
  }
}

// A typed name part that is not an 8.3 name but a host name, or a host
// pattern, lists the files it names under their DOS names, and the one
// chosen opens; a long name that names nothing is cut to 8.3 as before.
TEST_F(PickerFiles, TypedHostNamesListTheFilesTheyName) {
  auto want = SearchOrder(dos_, "*.*");
  std::string alias;
  for (const auto& f : want)
    if (f.find('~') != std::string::npos) alias = f;
  const std::string padding(30, ' ');  // as the dialog's field pads it
  const char* was = std::getenv("HOME");
  const std::string savedHome = was ? was : "";
  setenv("HOME", root_.c_str(), 1);
  struct Case {
    std::string typed;
    std::vector<std::string> files;  // listed before the subdirectories
  } cases[] = {
      {dos_ + "A Very Long Name.ans", {alias}},
      {dos_ + "a very long name.ANS" + padding, {alias}},
      {dos_ + "a very*", {alias}},
      {dos_ + "*Long Name.ans", {alias}},
      {"~/A Very Long Name.ans", {alias}},
      {dos_ + "readme.txt.*", {}},          // a host pattern matching nothing: cut, "README.TXT"
      {dos_ + "ReadMe.txt", {"README  .TXT"}},  // 8.3 names as before
      {dos_ + "*.TXT", {"README  .TXT", "RO      .TXT"}},
  };
  for (const auto& c : cases) {
    auto s = Boot();
    pc::Snapshot shown;
    s->Then([&] { shown = pc::Screen(); }).Enter();
    std::string path = Pick(c.typed);
    if (c.files.empty()) {
      EXPECT_EQ(path, dos_ + "README  .TXT") << c.typed;
      continue;
    }
    auto rows = Shown(shown, static_cast<int>(c.files.size()) + 1);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.end() - 1), Rows(c.files)) << c.typed;
    EXPECT_NE(rows.back().find('\\'), std::string::npos) << c.typed << ": the subdirectories follow";
    EXPECT_EQ(path, dos_ + c.files[0]) << c.typed;
    TextFile f;
    ASSERT_EQ(TryOpenTextFile(f, path), 0) << path;
    CloseTextFile(f);
  }
  {
    auto s = Boot();
    auto before = pc::Screen();
    EXPECT_EQ(Pick(dos_ + "No Such Long Name.ans"), "");
    EXPECT_EQ(pc::Screen().cells, before.cells);  // no window: nothing to list
  }
  if (was)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST_F(PickerFiles, WalksDownIntoASubdirectoryAndBackUpThroughDotDot) {
  auto s = Boot();
  auto top = SearchOrder(dos_, "*.*");
  auto sub = SearchOrder(dos_ + "SUB\\", "*.*");
  ASSERT_EQ(sub, (std::vector<std::string>{"INNER   .TXT", "..\\"}));
  pc::Snapshot inSub, back;
  auto choose = [&](const std::vector<std::string>& list, const std::string& entry) {
    for (int i = 1; i < IndexOf(list, entry); ++i) s->Ext(kScanDown);
    s->Enter();
  };
  choose(top, "SUB\\");
  s->Then([&] { inSub = pc::Screen(); });
  choose(sub, "..\\");
  s->Then([&] { back = pc::Screen(); });
  choose(top, "SUB\\");
  choose(sub, "INNER   .TXT");
  std::string path = Pick(dos_ + "*.*");
  EXPECT_EQ(Shown(inSub, 2), Rows(sub));
  EXPECT_EQ(inSub.Char(kRow + 3, kCol), 192);  // two entries: four rows
  EXPECT_EQ(Shown(back, static_cast<int>(top.size())), Rows(top));
  EXPECT_EQ(path, dos_ + "SUB\\INNER   .TXT");
  TextFile f;
  ASSERT_EQ(TryOpenTextFile(f, path), 0);
  EXPECT_EQ(ReadTextLine(f, 255), "inner line");
  CloseTextFile(f);
}

// Choosing ".." again and again climbs every level up to the root, whose
// list has no "..". A mask that matches nothing lists the subdirectories
// alone, so ".." is among them wherever there is one.
TEST_F(PickerFiles, ClimbsEveryLevelUpToTheRoot) {
  auto s = Boot();
  std::string dir = dos_;
  int levels = 0;
  for (;;) {
    auto list = SearchOrder(dir, "ZQ?.ZQX");
    int up = IndexOf(list, "..\\");
    if (up < 0) break;
    for (int i = 1; i < up; ++i) s->Ext(kScanDown);
    s->Enter();
    dir = dir.substr(0, dir.find_last_of('\\', dir.size() - 2) + 1);
    ++levels;
  }
  EXPECT_EQ(dir, "C:\\");
  EXPECT_EQ(levels, static_cast<int>(std::count(dos_.begin(), dos_.end(), '\\')) - 1);
  pc::Snapshot atRoot;
  s->Then([&] { atRoot = pc::Screen(); }).Esc();
  EXPECT_EQ(Pick(dos_ + "ZQ?.ZQX", 23), "");
  auto rootList = SearchOrder("C:\\", "ZQ?.ZQX");
  int n = std::min(21, static_cast<int>(rootList.size()));
  EXPECT_EQ(Shown(atRoot, n), Rows(rootList, 0, n));
}

// Directories that cannot be listed end the picker with an empty result,
// never with a crash: one without permission, one removed while its entry
// was on the screen, a start directory that does not exist, and a symlink
// loop walked down until the path would be longer than DOS allows.
TEST_F(PickerFiles, UnlistableDirectoriesGiveAnEmptyResult) {
  auto top = SearchOrder(dos_, "*.*");
  auto chooseIn = [&](pc::HeadlessState& s, const std::string& entry) {
    for (int i = 1; i < IndexOf(top, entry); ++i) s.Ext(kScanDown);
    s.Enter();
  };
  // Without permission, as an ordinary user (root reads every directory):
  // the directory is not offered, and starting in it gives nothing.
  auto asUser = [&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    auto s = Boot();
    pc::Snapshot shown;
    s->Then([&] { shown = pc::Screen(); }).Esc();
    if (!Pick(dos_ + "*.*").empty()) _exit(3);
    auto rows = Shown(shown, 18);
    if (IndexOf(rows, Rows({"SUB\\"})[0]) < 0 || IndexOf(rows, Rows({"LOCKED\\"})[0]) > 0)
      _exit(3);
    s->Esc();
    if (!Pick(dos_ + "LOCKED\\*.*").empty() || s->script.size() != 1) _exit(4);
    _exit(0);
  };
  EXPECT_EXIT(asUser(), ::testing::ExitedWithCode(0), "");

  {
    auto s = Boot();
    for (int i = 1; i < IndexOf(top, "VANISH\\"); ++i) s->Ext(kScanDown);
    s->Then([&] { fs::remove(root_ / "vanish"); }).Enter().Esc();
    EXPECT_EQ(Pick(dos_ + "*.*"), "");
    fs::create_directory(root_ / "vanish");
  }
  {
    auto s = Boot();
    auto before = pc::Screen();
    EXPECT_EQ(Pick(dos_ + "NOSUCH\\*.*"), "");
    EXPECT_EQ(pc::Screen().cells, before.cells);  // no window was opened
  }
  {
    auto s = Boot();
    int depth = 0;
    std::string dir = dos_;
    while (dir.size() + 5 <= 67) {
      chooseIn(*s, "LOOP\\");
      dir += "LOOP\\";
      ++depth;
    }
    chooseIn(*s, "LOOP\\");  // one level too deep
    s->Esc();
    EXPECT_EQ(Pick(dos_ + "*.*"), "");
    EXPECT_GT(depth, 0);
    EXPECT_EQ(s->script.size(), 1u) << "the picker ends at the choice";
    // The deepest path DOS allows is listed and a file in it opens.
    auto s2 = Boot();
    std::string deep = dir;
    for (int i = 1; i < IndexOf(top, "README  .TXT"); ++i) s2->Ext(kScanDown);
    s2->Enter();
    std::string path = Pick(deep + "*.*");
    EXPECT_EQ(path, deep + "README  .TXT");
    TextFile f;
    EXPECT_EQ(TryOpenTextFile(f, path), 0) << path;
  }
}

// 2500 files: the first 2000 are listed and nothing after them; the figures
// of the first list and of one key are printed for the record (bench/run
// holds the goals).
TEST_F(PickerFiles, ListsTheFirstTwoThousandEntriesOfALargeDirectory) {
  auto all = SearchOrder(dos_ + "BIG\\", "*.*");
  ASSERT_EQ(all.size(), 2501u);  // 2500 files and ".."
  using Clock = std::chrono::steady_clock;
  auto s = Boot();
  pc::Snapshot first, atEnd;
  Clock::time_point shownAt;
  std::vector<Clock::time_point> stamps;
  s->Then([&] {
    shownAt = Clock::now();
    first = pc::Screen();
  });
  constexpr int kKeys = 200;
  for (int i = 0; i < kKeys; ++i) {
    s->Ext(i % 3 == 2 ? kScanPgDn : kScanDown);
    s->Then([&] { stamps.push_back(Clock::now()); });
  }
  s->Ext(kScanHome).Ext(kScanEnd).Then([&] { atEnd = pc::Screen(); }).Enter();
  auto t0 = Clock::now();
  std::string path = Pick(dos_ + "BIG\\*.*", 20);
  double firstMs = std::chrono::duration<double, std::milli>(shownAt - t0).count();
  double perKeyMs =
      std::chrono::duration<double, std::milli>(stamps.back() - stamps.front()).count() /
      (kKeys - 1);
  std::printf("[ figures  ] first list of 2000 entries %.2f ms, per key %.4f ms\n", firstMs,
              perKeyMs);
  EXPECT_EQ(Shown(first, 18), Rows(all, 0, 18));
  EXPECT_EQ(first.Text(kRow + 19, kCol + 5, 6), " more ");
  EXPECT_EQ(Shown(atEnd, 18), Rows(all, 1982, 18));
  EXPECT_EQ(path, dos_ + "BIG\\" + all[1999]);
  EXPECT_LT(perKeyMs, 20.0);  // the goal is 1 ms
}

TEST(PickerNames, FormatDirNamePadsNameAndExtension) {
  struct Case { const char* name; const char* want; } cases[] = {
      {"README.TXT", "README  .TXT"}, {"NOTES", "NOTES       "}, {"A.B", "A       .B  "},
      {"LONGNAME.EXT", "LONGNAME.EXT"}, {"SUB\\", "SUB\\"}, {"..\\", "..\\"},
      {"X.", "X       .   "},
  };
  for (auto c : cases) EXPECT_EQ(FormatDirName(c.name), c.want) << c.name;
}

TEST_F(PickerFiles, FileExistsFindsOrdinaryFilesOnly) {
  Boot();
  struct Case { std::string name; bool want; } cases[] = {
      {dos_ + "README.TXT", true},   {dos_ + "readme.txt", true},
      {dos_ + "README  .TXT", true}, {dos_ + "RO.TXT", true},
      {dos_ + "NOTES", true},        {dos_ + "SUB", false},
      {dos_ + "NOSUCH.TXT", false},  {dos_ + ".HIDDEN", false},
      {dos_ + "PIPE", false},        {dos_ + "NOSUCH\\README.TXT", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.name), c.want) << c.name;
}

}  // namespace
