// The brace-code interpreter of the viewer, this board's own dialect: its
// codes (colours, clears, line-count resets, paging off, forced pause) as
// the readers of the one scan of a line (viewer/scan.h), which yields the
// line's runs of text and escape sequences and makes the automatic pause.
// A brace code inside an escape sequence is acted on, and the sequence goes
// on after it.
#include <algorithm>
#include <array>
#include <cstdint>

#include "viewer/scan.h"

// ---- the codes ------------------------------------------------------------------

namespace {

// The colour of each code character after "{C", -1 where it is not valid:
// one lookup, as bulletins mix digits and letters at random.
constexpr std::array<int8_t, 256> kForegroundCodes = [] {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (int k = 0; k <= 9; ++k) t['0' + k] = static_cast<int8_t>(k);
  for (int k = 0; k < 6; ++k) t['A' + k] = static_cast<int8_t>(10 + k);
  return t;
}();

// The code characters after "{G": the background, -1 where not valid.
constexpr std::array<int8_t, 256> kBackgroundCodes = [] {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (int k = 0; k <= 8; ++k) t['0' + k] = static_cast<int8_t>(k);
  return t;
}();

// The codes of a "{" and two letters, in the order they are tested, each
// with what it does: to LinesShown, then to the screen, to the paging, and
// the "{PB" pause.
enum class LineCount : uint8_t { Kept, Zero, OneLess };
struct TwoLetterCode {
  char first, second;
  LineCount lines;
  bool clears, pagingOff, pauses;
};
constexpr TwoLetterCode kTwoLetterCodes[] = {
    {'N', 'S', LineCount::Kept, false, true, false},   // no automatic pause for the rest of the file
    {'C', 'S', LineCount::Zero, false, false, false},  // the count starts again; the screen stays
    {'2', 'J', LineCount::Zero, true, false, false},
    {'S', 'O', LineCount::OneLess, true, false, false},
    {'S', 'N', LineCount::OneLess, true, false, false},
    {'P', 'B', LineCount::Zero, false, false, true},   // a pause whatever PagingOn says
};

// A colour code with a valid code character is never one of them, so the
// scan may take the usual colour codes first.
constexpr bool TwoLetterCodesAreNoColourCodes() {
  for (const TwoLetterCode& c : kTwoLetterCodes) {
    const auto second = static_cast<unsigned char>(c.second);
    if ((c.first == 'C' && kForegroundCodes[second] >= 0) || (c.first == 'G' && kBackgroundCodes[second] >= 0))
      return false;
  }
  return true;
}
static_assert(TwoLetterCodesAreNoColourCodes());

// The two-letter code that begins at the "{" of position i, or nullptr.
const TwoLetterCode* TwoLetterCodeAt(std::string_view line, size_t i) {
  if (i + 2 >= line.size()) return nullptr;
  for (const TwoLetterCode& c : kTwoLetterCodes)
    if (line[i + 1] == c.first && line[i + 2] == c.second) return &c;
  return nullptr;
}

void ActOnTwoLetterCode(const TwoLetterCode& code, std::string_view line) {
  if (code.lines == LineCount::Zero) LinesShown = 0;
  if (code.lines == LineCount::OneLess) LinesShown = static_cast<int16_t>(LinesShown - 1);
  if (code.clears) ClearWindow();
  if (code.pagingOff) PagingOn = false;
  if (code.pauses) PageBreakPause(line);
}

// What the usual colour code does, by its letter ("{C" 0, "{G" 1) and code
// character: the brace colour it sets and the attribute bits it keeps and
// adds. `valid` is false for a code character that is not valid and for
// "{" (which may begin a "{G" right after): ColourCodes takes those.
struct alignas(8) ColourEffect {
  bool valid;
  uint8_t keep, add;                 // the attribute's bits
  uint8_t keepF, setF, keepB, setB;  // the brace colours': one set, the other kept
};
constexpr std::array<std::array<ColourEffect, 256>, 2> kColourEffects = [] {
  std::array<std::array<ColourEffect, 256>, 2> t{};
  for (int code = 0; code < 256; ++code) {
    if (const int f = kForegroundCodes[static_cast<size_t>(code)]; f >= 0)
      t[0][static_cast<size_t>(code)] = {true, 0x70, static_cast<uint8_t>(f), 0, static_cast<uint8_t>(f), 0xFF, 0};
    if (const int b = kBackgroundCodes[static_cast<size_t>(code)]; b >= 0)
      t[1][static_cast<size_t>(code)] = {true, 0x8F, static_cast<uint8_t>((b & 7) << 4), 0xFF, 0, 0,
                                         static_cast<uint8_t>(b)};
  }
  return t;
}();

// The usual colour code at position i: "{C" or "{G" with a valid code
// character, as SetBraceForeground or SetBraceBackground take it, with no
// branch on which of the two it is (bulletins mix them at random): a table
// gives the effect, and the brace colour it sets is masked in. Returns the
// position after it; i, with nothing done, for anything else.
[[gnu::always_inline]] inline size_t ColourCodeInRun(std::string_view line, size_t i) {
  if (i + 2 >= line.size()) return i;
  const auto letter = static_cast<unsigned char>(line[i + 1]);
  if ((letter | 4) != 'G') return i;  // "C" and "G" differ in that bit alone
  const ColourEffect& e = kColourEffects[(letter >> 2) & 1][static_cast<unsigned char>(line[i + 2])];
  if (!e.valid) return i;
  BraceForeground = static_cast<uint16_t>((BraceForeground & e.keepF) | e.setF);
  BraceBackground = static_cast<uint16_t>((BraceBackground & e.keepB) | e.setB);
  CurrentAttr = static_cast<uint8_t>((CurrentAttr & e.keep) | e.add);
  return i + 3;
}

// The same for the line's dispatch, where it is met seldom.
[[gnu::noinline]] size_t OneColourCode(std::string_view line, size_t i) { return ColourCodeInRun(line, i); }

}  // namespace

