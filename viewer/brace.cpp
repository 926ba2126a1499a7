// The brace-code interpreter of the viewer: one scan of a bulletin line that
// yields its runs of text, its brace codes (colours, clears, line-count
// resets, paging off, forced pause) and its escape sequences, shows the text
// at the console cursor, acts on the codes, hands the sequences to the ANSI
// parser, and stops with the Continue/Stop prompt on the bottom row when a
// screenful of lines has been begun. While a modem paces the view or the
// check watches it, every one of them is handed to them before it is shown.
// Also Spaces, the blanks that paint over a prompt row.
#include <algorithm>
#include <array>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstring>

#include "console/bytescan.h"
#include "viewer/sequence.h"
#include "viewer/viewer.h"

namespace {

constexpr char kEsc = 27;

// LineBuffer is the line being shown when something may look at it: a line
// shown where it lies in the file's read buffer is copied there then.
void KeepLine(std::string_view line) {
  if (line.data() != LineBuffer.data()) LineBuffer.assign(line);
}

// The prompt row and the threshold row are the bottom row of the text window.
int PromptRow() { return TextWindow.Bottom; }

void DrawPausePrompt() {
  const int r = PromptRow();
  FastWrite(r, 1, Spaces(80), MakeAttr(14, 1));
  FastWrite(r, 14, "[", MakeAttr(15, 1));
  FastWrite(r, 15, "C", MakeAttr(10, 1));
  FastWrite(r, 16, "]", MakeAttr(15, 1));
  FastWrite(r, 17, "ontinue", MakeAttr(14, 1));
  FastWrite(r, 56, "[", MakeAttr(15, 1));
  FastWrite(r, 57, "S", MakeAttr(12, 1));
  FastWrite(r, 58, "]", MakeAttr(15, 1));
  FastWrite(r, 59, "top", MakeAttr(14, 1));
  WriteCentered(r, 20, 60, "\xAE PAUSED \xAF", MakeAttr(142, 1));
}

// Waits for C, S, Enter or Esc (any case); true means Stop. The keyboard
// only: the second byte of an extended key is tested like a character.
bool WaitForStop() {
  for (;;) {
    uint8_t b = ReadKeyByte();
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
    if (b == 'S' || b == 27) return true;
    if (b == 'C' || b == 13) return false;
  }
}

void BlankPrompt() { FastWrite(PromptRow(), 1, Spaces(80), MakeAttr(15, 0)); }

void AutomaticPause(std::string_view line) {
  KeepLine(line);
  LinesShown = 1;
  DrawPausePrompt();
  const bool stop = WaitForStop();
  BlankPrompt();
  if (stop) StopRequested = true;
}

void PageBreakPause(std::string_view line) {
  KeepLine(line);
  DrawPausePrompt();
  if (WaitForStop()) {
    BlankPrompt();
    StopRequested = true;
  } else {
    MoveCursor(CursorX(), CursorY() - 1);
    BlankPrompt();
  }
}

bool PauseDue() { return PagingOn && LinesShown >= PauseThreshold(); }

}  // namespace

std::string Spaces(int count) { return std::string(static_cast<size_t>(count & 0xFF), ' '); }

int PauseThreshold() { return TextWindow.Bottom - 1; }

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

// ---- the scan -------------------------------------------------------------------

namespace {

// Cells of the line shown but not stored yet: the characters of its runs of
// text, each with the attribute it is shown in (colour codes and colour
// sequences between them only change the attribute). They go to the console
// in one write before anything else uses the console (a control, a sequence
// that moves the cursor or clears, a two-letter code, a pause, a wait for
// the modem) and at the end of the line. Watched, each cell's position in
// the line is kept beside it, for the check.
struct LineCells {
  static constexpr size_t kMax = 256;
  uint8_t cells[2 * kMax];
  uint32_t at[kMax];
  size_t count = 0;
};

template <bool kWatched>
void Store(LineCells& pending) {
  if (pending.count == 0) return;
  if constexpr (kWatched) {
    if (Checking) CheckText(pending.at, pending.count, CursorX());
  }
  ConsoleWriteCells(pending.cells, pending.count);
  pending.count = 0;
}

// Watched, the bytes up to position i have arrived before what they make is
// shown (what was shown before them is on the screen while the modem waits).
void Arrived(size_t i, LineCells& pending) {
  if (ModemBaud == 0) return;
  Store<true>(pending);
  ModemTake(i);
}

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
      Arrived(std::min(i + 2, n - 1), pending);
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
      Arrived(i, pending);
      if (Checking) CheckDroppedBrace(i);
    }
  }
  return i + 1;
}

// The bytes that end a run of text: "{", ESC, and the controls a console
// write acts on (7, 8, 10, 13).
constexpr std::array<bool, 256> kEndsRun = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'{', '\x1b', '\a', '\b', '\n', '\r'}) t[c] = true;
  return t;
}();

