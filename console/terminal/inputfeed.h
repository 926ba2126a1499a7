// Input that arrives together, handed to the emulated PC with the separation
// it had on the PC. A terminal delivers a burst in one read (a click's press
// and release, a pointer move and a key); on the PC the mouse driver and the
// keyboard interrupt changed state between the program's polls, and the
// kit's reading of the mouse as a joystick depends on that. The feed keeps
// what was decoded in arrival order and hands it over so that:
// - each mouse change (a move, a button going down or up, a wheel step) is
//   reported by a status call of the mouse driver before the next one
//   applies, so a quick click is never lost;
// - a key behind a mouse change enters the keyboard buffer during the status
//   call that reports the change, and a mouse change behind a key waits until
//   the program has read the key;
// - while the program does not poll the mouse (two waits for input with no
//   status call between them), everything goes in as it comes, as the PC's
//   driver would have changed state unseen.
// The pointer's cell is worked out when a change applies, so a park made in
// between counts from where the real pointer was at the park.
//
// Keys go in with their burst: the keys of one paste, or of bytes that kept
// coming without the program ever finding nothing to read, share one, so
// that the kit sounds one refusal beep for all of them.
#pragma once

#include <deque>

#include "console/machine.h"
#include "console/terminal/keydecoder.h"
#include "console/terminal/pointer.h"

namespace pc::term {

// How soon after a look for input began bytes may come and still belong to
// the burst before them (a paste flowing in, a terminal's write cut in
// two): well below the gap between two keys a person types, or a key's
// repeat.
constexpr int kBurstGapMs = 10;

class InputFeed {
 public:
  // A decoded key (with its paste, 0 for typed) and a decoded mouse report
  // (its row on the PC screen), in the order they arrived.
  void Key(KeyPair key, uint32_t paste = 0);
  void Mouse(const MouseReport& report);

  // The program looked for input and there was none.
  void FoundNothing() { idle_ = true; }
  // Bytes came `waitedMs` after the look for them began: they continue the
  // burst before them unless the program had found nothing in between or
  // had to wait for them.
  void Arrived(uint64_t waitedMs);

  // The program starts a wait for input (the backend's WaitInput).
  void StartWait();
  // Hands over what may go in without a status call; true when anything went.
  bool Hand();
  // The mouse driver is about to answer a status call: the next mouse
  // change goes in for this call to report, with the keys behind it.
  void BeforeStatus();
  // The program parked the pointer at (row, column).
  void Parked(int row, int column);

  // A mouse change waits for the program's next status call: a wait for
  // input returns at once instead of blocking.
  bool WaitsForStatus() const;
  bool Empty() const { return queue_.empty(); }
  // Keys wait here for room in the keyboard buffer (a paste larger than it):
  // more from the terminal waits in the terminal until they have gone in,
  // so nothing is dropped and the keys typed after a paste keep their place.
  bool Full() const;

 private:
  bool Release(bool forStatus);
  void Apply(const MouseReport& report);

  struct Queued {
    InputEvent event;
    uint32_t burst = 0;
  };
  std::deque<Queued> queue_;
  uint32_t burst_ = 1;      // the burst typed keys go in now
  uint32_t paste_ = 0;      // the paste the last key came in
  uint32_t pasteBurst_ = 0; // that paste's burst
  bool idle_ = true;        // nothing was found since the last bytes came
  PointerTracker pointer_;
  int buttons_ = 0;
  bool polling_ = false;          // the program polls the mouse
  bool statusSinceWait_ = false;  // a status call came since the last wait began
};

}  // namespace pc::term