void SetBraceForeground(char code) {
  const int value = kForegroundCodes[static_cast<unsigned char>(code)];
  if (value >= 0) BraceForeground = static_cast<uint16_t>(value);
  SetForeground(BraceForeground);
}

void SetBraceBackground(char code) {
  const int value = kBackgroundCodes[static_cast<unsigned char>(code)];
  if (value >= 0) BraceBackground = static_cast<uint16_t>(value);
  SetBackground(BraceBackground);
}

// ---- the readers of the scan ------------------------------------------------------

namespace {

using scan::LineCells;

// A "{" that begins no two-letter code at position i: "{C" and its code
// character, then "{G" and its own, from where that left i; a "{" that
// begins neither is dropped. Returns the position after what it consumed.
template <bool kWatched>
size_t ColourCodes(std::string_view line, size_t i, LineCells& pending) {
  const size_t n = line.size();
  // A code character missing at the end of the line reads as 0, which is not
  // a valid code character.
  auto at = [&](size_t k) { return k < n ? line[k] : '\0'; };
  auto watch = [&](char letter) {
    if constexpr (kWatched) {
      scan::Arrived(std::min(i + 2, n - 1), pending);
      const int8_t* codes = letter == 'C' ? kForegroundCodes.data() : kBackgroundCodes.data();
      if (Checking && codes[static_cast<unsigned char>(at(i + 2))] < 0) CheckColourCode(line, i);
    }
  };
  const size_t from = i;
  if (at(i + 1) == 'C') {
    watch('C');
    i += 2;
    SetBraceForeground(at(i));
  }
  if (at(i) == '{' && at(i + 1) == 'G') {
    watch('G');
    i += 2;
    SetBraceBackground(at(i));
  }
  if constexpr (kWatched) {
    if (i == from) {
      scan::Arrived(i, pending);
      if (Checking) CheckDroppedBrace(i);
    }
  }
  return i + 1;
}

// A "{" at position i: a two-letter code, acted on with no pause test, or
// (no pause being due) the usual colour code. Returns the position after it;
// i, with nothing done, for anything else (ColourCodes after the pause
// test).
template <bool kWatched>
size_t CodeBeforeThePauseTest(std::string_view line, size_t i, LineCells& pending) {
  if (!PauseDue()) {
    if (const size_t after = OneColourCode(line, i); after != i) {
      if constexpr (kWatched) scan::Arrived(i + 2, pending);
      return after;
    }
  }
  if (const TwoLetterCode* code = TwoLetterCodeAt(line, i)) {
    scan::StoreCells<kWatched>(pending);
    if constexpr (kWatched) scan::Arrived(i + 2, pending);
    ActOnTwoLetterCode(*code, line);
    return i + 3;
  }
  return i;
}

struct BraceCodes {
  static constexpr Dialect kDialect = Dialect::Brace;
  static constexpr bool kHasCodes = true;
  static constexpr unsigned char kIntroducer = '{';
  static constexpr SequenceForm kSequences = SequenceForm::Brace;
  [[gnu::always_inline]] static size_t CodeInRun(std::string_view line, size_t i) {
    return ColourCodeInRun(line, i);
  }
  template <bool kWatched>
  static size_t BeforeThePauseTest(std::string_view line, size_t i, LineCells& pending) {
    return CodeBeforeThePauseTest<kWatched>(line, i, pending);
  }
  template <bool kWatched>
  static size_t AfterThePauseTest(std::string_view line, size_t i, LineCells& pending) {
    return ColourCodes<kWatched>(line, i, pending);
  }
};

}  // namespace

void InterpretLine() { InterpretLineView(LineBuffer); }

void InterpretBraceLine(std::string_view line) { scan::InterpretWith<BraceCodes>(line); }
