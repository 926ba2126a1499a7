// The text console over the emulated PC: text window, current attribute and
// cursor (the BIOS cursor of page 0), console writes stored straight into
// video memory with the control characters BEL, BS, CR and LF, scrolling
// through the BIOS, text modes, the keyboard buffer, the pause and the
// speaker, the one wait for the clock or a file with the keys live, and the
// Ctrl-Break check made after key reads and console writes.
#include "console/console.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/bytescan.h"
#include "console/machine.h"
#include "console/pc.h"
#include "console/runtime.h"

TextWindowRect TextWindow;
uint8_t CurrentAttr = 0x07;
uint16_t CurrentMode = 3;
uint8_t StartAttr = 0x07;
bool AvoidSnow = false;

namespace pc {
volatile std::sig_atomic_t BreakSignal = 0;
}

namespace {

using pc::M;

void WriteRaw(pc::Machine& m, std::string_view text);

// Ctrl-Break as DOS notices it: the keyboard buffer is emptied, "^C" and a
// line end are written, and the program ends with exit code 255.
[[gnu::noinline, noreturn]] void Break(pc::Machine& m) {
  m.breakRaised = false;
  pc::BreakSignal = 0;
  m.keyBuffer.clear();
  m.pendingScan = false;
  WriteRaw(m, "^C\r\n");
  EndAfterBreak();
}

// Inline: every console write ends with it.
[[gnu::always_inline]] inline void CheckBreak(pc::Machine& m) {
  if (m.breakRaised || pc::BreakSignal) [[unlikely]] Break(m);
}

bool ComputeAvoidSnow(int mode) {
  Registers r;
  r.AX = 0x1130;
  r.BX = 0;
  r.DX = 0;
  CallInterrupt(0x10, r);
  return Lo(r.DX) == 0 && mode <= 3;
}

void SetBiosCursor(int row, int column) {
  pc::Machine& m = M();
  m.cursorRow = row;
  m.cursorColumn = column;
}

// The window scrolled up one line: a window of whole rows by a rotation
// left pending, any other through the BIOS scroll. The clock is not read
// here: WriteRaw looks at it once per so many bytes, and each line end
// counts.
[[gnu::always_inline]] inline void ScrollWindowUp(uint8_t attr) {
  const int top = TextWindow.Top - 1, bottom = TextWindow.Bottom - 1;
  if (TextWindow.Left == 1 && TextWindow.Right == pc::kColumns && top >= 0 && top <= bottom &&
      bottom < M().rows) {
    pc::ScrollRowsUp(top, bottom, attr);
  } else {
    pc::BiosScroll(true, 1, attr, top, TextWindow.Left - 1, bottom, TextWindow.Right - 1);
  }
}

// BEL, BS, LF and CR: the bytes a console write acts on instead of storing.
constexpr bytescan::StopSet kControls{.bytes = {7, 8, 10, 13}, .count = 4};

// Stores n characters as cells in `attr` from byte `at` of video memory;
// nothing beyond the buffer.
void StoreCells(uint8_t* video, size_t at, const unsigned char* s, size_t n, uint8_t attr) {
  if (at >= kVideoBufferBytes) return;
  TextToCells(video + at, reinterpret_cast<const char*>(s), std::min(n, (kVideoBufferBytes - at) / 2), attr);
}

// Continuous output is shown now and then: the clock is looked at once per
// 4096 bytes written, line ends included.
[[gnu::always_inline]] inline void CountWritten(pc::Machine& m, size_t n) {
  if ((m.writesSincePresentCheck += static_cast<uint32_t>(n)) >= 4096) [[unlikely]] {
    m.writesSincePresentCheck = 0;
    pc::MaybePresent();
  }
}

// The cursor one row down in the same column, or the window scrolled up a
// line when the cursor is on its bottom row (the new line blank in `attr`).
[[gnu::always_inline]] inline void LineFeed(int& row, uint8_t attr = CurrentAttr) {
  if (row < TextWindow.Bottom - 1) {
    ++row;
  } else {
    ScrollWindowUp(attr);
  }
}

// Stores text that holds no control at (row, col), a row's stretch at a
// time, wrapping at the window's right edge, and moves (row, col) past it.
void StoreText(const unsigned char* s, size_t n, int& rowInOut, int& colInOut) {
  int row = rowInOut, col = colInOut;
  uint8_t* video = pc::RawVideo();
  const int left = TextWindow.Left - 1, right = TextWindow.Right - 1;
  const uint8_t attr = CurrentAttr;
  while (n > 0) {
    const size_t room = col <= right ? static_cast<size_t>(right - col + 1) : 1;
    const size_t k = std::min(n, room);
    StoreCells(video, pc::RowOffset(row) + static_cast<size_t>(col) * 2, s, k, attr);
    s += k;
    n -= k;
    col += static_cast<int>(k);
    if (col > right) {
      col = left;
      LineFeed(row);
    }
  }
  rowInOut = row;
  colInOut = col;
}

// Stores the bytes at the cursor; no Ctrl-Break check. The characters
// between two controls are stored a row's stretch at a time.
void WriteRaw(pc::Machine& m, std::string_view text) {
  const int left = TextWindow.Left - 1;
  int row = m.cursorRow, col = m.cursorColumn;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const size_t k = bytescan::FirstStop<kControls>(s + i, n - i);
    if (k > 0) {
      StoreText(s + i, k, row, col);
      i += k;
      if (i == n) break;
    }
    const unsigned char ch = s[i++];
    if (ch == 7) {
      // Every BEL sounds the beep; a run of them goes to the speaker in one
      // call, so a bulletin of bells costs no clock read per byte.
      uint64_t bells = 1;
      for (; i < n && s[i] == 7; ++i) ++bells;
      pc::BiosBeep(bells);
      continue;
    }
    if (ch == 8) {
      if (col > left) --col;
    } else if (ch == 13) {
      col = left;
    } else {  // 10
      LineFeed(row);
    }
  }
  m.cursorRow = row;
  m.cursorColumn = col;
  CountWritten(m, n);
}

