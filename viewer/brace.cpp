// The brace-code interpreter of the viewer: walks one bulletin line, acts on
// its brace codes (colours, clears, line-count resets, paging off, forced
// pause), hands every other character to the ANSI interpreter, and stops with
// the Continue/Stop prompt on the bottom row when a screenful of lines has
// been begun. Also Spaces, the blanks that paint over a prompt row.
#include <algorithm>
#include <array>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstring>

#include "console/bytescan.h"
#include "viewer/viewer.h"

namespace {

constexpr char kEsc = 27;

// The line the fast scan is showing, where it lies in the file's read
// buffer: LineBuffer is filled from it only when something may look at it,
// at a pause and when the file has been shown (LineBufferFromView).
std::string_view g_line;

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

void AutomaticPause() {
  LineBufferFromView();
  if (Checking) CheckPause();
  LinesShown = 1;
  DrawPausePrompt();
  const bool stop = WaitForStop();
  BlankPrompt();
  if (stop) StopRequested = true;
}

void PageBreakPause() {
  LineBufferFromView();
  DrawPausePrompt();
  if (WaitForStop()) {
    BlankPrompt();
    StopRequested = true;
  } else {
    MoveCursor(CursorX(), CursorY() - 1);
    BlankPrompt();
  }
}

// Which two-letter code begins at the "{" of position i, or -1: 0 "{NS",
// 1 "{CS", 2 "{2J", 3 "{SO", 4 "{SN", 5 "{PB".
int TwoLetterCodeAt(std::string_view line, size_t i) {
  if (i + 2 >= line.size()) return -1;
  const char b = line[i + 2];
  switch (line[i + 1]) {
    case 'N': return b == 'S' ? 0 : -1;
    case 'C': return b == 'S' ? 1 : -1;
    case '2': return b == 'J' ? 2 : -1;
    case 'S': return b == 'O' ? 3 : b == 'N' ? 4 : -1;
    case 'P': return b == 'B' ? 5 : -1;
    default: return -1;
  }
}

// Acts on two-letter code number `code`.
void ActOnTwoLetterCode(int code) {
  switch (code) {
    case 0: PagingOn = false; break;
    case 1: LinesShown = 0; break;
    case 2:
      LinesShown = 0;
      ClearWindow();
      break;
    case 3:
    case 4:
      LinesShown = static_cast<int16_t>(LinesShown - 1);
      ClearWindow();
      break;
    default:
      LinesShown = 0;
      PageBreakPause();
      break;
  }
}

}  // namespace

void LineBufferFromView() {
  if (g_line.data() != LineBuffer.data()) LineBuffer.assign(g_line);
  g_line = LineBuffer;
}

std::string Spaces(int count) { return std::string(static_cast<size_t>(count & 0xFF), ' '); }

int PauseThreshold() { return TextWindow.Bottom - 1; }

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

bool ByCharOnly = false;

