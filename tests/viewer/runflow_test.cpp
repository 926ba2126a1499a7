// Whole viewer runs without a file named, as scripts of keys on the headless
// screen, in a fixture directory made the current directory: the options
// dialog's windows, prompts and fields, the display mode typed in it, the
// masks and paths typed in the file-name field, the missing-file notice with
// one or three windows to close, View Another (the window stack back at its
// root before every view, the fields starting afresh, the line count), the
// closing banner, and a chosen file that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>

#include "console/headless.h"
#include "viewer/scratch_folder.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;

namespace {


class RunFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("KRF", true);
    dir_ = scratch_->Dir();
    fs::create_directories(dir_ / "SUB");
    File("A.BBS", "Hello A\r\n");
    File("B.TXT", "Hello B\r\n");
    File("C.TXT", "Hello C\r\n");
    File("SUB/D.TXT", "Hello D\r\n");
    dos_ = CurrentDosDirectory();
  }
  void TearDown() override { scratch_.reset(); }

  void File(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  struct Run {
    int code = 0;
    std::shared_ptr<pc::HeadlessState> s = std::make_shared<pc::HeadlessState>();
    std::vector<pc::Snapshot> shots;  // pc::Screen() at each Shot() of the script
    std::vector<pc::Snapshot> waits;  // the screen at every wait
    std::vector<int> depths;          // WindowDepth at every wait
  };

  // Runs the viewer with the script that `keys` builds.
  static void Go(Run& r, std::vector<std::string> args, int rows8x8 = 50) {
    r.s->rows8x8 = rows8x8;
    r.s->onWait = [&r](const pc::Snapshot& snap) {
      r.waits.push_back(snap);
      r.depths.push_back(WindowDepth);
    };
    ViewerResetState();
    r.code = RunProgram(std::make_unique<pc::HeadlessBackend>(r.s), std::move(args), ViewerMain);
    r.s->onWait = nullptr;
  }
  // A copy of the screen at this point of the script, while the program waits.
  static void Shot(Run& r) {
    r.s->Then([&r] { r.shots.push_back(pc::Screen()); });
  }
  // Enter at the end prompt, the default "N" at View Another, Enter under the
  // closing banner.
  static void EndOfRun(pc::HeadlessState& s) { s.Enter().Enter().Enter(); }

  std::optional<ScratchFolder> scratch_;
  fs::path dir_;
  std::string dos_;  // the fixture directory as DOS names it
};

// The entries of the picker window from row 12 on (column 12, 12 wide), up
// to its bottom frame.
std::vector<std::string> PickerEntries(const pc::Snapshot& s) {
  std::vector<std::string> out;
  for (int row = 12; row < s.rows && s.Char(row, 10) == 179; ++row) {
    std::string t = s.Text(row, 12, 12);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    out.push_back(t);
  }
  return out;
}

// Each cell of the text at (row, column) holds its character in `attr`.
void ExpectText(const pc::Snapshot& s, int row, int column, std::string_view text, uint8_t attr) {
  EXPECT_EQ(s.Text(row, column, static_cast<int>(text.size())), text) << "row " << row;
  for (size_t i = 0; i < text.size(); ++i)
    EXPECT_EQ(s.Attr(row, column + static_cast<int>(i)), attr)
        << "row " << row << " column " << column + static_cast<int>(i);
}

// A frame of `style`'s characters in `attr` on rows top..bottom, columns
// left..right (the top row's attributes are left to the titles on it).
void ExpectFrame(const pc::Snapshot& s, int top, int left, int bottom, int right, int style,
                 uint8_t attr) {
  const auto& ch = FrameChars[static_cast<size_t>(style)];
  std::string wrong;
  auto expect = [&](int row, int col, uint8_t c, bool checkAttr) {
    if (s.Char(row, col) != c || (checkAttr && s.Attr(row, col) != attr))
      wrong += " (" + std::to_string(row) + "," + std::to_string(col) + ")";
  };
  expect(top, left, ch[0], true);
  expect(top, right, ch[1], true);
  expect(bottom, left, ch[2], true);
  expect(bottom, right, ch[3], true);
  for (int row = top + 1; row < bottom; ++row) {
    expect(row, left, ch[4], true);
    expect(row, right, ch[4], true);
  }
  for (int col = left + 1; col < right; ++col) expect(bottom, col, ch[5], true);
  expect(top, left + 1, ch[5], true);
  EXPECT_EQ(wrong, "") << "frame " << top << "," << left;
}