// Shows the screen and waits for input. The frames of continuous output are
// timed from the end of the wait, so what a key starts is shown when it is
// done or has run a frame's time, not half-drawn at once.
void WaitForInput(int timeoutMs) {
  pc::Machine& m = M();
  pc::PresentNow();
  m.backend->WaitInput(timeoutMs);
  if (m.backend) m.lastPresentMs = m.backend->NowMs();
}

}  // namespace

int ScreenRows() { return PeekByte(0x40, 0x84) + 1; }
int ScreenColumns() { return PeekByte(0x40, 0x4A); }

void ConsoleStartup() {
  Registers r;
  r.AX = 0x0F00;
  CallInterrupt(0x10, r);
  int mode = Lo(r.AX) & 0x7F;
  if (mode != 7 && mode > 3) {
    pc::BiosSetMode(3);
    mode = 3;
  }
  CurrentMode = static_cast<uint16_t>(mode + (ScreenRows() > 25 ? 256 : 0));
  TextWindow = {1, 1, ScreenColumns(), ScreenRows()};
  AvoidSnow = ComputeAvoidSnow(mode);
  pc::Machine& m = M();
  size_t at = (static_cast<size_t>(m.cursorRow) * pc::kColumns + m.cursorColumn) * 2 + 1;
  StartAttr = static_cast<uint8_t>(pc::ActiveVideo()[at] & 0x7F);
  CurrentAttr = StartAttr;
  m.breakRaised = false;
  pc::BreakSignal = 0;
}

void SetTextMode(uint16_t mode) {
  int number = mode & 0xFF;
  if (number != 7 && number > 3) number = 3;
  Registers r;
  r.AX = static_cast<uint16_t>(number);
  CallInterrupt(0x10, r);
  if (mode & 0x100) {
    r = {};
    r.AX = 0x1112;
    r.BX = 0;
    CallInterrupt(0x10, r);
  }
  CurrentMode = static_cast<uint16_t>(number + (ScreenRows() > 25 ? 256 : 0));
  TextWindow = {1, 1, ScreenColumns(), ScreenRows()};
  AvoidSnow = ComputeAvoidSnow(number);
  CurrentAttr = StartAttr;
  SetBiosCursor(0, 0);
}

void SetTextWindow(int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > ScreenColumns()) return;
  if (top < 1 || top > bottom || bottom > ScreenRows()) return;
  TextWindow = {left, top, right, bottom};
  SetBiosCursor(top - 1, left - 1);
}

void ClearWindow() {
  pc::BiosScroll(true, 0, CurrentAttr, TextWindow.Top - 1, TextWindow.Left - 1,
                 TextWindow.Bottom - 1, TextWindow.Right - 1);
  SetBiosCursor(TextWindow.Top - 1, TextWindow.Left - 1);
}

