// The one scan of a bulletin line, the same for every dialect: it yields the
// line's runs of text (stored as cells a block at a time), its escape
// sequences (read by the one parser, viewer/sequence.h) and, where the
// dialect has them, its codes, which the dialect's interpreter reads and
// acts on; it makes the paging rule's automatic pause. While a modem paces
// the view or the check watches it, everything is handed to them before it
// is shown (the same scan, compiled watched).
//
// A dialect is a record of its readers, the template parameter `Codes`:
//   kDialect                 its row of kDialects (a stream's rows begun by
//                            wraps count as lines begun)
//   kHasCodes, kIntroducer   whether it has codes, and the byte each begins with
//   kSequences               how its escape sequences are read
//   CodeInRun(line, i)       the common colour code at i, met inside a run of
//                            text where no pause is due: carried out, the
//                            position after it returned; i, untouched, for
//                            anything else (which ends the run)
//   BeforeThePauseTest<kWatched>(line, i, pending)
//                            at an introducer: a code that is acted on with
//                            no pause test (paging, clears, page breaks; where
//                            no pause is due, CodeInRun's codes too); the
//                            position after it, or i
//   AfterThePauseTest<kWatched>(line, i, pending)
//                            at an introducer, after the pause test: any other
//                            code, or the introducer shown or dropped as the
//                            dialect says; the position after what it took
// The scan guarantees the dialect: nothing is pending in a sequence where a
// code is read, unless the dialect reads sequences the brace way (a code
// acted on inside one); the pending cells are stored before anything but a
// colour change uses the console, when the reader calls StoreCells.
#pragma once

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

namespace scan {

constexpr char kEsc = 27;

// Cells of the line shown but not stored yet: the characters of its runs of
// text, each with the attribute it is shown in (colour codes and colour
// sequences between them only change the attribute). They go to the console
// in one write before anything else uses the console (a control, a sequence
// that moves the cursor or clears, a code that does more than colour, a
// pause, a wait for the modem) and at the end of the line. Watched, each
// cell's position in the line is kept beside it, for the check.
struct LineCells {
  static constexpr size_t kMax = 256;
  uint8_t cells[2 * kMax];
  uint32_t at[kMax];
  size_t count = 0;
};

// The cells the cursor's row takes before a wrap: from the cursor to the
// text window's right edge (one where the cursor stands past it).
inline int RowRoom() { return std::max(1, TextWindow.Right - TextWindow.Left + 1 - (CursorX() - 1)); }

// In a stream's dialect a wrap may begin a line (RowsBegun); this board's
// lines (at most 255 characters) count as lines.
template <typename Codes>
inline constexpr bool kWrapsBeginLines = kDialects[static_cast<size_t>(Codes::kDialect)].lines == LineRule::Stream;

template <bool kWatched>
void StoreCells(LineCells& pending) {
  if (pending.count == 0) return;
  if constexpr (kWatched) {
    if (Checking) CheckText(pending.cells, pending.at, pending.count, CursorX());
  }
  ConsoleWriteCells(pending.cells, pending.count);
  pending.count = 0;
}

// In a stream's dialect: the pending cells, once they reach the right edge
// (the cell there wraps the cursor to the next row), shown and the rows the
// wraps begin counted. A run takes no more cells than its row has room for,
// so this, at each position of the scan, meets every wrap of the text.
template <bool kWatched>
void StoreFullRow(LineCells& pending) {
  const int count = static_cast<int>(pending.count), room = RowRoom();
  if (count < room) return;
  const int before = CursorY(), wraps = 1 + (count - room) / (TextWindow.Right - TextWindow.Left + 1);
  StoreCells<kWatched>(pending);
  LinesShown = static_cast<int16_t>(LinesShown + RowsBegun(before, wraps));
}

// Watched, the bytes up to position i have arrived before what they make is
// shown (what was shown before them is on the screen while the modem waits).
inline void Arrived(size_t i, LineCells& pending) {
  if (ModemBaud == 0) return;
  StoreCells<true>(pending);
  ModemTake(i);
}

// The character at position i shown as text in the current attribute (an
// introducer that begins no code, in a dialect that shows it).
template <bool kWatched>
void ShowCharacter(std::string_view line, size_t i, LineCells& pending) {
  if constexpr (kWatched) Arrived(i, pending);
  if (pending.count == LineCells::kMax) StoreCells<kWatched>(pending);
  pending.cells[2 * pending.count] = static_cast<uint8_t>(line[i]);
  pending.cells[2 * pending.count + 1] = CurrentAttr;
  if constexpr (kWatched) pending.at[pending.count] = static_cast<uint32_t>(i);
  ++pending.count;
}

// Where no pause is due, the dialect's common colour code (CodeInRun) is
// read before the pause test, as inside a run of text: the position after
// it, or i. Watched, its bytes have arrived first.
template <typename Codes, bool kWatched>
size_t ColourCodeBeforeThePause(std::string_view line, size_t i, LineCells& pending) {
  if (PauseDue()) return i;
  const size_t after = Codes::CodeInRun(line, i);
  if constexpr (kWatched) {
    if (after != i) Arrived(after - 1, pending);
  }
  return after;
}

// What a complete sequence does, read the dialect's way, inside a run of
// text: a change of colour only changes the attribute the run goes on in;
// anything else stores the pending cells first.
template <SequenceForm kForm, typename Store>
[[gnu::always_inline]] inline void ActInRun(const AnsiSequence& q, Store store) {
  if constexpr (kForm == SequenceForm::Art) {
    if (!ArtChangesOnlyColour(q)) store();
    ActOnArtSequence(q);
  } else {
    if (q.control && q.final == 'm') {
      CurrentAttr = q.attr;  // the most common by far
    } else if (q.control) {
      store();
      ActOnSequence(q);
    }
  }
}

// The bytes that end a run of text: the introducer, ESC, and the controls a
// console write acts on (7, 8, 10, 13).
template <typename Codes>
inline constexpr std::array<bool, 256> kEndsRun = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'\x1b', '\a', '\b', '\n', '\r'}) t[c] = true;
  if constexpr (Codes::kHasCodes) t[Codes::kIntroducer] = true;
  return t;
}();

