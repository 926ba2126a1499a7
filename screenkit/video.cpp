// The video layer: cells stored straight into text video memory (strings,
// filled and recoloured rectangles, single cells, rectangle copies), attribute
// bytes, the three cursor shapes and the blink/intensity switch through the
// BIOS, the beep, and KitInit, which sets the kit state every later part of
// the kit relies on.
#include <cstring>

#include "console/pc.h"
#include "screenkit/screenkit.h"

// State shared by the whole kit. TopWindow stays null until KitInit runs, and the window code
// reads through it, so KitInit comes first. Writers here turn a 1-based cell into a byte offset
// and store character and attribute pairs at VideoSegment.
uint16_t VideoSegment = 0xB800;
uint16_t StatusPort = 0x3DA;
uint16_t ExplodeDelay = 500;
uint16_t WindowDepth = 0;
WindowRec* TopWindow = nullptr;
BoxStateRec BoxState;
bool MousePresent = false;
int16_t MouseSensitivity = 8;
uint16_t MouseClickDelay = 300;
bool UppercaseInput = false;
bool InsertMode = false;

namespace {

// The bottom of the window stack: its null Previous is what stops CloseWindow from closing it.
WindowRec g_root;

// The screen's column count, read from the BIOS data area at every call.
int Columns() { return PeekByte(0x40, 0x4A); }

// Stores `count` bytes of cell data from `offset`, dropping what would fall
// outside video memory.
void StoreCells(uint16_t offset, const uint8_t* cells, size_t bytes) {
  uint8_t* video = VideoBuffer(VideoSegment);
  if (!video || offset >= kVideoBufferBytes) return;
  // A run crossing the end of video memory is shortened, so the copy cannot pass it.
  bytes = std::min<size_t>(bytes, kVideoBufferBytes - offset);
  std::memcpy(video + offset, cells, bytes);
}

}  // namespace

uint16_t CellOffset(int row, int column) {
  // Two bytes a cell: with 80 columns, row 2, column 3 gives (80 + 2) * 2 = 164. Nothing is
  // clipped, so a column past the right edge lands on the next row.
  return static_cast<uint16_t>(((row - 1) * Columns() + (column - 1)) * 2);
}

void KitInit() {
  AvoidSnow = false;
  WindowDepth = 0;
  // Mode 7 is monochrome text, which has its own video segment and status port.
  if (CurrentMode == 7) {
    VideoSegment = 0xB000;
    StatusPort = 0x3BA;
  } else {
    VideoSegment = 0xB800;
    StatusPort = 0x3DA;
  }
  BoxState = BoxStateRec{};
  g_root = WindowRec{};
  g_root.TopRow = static_cast<int16_t>(TextWindow.Top);
  g_root.LeftColumn = static_cast<int16_t>(TextWindow.Left);
  // In the root record Height and Width hold the bottom and right edges, not sizes; CloseWindow
  // hands them to SetTextWindow as edges.
  g_root.Height = static_cast<int16_t>(TextWindow.Bottom);
  g_root.Width = static_cast<int16_t>(TextWindow.Right);
  g_root.TextAttr = CurrentAttr;
  g_root.SavedCursorX = static_cast<uint16_t>(CursorX());
  g_root.SavedCursorY = static_cast<uint16_t>(CursorY());
  g_root.Previous = nullptr;
  // With the root on top again, the next OpenWindow discards window records left from before.
  TopWindow = &g_root;
  ExplodeDelay = 500;
  MousePresent = (DetectMouse() & 0xFF) != 0;
  MouseSensitivity = 8;
  MouseClickDelay = 300;
  UppercaseInput = false;
  InsertMode = false;
}

uint16_t DetectMouse() {
  Registers r;
  // DOS returns the vector of interrupt 0x33 in ES:BX; a null vector means no mouse driver, so the
  // driver is not called.
  r.AX = 0x3533;
  CallInterrupt(0x21, r);
  if (r.ES == 0 && r.BX == 0) return 0;
  r = {};
  r.AX = 0;
  CallInterrupt(0x33, r);
  if (r.AX == 0) return 0;
  // Kept before the registers are cleared for the call that moves the pointer to the top left
  // corner.
  uint16_t buttons = r.BX;
  r = {};
  r.AX = 4;
  r.CX = 0;
  r.DX = 0;
  CallInterrupt(0x33, r);
  return buttons;
}

Attr MakeAttr(int foreground, int background) {
  // Background goes in the high four bits: foreground 14 on background 1 gives 0x1E.
  return static_cast<Attr>(((background << 4) + foreground) & 0xFF);
}

void FastWrite(int row, int column, std::string_view text, int attr) {
  if (text.empty()) return;
  uint16_t offset = CellOffset(row, column);
  WaitRetrace();
  DisableInterrupts();
  uint8_t cells[2 * 255];
  // Text beyond 255 characters is dropped, which keeps the fixed buffer from overflowing.
  size_t n = std::min<size_t>(text.size(), 255);
  for (size_t i = 0; i < n; ++i) {
    cells[2 * i] = static_cast<uint8_t>(text[i]);
    cells[2 * i + 1] = static_cast<uint8_t>(attr);
  }
  StoreCells(offset, cells, 2 * n);
  EnableInterrupts();
}

void WriteCentered(int row, int left, int right, std::string_view text, int attr) {
  int n = static_cast<int>(text.size());
  // Both halves round down: left 1, right 81 and six characters start at 1 + 40 - 3 = column 38.
  FastWrite(row, left + (right - left) / 2 - n / 2, text, attr);
}

