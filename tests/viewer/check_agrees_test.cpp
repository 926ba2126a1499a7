// The check and the viewer agree: what a finding says becomes of a file's
// bytes is tried on the viewer itself, on the headless screen. Where the
// check says bytes are swallowed, dropped or never shown, the file without
// them shows the same screen; where it says a sequence is carried out as
// another one, or leaves the cursor at a place, the file with that instead
// shows the same screen; where it says a line wraps after a character, that
// character stands in the screen's last column. Over the fast-path fuzz
// corpus, the viewer's, the samples, a file for each kind of finding and a
// seeded run of bulletins made of the pieces those findings are about.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include "console/headless.h"
#include "console/quoting.h"
#include "console/runtime.h"
#include "viewer/scratch_folder.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;

namespace {

std::string g_file;  // the bulletin the whole view shows

// The bulletin with the automatic pauses off ({PB pauses answered C), to
// its last screen.
void WholeView() {
  ViewerStartUp();
  if (TryOpenTextFile(BulletinFile, g_file) != 0) EndProgram(3);
  DisplaySetUp();
  PagingOn = false;
  ViewFile();
  EndProgram(0);
}

// Every cell the bulletin left: the rows that scrolled off the top, then
// the last screen.
std::vector<uint8_t> Shown(const std::string& path) {
  g_file = path;
  auto state = std::make_shared<pc::HeadlessState>();
  state->rows8x8 = 50;
  std::vector<uint8_t> cells;
  state->onWait = [&state](const pc::Snapshot&) { state->Key('C'); };
  state->onScrollOff = [&cells](const uint8_t* row) { cells.insert(cells.end(), row, row + 2 * pc::kColumns); };
  ViewerResetState();
  RunProgram(std::make_unique<pc::HeadlessBackend>(state), {path}, WholeView);
  cells.insert(cells.end(), state->finalScreen.cells.begin(), state->finalScreen.cells.end());
  return cells;
}

struct Claim {
  uint64_t line = 0;
  size_t column = 0;
  std::string text;
};

// The check's findings of `path`, without their counts.
std::vector<Claim> Findings(const std::string& path) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  RunCheck({path}, out, err);
  std::rewind(out);
  std::string all;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) all.append(buf, n);
  std::fclose(out);
  std::fclose(err);
  static const std::regex kLine(R"re(^[^:]*:(\d+):(\d+): (?:warning|note): (.*?)(?: \(\d+ times in this file, first here\))?$)re");
  std::vector<Claim> claims;
  std::istringstream lines(all);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_match(l, m, kLine)) claims.push_back({std::stoull(m[1]), std::stoul(m[2]), m[3]});
  }
  return claims;
}

// Where each line of the bulletin begins, by the DOS line rule: a line is
// the bytes up to a CR or Ctrl-Z, its end the CR and one LF after it; a
// Ctrl-Z ends the file.
std::vector<size_t> LineStarts(const std::string& bytes) {
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1a') break;
    if (bytes[i] != '\r') continue;
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    starts.push_back(i + 1);
  }
  return starts;
}

size_t LineLength(const std::string& bytes, size_t start) {
  size_t end = start;
  while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\x1a') ++end;
  return end - start;
}

// The length of the sequence a finding quotes ("ESC" and its other
// characters escaped) where it lies in the file at `at`, or 0 when it does
// not lie there whole (it went on across a line end).
size_t QuotedLength(const std::string& bytes, size_t at, const std::string& quoted) {
  if (at >= bytes.size() || bytes[at] != '\x1b') return 0;
  for (size_t n = 1; n <= 80 && at + n <= bytes.size(); ++n)
    if ("ESC" + EscapedForTerminal(std::string_view(bytes).substr(at + 1, n - 1)) == quoted) return n;
  return 0;
}

// What a claim says can be done to the file without changing the screen:
// `length` bytes at `at` become `instead`; or, for a wrap, the character at
// `at` is in the last column.
struct Trial {
  size_t at = 0, length = 0;
  std::string instead;
  bool wrap = false;
};

