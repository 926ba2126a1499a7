// The key decoder: terminal input bytes, pushed as they arrive, become BIOS
// key pairs, Ctrl-Break and mouse reports. It knows terminfo's key strings
// and the forms xterm, tmux/screen, the Linux console and rxvt send (CSI and
// SS3 keys with the xterm modifier parameter, ESC [ [ A, ESC [ 2 ^ ...),
// SGR mouse reports, UTF-8 text, and Alt as an ESC prefix. An ESC that is
// not followed by more within the escape delay is the Esc key; the start of
// a longer sequence (ESC [, ESC O, a UTF-8 lead byte) waits much longer for
// its end, since a slow link splits reads anywhere and nobody types ESC [ <
// by hand. Each wait runs from the arrival of the bytes still pending.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine.h"
#include "console/terminal/termcaps.h"

namespace pc::term {

// The lone-ESC delay without ESCDELAY, and the wait for the rest of a
// sequence once more than the ESC has come.
constexpr int kEscapeDelayMs = 25;
constexpr int kSequenceDelayMs = 1000;

// The lone-ESC delay from the ESCDELAY environment variable's value
// (milliseconds, as curses reads it): a whole non-negative number, else the
// default. nullptr: not set.
int EscapeDelayFrom(const char* value);

// A mouse report in 0-based terminal cells.
struct MouseReport {
  int row = 0, column = 0;
  int button = 0;        // 0 left, 1 middle, 2 right, 3 none
  bool press = false;    // the button went down
  bool release = false;  // the button (3: all buttons) went up
  bool motion = false;
  int wheel = 0;         // -1 up, +1 down
};

struct InputEvent {
  enum Kind { Key, Break, Mouse } kind = Key;
  KeyPair key;
  MouseReport mouse;
};

// The BIOS pair of `key` with xterm modifier bits, when the BIOS has one
// (Ctrl wins over Alt, Alt over Shift).
std::optional<KeyPair> BiosKey(KeyId key, int modifiers);
// The BIOS pair of Alt with the character `ch` (Alt-A is 0/30 ...).
std::optional<KeyPair> BiosAltKey(uint8_t ch);

class KeyDecoder {
 public:
  explicit KeyDecoder(std::vector<KeyString> terminfoKeys = {}, bool utf8 = true,
                      int escapeDelayMs = kEscapeDelayMs);

  // Adds bytes that arrived at nowMs.
  void Push(std::string_view bytes, uint64_t nowMs);
  // The next complete event; nothing while the pending bytes may still be
  // the start of a sequence (until their delay has passed since the last
  // of them arrived).
  std::optional<InputEvent> Next(uint64_t nowMs);
  // Milliseconds until pending bytes must be resolved; -1 when none wait.
  int MsUntilDeadline(uint64_t nowMs) const;
  bool Pending() const { return !buffer_.empty(); }

 private:
  struct Step {
    size_t consumed = 0;   // 0: need more bytes
    std::optional<InputEvent> event;
  };
  Step Decode(bool timedOut) const;
  Step DecodeCsi(bool timedOut) const;
  Step DecodeSs3(bool timedOut) const;
  Step DecodeText(bool timedOut) const;
  std::optional<InputEvent> Lookup(std::string_view sequence) const;
  // How long the pending bytes may wait for more: a lone ESC the escape
  // delay, the start of a longer sequence the sequence delay.
  int Delay() const;

  std::vector<KeyString> keys_;
  bool utf8_;
  int escapeDelay_, sequenceDelay_;
  std::string buffer_;
  uint64_t lastArrival_ = 0;  // when the newest pending byte came
};

}  // namespace pc::term
