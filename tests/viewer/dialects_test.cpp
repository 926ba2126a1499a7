// The other boards' colour codes and the art scene's ANSI (kro --codes NAME),
// whole files through the viewer on the headless screen: a table per
// dialect (bytes in, the rows and the attributes of their cells out), the
// dialect's edge cases (a code at the line's end, bad digits, codes next to
// escape sequences and inside a sequence, codes where a pause falls), its
// page break and paging switches, the stream reading (an LF a new line, no
// 255-character cut, what that does to where the pauses fall), and a
// dialect holding for every file of a run (View Another).
//
// The readings, where the boards' manuals are the reference (docs/dialects.md
// holds the sources and the disagreements in full):
// - pipe: "|" and exactly two digits (Synchronet's manual, "Renegade
//   Format"; Mystic's display codes A.3; WWIV "Displaying Text"; ENiGMA's
//   "Colour Codes"). A foreground keeps the background and blink bit, a
//   background sets bits 4-7 whole (Synchronet's reader). |24-|31 are
//   backgrounds with the blink bit, as Mystic A.3 and ENiGMA document them
//   (Renegade's list stops at 23): the wider reading. |32-|99 and anything
//   else are text. |CL, |PA and |PO are Mystic's (A.5, A.8); ENiGMA gives
//   |CL another meaning, but Mystic's display codes are the ones sysops'
//   files carry, so they are taken; the colour stays from line to line
//   (Renegade, Mystic, WWIV; Synchronet alone resets it at a line feed).
// - pcboard: "@X" and two hexadecimal digits, background first, the digits
//   being the attribute byte, 8-F of the background the blink bit (the
//   PCBoard manual's "@X Color Codes"); @X00 saves and @XFF restores (the
//   PCBoard 15.31 table's two exceptions; Synchronet's colour page since
//   2020); a capital X and either case of digit (Synchronet's reader; the
//   manual writes only capitals). The macros are upper case between two "@"
//   (Synchronet's manual 17.2); @POFF@ and @PON@ are off and on as
//   PCBoard's own list words them (Synchronet makes both a toggle); @PAUSE@
//   waits for a key, without PCBoard's 10-second timeout.
// - ctrl-a: a Ctrl-A and one character, either case (Synchronet's wiki
//   "Attribute (Ctrl-A) Codes"); what each does to the attribute as
//   Synchronet's ctrl_a() does it: a foreground keeps intensity, blink and
//   background; "-" resets only where bright, blink or a background is set,
//   "_" only where blink or a background is; digits are backgrounds in
//   ANSI's order. A Ctrl-A at the line's end is dropped (Synchronet reads a
//   code only when a character follows it).
// - ansi: CTerm's reading (cterm.txt) where ansilove differs: CR returns to
//   column 1, LF alone is a new line (as ansilove; art files end lines with
//   either), moves stop at the screen's edge, ESC[1K/2K and SGR 22/27/39/49
//   carried out, private modes swallowed whole, reverse video a mode;
//   PabloDraw's 24-bit colours ("24-bit Ansi", 2014) as the nearest PC
//   colour.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "console/headless.h"
#include "viewer/scratch_folder.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;

namespace {

// Bytes in, the screen out: the rows' text from the top (the rest blank
// down to the prompt row) and the attribute of each cell of `cellsRow`
// (row 1 unless said) from column 1, one per character of `attrs`.
struct ScreenCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> rows;
  std::vector<uint8_t> attrs;
  int cellsRow = 1;
};

void ExpectScreen(const pc::Snapshot& s, const ScreenCase& c) {
  for (size_t r = 0; r < 24; ++r)
    EXPECT_EQ(s.Line(static_cast<int>(r + 1)), r < c.rows.size() ? c.rows[r] : "") << "row " << r + 1;
  for (size_t k = 0; k < c.attrs.size(); ++k)
    EXPECT_EQ(s.Attr(c.cellsRow, static_cast<int>(k + 1)), c.attrs[k]) << "column " << k + 1;
}

