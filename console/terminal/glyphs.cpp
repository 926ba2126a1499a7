// What a terminal is sent for each code page 437 code: its UTF-8 form (from
// the one table, console/codepage.cpp) or an ASCII stand-in.
#include "console/terminal/glyphs.h"

#include <array>

namespace pc::term {

namespace {

// ASCII stand-ins for 0x00-0x1F and 0x80-0xFF on a terminal that is not UTF-8.
constexpr char kAsciiLow[33] = " oo****.*o******><|!PS#|^v><L-^v";
constexpr char kAsciiHigh[129] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--?" "?!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";

struct Texts {
  std::array<std::string, 256> utf8, ascii;
  Texts() {
    for (int c = 0; c < 256; ++c) {
      AppendUtf8(utf8[c], Cp437ToUnicode(static_cast<uint8_t>(c)));
      char a = c < 32 ? kAsciiLow[c] : c < 127 ? static_cast<char>(c) : c == 127 ? '^' : kAsciiHigh[c - 128];
      ascii[c] = std::string(1, a);
    }
  }
};

const Texts& AllTexts() {
  static const Texts texts;
  return texts;
}

}  // namespace

const std::string& GlyphText(uint8_t code, bool utf8) {
  return utf8 ? AllTexts().utf8[code] : AllTexts().ascii[code];
}

}  // namespace pc::term
