// The bulletin check: each file is shown by the viewer itself on the headless
// screen, with every pause answered Continue, while hooks in the view loop
// note what a sysop would want to mend (lines that wrap or are cut, escape
// sequences cut or not carried out, stray or incomplete brace codes, text
// hidden behind a Ctrl-Z) and where the automatic pauses fall. Because the
// findings come from the real interpreter, the check cannot disagree with
// what the viewer shows. A SAUCE record (the 128-byte trailer art editors
// append after a Ctrl-Z) is read from the file's end and reported.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>

#include "console/headless.h"
#include "console/runtime.h"
#include "viewer/viewer.h"

bool Checking = false;

namespace {

constexpr char kEsc = 27;

struct Finding {
  int line = 0;
  size_t column = 0;
  bool warning = true;
  std::string text;
};

std::vector<Finding> g_findings;
std::vector<int> g_pauses;
int g_line = 1;             // the line being interpreted, 1-based
uint64_t g_lineStart = 0;   // the file offset of its first byte
size_t g_feedPos = 0;       // the position CheckFeed saw last
int g_seqLine = 0;          // where the pending escape sequence began
size_t g_seqColumn = 0;
size_t g_wrapColumn = 0;    // the character after which this line first wrapped
bool g_lastWasWrap = false; // the last character written wrapped the cursor
size_t g_lastBytes = 0, g_lastEnd = 0;  // the last line's bytes and its line end
uint64_t g_markOffset = UINT64_MAX;     // an offset whose line and column are wanted
int g_markLine = 0;
size_t g_markColumn = 0;

// Findings kept per file: a huge bulletin with a finding on every line is
// counted in full but listed only this far, so memory stays bounded.
constexpr size_t kListedFindings = 10000;
size_t g_unlisted = 0, g_unlistedWarnings = 0;

void Add(int line, size_t column, bool warning, std::string text) {
  if (g_findings.size() >= kListedFindings) {
    ++g_unlisted;
    g_unlistedWarnings += warning ? 1 : 0;
    return;
  }
  g_findings.push_back({line, column, warning, std::move(text)});
}
void Warn(size_t i, std::string text) { Add(g_line, i + 1, true, std::move(text)); }

// A character as the findings show it.
std::string Shown(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u == 27) return "ESC";
  if (u >= 32 && u < 127) return std::string(1, c);
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", u);
  return hex;
}

std::string Shown(std::string_view text) {
  std::string out;
  for (char c : text) out += Shown(c);
  return out;
}

bool Collecting(char c) { return (c >= '0' && c <= '9') || c == '[' || c == ';'; }

void SequenceFinding(std::string text) { Add(g_seqLine, g_seqColumn, true, std::move(text)); }

// "38", "38 and 208", "22, 38 and 208".
std::string Listed(const std::vector<int>& values) {
  std::string out;
  for (size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out += k + 1 == values.size() ? " and " : ", ";
    out += std::to_string(values[k]);
  }
  return out;
}

bool KnownRendition(int v) {
  return v == 0 || v == 1 || v == 4 || v == 5 || v == 7 || v == 8 || (v >= 30 && v <= 37) ||
         (v >= 40 && v <= 47);
}

void CheckCode(const std::string& line, size_t at, char kind) {
  const size_t k = at + 2;
  const std::string code = std::string("\"{") + kind;
  if (k >= line.size()) {
    Warn(at, code + "\" at the end of the line has no code character");
    return;
  }
  const char c = line[k];
  const bool valid = kind == 'C' ? (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') : c >= '0' && c <= '8';
  if (!valid) {
    Warn(at, code + Shown(c) + "\" is not a colour code: the \"" + Shown(c) +
                 "\" is dropped and the last valid colour is applied again");
  }
}

}  // namespace

void CheckFeed(size_t i) {
  const char c = LineBuffer[i];
  g_feedPos = i;
  if (!AnsiBuffer.empty()) return;
  if (c == kEsc) {
    g_seqLine = g_line;
    g_seqColumn = i + 1;
    return;
  }
  if (c == '\n') {
    Warn(i, "line feed without carriage return: the text after it goes on one row lower, "
            "not at the left edge");
  }
  const bool control = c == 7 || c == 8 || c == 10 || c == 13;
  const bool wraps = !control && CursorX() >= TextWindow.Right - TextWindow.Left + 1;
  if (wraps && g_wrapColumn == 0) g_wrapColumn = i + 1;
  g_lastWasWrap = wraps;
}

void CheckBrace(size_t from, size_t to) {
  const std::string& line = LineBuffer;
  if (to == from) {
    Warn(from, "\"{\" starts no brace code: it is dropped");
    return;
  }
  size_t p = from;
  if (line[p + 1] == 'C') {
    CheckCode(line, p, 'C');
    p += 2;
  }
  if (p + 1 < line.size() && line[p] == '{' && line[p + 1] == 'G') CheckCode(line, p, 'G');
}