std::optional<Trial> TrialOf(const std::string& bytes, const Claim& c, const std::vector<size_t>& starts) {
  if (c.line == 0 || c.line > starts.size() || c.column == 0) return std::nullopt;
  const size_t start = starts[c.line - 1], at = start + c.column - 1;
  const bool cutLine = LineLength(bytes, start) > 255;
  std::smatch m;
  static const std::regex kLong(R"re(^line longer than 255 characters: the (\d+) characters? from here on (?:are|is) never shown.*)re");
  if (std::regex_match(c.text, m, kLong)) return Trial{at, std::stoul(m[1]), ""};
  static const std::regex kCtrlZ(R"re(^Ctrl-Z ends the bulletin here: the (\d+) bytes? after it (?:are|is) never shown$)re");
  if (std::regex_match(c.text, m, kCtrlZ)) return Trial{at + 1, std::stoul(m[1]), ""};
  if (cutLine) return std::nullopt;  // shorter, the line would show what its cut hides
  if (c.text.starts_with("line wider than the screen: it wraps after this character")) return Trial{at, 1, "", true};
  if (c.text == "\"{\" starts no brace code: it is dropped") return Trial{at, 1, ""};
  static const std::regex kSequence(R"re(^escape sequence "(.*?)"(?::| is| asks| moves) (.*)$)re");
  if (!std::regex_match(c.text, m, kSequence)) return std::nullopt;
  const size_t n = QuotedLength(bytes, at, m[1]);
  if (n == 0) return std::nullopt;
  const std::string rest = m[2];
  const std::string sequence = bytes.substr(at, n);
  if (rest.starts_with("not carried out") || rest.starts_with("cut short by the ESC after it"))
    return Trial{at, n, ""};  // swallowed whole (the ESC after a cut one is not part of it)
  if (rest.starts_with("carried out as ESC[K")) return Trial{at, n, "\x1b[K"};
  static const std::regex kPlace(R"re(.*(?:it|the cursor) (stays at|goes to) row (\d+), column (\d+).*)re");
  if (std::regex_match(rest, m, kPlace)) {
    if (m[1] == "stays at") return Trial{at, n, ""};
    return Trial{at, n, "\x1b[" + std::string(m[2]) + ";" + std::string(m[3]) + "H"};
  }
  static const std::regex kParameters(R"re(^parameters? ([0-9, and]+) (?:is|are) not carried out.*)re");
  if (std::regex_match(rest, m, kParameters) && sequence.back() == 'm') {
    // The same sequence without them: the others alone, or nothing.
    std::vector<std::string> unknown;
    const std::string list = m[1];
    static const std::regex kNumber(R"re(\d+)re");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), kNumber); it != std::sregex_iterator(); ++it)
      unknown.push_back(it->str());
    std::string kept;
    std::istringstream parameters(sequence.substr(2, n - 3));
    for (std::string p; std::getline(parameters, p, ';');) {
      if (std::find(unknown.begin(), unknown.end(), p) != unknown.end()) continue;
      kept += (kept.empty() ? "" : ";") + p;
    }
    return Trial{at, n, kept.empty() ? "" : "\x1b[" + kept + "m"};
  }
  return std::nullopt;
}

// A byte the bulletin does not hold, to mark a character with.
std::optional<char> UnusedByte(const std::string& bytes) {
  for (int c = 0xB0; c < 0xFF; ++c)
    if (bytes.find(static_cast<char>(c)) == std::string::npos) return static_cast<char>(c);
  return std::nullopt;
}

class CheckAgrees : public ::testing::Test {
 protected:
  void SetUp() override { scratch_.emplace("KAG", true); }
  void TearDown() override { scratch_.reset(); }

  // Each finding of `bytes` tried on the viewer; the number tried.
  int Agree(const std::string& name, const std::string& bytes) {
    const std::string path = (scratch_->Dir() / "B.BBS").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const std::vector<Claim> claims = Findings(path);
    const std::vector<uint8_t> shown = Shown(path);
    const std::vector<size_t> starts = LineStarts(bytes);
    // Where a sequence cut short by an ESC ends: what follows it is read
    // after that ESC, and without it would be read after the sequence.
    std::vector<size_t> cutShort;
    for (const Claim& c : claims) {
      const std::optional<Trial> t = TrialOf(bytes, c, starts);
      if (t && c.text.find("is cut short by the ESC after it") != std::string::npos) cutShort.push_back(t->at + t->length);
    }
    // Or, for a sequence met again, where an ESC and the start of a
    // sequence come right before it (brace codes are acted on inside one).
    const auto afterAnOpenSequence = [&bytes](size_t at) {
      size_t j = at;
      for (;;) {
        if (j >= 3 && bytes[j - 3] == '{') {
          j -= 3;
        } else if (j > 0 && std::string_view("0123456789[;").find(bytes[j - 1]) != std::string_view::npos) {
          --j;
        } else {
          break;
        }
      }
      return j > 0 && bytes[j - 1] == '\x1b';
    };
    int tried = 0;
    for (const Claim& c : claims) {
      const std::optional<Trial> t = TrialOf(bytes, c, starts);
      if (!t || std::find(cutShort.begin(), cutShort.end(), t->at) != cutShort.end() || afterAnOpenSequence(t->at))
        continue;
      std::string changed = bytes;
      std::optional<char> marker;
      if (t->wrap) {
        marker = UnusedByte(bytes);
        if (!marker) continue;
        changed[t->at] = *marker;
      } else {
        changed.replace(t->at, t->length, t->instead);
        // Longer, the line would lose its end to the cut.
        const size_t start = starts[c.line - 1];
        if (LineLength(changed, start) > 255 && LineLength(bytes, start) <= 255) continue;
      }
      std::ofstream(path, std::ios::binary | std::ios::trunc) << changed;
      const std::vector<uint8_t> now = Shown(path);
      ++tried;
      SCOPED_TRACE(name + ":" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": " + c.text + "\n in \"" +
                   EscapedForTerminal(bytes) + "\"");
      if (marker) {
        // The marked character is where the finding says the line wraps,
        // unless something wrote over it later.
        for (size_t k = 0; k < now.size(); k += 2) {
          if (static_cast<char>(now[k]) == *marker) {
            EXPECT_EQ(k / 2 % pc::kColumns, pc::kColumns - 1u) << "the wrap is not after this character";
          }
        }
      } else {
        EXPECT_TRUE(now == shown) << "the file changed as the finding says shows another screen";
      }
    }
    return tried;
  }

