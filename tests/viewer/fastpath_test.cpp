// The viewer's scan of a line against the rules read character by character
// (reading_by_character.h): the same lines, random and real-looking, give
// the same screen and cursor, the same colours, paging state, pending
// sequence, tones and keys read, at every pause and at the end, in the full
// screen and in smaller text windows; and whole files through the view loop
// as it reads them. The scan is compared as the view shows it, as the check
// watches it (every run of text, code and sequence handed to the check on
// its own), and, at its pauses and end, as a modem paces it.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "bench/bulletin.h"
#include "console/headless.h"
#include "viewer/reading_by_character.h"
#include "viewer/scratch_folder.h"
#include "viewer/viewer.h"

namespace {

struct Window {
  int left, top, right, bottom;
};

// How the lines go through the viewer.
enum class Way { Shown, Checked, Paced, Reference };
constexpr Way kScanWays[] = {Way::Shown, Way::Checked, Way::Paced};
const char* WayName(Way way) {
  switch (way) {
    case Way::Shown: return "shown";
    case Way::Checked: return "checked";
    case Way::Paced: return "paced";
    case Way::Reference: return "by character";
  }
  return "";
}

// The modem on (its waits are not the user's: of those only the ones at a
// pause prompt are kept) or the check watching, for the way's run.
struct WayOn {
  explicit WayOn(Way way) {
    ModemBaud = way == Way::Paced ? 2400 : 0;
    Checking = way == Way::Checked;
  }
  ~WayOn() {
    ModemBaud = 0;
    Checking = false;
  }
};

// Whether the bottom row of the text window shows the pause prompt.
bool AtPausePrompt(const pc::Snapshot& snap) {
  const int row = TextWindow.Bottom;
  return snap.Text(row, 35, 10) == "\xAE PAUSED \xAF" && snap.Attr(row, 35) == 0x9E;
}

struct Outcome {
  std::vector<pc::Snapshot> waits;  // the screen at every pause
  pc::Snapshot end;
  std::vector<unsigned> tones;
  size_t keysLeft = 0;
  uint8_t attr = 0;
  int16_t linesShown = 0;
  bool pagingOn = false, stopRequested = false;
  uint16_t fg = 0, bg = 0;
  std::string pending;
};

// The lines as the view loop shows them (without stopping at a Stop).
Outcome Show(const std::vector<std::string>& lines, Way way, Window w, const std::string& keys) {
  auto s = std::make_shared<pc::HeadlessState>();
  s->Type(keys);
  Outcome o;
  s->onWait = [&o, way](const pc::Snapshot& snap) {
    if (way != Way::Paced || AtPausePrompt(snap)) o.waits.push_back(snap);
  };
  pc::BootHeadless(s);
  ViewerResetState();
  ViewerStartUp();
  SetTextWindow(w.left, w.top, w.right, w.bottom);
  PagingOn = true;
  {
    const WayOn on(way);
    for (const auto& line : lines) {
      LinesShown = static_cast<int16_t>(LinesShown + 1);
      LineBuffer = line;
      if (way == Way::Reference) {
        reference::InterpretLine();
      } else {
        InterpretLine();
      }
      ConsoleWriteLine();
    }
  }
  s->onWait = nullptr;
  o.end = pc::Screen();
  o.tones = s->tones;
  o.keysLeft = s->script.size();
  o.attr = CurrentAttr;
  o.linesShown = LinesShown;
  o.pagingOn = PagingOn;
  o.stopRequested = StopRequested;
  o.fg = BraceForeground;
  o.bg = BraceBackground;
  o.pending = AnsiBuffer;
  return o;
}

void ExpectSame(const Outcome& fast, const Outcome& slow, const std::string& what) {
  ASSERT_EQ(fast.waits.size(), slow.waits.size()) << what;
  for (size_t k = 0; k < fast.waits.size(); ++k) {
    ASSERT_EQ(fast.waits[k].cells, slow.waits[k].cells) << what << ", pause " << k;
    ASSERT_EQ(fast.waits[k].cursorRow, slow.waits[k].cursorRow) << what << ", pause " << k;
    ASSERT_EQ(fast.waits[k].cursorColumn, slow.waits[k].cursorColumn) << what << ", pause " << k;
  }
  EXPECT_EQ(fast.end.cells, slow.end.cells) << what;
  EXPECT_EQ(fast.end.cursorRow, slow.end.cursorRow) << what;
  EXPECT_EQ(fast.end.cursorColumn, slow.end.cursorColumn) << what;
  EXPECT_EQ(fast.tones, slow.tones) << what;
  EXPECT_EQ(fast.keysLeft, slow.keysLeft) << what;
  EXPECT_EQ(fast.attr, slow.attr) << what;
  EXPECT_EQ(fast.linesShown, slow.linesShown) << what;
  EXPECT_EQ(fast.pagingOn, slow.pagingOn) << what;
  EXPECT_EQ(fast.stopRequested, slow.stopRequested) << what;
  EXPECT_EQ(fast.fg, slow.fg) << what;
  EXPECT_EQ(fast.bg, slow.bg) << what;
  EXPECT_EQ(fast.pending, slow.pending) << what;
}

// Lines made of the pieces that matter to the scan: text (code page 437
// and the low bytes, controls among them), brace codes whole and broken,
// and sequences plain, long, malformed, nested with brace codes and cut by
// the line's end.
class LineMaker {
 public:
  explicit LineMaker(uint32_t seed) : rng_(seed) {}