// The bytes of a block that may end a run: "{", ESC and every byte below 14
// (the few of those that are shown are counted as text where they stand).
constexpr bytescan::StopSet kRunStops{.below = 14, .bytes = {'{', kEsc}, .count = 2};

// Collects the run of text that begins at position i into the pending cells
// in `attr`, and returns where it ends: at a byte of kEndsRun or the line's
// end. Where the processor has the instructions for it, sixteen bytes at a
// time: the block's cells are stored whole and counted up to the first "{",
// ESC or byte below 14 in it, so a short run costs no branch that depends
// on its length. The usual colour code or a whole sequence met there is
// carried out in place (a sequence that does more than colour stores the
// pending cells first; watched, the check sees it first) and the run goes
// on in the attribute then in force: inside a line only a two-letter code
// or a pause moves the pause test, and no sequence is pending in a run. The
// line's last bytes go one by one.
template <bool kWatched>
size_t CollectRun(std::string_view line, size_t i, uint8_t attr, LineCells& pending) {
  const size_t n = line.size();
  const auto* s = reinterpret_cast<const unsigned char*>(line.data());
  // The count is kept here, in a register, and handed back to `pending`
  // around every call that may store the cells.
  size_t count = pending.count;
  auto store = [&count, &pending] {
    pending.count = count;
    Store<kWatched>(pending);
    count = 0;
  };
  // Watched: the line positions of `k` cells from the one at i.
  auto mark = [&](size_t from, size_t i, size_t k) {
    if constexpr (kWatched) {
      for (size_t j = 0; j < k; ++j) pending.at[from + j] = static_cast<uint32_t>(i + j);
    }
  };
#if defined(__SSE2__)
  __m128i fill = AttrBlock(attr);
  while (i + 16 <= n) {
    if (count + 16 > LineCells::kMax) store();
    uint8_t* d = pending.cells + 2 * count;
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(c, fill));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi8(c, fill));
    if constexpr (kWatched) {
      const __m128i first = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(i)), _mm_setr_epi32(0, 1, 2, 3));
      for (int quarter = 0; quarter < 4; ++quarter)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pending.at + count + 4 * quarter),
                         _mm_add_epi32(first, _mm_set1_epi32(4 * quarter)));
    }
    const unsigned mask = bytescan::BlockStops<kRunStops>(c);
    if (mask == 0) {
      // A whole block of text: the next block's place does not wait for
      // this one's scan, so long runs go at the speed of the loads.
      count += 16;
      i += 16;
      continue;
    }
    const size_t k = static_cast<size_t>(std::countr_zero(mask));
    count += k;
    i += k;
    size_t after = i;
    if (s[i] == '{') {
      after = ColourCodeInRun(line, i);
    } else if (s[i] == kEsc) {
      const AnsiSequence q = ParseSequence(line.data(), i, n);
      if constexpr (kWatched) {
        if (Checking && q.complete && q.final != kEsc)
          CheckSequence(std::string_view(line.data() + i, q.last + 1 - i), q, i, q.last);
      }
      if (q.complete && q.control && q.final == 'm') {
        CurrentAttr = q.attr;  // the most common by far
        after = q.last + 1;
      } else if (q.complete && q.final != kEsc) {
        if (q.control) {
          store();
          ActOnSequence(q);
        }
        after = q.last + 1;
      }
    }
    if (after != i) {
      i = after;
      attr = CurrentAttr;
      fill = AttrBlock(attr);
      continue;
    }
    if (kEndsRun[s[i]]) break;
    ++count;  // a byte below 14 that is shown: its cell is stored
    ++i;
  }
  // The line's last bytes: the sixteen that end it, looked at from i on.
  if (n >= 16 && i < n && !kEndsRun[s[i]]) {
    const size_t k = bytescan::StopInLastBlock<kRunStops>(s, i, n) - i;
    if (count + k > LineCells::kMax) store();
    TextToCells(pending.cells + 2 * count, line.data() + i, k, attr);
    mark(count, i, k);
    count += k;
    i += k;
  }
#endif
  for (; i < n && !kEndsRun[s[i]]; ++i) {
    if (count == LineCells::kMax) store();
    pending.cells[2 * count] = s[i];
    pending.cells[2 * count + 1] = attr;
    mark(count, i, 1);
    ++count;
  }
  pending.count = count;
  return i;
}

// A run of text from position i. Watched, it goes as far as the modem has
// brought it (what came before is shown while the modem waits).
template <bool kWatched>
size_t TextRun(std::string_view line, size_t i, LineCells& pending) {
  size_t arrived = line.size();
  if constexpr (kWatched) {
    if (ModemBaud != 0) {
      Store<true>(pending);
      arrived = ModemTakeRun(i, line.size());
    }
  }
  return CollectRun<kWatched>(std::string_view(line.data(), arrived), i, CurrentAttr, pending);
}