// The bytes of a block that may end a run: the introducer, ESC and every
// byte below 14 (the few of those that are shown are counted as text where
// they stand).
template <typename Codes>
inline constexpr bytescan::StopSet kRunStops = [] {
  if constexpr (Codes::kHasCodes)
    return bytescan::StopSet{.below = 14, .bytes = {Codes::kIntroducer, kEsc}, .count = 2};
  return bytescan::StopSet{.below = 14, .bytes = {kEsc}, .count = 1};
}();

// Collects the run of text that begins at position i into the pending cells
// in `attr`, and returns where it ends: at a byte of kEndsRun or the line's
// end. Where the processor has the instructions for it, sixteen bytes at a
// time: the block's cells are stored whole and counted up to the first
// introducer, ESC or byte below 14 in it, so a short run costs no branch
// that depends on its length. The common colour code or a whole sequence
// met there is carried out in place (a sequence that does more than colour
// stores the pending cells first; watched, the check sees it first) and the
// run goes on in the attribute then in force: inside a line only a code
// read before the pause test or a pause moves the pause test, and no
// sequence is pending in a run. The line's last bytes go one by one.
template <typename Codes, bool kWatched>
size_t CollectRun(std::string_view line, size_t i, uint8_t attr, LineCells& pending) {
  constexpr const std::array<bool, 256>& ends = kEndsRun<Codes>;
  const size_t n = line.size();
  const auto* s = reinterpret_cast<const unsigned char*>(line.data());
  // The count is kept here, in a register, and handed back to `pending`
  // around every call that may store the cells.
  size_t count = pending.count;
  auto store = [&count, &pending] {
    pending.count = count;
    StoreCells<kWatched>(pending);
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
    const unsigned mask = bytescan::BlockStops<kRunStops<Codes>>(c);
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
    auto sequence = [&] {
      const AnsiSequence q = ParseSequence<Codes::kSequences>(line.data(), i, n);
      if (!q.complete || q.final == kEsc) return;
      if constexpr (kWatched) {
        if (Checking) {
          const std::string_view text(line.data() + i, q.last + 1 - i);
          CheckSequence(text, q, i, q.last);
          if (MovesTheCursor(q)) {
            store();
            const int column = CursorX(), row = CursorY();
            ActInRun<Codes::kSequences>(q, store);
            CheckCursorMoved(text, q, column, row);
            after = q.last + 1;
            return;
          }
        }
      }
      ActInRun<Codes::kSequences>(q, store);
      after = q.last + 1;
    };
    if constexpr (Codes::kHasCodes) {
      if (s[i] == Codes::kIntroducer) {
        after = Codes::CodeInRun(line, i);
      } else if (s[i] == kEsc) {
        sequence();
      }
    } else if (s[i] == kEsc) {
      sequence();
    }
    if (after != i) {
      i = after;
      attr = CurrentAttr;
      fill = AttrBlock(attr);
      continue;
    }
    if (ends[s[i]]) break;
    ++count;  // a byte below 14 that is shown: its cell is stored
    ++i;
  }
  // The line's last bytes: the sixteen that end it, looked at from i on.
  if (n >= 16 && i < n && !ends[s[i]]) {
    const size_t k = bytescan::StopInLastBlock<kRunStops<Codes>>(s, i, n) - i;
    if (count + k > LineCells::kMax) store();
    TextToCells(pending.cells + 2 * count, line.data() + i, k, attr);
    mark(count, i, k);
    count += k;
    i += k;
  }
#endif
  for (; i < n && !ends[s[i]]; ++i) {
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
template <typename Codes, bool kWatched>
size_t TextRun(std::string_view line, size_t i, LineCells& pending) {
  size_t arrived = line.size();
  if constexpr (kWatched) {
    if (ModemBaud != 0) {
      StoreCells<true>(pending);
      arrived = ModemTakeRun(i, line.size());
    }
  }
  return CollectRun<Codes, kWatched>(std::string_view(line.data(), arrived), i, CurrentAttr, pending);
}

// A complete sequence, its characters `text`, its ESC at position `begins`
// of the line (kBegunEarlier) and its final character at finalAt.
template <SequenceForm kForm, bool kWatched>
void CarryOut(const AnsiSequence& q, std::string_view text, size_t begins, size_t finalAt, LineCells& pending) {
  if constexpr (kWatched) {
    Arrived(finalAt, pending);
    if (Checking) CheckSequence(text, q, begins, finalAt);
  }
  if constexpr (kForm == SequenceForm::Art) {
    if (!ArtChangesOnlyColour(q)) StoreCells<kWatched>(pending);
  } else {
    if (q.control && q.final != 'm') StoreCells<kWatched>(pending);
  }
  if constexpr (kWatched) {
    if (Checking && MovesTheCursor(q)) {
      const int column = CursorX(), row = CursorY();
      const std::string copy(text);  // AnsiBuffer's, which the execution empties
      AnsiExecute<kForm>(q);
      CheckCursorMoved(copy, q, column, row);
      return;
    }
  }
  AnsiExecute<kForm>(q);
}

// The escape sequence that begins at the ESC of position i, or the rest of
// the one pending: carried out once its final character is in the line;
// otherwise what the line holds of it waits in AnsiBuffer. Returns the
// position after what it took.
template <SequenceForm kForm, bool kWatched>
size_t SequenceStep(std::string_view line, size_t i, LineCells& pending) {
  if (!AnsiBuffer.empty()) {
    AnsiSequence q;
    const size_t next = ContinueSequence<kForm>(line, i, q);
    if (q.complete) CarryOut<kForm, kWatched>(q, AnsiBuffer, kBegunEarlier, next - 1, pending);
    return next;
  }
  const AnsiSequence q = ParseSequence<kForm>(line.data(), i, line.size());
  if (!q.complete) {
    if constexpr (kWatched) {
      if (Checking) CheckSequenceBegins(i);
    }
    AnsiBuffer.assign(line.data() + i, q.last - i);
    return q.last;
  }
  CarryOut<kForm, kWatched>(q, std::string_view(line.data() + i, q.last + 1 - i), i, q.last, pending);
  return q.last + 1;
}

// One scan of the line, as the rules give it position by position: at each
// position a code read before the pause test is acted on, or else the pause
// test is made and another code, a sequence or a character is taken. The
// work is done in bulk where the rules allow it: the characters of a run of
// text with no sequence pending are stored as cells in the attribute in
// force (the pause test, false at the run's start, cannot come true inside
// it), and a sequence complete in the line is carried out where it lies. A
// pause due at the next position too (a window of one or two rows) takes
// the line one position at a time. Watched, everything is handed to the
// modem and the check before it is shown.
template <typename Codes, bool kWatched>
[[gnu::noinline]] void ScanLine(std::string_view line) {
  constexpr SequenceForm kForm = Codes::kSequences;
  const size_t n = line.size();
  LineCells pending;
  for (size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(line[i]);
    if constexpr (kWrapsBeginLines<Codes>) StoreFullRow<kWatched>(pending);
    // A code is read where it stands, inside a pending sequence too where the
    // dialect reads sequences the brace way; elsewhere the sequence takes it.
    bool code = false;
    if constexpr (Codes::kHasCodes) {
      code = c == Codes::kIntroducer && (kForm == SequenceForm::Brace || AnsiBuffer.empty());
      if (code) {
        if (const size_t after = Codes::template BeforeThePauseTest<kWatched>(line, i, pending); after != i) {
          i = after;
          continue;
        }
      }
    }
    std::string_view view = line;  // what a step other than a code may take
    if (PauseDue()) [[unlikely]] {
      StoreCells<kWatched>(pending);
      if constexpr (kWatched) Arrived(i, pending);
      if (Checking) CheckPause(i);
      AutomaticPause(line);
      if (PauseDue()) view = std::string_view(line.data(), i + 1);
    }
    if (code) {
      if constexpr (Codes::kHasCodes) i = Codes::template AfterThePauseTest<kWatched>(line, i, pending);
    } else if (!AnsiBuffer.empty() || c == kEsc) {
      i = SequenceStep<kForm, kWatched>(view, i, pending);
    } else if (kEndsRun<Codes>[c]) {
      StoreCells<kWatched>(pending);
      if constexpr (kWatched) {
        Arrived(i, pending);
        if (Checking) CheckControl(line, i);
      }
      ConsoleWrite(std::string_view(line.data() + i, 1));  // a control, written as it is
      ++i;
    } else {
      if constexpr (kWrapsBeginLines<Codes>) {
        // A run takes no more than the row has room for (a byte makes at
        // most one cell), so the next pause test comes before the wrap.
        const size_t room = static_cast<size_t>(RowRoom()) - pending.count;
        if (i + room < view.size()) view = std::string_view(view.data(), i + room);
      }
      i = TextRun<Codes, kWatched>(view, i, pending);
    }
  }
  if constexpr (kWrapsBeginLines<Codes>) StoreFullRow<kWatched>(pending);
  StoreCells<kWatched>(pending);
}

// The line shown by the dialect's readers: watched while a modem paces the
// view or the check watches more than the pauses.
template <typename Codes>
void InterpretWith(std::string_view line) {
  if (ModemBaud != 0 || (Checking && !CheckingPausesOnly)) {
    ScanLine<Codes, true>(line);
  } else {
    ScanLine<Codes, false>(line);
  }
}

}  // namespace scan