  // A line as the view loop reads it (at most 255 characters), or now and
  // then one beyond that (as a reader without the cut would give it).
  std::string Line() {
    std::string line;
    const bool longer = Pick(20) == 0;
    const size_t length = longer ? 300 + Pick(500) : Pick(8) == 0 ? 200 + Pick(120) : Pick(90);
    while (line.size() < length) Piece(line);
    if (!longer && line.size() > 255) line.resize(255);
    return line;
  }

 private:
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  char Any() { return static_cast<char>(Pick(256)); }

  void Piece(std::string& out) {
    // The colour codes most often, as in real bulletins.
    static const char* const codes[] = {"NS", "CS", "2J", "SO", "SN", "PB", "ns", "C", "G", "X",
                                        "C",  "G",  "C",  "G"};
    static const char kCodeChars[] = "0123456789ABCDEFaG{\x1b";
    static const char kFinals[] = "ABCDHfJKkmsuxz;[0\x1b{\r\n\a";
    switch (Pick(13)) {
      case 0:
      case 1:
      case 2:  // text, now and then a low byte
        for (size_t k = 1 + Pick(20); k > 0; --k)
          out += Pick(10) == 0 ? static_cast<char>(Pick(14)) : static_cast<char>(32 + Pick(224));
        break;
      case 3: {  // a brace code, whole or not
        out += '{';
        const char* code = codes[Pick(sizeof codes / sizeof *codes)];
        out += code;
        if (code[1] == '\0' && Pick(4) != 0) out += kCodeChars[Pick(sizeof kCodeChars - 1)];
        break;
      }
      case 4:
      case 5:
      case 6:
      case 7: {  // a sequence
        out += '\x1b';
        if (Pick(10) == 0) {
          out += Any();  // not a control sequence
          break;
        }
        out += '[';
        const size_t params = Pick(14);
        for (size_t k = 0; k < params; ++k) {
          if (k > 0) out += ';';
          const size_t digits = Pick(6) == 0 ? 8 + Pick(5) : Pick(3);  // 10 and more: cut or 0
          for (size_t d = 0; d < digits; ++d) out += static_cast<char>('0' + Pick(10));
          if (Pick(30) == 0) out += '[';
          if (Pick(40) == 0) out += "{C4";  // a brace code inside
        }
        if (Pick(12) == 0) out += std::string(60 + Pick(30), '1');  // past the collect limit
        if (Pick(8) != 0) {  // or cut by the line's end
          out += Pick(2) == 0 ? 'm' : kFinals[Pick(sizeof kFinals - 1)];
        } else {
          return;
        }
        break;
      }
      case 8: {  // a colour or a move that the art uses most
        static const char* const common[] = {"\x1b[0m", "\x1b[1;33m", "\x1b[44;37m", "\x1b[5C",
                                             "\x1b[A", "\x1b[2J", "\x1b[s", "\x1b[u", "\x1b[K",
                                             "\x1b[10;5H", "\x1b[7m", "\x1b[5m", "\x1b[8m",
                                             // ten and eleven short colour parameters, empty ones
                                             "\x1b[0;1;;4;5;7;32;41;7;1m", "\x1b[1;2;3;4;5;0;31;7;44;1;7m",
                                             "\x1b[;m", "\x1b[1;m", "\x1b[;;7m", "\x1b[99;100m",
                                             // a background code keeps the blink bit, a foreground code clears it
                                             "\x1b[5m{G3", "\x1b[5;1m{G8", "\x1b[5m{CE", "\x1b[5;44m{C3"};
        out += common[Pick(sizeof common / sizeof *common)];
        break;
      }
      case 9: {  // controls
        static const char controls[] = "\a\b\n\r";
        for (size_t k = 1 + Pick(3); k > 0; --k) out += controls[Pick(4)];
        break;
      }
      case 10:
        out += '\x1b';  // an ESC just before anything
        break;
      case 11: {  // cursor-forward runs over what the screen holds, to the edge and past it
        static const char* const counts[] = {"", "0", "1", "2;7", "65535", "-1", "79", "80", "250"};
        for (size_t k = 1 + Pick(4); k > 0; --k) {
          out += Pick(3) == 0 ? "\x1b[A" : "";  // up, over earlier text
          out += "\x1b[";
          out += Pick(3) == 0 ? std::string(counts[Pick(sizeof counts / sizeof *counts)])
                              : std::to_string(1 + Pick(Pick(2) ? 8 : 70));
          out += 'C';
          for (size_t c = Pick(6); c > 0; --c) out += static_cast<char>(0xB0 + Pick(4));
        }
        break;
      }
      default:
        out += std::string(1 + Pick(100), static_cast<char>(0xB0 + Pick(3)));  // long runs that wrap
        break;
    }
  }

