// Pipe codes (kro --codes pipe), as the boards that use them write their
// display files: "|" and two decimal digits, 00-15 a foreground colour,
// 16-23 a background colour, 24-31 a background with the blink bit (a
// bright background under iCE colours), and Mystic's screen codes |CL (clear
// the screen), |PA (a pause) and |PO (no automatic pauses in this file).
// Anything else after a "|" is text. The readers of the one scan of a line
// (viewer/scan.h).
#include <array>
#include <cstdint>

#include "viewer/scan.h"

namespace {

using scan::LineCells;

// A colour code's effect on the attribute: the bits kept and added. A
// foreground keeps the background and the blink bit; a background (bits 4-7
// whole) keeps the foreground and its intensity, so |16-|23 also end
// blinking.
struct PipeColour {
  bool valid = false;
  uint8_t keep = 0, add = 0;
};
constexpr std::array<PipeColour, 100> kPipeColours = [] {
  std::array<PipeColour, 100> t{};
  for (int n = 0; n <= 15; ++n) t[static_cast<size_t>(n)] = {true, 0xF0, static_cast<uint8_t>(n)};
  for (int n = 16; n <= 31; ++n) t[static_cast<size_t>(n)] = {true, 0x0F, static_cast<uint8_t>((n - 16) << 4)};
  return t;
}();

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The colour code at position i ("|" and two digits that make one), carried
// out; the position after it, or i.
[[gnu::always_inline]] inline size_t ColourCodeAt(std::string_view line, size_t i) {
  if (i + 2 >= line.size() || !Digit(line[i + 1]) || !Digit(line[i + 2])) return i;
  const PipeColour& c = kPipeColours[static_cast<size_t>((line[i + 1] - '0') * 10 + (line[i + 2] - '0'))];
  if (!c.valid) return i;
  CurrentAttr = static_cast<uint8_t>((CurrentAttr & c.keep) | c.add);
  return i + 3;
}

// Mystic's screen codes, upper case only.
enum class ScreenCode : uint8_t { None, Clear, Pause, PagingOff };
ScreenCode ScreenCodeAt(std::string_view line, size_t i) {
  if (i + 2 >= line.size()) return ScreenCode::None;
  const char a = line[i + 1], b = line[i + 2];
  if (a == 'C' && b == 'L') return ScreenCode::Clear;
  if (a == 'P' && b == 'A') return ScreenCode::Pause;
  if (a == 'P' && b == 'O') return ScreenCode::PagingOff;
  return ScreenCode::None;
}

struct PipeCodes {
  static constexpr Dialect kDialect = Dialect::Pipe;
  static constexpr bool kHasCodes = true;
  static constexpr unsigned char kIntroducer = '|';
  static constexpr SequenceForm kSequences = SequenceForm::Plain;

  [[gnu::always_inline]] static size_t CodeInRun(std::string_view line, size_t i) { return ColourCodeAt(line, i); }

  // The screen codes, with no pause test (as this board's two-letter codes):
  // |CL clears and counts afresh, |PA is a page break, |PO turns the
  // automatic pause off. A colour code too, where no pause is due.
  template <bool kWatched>
  static size_t BeforeThePauseTest(std::string_view line, size_t i, LineCells& pending) {
    if (const size_t after = scan::ColourCodeBeforeThePause<PipeCodes, kWatched>(line, i, pending); after != i)
      return after;
    const ScreenCode code = ScreenCodeAt(line, i);
    if (code == ScreenCode::None) return i;
    scan::StoreCells<kWatched>(pending);
    if constexpr (kWatched) scan::Arrived(i + 2, pending);
    switch (code) {
      case ScreenCode::Clear:
        ClearWindow();
        CountLinesAfresh(0);
        break;
      case ScreenCode::Pause:
        LinesShown = 0;
        PageBreakPause(line);
        break;
      case ScreenCode::PagingOff: PagingOn = false; break;
      case ScreenCode::None: break;
    }
    return i + 3;
  }

  // A colour code, or the "|" shown as text; the check hears of a "|" and a
  // digit that make no colour code.
  template <bool kWatched>
  static size_t AfterThePauseTest(std::string_view line, size_t i, LineCells& pending) {
    const size_t after = ColourCodeAt(line, i);
    if (after != i) {
      if constexpr (kWatched) scan::Arrived(i + 2, pending);
      return after;
    }
    if constexpr (kWatched) {
      if (Checking && i + 1 < line.size() && Digit(line[i + 1])) {
        if (i + 2 >= line.size()) {
          CheckCode(i, line.substr(i), "is cut by the line's end: it is shown as text");
        } else {
          CheckCode(i, line.substr(i, 3), "is not a colour code (|00 to |31): it is shown as text");
        }
      }
    }
    scan::ShowCharacter<kWatched>(line, i, pending);
    return i + 1;
  }
};

}  // namespace

void InterpretPipeLine(std::string_view line) { scan::InterpretWith<PipeCodes>(line); }