// The text between columns left and right of a row with the blanks around it
// taken off, and the column where it starts; checks that it is centred as
// the video layer centres (from left + (right - left) div 2 - length div 2).
std::string CentredText(const pc::Snapshot& s, int row, int left, int right, int* column = nullptr) {
  std::string t = s.Text(row, left, right - left + 1);
  size_t first = t.find_first_not_of(' ');
  if (first == std::string::npos) {
    ADD_FAILURE() << "row " << row << " is blank";
    return {};
  }
  t = t.substr(first, t.find_last_not_of(' ') - first + 1);
  const int at = left + static_cast<int>(first);
  EXPECT_EQ(at, left + (right - left) / 2 - static_cast<int>(t.size()) / 2) << "row " << row;
  if (column) *column = at;
  return t;
}

TEST_F(RunFlow, DialogWindowsPromptsAndFields) {
  Run r;
  Shot(r);  // at the display-mode field
  r.s->Enter();
  Shot(r);  // at the file-name field
  r.s->Enter();
  Shot(r);  // in the picker
  r.s->Esc();
  Go(r, {});
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(r.shots.size(), 3u);
  const pc::Snapshot& a = r.shots[0];

  // The credit line on the bottom row, centred, light green on black.
  int at = 0;
  const std::string credit = CentredText(a, 25, 1, 80, &at);
  ExpectText(a, 25, at, credit, 0x0A);

  // Banner window: rows 1-3, columns 5-74, title from column 26.
  ExpectFrame(a, 1, 5, 3, 74, 4, 0x1F);
  ExpectText(a, 1, 26, "[ VESK Noctavel VELLOR 2.0 ]", 0x1B);
  CentredText(a, 2, 5, 75);  // the advertisement line
  for (int c = 6; c <= 73; ++c) EXPECT_EQ(a.Attr(2, c), 0x1E) << c;
  // Its light-shade shadow, two columns wide on 25 lines, in dark grey.
  for (int c : {75, 76}) EXPECT_EQ(a.Char(2, c), 176);
  for (int c = 7; c <= 76; ++c) EXPECT_EQ(a.Char(4, c), 176) << c;
  EXPECT_EQ(a.Attr(4, 7), 0x08);
  EXPECT_EQ(a.Char(4, 6), ' ');

  // Options window: rows 5-10, columns 10-69, title from column 21.
  ExpectFrame(a, 5, 10, 10, 69, 2, 0x1B);
  ExpectText(a, 5, 21, "[ VESK Noctavel File/Display Options ]", 0x1A);
  ExpectText(a, 6, 11, "[V]GA/EGA or [N]ormal Display.:", 0x1E);
  ExpectText(a, 8, 11, "Enter Path\\Filename [or Enter]: ", 0x1E);
  for (int c = 11; c <= 68; ++c) EXPECT_EQ(a.Attr(9, c), 0x1F) << c;
  EXPECT_EQ(a.Char(11, 70), 176);  // its shadow
  // The display-mode field on the blank that ends the first prompt.
  ExpectText(a, 6, 42, "N", 0x0B);
  EXPECT_EQ(a.cursorRow, 6);
  EXPECT_EQ(a.cursorColumn, 42);
  EXPECT_FALSE(a.CursorHidden());

  // The file-name field under the second prompt: 57 cells from column 11.
  const pc::Snapshot& b = r.shots[1];
  ExpectText(b, 6, 42, "N", 0x1F);
  ExpectText(b, 9, 11, "*.*", 0x0B);
  for (int c = 14; c <= 67; ++c) EXPECT_EQ(b.Attr(9, c), 0x0B) << c;
  EXPECT_EQ(b.Attr(9, 68), 0x1F);
  EXPECT_EQ(b.cursorRow, 9);
  EXPECT_EQ(b.cursorColumn, 11);

  // The picker just below the options window, the cursor hidden.
  const pc::Snapshot& c = r.shots[2];
  ExpectText(c, 9, 11, "*.*", 0x1F);
  EXPECT_TRUE(c.CursorHidden());
  ExpectFrame(c, 11, 10, 17, 25, 3, 0x1B);  // five entries: seven rows
  for (int col = 11; col <= 24; ++col) EXPECT_EQ(c.Attr(12, col), 0x5F) << col;
  for (int col = 11; col <= 24; ++col) EXPECT_EQ(c.Attr(13, col), 0x1B) << col;
  EXPECT_EQ(PickerEntries(c),
            (std::vector<std::string>{"A       .BBS", "B       .TXT", "C       .TXT", "..\\", "SUB\\"}));
  // The banner and the options window stay under it.
  EXPECT_EQ(c.Text(1, 26, 28), "[ VESK Noctavel VELLOR 2.0 ]");
}

