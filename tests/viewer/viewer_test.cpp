// Whole runs of the viewer on the headless screen with bulletin files in a
// temporary directory: the usage screen, files that cannot be opened, the
// 25 and 43/50-line screens, the end prompts, the file rules (empty file,
// Ctrl-Z, LF alone, long lines, a sequence across a line end) and where the
// automatic pauses fall.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "console/headless.h"
#include "viewer/scratch_folder.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;

namespace {

class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("KRO", false);
    dir_ = scratch_->Dir();
  }
  void TearDown() override { scratch_.reset(); }

  // Writes a bulletin and gives its path.
  std::string File(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }

  struct Run {
    int code = 0;
    std::shared_ptr<pc::HeadlessState> s;
    std::vector<pc::Snapshot> waits;  // the screen at every key wait
  };

  Run Start(std::vector<std::string> args, std::function<void(pc::HeadlessState&)> keys,
            int rows8x8 = 50) {
    Run r;
    r.s = std::make_shared<pc::HeadlessState>();
    r.s->rows8x8 = rows8x8;
    if (keys) keys(*r.s);
    r.s->onWait = [&r](const pc::Snapshot& snap) { r.waits.push_back(snap); };
    ViewerResetState();
    r.code = RunProgram(std::make_unique<pc::HeadlessBackend>(r.s), std::move(args), ViewerMain);
    r.s->onWait = nullptr;
    return r;
  }

  std::optional<ScratchFolder> scratch_;
  fs::path dir_;
};

// A row that holds `text` from `column` on a field of `attr` cells, with
// `textAttr` for the text.
void ExpectPromptRow(const pc::Snapshot& s, int row, int column, const std::string& text,
                     uint8_t attr, uint8_t textAttr) {
  std::string chars(80, ' ');
  chars.replace(static_cast<size_t>(column - 1), text.size(), text);
  EXPECT_EQ(s.Text(row), chars);
  for (int c = 1; c <= 80; ++c) {
    bool inText = c >= column && c < column + static_cast<int>(text.size());
    EXPECT_EQ(s.Attr(row, c), inText ? textAttr : attr) << "column " << c;
  }
}

// Enter at the end prompt, then the default "N" at View Another and Enter
// under the closing banner.
void EndOfRun(pc::HeadlessState& s) { s.Enter().Enter().Enter(); }

std::string Lines(int count, const std::string& first = {}) {
  std::string out = first.empty() ? "" : first + "\r\n";
  for (int i = first.empty() ? 1 : 2; i <= count; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "L%03d", i);
    out += line;
    out += "\r\n";
  }
  return out;
}

TEST_F(Viewer, UsageScreenStaysInTheStartMode) {
  for (const char* arg : {"/?", "?"}) {
    Run r = Start({arg}, nullptr);
    EXPECT_EQ(r.code, 0);
    const pc::Snapshot& s = r.s->finalScreen;
    EXPECT_EQ(s.Line(1), "VESK Noctavel VELLOR 2.0 - shows a bulletin as the caller sees it");
    const char* rest[] = {"",
                          "Noctavel Usage Is:",
                          "KRO <Enter>",
                          "KRO <Filename.Ext>",
                          "KRO d:\\path\\<Filename.Ext>     (25 line video mode)",
                          "KRO d:\\path\\<Filename.Ext> /V  (43/50 line video mode)",
                          "",
                          "KRO /?  - This help screen",
                          "",
                          ""};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s.Line(i + 2), rest[i]) << "row " << i + 2;
    EXPECT_EQ(s.Attr(3, 1), 0x07);
    EXPECT_EQ(s.rows, 25);
    EXPECT_EQ(s.cursorRow, 11);
    EXPECT_FALSE(s.CursorHidden());
  }
}

TEST_F(Viewer, FirstArgumentThatCannotBeOpenedEndsWithTheNotice) {
  File("A.BBS", "x");
  fs::create_directories(dir_ / "SUB");
  for (std::string arg : {std::string("-?"), (dir_ / "NONE.BBS").string(),
                          (dir_ / "*.BBS").string(), (dir_ / "SUB").string()}) {
    Run r = Start({arg, "/V"}, nullptr);
    EXPECT_EQ(r.code, 0) << arg;
    ASSERT_EQ(r.waits.size(), 1u) << arg;  // the notice's pause
    EXPECT_EQ(r.waits[0].Text(13, 28, 25), "That file does NOT exist!") << arg;
    EXPECT_EQ(r.waits[0].rows, 25) << arg;  // no display set-up was made
    EXPECT_EQ(r.s->finalScreen.rows, 25);
  }
}

