// Fuzz target: the viewer's scan of a line against the rules read character
// by character (tests/viewer/reading_by_character.h). The same bulletin and
// the same typed answers go through the viewer on the headless screen as it
// shows a bulletin, as the check watches it (each run of text, code and
// sequence handed to the check's hooks on its own) and by the reference
// reading, and every run must leave the reference's trace: at every wait
// the screen, cursor and mode, the text window, CurrentAttr, the brace
// colours, LinesShown, PagingOn, StopRequested, the pending sequence and
// LineBuffer; at the end the screen, the exit code, the tones and pauses,
// the virtual clock and the keys left unread.
//
// The first byte chooses the display (as fuzz_viewer's does) and the way the
// bulletin goes in: either the whole program over the file, which reads
// lines where they lie in its read buffer (now and then after 64 KB of
// filler lines, so that lines and pauses meet the buffer's refill), or line
// by line through InterpretLine in a text window of the input's choosing
// (the bulletin cut at each LF, a line kept to 255 characters). Then come
// the answers typed at the pauses and prompts (never a Yes to View Another),
// then the bulletin.
//
// All runs share the file reader, so the lines it gives are checked on
// their own against the reading rules, with and without the filler before
// them: each line the characters up to CR or Ctrl-Z (255 kept), then its CR
// and one LF after it; a Ctrl-Z ends the file.
#include <memory>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/viewer/reading_by_character.h"
#include "viewer/viewer.h"

namespace {

// What can be seen of the viewer at one moment.
struct State {
  pc::Snapshot screen;
  TextWindowRect window;
  uint8_t attr = 0;
  uint16_t fg = 0, bg = 0;
  int16_t linesShown = 0;
  bool pagingOn = false, stopRequested = false;
  std::string pending, line;
};

State Now(const pc::Snapshot& screen) {
  return {screen,         TextWindow,    CurrentAttr,  BraceForeground, BraceBackground,
          LinesShown,     PagingOn,      StopRequested, AnsiBuffer,     LineBuffer};
}

struct Trace {
  std::vector<State> waits;
  State end;
  int code = 0;
  std::vector<unsigned> tones, sleeps;
  uint64_t toneCount = 0, sleepCount = 0, beeps = 0, now = 0;
  size_t keysLeft = 0;
};

// The line-by-line way: its lines and window, and the end state it records
// before the program gives the host back.
std::vector<std::string> g_lines;
TextWindowRect g_window;
bool g_tall = false;
State* g_end = nullptr;

enum class Way { Shown, Checked, Reference };
Way g_way = Way::Shown;

void ShowLines() {
  ViewerStartUp();
  if (g_tall) SetTextMode(static_cast<uint16_t>((CurrentMode & 0xFF) + 256));
  const int rows = ScreenRows();
  TextWindowRect w = g_window;
  w.Top = std::min(w.Top, rows);
  w.Bottom = std::min(w.Bottom, rows);
  SetTextWindow(w.Left, w.Top, w.Right, w.Bottom);
  PagingOn = true;
  for (const std::string& line : g_lines) {
    LinesShown = static_cast<int16_t>(LinesShown + 1);
    LineBuffer = line;
    if (g_way == Way::Reference) {
      reference::InterpretLine();
    } else {
      InterpretLine();
    }
    ConsoleWriteLine();
  }
  *g_end = Now(pc::Screen());
}

Trace Run(Way way, uint8_t flags, const std::string& answers, bool lineByLine) {
  auto s = fuzz::ViewerScreen(flags, answers);
  // No Yes to View Another: the file picker would list host directories
  // that other processes change between the two runs.
  for (pc::ScriptEvent& e : s->script)
    if (e.kind == pc::ScriptEvent::Key && (e.key.Char | 0x20) == 'y') e.key.Char = 'n';
  for (int i = 0; i < 40; ++i) s->Enter();
  Trace t;
  s->onWait = [&t, state = s.get()](const pc::Snapshot& snap) {
    t.waits.push_back(Now(snap));
    fuzz::AtWait(*state);
  };
  ViewerResetState();
  g_way = way;
  Checking = way == Way::Checked;
  if (lineByLine) {
    g_end = &t.end;
    t.code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), {}, ShowLines);
    g_end = nullptr;
  } else {
    std::vector<std::string> args{"BULL.BBS"};
    if (flags & 1) args.push_back((flags & 64) ? "v" : "/V");
    t.code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), args,
                        way == Way::Reference ? reference::ViewerMain : ViewerMain);
    t.end = Now(s->finalScreen);
  }
  Checking = false;
  s->onWait = nullptr;
  t.tones = s->tones;
  t.sleeps = s->sleeps;
  t.toneCount = s->toneCount;
  t.sleepCount = s->sleepCount;
  t.beeps = s->beeps;
  t.now = s->now;
  t.keysLeft = s->script.size();
  ViewerResetState();
  return t;
}

