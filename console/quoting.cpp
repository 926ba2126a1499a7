// The one rule for outside text in messages: which bytes a terminal would act
// on, and how they are written instead (GNU ls's shell-escape quoting).
#include "console/quoting.h"

#include <cstdint>

namespace {

// The length of the character that starts at `at` when a terminal shows it
// as text (1 to 4 bytes of valid UTF-8, RFC 3629); 0 when the byte at `at`
// is one to escape: a control, DEL, the lead of a C1 control or of a line or
// paragraph separator, or a byte that begins no valid UTF-8 character.
size_t TextCharLength(std::string_view s, size_t at) {
  const auto b = [&](size_t k) -> unsigned { return at + k < s.size() ? static_cast<uint8_t>(s[at + k]) : 0u; };
  const auto tail = [&](size_t k) { return b(k) >= 0x80 && b(k) <= 0xBF; };
  const unsigned c = b(0);
  if (c < 0x80) return c >= 0x20 && c != 0x7F ? 1 : 0;
  if (c >= 0xC2 && c <= 0xDF) return tail(1) && !(c == 0xC2 && b(1) <= 0x9F) ? 2 : 0;  // not C1
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;  // no overlongs, no surrogates
    if (b(1) < lo || b(1) > hi || !tail(2)) return 0;
    if (c == 0xE2 && b(1) == 0x80 && (b(2) == 0xA8 || b(2) == 0xA9)) return 0;  // U+2028, U+2029
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;  // U+10000 to U+10FFFF
    return b(1) >= lo && b(1) <= hi && tail(2) && tail(3) ? 4 : 0;
  }
  return 0;
}

// The bytes of one character that is not shown as text: all of a valid
// character's bytes (a C1 control or a separator), else the one byte.
size_t EscapedLength(std::string_view s, size_t at) {
  const auto c = static_cast<uint8_t>(s[at]);
  if (c == 0xC2 && at + 1 < s.size()) {
    const auto d = static_cast<uint8_t>(s[at + 1]);
    if (d >= 0x80 && d <= 0x9F) return 2;
  }
  if (c == 0xE2 && s.substr(at, 2) == "\xE2\x80" && at + 2 < s.size() &&
      (s[at + 2] == '\xA8' || s[at + 2] == '\xA9'))
    return 3;
  return 1;
}

// One byte as a C escape: the letter escapes where the C language has them,
// else three octal digits.
void AppendEscape(std::string& out, uint8_t c) {
  static constexpr char kLetters[] = "abtnvfr";  // 7 to 13
  out += '\\';
  if (c >= 7 && c <= 13) {
    out += kLetters[c - 7];
    return;
  }
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

// Calls text(run) and escape(byte) over `s` in order.
template <typename Text, typename Escape>
void Walk(std::string_view s, Text text, Escape escape) {
  size_t at = 0;
  while (at < s.size()) {
    size_t end = at;
    for (size_t n; end < s.size() && (n = TextCharLength(s, end)) > 0;) end += n;
    if (end > at) text(s.substr(at, end - at));
    at = end;
    if (at < s.size()) {
      for (size_t n = EscapedLength(s, at); n > 0; --n) escape(static_cast<uint8_t>(s[at++]));
    }
  }
}

}  // namespace

bool ShowsAsText(std::string_view text) {
  for (size_t at = 0, n; at < text.size(); at += n) {
    if ((n = TextCharLength(text, at)) == 0) return false;
  }
  return true;
}

std::string QuotedForTerminal(std::string_view text) {
  if (ShowsAsText(text)) return std::string(text);
  // As ls: the text opens with a single quote; an escape run closes it and
  // is written as $'...'; the next printable character opens a quote again.
  std::string out = "'";
  bool open = true, inEscapes = false;
  auto endEscapes = [&] {
    if (inEscapes) out += '\'';
    inEscapes = false;
  };
  Walk(
      text,
      [&](std::string_view run) {
        endEscapes();
        for (char c : run) {
          if (c == '\'') {
            out += open ? "'\\''" : "\\'";
            continue;
          }
          if (!open) out += '\'';
          open = true;
          out += c;
        }
      },
      [&](uint8_t c) {
        if (!inEscapes) {
          if (open) out += '\'';
          open = false;
          out += "$'";
          inEscapes = true;
        }
        AppendEscape(out, c);
      });
  endEscapes();
  if (open) out += '\'';
  return out;
}

std::string EscapedForTerminal(std::string_view text) {
  if (ShowsAsText(text)) return std::string(text);
  std::string out;
  Walk(
      text, [&](std::string_view run) { out += run; }, [&](uint8_t c) { AppendEscape(out, c); });
  return out;
}
