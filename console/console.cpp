// The text console over the emulated PC: text window, current attribute and
// cursor (the BIOS cursor of page 0), console writes stored straight into
// video memory with the control characters BEL, BS, CR and LF, scrolling
// through the BIOS, text modes, the keyboard buffer, the pause and the
// speaker, and the Ctrl-Break check made after key reads and console writes.
#include "console/console.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void WriteRaw(std::string_view text);

// Ctrl-Break as DOS notices it: the keyboard buffer is emptied, "^C" and a
// line end are written, and the program ends with exit code 255.
void CheckBreak() {
  pc::Machine& m = M();
  if (!m.breakRaised && !pc::BreakSignal) return;
  m.breakRaised = false;
  pc::BreakSignal = 0;
  m.keyBuffer.clear();
  m.pendingScan = false;
  WriteRaw("^C\r\n");
  EndProgram(255);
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

// A window of whole rows scrolls lazily: its rows are put in place only
// when something else looks at video memory.
void ScrollWindowUp() {
  const int top = TextWindow.Top - 1, bottom = TextWindow.Bottom - 1;
  if (TextWindow.Left == 1 && TextWindow.Right == pc::kColumns && top >= 0 && top <= bottom &&
      bottom < M().rows) {
    pc::ScrollRowsUp(top, bottom, CurrentAttr);
  } else {
    pc::BiosScroll(true, 1, CurrentAttr, top, TextWindow.Left - 1, bottom, TextWindow.Right - 1);
  }
  pc::MaybePresent();
}

// BEL, BS, LF and CR.
bool IsControl(unsigned char ch) { return ch < 14 && ((0x2580u >> ch) & 1) != 0; }

// Stores the characters s[i..limit) up to the first control as cells in
// `attr` from byte `at` of video memory; returns where it stopped. Sixteen at
// a time where the processor has the instructions for it.
size_t StoreRun(uint8_t* video, size_t at, const unsigned char* s, size_t i, size_t limit,
                uint8_t attr) {
#if defined(__SSE2__)
  if (at + 2 * (limit - i) <= kVideoBufferBytes) {
    const __m128i fill = _mm_set1_epi8(static_cast<char>(attr));
    for (; i + 16 <= limit; i += 16, at += 32) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i controls =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(7)), _mm_cmpeq_epi8(c, _mm_set1_epi8(8))),
                       _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(10)), _mm_cmpeq_epi8(c, _mm_set1_epi8(13))));
      if (_mm_movemask_epi8(controls) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(video + at), _mm_unpacklo_epi8(c, fill));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(video + at + 16), _mm_unpackhi_epi8(c, fill));
    }
  }
#endif
  for (; i < limit && !IsControl(s[i]); ++i, at += 2) {
    if (at + 1 < kVideoBufferBytes) video[at] = s[i], video[at + 1] = attr;
  }
  return i;
}

// Stores the bytes at the cursor; no Ctrl-Break check. The characters
// between two controls are stored a row's stretch at a time.
void WriteRaw(std::string_view text) {
  pc::Machine& m = M();
  uint8_t* video = pc::RawVideo();
  const int left = TextWindow.Left - 1, right = TextWindow.Right - 1;
  const int bottom = TextWindow.Bottom - 1;
  int row = m.cursorRow, col = m.cursorColumn;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char ch = s[i];
    if (IsControl(ch)) {
      ++i;
      switch (ch) {
        case 7:
          pc::BiosBeep();
          break;
        case 8:
          if (col > left) --col;
          break;
        case 13:
          col = left;
          break;
        default:  // 10
          if (row < bottom) {
            ++row;
          } else {
            m.cursorRow = row, m.cursorColumn = col;
            ScrollWindowUp();
          }
          break;
      }
      continue;
    }
    // The characters up to the next control or the window's right edge.
    const size_t room = col <= right ? static_cast<size_t>(right - col + 1) : 1;
    const size_t limit = std::min(n, i + room);
    const size_t end = StoreRun(video, pc::RowOffset(row) + static_cast<size_t>(col) * 2, s, i,
                                limit, CurrentAttr);
    col += static_cast<int>(end - i);
    i = end;
    if (col > right) {
      col = left;
      if (row < bottom) {
        ++row;
      } else {
        m.cursorRow = row, m.cursorColumn = col;
        ScrollWindowUp();
      }
    }
  }
  m.cursorRow = row;
  m.cursorColumn = col;
  if ((m.writesSincePresentCheck += static_cast<uint32_t>(text.size())) >= 4096) {
    m.writesSincePresentCheck = 0;
    pc::MaybePresent();
  }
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
  uint8_t* video = pc::RawVideo();
  const size_t row = pc::RowOffset(m.cursorRow);
  for (int c = m.cursorColumn; c <= TextWindow.Right - 1; ++c) {
    size_t at = row + static_cast<size_t>(c) * 2;
    video[at] = ' ';
    video[at + 1] = CurrentAttr;
  }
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

void SetForeground(int colour) {
  CurrentAttr = static_cast<uint8_t>((CurrentAttr & 0x70) | (colour & 0x0F) | (colour >= 16 ? 0x80 : 0));
}

void SetBackground(int colour) {
  CurrentAttr = static_cast<uint8_t>((CurrentAttr & 0x8F) | ((colour & 0x07) << 4));
}

void ConsoleWrite(std::string_view text) {
  WriteRaw(text);
  CheckBreak();
}

void ConsoleWriteLine(std::string_view text) {
  if (!text.empty()) WriteRaw(text);
  WriteRaw("\r\n");
  CheckBreak();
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
    CheckBreak();
    if (m.keyBuffer.empty()) EndProgram(255);  // no backend: nothing will ever come
    pc::KeyPair k = m.keyBuffer.front();
    m.keyBuffer.pop_front();
    if (k.character == 0) {
      m.pendingScan = true;
      m.pendingScanCode = k.scan;
    }
    result = k.character;
  }
  CheckBreak();
  return result;
}

void PauseMs(unsigned ms) {
  pc::Machine& m = M();
  if (ms == 0 || !m.backend) return;
  pc::PresentNow();
  m.backend->Sleep(ms);
  m.lastPresentMs = m.backend->NowMs();
}

uint64_t ClockMs() { return M().backend ? M().backend->NowMs() : 0; }

void CheckCtrlBreak() { CheckBreak(); }

void ToneOn(unsigned hz) {
  if (hz <= 18) return;
  if (M().backend) M().backend->Tone(hz);
}

void ToneOff() {
  if (M().backend) M().backend->Tone(0);
}