  std::optional<ScratchFolder> scratch_;
};

// One file for each kind of finding a trial reads, each made so the finding
// lies where the trial can take it; the ESC ESC file is the one on which
// the check once said both were swallowed.
TEST_F(CheckAgrees, OnAFileForEachFinding) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"esc esc", "abc\x1b\x1b[6CSIX\r\n"},
      {"esc esc at a line end", "abc\x1b\r\n\x1b[6CSIX\r\n"},
      {"swallowed", "a\x1b(Zb\x1b[5qc\x1b[?7hd\x1b[1\x1b[2Ce\x1b[J\x1b[5 f\r\n"},
      {"renditions", "\x1b[1;31mA\x1b[1;22mB\x1b[38;5;208mC\x1b[22;27;39;49;44mD\x1b[7mE\x1b[27mF\r\n"},
      {"erases", "abcdef\x1b[3D\x1b[1Kx\r\nabcdef\x1b[3D\x1b[2Ky\r\n"},
      {"cursor", "\x1b[30;100Hx\x1b[5Hy\x1b[255Dz\x1b[;5Hw\x1b[10;70H\x1b[20Cv\r\n"},
      {"braces", "a{Xb{\r\n"},
      {"cut", std::string(250, 'A') + "\x1b[1;31mXYZ\r\n next\r\n" + std::string(300, 'B') + "\r\n"},
      {"wraps", std::string(100, 'w') + "\r\n\x1b[75Cabcdefgh\r\n"},
      {"ctrl-z", "one\r\ntwo\x1asecret\r\n"},
  };
  int tried = 0;
  for (const auto& [name, bytes] : files) tried += Agree(name, bytes);
  EXPECT_GE(tried, 20);
}

TEST_F(CheckAgrees, OnTheFuzzCorporaAndTheSamples) {
  int tried = 0;
  for (const char* folder : {"fuzz/corpus/fastpath", "fuzz/corpus/viewer", "samples"}) {
    for (const auto& e : fs::directory_iterator(fs::path(SOURCE_DIR) / folder)) {
      std::ifstream in(e.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      tried += Agree(e.path().filename().string(), bytes);
    }
  }
  EXPECT_GE(tried, 15);
}

// Bulletins made at random (a fixed seed) of text, line ends, brace codes
// and the sequences the findings are about.
TEST_F(CheckAgrees, OnBulletinsOfThePiecesTheFindingsAreAbout) {
  const std::vector<std::string> pieces = {
      "word", " ", "  ", "\r\n", "\r\n", "\n", "{C1", "{G4", "{X", "{", "{Cz", "\x1b[1;31m", "\x1b[0m",
      "\x1b[5;44m", "\x1b[2K", "\x1b[1K", "\x1b[K", "\x1b[5H", "\x1b[30;100H", "\x1b[3;10H", "\x1b[255D",
      "\x1b[20C", "\x1b[2A", "\x1b(", "\x1b\x1b", "\x1b", "\x1b[?7h", "\x1b[0;1;2;3t", "\x1b[22m", "\x1b[27;7m",
      "\x1b[38;5;208m", "\x1b[J", "\x1b[2J", "\x1b[1", "\x1b[5 ", std::string(60, 'L'), std::string(90, 'M')};
  std::mt19937 random(27);
  int tried = 0;
  for (int b = 0; b < 150; ++b) {
    std::string bytes;
    const int count = 5 + static_cast<int>(random() % 30);
    for (int k = 0; k < count; ++k) bytes += pieces[random() % pieces.size()];
    tried += Agree("random " + std::to_string(b), bytes);
  }
  EXPECT_GE(tried, 300);
}

}  // namespace