class Dialects : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("KDI", false);
    dir_ = scratch_->Dir();
  }
  void TearDown() override {
    BulletinCodes = Dialect::Brace;
    ModemBaud = 0;
    scratch_.reset();
  }

  std::string File(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }

  struct Run {
    int code = 0;
    std::shared_ptr<pc::HeadlessState> s;
    std::vector<pc::Snapshot> waits;  // at the prompts (a modem's waits between are left out)
    uint64_t endMs = 0;               // the clock at the end prompt
  };

  // The file viewed in `dialect`, the keys typed at its waits.
  Run View(Dialect dialect, const std::string& bytes, const std::string& keys = "") {
    const std::string path = File("B.TXT", bytes);
    Run r;
    r.s = std::make_shared<pc::HeadlessState>();
    for (char k : keys) r.s->Key(k, 0);
    r.s->Enter().Enter().Enter();
    r.s->onWait = [&r](const pc::Snapshot& snap) {
      const std::string bottom = snap.Line(25);
      if (bottom.find("PAUSED") == std::string::npos && bottom.find("Press <Enter>") == std::string::npos &&
          bottom.find("View Another") == std::string::npos && ModemBaud != 0)
        return;
      if (r.endMs == 0 && bottom.find("End Of File") != std::string::npos) r.endMs = r.s->now;
      r.waits.push_back(snap);
    };
    BulletinCodes = dialect;
    ViewerResetState();
    r.code = RunProgram(std::make_unique<pc::HeadlessBackend>(r.s), {path}, ViewerMain);
    r.s->onWait = nullptr;
    return r;
  }

  // Each case's screen at the end prompt.
  void ExpectTable(Dialect dialect, const std::vector<ScreenCase>& cases) {
    for (const ScreenCase& c : cases) {
      SCOPED_TRACE(c.what);
      const Run r = View(dialect, c.bytes);
      ASSERT_EQ(r.code, 0);
      ASSERT_FALSE(r.waits.empty());
      ExpectScreen(r.waits.front(), c);
    }
  }

  std::optional<ScratchFolder> scratch_;
  fs::path dir_;
};

TEST_F(Dialects, PipeCodes) {
  const std::vector<ScreenCase> cases = {
      {"foreground, background", "|15A|01B|17C", {"ABC"}, {0x0F, 0x01, 0x11}},
      {"stacked codes", "|15|17X", {"X"}, {0x1F}},
      {"a foreground keeps the background", "|12|20X|03Y", {"XY"}, {0x4C, 0x43}},
      {"|24-|31: backgrounds with the blink bit", "|24X|31Y|16Z", {"XYZ"}, {0x87, 0xF7, 0x07}},
      {"|32 and beyond are text", "|32X|99", {"|32X|99"}, {0x07, 0x07, 0x07, 0x07}},
      {"a bad digit: text", "|1AX|0", {"|1AX|0"}, {0x07}},
      {"a lone pipe, then a code", "||15X", {"|X"}, {0x07, 0x0F}},
      {"a code, then a pipe at the line's end", "|14A|\r\nB", {"A|", "B"}, {0x0E, 0x0E}},
      {"one digit at the line's end", "A|1\r\nB", {"A|1", "B"}, {0x07, 0x07, 0x07}},
      {"upper case only", "|cl|Pa", {"|cl|Pa"}, {}},
      {"the colour stays from line to line", "|12A\r\nB", {"A", "B"}, {0x0C}, 2},
      {"next to escape sequences", "A\x1b[1;31mB|14C\x1b[44mD", {"ABCD"}, {0x07, 0x0C, 0x0E, 0x1E}},
      {"a sequence takes a pipe inside it", "\x1b[1|15mX", {"15mX"}, {0x07}},
      {"|CL clears the screen", "junk\r\n|CLX", {"X"}, {0x07}},
      {"a brace code is text", "{C4X", {"{C4X"}, {}},
  };
  ExpectTable(Dialect::Pipe, cases);
}

