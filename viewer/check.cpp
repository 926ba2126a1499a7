// The bulletin check: each file is shown by the viewer itself on the headless
// screen, with every pause answered Continue, while hooks in the view loop
// note what a sysop would want to mend (lines that wrap or are cut, escape
// sequences cut or not carried out, stray or incomplete brace codes, text
// hidden behind a Ctrl-Z) and where the automatic pauses fall. Because the
// findings come from the real interpreter, the check cannot disagree with
// what the viewer shows. A SAUCE record (the 128-byte trailer art editors
// append after a Ctrl-Z) is read from the file's end and reported. A pipe,
// which cannot be read twice, feeds the 25-line and the 50-line view from one
// reading. Counters are 64-bit and every list is bounded, so a stream of any
// length is checked in the memory of one screen.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include "console/headless.h"
#include "console/pc.h"
#include "console/quoting.h"
#include "console/runtime.h"
#include "viewer/hostwords.h"
#include "viewer/sequence.h"
#include "viewer/viewer.h"

bool Checking = false;
bool CheckingPausesOnly = false;

namespace {

constexpr char kEsc = 27;

struct Finding {
  uint64_t line = 0;
  size_t column = 0;
  bool warning = true;
  std::string text;
  uint64_t times = 1;  // the same finding this often in the file, this the first place
  bool wrap = false;   // a line wider than the screen
};

// Where a view's automatic pauses fall: the first lines (with the column
// where one falls inside a line), and how many.
constexpr size_t kListedPauses = 8;
// Blinking blanks and half blocks that make the hint at --ice: three rows'
// worth, more than a blinking word or two can give.
constexpr uint64_t kIceHintCells = 240;
struct Pauses {
  uint64_t count = 0;
  uint64_t first[kListedPauses] = {};
  uint64_t column[kListedPauses] = {};  // 1-based; 0 at the line's start
};

std::vector<Finding> g_findings;
Pauses g_pauses;
uint64_t g_line = 1;        // the line being interpreted, 1-based
uint64_t g_lineStart = 0;   // the file offset of its first byte
uint64_t g_seqLine = 0;     // where the pending escape sequence began
size_t g_seqColumn = 0;
size_t g_wrapColumn = 0;    // the character after which this line first wrapped
bool g_lastWasWrap = false; // the last character written wrapped the cursor
size_t g_lastBytes = 0, g_lastEnd = 0;  // the last line's bytes and its line end
bool g_seqCut = false;      // the pending sequence was cut by its line's end (the long-line finding says so)
// Cells with the blink bit behind which only the background shows (blanks,
// half blocks), as art drawn for iCE colours has them: how many, and the
// first.
uint64_t g_blinkBehind = 0;
uint64_t g_blinkLine = 0;
size_t g_blinkColumn = 0;
uint64_t g_markOffset = UINT64_MAX;     // an offset whose line and column are wanted
uint64_t g_markLine = 0;
size_t g_markColumn = 0;

// Findings kept per file: a huge bulletin with a finding on every line is
// counted in full but listed only this far, so memory stays bounded. A
// finding met again (the same words, for the same kind of mistake in the
// same form) is counted at its first place, not listed again.
constexpr size_t kListedFindings = 10000;
size_t g_unlisted = 0, g_unlistedWarnings = 0;
std::unordered_map<std::string, size_t> g_firstOf;  // a finding's words: its place in g_findings

// True once the list is full: the finding is counted, and its text need not
// be made.
bool OnlyCounted(bool warning = true) {
  if (g_findings.size() < kListedFindings) return false;
  ++g_unlisted;
  g_unlistedWarnings += warning ? 1 : 0;
  return true;
}

// A finding at its place, or one more time of the same finding listed
// before.
// Returns the finding's place in g_findings.
size_t Note(uint64_t line, size_t column, bool warning, std::string text, bool wrap = false) {
  std::string key = (warning ? "w" : "n") + text;
  const auto [at, added] = g_firstOf.try_emplace(std::move(key), g_findings.size());
  if (!added) {
    ++g_findings[at->second].times;
    return at->second;
  }
  g_findings.push_back({line, column, warning, std::move(text), 1, wrap});
  return g_findings.size() - 1;
}

// The finding each sequence reported so far (by its characters) made: the
// same characters make the same finding, which is counted again without
// its words being made again (a picture repeats its sequences thousands of
// times).
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> g_sequenceFinding;
size_t g_wrapFinding[2] = {SIZE_MAX, SIZE_MAX};  // the two wrap findings, once made

void Add(uint64_t line, size_t column, bool warning, std::string text) {
  if (!OnlyCounted(warning)) Note(line, column, warning, std::move(text));
}
// The finding at position i of the line being interpreted; its text made
// only when it is listed.
template <typename Text>
void Warn(size_t i, Text text) {
  if (!OnlyCounted()) Note(g_line, i + 1, true, std::string(text()));
}

// A character of the bulletin as the findings show it.
std::string Shown(char c) { return EscapedForTerminal(std::string_view(&c, 1)); }

// An escape sequence as the findings (and the manual) write it: ESC, then its
// other characters.
std::string SequenceText(std::string_view sequence) {
  return "ESC" + EscapedForTerminal(sequence.substr(1));
}

// A character through which only the cell's background shows, or half of
// it: a blank or a half block. The blink bit under it only makes sense as
// a bright background.
bool ShowsTheBackground(uint8_t c) { return c == ' ' || c == 0 || c == 255 || (c >= 220 && c <= 223); }

bool Collecting(char c) { return (c >= '0' && c <= '9') || c == '[' || c == ';'; }

size_t SequenceFinding(std::string text) { return Note(g_seqLine, g_seqColumn, true, std::move(text)); }

// Whether the check has anything to say about a complete sequence (most
// carry out what they ask).
bool Reported(const AnsiSequence& q) {
  if (DialectInForce().sequences == SequenceForm::Art) return !ArtSequenceKnown(q);
  if (q.control && q.final == 'm') {  // the most common by far
    for (size_t k = 1; k <= q.count; ++k)
      if (!KnownRendition(q.p[k])) return true;
    return false;
  }
  if (!q.control) return true;
  switch (q.final) {
    case 'J': return q.p[1] != 2;
    case 'K': case 'k': return q.p[1] == 1 || q.p[1] == 2;  // erased as ESC[K
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'f': return false;
    default: return true;  // an ESC, the 76th character, a final not known
  }
}

// What the renditions art writes and this board's viewer passes over would
// have done, and what stays instead.
std::string_view NotCarriedOut(int value) {
  switch (value) {
    case 22: return "normal intensity: a bright foreground stays bright";
    case 25: return "blink off: blinking goes on";
    case 27: return "reverse off: swapped colours stay swapped";
    case 39: return "default foreground: the foreground stays";
    case 49: return "default background: the background stays";
    default: return {};
  }
}

// "38", "38 and 208", "22, 38 and 208".
std::string Listed(const std::vector<int>& values) {
  std::string out;
  for (size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out += k + 1 == values.size() ? " and " : ", ";
    out += std::to_string(values[k]);
  }
  return out;
}

}  // namespace