// A complete sequence, its characters `text`, its ESC at position `begins`
// of the line (kBegunEarlier) and its final character at finalAt.
template <bool kWatched>
void CarryOut(const AnsiSequence& q, std::string_view text, size_t begins, size_t finalAt, LineCells& pending) {
  if constexpr (kWatched) {
    Arrived(finalAt, pending);
    if (Checking) CheckSequence(text, q, begins, finalAt);
  }
  if (q.control && q.final != 'm') Store<kWatched>(pending);
  AnsiExecute(q);
}

// The escape sequence that begins at the ESC of position i, or the rest of
// the one pending: carried out once its final character is in the line;
// otherwise what the line holds of it waits in AnsiBuffer. Returns the
// position after what it took.
template <bool kWatched>
size_t SequenceStep(std::string_view line, size_t i, LineCells& pending) {
  if (!AnsiBuffer.empty()) {
    AnsiSequence q;
    const size_t next = ContinueSequence(line, i, q);
    if (q.complete) CarryOut<kWatched>(q, AnsiBuffer, kBegunEarlier, next - 1, pending);
    return next;
  }
  const AnsiSequence q = ParseSequence(line.data(), i, line.size());
  if (!q.complete) {
    if constexpr (kWatched) {
      if (Checking) CheckSequenceBegins(i);
    }
    AnsiBuffer.assign(line.data() + i, q.last - i);
    return q.last;
  }
  CarryOut<kWatched>(q, std::string_view(line.data() + i, q.last + 1 - i), i, q.last, pending);
  return q.last + 1;
}

// A "{" at position i: a two-letter code, acted on with no pause test, or
// (no pause being due) the usual colour code. Returns the position after it;
// i, with nothing done, for anything else (ColourCodes after the pause
// test).
template <bool kWatched>
size_t CodeBeforeThePauseTest(std::string_view line, size_t i, LineCells& pending) {
  if (!PauseDue()) {
    if (const size_t after = OneColourCode(line, i); after != i) {
      if constexpr (kWatched) Arrived(i + 2, pending);
      return after;
    }
  }
  if (const TwoLetterCode* code = TwoLetterCodeAt(line, i)) {
    Store<kWatched>(pending);
    if constexpr (kWatched) Arrived(i + 2, pending);
    ActOnTwoLetterCode(*code, line);
    return i + 3;
  }
  return i;
}

// One scan of the line, as the rules give it position by position: at each
// position a two-letter code is acted on, or else the pause test is made and
// a colour code, a sequence or a character is taken. The work is done in
// bulk where the rules allow it: the characters of a run of text with no
// sequence pending are stored as cells in the attribute in force (the pause
// test, false at the run's start, cannot come true inside it), and a
// sequence complete in the line is carried out where it lies. A pause due
// at the next position too (a window of one or two rows) takes the line
// one position at a time. Watched, everything is handed to the modem and
// the check before it is shown.
template <bool kWatched>
[[gnu::noinline]] void ScanLine(std::string_view line) {
  const size_t n = line.size();
  LineCells pending;
  for (size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == '{') {
      if (const size_t after = CodeBeforeThePauseTest<kWatched>(line, i, pending); after != i) {
        i = after;
        continue;
      }
    }
    std::string_view view = line;  // what a step other than a brace code may take
    if (PauseDue()) [[unlikely]] {
      Store<kWatched>(pending);
      if constexpr (kWatched) Arrived(i, pending);
      if (Checking) CheckPause();
      AutomaticPause(line);
      if (PauseDue()) view = std::string_view(line.data(), i + 1);
    }
    if (c == '{') {
      i = ColourCodes<kWatched>(line, i, pending);
    } else if (!AnsiBuffer.empty() || c == kEsc) {
      i = SequenceStep<kWatched>(view, i, pending);
    } else if (kEndsRun[c]) {
      Store<kWatched>(pending);
      if constexpr (kWatched) {
        Arrived(i, pending);
        if (Checking) CheckControl(line, i);
      }
      ConsoleWrite(std::string_view(line.data() + i, 1));  // a control, written as it is
      ++i;
    } else {
      i = TextRun<kWatched>(view, i, pending);
    }
  }
  Store<kWatched>(pending);
}

}  // namespace

void InterpretLine() { InterpretLineView(LineBuffer); }

void InterpretLineView(std::string_view line) {
  if (ModemBaud != 0 || (Checking && !CheckingPausesOnly)) {
    ScanLine<true>(line);
  } else {
    ScanLine<false>(line);
  }
}