TEST_F(Dialects, PcBoardCodes) {
  const std::vector<ScreenCase> cases = {
      {"background then foreground", "@X1FA@X07B", {"AB"}, {0x1F, 0x07}},
      {"8-F of the background blink", "@X8FA@XC7B", {"AB"}, {0x8F, 0xC7}},
      {"hexadecimal digits of either case", "@X1fA@xC7B", {"A@xC7B"}, {0x1F, 0x1F}},
      {"a bad digit: text", "@X1GA", {"@X1GA"}, {0x07}},
      {"cut by the line's end: text", "A@X1\r\n@X", {"A@X1", "@X"}, {0x07, 0x07}},
      {"@X00 saves, @XFF restores", "@X4EA@X00@X1FB@XFFC", {"ABC"}, {0x4E, 0x1F, 0x4E}},
      {"a stray @ after a code", "@X0F@", {"@"}, {0x0F}},
      {"@CLS@ clears", "junk\r\nA@CLS@B", {"B"}, {0x07}},
      {"a macro needs its closing @ and upper case", "@CLS @cls@", {"@CLS @cls@"}, {}},
      {"@POS:nn@ goes right to column nn", "AB@POS:10@X@POS:2@Y", {"AB       XY"}, {}},
      {"@CLREOL@ clears the rest of the row", "@X1FABCD\x1b[3D@CLREOL@", {"A"}, {0x1F, 0x1F, 0x1F}},
      {"a caller's macros are swallowed, values shown", "@AUTOMORE@@QOFF@@DELAY:10@@USER@",
       {"@USER@"}, {}},
      {"next to escape sequences", "\x1b[44m@X0EA\x1b[1mB", {"AB"}, {0x0E, 0x0E}},
  };
  ExpectTable(Dialect::PcBoard, cases);
}

TEST_F(Dialects, CtrlACodes) {
  const std::vector<ScreenCase> cases = {
      {"foreground colours", "\x01RA\x01" "BB\x01YC\x01WD", {"ABCD"}, {0x04, 0x01, 0x06, 0x07}},
      {"high intensity either side", "\x01R\x01HA\x01H\x01GB", {"AB"}, {0x0C, 0x0A}},
      {"either case", "\x01r\x01hA", {"A"}, {0x0C}},
      {"backgrounds in ANSI's order", "\x01\x34" "A\x01\x31" "B", {"AB"}, {0x17, 0x47}},
      {"blink, bright background", "\x01IA\x01N\x01" "EB", {"AB"}, {0x87, 0x87}},
      {"normal", "\x01R\x01H\x01\x34\x01NA", {"A"}, {0x07}},
      {"'-' keeps a dull foreground on black", "\x01R\x01-A\x01H\x01-B", {"AB"}, {0x04, 0x07}},
      {"'_' keeps a bright one", "\x01R\x01H\x01_A\x01\x34\x01_B", {"AB"}, {0x0C, 0x07}},
      {"^AA shows a Ctrl-A", "\x01" "AX", {"\x01X"}, {}},
      {"codes that show nothing", "\x01" "D\x01T\x01%\x01,\x01+X", {"X"}, {}},
      {"an operand with no meaning: both dropped", "\x01?X", {"X"}, {}},
      {"a Ctrl-A at the line's end is dropped", "AB\x01\r\nC", {"AB", "C"}, {}},
      {"^AL clears", "junk\r\n\x01LX", {"X"}, {}},
      {"carriage return, line feed, cursor left", "ABC\x01[D\x01<E\x01]F", {"EBC", " F"}, {}},
      {"a byte above 127 moves right", "A\x01\x85X", {"A      X"}, {}},
      {"next to escape sequences", "\x1b[1;44m\x01RX\x1b[0mY", {"XY"}, {0x1C, 0x07}},
  };
  ExpectTable(Dialect::CtrlA, cases);
}