void CheckText(const uint8_t* cells, const uint32_t* positions, size_t count, int column) {
  // The k-th character is written at column x + k of its row until the row
  // is full; each that fills the window's last column wraps.
  const size_t width = static_cast<size_t>(TextWindow.Right - TextWindow.Left + 1);
  const size_t x = std::min(static_cast<size_t>(std::max(column, 1)), width);
  if (g_wrapColumn == 0 && width - x < count && DialectInForce().wrapsAreFindings)
    g_wrapColumn = positions[width - x] + 1u;
  g_lastWasWrap = (x - 1 + count) % width == 0;
  // Blinking cells are rare: eight cells at a time pass by where none is.
  size_t k = 0;
#if defined(__SSE2__)
  for (; k + 8 <= count; k += 8) {
    const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 2 * k));
    if ((_mm_movemask_epi8(pairs) & 0xAAAA) != 0) break;  // bit 7 of an attribute
  }
#endif
  uint64_t behind = 0;
  size_t first = 0;
  for (; k < count; ++k) {
    if ((cells[2 * k + 1] & 0x80) != 0 && ShowsTheBackground(cells[2 * k])) {
      if (behind++ == 0) first = k;
    }
  }
  if (behind > 0 && (PeekByte(0x0040, 0x0065) & 0x20) != 0) {  // bit 7 blinks now
    if (g_blinkBehind == 0) {
      g_blinkLine = g_line;
      g_blinkColumn = positions[first] + 1u;
    }
    g_blinkBehind += behind;
  }
}

