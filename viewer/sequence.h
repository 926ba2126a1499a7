// The parser of escape sequences: where a sequence ends, its parameters and
// the attribute its renditions give, read in one pass where it lies. Inline,
// as the scan of a line (viewer/brace.cpp) reads every sequence met inside a
// run of text with it; what a sequence does and the pending sequence are in
// viewer/ansi.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "viewer/viewer.h"

namespace ansi {

// A sequence collects at most this many characters; the next one is its
// final character whatever it is.
inline constexpr size_t kCollectLimit = 75;
inline constexpr size_t kLongestSequence = kCollectLimit + 1;
inline constexpr size_t kMaxParamChars = 10;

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
  if (r.reverse) [[unlikely]]
    return static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a & 0x70) >> 4));
  return static_cast<uint8_t>((a & r.keep) | r.add);
}

}  // namespace ansi

// Whether select graphic rendition knows the parameter value (carries it
// out, or leaves it without effect by name, as 4).
inline bool KnownRendition(int value) {
  return value >= 0 && static_cast<size_t>(value) < ansi::kRenditions.size() &&
         ansi::kRenditions[static_cast<size_t>(value)].known;
}

namespace ansi {

// A parameter's value from the digits read of it (at most ten characters):
// its low 16 bits, signed; 0 when it held a "[" or is beyond the signed
// 32-bit range.
[[gnu::always_inline]] inline int16_t ParamValue(uint64_t v, bool digits) {
  if (!digits || v > INT32_MAX) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

// The bytes a sequence collects before its final character: this board's
// digits, "[" and ";"; read the art way, ECMA-48's parameter bytes (0x30-
// 0x3F: digits, ":", ";", the private markers "<", "=", ">", "?") and
// intermediate bytes (0x20-0x2F), so that ESC[?7h is one sequence.
template <SequenceForm kForm>
constexpr bool Collects(unsigned char c) {
  if constexpr (kForm == SequenceForm::Art) return c >= 0x20 && c <= 0x3F;
  return (c >= '0' && c <= '9') || c == '[' || c == ';';
}

// What may follow a parameter of one or two digits: a ";", the final
// character, or something the careful reading takes (a third digit, a "[",
// a brace code read the brace way, a marker or an intermediate byte read
// the art way).
enum class Follower : uint8_t { Final, Separator, Other };
template <SequenceForm kForm>
constexpr std::array<Follower, 256> kAfterShortParameter = [] {
  std::array<Follower, 256> t{};
  for (size_t c = 0; c < 256; ++c)
    if (Collects<kForm>(static_cast<unsigned char>(c))) t[c] = Follower::Other;
  if constexpr (kForm == SequenceForm::Brace) t['{'] = Follower::Other;
  t[';'] = Follower::Separator;
  return t;
}();

// The parameters as they are read: how many are stored, the attribute
// their renditions give so far, and how many may be stored (the count once
// the parsing has ended).
struct ParameterReading {
  uint8_t attr;
  size_t count = 0, room = kMaxParams;

  [[gnu::always_inline]] void Store(int16_t value, int16_t* p) {
    if (count >= room) return;
    p[++count] = value;
    attr = Rendered(attr, value);
  }

  // The parameter s[start, end) ends (at a ";" or the final character), its
  // digits making `v`, `plain` without a "[": stored while the parsing goes
  // on. Its value is that of its first ten characters; an eleventh, or a
  // tenth parameter stored, ends the parsing.
  [[gnu::always_inline]] void Take(const unsigned char* s, size_t start, size_t end, uint64_t v, bool plain,
                                   int16_t* p) {
    if (end - start < kMaxParamChars && plain) [[likely]] {
      Store(static_cast<int16_t>(static_cast<uint16_t>(v)), p);  // nine digits at most
      return;
    }
    uint64_t first = 0;
    bool firstPlain = true;  // a "[" beyond the tenth character is not part of the value
    for (size_t k = start; k < std::min(end, start + kMaxParamChars); ++k) {
      first = first * 10 + (s[k] - '0');
      firstPlain = firstPlain && s[k] != '[';
    }
    Store(ParamValue(first, firstPlain), p);
    if (end - start > kMaxParamChars) room = count;
  }
};

}  // namespace ansi

// Reads the sequence whose ESC is at text[i], up to text[n] or, read the
// brace way, a "{" (a brace code is never part of a sequence: it is acted
// on, and the sequence goes on after it). Nothing is carried out.
//
// The rules, in one pass. Collecting goes on while the characters are
// digits, "[" or ";" (read the art way: ECMA-48's parameter and
// intermediate bytes, those other than digits and ";" marking the sequence
// and counting for no value) and the sequence is at most 75 characters
// long; the next character is its final one. The parameters are the texts between the
// ";": at most ten are stored, a value is made of at most the first ten
// characters of its text, and an eleventh character or an eleventh
// parameter ends the parsing (the characters still collect). An empty last
// parameter is not stored; an empty one before a ";" is 0. Each stored value
// is applied to a copy of CurrentAttr as a rendition as it is read (no
// parameter acts as one 0), so a colour sequence needs no second pass.
template <SequenceForm kForm = SequenceForm::Brace>
[[gnu::always_inline]] inline AnsiSequence ParseSequence(const char* text, size_t i, size_t n) {
  using namespace ansi;
  constexpr bool kBraceCodes = kForm == SequenceForm::Brace;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  AnsiSequence q;
  if (i + 1 >= n || s[i + 1] != '[') [[unlikely]] {
    q.last = i + 1;
    if (i + 1 < n && (!kBraceCodes || s[i + 1] != '{')) {  // ESC and another character: both swallowed
      q.complete = true;
      q.final = static_cast<char>(s[i + 1]);
    }
    return q;
  }
  q.control = true;
  const size_t stop = std::min(n, i + kCollectLimit);
  ParameterReading r{CurrentAttr};
  size_t start = i + 2, j = start;
  unsigned char c = 0;
  // The usual shape first: parameters of one or two digits. Anything else
  // (a longer parameter, a "[", a brace code, the line's end or the
  // collecting limit near) is read on from the parameter's start by the loop
  // after it.
  for (;;) {
    if (j + 2 >= stop) break;  // two digits and what follows them lie before the end
    unsigned v = 0;
    if (const unsigned d = s[j] - 0u - '0'; d <= 9) {
      v = d;
      if (const unsigned d2 = s[++j] - 0u - '0'; d2 <= 9) {
        v = v * 10 + d2;
        ++j;
      }
    }
    c = s[j];
    const Follower next = kAfterShortParameter<kForm>[c];
    if (next == Follower::Separator) {
      r.Store(static_cast<int16_t>(v), q.p);
      start = ++j;
      continue;
    }
    if (next == Follower::Other) break;
    if (j > start) r.Store(static_cast<int16_t>(v), q.p);
    q.complete = true;
    q.last = j;
    q.final = static_cast<char>(c);
    q.count = r.count;
    q.attr = r.count == 0 ? Rendered(r.attr, 0) : r.attr;
    return q;
  }
  j = start;
  uint64_t v = 0;
  bool plain = true;  // no "[" in the parameter
  for (;; ++j) {
    if (j == stop) {
      if (stop < n) c = s[stop];  // the 76th character ends the sequence whatever it is
      break;
    }
    c = s[j];
    if (const unsigned d = c - 0u - '0'; d <= 9) {
      v = v * 10 + d;
    } else if (c == ';') {
      r.Take(s, start, j, v, plain, q.p);
      start = j + 1;
      v = 0;
      plain = true;
    } else if (kForm != SequenceForm::Art && c == '[') {
      plain = false;
    } else if (kForm == SequenceForm::Art && Collects<kForm>(c)) {
      if (q.marker == 0) q.marker = static_cast<char>(c);
    } else {
      break;
    }
  }
  q.last = j;
  if (j == n || (kBraceCodes && c == '{')) return q;  // the text ends, or a brace code comes, first
  if (j > start) r.Take(s, start, j, v, plain, q.p);
  q.complete = true;
  q.final = static_cast<char>(c);
  q.count = r.count;
  q.attr = r.count == 0 ? Rendered(r.attr, 0) : r.attr;
  return q;
}
