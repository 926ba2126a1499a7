// PCBoard's @ codes (kro --codes pcboard): "@X" and two hexadecimal digits,
// the attribute byte itself (background with its blink bit, then
// foreground: @X1F white on blue), @X00 saving the attribute and @XFF
// restoring it; and the action macros between two "@" that a viewer can
// carry out: @CLS@ the viewer's clear, @MORE@, @PAUSE@ and @WAIT@ its page
// break, @POFF@ and @PON@ the automatic pause off and on, @CLREOL@, @BEEP@,
// @POS:nn@; those of a caller's session (@AUTOMORE@, @QOFF@, @QON@,
// @HANGUP@, @DELAY:nn@) are swallowed. Anything else after an "@" is text.
// The readers of the one scan of a line (viewer/scan.h).
#include <array>
#include <cstdint>

#include "viewer/scan.h"

namespace {

using scan::LineCells;

// The attribute @X00 saved, for @XFF.
uint8_t g_savedAttr = 0x07;

// A hexadecimal digit's value, -1 for any other character (either case).
constexpr std::array<int8_t, 256> kHexDigits = [] {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (int k = 0; k < 10; ++k) t['0' + k] = static_cast<int8_t>(k);
  for (int k = 0; k < 6; ++k) t['A' + k] = t['a' + k] = static_cast<int8_t>(10 + k);
  return t;
}();

int Hex(char c) { return kHexDigits[static_cast<unsigned char>(c)]; }

// The colour code at position i ("@X" and two hexadecimal digits), carried
// out; the position after it, or i.
[[gnu::always_inline]] inline size_t ColourCodeAt(std::string_view line, size_t i) {
  if (i + 3 >= line.size() || line[i + 1] != 'X') return i;
  const int high = Hex(line[i + 2]), low = Hex(line[i + 3]);
  if ((high | low) < 0) return i;
  const auto attr = static_cast<uint8_t>(high << 4 | low);
  if (attr == 0x00) {
    g_savedAttr = CurrentAttr;
  } else if (attr == 0xFF) {
    CurrentAttr = g_savedAttr;
  } else {
    CurrentAttr = attr;
  }
  return i + 4;
}

enum class Action : uint8_t { Clear, PageBreak, PagingOff, PagingOn, ClearToEnd, Beep, Position, Nothing };
struct Macro {
  std::string_view name;  // between the two "@"; a ":" at its end takes a number before the closing "@"
  Action action;
};
constexpr Macro kMacros[] = {
    {"CLS", Action::Clear},          {"MORE", Action::PageBreak},   {"PAUSE", Action::PageBreak},
    {"WAIT", Action::PageBreak},     {"POFF", Action::PagingOff},   {"PON", Action::PagingOn},
    {"CLREOL", Action::ClearToEnd},  {"BEEP", Action::Beep},        {"POS:", Action::Position},
    {"AUTOMORE", Action::Nothing},   {"QOFF", Action::Nothing},     {"QON", Action::Nothing},
    {"HANGUP", Action::Nothing},     {"DELAY:", Action::Nothing},
};

struct MacroAt {
  const Macro* macro = nullptr;
  size_t last = 0;  // where its closing "@" lies
  int number = 0;   // of POS: and DELAY:
};

// The action macro that begins at the "@" of position i (upper case only,
// closed by an "@" on the same line).
MacroAt MacroAtPosition(std::string_view line, size_t i) {
  for (const Macro& m : kMacros) {
    const size_t from = i + 1, end = from + m.name.size();
    if (line.substr(from, m.name.size()) != m.name) continue;
    MacroAt found{&m, end, 0};
    if (m.name.back() == ':') {
      size_t k = end;
      while (k < line.size() && k < end + 3 && line[k] >= '0' && line[k] <= '9')
        found.number = found.number * 10 + (line[k++] - '0');
      if (k == end) continue;
      found.last = k;
    }
    if (found.last < line.size() && line[found.last] == '@') return found;
  }
  return {};
}

void Act(const MacroAt& m, std::string_view line) {
  switch (m.macro->action) {
    case Action::Clear:
      ClearWindow();
      CountLinesAfresh(0);
      break;
    case Action::PageBreak:
      LinesShown = 0;
      PageBreakPause(line);
      break;
    case Action::PagingOff: PagingOn = false; break;
    case Action::PagingOn: PagingOn = true; break;
    case Action::ClearToEnd: ClearToEol(); break;
    case Action::Beep: ConsoleWrite("\a"); break;
    case Action::Position:
      if (CursorX() < m.number) MoveCursor(m.number, CursorY());  // never back, never off the row
      break;
    case Action::Nothing: break;
  }
}

struct PcBoardCodes {
  static constexpr Dialect kDialect = Dialect::PcBoard;
  static constexpr bool kHasCodes = true;
  static constexpr unsigned char kIntroducer = '@';
  static constexpr SequenceForm kSequences = SequenceForm::Plain;

  [[gnu::always_inline]] static size_t CodeInRun(std::string_view line, size_t i) { return ColourCodeAt(line, i); }

  // The action macros, none of which shows a character, with no pause test
  // (as this board's two-letter codes); a colour code too, where no pause
  // is due.
  template <bool kWatched>
  static size_t BeforeThePauseTest(std::string_view line, size_t i, LineCells& pending) {
    if (const size_t after = scan::ColourCodeBeforeThePause<PcBoardCodes, kWatched>(line, i, pending); after != i)
      return after;
    const MacroAt m = MacroAtPosition(line, i);
    if (m.macro == nullptr) return i;
    scan::StoreCells<kWatched>(pending);
    if constexpr (kWatched) scan::Arrived(m.last, pending);
    Act(m, line);
    return m.last + 1;
  }

  // A colour code, or the "@" shown as text; the check hears of an "@X"
  // whose digits make no colour code.
  template <bool kWatched>
  static size_t AfterThePauseTest(std::string_view line, size_t i, LineCells& pending) {
    const size_t after = ColourCodeAt(line, i);
    if (after != i) {
      if constexpr (kWatched) scan::Arrived(i + 3, pending);
      return after;
    }
    if constexpr (kWatched) {
      if (Checking && i + 1 < line.size() && line[i + 1] == 'X') {
        const bool cut = i + 3 >= line.size() && (i + 2 >= line.size() || Hex(line[i + 2]) >= 0);
        if (cut) {
          CheckCode(i, line.substr(i), "is cut by the line's end: it is shown as text");
        } else {
          CheckCode(i, line.substr(i, 4), "is not a colour code (two hexadecimal digits): it is shown as text");
        }
      }
    }
    scan::ShowCharacter<kWatched>(line, i, pending);
    return i + 1;
  }
};

}  // namespace

void InterpretPcBoardLine(std::string_view line) { scan::InterpretWith<PcBoardCodes>(line); }

void PcBoardReset() { g_savedAttr = 0x07; }