void CheckControl(std::string_view line, size_t i) {
  if (line[i] == '\n') {
    Warn(i, [] {
      return "line feed without carriage return: the text after it goes on one row lower, not at the left edge";
    });
  }
  g_lastWasWrap = false;
}

void CheckColourCode(std::string_view line, size_t at) {
  Warn(at, [line, at] {
    const std::string code = std::string("\"{") + line[at + 1];
    if (at + 2 >= line.size()) return code + "\" at the end of the line has no code character";
    const std::string c = Shown(line[at + 2]);
    return code + c + "\" is not a colour code: the \"" + c + "\" is dropped and the last valid colour is applied again";
  });
}

void CheckDroppedBrace(size_t at) {
  Warn(at, [] { return "\"{\" starts no brace code: it is dropped"; });
}

void CheckCode(size_t at, std::string_view code, std::string_view why) {
  Warn(at, [code, why] { return "\"" + EscapedForTerminal(code) + "\" " + std::string(why); });
}

void CheckSequenceBegins(size_t i) {
  g_seqLine = g_line;
  g_seqColumn = i + 1;
}

namespace {

// The finding about a sequence the check reports.
[[gnu::noinline]] size_t MakeSequenceFinding(std::string_view text, const AnsiSequence& q);

// The sequence's form: its characters with each run of digits as one "0".
// Where its parameters' values do not change what the finding says (a
// final character the viewer does not know, a sequence cut short), every
// sequence of one form is the same finding: a picture's thousand 24-bit
// colours ESC[0;R;G;Bt are one. Renditions and erases are named by their
// values, so their finding is that of their characters.
std::string FormOf(std::string_view text, const AnsiSequence& q) {
  std::string form(1, '\x01');  // apart from any sequence's characters
  if (q.final == 'm' || q.final == 'K' || q.final == 'k') return form.append(text);
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (!digit || i == 0 || text[i - 1] < '0' || text[i - 1] > '9') form += digit ? '0' : text[i];
  }
  return form;
}

void ReportSequence(std::string_view text, const AnsiSequence& q) {
  if (OnlyCounted()) return;
  std::string form = FormOf(text, q);
  if (const auto met = g_sequenceFinding.find(form); met != g_sequenceFinding.end()) {
    ++g_findings[met->second].times;
    return;
  }
  const size_t made = MakeSequenceFinding(text, q);
  if (g_sequenceFinding.size() < kListedFindings) g_sequenceFinding.emplace(std::move(form), made);
}

size_t MakeSequenceFinding(std::string_view text, const AnsiSequence& q) {
  const char final = q.final;
  const std::string whole = "escape sequence \"" + SequenceText(text) + "\"";
  const bool art = DialectInForce().sequences == SequenceForm::Art;
  if (final == kEsc) {  // ESC ESC too: the second ESC is read afresh
    return SequenceFinding("escape sequence \"" + SequenceText(text.substr(0, text.size() - 1)) +
                           "\" is cut short by the ESC after it: that ESC begins the next sequence");
  } else if (!q.control) {
    return SequenceFinding(whole + " is not carried out: ESC and the character after it are swallowed");
  } else if (text.size() > 75 && Collecting(final)) {
    return SequenceFinding("escape sequence cut at 75 characters: what follows it is shown as text");
  } else if (!art && (final == 'K' || final == 'k')) {
    return SequenceFinding(whole + " is carried out as ESC[K: only the row from the cursor to its end is erased");
  } else if (!art && final == 'J') {
    return SequenceFinding(whole + " is not carried out: only ESC[2J clears the screen");
  } else if (final == 'm') {
    std::vector<int> unknown;
    for (size_t k = 1; k <= q.count; ++k) {
      const bool known = art ? ArtRenditionKnown(q.p[k]) : KnownRendition(q.p[k]);
      if (!known && std::find(unknown.begin(), unknown.end(), q.p[k]) == unknown.end())
        unknown.push_back(q.p[k]);
    }
    std::string meant;  // what the named ones would have done
    for (const int v : unknown) {
      if (const std::string_view what = NotCarriedOut(v); !what.empty())
        meant += (meant.empty() ? " (" : "; ") + (unknown.size() == 1 ? "" : std::to_string(v) + " ") +
                 std::string(what);
    }
    return SequenceFinding(whole + (unknown.size() == 1 ? ": parameter " : ": parameters ") + Listed(unknown) +
                           (unknown.size() == 1 ? " is" : " are") + " not carried out" +
                           (meant.empty() ? "" : meant + ")"));
  } else {
    const bool letter = (final >= 'A' && final <= 'Z') || (final >= 'a' && final <= 'z');
    return SequenceFinding(whole + " is not carried out" +
                           (letter ? "" : ": it ends at \"" + Shown(final) + "\", and what follows is shown as text"));
  }
}

}  // namespace