  std::mt19937 rng_;
};

// Keys for the pauses: mostly Continue, now and then Stop or a key that is
// ignored.
std::string Keys(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char keys[] = "cccccccCC\rsx\x1b";
  std::string out;
  for (size_t k = 0; k < count; ++k) out += keys[rng() % (sizeof keys - 1)];
  return out;
}

const Window kWindows[] = {
    {1, 1, 80, 25},   // the view loop's own
    {5, 3, 40, 12},   // narrow: wraps and scrolls by the BIOS
    {1, 1, 80, 2},    // a pause due at every position after the first
};

TEST(FastPath, RandomLinesShowAsTheScanByCharacterShowsThem) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    LineMaker maker(seed);
    std::vector<std::string> lines;
    const size_t count = seed % 4 == 0 ? 4 : 60;
    size_t chars = 0;
    for (size_t k = 0; k < count; ++k) {
      lines.push_back(maker.Line());
      chars += lines.back().size();
    }
    for (const Window& w : kWindows) {
      if (w.bottom == 2 && count > 4) continue;  // a pause per character: short documents only
      const std::string keys = Keys(2 * chars + 4 * count + 50, seed);  // some are ignored
      const std::string what = "seed " + std::to_string(seed) + ", window bottom " + std::to_string(w.bottom);
      const Outcome reference = Show(lines, Way::Reference, w, keys);
      for (Way way : kScanWays) ExpectSame(Show(lines, way, w, keys), reference, what + ", " + WayName(way));
    }
  }
}

