// The ANSI escape interpreter of the viewer: one parser of escape sequences
// and what a sequence does on the console. Known (ECMA-48 control
// sequences): cursor up, down, right, left and position, erase display
// (whole screen only), erase to end of line, and select graphic rendition.
// Everything else is swallowed.
//
// The parser's state is AnsiBuffer, the pending sequence's characters from
// its ESC on: a sequence cut by a line's end or by a brace code inside it
// waits there and goes on with the characters the scan hands on next. A
// sequence that lies whole in the text is read where it lies, in one pass
// that finds its final character, its parameters and the attribute its
// renditions give.
#include <algorithm>
#include <array>
#include <cstdint>

#include "viewer/viewer.h"

std::string AnsiBuffer;

namespace {

constexpr char kEsc = 27;
// A sequence collects at most this many characters; the next one is its
// final character whatever it is.
constexpr size_t kCollectLimit = 75;
constexpr size_t kLongestSequence = kCollectLimit + 1;
constexpr size_t kMaxParamChars = 10;

bool IsParameterChar(unsigned char c) { return (c >= '0' && c <= '9') || c == '[' || c == ';'; }

// Select graphic rendition, one row per parameter value: the attribute's
// bits kept and added, or the colours swapped (reverse video); `known` for
// the values that do something or are named as doing nothing (4,
// underline). Values beyond the table do nothing.
struct Rendition {
  uint8_t keep = 0xFF, add = 0;
  bool reverse = false, known = false;
};
constexpr std::array<Rendition, 100> kRenditions = [] {
  std::array<Rendition, 100> t{};
  t[0] = {0x00, 0x07, false, true};  // light grey on black
  t[1] = {0xFF, 0x08, false, true};  // bright foreground
  t[4] = {0xFF, 0x00, false, true};  // underline: nothing on a colour screen
  t[5] = {0xFF, 0x80, false, true};  // blink
  t[7] = {0xFF, 0x00, true, true};   // reverse
  t[8] = {0x00, 0x00, false, true};  // concealed: black on black
  for (size_t k = 0; k < 8; ++k) {
    const auto colour = static_cast<uint8_t>(AnsiColorMap[k] - '0');
    t[30 + k] = {0xF8, colour, false, true};
    t[40 + k] = {0x8F, static_cast<uint8_t>(colour << 4), false, true};
  }
  return t;
}();

// The attribute after one rendition: the foreground's and background's
// colour bits change places for reverse, bright and blink stay.
[[gnu::always_inline]] inline uint8_t Rendered(uint8_t a, int16_t value) {
  if (static_cast<uint16_t>(value) >= kRenditions.size()) return a;
  const Rendition r = kRenditions[static_cast<size_t>(value)];
  const auto reversed = static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a & 0x70) >> 4));
  return r.reverse ? reversed : static_cast<uint8_t>((a & r.keep) | r.add);
}

// A parameter's value from the digits read of it (at most ten characters):
// its low 16 bits, signed; 0 when it held a "[" or is beyond the signed
// 32-bit range.
[[gnu::always_inline]] inline int16_t ParamValue(uint64_t v, bool digits) {
  if (!digits || v > INT32_MAX) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

}  // namespace

bool KnownRendition(int value) {
  return value >= 0 && static_cast<size_t>(value) < kRenditions.size() && kRenditions[static_cast<size_t>(value)].known;
}

