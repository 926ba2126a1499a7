// Generated bulletins for the benchmarks: a mix of plain text, brace colour
// codes, ANSI colours and cursor moves and code page 437 line drawing, cut
// into CR LF lines, repeated up to the size asked for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

namespace bench {

// One block of about 64 KiB of bulletin lines.
inline std::string BulletinBlock() {
  static const char* const lines[] = {
      "The quick brown fox jumps over the lazy dog while the modem sings along.",
      "{CE{G1 Yellow on blue {G0{C7 and back to grey, then {CAgreen{C7 for the files area",
      "\x1b[1;33mBright yellow\x1b[0m, \x1b[36mcyan\x1b[0m and \x1b[44;37m white on blue \x1b[0m text",
      "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb \xb0\xb1\xb2\xdb\xdb\xb2\xb1\xb0 "
      "\xda\xc4\xc4\xc4\xbf \x1b[2C\x1b[K",
      "  Node 3 is free; 12 callers today, \x1b[A\x1b[Bthe last at 23:59 from the {CBcoast{C7.",
      "",
  };
  std::string block;
  while (block.size() < (64u << 10))
    for (const char* l : lines) block.append(l).append("\r\n");
  return block;
}

// Writes a bulletin of at least `bytes` bytes to `path`. With `pagingOff`
// its first line is "{NS", so the viewer runs through it without pausing.
inline bool WriteBulletin(const std::string& path, size_t bytes, bool pagingOff) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const std::string block = BulletinBlock();
  size_t written = 0;
  if (pagingOff) written += std::fwrite("{NS\r\n", 1, 5, f);
  while (written < bytes) {
    const size_t n = std::min(block.size(), bytes - written);
    written += std::fwrite(block.data(), 1, n, f);
  }
  return std::fclose(f) == 0;
}

}  // namespace bench
