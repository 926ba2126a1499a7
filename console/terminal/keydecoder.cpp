// Decoding terminal input into BIOS key pairs. The BIOS codes of every key
// are in the two tables at the top (IBM PC BIOS keyboard service, enhanced
// keyboard); the sequences terminals send are rows of the tables below them,
// each naming the terminals that send it; the code after them only parses.
#include "console/terminal/keydecoder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <iterator>

#include "console/terminal/glyphs.h"

namespace pc::term {

namespace {

// Scan codes of the PC's extended keys: plain, Shift, Ctrl, Alt.
struct BiosRow {
  KeyId key;
  uint8_t plain, shift, ctrl, alt;
};
constexpr BiosRow kBiosKeys[] = {
    {KeyId::F1, 59, 84, 94, 104},   {KeyId::F2, 60, 85, 95, 105},   {KeyId::F3, 61, 86, 96, 106},
    {KeyId::F4, 62, 87, 97, 107},   {KeyId::F5, 63, 88, 98, 108},   {KeyId::F6, 64, 89, 99, 109},
    {KeyId::F7, 65, 90, 100, 110},  {KeyId::F8, 66, 91, 101, 111},  {KeyId::F9, 67, 92, 102, 112},
    {KeyId::F10, 68, 93, 103, 113}, {KeyId::F11, 133, 135, 137, 139}, {KeyId::F12, 134, 136, 138, 140},
    {KeyId::Home, 71, 71, 119, 151}, {KeyId::Up, 72, 72, 141, 152},   {KeyId::PgUp, 73, 73, 132, 153},
    {KeyId::Left, 75, 75, 115, 155}, {KeyId::Right, 77, 77, 116, 157}, {KeyId::End, 79, 79, 117, 159},
    {KeyId::Down, 80, 80, 145, 160}, {KeyId::PgDn, 81, 81, 118, 161}, {KeyId::Ins, 82, 82, 146, 162},
    {KeyId::Del, 83, 83, 147, 163},  {KeyId::BackTab, 15, 15, 148, 165},
};

// Alt with a character key: the key's scan code and character 0. Alt with
// a digit is not here: it is the function key of that number (AltKey).
struct AltRow {
  char ch;
  uint8_t scan;
};
constexpr AltRow kAltKeys[] = {
    {'q', 16}, {'w', 17}, {'e', 18}, {'r', 19}, {'t', 20}, {'y', 21}, {'u', 22}, {'i', 23}, {'o', 24},
    {'p', 25}, {'[', 26}, {']', 27}, {'a', 30}, {'s', 31}, {'d', 32}, {'f', 33}, {'g', 34}, {'h', 35},
    {'j', 36}, {'k', 37}, {'l', 38}, {';', 39}, {'\'', 40}, {'`', 41}, {'\\', 43}, {'z', 44},
    {'x', 45}, {'c', 46}, {'v', 47}, {'b', 48}, {'n', 49}, {'m', 50}, {',', 51}, {'.', 52}, {'/', 53},
    {'-', 130}, {'=', 131},
    {'\x7f', 14}, {'\b', 14}, {'\r', 28}, {'\x1b', 1},
};

// The number keys of the VT220 family: ESC [ n ~ (xterm, tmux, the Linux
// console, rxvt). 25-34 are the rxvt and Linux console Shift-F3..F10 (their
// F13-F20; F11 and F12 double as Shift-F1/F2 there).
struct TildeRow {
  int number;
  KeyId key;
  int modifiers;
};
constexpr TildeRow kTildeKeys[] = {
    {1, KeyId::Home, 0},  {2, KeyId::Ins, 0},   {3, KeyId::Del, 0},   {4, KeyId::End, 0},
    {5, KeyId::PgUp, 0},  {6, KeyId::PgDn, 0},  {7, KeyId::Home, 0},  {8, KeyId::End, 0},
    {11, KeyId::F1, 0},   {12, KeyId::F2, 0},   {13, KeyId::F3, 0},   {14, KeyId::F4, 0},
    {15, KeyId::F5, 0},   {17, KeyId::F6, 0},   {18, KeyId::F7, 0},   {19, KeyId::F8, 0},
    {20, KeyId::F9, 0},   {21, KeyId::F10, 0},  {23, KeyId::F11, 0},  {24, KeyId::F12, 0},
    {25, KeyId::F3, kShift}, {26, KeyId::F4, kShift}, {28, KeyId::F5, kShift}, {29, KeyId::F6, kShift},
    {31, KeyId::F7, kShift}, {32, KeyId::F8, kShift}, {33, KeyId::F9, kShift}, {34, KeyId::F10, kShift},
};

InputEvent KeyEvent(uint8_t character, uint8_t scan = 0) {
  InputEvent e;
  e.key = {character, scan};
  return e;
}

InputEvent BreakEvent() {
  InputEvent e;
  e.kind = InputEvent::Break;
  return e;
}

std::optional<InputEvent> FromKey(KeyId key, int modifiers) {
  if (auto k = BiosKey(key, modifiers)) return KeyEvent(k->Char, k->Scan);
  return std::nullopt;
}

// A character typed with modifiers (xterm's CSI 27;m;c ~ and CSI c;m u).
std::optional<InputEvent> FromCharacter(int ch, int modifiers) {
  if (ch <= 0 || ch > 0x7F) return std::nullopt;
  if (modifiers & kAlt) {
    if (auto k = AltKey(static_cast<uint8_t>(ch))) return KeyEvent(k->Char, k->Scan);
    return std::nullopt;
  }
  if ((modifiers & kCtrl) && std::isalpha(ch)) return KeyEvent(static_cast<uint8_t>(ch & 0x1F));
  if (ch == 127) return KeyEvent(8);
  if (ch == 3) return BreakEvent();
  return KeyEvent(static_cast<uint8_t>(ch));
}

// Every key sequence that its final byte names (ECMA-48 control sequences
// after CSI, ESC [; the single shifts after SS3, ESC O; the Linux console's
// ESC [ [ letter): one row per introducer and final byte. A row gives a
// key with modifiers of its own, to which the xterm modifier parameter
// adds; a character; a VT220 number key (the number is the first
// parameter, looked up in kTildeKeys); or a code point (CSI u).
enum class Intro : uint8_t { Csi, Ss3, LinuxF };
enum class Gives : uint8_t { Key, Character, Numbered, CodePoint };
struct FinalRow {
  Intro intro;
  char final;
  Gives gives;
  KeyId key;
  int modifiers;
  uint8_t character;
  const char* sender;
};
constexpr FinalRow Key(Intro intro, char final, KeyId key, int modifiers, const char* sender) {
  return {intro, final, Gives::Key, key, modifiers, 0, sender};
}
constexpr FinalRow Pad(char final, uint8_t character) {
  return {Intro::Ss3, final, Gives::Character, KeyId::None, 0, character,
          "keypad in application mode: xterm, rxvt"};
}
constexpr FinalRow Numbered(char final, int modifiers, const char* sender) {
  return {Intro::Csi, final, Gives::Numbered, KeyId::None, modifiers, 0, sender};
}
using enum Intro;
constexpr FinalRow kFinalKeys[] = {
    Key(Csi, 'A', KeyId::Up, 0, "xterm normal mode, Linux console, rxvt; xterm CSI 1;m A"),
    Key(Csi, 'B', KeyId::Down, 0, "xterm normal mode, Linux console, rxvt"),
    Key(Csi, 'C', KeyId::Right, 0, "xterm normal mode, Linux console, rxvt"),
    Key(Csi, 'D', KeyId::Left, 0, "xterm normal mode, Linux console, rxvt"),
    Key(Csi, 'H', KeyId::Home, 0, "xterm normal mode"),
    Key(Csi, 'F', KeyId::End, 0, "xterm normal mode"),
    Key(Csi, 'P', KeyId::F1, 0, "xterm, tmux with modifiers: CSI 1;m P"),
    Key(Csi, 'Q', KeyId::F2, 0, "xterm, tmux with modifiers"),
    Key(Csi, 'R', KeyId::F3, 0, "xterm, tmux with modifiers"),
    Key(Csi, 'S', KeyId::F4, 0, "xterm, tmux with modifiers"),
    Key(Csi, 'a', KeyId::Up, kShift, "rxvt Shift-arrows"),
    Key(Csi, 'b', KeyId::Down, kShift, "rxvt Shift-arrows"),
    Key(Csi, 'c', KeyId::Right, kShift, "rxvt Shift-arrows"),
    Key(Csi, 'd', KeyId::Left, kShift, "rxvt Shift-arrows"),
    Key(Csi, 'Z', KeyId::BackTab, 0, "Shift-Tab: xterm, tmux, rxvt"),
    Numbered('~', 0, "VT220 number keys: xterm, tmux, Linux console, rxvt; xterm CSI n;m ~"),
    Numbered('^', kCtrl, "rxvt Ctrl"),
    Numbered('$', kShift, "rxvt Shift"),
    Numbered('@', kCtrl | kShift, "rxvt Ctrl-Shift"),
    {Csi, 'u', Gives::CodePoint, KeyId::None, 0, 0, "xterm and others: CSI codepoint;m u"},
    Key(Ss3, 'A', KeyId::Up, 0, "xterm, tmux, screen in keypad mode"),
    Key(Ss3, 'B', KeyId::Down, 0, "xterm, tmux, screen in keypad mode"),
    Key(Ss3, 'C', KeyId::Right, 0, "xterm, tmux, screen in keypad mode"),
    Key(Ss3, 'D', KeyId::Left, 0, "xterm, tmux, screen in keypad mode"),
    Key(Ss3, 'H', KeyId::Home, 0, "xterm keypad mode"),
    Key(Ss3, 'F', KeyId::End, 0, "xterm keypad mode"),
    Key(Ss3, 'P', KeyId::F1, 0, "xterm, tmux, screen; ESC O m P with some xterm settings"),
    Key(Ss3, 'Q', KeyId::F2, 0, "xterm, tmux, screen"),
    Key(Ss3, 'R', KeyId::F3, 0, "xterm, tmux, screen"),
    Key(Ss3, 'S', KeyId::F4, 0, "xterm, tmux, screen"),
    Key(Ss3, 'a', KeyId::Up, kCtrl, "rxvt Ctrl-arrows"),
    Key(Ss3, 'b', KeyId::Down, kCtrl, "rxvt Ctrl-arrows"),
    Key(Ss3, 'c', KeyId::Right, kCtrl, "rxvt Ctrl-arrows"),
    Key(Ss3, 'd', KeyId::Left, kCtrl, "rxvt Ctrl-arrows"),
    Pad('j', '*'), Pad('k', '+'), Pad('l', ','), Pad('m', '-'), Pad('n', '.'), Pad('o', '/'),
    Pad('p', '0'), Pad('q', '1'), Pad('r', '2'), Pad('s', '3'), Pad('t', '4'), Pad('u', '5'),
    Pad('v', '6'), Pad('w', '7'), Pad('x', '8'), Pad('y', '9'), Pad('M', 13), Pad('X', '='),
    Key(LinuxF, 'A', KeyId::F1, 0, "Linux console"),
    Key(LinuxF, 'B', KeyId::F2, 0, "Linux console"),
    Key(LinuxF, 'C', KeyId::F3, 0, "Linux console"),
    Key(LinuxF, 'D', KeyId::F4, 0, "Linux console"),
    Key(LinuxF, 'E', KeyId::F5, 0, "Linux console"),
};

// A second row for the same bytes would never be reached.
constexpr bool OneRowPerSequence() {
  for (size_t i = 0; i < std::size(kFinalKeys); ++i)
    for (size_t j = i + 1; j < std::size(kFinalKeys); ++j)
      if (kFinalKeys[i].intro == kFinalKeys[j].intro && kFinalKeys[i].final == kFinalKeys[j].final)
        return false;
  for (size_t i = 0; i < std::size(kTildeKeys); ++i)
    for (size_t j = i + 1; j < std::size(kTildeKeys); ++j)
      if (kTildeKeys[i].number == kTildeKeys[j].number) return false;
  return true;
}
static_assert(OneRowPerSequence(), "one row per introducer and final byte, one per key number");

std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out{0};
  for (char c : params) {
    if (c == ';') out.push_back(0);
    else if (c >= '0' && c <= '9') out.back() = std::min(out.back() * 10 + (c - '0'), 100000);
    // ':' sub-parameters and private markers are ignored
  }
  return out;
}

int ModifiersOf(const std::vector<int>& n, size_t index) {
  return index < n.size() && n[index] > 1 ? n[index] - 1 : 0;
}

// The key of a sequence with introducer `intro`, parameters `num` and
// final byte `final`; nothing for a sequence no key sends.
std::optional<InputEvent> FinalKey(Intro intro, char final, const std::vector<int>& num) {
  for (const FinalRow& row : kFinalKeys) {
    if (row.intro != intro || row.final != final) continue;
    // xterm's modifier: the second parameter after CSI, the only one after SS3
    const int modifiers = row.modifiers | ModifiersOf(num, intro == Ss3 ? 0 : 1);
    switch (row.gives) {
      case Gives::Key: return FromKey(row.key, modifiers);
      case Gives::Character: return KeyEvent(row.character);
      case Gives::CodePoint: return FromCharacter(num[0], modifiers);
      case Gives::Numbered:
        if (num[0] == 27 && num.size() >= 3) return FromCharacter(num[2], modifiers);  // CSI 27;m;c ~
        for (const TildeRow& tilde : kTildeKeys)
          if (tilde.number == num[0]) return FromKey(tilde.key, tilde.modifiers | modifiers);
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// A mouse report in the forms xterm and rxvt send: the button code (bits
// 0-1 the button, 3 none; 32 motion; 64 the wheel; 128 buttons 8-11) and
// the 1-based cell; `released` when the report says a button went up.
// Motion is motion whatever button bits it carries: urxvt keeps the wheel's
// bits in the moves after a wheel step (ESC [ < 97 ; x ; y M, 97 = 64 + 32 +
// 1). Nothing for a sideways wheel, a wheel's release, the extra buttons or
// a cell outside the terminal's numbering.
std::optional<InputEvent> MouseEvent(int code, int column, int row, bool released) {
  if (code < 0 || column < 1 || row < 1) return std::nullopt;
  InputEvent e;
  e.kind = InputEvent::Mouse;
  MouseReport& m = e.mouse;
  m.column = column - 1;
  m.row = row - 1;
  m.motion = (code & 32) != 0;
  if (m.motion) {
    m.button = (code & (64 | 128)) ? 3 : code & 3;  // the wheel and buttons 8-11 are not held
    m.release = released;  // the X10 form's move with no button down
    return e;
  }
  if (code & 128) return std::nullopt;
  if (code & 64) {
    if ((code & 3) > 1 || released) return std::nullopt;
    m.wheel = (code & 1) ? 1 : -1;
    return e;
  }
  m.button = code & 3;
  m.release = released;
  m.press = !released && m.button != 3;
  return e;
}

InputEvent AttributesEvent(bool secondary, const std::vector<int>& num) {
  InputEvent e;
  e.kind = InputEvent::Attributes;
  e.attributes.secondary = secondary;
  if (secondary) {
    e.attributes.type = num[0];
    e.attributes.version = num.size() > 1 ? num[1] : 0;
    e.attributes.rom = num.size() > 2 ? num[2] : 0;
  }
  return e;
}

constexpr uint8_t kEsc = 0x1B, kBel = 0x07;
// The 8-bit forms of the introducers (ECMA-48 C1), which a terminal that
// is not UTF-8 may send: CSI, SS3, ST and the strings' DCS, SOS, OSC, PM, APC.
constexpr uint8_t kCsi8 = 0x9B, kSs3 = 0x8F, kSt8 = 0x9C;
bool StringIntro8(uint8_t c) { return c == 0x90 || c == 0x98 || c == 0x9D || c == 0x9E || c == 0x9F; }
// The second byte of the 7-bit forms ESC P, ESC X, ESC ], ESC ^, ESC _.
bool StringIntro7(uint8_t c) { return c == 'P' || c == 'X' || c == ']' || c == '^' || c == '_'; }

// The longest run of parameter and intermediate bytes a control sequence
// may have before its final byte: an answer with many parameters
// (xterm's primary device attributes are about 40 bytes) fits.
constexpr size_t kMaxSequence = 256;

}  // namespace

std::optional<KeyPair> BiosKey(KeyId key, int modifiers) {
  for (const BiosRow& row : kBiosKeys) {
    if (row.key != key) continue;
    uint8_t scan = (modifiers & kCtrl) ? row.ctrl : (modifiers & kAlt) ? row.alt
                   : (modifiers & kShift) ? row.shift : row.plain;
    return KeyPair{0, scan};
  }
  return std::nullopt;
}

std::optional<KeyPair> AltKey(uint8_t ch) {
  // Alt-1 ... Alt-9, Alt-0: F1 ... F10. The PC's own Alt-digit codes (scan
  // 120-129) are acted on nowhere in the programs.
  if (ch >= '1' && ch <= '9') return BiosKey(static_cast<KeyId>(static_cast<int>(KeyId::F1) + (ch - '1')), 0);
  if (ch == '0') return BiosKey(KeyId::F10, 0);
  const char lower = static_cast<char>(std::tolower(ch));
  for (const AltRow& row : kAltKeys)
    if (row.ch == lower) return KeyPair{0, row.scan};
  return std::nullopt;
}

int EscapeDelayFrom(const char* value) {
  if (value == nullptr || *value == '\0') return kEscapeDelayMs;
  int ms = 0;
  const char* end = value + std::strlen(value);
  const auto [at, error] = std::from_chars(value, end, ms);
  if (error != std::errc() || at != end || ms < 0) return kEscapeDelayMs;
  return ms;
}

KeyDecoder::KeyDecoder(std::vector<KeyString> terminfoKeys, bool utf8, int escapeDelayMs)
    : keys_(std::move(terminfoKeys)),
      utf8_(utf8),
      escapeDelay_(std::max(escapeDelayMs, 0)),
      sequenceDelay_(std::max(kSequenceDelayMs, escapeDelay_)) {}

void KeyDecoder::Push(std::string_view bytes, uint64_t nowMs) {
  if (bytes.empty()) return;
  // A string or a paste whose end never came is over once nothing has
  // arrived for the sequence delay: what comes now is typed.
  if ((inString_ || paste_ != 0) && !Pending() && nowMs >= lastArrival_ + static_cast<uint64_t>(sequenceDelay_)) {
    inString_ = false;
    paste_ = 0;
  }
  // What is pending ends with these bytes, so their arrival is its deadline's start.
  lastArrival_ = nowMs;
  if (head_ > 0 && head_ >= buffer_.size() / 2) {
    buffer_.erase(0, head_);
    head_ = 0;
  }
  buffer_.append(bytes);
}

int KeyDecoder::Delay() const {
  if (inString_ || paste_ != 0) return sequenceDelay_;
  const std::string_view b = std::string_view(buffer_).substr(head_);
  const bool escape = !b.empty() && static_cast<uint8_t>(b[0]) == kEsc;
  const bool sequence = b.size() >= 2 && (b[1] == '[' || b[1] == 'O');
  return escape && !sequence ? escapeDelay_ : sequenceDelay_;
}

int KeyDecoder::MsUntilDeadline(uint64_t nowMs) const {
  if (!Pending()) return -1;
  const uint64_t deadline = lastArrival_ + static_cast<uint64_t>(Delay());
  return nowMs >= deadline ? 0 : static_cast<int>(deadline - nowMs);
}

std::optional<InputEvent> KeyDecoder::Next(uint64_t nowMs) {
  while (Pending()) {
    const bool timedOut = MsUntilDeadline(nowMs) == 0;
    Step step = Decode(std::string_view(buffer_).substr(head_), timedOut);
    if (step.consumed == 0) return std::nullopt;
    head_ += step.consumed;
    if (!Pending()) {
      buffer_.clear();
      head_ = 0;
    }
    if (step.event) return step.event;
  }
  return std::nullopt;
}

std::optional<InputEvent> KeyDecoder::Lookup(std::string_view sequence) const {
  for (const KeyString& k : keys_)
    if (k.bytes == sequence) return FromKey(k.key, k.modifiers);
  return std::nullopt;
}

KeyDecoder::Step KeyDecoder::Decode(std::string_view b, bool timedOut) {
  if (paste_ != 0) return DecodePaste(b, timedOut);
  if (inString_) return DecodeString(b, timedOut);
  const auto c0 = static_cast<uint8_t>(b[0]);
  if (!utf8_ && c0 >= 0x80 && c0 < 0xA0) {  // an 8-bit control
    if (c0 == kCsi8) return DecodeCsi(b, 1, timedOut);
    if (c0 == kSs3) return DecodeSs3(b, 1, timedOut);
    if (StringIntro8(c0)) {
      inString_ = true;
      return {1, std::nullopt};
    }
    return {1, std::nullopt};  // ST without a string, and the C1 controls no key sends
  }
  if (c0 != kEsc) return DecodeText(b, timedOut);
  if (b.size() == 1) return timedOut ? Step{1, KeyEvent(27)} : Step{};
  if (b[1] == '[') return DecodeCsi(b, 2, timedOut);
  if (b[1] == 'O') return DecodeSs3(b, 2, timedOut);
  // terminfo strings of other shapes
  for (const KeyString& k : keys_) {
    if (k.bytes.size() < 2 || k.bytes[0] != 0x1B || k.bytes[1] == '[' || k.bytes[1] == 'O') continue;
    if (b.substr(0, k.bytes.size()) == k.bytes) return {k.bytes.size(), FromKey(k.key, k.modifiers)};
    if (!timedOut && k.bytes.compare(0, b.size(), b) == 0) return {};
  }
  const auto c1 = static_cast<uint8_t>(b[1]);
  // ESC P and the other introducers with nothing after them are Alt and a
  // key; a terminal's string comes with them in one piece.
  if (StringIntro7(c1) && b.size() > 2) {
    inString_ = true;
    return {2, std::nullopt};
  }
  if (StringIntro7(c1) && !timedOut) return {};
  if (c1 == '\t') return {2, FromKey(KeyId::BackTab, 0)};  // the Linux console's Shift-Tab
  if (c1 != kEsc && c1 < 0x80) {
    if (auto k = AltKey(c1)) return {2, KeyEvent(k->Char, k->Scan)};
  }
  return {1, KeyEvent(27)};  // Esc; what follows is decoded on its own
}

// A string's bytes up to its terminator: ST (ESC \, or the 8-bit ST where
// the terminal is not UTF-8) or BEL, as xterm ends OSC. An ESC that starts
// anything else, and any other C0 control, ends the string too and is
// decoded on its own: a string that never ends cannot swallow Enter, Esc or
// Ctrl-C.
KeyDecoder::Step KeyDecoder::DecodeString(std::string_view b, bool timedOut) {
  for (size_t k = 0; k < b.size(); ++k) {
    const auto c = static_cast<uint8_t>(b[k]);
    if (c == kBel || (!utf8_ && c == kSt8)) {
      inString_ = false;
      return {k + 1, std::nullopt};
    }
    if (c != kEsc && c >= 0x20) continue;
    if (k > 0) return {k, std::nullopt};  // the string so far; the rest is looked at next
    if (c == kEsc && b.size() == 1 && !timedOut) return {};  // ST may be on its way
    inString_ = false;
    if (c == kEsc && b.size() > 1 && b[1] == '\\') return {2, std::nullopt};
    return Decode(b, timedOut);  // a key: the Esc key, a key sequence, Enter, Ctrl-C ...
  }
  return {b.size(), std::nullopt};  // all of it is the string's; its end is still to come
}

// A paste's bytes up to its end marker, as text: characters, a blank for
// each tab and each line break (CR LF counting as one) except the breaks at
// the end, other controls dropped. A paste whose end never comes ends when
// nothing more has come for the sequence delay.
KeyDecoder::Step KeyDecoder::DecodePaste(std::string_view b, bool timedOut) {
  const auto c = static_cast<uint8_t>(b[0]);
  if (c == kEsc) {
    if (b.substr(0, kPasteEnd.size()) == kPasteEnd) {
      paste_ = 0;
      return {kPasteEnd.size(), std::nullopt};
    }
    if (kPasteEnd.substr(0, b.size()) == b && !timedOut) return {};
    if (timedOut && kPasteEnd.substr(0, b.size()) == b) {
      paste_ = 0;
      return {b.size(), std::nullopt};
    }
    return {1, std::nullopt};  // an ESC of the pasted text
  }
  if (c == '\r' || c == '\n') {
    size_t length = 1;
    if (c == '\r') {
      if (b.size() == 1 && !timedOut) return {};  // a line feed may follow
      if (b.size() > 1 && b[1] == '\n') length = 2;
    }
    // What comes after this break and any that follow it decides: more text
    // (a blank), or the paste's end (nothing).
    size_t after = length;
    while (after < b.size() && (b[after] == '\r' || b[after] == '\n')) ++after;
    const std::string_view rest = b.substr(after);
    const bool atEnd = rest.substr(0, kPasteEnd.size()) == kPasteEnd;
    const bool mayBeEnd = kPasteEnd.substr(0, rest.size()) == rest;  // the empty rest too
    if (!atEnd && mayBeEnd && !timedOut) return {};
    if (atEnd || (mayBeEnd && timedOut)) return {length, std::nullopt};
    InputEvent blank = KeyEvent(' ');
    blank.paste = paste_;
    return {length, blank};
  }
  Step step = PastedText(b, timedOut);
  if (step.event) step.event->paste = paste_;
  return step;
}

KeyDecoder::Step KeyDecoder::PastedText(std::string_view b, bool timedOut) const {
  const auto c = static_cast<uint8_t>(b[0]);
  if (c == '\t') return {1, KeyEvent(' ')};
  if (c < 0x20 || c == 0x7F) return {1, std::nullopt};
  if (!utf8_ && c >= 0x80 && c < 0xA0) return {1, std::nullopt};  // C1 controls
  return DecodeText(b, timedOut);
}

KeyDecoder::Step KeyDecoder::DecodeCsi(std::string_view b, size_t intro, bool timedOut) {
  const size_t n = b.size();
  if (n == intro) {
    if (!timedOut) return {};
    return intro == 2 ? Step{2, KeyEvent(0, 26)} : Step{1, std::nullopt};  // Alt-[
  }
  if (b[intro] == '[') {  // the Linux console's ESC [ [ letter
    if (n < intro + 2) return timedOut ? Step{n, std::nullopt} : Step{};
    return {intro + 2, FinalKey(LinuxF, b[intro + 1], {0})};
  }
  if (b[intro] == 'M') {  // a mouse report in the X10 form: ESC [ M, then each value plus 32
    if (n < intro + 4) return timedOut ? Step{n, std::nullopt} : Step{};
    const int code = static_cast<uint8_t>(b[intro + 1]) - 32;
    return {intro + 4, MouseEvent(code, static_cast<uint8_t>(b[intro + 2]) - 32,
                                  static_cast<uint8_t>(b[intro + 3]) - 32, (code & 0x43) == 3)};
  }
  // ECMA-48 control sequence: parameters, intermediates, final byte. rxvt's
  // Shift keys (ESC [ n $) end in '$', which is their final byte after a
  // bare number; after anything else it is an intermediate (a mode report's
  // ESC [ ? n ; m $ y).
  size_t i = intro;
  while (i < n && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  const std::string_view params = b.substr(intro, i - intro);
  const bool bareNumber = !params.empty() && params.find_first_not_of("0123456789") == std::string_view::npos;
  const bool rxvtShift = i < n && b[i] == '$' && bareNumber;
  if (!rxvtShift)
    while (i < n && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  if (i >= n) {
    if (n > kMaxSequence) return {n, std::nullopt};
    return timedOut ? Step{n, std::nullopt} : Step{};
  }
  const char final = b[i];
  if (!(final >= 0x40 && final <= 0x7E) && !rxvtShift) return {i, std::nullopt};  // broken: drop
  const size_t length = i + 1;
  if (auto e = Lookup(b.substr(0, length))) return {length, e};
  const bool intermediates = !rxvtShift && i > intro + params.size();
  const std::vector<int> num = Numbers(params);
  const char marker = params.empty() ? 0 : params[0];
  if (marker == '<') {  // SGR mouse: CSI < code ; column ; row M (m: released)
    if ((final != 'M' && final != 'm') || num.size() < 3 || intermediates) return {length, std::nullopt};
    return {length, MouseEvent(num[0], num[1], num[2], final == 'm')};
  }
  if (marker >= 0x3C) {  // private: the terminal's answers
    if (final == 'c' && !intermediates && (marker == '?' || marker == '>'))
      return {length, AttributesEvent(marker == '>', num)};
    return {length, std::nullopt};
  }
  if (intermediates) return {length, std::nullopt};  // no key sends intermediates
  if (final == '~' && params == "200") {
    paste_ = ++pastes_;
    return {length, std::nullopt};
  }
  // CSI 1 ; m P ... S are F1-F4 with modifiers; with another first number
  // they are answers, such as a cursor position report (CSI row ; column R).
  if ((final == 'P' || final == 'Q' || final == 'R' || final == 'S') && num[0] > 1)
    return {length, std::nullopt};
  // urxvt's mouse report without the '<': CSI code+32 ; column ; row M.
  if (final == 'M' && num.size() == 3) return {length, MouseEvent(num[0] - 32, num[1], num[2], (num[0] & 3) == 3)};
  // PuTTY in application mode sends Ctrl-arrows as the plain CSI arrows;
  // a terminal that keeps its arrows in that form never sent ESC O A ... D.
  if (params.empty() && final >= 'A' && final <= 'D' && applicationCursor_ && (puttyArrows_ || ss3Arrows_))
    return {length, FinalKey(Csi, final, {1, 1 + kCtrl})};
  return {length, FinalKey(Csi, final, num)};
}

KeyDecoder::Step KeyDecoder::DecodeSs3(std::string_view b, size_t intro, bool timedOut) {
  const size_t n = b.size();
  if (n == intro) {
    if (!timedOut) return {};
    return intro == 2 ? Step{2, KeyEvent(0, 24)} : Step{1, std::nullopt};  // Alt-O
  }
  size_t i = intro;
  while (i < n && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  if (i >= n) return timedOut ? Step{n, std::nullopt} : Step{};
  const size_t length = i + 1;
  if (i == intro && b[i] >= 'A' && b[i] <= 'D') ss3Arrows_ = true;
  if (auto e = Lookup(b.substr(0, length))) return {length, e};
  return {length, FinalKey(Ss3, b[i], Numbers(b.substr(intro, i - intro)))};
}

KeyDecoder::Step KeyDecoder::DecodeText(std::string_view b, bool timedOut) const {
  const auto c0 = static_cast<uint8_t>(b[0]);
  if (c0 == 3) return {1, BreakEvent()};
  if (c0 == 127 || c0 == 8) return {1, KeyEvent(8)};
  if (c0 == 0) return {1, KeyEvent(0, 3)};  // Ctrl-@ as the BIOS reports it
  if (c0 < 0x80) return {1, KeyEvent(c0)};
  if (!utf8_) {  // an 8-bit terminal: Latin-1
    if (auto cp = UnicodeToCp437(c0)) return {1, KeyEvent(*cp)};
    return {1, std::nullopt};
  }
  size_t length = c0 >= 0xF0 && c0 < 0xF8 ? 4 : c0 >= 0xE0 ? 3 : c0 >= 0xC2 && c0 < 0xE0 ? 2 : 0;
  if (c0 >= 0xF8) length = 0;
  if (length == 0) return {1, std::nullopt};  // not a lead byte
  char32_t ch = c0 & (0x3F >> (length - 1));
  for (size_t k = 1; k < length; ++k) {
    if (k >= b.size()) return timedOut ? Step{k, std::nullopt} : Step{};
    const auto ck = static_cast<uint8_t>(b[k]);
    if ((ck & 0xC0) != 0x80) return {k, std::nullopt};  // broken sequence: drop what came so far
    ch = ch << 6 | (ck & 0x3F);
  }
  if (auto cp = UnicodeToCp437(ch); cp && *cp >= 0x80) return {length, KeyEvent(*cp)};
  return {length, std::nullopt};
}

}  // namespace pc::term
