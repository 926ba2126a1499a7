// Generated bulletins for the benchmarks: a mix of plain text, brace colour
// codes, ANSI colours and cursor moves and code page 437 line drawing, cut
// into CR LF lines, seven to a round with a running number in them, so no
// two pages look alike.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace bench {

// Writes a bulletin of `bytes` bytes to `path`. With `pagingOff` its first
// line is "{NS", so the viewer runs through it without pausing.
inline bool WriteBulletin(const std::string& path, size_t bytes, bool pagingOff) {
  static const char* const lines[] = {
      "The quick brown fox jumps over the lazy dog while the modem sings along.",
      "{CE{G1 Yellow on blue {G0{C7 and back to grey, then {CAgreen{C7 for the files area",
      "\x1b[1;33mBright yellow\x1b[0m, \x1b[36mcyan\x1b[0m and \x1b[44;37m white on blue \x1b[0m text",
      "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb \xb0\xb1\xb2\xdb\xdb\xb2\xb1\xb0 "
      "\xda\xc4\xc4\xc4\xbf \x1b[2C\x1b[K",
      "  Node 3 is free; %u callers today, \x1b[A\x1b[Bthe last at 23:59 from the {CBcoast{C7.",
      "    {C9%u{C7 new files this week: see the files area.",
      "",
  };
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::string chunk = pagingOff ? "{NS\r\n" : "";
  size_t written = 0;
  char line[256];
  for (unsigned n = 0; written < bytes; ++n) {
    for (const char* l : lines) {
      const int length = std::snprintf(line, sizeof line, l, n);
      chunk.append(line, static_cast<size_t>(length)).append("\r\n");
    }
    if (chunk.size() >= (64u << 10) || written + chunk.size() >= bytes) {
      if (written + chunk.size() > bytes) chunk.resize(bytes - written);
      written += std::fwrite(chunk.data(), 1, chunk.size(), f);
      chunk.clear();
    }
  }
  return std::fclose(f) == 0;
}

}  // namespace bench
