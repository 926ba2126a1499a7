// The ANSI escape interpreter of the viewer: characters are written at the
// console cursor, or collected from an ESC on into AnsiBuffer until the
// sequence's final character arrives; then the sequence is carried out on the
// console. Known (ECMA-48 control sequences): cursor up, down, right, left
// and position, erase display (whole screen only), erase to end of line, and
// select graphic rendition. Everything else is swallowed.
#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>

#include "viewer/viewer.h"

std::string AnsiBuffer;

namespace {

constexpr char kEsc = 27;
constexpr size_t kCollectLimit = 75;  // longer sequences are forced to end
constexpr size_t kMaxParams = 10;
constexpr size_t kMaxParamChars = 10;

// The value of a parameter text of digits: its low 16 bits, signed. Empty,
// a text holding anything but digits, or a number beyond the signed 32-bit
// range gives 0.
int16_t ParamValue(std::string_view t) {
  if (t.empty()) return 0;
  int64_t v = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return 0;
    v = v * 10 + (ch - '0');
  }
  if (v > INT32_MAX) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

bool IsParameterChar(char c) { return (c >= '0' && c <= '9') || c == '[' || c == ';'; }


// Select graphic rendition as a table: parameter v (below 48) keeps the bits
// of its mask and adds its bits; 7, reverse, is the one that moves bits.
struct Rendition {
  uint8_t keep, add;
};
constexpr std::array<Rendition, 48> kRenditions = [] {
  std::array<Rendition, 48> t{};
  for (auto& r : t) r = {0xFF, 0x00};  // 4 and every value not listed: nothing
  t[0] = {0x00, 0x07};
  t[1] = {0xFF, 0x08};
  t[5] = {0xFF, 0x80};
  t[8] = {0x00, 0x00};
  for (int k = 0; k < 8; ++k) {
    const auto colour = static_cast<uint8_t>(AnsiColorMap[static_cast<size_t>(k)] - '0');
    t[30 + static_cast<size_t>(k)] = {0xF8, colour};
    t[40 + static_cast<size_t>(k)] = {0x8F, static_cast<uint8_t>(colour << 4)};
  }
  return t;
}();

void SelectGraphicRendition(const int16_t* p, size_t count) {
  if (count == 0) count = 1;  // no parameter acts as one 0 (p[1] is 0)
  uint8_t a = CurrentAttr;
  for (size_t i = 1; i <= count; ++i) {
    const int v = p[i];
    if (v == 7) {
      a = static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a & 0x70) >> 4));
    } else if (v >= 0 && v < 48) {
      const Rendition r = kRenditions[static_cast<size_t>(v)];
      a = static_cast<uint8_t>((a & r.keep) | r.add);
    }
  }
  CurrentAttr = a;
}

// Carries out a sequence with final character `final` and the parameters
// p[1] to p[count] (p[k] is 0 for every k beyond count, up to 10).
void ActOnSequence(char final, int16_t* p, size_t count) {
  if (final == 'm') {  // the most common by far
    SelectGraphicRendition(p, count);
    return;
  }
  if ((final == 'A' || final == 'B' || final == 'C' || final == 'D') && p[1] == 0) p[1] = 1;
  switch (final) {
    case 'A': MoveCursor(CursorX(), CursorY() - p[1]); break;
    case 'B': MoveCursor(CursorX(), CursorY() + p[1]); break;
    case 'C': MoveCursor(CursorX() + p[1], CursorY()); break;
    case 'D': MoveCursor(CursorX() - p[1], CursorY()); break;
    case 'H':
    case 'f':
      if (p[1] == 0) p[1] = p[2] = 1;
      MoveCursor(p[2], p[1]);
      break;
    case 'J':
      if (p[1] == 2) ClearWindow();
      break;
    case 'K':
    case 'k': ClearToEol(); break;
    case 'm': SelectGraphicRendition(p, count); break;
    default: break;
  }
}

// The parameter rules of AnsiExecute in one pass over the characters, with
// no text kept: a value is made of at most the first 10 characters of its
// parameter, and an eleventh, or an eleventh parameter, ends the parsing.
struct ParameterParser {
  int16_t p[kMaxParams + 1] = {};  // p[1] to p[10]
  size_t s = 1, m = 0, kept = 0;
  int64_t v = 0;
  bool digits = true;