void FillCells(int row, int column, int rows, int columns, uint8_t character, int attr) {
  if (columns <= 0) return;
  uint8_t cells[2 * 256];
  size_t n = std::min(columns, 256);
  for (size_t i = 0; i < n; ++i) {
    cells[2 * i] = character;
    cells[2 * i + 1] = static_cast<uint8_t>(attr);
  }
  uint16_t offset = CellOffset(row, column);
  for (int r = 0; r < rows; ++r) {
    WaitRetrace();
    DisableInterrupts();
    // A run longer than the pattern is stored a pattern at a time.
    for (size_t done = 0; done < static_cast<size_t>(columns); done += n) {
      // Computed wider than 16 bits, so an offset past video memory ends the row instead of
      // wrapping to its start.
      const size_t at = offset + 2 * done;
      if (at >= kVideoBufferBytes) break;
      StoreCells(static_cast<uint16_t>(at), cells, 2 * std::min(n, static_cast<size_t>(columns) - done));
    }
    EnableInterrupts();
    offset = static_cast<uint16_t>(offset + Columns() * 2);
  }
}

void FillAttr(int row, int column, int rows, int columns, int attr) {
  uint8_t* video = VideoBuffer(VideoSegment);
  uint16_t offset = CellOffset(row, column);
  for (int r = 0; r < rows; ++r) {
    WaitRetrace();
    DisableInterrupts();
    for (int c = 0; c < columns; ++c) {
      // The + 1 picks the attribute byte, so the characters stay; PickList moves its highlight bar
      // this way.
      uint32_t at = offset + c * 2u + 1;
      if (video && at < kVideoBufferBytes) video[at] = static_cast<uint8_t>(attr);
    }
    EnableInterrupts();
    offset = static_cast<uint16_t>(offset + Columns() * 2);
  }
}

// The low byte of value is the character, the high byte the attribute. The result is the offset of
// the next cell.
uint16_t PutCell(uint16_t offset, uint16_t value) {
  WaitRetrace();
  DisableInterrupts();
  PokeWord(VideoSegment, offset, value);
  EnableInterrupts();
  return static_cast<uint16_t>(offset + 2);
}

void SaveRect(int row, int column, int rows, int columns, uint8_t* buffer) {
  if (columns <= 0) return;
  const uint8_t* video = VideoBuffer(VideoSegment);
  uint16_t offset = CellOffset(row, column);
  const size_t span = static_cast<size_t>(columns) * 2;
  for (int r = 0; r < rows; ++r) {
    WaitRetrace();
    DisableInterrupts();
    for (size_t i = 0; i < span; ++i) {
      uint32_t at = offset + static_cast<uint32_t>(i);
      // Rows are packed without gaps, so the buffer needs rows * columns * 2 bytes; cells outside
      // video memory are saved as 0.
      buffer[r * span + i] = video && at < kVideoBufferBytes ? video[at] : 0;
    }
    EnableInterrupts();
    offset = static_cast<uint16_t>(offset + Columns() * 2);
  }
}

void RestoreRect(int row, int column, int rows, int columns, const uint8_t* buffer) {
  if (columns <= 0) return;
  uint16_t offset = CellOffset(row, column);
  const size_t span = static_cast<size_t>(columns) * 2;
  for (int r = 0; r < rows; ++r) {
    WaitRetrace();
    DisableInterrupts();
    // Reads the packed layout SaveRect writes, so both calls must use the same column count.
    StoreCells(offset, buffer + r * span, span);
    EnableInterrupts();
    offset = static_cast<uint16_t>(offset + Columns() * 2);
  }
}

void WaitRetrace() {
  if (!AvoidSnow) return;
  for (;;) {
    uint8_t s = ReadPort(StatusPort);
    // Bit 3 marks vertical retrace, long enough to store at once. Bit 0 marks a horizontal one:
    // one already under way is waited out, so the store begins with a fresh one.
    if (s & 0x08) return;
    if (s & 0x01) continue;
    while (!(ReadPort(StatusPort) & 0x01)) {
    }
    return;
  }
}

namespace {
void SetCursorType(uint16_t cx) {
  Registers r;
  // BIOS function 1 takes the cursor's first scan line in CH and last in CL: 0x0607 is a thin
  // underline, 0x0407 a taller block, and 0x2000 sets the bit that hides it.
  r.AX = 0x0100;
  r.CX = cx;
  CallInterrupt(0x10, r);
}
}  // namespace

void CursorNormal() { SetCursorType(CurrentMode == 7 ? 0x0B0C : 0x0607); }
void CursorInsert() { SetCursorType(CurrentMode == 7 ? 0x090C : 0x0407); }
void CursorHidden() { SetCursorType(0x2000); }

// INT 10h AX=1003h, toggle intensity/blinking (EGA and VGA): BL 01h blinking,
// 00h bright backgrounds; BH 00h, which some adapters need (Ralf Brown's
// Interrupt List). A mode set programs blinking on again.
void SetBlinking(bool on) {
  Registers r;
  r.AX = 0x1003;
  r.BX = on ? 0x0001 : 0x0000;
  CallInterrupt(0x10, r);
}

void Beep() {
  // A paste, or keys that arrived together, refused: one beep for them all,
  // so keys typed after it are not kept waiting behind thousands of beeps.
  if (!BeepDueForKey()) return;
  ToneOn(880);
  PauseMs(150);
  ToneOff();
}

std::string RepeatChar(int count, uint8_t character) {
  // Only the low byte of count is used: 300 gives 44 characters, 256 gives none.
  return std::string(static_cast<size_t>(count & 0xFF), static_cast<char>(character));
}