TEST_F(Dialects, AnsiArt) {
  const std::vector<ScreenCase> cases = {
      {"no 255-character cut", std::string(300, 'A') + "B",
       {std::string(80, 'A'), std::string(80, 'A'), std::string(80, 'A'), std::string(60, 'A') + "B"}, {}},
      {"an LF alone is a new line", "AB\nCD\r\nEF", {"AB", "CD", "EF"}, {}},
      {"a CR alone returns to column 1", "AB\rC", {"CB"}, {}},
      {"a private mode is swallowed whole", "\x1b[?7h\x1b[?25lX", {"X"}, {0x07}},
      {"save and restore the cursor", "AB\x1b[sCD\x1b[uE", {"ABED"}, {}},
      {"erase to the line's start and the whole row", "ABCDEF\x1b[3D\x1b[1KG\r\nxyz\x1b[2K!",
       {"   GEF", "   !"}, {}},
      {"SGR 22 ends bright", "\x1b[1;31mA\x1b[22mB", {"AB"}, {0x0C, 0x04}},
      {"SGR 27 ends reverse, 25 blink", "\x1b[5;7mA\x1b[27mB\x1b[25mC", {"ABC"}, {0xF0, 0x87, 0x07}},
      {"SGR 39 and 49: the default colours", "\x1b[1;33;44mA\x1b[39mB\x1b[49mC", {"ABC"}, {0x1E, 0x1F, 0x0F}},
      {"reverse video is a mode", "\x1b[7m\x1b[31mA\x1b[0mB", {"AB"}, {0x40, 0x07}},
      {"24-bit colours: the nearest PC colour", "\x1b[1;255;85;85tA\x1b[0;0;0;170tB\x1b[1;250;5;0tC",
       {"ABC"}, {0x0C, 0x1C, 0x14}},
      {"the fallback before a 24-bit colour is replaced", "\x1b[0;34m\x1b[1;0;170;0tA", {"A"}, {0x02}},
      // The renditions stay the file's 16-colour form under a 24-bit colour:
      // bright outlasts a 24-bit foreground (the 37 after it is white), a
      // rendition of the foreground ends it, and one of the background
      // leaves it; under iCE colours blink outlasts a 24-bit background.
      {"bright outlasts a 24-bit foreground", "\x1b[0;1;35m\x1b[1;220;69;166tA\x1b[37mB", {"AB"}, {0x05, 0x0F}},
      {"bright or a foreground ends a 24-bit one, a background does not",
       "\x1b[0;34m\x1b[1;0;170;0tA\x1b[1mB\x1b[1;0;170;0t\x1b[41mC\x1b[39mD", {"ABCD"}, {0x02, 0x09, 0x42, 0x4F}},
      {"a background ends a 24-bit one", "\x1b[0;41m\x1b[0;0;0;170tA\x1b[42mB\x1b[0;0;0;170t\x1b[5mC",
       {"ABC"}, {0x17, 0x27, 0xA7}},
      {"iCE colours: blink outlasts a 24-bit background", "\x1b[?33h\x1b[5;41m\x1b[0;0;0;170tA\x1b[42mB",
       {"AB"}, {0x17, 0xA7}},
      {"reverse video swaps a 24-bit colour too", "\x1b[0m\x1b[1;255;255;85t\x1b[7mA\x1b[27mB", {"AB"}, {0x68, 0x0E}},
      {"moves stop at the screen's edge", "\x1b[99CX\x1b[5HY\x1b[20;99HZ\x1b[99D\x1b[99AW",
       {"W" + std::string(78, ' ') + "X", "", "", "", "Y", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
        std::string(79, ' ') + "Z"},
       {}},
      {"no brace codes", "{C4X{PB", {"{C4X{PB"}, {}},
      {"a sequence cut by the line's end goes on", "\x1b[1;\n31mA", {"", "A"}, {0x0C}, 2},
  };
  ExpectTable(Dialect::Ansi, cases);
}