void CheckSequence(std::string_view text, const AnsiSequence& q, size_t begins, size_t finalAt) {
  if (begins != kBegunEarlier) CheckSequenceBegins(begins);
  // A sequence the line's cut left pending takes the next line's first
  // characters: whatever comes of that follows from the cut, which its
  // long-line finding names.
  const bool cut = begins == kBegunEarlier && g_seqCut;
  g_seqCut = false;
  if (!cut && Reported(q)) ReportSequence(text, q);
  if (q.final == kEsc) CheckSequenceBegins(finalAt);  // the ESC that ended it begins the next one
}

void CheckCursorMoved(std::string_view text, const AnsiSequence& q, int column, int row) {
  // Where the sequence asks for (ECMA-48: a count or position of 0 or none
  // is 1), and where a terminal puts the cursor: there, stopped at the
  // screen's edge.
  const int columns = TextWindow.Right - TextWindow.Left + 1, rows = TextWindow.Bottom - TextWindow.Top + 1;
  const int n = q.p[1] <= 0 ? 1 : q.p[1];
  int wantColumn = column, wantRow = row;
  const bool absolute = q.final == 'H' || q.final == 'f';
  switch (q.final) {
    case 'A': wantRow = row - n; break;
    case 'B': wantRow = row + n; break;
    case 'C': wantColumn = column + n; break;
    case 'D': wantColumn = column - n; break;
    default:
      wantRow = n;
      wantColumn = q.p[2] <= 0 ? 1 : q.p[2];
      break;
  }
  const bool off = wantColumn < 1 || wantColumn > columns || wantRow < 1 || wantRow > rows;
  const int termColumn = std::clamp(wantColumn, 1, columns), termRow = std::clamp(wantRow, 1, rows);
  const int nowColumn = CursorX(), nowRow = CursorY();
  const bool asTerminal = nowColumn == termColumn && nowRow == termRow;
  if (asTerminal && !(off && absolute)) return;
  if (OnlyCounted()) return;
  // The same sequence from the same place makes the same finding: a
  // picture that runs into the screen's edge does so on many rows.
  std::string key(text);
  key += {'\0', static_cast<char>(column), static_cast<char>(row)};
  if (const auto met = g_sequenceFinding.find(key); met != g_sequenceFinding.end()) {
    ++g_findings[met->second].times;
    return;
  }
  const auto place = [](int r, int c) { return "row " + std::to_string(r) + ", column " + std::to_string(c); };
  const std::string whole = "escape sequence \"" + SequenceText(text) + "\"";
  const std::string now =
      std::string(nowColumn == column && nowRow == row ? "stays at " : "goes to ") + place(nowRow, nowColumn);
  const std::string terminal = asTerminal ? "" : ", where a terminal puts it at " + place(termRow, termColumn);
  const size_t made =
      absolute ? SequenceFinding(whole + " asks for " + place(wantRow, wantColumn) +
                                 (off ? ", off the " + std::to_string(columns) + "x" + std::to_string(rows) + " screen"
                                      : "") +
                                 ": the cursor " + now + terminal)
               : SequenceFinding(whole + (off ? " moves the cursor past the screen's edge" : " moves the cursor") +
                                 ": it " + now + terminal);
  if (g_sequenceFinding.size() < kListedFindings) g_sequenceFinding.emplace(std::move(key), made);
}

void CheckPause(size_t at) {
  if (g_pauses.count < kListedPauses) {
    g_pauses.first[g_pauses.count] = g_line;
    g_pauses.column[g_pauses.count] = at == 0 ? 0 : at + 1;
  }
  ++g_pauses.count;
}