// The generated bulletins of every kind, as the reader cuts them into lines,
// with paging on.
TEST(FastPath, RealLookingBulletinsShowAsTheScanByCharacterShowsThem) {
  for (bench::Kind kind : {bench::Kind::Plain, bench::Kind::Brace, bench::Kind::Ansi, bench::Kind::Mixed}) {
    bench::BulletinMaker maker(kind, 7);
    std::string text;
    for (int round = 0; round < 12; ++round) maker.AppendRound(text);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      const size_t cr = text.find('\r', at);
      lines.push_back(text.substr(at, std::min<size_t>(cr - at, 255)));
      at = cr + 2;
    }
    for (const Window& w : {kWindows[0], kWindows[1]}) {
      const std::string keys = Keys(lines.size() + 50, 3);
      const Outcome reference = Show(lines, Way::Reference, w, keys);
      for (Way way : kScanWays)
        ExpectSame(Show(lines, way, w, keys), reference, std::string(bench::KindName(kind)) + ", " + WayName(way));
    }
  }
}

}  // namespace

namespace {

// A whole run of the viewer over a file: the screen and the current line at
// every key wait, the end.
struct FileRun {
  std::vector<pc::Snapshot> waits;
  std::vector<std::string> lines;  // LineBuffer at each wait
  pc::Snapshot end;
  int code = 0;
};

FileRun ShowFile(const std::string& path, Way way, size_t pauses) {
  auto s = std::make_shared<pc::HeadlessState>();
  s->Type(std::string(pauses, 'c'));
  s->Enter().Enter().Enter();  // end prompt, View Another "N", closing banner
  FileRun r;
  s->onWait = [&r, way](const pc::Snapshot& snap) {
    if (way == Way::Paced && !AtPausePrompt(snap)) return;
    r.waits.push_back(snap);
    r.lines.push_back(LineBuffer);
  };
  ViewerResetState();
  {
    const WayOn on(way);
    r.code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), {path},
                        way == Way::Reference ? reference::ViewerMain : ViewerMain);
  }
  s->onWait = nullptr;
  r.end = s->finalScreen;
  return r;
}

}  // namespace

// Whole files through the view loop, which shows lines where they lie in
// the read buffer: lines cut by a refill of the buffer, lines beyond 255
// characters, bare CR and LF, a Ctrl-Z that ends the file, with pauses on
// the way; the screens and the line at every pause are those of the scan by
// character.
TEST(FastPath, WholeFilesShowAsTheScanByCharacterShowsThem) {
  ScratchFolder scratch("FPW", false);
  std::string text;
  for (bench::Kind kind : {bench::Kind::Mixed, bench::Kind::Ansi, bench::Kind::Brace, bench::Kind::Plain}) {
    bench::BulletinMaker maker(kind, 11);
    for (int round = 0; round < 60; ++round) maker.AppendRound(text);
    text += std::string(300, 'L') + "{C4" + std::string(40, 'l') + "\r\n";  // cut at 255
    text += "bare CR\rand LF\nalone\r\n";
  }
  // Lines that straddle every point of the first refills of the 64 KB buffer.
  std::string longLines;
  for (size_t k = 0; longLines.size() < 70000; ++k)
    longLines += "{C" + std::string(1, "0123456789ABCDEF"[k % 16]) + std::string(180 + k % 77, 'x') + "\r\n";
  const std::string path = (scratch.Dir() / "W.BBS").string();
  for (const std::string& bytes : {text + "\x1a" "after the end\r\n", longLines + text}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const FileRun reference = ShowFile(path, Way::Reference, 4000);
    EXPECT_GT(reference.waits.size(), 50u);
    for (Way way : {Way::Shown, Way::Checked}) {
      SCOPED_TRACE(WayName(way));
      const FileRun scan = ShowFile(path, way, 4000);
      EXPECT_EQ(scan.code, reference.code);
      ASSERT_EQ(scan.waits.size(), reference.waits.size());
      for (size_t k = 0; k < scan.waits.size(); ++k) {
        ASSERT_EQ(scan.waits[k].cells, reference.waits[k].cells) << "wait " << k;
        ASSERT_EQ(scan.lines[k], reference.lines[k]) << "wait " << k;
      }
      EXPECT_EQ(scan.end.cells, reference.end.cells);
    }
  }
}