// This board's subset of sequences stays its own: the extended sequences
// are the art reading's alone.
TEST_F(Dialects, TheArtSequencesAreNotTheBoardsDefault) {
  const Run brace = View(Dialect::Brace, "\x1b[?7hX\x1b[1K");
  EXPECT_EQ(brace.waits.front().Line(1), "7hX");
  const Run pipe = View(Dialect::Pipe, "AB\x1b[sCD\x1b[uE\x1b[22m");
  EXPECT_EQ(pipe.waits.front().Line(1), "ABCDE");
}

// A page break, a clear and the paging switches, as each dialect writes
// them; a line holding nothing but the page break leaves no empty row.
TEST_F(Dialects, PageBreaksAndPagingSwitches) {
  struct Case {
    Dialect dialect;
    std::string pageBreak, pagingOff, pagingOn;
  } cases[] = {
      {Dialect::Pipe, "|PA", "|PO", ""},
      {Dialect::PcBoard, "@MORE@", "@POFF@", "@PON@"},
      {Dialect::PcBoard, "@PAUSE@", "@POFF@", ""},
      {Dialect::CtrlA, "\x01P", "", ""},
      {Dialect::CtrlA, "\x01p", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pageBreak);
    const Run r = View(c.dialect, "A\r\n" + c.pageBreak + "\r\nB", "C");
    ASSERT_GE(r.waits.size(), 2u);
    EXPECT_EQ(r.waits[0].Text(25, 35, 10), "\xAE PAUSED \xAF");
    EXPECT_EQ(r.waits[0].Line(1), "A");
    EXPECT_EQ(r.waits[1].Line(2), "B");  // no empty row for the code's line
    std::string lines;
    for (int k = 1; k <= 60; ++k) lines += "L" + std::to_string(k) + "\r\n";
    if (!c.pagingOff.empty()) {
      const Run off = View(c.dialect, c.pagingOff + lines);
      ASSERT_FALSE(off.waits.empty());
      EXPECT_NE(off.waits[0].Text(25), std::string(13, ' ') + "[C]ontinue") << "no automatic pause";
      EXPECT_EQ(off.waits[0].Line(25).find("End Of File"), 26u);
    }
    if (!c.pagingOn.empty()) {
      const Run on = View(c.dialect, c.pagingOff + "X\r\n" + c.pagingOn + lines, "S");
      ASSERT_FALSE(on.waits.empty());
      EXPECT_EQ(on.waits[0].Text(25, 35, 10), "\xAE PAUSED \xAF") << "the automatic pause is armed again";
    }
  }
}

// Where the automatic pause falls: a stream's lines end at each LF (this
// board's at each CR, where an LF alone stays in the line); a colour code
// at the pause's place takes effect after it, a clear is acted on before it
// (as this board's "{2J" and "{C" codes).
TEST_F(Dialects, PausesInAStream) {
  std::string lf;
  for (int k = 1; k <= 30; ++k) lf += "L" + std::to_string(100 + k) + "\n";
  const Run stream = View(Dialect::Pipe, lf, "S");
  ASSERT_FALSE(stream.waits.empty());
  EXPECT_EQ(stream.waits[0].Text(25, 35, 10), "\xAE PAUSED \xAF");
  EXPECT_EQ(stream.waits[0].Line(23), "L123");
  const Run board = View(Dialect::Brace, lf);
  EXPECT_EQ(board.waits[0].Line(25).find("End Of File"), 26u) << "one line, no pause";

  std::string lines;
  for (int k = 1; k <= 23; ++k) lines += "L" + std::to_string(100 + k) + "\r\n";
  struct Case {
    Dialect dialect;
    std::string at24;
    bool pauses;
    uint8_t attr;  // of the X after it
  } cases[] = {
      {Dialect::Pipe, "|12X", true, 0x0C},        {Dialect::Pipe, "|CLX", false, 0x07},
      {Dialect::PcBoard, "@X1EX", true, 0x1E},    {Dialect::PcBoard, "@CLS@X", false, 0x07},
      {Dialect::CtrlA, "\x01R\x01HX", true, 0x0C}, {Dialect::CtrlA, "\x01LX", false, 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at24);
    const Run r = View(c.dialect, lines + c.at24, "C");
    ASSERT_GE(r.waits.size(), 1u);
    EXPECT_EQ(r.waits[0].Text(25, 35, 10) == "\xAE PAUSED \xAF", c.pauses);
    const pc::Snapshot& end = r.waits[c.pauses ? 1 : 0];
    const int row = c.pauses ? 24 : 1;
    EXPECT_EQ(end.Line(row), "X");
    EXPECT_EQ(end.Attr(row, 1), c.attr);
  }
}