void CheckLineDone(size_t shown) {
  const size_t cut = BulletinFile.lineCut, bytes = BulletinFile.lineBytes;
  if (cut > 0) {
    // A sequence still open here loses its rest and goes on with the next
    // line's first characters; what comes of it is this finding's.
    g_seqCut = !AnsiBuffer.empty();
    Warn(shown, [cut] {
      return "line longer than " + std::to_string(DialectInForce().lineMax) + " characters: the " +
             std::to_string(cut) + (cut == 1 ? " character from here on is never shown" : " characters from here on are never shown") +
             (g_seqCut ? ", and the escape sequence \"" + SequenceText(AnsiBuffer) +
                             "\" before them is cut: the next line's first characters end it"
                       : "");
    });
  }
  if (g_wrapColumn != 0) {
    const bool emptyRow = g_lastWasWrap && CursorX() == 1;
    size_t& made = g_wrapFinding[emptyRow ? 1 : 0];
    if (made != SIZE_MAX) {
      ++g_findings[made].times;  // the words of the two are made once each
    } else if (!OnlyCounted()) {
      made = Note(g_line, g_wrapColumn, true,
                  std::string("line wider than the screen: it wraps after this character") +
                      (emptyRow ? ", and its line end then leaves an empty row" : ""),
                  true);
    }
  }
  if (g_markOffset >= g_lineStart && g_markOffset < g_lineStart + bytes) {
    g_markLine = g_line;
    g_markColumn = static_cast<size_t>(g_markOffset - g_lineStart) + 1;
  }
  g_lastBytes = bytes;
  g_lastEnd = bytes - shown - cut;
  g_lineStart += bytes;
  ++g_line;
  g_wrapColumn = 0;
  g_lastWasWrap = false;
}

// ---- the run over the files ------------------------------------------------

namespace {

std::shared_ptr<pc::HeadlessState> g_state;
std::string g_open;  // the name the views open it by
bool g_fifty = false;
int g_openError = 0;

// Every wait for a key gets "C": each pause continues.
void AnswerContinue() {
  pc::PushKey('C', 0);
  g_state->Then(AnswerContinue);
}

void CheckView() {
  ViewerStartUp();
  g_openError = TryOpenTextFile(BulletinFile, g_open);
  if (g_openError != 0) EndProgram(0);
  if (g_fifty) DisplayMode = "VGA";
  DisplaySetUp();
  ViewFile();
  if (!AnsiBuffer.empty() && !g_seqCut) {
    Add(g_seqLine, g_seqColumn, true,
        "escape sequence \"" + SequenceText(AnsiBuffer) + "\" is still open at the end of the file: it is never carried out");
  }
  EndProgram(0);
}

// Shows the file once; the exit's message when the run failed.
std::string ViewOnce(bool fifty) {
  g_findings.clear();
  g_firstOf.clear();
  g_sequenceFinding.clear();
  g_wrapFinding[0] = g_wrapFinding[1] = SIZE_MAX;
  g_unlisted = g_unlistedWarnings = 0;
  g_seqCut = false;
  g_blinkBehind = 0;
  g_pauses = {};
  g_line = 1;
  g_lineStart = 0;
  g_seqLine = 0;
  g_seqColumn = 0;
  g_wrapColumn = 0;
  g_lastWasWrap = false;
  g_lastBytes = g_lastEnd = 0;
  g_markLine = 0;
  g_fifty = fifty;
  CheckingPausesOnly = fifty;  // its findings are those of the 25-line view
  g_openError = 0;
  ViewerResetState();
  SetCommandLine({g_open});
  g_state = std::make_shared<pc::HeadlessState>();
  g_state->rows8x8 = 50;
  g_state->Then(AnswerContinue);
  std::string failure;
  pc::BootHeadless(g_state);
  try {
    CheckView();
  } catch (const ProgramExit& e) {
    if (e.code != 0) failure = e.message.empty() ? "exit status " + std::to_string(e.code) : e.message;
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  }
  pc::Halt();
  g_state.reset();
  return failure;
}

std::string DosErrorText(int code) {
  switch (code) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    default: return "DOS error " + std::to_string(code);
  }
}

// The fields of a SAUCE record, when the file ends in one.
struct Sauce {
  bool present = false;
  uint64_t start = 0;  // where it begins, its comment block included
  std::string title, author, group;
  int width = 0;       // 0: not given
  bool ice = false;
};