TEST_F(RunFlow, EnterEnterShowsTheChosenFileAtTheRoot) {
  Run r;
  r.s->Enter().Enter().Ext(kScanDown).Enter();  // B.TXT
  r.s->Then([&r] {
    EXPECT_EQ(WindowDepth, 0);
    EXPECT_EQ(TopWindow->Previous, nullptr);
    r.shots.push_back(pc::Screen());
  });
  EndOfRun(*r.s);
  Go(r, {});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.s->script.empty());
  EXPECT_EQ(FileSpec, dos_ + "\\B       .TXT");
  ASSERT_EQ(r.shots.size(), 1u);
  const pc::Snapshot& v = r.shots[0];
  EXPECT_EQ(v.rows, 25);
  EXPECT_EQ(v.Line(1), "Hello B");
  for (int row = 2; row < 25; ++row) EXPECT_EQ(v.Line(row), "") << row;  // nothing of the dialog
  EXPECT_EQ(v.Text(25, 27, 27), "End Of File - Press <Enter>");
  EXPECT_EQ(r.s->finalScreen.rows, 25);
  EXPECT_FALSE(r.s->finalScreen.CursorHidden());
}

TEST_F(RunFlow, DisplayModeField) {
  struct Case {
    int rows8x8;
    std::vector<pc::ScriptEvent> keys;  // in the display-mode field, before Enter
    std::string mode;
    int rows;
  };
  auto typed = [](std::string_view text) {
    pc::HeadlessState s;
    s.Type(text);
    return std::vector<pc::ScriptEvent>(s.script.begin(), s.script.end());
  };
  auto del = [] {
    pc::HeadlessState s;
    s.Ext(kScanDel);
    return std::vector<pc::ScriptEvent>(s.script.begin(), s.script.end());
  };
  const Case cases[] = {
      {50, typed("v"), "V", 50}, {43, typed("v"), "V", 43},
      {25, typed("v"), "V", 25},  // no 8x8 font: 25 lines
      {50, typed("V"), "V", 50}, {50, typed("n"), "N", 25}, {50, {}, "N", 25},
      {50, typed("x"), "X", 25}, {50, del(), " ", 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    Run r;
    for (const auto& e : c.keys) r.s->script.push_back(e);
    r.s->Enter().Enter().Enter();
    Shot(r);
    EndOfRun(*r.s);
    Go(r, {}, c.rows8x8);
    EXPECT_EQ(r.code, 0) << c.mode;
    EXPECT_EQ(DisplayMode, c.mode);
    ASSERT_EQ(r.shots.size(), 1u) << c.mode;
    EXPECT_EQ(r.shots[0].rows, c.rows) << c.mode << " " << c.rows8x8;
    EXPECT_EQ(r.shots[0].Line(1), "Hello A");
    EXPECT_EQ(r.s->finalScreen.rows, 25);  // the start mode again
  }
}

TEST_F(RunFlow, FileNameFieldStartsThePicker) {
  const std::string sub = dos_ + "\\SUB\\*.TXT";
  std::string hostSub = (dir_ / "SUB").string() + "/*.txt";
  const std::vector<std::string> inSub = {"D       .TXT", "..\\"};
  struct Case {
    const char* name;
    std::string typed;  // "\x7f" for Del
    std::vector<std::string> entries;
    std::string chosen;  // after Enter on the first entry
  } cases[] = {
      {"emptied", "\x7f\x7f\x7f",
       {"A       .BBS", "B       .TXT", "C       .TXT", "..\\", "SUB\\"}, "\\A       .BBS"},
      {"mask", "*.TXT", {"B       .TXT", "C       .TXT", "..\\", "SUB\\"}, "\\B       .TXT"},
      {"a file's name", "c.txt", {"C       .TXT", "..\\", "SUB\\"}, "\\C       .TXT"},
      {"C:\\ path", sub, inSub, "\\SUB\\D       .TXT"},
      {"/ path", hostSub, inSub, "\\SUB\\D       .TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    ASSERT_LE(c.typed.size(), 57u) << "the fixture directory's path is too long for the field";
    Run r;
    r.s->Enter();
    for (char ch : c.typed) {
      if (ch == '\x7f') r.s->Ext(kScanDel);
      else r.s->Key(static_cast<uint8_t>(ch));
    }
    r.s->Enter();
    Shot(r);
    r.s->Enter();
    Shot(r);
    EndOfRun(*r.s);
    Go(r, {});
    EXPECT_EQ(r.code, 0) << c.name;
    ASSERT_EQ(r.shots.size(), 2u) << c.name;
    EXPECT_EQ(PickerEntries(r.shots[0]), c.entries) << c.name;
    // Letters stay as typed in the field once the display mode is done.
    EXPECT_EQ(r.shots[0].Text(9, 11, static_cast<int>(c.typed.size())),
              c.typed[0] == '\x7f' ? std::string(3, ' ') : c.typed)
        << c.name;
    EXPECT_EQ(FileSpec, dos_ + c.chosen) << c.name;
    EXPECT_EQ(r.shots[1].Line(1), c.chosen.find("SUB") != std::string::npos ? "Hello D"
                                  : "Hello " + c.chosen.substr(1, 1))
        << c.name;
  }
}

// What a Linux user types in the file-name field: a directory by its name
// (the home directory as "~", the parent as "..", a path with or without
// its last "/") opens the picker on all its files; a name or a mask of
// characters beyond ASCII, typed on the PC screen in code page 437, finds
// the host's UTF-8 names.
TEST_F(RunFlow, TypedDirectoriesAndNamesBeyondAscii) {
  File("\xC3\xBCn\xC3\xAF" "code.bbs", "Hello U\r\n");  // ünïcode.bbs, shown by its alias
  const std::string home = (dir_ / "SUB").string();
  const char* oldHome = std::getenv("HOME");
  setenv("HOME", home.c_str(), 1);
  const std::vector<std::string> inSub = {"D       .TXT", "..\\"};
  const std::vector<std::string> inRoot = {"A       .BBS", "B       .TXT", "C       .TXT", "_N_COD~1.BBS", "..\\",
                                           "SUB\\"};
  struct Case {
    const char* name;
    std::string typed;  // code page 437, as the field holds it
    bool inSubdirectory;  // the current directory while the dialog is shown
    std::vector<std::string> entries;
    std::string firstLine;  // of the file Enter chooses
  } cases[] = {
      {"~", "~", false, inSub, "Hello D"},
      {"~/", "~/", false, inSub, "Hello D"},
      {"..", "..", true, inRoot, "Hello A"},
      {"a path", home, false, inSub, "Hello D"},
      {"a path and its /", home + "/", false, inSub, "Hello D"},
      {"a UTF-8 name", (dir_ / "\x81n\x8b" "code.bbs").string(), false, {"_N_COD~1.BBS", "..\\", "SUB\\"}, "Hello U"},
      {"a UTF-8 mask", "\x81*", false, {"_N_COD~1.BBS", "..\\", "SUB\\"}, "Hello U"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.typed.size(), 57u) << "the fixture directory's path is too long for the field";
    if (c.inSubdirectory) fs::current_path(dir_ / "SUB");
    Run r;
    r.s->Enter().Ext(kScanDel).Ext(kScanDel).Ext(kScanDel);
    for (char ch : c.typed) r.s->Key(static_cast<uint8_t>(ch));
    r.s->Enter();
    Shot(r);
    r.s->Enter();
    Shot(r);
    EndOfRun(*r.s);
    Go(r, {});
    fs::current_path(dir_);
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.shots.size(), 2u) << "the notice instead of the picker";
    EXPECT_EQ(PickerEntries(r.shots[0]), c.entries);
    EXPECT_EQ(r.shots[1].Line(1), c.firstLine);
  }
  if (oldHome) setenv("HOME", oldHome, 1);
  else unsetenv("HOME");
  fs::remove(dir_ / "\xC3\xBCn\xC3\xAF" "code.bbs");
}

TEST_F(RunFlow, NoticeClosesItsWindowAndTheDialogs) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string typed;  // in the file-name field; none: Esc in the picker
    int depth;          // windows open at the notice
  } cases[] = {
      {"Esc in the picker", {}, "", 3},
      {"a directory that does not exist", {}, "C:\\NO\\SUCH\\*.*", 3},
      {"a name that does not exist", {}, "NOPE", 3},
      {"a name on the command line", {"NONE.BBS"}, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    Run r;
    if (c.args.empty()) {
      r.s->Enter();
      if (!c.typed.empty()) r.s->Type(c.typed);
      r.s->Enter();
      if (c.typed.empty()) r.s->Esc();
    }
    Go(r, c.args);
    EXPECT_EQ(r.code, 0) << c.name;
    EXPECT_TRUE(r.s->script.empty()) << c.name;
    EXPECT_EQ(r.s->sleeps, std::vector<unsigned>{3000}) << c.name;
    ASSERT_FALSE(r.waits.empty());
    const pc::Snapshot& n = r.waits.back();  // the notice's three seconds
    EXPECT_EQ(r.depths.back(), c.depth) << c.name;
    ExpectFrame(n, 12, 20, 14, 59, 2, 0x4F);
    ExpectText(n, 13, 21, std::string(7, ' '), 0x4F);
    ExpectText(n, 13, 28, "That file does NOT exist!", 0x4F);
    ExpectText(n, 13, 53, std::string(6, ' '), 0x4F);
    // The dark-shade shadow to the right and below, red on blue.
    for (int row = 13; row <= 15; ++row)
      for (int col : {60, 61}) {
        EXPECT_EQ(n.Char(row, col), 178) << row << "," << col;
        EXPECT_EQ(n.Attr(row, col), 0x14) << row << "," << col;
      }
    EXPECT_EQ(n.Char(15, 22), 178);
    EXPECT_EQ(n.Attr(15, 22), 0x14);
    EXPECT_NE(n.Char(15, 21), 178);
    EXPECT_TRUE(n.CursorHidden());
    EXPECT_EQ(n.Text(1, 26, 28) == "[ VESK Noctavel VELLOR 2.0 ]", c.depth == 3) << c.name;
    EXPECT_EQ(WindowDepth, 0) << c.name;  // every window closed again
    EXPECT_EQ(r.s->finalScreen.rows, 25);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(r.s->finalScreen.Line(row), "") << c.name;
  }
}