constexpr const char* kDiffer = "the scan and the reading by character differ";

template <typename T>
void Same(const T& scan, const T& reference, const char* what, const std::string& where) {
  if (!(scan == reference)) fuzz::Broken(what, where);
}

void SameScreen(const pc::Snapshot& f, const pc::Snapshot& c, const std::string& where) {
  Same(f.rows, c.rows, "screen rows", where);
  Same(f.mode, c.mode, "text mode", where);
  Same(f.cursorRow, c.cursorRow, "cursor row", where);
  Same(f.cursorColumn, c.cursorColumn, "cursor column", where);
  Same(f.cursorStart, c.cursorStart, "cursor shape", where);
  Same(f.cursorEnd, c.cursorEnd, "cursor shape", where);
  Same(f.cells.size(), c.cells.size(), "screen size", where);
  for (size_t k = 0; k < f.cells.size(); ++k) {
    if (f.cells[k] != c.cells[k]) {
      const size_t cell = k / 2;
      fuzz::Broken(k % 2 == 0 ? "screen character" : "screen attribute",
                   "row " + std::to_string(cell / 80 + 1) + " column " + std::to_string(cell % 80 + 1) +
                       ": scan " + std::to_string(f.cells[k]) + ", by character " +
                       std::to_string(c.cells[k]) + " " + where);
    }
  }
}

void SameState(const State& f, const State& c, const std::string& where) {
  SameScreen(f.screen, c.screen, where);
  Same(f.window.Left, c.window.Left, "text window", where);
  Same(f.window.Top, c.window.Top, "text window", where);
  Same(f.window.Right, c.window.Right, "text window", where);
  Same(f.window.Bottom, c.window.Bottom, "text window", where);
  Same(f.attr, c.attr, "CurrentAttr", where);
  Same(f.fg, c.fg, "BraceForeground", where);
  Same(f.bg, c.bg, "BraceBackground", where);
  Same(f.linesShown, c.linesShown, "LinesShown", where);
  Same(f.pagingOn, c.pagingOn, "PagingOn", where);
  Same(f.stopRequested, c.stopRequested, "StopRequested", where);
  Same(f.pending, c.pending, "AnsiBuffer", where);
  Same(f.line, c.line, "LineBuffer", where);
}

// Lines of a filler that reach the buffer's first refill and cross it: each
// begins with "{CS", so no pause comes of them; the last is cut short and
// goes on into the bulletin. Its length varies with the bulletin's.
std::string Filler(size_t bulletinSize) {
  const size_t length = 64 * 1024 - bulletinSize % 331;
  std::string out;
  while (out.size() < length) out += "{CS" + std::string(40 + out.size() % 97, 'x') + "\r\n";
  out.resize(length);
  return out;
}

// A line as the reader gives it: the text kept, the bytes taken from the
// file, the characters cut off.
struct ReadLine {
  std::string text;
  size_t bytes = 0, cut = 0;
  bool operator==(const ReadLine&) const = default;
};

// The reading rules, plainly, as the view loop reads (at least one line).
std::vector<ReadLine> RuleLines(std::string_view b) {
  std::vector<ReadLine> out;
  size_t pos = 0;
  do {
    size_t end = pos;
    while (end < b.size() && b[end] != '\r' && b[end] != 26) ++end;
    ReadLine l{std::string(b.substr(pos, std::min<size_t>(end - pos, 255))), end - pos, 0};
    l.cut = l.bytes - l.text.size();
    pos = end;
    if (pos < b.size() && b[pos] == '\r') {
      ++pos, ++l.bytes;
      if (pos < b.size() && b[pos] == '\n') ++pos, ++l.bytes;
    }
    out.push_back(std::move(l));
  } while (pos < b.size() && b[pos] != 26);
  return out;
}