  int16_t Value() const {
    if (kept == 0 || !digits || v > INT32_MAX) return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
  }
  void Take(char ch) {
    if (s > kMaxParams || m > kMaxParamChars) return;  // the parsing has ended
    if (ch == ';') {
      p[s++] = Value();
      m = kept = 0;
      v = 0;
      digits = true;
      return;
    }
    if (kept < kMaxParamChars) {
      ++kept;
      if (ch >= '0' && ch <= '9') {
        v = v * 10 + (ch - '0');
      } else {
        digits = false;
      }
    }
    ++m;
  }
  // The number of parameters stored.
  size_t Finish() {
    if (m > 0 && s <= kMaxParams) p[s++] = Value();
    return s - 1;
  }
};

}  // namespace

void AnsiReset() {
  AnsiBuffer.clear();
  AnsiBuffer.reserve(81);
}

void AnsiFeed(char c) {
  if (AnsiBuffer.empty()) {
    if (c == kEsc) {
      AnsiBuffer.push_back(kEsc);
    } else {
      ConsoleWrite(std::string_view(&c, 1));
    }
    return;
  }
  AnsiBuffer.push_back(c);
  const bool collecting =
      IsParameterChar(c) && AnsiBuffer[1] == '[' && AnsiBuffer.size() <= kCollectLimit;
  if (!collecting) AnsiExecute();
  if (c == kEsc) AnsiBuffer.assign(1, kEsc);
}

void AnsiExecute() {
  if (AnsiBuffer.size() < 2 || AnsiBuffer[1] != '[') {
    if (Checking) CheckSequence(0, nullptr, 0);
    AnsiBuffer.clear();
    return;
  }
  const char final = AnsiBuffer.back();
  const std::string_view body = std::string_view(AnsiBuffer).substr(2, AnsiBuffer.size() - 3);

  std::array<int16_t, kMaxParams + 1> p{};  // p[1] to p[10]
  char t[kMaxParamChars];
  size_t tLen = 0, m = 0, s = 1;
  for (size_t i = 0; i < body.size() && s <= kMaxParams && m <= kMaxParamChars; ++i) {
    if (body[i] == ';') {
      p[s++] = ParamValue(std::string_view(t, tLen));
      tLen = 0;
      m = 0;
    } else {
      if (tLen < kMaxParamChars) t[tLen++] = body[i];
      ++m;
    }
  }
  if (m > 0 && s <= kMaxParams) p[s++] = ParamValue(std::string_view(t, tLen));
  const size_t count = s - 1;
  if (Checking) CheckSequence(final, &p[1], count);
  ActOnSequence(final, p.data(), count);
  AnsiBuffer.clear();
}

// What a short parameter (0 to 99) does in a colour sequence: the bits of
// the attribute kept and added, or, for 7, the reverse.
struct ShortRendition {
  uint8_t keep, add;
  bool reverse;
};
constexpr std::array<ShortRendition, 100> kShortRenditions = [] {
  std::array<ShortRendition, 100> t{};
  for (size_t v = 0; v < t.size(); ++v) {
    const Rendition r = v < kRenditions.size() ? kRenditions[v] : Rendition{0xFF, 0};
    t[v] = {r.keep, r.add, v == 7};
  }
  return t;
}();

// A short sequence whose final is not "m": parsed again with its
// parameters kept, then carried out. `end` is the position of its final.
[[gnu::noinline]] size_t OtherShortSequence(const unsigned char* text, size_t i, size_t end, void (*settle)()) {
  int16_t p[kMaxParams + 1] = {};  // p[1] to p[count]; 0 beyond
  size_t count = 0;
  unsigned v = 0;
  bool digits = false;
  for (size_t j = i + 2; j < end; ++j) {
    if (text[j] == ';') {
      p[++count] = static_cast<int16_t>(v);
      v = 0;
      digits = false;
    } else {
      v = v * 10 + (text[j] - '0');
      digits = true;
    }
  }
  if (digits) p[++count] = static_cast<int16_t>(v);  // an empty last one is not stored
  settle();
  ActOnSequence(static_cast<char>(text[end]), p, count);
  return end + 1;
}

