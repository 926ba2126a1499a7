// The bulletin check: a table of small bulletins and their exact findings,
// the exit statuses (clean, warnings, a file that cannot be read), and the
// samples that ship with the programs coming out clean.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "viewer/scratch_folder.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;

namespace {

class Check : public ::testing::Test {
 public:
  void SetUp() override {
    scratch_.emplace("KCK", true);
    dir_ = scratch_->Dir();
  }
  void TearDown() override {
    scratch_.reset();
  }

  struct Result {
    // Not one of the statuses the tests expect (0, 1, 2), so a result that was never filled in
    // cannot pass.
    int code = -1;
    std::string out, err;
  };
  // Takes over the stream: it is closed here, which also deletes a tmpfile, so each stream can be
  // read only once. The rewind is needed because writing left the position at the end.
  static std::string Read(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
  }
  Result Run(const std::vector<std::string>& files) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Result r;
    r.code = RunCheck(files, out, err);
    r.out = Read(out);
    r.err = Read(err);
    return r;
  }

 protected:
  std::optional<ScratchFolder> scratch_;
  fs::path dir_;
};

// A SAUCE record of character data asking for `width` columns, with iCE
// colours when `ice` is set; or, with data type 5 (binary text), one whose
// file type is half its width and whose first number is not the width.
std::string Sauce(int width, bool ice, const std::string& title = "Harbour", int dataType = 1) {
  std::string r = "SAUCE00";
  auto field = [&r](std::string text, size_t size) { r += text + std::string(size - text.size(), ' '); };
  field(title, 35);
  field("Ann", 20);
  field("Ink", 20);
  r += "20261222" + std::string(4, '\0');
  const int fileType = dataType == 5 ? width / 2 : 1, number = dataType == 5 ? 0 : width;
  r += std::string{static_cast<char>(dataType), static_cast<char>(fileType), static_cast<char>(number & 0xFF),
                   static_cast<char>(number >> 8)};
  r += std::string(6, '\0') + std::string(1, '\0') + std::string(1, ice ? 1 : 0) + std::string(22, '\0');
  return r;
}

std::string Numbered(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += "L" + std::to_string(100 + i) + "\r\n";
  return out;
}

const char* kNoPauses = "automatic pauses: none on 25 lines; none on 50 lines\n";