// The rules, in one pass. Collecting goes on while the characters are
// digits, "[" or ";" and the sequence is at most 75 characters long; the
// next character is its final one. The parameters are the texts between the
// ";": at most ten are stored, a value is made of at most the first ten
// characters of its text, and an eleventh character or an eleventh
// parameter ends the parsing (the characters still collect). An empty last
// parameter is not stored; an empty one before a ";" is 0. Each stored value
// is applied to a copy of CurrentAttr as a rendition as it is read (no
// parameter acts as one 0), so a colour sequence needs no second pass.
AnsiSequence ParseSequence(const char* text, size_t i, size_t n) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  AnsiSequence q;
  if (i + 1 >= n || s[i + 1] == '{') {  // nothing after the ESC yet
    q.last = i + 1;
    return q;
  }
  if (s[i + 1] != '[') {  // ESC and another character: both swallowed
    q.complete = true;
    q.last = i + 1;
    q.final = static_cast<char>(s[i + 1]);
    return q;
  }
  q.control = true;
  const size_t stop = std::min(n, i + kCollectLimit);
  uint8_t a = CurrentAttr;
  size_t count = 0, j = i + 2;
  auto store = [&](int16_t value) {
    q.p[++count] = value;
    a = Rendered(a, value);
  };
  for (;;) {  // one parameter a round, while the parsing goes on
    const size_t start = j, upto = std::min(stop, start + kMaxParamChars);
    uint64_t v = 0;
    bool digits = true;
    for (; j < upto; ++j) {
      if (const unsigned d = s[j] - '0'; d <= 9) {
        v = v * 10 + d;
      } else if (s[j] == '[') {
        digits = false;
      } else {
        break;
      }
    }
    const int16_t value = ParamValue(v, digits);
    if (j == upto && j < stop && s[j] != ';' && IsParameterChar(s[j])) {
      store(value);  // an eleventh character: the parsing ends
      break;
    }
    if (j < stop && s[j] == ';') {
      store(value);
      ++j;
      if (count == kMaxParams) break;  // a tenth parameter stored: the parsing ends
      continue;
    }
    if (j > start) store(value);
    break;
  }
  while (j < stop && IsParameterChar(s[j])) ++j;  // collected, not parsed
  if (j == n || s[j] == '{') {  // the text ends, or a brace code comes, first
    q.last = j;
    return q;
  }
  if (count == 0) a = Rendered(a, 0);
  q.complete = true;
  q.last = j;
  q.final = static_cast<char>(s[j]);
  q.count = count;
  q.attr = a;
  return q;
}

void ActOnSequence(const AnsiSequence& q) {
  if (!q.control) return;
  int16_t p1 = q.p[1];
  switch (q.final) {
    case 'm': CurrentAttr = q.attr; break;
    case 'A': MoveCursor(CursorX(), CursorY() - (p1 == 0 ? 1 : p1)); break;
    case 'B': MoveCursor(CursorX(), CursorY() + (p1 == 0 ? 1 : p1)); break;
    case 'C': MoveCursor(CursorX() + (p1 == 0 ? 1 : p1), CursorY()); break;
    case 'D': MoveCursor(CursorX() - (p1 == 0 ? 1 : p1), CursorY()); break;
    case 'H':
    case 'f': {
      int16_t p2 = q.p[2];
      if (p1 == 0) p1 = p2 = 1;
      MoveCursor(p2, p1);
      break;
    }
    case 'J':
      if (p1 == 2) ClearWindow();
      break;
    case 'K':
    case 'k': ClearToEol(); break;
    default: break;
  }
}

void AnsiExecute(const AnsiSequence& q) {
  ActOnSequence(q);
  AnsiBuffer.assign(q.final == kEsc ? 1 : 0, kEsc);
}

size_t ContinueSequence(std::string_view line, size_t i, AnsiSequence& q) {
  const size_t had = AnsiBuffer.size();
  const size_t limit = std::min(line.size(), i + (kLongestSequence - had));
  size_t cut = i;
  while (cut < limit && line[cut] != '{') ++cut;
  AnsiBuffer.append(line.data() + i, cut - i);
  q = ParseSequence(AnsiBuffer.data(), 0, AnsiBuffer.size());
  if (!q.complete) return cut;
  AnsiBuffer.resize(q.last + 1);
  return i + (q.last + 1 - had);
}

void AnsiReset() {
  AnsiBuffer.clear();
  AnsiBuffer.reserve(kLongestSequence + 1);
}

void AnsiFeed(char c) {
  if (AnsiBuffer.empty() && c != kEsc) {
    ConsoleWrite(std::string_view(&c, 1));
    return;
  }
  AnsiSequence q;
  ContinueSequence(std::string_view(&c, 1), 0, q);
  if (q.complete) AnsiExecute(q);
}
