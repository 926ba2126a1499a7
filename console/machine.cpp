// The emulated PC: video memory and the BIOS data area, the BIOS video,
// DOS vector and mouse driver services behind CallInterrupt, the CRT status
// port, and the throttled presentation of the screen to the backend.
// Behaviour follows the IBM PC BIOS and the common mouse driver interface.
#include "console/machine.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/pc.h"

namespace pc {

Machine TheMachine;

namespace {

constexpr int kBdaMode = 0x49;
constexpr int kBdaColumns = 0x4A;
constexpr int kBdaModeSelect = 0x65;
constexpr int kBdaRows = 0x84;

// The value the BIOS writes to the adapter's mode select register for text
// modes 0-3 and 7 (the IBM PC BIOS's table of mode sets); bit 5 enables
// blinking.
constexpr uint8_t kModeSelect[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
constexpr uint8_t kBlinkEnable = 0x20;

void WriteBda() {
  Machine& m = M();
  m.biosData[kBdaMode] = static_cast<uint8_t>(m.mode);
  m.biosData[kBdaModeSelect] =
      static_cast<uint8_t>((kModeSelect[m.mode & 7] & ~kBlinkEnable) | (m.blink ? kBlinkEnable : 0));
  m.biosData[kBdaColumns] = kColumns;
  m.biosData[kBdaColumns + 1] = 0;
  m.biosData[kBdaRows] = static_cast<uint8_t>(m.rows - 1);
}

void ClearActive(uint8_t attr) {
  uint8_t* v = ActiveVideo();
  for (uint32_t i = 0; i + 1 < kVideoBufferBytes; i += 2) {
    v[i] = ' ';
    v[i + 1] = attr;
  }
}

int ClampRow(int r) { return std::clamp(r, 0, M().rows - 1); }
int ClampCol(int c) { return std::clamp(c, 0, kColumns - 1); }

}  // namespace


bool Backend::WaitInputOrFile(int fd, int timeoutMs) {
  if (fd < 0) {
    if (timeoutMs > 0) Sleep(static_cast<unsigned>(timeoutMs));
    return false;
  }
  pollfd file{fd, POLLIN, 0};
  return poll(&file, 1, timeoutMs) > 0;  // interrupted: not yet, the caller looks again
}

void Boot(std::unique_ptr<Backend> backend) {
  TheMachine = Machine();
  Machine& m = M();
  m.backend = std::move(backend);
  m.mouseInstalled = m.backend->HasMouse();
  m.rowsWatched = m.backend->WatchesScrolledRows();
  BiosSetMode(m.backend->HasColour() ? 3 : 7);
  m.lastPresentMs = m.backend->NowMs();
}

bool Booted() { return TheMachine.backend != nullptr; }

std::string Halt(ProgramEnd how) {
  Machine& m = M();
  std::string afterword;
  if (m.backend) {
    m.backend->Shutdown(View(), how);
    afterword = m.backend->Afterword();
    m.backend.reset();
  }
  return afterword;
}

uint8_t* ActiveVideo() {
  SettleScroll();
  return RawVideo();
}

// Rotates the stored rows so that memory order equals screen order again. With a shift of 3 over
// rows 0 to 24, stored row 3 moves to row 0 and stored rows 0 to 2 end up at 22 to 24. The
// remembered buffer is used, not that of the current mode.
void SettleScroll() {
  Machine& m = M();
  if (m.scrollShift == 0) return;
  uint8_t* first = m.scrollBuffer + static_cast<size_t>(m.scrollTop) * kRowBytes;
  uint8_t* last = m.scrollBuffer + static_cast<size_t>(m.scrollBottom + 1) * kRowBytes;
  std::rotate(first, first + static_cast<size_t>(m.scrollShift) * kRowBytes, last);
  m.scrollShift = 0;
}

void ScrollRowsUpFirst(int top, int bottom, uint8_t attr) {
  Machine& m = M();
  uint8_t* v = RawVideo();
  if (m.scrollShift != 0 && (m.scrollBuffer != v || m.scrollTop != top || m.scrollBottom != bottom))
    SettleScroll();
  m.scrollBuffer = v;
  m.scrollTop = top;
  m.scrollBottom = bottom;
  // The top line's row becomes the blank bottom line.
  uint8_t* row = v + RowOffset(top);
  if (top == 0 && m.rowsWatched) m.backend->RowScrolledOff(row);
  BlankRow(row, attr);
  if (++m.scrollShift > bottom - top) m.scrollShift = 0;
}

uint16_t ActiveSegment() { return M().mode == 7 ? 0xB000 : 0xB800; }

ScreenView View() {
  Machine& m = M();
  ScreenView v;
  v.cells = ActiveVideo();
  v.rows = m.rows;
  v.mode = m.mode;
  v.cursorRow = m.cursorRow;
  v.cursorColumn = m.cursorColumn;
  v.cursorStart = m.cursorStart;
  v.cursorEnd = m.cursorEnd;
  v.blink = m.blink;
  return v;
}

void MaybePresent() {
  Machine& m = M();
  if (!m.backend) return;
  uint64_t now = m.backend->NowMs();
  if (now - m.lastPresentMs >= kFrameMs) {
    m.lastPresentMs = now;
    m.backend->Present(View(), false);
  }
}

void PresentNow() {
  Machine& m = M();
  if (!m.backend) return;
  m.lastPresentMs = m.backend->NowMs();
  m.backend->Present(View(), true);
}

void PushKey(uint8_t character, uint8_t scan, uint32_t burst) {
  Machine& m = M();
  if (m.keyBuffer.size() >= kKeyBufferPairs) {
    BiosBeep();
    return;
  }
  m.keyBuffer.push_back({{character, scan}, burst});
}

void BiosBeep(uint64_t times) {
  Machine& m = M();
  if (m.backend && times > 0) m.backend->Beeps(times);
}
void RaiseBreak() { M().breakRaised = true; }

// Stores the pixel of the cell's top left corner. On 25 rows, row 30 is clamped to 24 and gives y
// = 192.
void MouseSetCell(int row, int column) {
  Machine& m = M();
  m.mouseY = ClampRow(row) * 8;
  m.mouseX = ClampCol(column) * 8;
}

// Works in whole cells, so an offset within a cell is lost: x = 323 moved by one column becomes 41
// * 8 = 328.
void MouseMoveBy(int rows, int columns) {
  Machine& m = M();
  MouseSetCell(m.mouseY / 8 + rows, m.mouseX / 8 + columns);
}

void MouseSetButtons(int buttons) { M().mouseButtons = buttons & 3; }

// ---- BIOS video -------------------------------------------------------------

void BiosSetMode(int mode) {
  Machine& m = M();
  if (mode != 7 && (mode < 0 || mode > 3)) mode = 3;
  m.mode = mode;
  m.rows = 25;
  // A mode set programs the attribute controller from the mode's parameter
  // table, whose text modes all have blinking on: a program that chose
  // bright backgrounds must choose them again after it.
  m.blink = true;
  WriteBda();
  ClearActive(0x07);
  m.cursorRow = 0;
  m.cursorColumn = 0;
  if (mode == 7) {
    m.cursorStart = 0x0B;
    m.cursorEnd = 0x0C;
  } else {
    m.cursorStart = 0x06;
    m.cursorEnd = 0x07;
  }
}

void BiosScroll(bool up, int lines, uint8_t attr, int top, int left, int bottom, int right) {
  Machine& m = M();
  top = ClampRow(top);
  bottom = ClampRow(bottom);
  left = ClampCol(left);
  right = ClampCol(right);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;  // 0 clears the whole area
  const size_t rowBytes = static_cast<size_t>(kColumns) * 2;
  const size_t span = static_cast<size_t>(right - left + 1) * 2;
  // Whole rows lie back to back: the kept ones move in one piece. Rows
  // whose console scroll is pending and that are all cleared need not be
  // put back in order first.
  const bool wholeRows = span == rowBytes;
  if (wholeRows && lines == height && m.scrollShift != 0 && m.scrollBuffer == RawVideo() &&
      m.scrollTop == top && m.scrollBottom == bottom)
    m.scrollShift = 0;
  uint8_t* v = ActiveVideo();
  auto at = [&](int r) { return v + r * rowBytes + left * 2; };
  const int kept = height - lines;
  const int from = up ? top + lines : top, to = up ? top : top + lines;
  if (kept > 0 && wholeRows) {
    std::memmove(at(to), at(from), rowBytes * static_cast<size_t>(kept));
  } else if (up) {
    for (int r = 0; r < kept; ++r) std::memmove(at(to + r), at(from + r), span);
  } else {
    for (int r = kept - 1; r >= 0; --r) std::memmove(at(to + r), at(from + r), span);
  }
  const int cleared = up ? bottom - lines + 1 : top;
  uint8_t blank[kColumns * 2];
  for (size_t i = 0; i < span; i += 2) blank[i] = ' ', blank[i + 1] = attr;
  for (int r = cleared; r < cleared + lines; ++r) std::memcpy(at(r), blank, span);
}

namespace {

void Int10(Registers& r) {
  Machine& m = M();
  switch (Hi(r.AX)) {
    case 0x00:
      BiosSetMode(Lo(r.AX) & 0x7F);
      break;
    case 0x01:
      m.cursorStart = Hi(r.CX);
      m.cursorEnd = Lo(r.CX);
      break;
    case 0x02:
      m.cursorRow = ClampRow(Hi(r.DX));
      m.cursorColumn = ClampCol(Lo(r.DX));
      break;
    case 0x03:
      r.DX = MakeWord(static_cast<uint8_t>(m.cursorRow), static_cast<uint8_t>(m.cursorColumn));
      r.CX = MakeWord(m.cursorStart, m.cursorEnd);
      break;
    case 0x06:
    case 0x07:
      BiosScroll(Hi(r.AX) == 0x06, Lo(r.AX), Hi(r.BX), Hi(r.CX), Lo(r.CX), Hi(r.DX), Lo(r.DX));
      break;
    case 0x0F:
      r.AX = MakeWord(kColumns, static_cast<uint8_t>(m.mode));
      r.BX = r.BX & 0x00FF;
      break;
    case 0x10:
      // AX=1003h, toggle intensity/blinking: BL 00h bright backgrounds, 01h
      // blinking (only bit 0 of BL counts, as the VGA BIOS writes it into
      // the attribute controller's mode control register). EGA and VGA;
      // Ralf Brown's Interrupt List, INT 10/AX=1003h: "bit 5 of 0040h:0065h
      // indicates the state". A loaded 8x8 font (AX=1112h) leaves it be.
      if (Lo(r.AX) == 0x03) {
        m.blink = (Lo(r.BX) & 1) != 0;
        WriteBda();
      }
      break;
    case 0x11:
      if (Lo(r.AX) == 0x12 || Lo(r.AX) == 0x02) {  // load the 8x8 font
        if (m.mode != 7) {
          int rows = m.backend ? m.backend->RowsFor8x8Font() : 25;
          if (rows == 50 || rows == 43) m.rows = rows;
          WriteBda();
        }
      } else if (Lo(r.AX) == 0x30) {  // font information: a VGA answers
        r.CX = m.rows > 25 ? 8 : 16;
        r.DX = MakeWord(Hi(r.DX), static_cast<uint8_t>(m.rows - 1));
      }
      break;
    default:
      break;
  }
}

void Int21(Registers& r) {
  if (Hi(r.AX) == 0x35) {  // get interrupt vector AL into ES:BX
    // A null vector is how a program learns that no mouse driver is loaded. Other vectors get a
    // non-null address, such as F000:10CC for 33h.
    if (Lo(r.AX) == 0x33 && !M().mouseInstalled) {
      r.ES = 0;
      r.BX = 0;
    } else {
      r.ES = 0xF000;
      r.BX = static_cast<uint16_t>(0x1000 + Lo(r.AX) * 4);
    }
  }
}

void Int33(Registers& r) {
  Machine& m = M();
  if (!m.mouseInstalled) return;  // no driver: nothing answers
  switch (r.AX) {
    case 0x0000:
      r.AX = 0xFFFF;
      r.BX = 2;
      m.mouseX = 320;
      m.mouseY = (m.rows * 8) / 2;
      m.mouseButtons = 0;
      break;
    case 0x0003:
      if (m.backend) m.backend->BeforeMouseStatus();
      r.BX = static_cast<uint16_t>(m.mouseButtons);
      r.CX = static_cast<uint16_t>(m.mouseX);
      r.DX = static_cast<uint16_t>(m.mouseY);
      break;
    case 0x0004:
      m.mouseX = std::clamp<int>(r.CX, 0, kColumns * 8 - 1);
      m.mouseY = std::clamp<int>(r.DX, 0, m.rows * 8 - 1);
      // The kit parks the pointer as it begins to wait for its next input:
      // a beep from here on is not for the key read before.
      m.lastKeyBurst = 0;
      if (m.backend) m.backend->MouseParked();
      break;
    default:
      break;
  }
}

}  // namespace
}  // namespace pc

// ---- the hardware view of pc.h ---------------------------------------------

void CallInterrupt(int number, Registers& regs) {
  switch (number) {
    case 0x10: pc::Int10(regs); break;
    case 0x21: pc::Int21(regs); break;
    case 0x33: pc::Int33(regs); break;
    default: break;
  }
}

// Chooses by segment, not by the mode in force, so the inactive buffer can be reached too. Other
// segments give null.
uint8_t* VideoBuffer(uint16_t segment) {
  pc::SettleScroll();
  if (segment == 0xB800) return pc::M().colourMemory.data();
  if (segment == 0xB000) return pc::M().monoMemory.data();
  return nullptr;
}

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  if (segment == 0x0040) return offset < 256 ? pc::M().biosData[offset] : 0;
  uint8_t* v = VideoBuffer(segment);
  return v && offset < kVideoBufferBytes ? v[offset] : 0;
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  // Low byte first. The shift binds tighter than the OR, and the cast makes offset FFFFh wrap to
  // 0.
  return static_cast<uint16_t>(PeekByte(segment, offset) |
                               PeekByte(segment, static_cast<uint16_t>(offset + 1)) << 8);
}

// Writes outside the two video buffers are dropped, including those to the BIOS data area.
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint8_t* v = VideoBuffer(segment);
  if (v && offset < kVideoBufferBytes) v[offset] = value;
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  PokeByte(segment, offset, Lo(value));
  PokeByte(segment, static_cast<uint16_t>(offset + 1), Hi(value));
}

uint8_t ReadPort(uint16_t port) {
  pc::Machine& m = pc::M();
  if (port != 0x3DA && port != 0x3BA) return 0xFF;
  ++m.statusReads;
  // Alternate between "drawing" (0), "display disabled" (1) and "retrace" (9).
  static const uint8_t cycle[3] = {0x00, 0x01, 0x09};
  // The changing values let a loop that waits for a status bit to set or clear finish after a few
  // reads.
  return cycle[m.statusToggle++ % 3];
}

uint32_t StatusPortReads() { return pc::M().statusReads; }

void DisableInterrupts() { pc::M().interruptsEnabled = false; }
void EnableInterrupts() { pc::M().interruptsEnabled = true; }
