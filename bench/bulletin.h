// Generated bulletins for the benchmarks and for the checks of the view
// loop's fast path, one generator per kind of bulletin met in the wild:
// plain CR LF text, text with a brace colour code every word or two, ANSI
// art (80-column rows of code page 437 blocks with colour changes every few
// cells, cursor-forward runs, saved and restored cursor, screen clears and
// some over-long lines), and a mix of all of them. Pseudo-random from a fixed
// seed, with a running number in the text, so no two pages look alike and
// every run makes the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace bench {

enum class Kind { Plain, Brace, Ansi, Mixed };

inline const char* KindName(Kind k) {
  switch (k) {
    case Kind::Plain: return "plain";
    case Kind::Brace: return "brace";
    case Kind::Ansi: return "ansi";
    case Kind::Mixed: return "mixed";
  }
  return "";
}

// A kind by its name ("ns" and "paged", the names of old, are the mix).
inline bool KindOf(const char* name, Kind& k) {
  for (Kind c : {Kind::Plain, Kind::Brace, Kind::Ansi, Kind::Mixed}) {
    if (std::strcmp(name, KindName(c)) == 0) {
      k = c;
      return true;
    }
  }
  if (std::strcmp(name, "ns") == 0 || std::strcmp(name, "paged") == 0) {
    k = Kind::Mixed;
    return true;
  }
  return false;
}

// The bulletin's lines, one round (about a screenful) at a time.
class BulletinMaker {
 public:
  explicit BulletinMaker(Kind kind, uint32_t seed = 1) : kind_(kind), seed_(seed) {}

  // Appends the next round of lines, each with its CR LF.
  void AppendRound(std::string& out) {
    ++round_;
    switch (kind_) {
      case Kind::Plain: PlainRound(out); break;
      case Kind::Brace: BraceRound(out); break;
      case Kind::Ansi: AnsiRound(out); break;
      case Kind::Mixed: MixedRound(out); break;
    }
  }

 private:
  uint32_t Next() {  // xorshift32
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return seed_;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }

  const char* Word() {
    static const char* const words[] = {
        "the", "board", "files", "area", "caller", "modem", "night", "sysop", "upload",
        "download", "message", "bases", "door", "games", "node", "free", "today", "week",
        "new", "echo", "mail", "network", "ratio", "access", "level", "time", "left",
        "minutes", "please", "read", "rules", "before", "posting", "thanks", "for", "calling",
        "and", "of", "to", "a", "in", "is", "on", "with"};
    return words[Below(sizeof words / sizeof *words)];
  }

  void PlainRound(std::string& out) {
    for (int l = 0; l < 24; ++l) {
      if (Below(8) == 0) {  // an empty line now and then
        out += "\r\n";
        continue;
      }
      const size_t width = 30 + Below(49);
      std::string line = Below(5) == 0 ? "  " : "";
      while (line.size() < width) {
        line += Word();
        line += Below(9) == 0 ? ", " : " ";
      }
      if (Below(4) == 0) line += std::to_string(round_);
      line.resize(std::min<size_t>(line.size(), 79));
      out += line;
      out += "\r\n";
    }
  }

  // A colour code every word or two, foreground and background.
  void BraceRound(std::string& out) {
    static const char fg[] = "0123456789ABCDEF";
    for (int l = 0; l < 24; ++l) {
      std::string line;
      size_t shown = 0;
      const size_t width = 40 + Below(39);
      while (shown < width) {
        line += '{';
        if (Below(3) == 0) {
          line += 'G';
          line += static_cast<char>('0' + Below(9));
        } else {
          line += 'C';
          line += fg[Below(16)];
        }
        for (uint32_t w = 1 + Below(2); w > 0 && shown < width; --w) {
          const char* word = Word();
          line += word;
          line += ' ';
          shown += std::strlen(word) + 1;
        }
      }
      out += line;
      out += "\r\n";
    }
  }

  // An 80-column picture: CP437 shades and blocks, a colour change every few
  // cells, cursor-forward runs for the empty parts, the cursor saved and
  // restored; now and then a screen clear first and an over-long line.
  void AnsiRound(std::string& out) {
    static const unsigned char blocks[] = {0xDB, 0xDB, 0xDB, 0xB0, 0xB1, 0xB2, 0xDC, 0xDF,
                                           0xDD, 0xDE, 0xFE, 0x20};
    static const char* const colours[] = {"0;30", "0;31", "0;32", "0;33", "0;34", "0;35",
                                          "0;36", "0;37", "1;30", "1;31", "1;32", "1;33",
                                          "1;34", "1;35", "1;36", "1;37"};
    if (round_ % 8 == 1) out += "\x1b[2J\x1b[1;1H";
    for (int l = 0; l < 24; ++l) {
      std::string line = "\x1b[0m";
      // Over-long lines: pictures saved without line ends come as rows of
      // more than 80 columns, some beyond what one file line holds.
      const int columns = Below(10) == 0 ? 80 * (2 + static_cast<int>(Below(3))) : 80;
      int col = 0;
      if (l % 6 == 0) line += "\x1b[s";
      while (col < columns) {
        const uint32_t r = Below(16);
        if (r < 2) {  // skip a stretch of black
          const int skip = 1 + static_cast<int>(Below(12));
          line += "\x1b[" + std::to_string(skip) + "C";
          col += skip;
          continue;
        }
        if (r < 9) {
          line += "\x1b[";
          line += colours[Below(16)];
          if (Below(3) == 0) line += ";4" + std::to_string(Below(8));
          line += 'm';
        } else if (r < 11) {
          line += "\x1b[" + std::to_string(30 + Below(8)) + "m";
        }
        const int cells = 1 + static_cast<int>(Below(6));
        const unsigned char b = blocks[Below(sizeof blocks)];
        for (int k = 0; k < cells && col < columns; ++k, ++col) line += static_cast<char>(b);
      }
      if (l % 6 == 5) line += "\x1b[u\x1b[" + std::to_string(1 + l) + "B";
      out += line;
      out += "\r\n";
    }
  }

  // The old mix: plain text, brace colours, ANSI colours and moves, box
  // drawing, seven lines to a round.
  void MixedRound(std::string& out) {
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
    char line[256];
    for (const char* l : lines) {
      const int length = std::snprintf(line, sizeof line, l, round_ - 1);
      out.append(line, static_cast<size_t>(length)).append("\r\n");
    }
  }

  Kind kind_;
  uint32_t seed_;
  unsigned round_ = 0;
};

// Writes a bulletin of `bytes` bytes of the kind to `path`. With `pagingOff`
// its first line is "{NS", so the viewer runs through it without pausing.
inline bool WriteBulletin(const std::string& path, size_t bytes, bool pagingOff,
                          Kind kind = Kind::Mixed) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  BulletinMaker maker(kind);
  std::string chunk = pagingOff ? "{NS\r\n" : "";
  size_t written = 0;
  while (written < bytes) {
    maker.AppendRound(chunk);
    if (chunk.size() >= (64u << 10) || written + chunk.size() >= bytes) {
      if (written + chunk.size() > bytes) chunk.resize(bytes - written);
      written += std::fwrite(chunk.data(), 1, chunk.size(), f);
      chunk.clear();
    }
  }
  return std::fclose(f) == 0;
}

}  // namespace bench