// The View Another prompt on the bottom row: the prompt and the field.
void ExpectAnotherPrompt(const pc::Snapshot& s) {
  const int r = s.rows;
  ExpectText(s, r, 1, "View Another? (Y/N): ", 0x1F);
  ExpectText(s, r, 22, "N", 0x0A);
  ExpectText(s, r, 23, std::string(58, ' '), 0x1F);
  EXPECT_EQ(s.cursorRow, r);
  EXPECT_EQ(s.cursorColumn, 22);
  EXPECT_FALSE(s.CursorHidden());
}

TEST_F(RunFlow, YesToViewAnotherTwice) {
  Run r;
  std::vector<int> rowsAtViews;
  auto atEndPrompt = [&r, &rowsAtViews] {
    r.s->Then([&rowsAtViews] {
      // The dialog's windows are closed before every view.
      EXPECT_EQ(WindowDepth, 0);
      EXPECT_EQ(TopWindow->Previous, nullptr);
      pc::Snapshot v = pc::Screen();
      rowsAtViews.push_back(v.rows);
      EXPECT_EQ(v.Text(v.rows, 27, 27), "End Of File - Press <Enter>");
      for (int row = 2; row < v.rows; ++row) EXPECT_EQ(v.Line(row), "") << row;
    });
    Shot(r);
  };
  r.s->Enter().Enter().Enter();  // A.BBS on 25 lines
  atEndPrompt();
  r.s->Enter();
  Shot(r);  // [1] View Another
  r.s->Type("y").Enter();
  Shot(r);  // [2] the dialog again, on the cleared screen
  r.s->Type("v").Enter();
  Shot(r);  // [3] the file-name field
  r.s->Enter().Ext(kScanDown).Enter();  // B.TXT on 50 lines
  atEndPrompt();
  r.s->Enter();
  Shot(r);  // [5] View Another on row 50
  r.s->Type("Y").Esc();  // Esc keeps what was typed
  Shot(r);  // [6] the dialog on the 50-line screen
  r.s->Enter().Enter().Ext(kScanDown).Ext(kScanDown).Enter();  // C.TXT on 25 lines
  atEndPrompt();
  EndOfRun(*r.s);
  Go(r, {});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.s->script.empty());
  ASSERT_EQ(r.shots.size(), 8u);
  EXPECT_EQ(rowsAtViews, (std::vector<int>{25, 50, 25}));
  EXPECT_EQ(r.shots[0].Line(1), "Hello A");
  EXPECT_EQ(r.shots[4].Line(1), "Hello B");
  EXPECT_EQ(r.shots[7].Line(1), "Hello C");
  ExpectAnotherPrompt(r.shots[1]);
  ExpectAnotherPrompt(r.shots[5]);

  const pc::Snapshot& d2 = r.shots[2];
  EXPECT_EQ(d2.rows, 25);
  ExpectText(d2, 6, 42, "N", 0x0B);  // the fields start afresh
  for (int row = 12; row < 25; ++row) EXPECT_EQ(d2.Line(row), "") << row;
  EXPECT_EQ(d2.Attr(12, 1), 0x07);  // cleared in the attribute in force
  const pc::Snapshot& f2 = r.shots[3];
  ExpectText(f2, 6, 42, "V", 0x1F);
  ExpectText(f2, 9, 11, "*.*", 0x0B);

  // The text mode is left as it is for the dialog: 50 lines, the credit on
  // the bottom row, shadows one column wide.
  const pc::Snapshot& d3 = r.shots[6];
  EXPECT_EQ(d3.rows, 50);
  ExpectText(d3, 6, 42, "N", 0x0B);
  int at = 0;
  EXPECT_EQ(CentredText(d3, 50, 1, 80, &at), CentredText(r.shots[2], 25, 1, 80));
  EXPECT_EQ(d3.Attr(50, at), 0x0A);
  EXPECT_EQ(d3.Char(2, 75), 176);
  EXPECT_EQ(d3.Char(2, 76), ' ');
  for (int row = 12; row < 50; ++row) EXPECT_EQ(d3.Line(row), "") << row;
  EXPECT_EQ(r.s->finalScreen.rows, 25);
}