// A stream's line is as long as the file makes it, so in the other dialects
// a wrap into a new row begins a line: a line of 30 rows pauses after its
// first 23 (nothing scrolled off unseen), then goes on where it stopped;
// codes and colour sequences inside it make no cells. This board's own
// lines count as lines (at most 255 characters, four rows).
TEST_F(Dialects, ALongLineOfAStreamPausesByRows) {
  auto row = [](int k) { return std::string(1, static_cast<char>('A' + (k - 1) % 26)) + std::string(79, '0' + k % 10); };
  struct Case {
    Dialect dialect;
    const char* code;  // between the rows
  } cases[] = {{Dialect::Ansi, "\x1b[1;33m"}, {Dialect::Pipe, "|14"}, {Dialect::PcBoard, "@X0E"},
               {Dialect::CtrlA, "\x01Y\x01H"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::string line;
    for (int k = 1; k <= 30; ++k) line += row(k) + c.code;
    const Run r = View(c.dialect, line + "\n", "C");
    ASSERT_GE(r.waits.size(), 2u);
    const pc::Snapshot& pause = r.waits[0];
    EXPECT_EQ(pause.Text(25, 35, 10), "\xAE PAUSED \xAF");
    for (int k = 1; k <= 23; ++k) EXPECT_EQ(pause.Line(k), row(k)) << "row " << k << " at the pause";
    EXPECT_EQ(pause.Line(24), "");
    EXPECT_EQ(pause.Attr(2, 1), 0x0E);
    // After C the rest: rows 24-30, then the line's end and the end prompt.
    const pc::Snapshot& end = r.waits[1];
    EXPECT_NE(end.Line(25).find("End Of File"), std::string::npos);
    for (int k = 24; k <= 30; ++k) EXPECT_EQ(end.Line(k - 7), row(k)) << "row " << k << " at the end";
    // Paced by a modem (the scan watched), the pauses fall where they fall.
    ModemBaud = 9600;
    const Run paced = View(c.dialect, line + "\n", "C");
    ModemBaud = 0;
    ASSERT_GE(paced.waits.size(), 2u);
    for (size_t k = 0; k < 2; ++k) EXPECT_EQ(paced.waits[k].cells, r.waits[k].cells) << k;
  }
  // A row drawn again after the cursor moved back up begins nothing: the
  // wrap of row 22 into row 23 begins row 23, the restored cursor's line end
  // does not, so Z on row 23 comes before the pause.
  std::string art;
  for (int k = 1; k <= 21; ++k) art += "L" + std::to_string(100 + k) + "\n";
  art += "\x1b[s" + std::string(80, 'x') + "\x1b[uY\nZ\n";
  for (int k = 24; k <= 30; ++k) art += "L" + std::to_string(100 + k) + "\n";
  const Run again = View(Dialect::Ansi, art, "C");
  ASSERT_GE(again.waits.size(), 1u);
  EXPECT_EQ(again.waits[0].Text(25, 35, 10), "\xAE PAUSED \xAF");
  EXPECT_EQ(again.waits[0].Line(22), "Y" + std::string(79, 'x'));
  EXPECT_EQ(again.waits[0].Line(23), "Z");
  EXPECT_EQ(again.waits[0].Line(24), "");

  // A line of exactly 80 characters takes two rows (its last cell wraps the
  // cursor, then its line end feeds another): 12 of them pause after 23 rows.
  std::string full;
  for (int k = 1; k <= 14; ++k) full += std::string(80, static_cast<char>('a' + k)) + "\n";
  const Run rows = View(Dialect::Pipe, full, "C");
  ASSERT_GE(rows.waits.size(), 1u);
  EXPECT_EQ(rows.waits[0].Text(25, 35, 10), "\xAE PAUSED \xAF");
  EXPECT_EQ(rows.waits[0].Line(23), std::string(80, 'a' + 12));
  EXPECT_EQ(rows.waits[0].Line(1), std::string(80, 'b'));

  std::string brace;
  for (int k = 1; k <= 30; ++k) brace += "L" + std::to_string(100 + k) + std::string(200, '.') + "\r\n";
  const Run board = View(Dialect::Brace, brace, "C");
  ASSERT_GE(board.waits.size(), 1u);
  // 23 lines of three rows each begun before the pause: the screen holds the
  // last 24 rows, from line 16 on, as a caller of this board sees it.
  EXPECT_EQ(board.waits[0].Line(1).substr(0, 4), "L116") << "this board's lines count as lines, whatever they wrap to";
}

// The dialect holds for every file of the run: the file chosen after View
// Another is read the same way.
TEST_F(Dialects, ViewAnotherKeepsTheDialect) {
  File("SECOND.TXT", "|14Y@X1F");
  const std::string first = File("FIRST.TXT", "|12X");
  auto s = std::make_shared<pc::HeadlessState>();
  std::vector<pc::Snapshot> waits;
  s->onWait = [&waits](const pc::Snapshot& snap) { waits.push_back(snap); };
  s->Enter();                                    // end prompt of FIRST.TXT
  s->Key('Y', 0).Enter();                        // View Another? Y
  s->Enter().Type(dir_.string() + "/SECOND.TXT").Enter().Enter();  // the dialog, the picker
  s->Enter().Enter().Enter();
  BulletinCodes = Dialect::Pipe;
  ViewerResetState();
  ASSERT_EQ(RunProgram(std::make_unique<pc::HeadlessBackend>(s), {first}, ViewerMain), 0);
  s->onWait = nullptr;
  bool seen = false;
  for (const pc::Snapshot& w : waits) {
    if (w.Line(1) != "Y@X1F") continue;
    seen = true;
    EXPECT_EQ(w.Attr(1, 1), 0x0E);
  }
  EXPECT_TRUE(seen) << "SECOND.TXT shown with its pipe code read";
}

// Paced at a modem's speed, a dialect's file shows as it does at full speed,
// and its bytes take the time they would over the line (a stream's line
// ends, LF alone, counted once).
TEST_F(Dialects, PacedByTheModem) {
  const std::string bytes = "|12Hello|17 world\n@X1Fnot a code here\r\n|PA\r\nend|15!\n";
  const Run fast = View(Dialect::Pipe, bytes, "C");
  ModemBaud = 2400;
  const Run paced = View(Dialect::Pipe, bytes, "C");
  ModemBaud = 0;
  ASSERT_GE(fast.waits.size(), 2u);
  ASSERT_GE(paced.waits.size(), 2u);
  for (size_t k = 0; k < 2; ++k) EXPECT_EQ(fast.waits[k].cells, paced.waits[k].cells) << k;  // the pause, the end
  EXPECT_GE(paced.endMs + 20, bytes.size() * 10 * 1000 / 2400);
  EXPECT_LE(paced.endMs, bytes.size() * 10 * 1000 / 2400 + 100);
}

}  // namespace
