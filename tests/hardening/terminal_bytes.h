// Test support: whether text holds a byte a terminal acts on instead of
// showing it, decided apart from the programs' own quoting rule (a decoding
// of UTF-8 by its bit patterns), so that the rule is checked, not restated.
#pragma once

#include <string_view>

// True when `text` holds a C0 control other than the line ends that split it
// into lines, DEL, a C1 control (raw or UTF-8 encoded), or anything that is
// not UTF-8: overlong forms, surrogates, code points past U+10FFFF, a cut
// sequence.
inline bool TerminalActsOn(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++i;
      continue;
    }
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return true;
    unsigned cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d >> 6) != 2) return true;
      cp = cp << 6 | (d & 0x3F);
    }
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return true;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
    i += static_cast<size_t>(n);
  }
  return false;
}