namespace {

bool PauseDue() { return PagingOn && LinesShown >= PauseThreshold(); }

// A "{" that begins no two-letter code at position i: "{C" and its code
// character, then "{G" and its own, from where that left i; a "{" that
// begins neither is dropped. Leaves i at the last position consumed.
void ColourCodes(std::string_view line, size_t& i) {
  const size_t n = line.size();
  // A code character missing at the end of the line reads as 0, which is not
  // a valid code character.
  auto at = [&](size_t k) { return k < n ? line[k] : '\0'; };
  if (at(i + 1) == 'C') {
    i += 2;
    SetBraceForeground(at(i));
  }
  if (at(i) == '{' && at(i + 1) == 'G') {
    i += 2;
    SetBraceBackground(at(i));
  }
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
// character, as ColourCodes would take it (SetForeground of a value below 16
// or SetBackground), with no branch on which of the two it is (bulletins mix
// them at random): a table gives the effect, and the brace colour it sets
// are masked in. Returns the position after it; i, with nothing done, for
// anything else.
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

// What one position of the scan was.
enum class Step { Feed, TwoLetterCode, Brace };

// One position of the scan as the rules give it, up to AnsiFeed: a
// two-letter code, or the pause test and then either a colour code (or a
// dropped "{") or a character for AnsiFeed. Feed when line[i] is that
// character; otherwise i is left at the last position consumed.
Step BraceStep(std::string_view line, size_t& i) {
  if (line[i] == '{') {
    if (const int code = TwoLetterCodeAt(line, i); code >= 0) {
      ActOnTwoLetterCode(code);
      i += 2;
      return Step::TwoLetterCode;
    }
  }
  if (PauseDue()) AutomaticPause();
  if (line[i] != '{') return Step::Feed;
  ColourCodes(line, i);
  return Step::Brace;
}

// Cells the fast scan has shown but not stored yet: the characters of the
// line's runs of text, each with the attribute it is shown in (colour codes
// and colour sequences between them only change the attribute). They go to
// the console in one write before anything else uses the console (a
// control, a sequence that moves the cursor or clears, a two-letter code, a
// pause) and at the end of the line.
struct PendingCells {
  static constexpr size_t kMax = 256;
  uint8_t cells[2 * kMax];
  size_t count = 0;
};
PendingCells g_pending;

void StorePending() {
  if (g_pending.count == 0) return;
  ConsoleWriteCells(g_pending.cells, g_pending.count);
  g_pending.count = 0;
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
// on its length. The usual colour code or short sequence met there is
// carried out in place (a sequence that does more than colour stores the
// pending cells first) and the run goes on in the attribute then in force:
// inside a line only a two-letter code or a pause moves the pause test, and
// no sequence is pending in a run. The line's last bytes go one by one.
size_t CollectRun(std::string_view line, size_t i, uint8_t attr) {
  const size_t n = line.size();
  const auto* s = reinterpret_cast<const unsigned char*>(line.data());
  // The count is kept here, in a register, and handed back to g_pending
  // around every call that may store the cells.
  size_t count = g_pending.count;
  auto store = [&count] {
    g_pending.count = count;
    StorePending();
    count = 0;
  };
#if defined(__SSE2__)
  __m128i fill = AttrBlock(attr);
  while (i + 16 <= n) {
    if (count + 16 > PendingCells::kMax) store();
    uint8_t* d = g_pending.cells + 2 * count;
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(c, fill));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi8(c, fill));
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
      g_pending.count = count;
      after = ShortSequenceAt(line, i, StorePending);
      count = g_pending.count;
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
    if (count + k > PendingCells::kMax) store();
    TextToCells(g_pending.cells + 2 * count, line.data() + i, k, attr);
    count += k;
    i += k;
  }
#endif
  for (; i < n && !kEndsRun[s[i]]; ++i) {
    if (count == PendingCells::kMax) store();
    g_pending.cells[2 * count] = s[i];
    g_pending.cells[2 * count + 1] = attr;
    ++count;
  }
  g_pending.count = count;
  return i;
}

// The same screens as the scan by character, with the work done in bulk
// where the rules allow it: the characters of a run of text with no
// sequence pending are the cells AnsiFeed would write one by one (and the
// pause test, false at the run's start, cannot come true inside it); a
// complete sequence is carried out where it lies in the line. A pending
// sequence and a due pause take the exact step.
[[gnu::noinline]] void InterpretLineFast(std::string_view line) {
  g_line = line;
  const size_t n = line.size();
  g_pending.count = 0;
  for (size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (!AnsiBuffer.empty() || PauseDue()) {
      StorePending();
      if (BraceStep(line, i) == Step::Feed) AnsiFeed(line[i]);
      ++i;
    } else if (c == '{') {
      if (const size_t after = OneColourCode(line, i); after != i) {
        i = after;  // the usual colour code, done
      } else if (const int code = TwoLetterCodeAt(line, i); code >= 0) {
        StorePending();
        ActOnTwoLetterCode(code);
        i += 3;
      } else {
        ColourCodes(line, i);
        ++i;
      }
    } else if (c == kEsc) {
      if (const size_t after = ShortSequenceAt(line, i, StorePending); after != i) {
        i = after;
      } else {
        i = AnsiSequenceAt(line, i, StorePending);
      }
    } else if (kEndsRun[c]) {
      StorePending();
      AnsiFeed(line[i++]);  // a control, written as it is
    } else {
      i = CollectRun(line, i, CurrentAttr);
    }
  }
  StorePending();
}

}  // namespace

// The scan exactly as the rules give it, position by position, every
// character outside a brace code handed to AnsiFeed on its own; the modem
// and the check watch each position.
void InterpretLineByChar() {
  std::string_view line = LineBuffer;
  g_line = line;
  for (size_t i = 0; i < line.size(); ++i) {
    if (ModemBaud != 0) ModemTake(i);
    const size_t from = i;
    switch (BraceStep(line, i)) {
      case Step::Feed:
        if (Checking) CheckFeed(i);
        AnsiFeed(line[i]);
        break;
      case Step::Brace:
        if (Checking) CheckBrace(from, i);
        break;
      case Step::TwoLetterCode: break;
    }
  }
}

void InterpretLine() { InterpretLineView(LineBuffer); }

void InterpretLineView(std::string_view line) {
  if (ByCharOnly) {
    if (line.data() != LineBuffer.data()) LineBuffer.assign(line);
    InterpretLineByChar();
  } else {
    InterpretLineFast(line);
  }
}


