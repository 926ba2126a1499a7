// Code page 437 on a terminal: the UTF-8 (or plain ASCII) text a terminal is
// sent for each code. The table from codes to Unicode and back, which the
// DOS file layer shares, is console/codepage.h; its operations are named
// here too for the terminal's code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/codepage.h"

namespace pc::term {

using ::AppendUtf8;
using ::Cp437ToUnicode;
using ::UnicodeToCp437;

// The bytes that show `code` on a terminal: its UTF-8 form, or on a terminal
// that is not UTF-8 the nearest ASCII character (box drawing as + - | =,
// shades and blocks as #, accented letters without their accents).
const std::string& GlyphText(uint8_t code, bool utf8);

}  // namespace pc::term
