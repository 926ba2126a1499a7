// Code page 437, the PC's character set, and its way to Unicode and back:
// the one table of the system. The terminal shows each cell through it; the
// DOS file layer turns the characters typed on the PC screen into the
// host's UTF-8 names with it, and host names back for the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The Unicode character the PC shows for `code`: 0x01-0x1F and 0x7F their
// graphic glyphs, 0x00 and 0xFF a blank, 0x80-0xFE the standard mapping.
char32_t Cp437ToUnicode(uint8_t code);

// The code page 437 code of a typed character: ASCII as itself, and the
// characters of 0x80-0xFF (Ç ü ... ■, no-break space) mapped back. Nothing
// for characters the code page cannot show.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);

// Appends the UTF-8 form of `ch` to `out`.
void AppendUtf8(std::string& out, char32_t ch);

// The character a code stands for in a host name: ASCII and control codes
// as themselves, 0x80-0xFE as the PC shows them, 0xFF the no-break space.
char32_t HostCharOfCp437(uint8_t code);
// Text typed on the PC screen (code page 437) in the host's UTF-8.
std::string Cp437ToHostText(std::string_view text);
// The UTF-8 character at `at`: its length, with the character in `ch`; 0
// where the bytes are no UTF-8 character.
size_t Utf8CharAt(std::string_view text, size_t at, char32_t& ch);
// Host text (UTF-8) for the PC screen: each character in code page 437, "?"
// for one the code page cannot show and for each byte that is no UTF-8.
std::string HostTextToCp437(std::string_view text);
