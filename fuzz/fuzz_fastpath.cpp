// Fuzz target: the view loop's fast scan against the scan by character
// (ByCharOnly). The same bulletin and the same typed answers go through the
// viewer twice on the headless screen, once each way, and must leave the
// same trace: at every wait the screen, cursor and mode, the text window,
// CurrentAttr, the brace colours, LinesShown, PagingOn, StopRequested, the
// pending sequence and LineBuffer; at the end the screen, the exit code, the
// tones and pauses, the virtual clock and the keys left unread.
//
// The first byte chooses the display (as fuzz_viewer's does) and the way the
// bulletin goes in: either the whole program over the file, which reads
// lines where they lie in its read buffer, or line by line through
// InterpretLine in a text window of the input's choosing (the bulletin cut
// at each LF, a line kept to 255 characters). Then come the answers typed at
// the pauses and prompts (never a Yes to View Another), then the bulletin.
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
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
    InterpretLine();
    ConsoleWriteLine();
  }
  *g_end = Now(pc::Screen());
}

Trace Run(bool byChar, uint8_t flags, const std::string& answers, bool lineByLine) {
  auto s = std::make_shared<pc::HeadlessState>();
  s->colour = (flags & 2) == 0;
  s->rows8x8 = (flags & 12) == 4 ? 43 : (flags & 12) == 8 ? 25 : 50;
  s->mouse = (flags & 16) != 0;
  fuzz::Bytes keys(reinterpret_cast<const uint8_t*>(answers.data()), answers.size());
  while (!keys.Empty()) fuzz::AddEvent(*s, keys);
  // No Yes to View Another: the file picker would list host directories
  // that other processes change between the two runs.
  for (pc::ScriptEvent& e : s->script)
    if (e.kind == pc::ScriptEvent::Key && (e.key.character | 0x20) == 'y') e.key.character = 'n';
  for (int i = 0; i < 40; ++i) s->Enter();
  Trace t;
  s->onWait = [&t, state = s.get()](const pc::Snapshot& snap) {
    t.waits.push_back(Now(snap));
    fuzz::AtWait(*state);
  };
  ViewerResetState();
  ByCharOnly = byChar;
  if (lineByLine) {
    g_end = &t.end;
    t.code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), {}, ShowLines);
    g_end = nullptr;
  } else {
    std::vector<std::string> args{"BULL.BBS"};
    if (flags & 1) args.push_back((flags & 64) ? "v" : "/V");
    t.code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), args, ViewerMain);
    t.end = Now(s->finalScreen);
  }
  ByCharOnly = false;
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

template <typename T>
void Same(const T& fast, const T& slow, const char* what, const std::string& where) {
  if (!(fast == slow)) fuzz::Broken(what, "fast path and scan by character differ " + where);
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
                       ": fast " + std::to_string(f.cells[k]) + ", by character " +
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
    g_lines.clear();
    const std::string bulletin = in.Rest();
    for (size_t at = 0; at <= bulletin.size();) {
      size_t lf = bulletin.find('\n', at);
      if (lf == std::string::npos) lf = bulletin.size();
      g_lines.push_back(bulletin.substr(at, std::min<size_t>(lf - at, 255)));
      at = lf + 1;
    }
  } else {
    fuzz::WriteScratchFile("BULL.BBS", in.Rest());
  }

  const Trace fast = Run(false, flags, answers, lineByLine);
  const Trace slow = Run(true, flags, answers, lineByLine);
  Same(fast.waits.size(), slow.waits.size(), "number of waits", "");
  for (size_t k = 0; k < fast.waits.size(); ++k)
    SameState(fast.waits[k], slow.waits[k], "at wait " + std::to_string(k));
  SameState(fast.end, slow.end, "at the end");
  Same(fast.code, slow.code, "exit code", "");
  Same(fast.tones, slow.tones, "tones", "");
  Same(fast.toneCount, slow.toneCount, "tones", "");
  Same(fast.beeps, slow.beeps, "beeps", "");
  Same(fast.sleeps, slow.sleeps, "pauses", "");
  Same(fast.sleepCount, slow.sleepCount, "pauses", "");
  Same(fast.now, slow.now, "virtual clock", "");
  Same(fast.keysLeft, slow.keysLeft, "keys left", "");
  return 0;
}
