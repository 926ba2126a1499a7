// The ANSI escape interpreter of the viewer: characters are written at the
// console cursor, or collected from an ESC on into AnsiBuffer until the
// sequence's final character arrives; then the sequence is carried out on the
// console. Known (ECMA-48 control sequences): cursor up, down, right, left
// and position, erase display (whole screen only), erase to end of line, and
// select graphic rendition. Everything else is swallowed.
#include <array>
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

uint8_t MappedColour(int ansiColour) {
  return static_cast<uint8_t>(AnsiColorMap[static_cast<size_t>(ansiColour)] - '0');
}

void SelectGraphicRendition(const std::array<int16_t, kMaxParams + 1>& p, size_t count) {
  if (count == 0) count = 1;  // no parameter acts as one 0 (p[1] is 0)
  for (size_t i = 1; i <= count; ++i) {
    const int v = p[i];
    uint8_t a = CurrentAttr;
    if (v == 0) {
      a = 0x07;
    } else if (v == 1) {
      a |= 0x08;
    } else if (v == 5) {
      a |= 0x80;
    } else if (v == 7) {
      a = static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a & 0x70) >> 4));
    } else if (v == 8) {
      a = 0x00;
    } else if (v >= 30 && v <= 37) {
      a = static_cast<uint8_t>((a & 0xF8) | MappedColour(v - 30));
    } else if (v >= 40 && v <= 47) {
      a = static_cast<uint8_t>((a & 0x8F) | (MappedColour(v - 40) << 4));
    }
    CurrentAttr = a;
  }
}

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
  const bool collecting = ((c >= '0' && c <= '9') || c == '[' || c == ';') &&
                          AnsiBuffer[1] == '[' && AnsiBuffer.size() <= kCollectLimit;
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
  AnsiBuffer.clear();
}
