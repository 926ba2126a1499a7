// Code page 437 as the PC shows it: one 256-entry table from character code
// to Unicode, the UTF-8 (or plain ASCII) text a terminal is sent for each
// code, and the way back from a typed Unicode character to its code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pc::term {

// The Unicode character the PC shows for `code`: 0x01-0x1F and 0x7F their
// graphic glyphs, 0x00 and 0xFF a blank, 0x80-0xFE the standard mapping.
char32_t Cp437ToUnicode(uint8_t code);

// The code page 437 code of a typed character: ASCII as itself, and the
// characters of 0x80-0xFF (Ç ü ... ■, no-break space) mapped back. Nothing
// for characters the code page cannot show.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);

// The bytes that show `code` on a terminal: its UTF-8 form, or on a terminal
// that is not UTF-8 the nearest ASCII character (box drawing as + - | =,
// shades and blocks as #, accented letters without their accents).
const std::string& GlyphText(uint8_t code, bool utf8);

// Appends the UTF-8 form of `ch` to `out`.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace pc::term
