// The key decoder: terminal input bytes, pushed as they arrive, become BIOS
// key pairs, Ctrl-Break and mouse reports. It knows terminfo's key strings
// and the forms xterm, tmux/screen, the Linux console, rxvt and PuTTY send
// (CSI and SS3 keys with the xterm modifier parameter, ESC [ [ A, ESC [ 2 ^
// ...), SGR mouse reports, UTF-8 text, and Alt as an ESC prefix. An ESC that
// is not followed by more within the escape delay is the Esc key; the start
// of a longer sequence (ESC [, ESC O, a UTF-8 lead byte) waits much longer
// for its end, since a slow link splits reads anywhere and nobody types
// ESC [ < by hand. Each wait runs from the arrival of the bytes still pending.
//
// A terminal sends more than keys: answers to queries (device attributes,
// cursor reports, DCS, OSC, APC, PM and SOS strings, focus reports), which
// are consumed whole and never become keys (the device attributes are handed
// on, for the backend's identification of the terminal); and pastes
// (bracketed paste, xterm's mode 2004), whose characters come out as keys
// marked with their paste, line breaks as blanks, so that a paste never
// presses Enter, Esc or Ctrl-C.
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

// The terminal's answer to a device attributes query (ECMA-48 DA): the
// primary one, CSI ? ... c, which every VT100-compatible terminal gives, or
// the secondary one, CSI > type ; version ; rom c, which names the terminal.
struct DeviceAttributes {
  bool secondary = false;
  int type = 0, version = 0, rom = 0;  // the secondary answer's three numbers
};

struct InputEvent {
  enum Kind { Key, Break, Mouse, Attributes } kind = Key;
  KeyPair key;
  uint32_t paste = 0;  // the key's paste, numbered from 1; 0: typed
  MouseReport mouse;
  DeviceAttributes attributes;
};

// The BIOS pair of `key` with xterm modifier bits, when the BIOS has one
// (Ctrl wins over Alt, Alt over Shift).
std::optional<KeyPair> BiosKey(KeyId key, int modifiers);
// The key pair of Alt with the character `ch`: the BIOS's (Alt-A is 0/30
// ...), except that Alt with a digit is that function key (Alt-1 F1 ...
// Alt-0 F10), a second way to the F-keys in terminals that keep some for
// themselves.
std::optional<KeyPair> AltKey(uint8_t ch);

// The bytes that bracket a paste (xterm's mode 2004).
inline constexpr std::string_view kPasteStart = "\x1b[200~", kPasteEnd = "\x1b[201~";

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
  bool Pending() const { return head_ < buffer_.size(); }

  // The program has put the cursor keys in application mode (DECCKM, in
  // terminfo's smkx), where they send ESC O A ... ESC O D.
  void SetApplicationCursor(bool on) { applicationCursor_ = on; }
  // The terminal is known to be PuTTY, which in application mode sends its
  // Ctrl-arrows as the plain ESC [ A ... ESC [ D.
  void SetPuttyArrows(bool on) { puttyArrows_ = on; }

 private:
  struct Step {
    size_t consumed = 0;   // 0: need more bytes
    std::optional<InputEvent> event;
  };
  // Each looks at the pending bytes `b`; only a step that consumes bytes
  // changes the decoder's state (a string or a paste begun or ended).
  Step Decode(std::string_view b, bool timedOut);
  Step DecodeCsi(std::string_view b, size_t intro, bool timedOut);
  Step DecodeSs3(std::string_view b, size_t intro, bool timedOut);
  Step DecodeText(std::string_view b, bool timedOut) const;
  Step DecodeString(std::string_view b, bool timedOut);
  Step DecodePaste(std::string_view b, bool timedOut);
  Step PastedText(std::string_view b, bool timedOut) const;
  std::optional<InputEvent> Lookup(std::string_view sequence) const;
  // How long the pending bytes may wait for more: a lone ESC (or ESC and a
  // string's introducer) the escape delay, the start of a longer sequence,
  // the rest of a string or a paste the sequence delay.
  int Delay() const;

  std::vector<KeyString> keys_;
  bool utf8_;
  int escapeDelay_, sequenceDelay_;
  bool applicationCursor_ = false, puttyArrows_ = false;
  bool ss3Arrows_ = false;  // an arrow came as ESC O A ... D: the terminal honours application mode
  // Bytes not yet decoded start at head_; what is before it is dropped
  // now and then, not at every key.
  std::string buffer_;
  size_t head_ = 0;
  uint64_t lastArrival_ = 0;  // when the newest pending byte came
  // Inside a string (DCS, OSC, APC, PM, SOS) that has not ended yet: its
  // bytes are consumed as they come and nothing of it is kept.
  bool inString_ = false;
  uint32_t paste_ = 0;        // the paste being received; 0: none
  uint32_t pastes_ = 0;       // pastes begun so far
};

}  // namespace pc::term