size_t ShortSequenceAt(std::string_view line, size_t i, void (*settle)()) {
  // Parameters of one or two digits (or none), at most nine, and a final
  // that ends the collecting ("{" and ESC excepted): the most common shapes
  // by far. Anything else is left to the full rules, with nothing done. The
  // renditions are taken as they come into a copy of the attribute, kept if
  // the final is "m"; another final parses the parameters again.
  const size_t n = line.size();
  const auto* text = reinterpret_cast<const unsigned char*>(line.data());
  size_t j = i + 2;
  if (j >= n || text[i + 1] != '[') return i;
  uint8_t a = CurrentAttr;
  auto render = [&a](unsigned v) {
    const ShortRendition r = kShortRenditions[v];
    const auto reversed = static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a & 0x70) >> 4));
    a = r.reverse ? reversed : static_cast<uint8_t>((a & r.keep) | r.add);
  };
  for (size_t count = 0;; ++count) {
    unsigned v = 0;
    const size_t start = j;
    if (unsigned d = text[j] - '0'; d <= 9) {
      v = d;
      if (++j >= n) return i;
      if (unsigned d2 = text[j] - '0'; d2 <= 9) {
        v = v * 10 + d2;
        if (++j >= n) return i;
      }
    }
    const unsigned char c = text[j];
    if (c == ';') {
      if (count == 8 || ++j >= n) return i;
      render(v);
      continue;
    }
    if (c == '[' || c == '{' || c == kEsc || static_cast<unsigned>(c - '0') <= 9u) return i;
    if (c != 'm') return OtherShortSequence(text, i, j, settle);
    // An empty last parameter is not taken; no parameter at all acts as one 0.
    if (j > start || count == 0) render(v);
    CurrentAttr = a;
    return j + 1;
  }
}

size_t AnsiSequenceAt(std::string_view line, size_t i, void (*settle)()) {
  const size_t n = line.size();
  const char* text = line.data();
  if (i + 1 < n && text[i + 1] == '[') {
    // Collecting goes on while the characters are digits, "[" or ";" and
    // the sequence is at most kCollectLimit long; the next one is its final.
    // The parameters are taken on the way as long as they are plain: at
    // most ten, of at most nine digits each. Anything else is parsed again
    // by the full rules once the final is known.
    const size_t stop = std::min(n, i + kCollectLimit);
    int16_t p[kMaxParams + 1] = {};
    size_t separators = 0, start = i + 2;  // where the parameter being read began
    uint32_t value = 0;
    bool plain = true;
    size_t j = i + 2;
    for (; j < stop; ++j) {
      const auto ch = static_cast<unsigned char>(text[j]);
      if (static_cast<unsigned>(ch - '0') <= 9u) {
        value = value * 10 + (ch - '0');
      } else if (ch == ';') {
        plain = plain && j - start <= 9 && separators < kMaxParams - 1;
        if (plain) p[++separators] = static_cast<int16_t>(static_cast<uint16_t>(value));
        value = 0;
        start = j + 1;
      } else if (ch == '[') {
        plain = false;
      } else {
        break;
      }
    }
    if (j < n && text[j] != '{') {
      // A final ESC does nothing but begin the next sequence.
      if (text[j] == kEsc) return j;
      size_t count;
      if (plain && j - start <= 9) {
        count = separators;
        if (j > start) p[++count] = static_cast<int16_t>(static_cast<uint16_t>(value));
      } else {
        ParameterParser params;
        for (size_t k = i + 2; k < j; ++k) params.Take(text[k]);
        count = params.Finish();
        std::copy(std::begin(params.p), std::end(params.p), std::begin(p));
      }
      if (text[j] != 'm') settle();
      ActOnSequence(text[j], p, count);
      return j + 1;
    }
  } else if (i + 1 < n && text[i + 1] != '{' && text[i + 1] != kEsc) {
    return i + 2;  // ESC and a character other than "[": both swallowed
  }
  AnsiFeed(kEsc);
  return i + 1;
}