void ClearToEol() {
  pc::Machine& m = M();
  const int from = m.cursorColumn, to = TextWindow.Right - 1;
  if (from > to) return;
  static constexpr std::array<char, pc::kColumns> kBlanks = [] {
    std::array<char, pc::kColumns> t{};
    t.fill(' ');
    return t;
  }();
  TextToCells(pc::RawVideo() + pc::RowOffset(m.cursorRow) + static_cast<size_t>(from) * 2, kBlanks.data(),
              static_cast<size_t>(to - from + 1), CurrentAttr);
}

void MoveCursor(int column, int row) {
  column &= 0xFF;  // the cursor position is a byte, as the BIOS keeps it
  row &= 0xFF;
  if (column < 1 || row < 1) return;
  if (column > TextWindow.Right - TextWindow.Left + 1) return;
  if (row > TextWindow.Bottom - TextWindow.Top + 1) return;
  SetBiosCursor(TextWindow.Top - 1 + row - 1, TextWindow.Left - 1 + column - 1);
}

int CursorX() { return M().cursorColumn - (TextWindow.Left - 1) + 1; }
int CursorY() { return M().cursorRow - (TextWindow.Top - 1) + 1; }

void ConsoleWrite(std::string_view text) {
  pc::Machine& m = M();
  WriteRaw(m, text);
  CheckBreak(m);
}

void TextToCells(uint8_t* cells, const char* text, size_t n, uint8_t attr) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  uint8_t* d = cells;
  // Runs of any length take a few stores: the last block of a run overlaps
  // the one before it and stores the same cells again.
#if defined(__SSE2__)
  const __m128i fill = AttrBlock(attr);
  if (n >= 16) {
    for (size_t i = 0;; i += 16) {
      if (i + 16 > n) i = n - 16;
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi8(c, fill));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 16), _mm_unpackhi_epi8(c, fill));
      if (i + 16 == n) return;
    }
  }
  if (n >= 8) {  // two blocks of eight
    for (size_t i : {size_t{0}, n - 8}) {
      const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi8(c, fill));
    }
    return;
  }
  if (n >= 4) {  // two blocks of four
    for (size_t i : {size_t{0}, n - 4}) {
      int32_t four;
      std::memcpy(&four, s + i, 4);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 2 * i),
                       _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), fill));
    }
    return;
  }
#endif
  for (size_t i = 0; i < n; ++i, d += 2) d[0] = s[i], d[1] = attr;
}

namespace {

// n bytes, n even, from `from` to `to` in a few moves that may overlap: the
// cells of a run of text, often short, where a library call would cost
// more than the copy.
[[gnu::always_inline]] inline void CopyCells(uint8_t* to, const uint8_t* from, size_t n) {
  auto move = [&]<size_t width>(size_t at) {
    uint8_t block[width];
    std::memcpy(block, from + at, width);
    std::memcpy(to + at, block, width);
  };
  if (n >= 32) {
    for (size_t at = 0;; at += 32) {
      if (at + 32 > n) at = n - 32;
      move.template operator()<32>(at);
      if (at + 32 == n) return;
    }
  }
  if (n >= 16) {
    move.template operator()<16>(0), move.template operator()<16>(n - 16);
  } else if (n >= 8) {
    move.template operator()<8>(0), move.template operator()<8>(n - 8);
  } else if (n >= 4) {
    move.template operator()<4>(0), move.template operator()<4>(n - 4);
  } else if (n == 2) {
    move.template operator()<2>(0);
  }
}

// ConsoleWriteCells where the cells reach the row's end or beyond.
[[gnu::noinline]] void WriteCellsWrapping(const uint8_t* cells, size_t count) {
  pc::Machine& m = M();
  uint8_t* video = pc::RawVideo();
  const int left = TextWindow.Left - 1, right = TextWindow.Right - 1;
  int row = m.cursorRow, col = m.cursorColumn;
  for (size_t n = count; n > 0;) {
    const size_t room = col <= right ? static_cast<size_t>(right - col + 1) : 1;
    const size_t k = std::min(n, room);
    const size_t at = pc::RowOffset(row) + static_cast<size_t>(col) * 2;
    if (at < kVideoBufferBytes) std::memcpy(video + at, cells, std::min(2 * k, kVideoBufferBytes - at));
    cells += 2 * k;
    n -= k;
    col += static_cast<int>(k);
    if (col > right) {
      // The line that a wrap scrolls in is blank in the attribute of the
      // character that filled the row, as when it was written alone.
      col = left;
      LineFeed(row, cells[-1]);
    }
  }
  m.cursorRow = row;
  m.cursorColumn = col;
  CountWritten(m, count);
  CheckBreak(m);
}

}  // namespace