void CheckSequence(char final, const int16_t* params, size_t count) {
  const std::string& b = AnsiBuffer;
  const std::string name = "escape sequence \"" + Shown(std::string_view(b).substr(0, b.size() - 1));
  const std::string whole = "escape sequence \"" + Shown(b) + "\"";
  if (final == 0) {
    SequenceFinding(whole + " is not carried out: ESC and the character after it are swallowed");
  } else if (b.size() > 75 && Collecting(final)) {
    SequenceFinding("escape sequence cut at 75 characters: what follows it is shown as text");
  } else if (final == kEsc) {
    SequenceFinding(name + "\" is cut short by the ESC after it");
  } else if (final == 'J') {
    if (params[0] != 2) SequenceFinding(whole + " is not carried out: only ESC[2J clears the screen");
  } else if (final == 'm') {
    std::vector<int> unknown;
    for (size_t k = 0; k < count; ++k) {
      if (!KnownRendition(params[k]) && std::find(unknown.begin(), unknown.end(), params[k]) == unknown.end())
        unknown.push_back(params[k]);
    }
    if (!unknown.empty()) {
      SequenceFinding(whole + (unknown.size() == 1 ? ": parameter " : ": parameters ") + Listed(unknown) +
                      (unknown.size() == 1 ? " is" : " are") + " not carried out");
    }
  } else if (std::string_view("ABCDHfKk").find(final) == std::string_view::npos) {
    const bool letter = (final >= 'A' && final <= 'Z') || (final >= 'a' && final <= 'z');
    SequenceFinding(whole + " is not carried out" +
                    (letter ? "" : ": it ends at \"" + Shown(final) + "\", and what follows is shown as text"));
  }
  if (!b.empty() && b.back() == kEsc) {  // the ESC that ended it begins the next one
    g_seqLine = g_line;
    g_seqColumn = g_feedPos + 1;
  }
}

void CheckPause() { g_pauses.push_back(g_line); }

void CheckLineDone() {
  const size_t size = LineBuffer.size(), cut = BulletinFile.lineCut, bytes = BulletinFile.lineBytes;
  if (cut > 0) {
    Warn(size, "line longer than 255 characters: the " + std::to_string(cut) +
                   " characters from here on are never shown");
  }
  if (g_wrapColumn != 0) {
    const bool emptyRow = g_lastWasWrap && CursorX() == 1;
    Add(g_line, g_wrapColumn, true,
        std::string("line wider than the screen: it wraps after this character") +
            (emptyRow ? ", and its line end then leaves an empty row" : ""));
  }
  if (g_markOffset >= g_lineStart && g_markOffset < g_lineStart + bytes) {
    g_markLine = g_line;
    g_markColumn = static_cast<size_t>(g_markOffset - g_lineStart) + 1;
  }
  g_lastBytes = bytes;
  g_lastEnd = bytes - size - cut;
  g_lineStart += bytes;
  ++g_line;
  g_wrapColumn = 0;
  g_lastWasWrap = false;
}

// ---- the run over the files ------------------------------------------------

