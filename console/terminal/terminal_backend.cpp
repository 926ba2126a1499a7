// The emulated PC's backend on the controlling terminal.
#include "console/terminal/terminal_backend.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "console/quoting.h"
#include "console/terminal/glyphs.h"
#include "console/terminal/palette.h"

namespace pc::term {

namespace {

constexpr unsigned kBellGapMs = 100;   // bells closer than this ring once
constexpr int kGrowWaitMs = 300;       // how long a resize request may take
constexpr int kLookAroundMs = 1000;    // the longest wait before Abandoned is asked
// The kernel keeps a terminal's size in 16 bits a side: a size from LINES
// and COLUMNS beyond it belongs to no terminal.
constexpr int kLargestSide = 65535;
constexpr int kIdentityWaitMs = 500;   // the longest wait for the terminal to say who it is

std::string SizeRequest(int rows, int columns) {  // xterm window operation 8
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// Asks the terminal who it is: the secondary device attributes query (CSI >
// c), then the primary one (CSI c), which every VT100-compatible terminal
// answers, so its answer says the other has come if it ever will. Waits a
// round trip for that, at most kIdentityWaitMs; a terminal that answers
// nothing costs that once. Returns every byte read meanwhile (keys typed
// then, the answers), for the backend's decoder to take as if they came now.
std::string AskIdentity(Tty& tty, TermCaps& caps) {
  tty.Write("\x1b[>c\x1b[c");
  KeyDecoder decoder(caps.keys, caps.utf8);
  std::string read;
  const uint64_t end = MonotonicMs() + kIdentityWaitMs;
  for (uint64_t now = MonotonicMs(); now < end; now = MonotonicMs()) {
    pollfd fd = {tty.fd(), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(end - now)) <= 0 || !(fd.revents & POLLIN)) continue;
    char buffer[4096];
    const long n = tty.Read(buffer, sizeof buffer);
    if (n == 0) break;  // the terminal is gone: the backend finds out
    if (n < 0) continue;
    read.append(buffer, static_cast<size_t>(n));
    decoder.Push(std::string_view(buffer, static_cast<size_t>(n)), MonotonicMs());
    while (auto e = decoder.Next(MonotonicMs())) {
      if (e->kind != InputEvent::Attributes) continue;
      if (!e->attributes.secondary) return read;
      TakeIdentity(caps, TerminalFromAttributes(e->attributes.type, e->attributes.version));
    }
  }
  return read;
}

}  // namespace

ModeChange SizeChange(int rows, int columns, int startRows, int startColumns) {
  return {SizeRequest(rows, columns), SizeRequest(startRows, startColumns)};
}

std::string FinalScreenText(const ScreenView& view, bool utf8) {
  std::vector<std::string> lines;
  size_t used = 0;
  for (int r = 0; r < view.rows; ++r) {
    std::string line;
    size_t visible = 0;  // length up to the last visible character
    for (int c = 0; c < view.columns; ++c) {
      const uint8_t* cell = view.cells + (static_cast<size_t>(r) * view.columns + c) * 2;
      const bool shown = GlyphShows(cell[0], cell[1], view.mode == 7, view.blink);
      line += shown ? GlyphText(cell[0], utf8) : std::string(" ");
      if (shown) visible = line.size();
    }
    line.resize(visible);
    lines.push_back(line);
    if (visible > 0) used = lines.size();
  }
  std::string out;
  for (size_t i = 0; i < used; ++i) out += lines[i] + "\n";
  return out;
}

bool HidesSomething(const ScreenView& view, int termRows, int termColumns) {
  if (view.rows <= termRows && view.columns <= termColumns) return false;
  const int top = ViewportTop(view, termRows);
  for (int r = 0; r < view.rows; ++r) {
    const bool rowShown = r >= top && r < top + termRows;
    for (int c = rowShown ? termColumns : 0; c < view.columns; ++c) {
      const uint8_t* cell = view.cells + (static_cast<size_t>(r) * view.columns + c) * 2;
      if (CellInUse(cell[0], cell[1], view.mode == 7, view.blink)) return true;
    }
  }
  return false;
}

std::string SizeNotice(const SizeNotes& notes, std::string_view program) {
  const auto size = [](int columns, int rows) { return std::to_string(columns) + "x" + std::to_string(rows); };
  std::string out;
  if (notes.pcRows > 0)
    out += std::string(program) + ": the PC screen (" + size(notes.pcColumns, notes.pcRows) +
           ") was cut to fit the terminal (" + size(notes.termColumns, notes.termRows) +
           "); a window of at least " + std::to_string(notes.pcColumns) + " columns and " +
           std::to_string(notes.pcRows) + " rows shows all of it.\n";
  if (notes.fontRows > 0)
    out += std::string(program) + ": the 43/50-line screen was asked for, but the terminal had " +
           std::to_string(notes.fontRows) +
           " rows, so 25 lines were shown; a window of at least 43 rows shows 43 lines, of 50 rows 50.\n";
  return out;
}

std::string UnusableTerminalReason(const TermCaps& caps) {
  constexpr const char* kWhatToSet =
      "set TERM to your terminal's type (such as xterm-256color, tmux-256color or linux)";
  if (caps.name.empty()) return std::string("TERM is not set: ") + kWhatToSet;
  const std::string term = "TERM=" + QuotedForTerminal(caps.name);
  if (!caps.inTerminfo) {
    return term + ": no terminfo entry for this terminal type, so the screen cannot be drawn; " + kWhatToSet +
           ", or install its entry (Debian: ncurses-term)";
  }
  return term + ": this terminal type cannot move the cursor (no cursor addressing, terminfo's cup), so the " +
         "screen cannot be drawn; " + kWhatToSet;
}

std::unique_ptr<TerminalBackend> TerminalBackend::Open(std::string& error) {
  std::unique_ptr<Tty> tty = Tty::Open(error);
  if (!tty) return nullptr;
  TermCaps caps = LoadCaps(HostEnv::FromEnvironment());
  if (!caps.usable) {
    error = UnusableTerminalReason(caps);
    return nullptr;
  }
  // A terminal that reports no size is taken to be as large as LINES and
  // COLUMNS (or terminfo) say.
  int rows = 0, columns = 0;
  tty->Size(rows, columns);
  if (rows == 0 && (caps.lines > kLargestSide || caps.columns > kLargestSide)) {
    error = "the terminal reports no size, and LINES=" + std::to_string(caps.lines) + " COLUMNS=" +
            std::to_string(caps.columns) + " is larger than any terminal (" + std::to_string(kLargestSide) +
            " at most each)";
    return nullptr;
  }
  // Raw mode first: the answer must not be echoed.
  tty->Enter();
  std::string early = caps.askIdentity ? AskIdentity(*tty, caps) : std::string();
  return std::unique_ptr<TerminalBackend>(new TerminalBackend(std::move(tty), std::move(caps), early));
}

TerminalBackend::TerminalBackend(std::unique_ptr<Tty> tty, TermCaps caps, std::string_view early)
    : tty_(std::move(tty)),
      caps_(std::move(caps)),
      presenter_(caps_),
      decoder_(caps_.keys, caps_.utf8, EscapeDelayFrom(std::getenv("ESCDELAY"))) {
  parent_ = getppid();
  tty_->Enter();
  decoder_.SetApplicationCursor(caps_.applicationCursor);
  decoder_.SetPuttyArrows(caps_.puttyArrows);
  for (const ModeChange& mode : TerminalModes(caps_)) tty_->Enable(mode);
  if (!early.empty()) {
    feed_.Arrived(0);
    TakeTyped(early);
  }
  Measure();
  startRows_ = rows_;
  startColumns_ = columns_;
  // The common 80x24 terminal is one row short of the PC's 25.
  if (caps_.windowOps && (rows_ < 25 || columns_ < 80))
    RequestSize(std::max(rows_, 25), std::max(columns_, 80));
}

TerminalBackend::~TerminalBackend() { tty_->Restore(); }

void TerminalBackend::Measure() {
  int rows = 0, columns = 0;
  tty_->Size(rows, columns);
  rows_ = rows > 0 ? rows : caps_.lines;
  columns_ = columns > 0 ? columns : caps_.columns;
  KeepSizeForResume();
}

void TerminalBackend::RequestSize(int rows, int columns) {
  requestedRows_ = rows;
  requestedColumns_ = columns;
  tty_->Write(SizeRequest(rows, columns));
  KeepSizeForResume();
}

void TerminalBackend::KeepSizeForResume() {
  // A stop gives the window its size from the start; the continue asks
  // again for the size it had, at least the one asked for (a terminal
  // still growing shows the start size yet).
  if (requestedRows_ == 0) return;
  tty_->SetOutermost(SizeChange(std::max(rows_, requestedRows_), std::max(columns_, requestedColumns_),
                                startRows_, startColumns_));
}

int TerminalBackend::RowsFor8x8Font() {
  Measure();
  if (rows_ < 43 && caps_.windowOps) {
    RequestSize(50, std::max(columns_, 80));
    for (int waited = 0; waited < kGrowWaitMs && rows_ < 43; waited += 20) {
      poll(nullptr, 0, 20);
      Measure();
    }
  }
  if (rows_ < 43) sizeNotes_.fontRows = rows_;
  return rows_ >= 50 ? 50 : rows_ >= 43 ? 43 : 25;
}

bool TerminalBackend::TakeSignals() {
  // The wake-ups go before the flags are looked at: a signal that comes
  // after the look wakes the next wait.
  tty_->DrainWake();
  const bool resized = Tty::TakeResized();
  if (resized) Measure();  // the size before a stop taken now is the one to come back to
  const bool redraw = tty_->TakeStops();
  if (!resized && !redraw) return false;
  Measure();
  presenter_.Invalidate();
  return true;
}

void TerminalBackend::RedrawAfterSignals() {
  if (TakeSignals() && haveLast_) Present(last_, true);
}

void TerminalBackend::Present(const ScreenView& view, bool waiting) {
  TakeSignals();
  last_ = view;
  haveLast_ = true;
  // A screen that waits for the user and does not fit: said after the end.
  if (waiting && HidesSomething(view, rows_, columns_))
    sizeNotes_ = {rows_, columns_, view.rows, view.columns, sizeNotes_.fontRows};
  std::string frame = presenter_.Frame(view, rows_, columns_);
  if (!frame.empty()) tty_->Write(frame);  // one write per frame
  // During continuous output nobody waits for a key: take in what was typed
  // meanwhile, so a Ctrl-C is noticed at the next console write.
  if (!waiting) WaitInput(0);
}

void TerminalBackend::MouseParked() {
  const Machine& m = M();
  feed_.Parked(m.mouseY / 8, m.mouseX / 8);
}

void TerminalBackend::Break() {
  // As on the PC, Ctrl-C also lands in the keyboard buffer (character 3,
  // scan 46), so a program that only polls for keys reads it, and the
  // break is noticed at that read.
  PushKey(3, 46);
  RaiseBreak();
}

bool TerminalBackend::Deliver() {
  bool any = false;
  while (auto event = decoder_.Next(NowMs())) {
    any = true;
    switch (event->kind) {
      case InputEvent::Key: feed_.Key(event->key, event->paste); break;
      case InputEvent::Break: Break(); break;
      case InputEvent::Attributes:
        // An answer to the question at the start (again, from the bytes read
        // then, or late): PuTTY's keys count from now on; the colours stay
        // as the screen began with them.
        if (event->attributes.secondary) {
          TakeIdentity(caps_, TerminalFromAttributes(event->attributes.type, event->attributes.version));
          decoder_.SetPuttyArrows(caps_.puttyArrows);
        }
        break;
      case InputEvent::Mouse: {
        MouseReport report = event->mouse;
        report.row += presenter_.Top();  // the terminal's row on the PC screen
        feed_.Mouse(report);
        break;
      }
    }
  }
  return any;
}

bool TerminalBackend::Abandoned() const {
  return getppid() != parent_ && tcgetpgrp(tty_->fd()) != getpgrp();
}

void TerminalBackend::WaitInput(int timeoutMs) {
  feed_.StartWait();
  const uint64_t end = NowMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
  for (bool looked = false;; looked = true) {
    RedrawAfterSignals();
    if (BreakSignal && !breakSeen_) {  // SIGINT
      breakSeen_ = true;
      PushKey(3, 46);
      return;
    }
    breakSeen_ = BreakSignal != 0;
    bool any = Deliver();
    any |= feed_.Hand();
    if (any || feed_.WaitsForStatus()) return;
    const uint64_t now = NowMs();
    int wait = -1;  // as long as it takes
    if (timeoutMs >= 0) {
      if (looked && now >= end) return;
      wait = static_cast<int>(end > now ? end - now : 0);
    }
    const int escape = decoder_.MsUntilDeadline(now);
    if (escape >= 0 && (wait < 0 || escape < wait)) wait = escape;
    // A program whose job-control shell was killed sits in the background
    // of a terminal that has gone back to another shell: end as on a
    // hang-up, which gives the terminal back.
    if (Abandoned()) raise(SIGHUP);
    if (wait < 0 || wait > kLookAroundMs) wait = kLookAroundMs;

    // While the keyboard buffer is full, what the terminal sends stays
    // there; poll passes over a negative descriptor (the terminal then, no
    // wake pipe, no file watched).
    pollfd fds[3] = {{feed_.Full() ? -1 : tty_->fd(), POLLIN, 0}, {tty_->wakeFd(), POLLIN, 0}, {watchFd_, POLLIN, 0}};
    const uint64_t lookedAt = NowMs();
    const int ready = poll(fds, 3, wait);
    if (ready == 0 && fds[0].fd >= 0) feed_.FoundNothing();
    if (ready <= 0) continue;
    if (fds[1].revents & POLLIN) tty_->DrainWake();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      const long n = tty_->Read(buffer, sizeof buffer);
      if (n == 0) raise(SIGHUP);  // the terminal went away: end as on a hang-up
      if (n > 0) {
        feed_.Arrived(NowMs() - lookedAt);
        TakeTyped(std::string_view(buffer, static_cast<size_t>(n)));
      }
    }
    if (fds[2].revents != 0) {  // bytes, the writer's end, or an error the read will meet
      watchReady_ = true;
      return;
    }
  }
}