TEST_F(Check, FindingsOfTheInterpreterByteExact) {
  struct Case {
    const char* name;
    std::string bytes;
    int code;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"CLEAN.BBS",  // colour codes, sequences, and a brace code inside a sequence are all fine
       "{C1Hello {G4there\x1b[1;33m!\x1b[0m\r\n\x1b[{C41mbrace inside a sequence\r\n", 0,
       std::string("CLEAN.BBS: 2 lines, 0 warnings; ") + kNoPauses},
      {"WRAP.BBS", std::string(80, 'A') + "\r\n" + std::string(100, 'B') + "\r\n\x1b[79Cxy\r\n", 1,
       "WRAP.BBS:1:80: warning: line wider than the screen: it wraps after this character, and its "
       "line end then leaves an empty row\n"
       "WRAP.BBS:2:80: warning: line wider than the screen: it wraps after this character (2 times in this "
       "file, first here)\n"
       "WRAP.BBS: 3 lines, 3 warnings; " + std::string(kNoPauses)},
      {"CUT.BBS", std::string(300, 'C') + "\r\n", 1,
       "CUT.BBS:1:80: warning: line wider than the screen: it wraps after this character\n"
       "CUT.BBS:1:256: warning: line longer than 255 characters: the 45 characters from here on are "
       "never shown\n"
       "CUT.BBS: 1 line, 2 warnings; " + std::string(kNoPauses)},
      {"SEQ.BBS",
       "\x1b[?7h\x1b[38;5;208mX\x1b[J\x1b(Z\x1b[1\x1b[0m\r\n\x1b[" + [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "1;";
         return s;
       }() + "m\r\nend\x1b[1;3",
       1,
       "SEQ.BBS:1:1: warning: escape sequence \"ESC[?\" is not carried out: it ends at \"?\", and what "
       "follows is shown as text\n"
       "SEQ.BBS:1:6: warning: escape sequence \"ESC[38;5;208m\": parameters 38 and 208 are not carried out\n"
       "SEQ.BBS:1:18: warning: escape sequence \"ESC[J\" is not carried out: only ESC[2J clears the screen\n"
       "SEQ.BBS:1:21: warning: escape sequence \"ESC(\" is not carried out: ESC and the character after "
       "it are swallowed\n"
       "SEQ.BBS:1:24: warning: escape sequence \"ESC[1\" is cut short by the ESC after it: that ESC begins the "
       "next sequence\n"
       "SEQ.BBS:2:1: warning: escape sequence cut at 75 characters: what follows it is shown as text\n"
       "SEQ.BBS:3:4: warning: escape sequence \"ESC[1;3\" is still open at the end of the file: it is "
       "never carried out\n"
       "SEQ.BBS: 3 lines, 7 warnings; " + std::string(kNoPauses)},
      {"NUL.BBS", std::string("a\x1b[5") + '\0' + "b\x1b" + '\0' + "c\r\n", 1,  // a NUL ends a sequence as any final does
       "NUL.BBS:1:2: warning: escape sequence \"ESC[5\\000\" is not carried out: it ends at \"\\000\", and what "
       "follows is shown as text\n"
       "NUL.BBS:1:7: warning: escape sequence \"ESC\\000\" is not carried out: ESC and the character after it are "
       "swallowed\n"
       "NUL.BBS: 1 line, 2 warnings; " + std::string(kNoPauses)},
      // The second ESC begins a sequence afresh (SIX goes on at column 7), and
      // that sequence is checked as the viewer reads it.
      {"ESCESC.BBS", "abc\x1b\r\n\x1b[6CSIX\r\n\x1b\x1b[5qX\r\n", 1,
       "ESCESC.BBS:1:4: warning: escape sequence \"ESC\" is cut short by the ESC after it: that ESC begins the "
       "next sequence (2 times in this file, first here)\n"
       "ESCESC.BBS:3:2: warning: escape sequence \"ESC[5q\" is not carried out\n"
       "ESCESC.BBS: 3 lines, 3 warnings; " + std::string(kNoPauses)},
      // One line for a finding met again, counted in the summary each time:
      // a sequence the viewer does not know is the same finding in every
      // form with the same shape, whatever its numbers; renditions are
      // findings of their numbers.
      {"REPEAT.BBS",
       "\x1b[0;1;2;3tA\r\n\x1b[0;1;2;3tB\r\n\x1b[1;90;9;255tC\x1b[0;1;2;3t\x1b[1;2t\r\n\x1b[21m\x1b[21m\x1b[23m\r\n", 1,
       "REPEAT.BBS:1:1: warning: escape sequence \"ESC[0;1;2;3t\" is not carried out (4 times in this file, "
       "first here)\n"
       "REPEAT.BBS:3:25: warning: escape sequence \"ESC[1;2t\" is not carried out\n"
       "REPEAT.BBS:4:1: warning: escape sequence \"ESC[21m\": parameter 21 is not carried out (2 times in this "
       "file, first here)\n"
       "REPEAT.BBS:4:11: warning: escape sequence \"ESC[23m\": parameter 23 is not carried out\n"
       "REPEAT.BBS: 4 lines, 8 warnings; " + std::string(kNoPauses)},
      // What follows from the cut is the long-line finding's; a mistake near
      // the cut on a line that is not cut (the last line is 255 long) is
      // still one of its own.
      {"CUTSEQ.BBS",
       std::string(250, 'A') + "\x1b[1;31mXYZ\r\n next\r\n" + std::string(240, 'B') + "\x1b[5 C\r\n" +
           std::string(252, 'D') + "\x1b[1",
       1,
       "CUTSEQ.BBS:1:80: warning: line wider than the screen: it wraps after this character (3 times in this "
       "file, first here)\n"
       "CUTSEQ.BBS:1:256: warning: line longer than 255 characters: the 5 characters from here on are never "
       "shown, and the escape sequence \"ESC[1;3\" before them is cut: the next line's first characters end it\n"
       "CUTSEQ.BBS:3:241: warning: escape sequence \"ESC[5 \" is not carried out: it ends at \" \", and what "
       "follows is shown as text\n"
       "CUTSEQ.BBS:4:253: warning: escape sequence \"ESC[1\" is still open at the end of the file: it is never "
       "carried out\n"
       "CUTSEQ.BBS: 4 lines, 6 warnings; " + std::string(kNoPauses)},
      {"CUTEND.BBS", std::string(253, 'D') + "\x1b[12", 1,  // open at the end only because of the cut
       "CUTEND.BBS:1:80: warning: line wider than the screen: it wraps after this character\n"
       "CUTEND.BBS:1:256: warning: line longer than 255 characters: the 2 characters from here on are never "
       "shown, and the escape sequence \"ESC[\" before them is cut: the next line's first characters end it\n"
       "CUTEND.BBS: 1 line, 2 warnings; " + std::string(kNoPauses)},
      {"ERASE.BBS", "ab\x1b[1Kc\x1b[2K\x1b[K\x1b[0K\r\n", 1,
       "ERASE.BBS:1:3: warning: escape sequence \"ESC[1K\" is carried out as ESC[K: only the row from the cursor "
       "to its end is erased\n"
       "ERASE.BBS:1:8: warning: escape sequence \"ESC[2K\" is carried out as ESC[K: only the row from the cursor "
       "to its end is erased\n"
       "ERASE.BBS: 1 line, 2 warnings; " + std::string(kNoPauses)},
      {"SGR.BBS", "\x1b[1;22mA\x1b[27;39;49mB\r\n", 1,
       "SGR.BBS:1:1: warning: escape sequence \"ESC[1;22m\": parameter 22 is not carried out (normal intensity: "
       "a bright foreground stays bright)\n"
       "SGR.BBS:1:9: warning: escape sequence \"ESC[27;39;49m\": parameters 27, 39 and 49 are not carried out "
       "(27 reverse off: swapped colours stay swapped; 39 default foreground: the foreground stays; 49 default "
       "background: the background stays)\n"
       "SGR.BBS: 1 line, 2 warnings; " + std::string(kNoPauses)},
      // Where the viewer leaves the cursor, beside where a terminal puts it:
      // a position off the screen is not taken, a column of 0 neither, and
      // the cursor's place is a byte (column 3 - 255 is column 4).
      {"CURSOR.BBS", "\x1b[30;100Hx\x1b[5Hy\x1b[255Dz\x1b[3;1H\x1b[2Aq\x1b[;5Hw\r\n", 1,
       "CURSOR.BBS:1:1: warning: escape sequence \"ESC[30;100H\" asks for row 30, column 100, off the 80x25 "
       "screen: the cursor stays at row 1, column 1, where a terminal puts it at row 25, column 80\n"
       "CURSOR.BBS:1:11: warning: escape sequence \"ESC[5H\" asks for row 5, column 1: the cursor stays at row 1, "
       "column 2, where a terminal puts it at row 5, column 1\n"
       "CURSOR.BBS:1:16: warning: escape sequence \"ESC[255D\" moves the cursor past the screen's edge: it goes "
       "to row 1, column 4, where a terminal puts it at row 1, column 1\n"
       "CURSOR.BBS:1:34: warning: escape sequence \"ESC[;5H\" asks for row 1, column 5: the cursor goes to row 1, "
       "column 1, where a terminal puts it at row 1, column 5\n"
       "CURSOR.BBS: 1 line, 4 warnings; " + std::string(kNoPauses)},
      // Blanks over a blinking background, as iCE art has them (the blank
      // between two blinking words counts too, but a few words make no hint).
      {"ICE.BBS", "\x1b[5;44m" + std::string(240, ' ') + "\x1b[0m\r\n\x1b[5mBLINK ME\x1b[0m\r\n", 1,
       "ICE.BBS:1:8: warning: 241 blanks and half blocks from here on have the blink bit behind them, as art "
       "drawn for iCE colours has: the callers' PCs show those cells blinking; view it with kro --ice to see "
       "them as drawn\n"
       "ICE.BBS:1:87: warning: line wider than the screen: it wraps after this character, and its line end then "
       "leaves an empty row\n"
       "ICE.BBS: 2 lines, 2 warnings; " + std::string(kNoPauses)},
      {"BRACE.BBS", "a{Xb{C\r\n{G\r\n{Ca{G9\r\nunix\nline\r\n", 1,
       "BRACE.BBS:1:2: warning: \"{\" starts no brace code: it is dropped\n"
       "BRACE.BBS:1:5: warning: \"{C\" at the end of the line has no code character\n"
       "BRACE.BBS:2:1: warning: \"{G\" at the end of the line has no code character\n"
       "BRACE.BBS:3:1: warning: \"{Ca\" is not a colour code: the \"a\" is dropped and the last valid "
       "colour is applied again\n"
       "BRACE.BBS:3:4: warning: \"{G9\" is not a colour code: the \"9\" is dropped and the last valid "
       "colour is applied again\n"
       "BRACE.BBS:4:5: warning: line feed without carriage return: the text after it goes on one row "
       "lower, not at the left edge\n"
       "BRACE.BBS: 4 lines, 6 warnings; " + std::string(kNoPauses)},
      {"HIDDEN.BBS", "one\r\ntwo\x1asecret\r\n", 1,
       "HIDDEN.BBS:2:4: warning: Ctrl-Z ends the bulletin here: the 8 bytes after it are never shown\n"
       "HIDDEN.BBS: 2 lines, 1 warning; " + std::string(kNoPauses)},
      {"END.BBS", "art\r\n\x1a", 0, "END.BBS: 1 line, 0 warnings; " + std::string(kNoPauses)},
      {"ZZ.BBS", "art\r\n\x1a\x1a\x1a", 0, "ZZ.BBS: 1 line, 0 warnings; " + std::string(kNoPauses)},  // nothing hidden
      {"ZZ.ANS", "art\r\n\x1a\x1a" + Sauce(80, false), 0,  // an editor's padding before the record
       "ZZ.ANS:2:1: note: SAUCE record: title \"Harbour\", author \"Ann\", group \"Ink\", width 80\n"
       "ZZ.ANS: 1 line, 0 warnings; " + std::string(kNoPauses)},
      {"ZX.ANS", "art\r\n\x1a\x1a!" + Sauce(80, false), 1,
       "ZX.ANS:2:1: warning: Ctrl-Z ends the bulletin here: the 2 bytes after it are never shown\n"
       "ZX.ANS:2:1: note: SAUCE record: title \"Harbour\", author \"Ann\", group \"Ink\", width 80\n"
       "ZX.ANS: 1 line, 1 warning; " + std::string(kNoPauses)},
      // Lines drawn for the width the record asks for: one finding for them.
      {"WIDE132.ANS", std::string(100, 'w') + "\r\n" + std::string(90, 'v') + "\r\n\x1a" + Sauce(132, false), 1,
       "WIDE132.ANS:3:1: note: SAUCE record: title \"Harbour\", author \"Ann\", group \"Ink\", width 132\n"
       "WIDE132.ANS:3:1: warning: SAUCE record asks for a width of 132 columns: the screen shows 80, so the 2 "
       "lines wider than that wrap\n"
       "WIDE132.ANS: 2 lines, 1 warning; " + std::string(kNoPauses)},
      {"PLAIN.ANS", "art\r\n\x1a" + Sauce(80, false), 0,
       "PLAIN.ANS:2:1: note: SAUCE record: title \"Harbour\", author \"Ann\", group \"Ink\", width 80\n"
       "PLAIN.ANS: 1 line, 0 warnings; " + std::string(kNoPauses)},
      {"WIDE.ANS", "art\r\n\x1a" + Sauce(160, true), 1,
       "WIDE.ANS:2:1: note: SAUCE record: title \"Harbour\", author \"Ann\", group \"Ink\", width 160\n"
       "WIDE.ANS:2:1: warning: SAUCE record asks for a width of 160 columns: the screen shows 80\n"
       "WIDE.ANS:2:1: warning: SAUCE record asks for iCE colours: the callers' PCs show those cells "
       "blinking; view it with kro --ice to see them as drawn\n"
       "WIDE.ANS: 1 line, 2 warnings; " + std::string(kNoPauses)},
      {"WIDE.BIN", "art\r\n\x1a" + Sauce(160, false, "Harbour", 5), 1,  // binary text: file type 80 is 160 columns
       "WIDE.BIN:2:1: note: SAUCE record: title \"Harbour\", author \"Ann\", group \"Ink\", width 160\n"
       "WIDE.BIN:2:1: warning: SAUCE record asks for a width of 160 columns: the screen shows 80\n"
       "WIDE.BIN: 1 line, 1 warning; " + std::string(kNoPauses)},
      {"ODD.ANS", "{C\x1b\x82\r\n\x1a" + Sauce(80, false, "Caf\x82 \x1b]0;T\a\x9b"), 1,  // escaped, not sent
       "ODD.ANS:1:1: warning: \"{C\\033\" is not a colour code: the \"\\033\" is dropped and the last valid "
       "colour is applied again\n"
       "ODD.ANS:2:1: note: SAUCE record: title \"Caf\\202 \\033]0;T\\a\\233\", author \"Ann\", group \"Ink\", "
       "width 80\n"
       "ODD.ANS: 1 line, 1 warning; " + std::string(kNoPauses)},
      {"NOZ.ANS", "art\r\n" + Sauce(80, false), 1,
       "NOZ.ANS:2:1: warning: SAUCE record with no Ctrl-Z before it: it is shown as text\n"
       "NOZ.ANS:2:80: warning: line wider than the screen: it wraps after this character\n"
       "NOZ.ANS: 2 lines, 2 warnings; " + std::string(kNoPauses)},
      {"PAUSES.BBS", Numbered(60), 0,
       "PAUSES.BBS: 60 lines, 0 warnings; automatic pauses: at lines 24, 47 on 25 lines; at line 49 on "
       "50 lines\n"},
      {"MANY.BBS", Numbered(240), 0,
       "MANY.BBS: 240 lines, 0 warnings; automatic pauses: at lines 24, 47, 70, 93, 116, 139, 162, 185 "
       "... (10 in all) on 25 lines; at lines 49, 97, 145, 193 on 50 lines\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(c.name, std::ios::binary) << c.bytes;
    const Result r = Run({c.name});
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// Each dialect's own mistakes in the compiler form: a code with a bad digit,
// a code cut by the line's end; what is not a code in one dialect is no
// finding in another. In the art reading the sequences it carries out or
// swallows by name are no findings, its lines are as long as the file
// makes them, and a line that wraps is how art flows.
TEST_F(Check, TheDialectsOwnMistakes) {
  struct Case {
    Dialect dialect;
    const char* name;
    std::string bytes;
    std::string out;
  };
  const std::string clean = " 0 warnings; " + std::string(kNoPauses);
  const std::vector<Case> cases = {
      {Dialect::Pipe, "PIPE.TXT", "A|1\r\n|2X |45 ok |12fine || |cl {C\r\n|0",
       "PIPE.TXT:1:2: warning: \"|1\" is cut by the line's end: it is shown as text\n"
       "PIPE.TXT:2:1: warning: \"|2X\" is not a colour code (|00 to |31): it is shown as text\n"
       "PIPE.TXT:2:5: warning: \"|45\" is not a colour code (|00 to |31): it is shown as text\n"
       "PIPE.TXT:3:1: warning: \"|0\" is cut by the line's end: it is shown as text\n"
       "PIPE.TXT: 3 lines, 4 warnings; " + std::string(kNoPauses)},
      {Dialect::PcBoard, "PCB.TXT", "@X1GA @X0F sysop@example @x12\r\nend @X1\r\n@X",
       "PCB.TXT:1:1: warning: \"@X1G\" is not a colour code (two hexadecimal digits): it is shown as text\n"
       "PCB.TXT:2:5: warning: \"@X1\" is cut by the line's end: it is shown as text\n"
       "PCB.TXT:3:1: warning: \"@X\" is cut by the line's end: it is shown as text\n"
       "PCB.TXT: 3 lines, 3 warnings; " + std::string(kNoPauses)},
      {Dialect::CtrlA, "CTRLA.TXT", "\x01R\x01?x\x01\r\n\x01%ok\x01H|1@X\n",
       "CTRLA.TXT:1:3: warning: \"^A?\" is not a Ctrl-A code: it is dropped\n"
       "CTRLA.TXT:1:6: warning: \"^A\" at the end of the line has no code character: it is dropped\n"
       "CTRLA.TXT: 2 lines, 2 warnings; " + std::string(kNoPauses)},
      {Dialect::Ansi, "ART.ANS",
       "\x1b[?7h\x1b[s\x1b[u\x1b[2K\x1b[22;27;39;49m\x1b[0;1;2;3t{C" + std::string(300, 'A') +
           "\n\x1b[22;9m\x1b[38;5;4m\x1b[99q",
       "ART.ANS:2:1: warning: escape sequence \"ESC[22;9m\": parameter 9 is not carried out\n"
       "ART.ANS:2:8: warning: escape sequence \"ESC[38;5;4m\": parameter 38 is not carried out\n"
       "ART.ANS:2:17: warning: escape sequence \"ESC[99q\" is not carried out\n"
       "ART.ANS: 2 lines, 3 warnings; " + std::string(kNoPauses)},
      {Dialect::Ansi, "ART2.ANS", "\x1b[30;100Hx\x1b[255D\x1b[1K\x1b[5;44m" + std::string(300, ' ') + "\n", // clamped as terminals do
       "ART2.ANS:1:1: warning: escape sequence \"ESC[30;100H\" asks for row 30, column 100, off the 80x25 screen: "
       "the cursor goes to row 25, column 80\n"
       "ART2.ANS:1:28: warning: 300 blanks and half blocks from here on have the blink bit behind them, as art "
       "drawn for iCE colours has: the callers' PCs show those cells blinking; view it with kro --ice to see "
       "them as drawn\n"
       "ART2.ANS: 1 line, 2 warnings; " + std::string(kNoPauses)},
      {Dialect::Ansi, "ICE2.ANS", "\x1b[?33h\x1b[5;44m" + std::string(300, ' ') + "\n",  // iCE colours asked for
       "ICE2.ANS: 1 line," + clean},
      {Dialect::Ansi, "LONG.ANS", std::string(kStreamLineMax + 5, 'x') + "\n",
       "LONG.ANS:1:1048577: warning: line longer than 1048576 characters: the 5 characters from here on are "
       "never shown\n"
       "LONG.ANS: 1 line, 1 warning; automatic pauses: at lines 1:1841, 1:3681, 1:5521, 1:7361, 1:9201, 1:11041, "
       "1:12881, 1:14721 ... (569 in all) on 25 lines; at lines 1:3841, 1:7681, 1:11521, 1:15361, 1:19201, "
       "1:23041, 1:26881, 1:30721 ... (273 in all) on 50 lines\n"},
      {Dialect::Pipe, "TEXT.BBS", "{X {C |1\r\n", "TEXT.BBS:1:7: warning: \"|1\" is cut by the line's end: it is shown as text\n"
       "TEXT.BBS: 1 line, 1 warning; " + std::string(kNoPauses)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(c.name, std::ios::binary) << c.bytes;
    BulletinCodes = c.dialect;
    const Result r = Run({c.name});
    BulletinCodes = Dialect::Brace;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(Check, AFileThatCannotBeReadIsStatusTwoAndTheOthersAreStillChecked) {
  std::ofstream("GOOD.BBS", std::ios::binary) << "fine\r\n";
  std::ofstream("BAD.BBS", std::ios::binary) << "{X\r\n";
  fs::create_directory("ADIR");
  const Result r = Run({"MISSING.BBS", "GOOD.BBS", "ADIR", "BAD.BBS"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "kro: MISSING.BBS: cannot be read (file not found)\n"
            "kro: ADIR: cannot be read (access denied)\n");
  EXPECT_EQ(r.out, "GOOD.BBS: 1 line, 0 warnings; " + std::string(kNoPauses) +
                       "BAD.BBS:1:1: warning: \"{\" starts no brace code: it is dropped\n"
                       "BAD.BBS: 1 line, 1 warning; " + kNoPauses);
  EXPECT_EQ(Run({"GOOD.BBS"}).code, 0);
  EXPECT_EQ(Run({"GOOD.BBS", "BAD.BBS"}).code, 1);
  EXPECT_FALSE(Checking);  // the viewer is back to normal afterwards
  EXPECT_EQ(ModemBaud, 0u);
}

TEST_F(Check, AHugeNumberOfFindingsIsCountedInFullButListedOnlyTenThousandDeep) {
  std::string bytes;  // each finding a different one
  for (int i = 0; i < 10002; ++i) bytes += "\x1b[" + std::to_string(i + 30) + "H\r\n";
  std::ofstream("STRAY.BBS", std::ios::binary) << bytes;
  const Result r = Run({"STRAY.BBS"});
  EXPECT_EQ(r.code, 1);
  size_t listed = 0;
  for (size_t at = 0; (at = r.out.find(": warning: ", at)) != std::string::npos; ++at) ++listed;
  EXPECT_EQ(listed, 10000u);
  EXPECT_NE(r.out.find("STRAY.BBS:10000:1: warning:"), std::string::npos);
  EXPECT_NE(r.out.find("STRAY.BBS: 2 more findings not listed (the counts above are of those met before the "
                       "list was full)\nSTRAY.BBS: 10002 lines, 10002 warnings;"),
            std::string::npos);
  // The same finding met again takes no place in the list.
  std::string same;
  for (int i = 0; i < 30000; ++i) same += "{\r\n";
  std::ofstream("SAME.BBS", std::ios::binary) << same;
  EXPECT_EQ(Run({"SAME.BBS"}).out,
            "SAME.BBS:1:1: warning: \"{\" starts no brace code: it is dropped (30000 times in this file, first here)\n"
            "SAME.BBS: 30000 lines, 30000 warnings; automatic pauses: at lines 24, 47, 70, 93, 116, 139, 162, 185 "
            "... (1304 in all) on 25 lines; at lines 49, 97, 145, 193, 241, 289, 337, 385 ... (624 in all) on 50 "
            "lines\n");
}

TEST_F(Check, FindingsThatCannotBeWrittenAreStatusTwo) {
  std::ofstream("GOOD.BBS", std::ios::binary) << "fine\r\n";
  // This device opens normally but fails each write for lack of space. A short report may stay in
  // the stdio buffer, so the error has to surface before RunCheck returns; the fclose below comes
  // too late for the status.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(RunCheck({"GOOD.BBS"}, full, err), 2);
  std::fclose(full);
  EXPECT_EQ(Read(err), "kro: write error: No space left on device\n");
}

// A writer process that sends `bytes` into `fd` and ends; `unused` is the
// read end it must not hold.
pid_t Writer(int fd, const std::string& bytes, int unused = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (unused >= 0) close(unused);
    signal(SIGPIPE, SIG_DFL);
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
      if (n <= 0) _exit(1);
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fd);
  return pid;
}

// The check of "-" with `bytes` arriving on standard input through a pipe;
// `writerStatus` gets how the writer ended.
Check::Result CheckOfPipe(Check& check, const std::string& bytes, int& writerStatus) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t writer = Writer(fds[1], bytes, fds[0]);
  const int saved = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  Check::Result r = check.Run({"-"});
  dup2(saved, STDIN_FILENO);
  close(saved);
  waitpid(writer, &writerStatus, 0);
  return r;
}

// `text` with every "NAME:" at a line's start as "FILE:".
std::string Renamed(std::string text, const std::string& name) {
  for (size_t at = 0; (at = text.find(name + ":", at)) != std::string::npos;) {
    if (at == 0 || text[at - 1] == '\n') text.replace(at, name.size(), "FILE");
    at += 4;
  }
  return text;
}

// A pipe gives its bytes once: the 50-line view is fed from the same reading
// as the 25-line one, so a bulletin from a pipe or a named pipe is checked as
// the same bytes in a file are.
TEST_F(Check, APipeIsCheckedAsTheFileIs) {
  std::string big;  // several times a pipe's buffer, pauses and findings all through
  for (int i = 1; i <= 30000; ++i) big += (i % 1000 == 0 ? "{X" : "") + std::string("line ") + std::to_string(i) + "\r\n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"numbered", Numbered(240)},
      {"brace codes", "{PBone\r\n" + Numbered(30) + "{CS\r\n" + Numbered(60) + "{NS\r\n" + Numbered(100)},
      {"empty", ""},
      {"big", big},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    std::ofstream("SAME.BBS", std::ios::binary) << bytes;
    const Result file = Run({"SAME.BBS"});
    int status = 0;
    const Result piped = CheckOfPipe(*this, bytes, status);
    EXPECT_EQ(Renamed(piped.out, "-"), Renamed(file.out, "SAME.BBS"));
    EXPECT_EQ(piped.code, file.code);
    EXPECT_EQ(piped.err, "");

    ASSERT_EQ(mkfifo("FIFO", 0600), 0);
    // The writer is there before the check opens the named pipe (and a
    // reader that never reads keeps it from an early end meanwhile).
    const int keep = open("FIFO", O_RDONLY | O_NONBLOCK);
    const pid_t fifoWriter = Writer(open("FIFO", O_WRONLY), bytes, keep);
    const Result named = Run({"FIFO"});
    close(keep);
    waitpid(fifoWriter, nullptr, 0);
    unlink("FIFO");
    EXPECT_EQ(Renamed(named.out, "FIFO"), Renamed(file.out, "SAME.BBS"));
  }
}

// A Ctrl-Z ends both views long before the stream ends: the check still
// finishes, and the writer is not left waiting for it. (What lies behind the
// Ctrl-Z is not read from a pipe, so only a file gets the Ctrl-Z and SAUCE
// findings.)
TEST_F(Check, APipeWithTextBehindACtrlZEndsTheCheck) {
  int status = 0;
  const Result r = CheckOfPipe(*this, Numbered(60) + "\x1a" + std::string(4 << 20, 'x'), status);
  EXPECT_EQ(r.out, "-: 60 lines, 0 warnings; automatic pauses: at lines 24, 47 on 25 lines; at line 49 on 50 lines\n");
  EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) != 0) << "the writer was read to its end";
}

// Each sample is clean; the one drawn with iCE colours is clean with --ice,
// and without it the check says so and names the option.
TEST_F(Check, TheSamplesComeOutClean) {
  // Each sample in its dialect (the rest in this board's own).
  const std::map<std::string, Dialect> dialects = {
      {"PIPE.ASC", Dialect::Pipe}, {"PCBOARD.PCB", Dialect::PcBoard}, {"CTRLA.MSG", Dialect::CtrlA},
      {"HARBOUR.ANS", Dialect::Ansi}};
  std::map<Dialect, std::vector<std::string>> files;
  for (const auto& e : fs::directory_iterator(fs::path(SOURCE_DIR) / "samples")) {
    const auto d = dialects.find(e.path().filename().string());
    files[d == dialects.end() ? Dialect::Brace : d->second].push_back(e.path().string());
  }
  ASSERT_EQ(files.size(), 5u) << "a sample in every dialect";
  IceColours = true;
  for (const auto& [dialect, names] : files) {
    BulletinCodes = dialect;
    const Result r = Run(names);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("warning:"), std::string::npos) << r.out;
  }
  BulletinCodes = Dialect::Brace;
  IceColours = false;
  const std::string ice = (fs::path(SOURCE_DIR) / "samples" / "ICECOLOR.ANS").string();
  const Result plain = Run({ice});
  EXPECT_EQ(plain.code, 1);
  EXPECT_NE(plain.out.find(": warning: SAUCE record asks for iCE colours: the callers' PCs show those cells "
                           "blinking; view it with kro --ice to see them as drawn\n"),
            std::string::npos)
      << plain.out;
  EXPECT_NE(plain.out.find("1 warning;"), std::string::npos) << plain.out;
}

}  // namespace