TEST_F(RunFlow, AnythingButYesEndsUnderTheClosingBanner) {
  File("T.BBS", "L1\r\nL2\r\nL3\r\n");
  struct Case {
    const char* name;
    std::function<void(pc::HeadlessState&)> answer;
  } cases[] = {
      {"Enter on N", [](auto& s) { s.Enter(); }},
      {"x", [](auto& s) { s.Type("x").Enter(); }},
      {"Esc", [](auto& s) { s.Esc(); }},
      {"n and Up", [](auto& s) { s.Type("n").Ext(kScanUp); }},
      {"a blank", [](auto& s) { s.Type(" ").Enter(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    Run r;
    r.s->Enter();  // the end prompt
    c.answer(*r.s);
    Shot(r);
    r.s->Esc().Type("y ").Ext(kScanUp).Key(10);  // all ignored
    Shot(r);
    r.s->Enter();
    Go(r, {"T.BBS"});
    EXPECT_EQ(r.code, 0) << c.name;
    EXPECT_TRUE(r.s->script.empty()) << c.name;
    ASSERT_EQ(r.shots.size(), 2u) << c.name;
    for (const auto& b : r.shots) {
      EXPECT_EQ(b.Line(1), "L2") << c.name;  // the screen went up one line
      EXPECT_EQ(b.Line(2), "L3") << c.name;
      EXPECT_EQ(b.Line(23), "") << c.name;
      for (int row : {24, 25}) {
        const uint8_t attr = row == 24 ? 0x1F : 0x1E;
        for (int col = 1; col <= 80; ++col) EXPECT_EQ(b.Attr(row, col), attr) << row << "," << col;
      }
      EXPECT_EQ(CentredText(b, 24, 1, 80).substr(0, 24), "VESK Noctavel VELLOR 2.0") << c.name;
      CentredText(b, 25, 1, 80);
      EXPECT_TRUE(b.CursorHidden());
    }
    EXPECT_EQ(r.shots[0].cells, r.shots[1].cells) << c.name;
    EXPECT_EQ(r.s->finalScreen.rows, 25);
    EXPECT_EQ(r.s->finalScreen.Line(24), "") << c.name;  // the mode switch cleared it
    EXPECT_FALSE(r.s->finalScreen.CursorHidden());
  }
}

TEST_F(RunFlow, SecondArgumentHoldsForEveryFile) {
  Run r;
  std::vector<int> rows;
  auto atEndPrompt = [&] { r.s->Then([&rows] { rows.push_back(pc::Screen().rows); }); };
  atEndPrompt();
  r.s->Enter().Type("y").Enter();
  Shot(r);
  r.s->Type("n").Enter().Enter().Ext(kScanDown).Enter();  // B.TXT with N
  atEndPrompt();
  EndOfRun(*r.s);
  Go(r, {"A.BBS", "/V"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.s->script.empty());
  EXPECT_EQ(rows, (std::vector<int>{50, 50}));
  EXPECT_EQ(DisplayMode, "VGA");
  ASSERT_EQ(r.shots.size(), 1u);
  EXPECT_EQ(r.shots[0].rows, 50);  // the dialog on the 50-line screen
  EXPECT_EQ(r.s->finalScreen.rows, 25);
}

TEST_F(RunFlow, LaterFilesCountFromOne) {
  std::string lines;
  for (int i = 1; i <= 30; ++i) {
    char line[8];
    std::snprintf(line, sizeof line, "L%03d", i);
    lines += std::string(line) + "\r\n";
  }
  File("P.BBS", lines);
  Run r;
  for (int view = 0; view < 2; ++view) {
    r.s->Enter().Type("P.BBS").Enter().Enter();
    Shot(r);  // at the first automatic pause
    r.s->Type("s").Enter();
    if (view == 0) r.s->Type("y").Enter();
  }
  r.s->Enter().Enter();
  Go(r, {}, 25);
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.s->script.empty());
  ASSERT_EQ(r.shots.size(), 2u);
  for (const auto& p : r.shots) EXPECT_EQ(p.Text(25, 35, 10), "\xAE PAUSED \xAF");
  EXPECT_EQ(r.shots[0].Line(23), "L023");  // the pause before line 24
  EXPECT_EQ(r.shots[0].Line(24), "");
  EXPECT_EQ(r.shots[1].Line(22), "L022");  // one line earlier
  EXPECT_EQ(r.shots[1].Line(23), "");
}

// A file that the picker lists but that cannot be read ends the run with
// the run-time error, after the screen has been given back.
TEST_F(RunFlow, ChosenFileThatCannotBeOpened) {
  File("LOCKED.TXT", "secret\r\n");
  fs::permissions(dir_ / "LOCKED.TXT", fs::perms::none);
  EXPECT_EXIT(
      {
        // Root reads every file: drop to an ordinary user first.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(98);
        dup2(2, 1);  // the report goes to standard output
        Run r;
        r.s->Enter().Type("LOCKED.TXT").Enter().Enter();
        Go(r, {});
        std::fflush(stdout);
        std::_Exit(r.s->shutDown ? r.code : 99);
      },
      ::testing::ExitedWithCode(5), "Runtime error 005 at");
}

}  // namespace