TEST_F(Viewer, HostPathsOpenAsTheShellGivesThem) {
  fs::create_directories(dir_ / "Long Directory.name");
  std::ofstream(dir_ / "Long Directory.name" / "welcome-screen.ans", std::ios::binary) << "Hi";
  const std::string path = (dir_ / "Long Directory.name" / "welcome-screen.ans").string();
  Run r = Start({path}, EndOfRun);
  EXPECT_EQ(r.code, 0);
  ASSERT_GE(r.waits.size(), 1u);
  EXPECT_EQ(r.waits[0].Line(1), "Hi");
  // A relative name in a current directory whose host name holds a backslash.
  fs::create_directories(dir_ / "bs\\dir");
  std::ofstream(dir_ / "bs\\dir" / "T.BBS", std::ios::binary) << "In bs";
  const fs::path was = fs::current_path();
  fs::current_path(dir_ / "bs\\dir");
  Run rel = Start({"T.BBS"}, EndOfRun);
  fs::current_path(was);
  ASSERT_GE(rel.waits.size(), 1u);
  EXPECT_EQ(rel.waits[0].Line(1), "In bs");
}

TEST_F(Viewer, SecondArgumentChoosesTheTallScreen) {
  const std::string file = File("A.BBS", "Hello\r\n");
  struct Case {
    int rows8x8;
    std::string arg2;
    int rows;
  } cases[] = {
      {50, "/V", 50}, {50, "/v", 50}, {50, "V", 50}, {50, "v", 50}, {43, "/V", 43},
      {25, "/V", 25},  // the display cannot: 25 lines
      {50, "/VGA", 25}, {50, "-V", 25}, {50, "", 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arg2));
    Run r = Start({file, c.arg2}, EndOfRun, c.rows8x8);
    EXPECT_EQ(r.code, 0);
    ASSERT_GE(r.waits.size(), 1u) << c.arg2;
    const pc::Snapshot& s = r.waits[0];
    EXPECT_EQ(s.rows, c.rows) << c.arg2;
    EXPECT_EQ(s.Line(1), "Hello");
    EXPECT_EQ(s.Attr(1, 1), 0x07);  // plain text in the start attribute
    EXPECT_TRUE(s.CursorHidden());
    ExpectPromptRow(s, c.rows, 27, "End Of File - Press <Enter>", 0x1E, 0x1E);
    EXPECT_EQ(r.s->finalScreen.rows, 25) << c.arg2;  // back to the start mode
    EXPECT_FALSE(r.s->finalScreen.CursorHidden());
  }
}

TEST_F(Viewer, EndPromptWaitsForEnterOnly) {
  const std::string file = File("A.BBS", "x");
  Run r = Start({file}, [](auto& s) {
    s.Esc().Type("yq ").Ext(28).Ext(kScanUp);
    EndOfRun(s);
  });
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.s->script.empty());
  ASSERT_GT(r.waits.size(), 7u);
  for (size_t i = 0; i < 7; ++i)  // an extended key's second byte needs no wait
    EXPECT_EQ(r.waits[i].Text(25, 27, 27), "End Of File - Press <Enter>") << i;
  EXPECT_EQ(r.waits[7].Text(25, 1, 21), "View Another? (Y/N): ");
}

TEST_F(Viewer, FileRules) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> rows;  // from row 1
    int cursorRow;                  // at the end prompt
  } cases[] = {
      {"empty file", "", {""}, 2},
      {"no final line end", "A\r\nB", {"A", "B", ""}, 3},
      {"final line end", "A\r\nB\r\n", {"A", "B", ""}, 3},
      {"LF alone", "A\nB\r\nC", {"A", " B", "C"}, 4},
      {"Ctrl-Z ends the file", "AB\x1a" "CD\r\nEF", {"AB", ""}, 2},
      {"Ctrl-Z after a line end", "AB\r\n\x1a\r\nCD", {"AB", ""}, 2},
      {"300 characters", std::string(300, 'x') + "\r\nZ",
       {std::string(80, 'x'), std::string(80, 'x'), std::string(80, 'x'), std::string(15, 'x'), "Z"},
       6},
      {"sequence across a line end", "A\x1b[3\r\n1mB", {"A", "B"}, 3},
      {"ESC at the end of the file", "A\x1b", {"A", ""}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    Run r = Start({File("A.BBS", c.bytes)}, EndOfRun);
    EXPECT_EQ(r.code, 0) << c.name;
    ASSERT_GE(r.waits.size(), 1u) << c.name;
    const pc::Snapshot& s = r.waits[0];
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(s.Line(static_cast<int>(i) + 1), c.rows[i]) << c.name;
    EXPECT_EQ(s.cursorRow, c.cursorRow) << c.name;
    EXPECT_EQ(s.cursorColumn, 1) << c.name;
  }
  Run r = Start({File("A.BBS", "A\x1b[3\r\n1mB")}, EndOfRun);
  EXPECT_EQ(r.waits[0].Attr(2, 1), 0x04);  // red from the second line on
  r = Start({File("A.BBS", "A\x1b")}, EndOfRun);
  EXPECT_EQ(AnsiBuffer, "\x1b");  // never shown, still pending
  r = Start({File("A.BBS", "{C1{G4A\r\nB\r\n\x1b[32mC{C\r\n")}, EndOfRun);
  EXPECT_EQ(r.waits[0].Attr(1, 1), 0x41);  // brace colours last across lines
  EXPECT_EQ(r.waits[0].Attr(2, 1), 0x41);
  EXPECT_EQ(r.waits[0].Attr(3, 1), 0x42);
}