std::string Field(const char* at, size_t n) {
  std::string s(at, n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

Sauce ReadSauce(const std::string& hostPath, uint64_t size) {
  Sauce s;
  if (size < 128) return s;
  std::ifstream in(hostPath, std::ios::binary);
  char rec[128];
  if (!in.seekg(static_cast<std::streamoff>(size - 128)) || !in.read(rec, 128)) return s;
  if (std::string_view(rec, 5) != "SAUCE") return s;
  s.present = true;
  s.start = size - 128;
  s.title = Field(rec + 7, 35);
  s.author = Field(rec + 42, 20);
  s.group = Field(rec + 62, 20);
  const auto u = [&](int k) { return static_cast<unsigned char>(rec[k]); };
  const int dataType = u(94), fileType = u(95);
  if (dataType == 1) s.width = u(96) | u(97) << 8;  // character data: TInfo1 is the width
  if (dataType == 5) s.width = fileType * 2;        // binary text: the file type gives it
  s.ice = (dataType == 1 || dataType == 5 || dataType == 6) && (u(105) & 1) != 0;
  const uint64_t comments = 5 + 64 * static_cast<uint64_t>(u(104));
  if (u(104) > 0 && size >= 128 + comments) {
    char id[5];
    if (in.seekg(static_cast<std::streamoff>(size - 128 - comments)) && in.read(id, 5) &&
        std::string_view(id, 5) == "COMNT")
      s.start -= comments;
  }
  return s;
}

// Whether the `count` bytes of the file from `from` on are all Ctrl-Z (an
// editor's padding before its SAUCE record: nothing is hidden there).
bool OnlyCtrlZ(const std::string& hostPath, uint64_t from, uint64_t count) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in.seekg(static_cast<std::streamoff>(from))) return false;
  char buf[4096];
  while (count > 0) {
    const auto n = static_cast<std::streamsize>(std::min<uint64_t>(count, sizeof buf));
    if (!in.read(buf, n)) return false;
    if (std::any_of(buf, buf + n, [](char c) { return c != '\x1a'; })) return false;
    count -= static_cast<uint64_t>(n);
  }
  return true;
}

// What the check says of cells drawn for iCE colours, whatever told it.
constexpr const char* kIceAdvice =
    "the callers' PCs show those cells blinking; view it with kro --ice to see them as drawn";

std::string PauseList(const Pauses& pauses, int rows) {
  if (pauses.count == 0) return "none on " + std::to_string(rows) + " lines";
  std::string out = pauses.count == 1 ? "at line " : "at lines ";
  const uint64_t shown = std::min<uint64_t>(pauses.count, kListedPauses);
  for (uint64_t k = 0; k < shown; ++k) {
    if (k > 0) out += ", ";
    out += std::to_string(pauses.first[k]);
    if (pauses.column[k] != 0) out += ":" + std::to_string(pauses.column[k]);
  }
  if (shown < pauses.count) out += " ... (" + std::to_string(pauses.count) + " in all)";
  return out + " on " + std::to_string(rows) + " lines";
}

// ---- one reading for both views -----------------------------------------------
// A pipe gives its bytes once, and the check views them on 25 and on 50
// lines. A copying process hands every byte to two pipes; the 50-line view
// runs in a process of its own on one of them while this process views the
// other on 25 lines, so both see the same bytes and memory stays that of
// the views (a pipe's buffer apart), however long the stream.