bool TerminalBackend::WaitInputOrFile(int fd, int timeoutMs) {
  watchFd_ = fd;
  watchReady_ = false;
  WaitInput(timeoutMs);
  watchFd_ = -1;
  return watchReady_;
}

void TerminalBackend::TakeTyped(std::string_view bytes) {
  // The suspend key never reaches the keyboard buffer: on the PC it would
  // be character 26, the end of a DOS text, and a field that took it would
  // cut the file it saves.
  for (;;) {
    const auto at = std::find_if(bytes.begin(), bytes.end(),
                                 [](char c) { return Tty::IsSuspendKey(static_cast<unsigned char>(c)); });
    const size_t before = static_cast<size_t>(at - bytes.begin());
    if (before > 0) decoder_.Push(bytes.substr(0, before), NowMs());
    if (at == bytes.end()) return;
    tty_->Suspend();
    RedrawAfterSignals();  // the stop; back here after SIGCONT
    bytes.remove_prefix(before + 1);
  }
}

void TerminalBackend::Tone(unsigned hz) {
  if (hz == 0) return;
  const uint64_t now = NowMs();
  if (bellRung_ && now - lastBell_ < kBellGapMs) return;
  bellRung_ = true;
  lastBell_ = now;
  tty_->Write(caps_.bel);
}

// A run of beeps is one ring: the terminal's bell cannot sound them apart.
void TerminalBackend::Beeps(uint64_t times) {
  if (times > 0) Tone(kBiosBeepHz);
}

uint64_t TerminalBackend::NowMs() { return MonotonicMs(); }

void TerminalBackend::Sleep(unsigned ms) {
  const uint64_t end = NowMs() + ms;
  for (uint64_t now = NowMs(); now < end; now = NowMs()) WaitInput(static_cast<int>(end - now));
}

void TerminalBackend::Shutdown(const ScreenView& finalScreen, ProgramEnd how) {
  if (shutDown_) return;
  shutDown_ = true;
  tty_->Restore();
  // The shell's screen is back; below it only what says how the run ended.
  switch (how) {
    case ProgramEnd::Normal: tty_->Write(FinalScreenText(finalScreen, caps_.utf8)); break;
    case ProgramEnd::Break: tty_->Write("^C\n"); break;
    case ProgramEnd::RunError: break;
  }
}

std::string TerminalBackend::Afterword() { return SizeNotice(sizeNotes_, program_invocation_short_name); }

}  // namespace pc::term
