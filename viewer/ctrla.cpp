// Ctrl-A codes (kro --codes ctrl-a): a Ctrl-A (byte 1) and one character,
// in either case. A letter K R G Y B M C W sets the foreground colour
// (keeping its intensity, the blink bit and the background), a digit 0-7 the
// background (in ANSI's order: 1 red, 4 blue), H high intensity, I and E the
// blink bit (E's bright background, the same bit under iCE colours), N
// normal, "-" and "_" normal only where something beyond a dull foreground
// on black is set; L clears the screen (the viewer's clear), P is the pause
// (its page break), Q starts the line count afresh; ">" clears to the end of
// the row, "<" moves left, "[" and "]" are a carriage return and a line
// feed, "'" homes the cursor, A shows a Ctrl-A, and a byte above 127 moves
// that many columns less 127 to the right. Every other code (delays, the
// clock, a caller's levels) shows nothing: a viewer shows the whole text.
// The readers of the one scan of a line (viewer/scan.h).
#include <algorithm>
#include <array>
#include <cstdint>

#include "viewer/scan.h"

namespace {

using scan::LineCells;

constexpr char kCtrlA = 1;

// What an operand does to the attribute: `valid` for the colour codes; the
// bits kept and added, or (resetUnless != 0) light grey on black where any
// of those bits is set.
struct ColourOperand {
  bool valid = false;
  uint8_t keep = 0, add = 0, resetWhere = 0;
};
constexpr std::array<ColourOperand, 256> kColourOperands = [] {
  std::array<ColourOperand, 256> t{};
  auto both = [&t](char c, ColourOperand e) {
    t[static_cast<unsigned char>(c)] = e;
    if (c >= 'A' && c <= 'Z') t[static_cast<unsigned char>(c - 'A' + 'a')] = e;
  };
  constexpr std::string_view kForegrounds = "KBGCRMYW";  // PC colours 0-7
  for (size_t k = 0; k < kForegrounds.size(); ++k) both(kForegrounds[k], {true, 0xF8, static_cast<uint8_t>(k)});
  for (size_t k = 0; k < 8; ++k)
    both(static_cast<char>('0' + k), {true, 0x8F, static_cast<uint8_t>((AnsiColorMap[k] - '0') << 4)});
  both('H', {true, 0xFF, 0x08});
  both('I', {true, 0xFF, 0x80});
  both('E', {true, 0xFF, 0x80});
  both('N', {true, 0x00, 0x07});
  both('-', {true, 0xFF, 0x00, 0xF8});  // bright, blink or a background set
  both('_', {true, 0xFF, 0x00, 0xF0});  // blink or a background set
  return t;
}();

// The colour code at position i, carried out; the position after it, or i.
[[gnu::always_inline]] inline size_t ColourCodeAt(std::string_view line, size_t i) {
  if (i + 1 >= line.size()) return i;
  const ColourOperand& e = kColourOperands[static_cast<unsigned char>(line[i + 1])];
  if (!e.valid) return i;
  if (e.resetWhere != 0) {
    if ((CurrentAttr & e.resetWhere) != 0) CurrentAttr = 0x07;
  } else {
    CurrentAttr = static_cast<uint8_t>((CurrentAttr & e.keep) | e.add);
  }
  return i + 2;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The operands that only do nothing here: the delays, push, the clock
// (there is none in a bulletin), synchronise, the end of the text, the clear
// to the screen's end, and those that hide text from callers below a level
// or without a flag (a sysop sees it all).
bool Silent(char operand) {
  const auto u = static_cast<unsigned char>(operand);
  if (u >= 1 && u <= 26) return true;  // Ctrl-A Ctrl-A .. Ctrl-Z: flags
  return std::string_view(",;.+DTSZJ!@#$%^&*()").find(Upper(operand)) != std::string_view::npos;
}

struct CtrlACodes {
  static constexpr Dialect kDialect = Dialect::CtrlA;
  static constexpr bool kHasCodes = true;
  static constexpr unsigned char kIntroducer = kCtrlA;
  static constexpr SequenceForm kSequences = SequenceForm::Plain;

  [[gnu::always_inline]] static size_t CodeInRun(std::string_view line, size_t i) { return ColourCodeAt(line, i); }

  // The screen and paging codes, with no pause test (as this board's
  // two-letter codes); a colour code too, where no pause is due.
  template <bool kWatched>
  static size_t BeforeThePauseTest(std::string_view line, size_t i, LineCells& pending) {
    if (const size_t after = scan::ColourCodeBeforeThePause<CtrlACodes, kWatched>(line, i, pending); after != i)
      return after;
    if (i + 1 >= line.size()) return i;
    const char operand = Upper(line[i + 1]);
    if (operand != 'L' && operand != 'P' && operand != 'Q') return i;
    scan::StoreCells<kWatched>(pending);
    if constexpr (kWatched) scan::Arrived(i + 1, pending);
    if (operand == 'L') ClearWindow();
    CountLinesAfresh(0);
    if (operand == 'P') PageBreakPause(line);
    return i + 2;
  }

  // A colour code, a code that moves the cursor or shows a Ctrl-A, or one
  // that shows nothing; a Ctrl-A at the line's end, or with an operand that
  // has no meaning, is dropped (the check hears of both).
  template <bool kWatched>
  static size_t AfterThePauseTest(std::string_view line, size_t i, LineCells& pending) {
    if (const size_t after = ColourCodeAt(line, i); after != i) {
      if constexpr (kWatched) scan::Arrived(i + 1, pending);
      return after;
    }
    if (i + 1 >= line.size()) {
      if constexpr (kWatched) {
        scan::Arrived(i, pending);
        if (Checking) CheckCode(i, "^A", "at the end of the line has no code character: it is dropped");
      }
      return i + 1;
    }
    const char operand = line[i + 1];
    if constexpr (kWatched) scan::Arrived(i + 1, pending);
    if (Upper(operand) == 'A') {
      scan::ShowCharacter<kWatched>(line, i, pending);  // the Ctrl-A itself, shown
      return i + 2;
    }
    const auto u = static_cast<unsigned char>(operand);
    const std::string_view moves = "<>[]'";
    if (u > 127 || moves.find(operand) != std::string_view::npos) {
      scan::StoreCells<kWatched>(pending);
      const int right = TextWindow.Right - TextWindow.Left + 1;
      switch (operand) {
        case '<': MoveCursor(CursorX() - 1, CursorY()); break;
        case '>': ClearToEol(); break;
        case '[': ConsoleWrite("\r"); break;
        case ']': ConsoleWrite("\n"); break;
        case '\'': MoveCursor(1, 1); break;
        default: MoveCursor(std::min(CursorX() + (u - 127), right), CursorY()); break;
      }
      return i + 2;
    }
    if constexpr (kWatched) {
      if (Checking && !Silent(operand)) {
        const char code[3] = {'^', 'A', operand};
        CheckCode(i, std::string_view(code, 3), "is not a Ctrl-A code: it is dropped");
      }
    }
    return i + 2;
  }
};

}  // namespace

void InterpretCtrlALine(std::string_view line) { scan::InterpretWith<CtrlACodes>(line); }