std::vector<ReadLine> g_read;

void ReadLines() {
  TextFile f;
  OpenTextFile(f, "READ.BBS");
  std::string spill;
  do {
    const std::string_view line = ReadTextLineView(f, 255, spill);
    g_read.push_back({std::string(line), f.lineBytes, f.lineCut});
  } while (!TextFileAtEnd(f));
  CloseTextFile(f);
}

void CheckReader(const std::string& bytes) {
  fuzz::WriteScratchFile("READ.BBS", bytes);
  g_read.clear();
  RunProgram(std::make_unique<pc::HeadlessBackend>(std::make_shared<pc::HeadlessState>()), {}, ReadLines);
  const std::vector<ReadLine> rule = RuleLines(bytes);
  Same(g_read.size(), rule.size(), "number of lines read", "the reader and the rules differ");
  for (size_t k = 0; k < rule.size(); ++k) {
    Same(g_read[k].text, rule[k].text, "line read", "the reader and the rules differ at line " + std::to_string(k));
    Same(g_read[k].bytes, rule[k].bytes, "bytes of a line read", "the reader and the rules differ at line " + std::to_string(k));
    Same(g_read[k].cut, rule[k].cut, "characters cut off a line read", "the reader and the rules differ at line " + std::to_string(k));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const uint8_t flags = in.Next();
  const bool lineByLine = (flags & 32) != 0;
  const size_t answerBytes = in.Next();
  const std::string answers = in.Take(answerBytes);
  if (lineByLine) {
    // The window's corners: any left and right, any top and bottom within
    // the tallest screen (kept to the screen's rows once it is set).
    const int left = 1 + in.Next() % 80, right = left + in.Next() % (81 - left);
    const int top = 1 + in.Next() % 50, bottom = top + in.Next() % (51 - top);
    g_window = {left, top, right, bottom};
    g_tall = (flags & 1) != 0;
  }
  const std::string bulletin = in.Rest();
  CheckReader(bulletin);
  CheckReader(Filler(bulletin.size()) + bulletin);
  if (lineByLine) {
    g_lines.clear();
    for (size_t at = 0; at <= bulletin.size();) {
      size_t lf = bulletin.find('\n', at);
      if (lf == std::string::npos) lf = bulletin.size();
      g_lines.push_back(bulletin.substr(at, std::min<size_t>(lf - at, 255)));
      at = lf + 1;
    }
  } else {
    fuzz::WriteScratchFile("BULL.BBS", (flags & 128) ? Filler(bulletin.size()) + bulletin : bulletin);
  }

  const Trace reference = Run(Way::Reference, flags, answers, lineByLine);
  for (Way way : {Way::Shown, Way::Checked}) {
    const Trace scan = Run(way, flags, answers, lineByLine);
    const std::string how = way == Way::Shown ? " (shown)" : " (checked)";
    Same(scan.waits.size(), reference.waits.size(), "number of waits", kDiffer + how);
    for (size_t k = 0; k < scan.waits.size(); ++k)
      SameState(scan.waits[k], reference.waits[k], kDiffer + how + " at wait " + std::to_string(k));
    SameState(scan.end, reference.end, kDiffer + how + " at the end");
    Same(scan.code, reference.code, "exit code", kDiffer + how);
    Same(scan.tones, reference.tones, "tones", kDiffer + how);
    Same(scan.toneCount, reference.toneCount, "tones", kDiffer + how);
    Same(scan.beeps, reference.beeps, "beeps", kDiffer + how);
    Same(scan.sleeps, reference.sleeps, "pauses", kDiffer + how);
    Same(scan.sleepCount, reference.sleepCount, "pauses", kDiffer + how);
    Same(scan.now, reference.now, "virtual clock", kDiffer + how);
    Same(scan.keysLeft, reference.keysLeft, "keys left", kDiffer + how);
  }
  return 0;
}
