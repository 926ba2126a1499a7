// The headless screen: scripted input, virtual time and screen snapshots.
#include "console/headless.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "console/console.h"
#include "console/runtime.h"

namespace pc {

Snapshot Snapshot::Of(const ScreenView& v) {
  Snapshot s;
  s.rows = v.rows;
  s.mode = v.mode;
  s.cells.assign(v.cells, v.cells + static_cast<size_t>(v.rows) * kColumns * 2);
  s.cursorRow = v.cursorRow + 1;
  s.cursorColumn = v.cursorColumn + 1;
  s.cursorStart = v.cursorStart;
  s.cursorEnd = v.cursorEnd;
  s.blink = v.blink;
  return s;
}

uint8_t Snapshot::Char(int row, int column) const {
  size_t at = (static_cast<size_t>(row - 1) * kColumns + (column - 1)) * 2;
  return at < cells.size() ? cells[at] : 0;
}

uint8_t Snapshot::Attr(int row, int column) const {
  size_t at = (static_cast<size_t>(row - 1) * kColumns + (column - 1)) * 2 + 1;
  return at < cells.size() ? cells[at] : 0;
}

int Snapshot::Background(int row, int column) const { return BackgroundOf(Attr(row, column), blink); }
bool Snapshot::Blinks(int row, int column) const { return BlinksUnder(Attr(row, column), blink); }

std::string Snapshot::Text(int row, int column, int count) const {
  std::string out;
  int last = count < 0 ? kColumns : std::min(kColumns, column + count - 1);
  for (int c = column; c <= last; ++c) out.push_back(static_cast<char>(Char(row, c)));
  return out;
}

std::string Snapshot::Line(int row) const {
  std::string t = Text(row);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

HeadlessState& HeadlessState::Type(std::string_view text) {
  for (unsigned char c : text) Key(c, 0);
  return *this;
}

HeadlessState& HeadlessState::Together(std::string_view text) {
  ScriptEvent e;
  e.kind = ScriptEvent::Together;
  e.text = std::string(text);
  script.push_back(std::move(e));
  return *this;
}

HeadlessState& HeadlessState::Key(uint8_t character, uint8_t scan) {
  ScriptEvent e;
  e.kind = ScriptEvent::Key;
  e.key = {character, scan};
  script.push_back(std::move(e));
  return *this;
}

HeadlessState& HeadlessState::Ext(uint8_t scan) { return Key(0, scan); }

HeadlessState& HeadlessState::MouseAt(int row, int column) {
  ScriptEvent e;
  e.kind = ScriptEvent::MouseCell;
  e.a = row;
  e.b = column;
  script.push_back(std::move(e));
  return *this;
}

HeadlessState& HeadlessState::Buttons(int buttons) {
  ScriptEvent e;
  e.kind = ScriptEvent::MouseButtons;
  e.a = buttons;
  script.push_back(std::move(e));
  return *this;
}

HeadlessState& HeadlessState::CtrlBreak() {
  ScriptEvent e;
  e.kind = ScriptEvent::Break;
  script.push_back(std::move(e));
  return *this;
}

HeadlessState& HeadlessState::Then(std::function<void()> call) {
  ScriptEvent e;
  e.kind = ScriptEvent::Call;
  e.call = std::move(call);
  script.push_back(std::move(e));
  return *this;
}

ScriptedPipe::~ScriptedPipe() {
  if (readEnd >= 0) close(readEnd);
  if (writeEnd >= 0) close(writeEnd);
}

void ScriptedPipe::Open() {
  if (readEnd >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the script");
  readEnd = fds[0];
  writeEnd = fds[1];
  fcntl(writeEnd, F_SETFL, fcntl(writeEnd, F_GETFL) | O_NONBLOCK);  // what does not fit waits in pending
}

void ScriptedPipe::Put(std::string_view bytes) {
  pending += bytes;
  Flush();
}

void ScriptedPipe::Flush() {
  while (writeEnd >= 0 && !pending.empty()) {
    const ssize_t n = write(writeEnd, pending.data(), pending.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // full: the rest at the next wait
    pending.erase(0, static_cast<size_t>(n));
  }
  if (closing && pending.empty() && writeEnd >= 0) {
    close(writeEnd);
    writeEnd = -1;
  }
}

std::string HeadlessState::InputPipe() {
  pipe.Open();
  return "/dev/fd/" + std::to_string(pipe.readEnd);
}

HeadlessState& HeadlessState::Arrive(std::string_view bytes, unsigned afterMs) {
  ScriptEvent e;
  e.kind = ScriptEvent::Arrive;
  e.bytes = std::string(bytes);
  e.a = static_cast<int>(afterMs);
  script.push_back(std::move(e));
  return *this;
}

HeadlessState& HeadlessState::EndInput(unsigned afterMs) {
  ScriptEvent e;
  e.kind = ScriptEvent::EndInput;
  e.a = static_cast<int>(afterMs);
  script.push_back(std::move(e));
  return *this;
}

void HeadlessBackend::Present(const ScreenView& view, bool waiting) {
  if (!waiting) return;
  ++s_->waits;
  if (s_->onWait) s_->onWait(Snapshot::Of(view));
}

void HeadlessBackend::WaitInput(int /*timeoutMs*/) {
  s_->pipe.Flush();
  if (s_->script.empty()) EndProgram(kScriptExhausted);
  ScriptEvent e = std::move(s_->script.front());
  s_->script.pop_front();
  switch (e.kind) {
    case ScriptEvent::Key: PushKey(e.key.Char, e.key.Scan); break;
    case ScriptEvent::MouseCell: MouseSetCell(e.a, e.b); break;
    case ScriptEvent::MouseButtons: MouseSetButtons(e.a); break;
    case ScriptEvent::Break: RaiseBreak(); break;
    case ScriptEvent::Call: if (e.call) e.call(); break;
    case ScriptEvent::Arrive:
    case ScriptEvent::EndInput:
      s_->now += static_cast<unsigned>(e.a);
      s_->pipe.closing = s_->pipe.closing || e.kind == ScriptEvent::EndInput;
      s_->pipe.Put(e.bytes);
      break;
    case ScriptEvent::Together:
      ++bursts_;
      for (unsigned char c : e.text) PushKey(c, 0, bursts_);
      break;
  }
}

namespace {

bool HasBytesOrEnded(int fd) {
  pollfd file{fd, POLLIN, 0};
  return poll(&file, 1, 0) > 0;
}

}  // namespace

bool HeadlessBackend::WaitInputOrFile(int fd, int timeoutMs) {
  s_->pipe.Flush();
  if (fd < 0 || s_->pipe.readEnd < 0) {
    const bool ready = Backend::WaitInputOrFile(fd, timeoutMs);
    if (fd >= 0 && !ready && timeoutMs > 0) s_->now += static_cast<unsigned>(timeoutMs);
    return ready;
  }
  if (HasBytesOrEnded(fd)) return true;
  if (timeoutMs >= 0) {  // the script's events come at waits without a limit
    s_->now += static_cast<unsigned>(timeoutMs);
    return false;
  }
  WaitInput(-1);
  return HasBytesOrEnded(fd);
}

void HeadlessBackend::Tone(unsigned hz) {
  if (hz == 0) return;
  ++s_->toneCount;
  if (hz == 880) ++s_->beeps;
  if (s_->tones.size() < HeadlessState::kKeptEvents) s_->tones.push_back(hz);
}

// Every beep counted, the first ones kept, without a call per beep.
void HeadlessBackend::Beeps(uint64_t times) {
  s_->toneCount += times;
  const uint64_t room = HeadlessState::kKeptEvents - std::min<uint64_t>(s_->tones.size(), HeadlessState::kKeptEvents);
  s_->tones.insert(s_->tones.end(), static_cast<size_t>(std::min(times, room)), kBiosBeepHz);
}

void HeadlessBackend::Sleep(unsigned ms) {
  ++s_->sleepCount;
  if (s_->sleeps.size() < HeadlessState::kKeptEvents) s_->sleeps.push_back(ms);
  s_->now += ms;
}

void HeadlessBackend::Shutdown(const ScreenView& finalScreen, ProgramEnd how) {
  s_->finalScreen = Snapshot::Of(finalScreen);
  s_->shutDown = true;
  s_->endedAs = how;
}

void BootHeadless(std::shared_ptr<HeadlessState> state) {
  Boot(std::make_unique<HeadlessBackend>(std::move(state)));
  ConsoleStartup();
}

Snapshot Screen() { return Snapshot::Of(View()); }

}  // namespace pc