std::string FdPath(int fd) { return "/dev/fd/" + std::to_string(fd); }

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The copying process: `source` into both pipes until it ends or neither
// view reads any more (a Ctrl-Z ends a view before the stream does).
[[noreturn]] void CopyToBoth(int source, int to25, int to50) {
  std::signal(SIGPIPE, SIG_IGN);
  // The viewer opens a pipe without blocking (to wait for it with the keys
  // live); the copier has no keys to watch and waits in read itself.
  fcntl(source, F_SETFL, fcntl(source, F_GETFL) & ~O_NONBLOCK);
  static char buf[65536];
  int outs[2] = {to25, to50};
  for (;;) {
    const ssize_t n = read(source, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bool any = false;
    for (int& fd : outs) {
      if (fd >= 0 && !WriteAll(fd, buf, static_cast<size_t>(n))) {
        close(fd);
        fd = -1;
      }
      any = any || fd >= 0;
    }
    if (!any) break;
  }
  _exit(0);
}

// The 50-line view's process: its pauses to `result`, nothing else written.
[[noreturn]] void ViewFiftyInto(int from, int result) {
  g_open = FdPath(from);
  Pauses pauses{};
  bool ok = false;
  try {
    ok = ViewOnce(true).empty() && g_openError == 0;
    pauses = g_pauses;
  } catch (...) {
  }
  if (ok) WriteAll(result, reinterpret_cast<const char*>(&pauses), sizeof pauses);
  _exit(0);
}

void Reap(pid_t pid) {
  if (pid <= 0) return;
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Views the stream open on `source` on 25 lines here (the findings stay in
// this process's state, as after ViewOnce) and on 50 lines in a second
// process; `pauses50` gets the second view's pauses. Returns ViewOnce's
// failure text, or why the views could not be set up.
std::string ViewBothFromOneReading(int source, Pauses& pauses50) {
  int to25[2], to50[2], result[2];
  if (pipe2(to25, O_CLOEXEC) != 0) return std::strerror(errno);
  if (pipe2(to50, O_CLOEXEC) != 0 || pipe2(result, O_CLOEXEC) != 0) {
    const std::string why = std::strerror(errno);
    close(to25[0]);
    close(to25[1]);
    return why;
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t copier = fork();
  if (copier == 0) {
    close(to25[0]);
    close(to50[0]);
    close(result[0]);
    close(result[1]);
    CopyToBoth(source, to25[1], to50[1]);
  }
  close(to25[1]);
  close(to50[1]);
  const pid_t fifty = copier < 0 ? -1 : fork();
  if (fifty == 0) {
    close(to25[0]);
    close(result[0]);
    ViewFiftyInto(to50[0], result[1]);
  }
  close(to50[0]);
  close(result[1]);
  std::string failure;
  if (copier < 0 || fifty < 0) {
    failure = std::strerror(errno);
  } else {
    g_open = FdPath(to25[0]);
    failure = ViewOnce(false);
  }
  close(to25[0]);  // a view that stopped early lets the copier go on with the other
  Pauses got{};
  size_t have = 0;
  while (have < sizeof got) {
    const ssize_t n = read(result[0], reinterpret_cast<char*>(&got) + have, sizeof got - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  close(result[0]);
  Reap(fifty);
  Reap(copier);
  if (failure.empty() && g_openError == 0 && have != sizeof got) failure = "the 50-line view did not finish";
  pauses50 = got;
  return failure;
}

// Checks one file; 0, 1 or 2 as RunCheck answers.
int CheckFile(const std::string& name, std::FILE* out, std::FILE* err) {
  const std::string shownName = QuotedForTerminal(name);
  // The viewer refuses such a name; checked, it would be another file's check.
  if (NameTooLong(name)) {
    std::fprintf(err, "kro: %s: cannot be read (name too long)\n", shownName.c_str());
    return 2;
  }
  const std::string open = name == "-" ? std::string(kStandardInput) : name;
  int dosError = 0;
  const std::string host = HostPathOf(open, dosError);
  struct stat st {};
  const bool known = dosError == 0 && stat(host.c_str(), &st) == 0;
  const bool regular = known && S_ISREG(st.st_mode);
  const uint64_t size = regular ? static_cast<uint64_t>(st.st_size) : 0;
  const Sauce sauce = regular ? ReadSauce(host, size) : Sauce{};
  g_markOffset = sauce.present ? sauce.start : UINT64_MAX;

  // A pipe is opened once, by the viewer's own rules, for both views.
  Pauses pauses50{};
  bool viewed50 = false;
  std::string failure;
  g_open = open;
  g_openError = 0;
  if (known && S_ISFIFO(st.st_mode)) {
    TextFile source;
    g_openError = TryOpenTextFile(source, open);
    if (g_openError == 0) {
      failure = ViewBothFromOneReading(source.fd, pauses50);
      viewed50 = true;
    }
  } else {
    failure = ViewOnce(false);
  }
  if (g_openError != 0 || !failure.empty()) {
    std::fprintf(err, "kro: %s: cannot be read (%s)\n", shownName.c_str(),
                 g_openError != 0 ? DosErrorText(g_openError).c_str() : failure.c_str());
    return 2;
  }
  std::vector<Finding> findings = std::move(g_findings);
  const size_t unlisted = g_unlisted, unlistedWarnings = g_unlistedWarnings;
  const Pauses pauses25 = g_pauses;
  const uint64_t lines = g_line - 1;
  const uint64_t shownBytes = g_lineStart;

  const uint64_t blinkBehind = g_blinkBehind, blinkLine = g_blinkLine;
  const size_t blinkColumn = g_blinkColumn;
  bool iceSaid = false;

  // What lies behind a Ctrl-Z that ended the view early.
  if (regular && shownBytes < size) {
    const uint64_t zLine = g_lastEnd > 0 ? g_line : g_line - 1;
    const size_t zColumn = g_lastEnd > 0 ? 1 : g_lastBytes + 1;
    const uint64_t after = size - shownBytes - 1;
    const bool sauceBehind = sauce.present && sauce.start > shownBytes;
    const uint64_t hidden = sauceBehind ? sauce.start - shownBytes - 1 : after;
    if (hidden > 0 && !OnlyCtrlZ(host, shownBytes + 1, hidden)) {
      findings.push_back({zLine, zColumn, true,
                          "Ctrl-Z ends the bulletin here: the " + std::to_string(hidden) +
                              (hidden == 1 ? " byte after it is" : " bytes after it are") + " never shown"});
    }
    if (sauceBehind) {
      findings.push_back({zLine, zColumn, false,
                          "SAUCE record: title \"" + EscapedForTerminal(sauce.title) + "\", author \"" +
                              EscapedForTerminal(sauce.author) + "\", group \"" + EscapedForTerminal(sauce.group) + "\", width " +
                              (sauce.width == 0 ? "not given" : std::to_string(sauce.width))});
      if (sauce.width != 0 && sauce.width != 80) {
        // Its lines wrap because of it: one finding says so for them all.
        uint64_t wraps = 0;
        if (sauce.width > 80) {
          for (const Finding& f : findings) wraps += f.wrap ? f.times : 0;
          std::erase_if(findings, [](const Finding& f) { return f.wrap; });
        }
        findings.push_back({zLine, zColumn, true,
                            "SAUCE record asks for a width of " + std::to_string(sauce.width) +
                                " columns: the screen shows 80" +
                                (wraps == 0 ? ""
                                            : ", so the " + std::to_string(wraps) +
                                                  (wraps == 1 ? " line wider than that wraps" : " lines wider than that wrap"))});
      }
      if (sauce.ice && !IceColours) {  // with --ice the sysop views it so already
        findings.push_back({zLine, zColumn, true, std::string("SAUCE record asks for iCE colours: ") + kIceAdvice});
        iceSaid = true;
      }
    }
  } else if (sauce.present && g_markLine != 0) {
    findings.push_back({g_markLine, g_markColumn, true,
                        "SAUCE record with no Ctrl-Z before it: it is shown as text"});
  }

  // Art drawn for iCE colours without a SAUCE record to say so: many blanks
  // and half blocks over a blinking background, which only shows as a
  // bright one.
  if (blinkBehind >= kIceHintCells && !iceSaid && !IceColours) {
    findings.push_back({blinkLine, blinkColumn, true,
                        std::to_string(blinkBehind) +
                            " blanks and half blocks from here on have the blink bit behind them, as art drawn "
                            "for iCE colours has: " + kIceAdvice});
  }

  if (!viewed50) {
    g_open = open;
    ViewOnce(true);
    pauses50 = g_pauses;
  }

  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  uint64_t warnings = unlistedWarnings;
  for (const Finding& f : findings) {
    warnings += f.warning ? f.times : 0;
    const std::string times =
        f.times == 1 ? "" : " (" + std::to_string(f.times) + " times in this file, first here)";
    std::fprintf(out, "%s:%" PRIu64 ":%zu: %s: %s%s\n", shownName.c_str(), f.line, f.column,
                 f.warning ? "warning" : "note", f.text.c_str(), times.c_str());
  }
  if (unlisted > 0) {
    std::fprintf(out, "%s: %zu more findings not listed (the counts above are of those met before the list was full)\n",
                 shownName.c_str(), unlisted);
  }
  std::fprintf(out, "%s: %" PRIu64 " %s, %" PRIu64 " %s; automatic pauses: %s; %s\n", shownName.c_str(), lines,
               lines == 1 ? "line" : "lines", warnings, warnings == 1 ? "warning" : "warnings",
               PauseList(pauses25, 25).c_str(), PauseList(pauses50, 50).c_str());
  return warnings > 0 ? 1 : 0;
}

}  // namespace

int RunCheck(const std::vector<std::string>& files, std::FILE* out, std::FILE* err) {
  const uint32_t baud = ModemBaud;
  ModemBaud = 0;
  Checking = true;
  int result = 0;
  for (const std::string& name : files) result = std::max(result, CheckFile(name, out, err));
  Checking = false;
  CheckingPausesOnly = false;
  ModemBaud = baud;
  g_markOffset = UINT64_MAX;
  // Findings that never reached their reader must not pass for a clean check.
  errno = 0;
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "kro: write error: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return 2;
  }
  return result;
}
