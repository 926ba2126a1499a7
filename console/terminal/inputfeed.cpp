// Handing a burst of terminal input to the emulated PC one poll's worth at a
// time.
#include "console/terminal/inputfeed.h"

namespace pc::term {

namespace {

bool KeysUnread() {
  const Machine& m = M();
  return !m.keyBuffer.empty() || m.pendingScan;
}

}  // namespace

void InputFeed::Key(KeyPair key, uint32_t paste) {
  // A paste is one burst however its bytes came, and the typed keys after
  // it are another.
  if (paste != paste_) {
    paste_ = paste;
    ++burst_;
    if (paste != 0) pasteBurst_ = burst_;
  }
  InputEvent e;
  e.key = key;
  queue_.push_back({e, paste != 0 ? pasteBurst_ : burst_});
}

void InputFeed::Mouse(const MouseReport& report) {
  InputEvent e;
  e.kind = InputEvent::Mouse;
  e.mouse = report;
  queue_.push_back({e, 0});
}

void InputFeed::Arrived(uint64_t waitedMs) {
  if (idle_ || waitedMs > static_cast<uint64_t>(kBurstGapMs)) ++burst_;
  idle_ = false;
}

void InputFeed::StartWait() {
  if (!statusSinceWait_) polling_ = false;
  statusSinceWait_ = false;
}

bool InputFeed::Hand() { return Release(false); }

void InputFeed::BeforeStatus() {
  polling_ = true;
  statusSinceWait_ = true;
  Release(true);
}

void InputFeed::Parked(int row, int column) { pointer_.Park(row, column); }

bool InputFeed::WaitsForStatus() const {
  return polling_ && !queue_.empty() && queue_.front().event.kind == InputEvent::Mouse;
}

bool InputFeed::Full() const {
  return !queue_.empty() && M().keyBuffer.size() >= kKeyBufferPairs;
}

bool InputFeed::Release(bool forStatus) {
  bool any = false, applied = false;
  while (!queue_.empty()) {
    const InputEvent& e = queue_.front().event;
    if (e.kind == InputEvent::Mouse) {
      // While the program polls: one change per status call, none while a
      // key that came before it is still unread.
      if (polling_ && (!forStatus || applied || KeysUnread())) break;
      Apply(e.mouse);
      applied = true;
    } else {
      if (M().keyBuffer.size() >= kKeyBufferPairs) break;  // the rest when there is room
      PushKey(e.key.Char, e.key.Scan, queue_.front().burst);
    }
    queue_.pop_front();
    any = true;
  }
  return any;
}

void InputFeed::Apply(const MouseReport& report) {
  if (report.wheel != 0) {  // a wheel step is two rows of movement
    MouseMoveBy(2 * report.wheel, 0);
    return;
  }
  auto [row, column] = pointer_.Follow(report.row, report.column);
  MouseSetCell(row, column);
  if (report.release) {
    if (report.button == 3) buttons_ = 0;
    else if (report.button == 0) buttons_ &= ~1;
    else if (report.button == 2) buttons_ &= ~2;
  } else if (report.press) {
    if (report.button == 0) buttons_ |= 1;
    else if (report.button == 2) buttons_ |= 2;
  }
  MouseSetButtons(buttons_);
}

}  // namespace pc::term