TEST_F(Viewer, WhereThePausesFall) {
  const std::string emptyAt24 = Lines(23) + "\r\n" + Lines(60).substr(24 * 6);
  const std::string pageBreak = "{NS\r\n" + Lines(50).substr(6) + "{PB\r\n" + Lines(60).substr(50 * 6);
  std::string codesOnly;  // lines of two-letter codes never pause
  for (int i = 0; i < 40; ++i) codesOnly += "{CS\r\n{SO\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    int rows8x8;
    std::string arg2;
    std::vector<std::string> pauses;
  } cases[] = {
      {"25 rows", Lines(100), 25, "", {"L024", "L047", "L070", "L093"}},
      {"50 rows", Lines(120), 50, "/V", {"L049", "L097"}},
      {"43 rows", Lines(100), 43, "/V", {"L042", "L083"}},
      {"{CS first", Lines(60, "{CS"), 25, "", {"L025", "L048"}},
      {"{CS{SO first", Lines(60, "{CS{SO"), 25, "", {"L026", "L049"}},
      {"empty line when due", emptyAt24, 25, "", {"L025", "L048"}},
      {"{NS then {PB", pageBreak, 25, "", {"{PB"}},
      {"codes only", codesOnly, 25, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    std::vector<std::string> pauses;  // the line being interpreted at each pause prompt
    auto s = std::make_shared<pc::HeadlessState>();
    s->rows8x8 = c.rows8x8;
    s->Type("cccccccc");
    EndOfRun(*s);
    s->onWait = [&](const pc::Snapshot& w) {
      if (w.Text(w.rows, 35, 10) == "\xAE PAUSED \xAF") pauses.push_back(LineBuffer);
    };
    ViewerResetState();
    int code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), {File("P.BBS", c.bytes), c.arg2},
                          ViewerMain);
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_EQ(pauses, c.pauses) << c.name;
  }
}

TEST_F(Viewer, StopAtAPause) {
  const std::string file = File("A.BBS", Lines(30));
  Run r = Start({file}, [](auto& s) {
    s.Type("s");
    EndOfRun(s);
  });
  EXPECT_EQ(r.code, 0);
  ASSERT_GE(r.waits.size(), 2u);
  const pc::Snapshot& end = r.waits[1];
  EXPECT_EQ(end.Line(23), "L023");
  EXPECT_EQ(end.Line(24), "L024");  // the rest of the line is shown, no line end
  EXPECT_EQ(end.cursorRow, 24);
  EXPECT_EQ(end.cursorColumn, 5);
  ExpectPromptRow(end, 25, 21, "Stopped at your request - Press <Enter>", 0x1E, 0x9E);
}

// kro --ice: bit 7 a bright background from the start and after each mode
// set the viewer makes (the 25-line and the 43/50-line screen), for the
// bulletin's cells and the prompts that blink on purpose alike; a "{C" code
// still ends it. The screen given back at the end blinks again. Without the
// option bit 7 blinks.
TEST_F(Viewer, IceColoursTurnTheBlinkBitIntoBrightBackgrounds) {
  const std::string file = File("ICE.ANS", "\x1b[5;41mRED\x1b[0m {CEy\x1b[5;44mB\r\n{PB\r\n");
  struct Case {
    bool ice;
    std::string arg2;
    int rows;
  } cases[] = {{true, "", 25}, {true, "/V", 50}, {false, "", 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ice ? "--ice " : "") + c.arg2);
    IceColours = c.ice;
    Run r = Start({file, c.arg2}, [](auto& s) {
      s.Type("s");
      EndOfRun(s);
    });
    IceColours = false;
    EXPECT_EQ(r.code, 0);
    ASSERT_GE(r.waits.size(), 2u);
    const pc::Snapshot& pause = r.waits[0];
    EXPECT_EQ(pause.rows, c.rows);
    EXPECT_EQ(pause.blink, !c.ice);
    EXPECT_EQ(pause.Attr(1, 1), 0xC7);
    EXPECT_EQ(pause.Background(1, 1), c.ice ? 12 : 4) << "light red, or red";
    EXPECT_EQ(pause.Blinks(1, 1), !c.ice);
    EXPECT_EQ(pause.Attr(1, 5), 0x0E) << "{CE ends bit 7";
    EXPECT_EQ(pause.Background(1, 6), c.ice ? 9 : 1) << "light blue, or blue";
    ASSERT_EQ(pause.Text(c.rows, 35, 10), "\xAE PAUSED \xAF");
    EXPECT_EQ(pause.Attr(c.rows, 35), 0x9E);
    EXPECT_EQ(pause.Background(c.rows, 35), c.ice ? 9 : 1);
    EXPECT_EQ(pause.Blinks(c.rows, 35), !c.ice);
    const pc::Snapshot& end = r.waits[1];
    ASSERT_EQ(end.Text(c.rows, 21, 39), "Stopped at your request - Press <Enter>");
    EXPECT_EQ(end.Blinks(c.rows, 21), !c.ice);
    EXPECT_TRUE(r.s->finalScreen.blink) << "given back blinking";
  }
}

}  // namespace
