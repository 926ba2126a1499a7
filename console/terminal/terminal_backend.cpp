// The emulated PC's backend on the controlling terminal.
#include "console/terminal/terminal_backend.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "console/terminal/glyphs.h"
#include "console/terminal/palette.h"

namespace pc::term {

namespace {

constexpr unsigned kBellGapMs = 100;   // bells closer than this ring once
constexpr int kGrowWaitMs = 300;       // how long a resize request may take
constexpr int kLookAroundMs = 1000;    // the longest wait before Abandoned is asked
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
  return {SizeRequest(rows, columns), SizeRequest(startRows, startColumns), false};
}

std::string FinalScreenText(const ScreenView& view, bool utf8) {
  std::vector<std::string> lines;
  size_t used = 0;
  for (int r = 0; r < view.rows; ++r) {
    std::string line;
    size_t visible = 0;  // length up to the last visible character
    for (int c = 0; c < view.columns; ++c) {
      const uint8_t* cell = view.cells + (static_cast<size_t>(r) * view.columns + c) * 2;
      const bool shown = GlyphShows(cell[0], cell[1], view.mode == 7);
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

std::unique_ptr<TerminalBackend> TerminalBackend::Open(std::string& error) {
  std::unique_ptr<Tty> tty = Tty::Open(error);
  if (!tty) return nullptr;
  TermCaps caps = LoadCaps(HostEnv::FromEnvironment());
  if (!caps.usable) {
    error = caps.name.empty() ? "TERM is not set: cannot drive the terminal"
                              : "terminal type '" + caps.name + "' cannot be used";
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
}

void TerminalBackend::RequestSize(int rows, int columns) {
  if (!sizeRequested_) {
    sizeRequested_ = true;
    tty_->EnableOutermost(SizeChange(rows, columns, startRows_, startColumns_));
  } else {
    tty_->Write(SizeRequest(rows, columns));
  }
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
  return rows_ >= 50 ? 50 : rows_ >= 43 ? 43 : 25;
}

bool TerminalBackend::TakeSignals() {
  bool resized = Tty::TakeResized();
  bool redraw = Tty::TakeRedraw();
  if (!resized && !redraw) return false;
  tty_->DrainWake();
  Measure();
  presenter_.Invalidate();
  return true;
}

void TerminalBackend::Present(const ScreenView& view, bool waiting) {
  TakeSignals();
  last_ = view;
  haveLast_ = true;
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
    if (TakeSignals() && haveLast_) Present(last_, true);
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

    // While the keyboard buffer is full, what the terminal sends stays there.
    pollfd fds[2] = {{feed_.Full() ? -1 : tty_->fd(), POLLIN, 0}, {tty_->wakeFd(), POLLIN, 0}};
    const uint64_t lookedAt = NowMs();
    const int ready = poll(fds, tty_->wakeFd() >= 0 ? 2 : 1, wait);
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
  }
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
    tty_->Suspend();  // back here after SIGCONT, with a full redraw flagged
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

void TerminalBackend::Shutdown(const ScreenView& finalScreen) {
  if (shutDown_) return;
  shutDown_ = true;
  tty_->Restore();
  tty_->Write(FinalScreenText(finalScreen, caps_.utf8));
}

}  // namespace pc::term