void ConsoleWriteCells(const uint8_t* cells, size_t count) {
  pc::Machine& m = M();
  const int col = m.cursorColumn;
  // Most writes end inside the cursor's row: one copy.
  if (count > 0 && col + static_cast<int>(count) <= TextWindow.Right - 1) {
    const size_t at = pc::RowOffset(m.cursorRow) + static_cast<size_t>(col) * 2;
    if (at + 2 * count <= kVideoBufferBytes) {
      CopyCells(pc::RawVideo() + at, cells, 2 * count);
      m.cursorColumn = col + static_cast<int>(count);
      CountWritten(m, count);
      CheckBreak(m);
      return;
    }
  }
  WriteCellsWrapping(cells, count);
}

void ConsoleWriteLine(std::string_view text) {
  pc::Machine& m = M();
  if (!text.empty()) WriteRaw(m, text);
  // CR and LF, as WriteRaw would store them: the one write after every line
  // of a bulletin.
  m.cursorColumn = TextWindow.Left - 1;
  LineFeed(m.cursorRow);
  CountWritten(m, 2);
  CheckBreak(m);
}

void PresentScreen() { pc::PresentNow(); }

bool KeyWaiting() {
  pc::Machine& m = M();
  if (m.pendingScan || !m.keyBuffer.empty()) return true;
  if (!m.backend) return false;
  WaitForInput(100);
  return m.pendingScan || !m.keyBuffer.empty();
}

uint8_t ReadKeyByte() {
  pc::Machine& m = M();
  uint8_t result;
  if (m.pendingScan) {
    m.pendingScan = false;
    result = m.pendingScanCode;
  } else {
    while (m.keyBuffer.empty() && !m.breakRaised && !pc::BreakSignal && m.backend) {
      WaitForInput(-1);
    }
    CheckBreak(m);
    if (m.keyBuffer.empty()) EndProgram(255);  // no backend: nothing will ever come
    const KeyPair k = m.keyBuffer.front().key;
    m.lastKeyBurst = m.keyBuffer.front().burst;
    m.keyBuffer.pop_front();
    if (k.Char == 0) {
      m.pendingScan = true;
      m.pendingScanCode = k.Scan;
    }
    result = k.Char;
  }
  CheckBreak(m);
  return result;
}

bool BeepDueForKey() {
  pc::Machine& m = M();
  if (m.lastKeyBurst != 0 && m.lastKeyBurst == m.beepedBurst) return false;
  m.beepedBurst = m.lastKeyBurst;
  return true;
}

void PauseMs(unsigned ms) {
  pc::Machine& m = M();
  if (ms == 0 || !m.backend) return;
  pc::PresentNow();
  m.backend->Sleep(ms);
  m.lastPresentMs = m.backend->NowMs();
}

uint64_t ClockMs() { return M().backend ? M().backend->NowMs() : 0; }

void CheckCtrlBreak() { CheckBreak(M()); }

bool WaitForClockOrFile(uint64_t untilMs, int fd) {
  pc::Machine& m = M();
  if (!m.backend) {  // no screen and no keys: a plain reader's wait
    if (fd < 0) return false;
    pollfd file{fd, POLLIN, 0};
    while (poll(&file, 1, -1) < 0 && errno == EINTR) {
    }
    return true;
  }
  if (fd < 0 && untilMs == kNoDeadline) return false;  // nothing that could end it
  bool shown = false;
  for (;;) {
    CheckBreak(m);
    const uint64_t now = m.backend->NowMs();
    if (now >= untilMs) return false;
    int wait = untilMs == kNoDeadline ? -1 : static_cast<int>(std::min<uint64_t>(untilMs - now, INT_MAX));
    if (!shown) {
      const uint64_t since = now - m.lastPresentMs;
      if (fd >= 0 && since < pc::kFrameMs) {
        // Shown a frame ago: bytes that follow within the frame go on as
        // continuous output, without a frame of their own.
        const int rest = static_cast<int>(pc::kFrameMs - since);
        wait = wait < 0 ? rest : std::min(wait, rest);
      } else {
        pc::PresentNow();
        shown = true;
      }
    }
    if (m.backend->WaitInputOrFile(fd, wait)) {
      if (shown) m.lastPresentMs = m.backend->NowMs();  // the next frame timed from here, as after a key
      return true;
    }
  }
}

void ToneOn(unsigned hz) {
  if (hz <= 18) return;
  if (M().backend) M().backend->Tone(hz);
}

void ToneOff() {
  if (M().backend) M().backend->Tone(0);
}