namespace {

std::shared_ptr<pc::HeadlessState> g_state;
std::string g_name;  // the file being checked
bool g_fifty = false;
int g_openError = 0;

// Every wait for a key gets "C": each pause continues.
void AnswerContinue() {
  pc::PushKey('C', 0);
  g_state->Then(AnswerContinue);
}

void CheckView() {
  ViewerStartUp();
  g_openError = TryOpenTextFile(BulletinFile, g_name);
  if (g_openError != 0) EndProgram(0);
  if (g_fifty) DisplayMode = "VGA";
  DisplaySetUp();
  ViewFile();
  if (!AnsiBuffer.empty()) {
    SequenceFinding("escape sequence \"" + Shown(AnsiBuffer) +
                    "\" is still open at the end of the file: it is never carried out");
  }
  EndProgram(0);
}

// Shows the file once; the exit's message when the run failed.
std::string ViewOnce(bool fifty) {
  g_findings.clear();
  g_unlisted = g_unlistedWarnings = 0;
  g_pauses.clear();
  g_line = 1;
  g_lineStart = 0;
  g_seqLine = 0;
  g_seqColumn = 0;
  g_wrapColumn = 0;
  g_lastWasWrap = false;
  g_lastBytes = g_lastEnd = 0;
  g_markLine = 0;
  g_fifty = fifty;
  g_openError = 0;
  ViewerResetState();
  SetCommandLine({g_name});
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

std::string PauseList(const std::vector<int>& lines, int rows) {
  if (lines.empty()) return "none on " + std::to_string(rows) + " lines";
  std::string out = lines.size() == 1 ? "at line " : "at lines ";
  const size_t shown = std::min<size_t>(lines.size(), 8);
  for (size_t k = 0; k < shown; ++k) {
    if (k > 0) out += ", ";
    out += std::to_string(lines[k]);
  }
  if (shown < lines.size()) out += " ... (" + std::to_string(lines.size()) + " in all)";
  return out + " on " + std::to_string(rows) + " lines";
}

// Checks one file; 0, 1 or 2 as RunCheck answers.
int CheckFile(const std::string& name, std::FILE* out, std::FILE* err) {
  // The viewer refuses such a name; checked, it would be another file's check.
  if (NameTooLong(name)) {
    std::fprintf(err, "kro: %s: cannot be read (name too long)\n", NameForMessage(name).c_str());
    return 2;
  }
  g_name = name;
  int dosError = 0;
  const std::string host = HostPathOf(name, dosError);
  struct stat st {};
  const bool regular = dosError == 0 && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const uint64_t size = regular ? static_cast<uint64_t>(st.st_size) : 0;
  const Sauce sauce = regular ? ReadSauce(host, size) : Sauce{};
  g_markOffset = sauce.present ? sauce.start : UINT64_MAX;

  std::string failure = ViewOnce(false);
  if (g_openError != 0 || !failure.empty()) {
    std::fprintf(err, "kro: %s: cannot be read (%s)\n", name.c_str(),
                 g_openError != 0 ? DosErrorText(g_openError).c_str() : failure.c_str());
    return 2;
  }
  std::vector<Finding> findings = std::move(g_findings);
  const size_t unlisted = g_unlisted, unlistedWarnings = g_unlistedWarnings;
  const std::vector<int> pauses25 = g_pauses;
  const int lines = g_line - 1;
  const uint64_t shownBytes = g_lineStart;

  // What lies behind a Ctrl-Z that ended the view early.
  if (regular && shownBytes < size) {
    const int zLine = g_lastEnd > 0 ? g_line : g_line - 1;
    const size_t zColumn = g_lastEnd > 0 ? 1 : g_lastBytes + 1;
    const uint64_t after = size - shownBytes - 1;
    const bool sauceBehind = sauce.present && sauce.start > shownBytes;
    const uint64_t hidden = sauceBehind ? sauce.start - shownBytes - 1 : after;
    if (hidden > 0) {
      findings.push_back({zLine, zColumn, true,
                          "Ctrl-Z ends the bulletin here: the " + std::to_string(hidden) +
                              (hidden == 1 ? " byte after it is" : " bytes after it are") + " never shown"});
    }
    if (sauceBehind) {
      findings.push_back({zLine, zColumn, false,
                          "SAUCE record: title \"" + Shown(sauce.title) + "\", author \"" +
                              Shown(sauce.author) + "\", group \"" + Shown(sauce.group) + "\", width " +
                              (sauce.width == 0 ? "not given" : std::to_string(sauce.width))});
      if (sauce.width != 0 && sauce.width != 80) {
        findings.push_back({zLine, zColumn, true,
                            "SAUCE record asks for a width of " + std::to_string(sauce.width) +
                                " columns: the screen shows 80"});
      }
      if (sauce.ice) {
        findings.push_back({zLine, zColumn, true,
                            "SAUCE record asks for iCE colours: the callers' PCs show those cells "
                            "blinking"});
      }
    }
  } else if (sauce.present && g_markLine != 0) {
    findings.push_back({g_markLine, g_markColumn, true,
                        "SAUCE record with no Ctrl-Z before it: it is shown as text"});
  }

  ViewOnce(true);
  const std::vector<int> pauses50 = g_pauses;

  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  size_t warnings = unlistedWarnings;
  for (const Finding& f : findings) {
    warnings += f.warning ? 1 : 0;
    std::fprintf(out, "%s:%d:%zu: %s: %s\n", name.c_str(), f.line, f.column, f.warning ? "warning" : "note",
                 f.text.c_str());
  }
  if (unlisted > 0) std::fprintf(out, "%s: %zu more findings not listed\n", name.c_str(), unlisted);
  std::fprintf(out, "%s: %d %s, %zu %s; automatic pauses: %s; %s\n", name.c_str(), lines,
               lines == 1 ? "line" : "lines", warnings, warnings == 1 ? "warning" : "warnings",
               PauseList(pauses25, 25).c_str(), PauseList(pauses50, 50).c_str());
  return warnings > 0 ? 1 : 0;
}

}  // namespace

int RunCheck(const std::vector<std::string>& files, std::FILE* out, std::FILE* err) {
  const bool byChar = ByCharOnly;
  const uint32_t baud = ModemBaud;
  ByCharOnly = true;
  ModemBaud = 0;
  Checking = true;
  int result = 0;
  for (const std::string& name : files) result = std::max(result, CheckFile(name, out, err));
  Checking = false;
  ByCharOnly = byChar;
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
