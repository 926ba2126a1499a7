// Keyboard and mouse input as one stream of key pairs: the mouse, with its
// pointer never shown, works as a joystick around a park cell (a move far
// enough gives an arrow key, the left button Enter, the right button Esc),
// and keys come from the keyboard buffer.
#include "console/pc.h"
#include "screenkit/screenkit.h"

namespace {

constexpr int kParkRow = 13;
constexpr int kParkColumn = 40;

}  // namespace

MouseState MouseStatus() {
  Registers r;
  r.AX = 3;
  CallInterrupt(0x33, r);
  MouseState m;
  m.Buttons = r.BX & 3;
  m.Column = r.CX / 8;
  m.Row = r.DX / 8;
  return m;
}

void MouseMoveTo(int row, int column) {
  Registers r;
  r.AX = 4;
  r.CX = static_cast<uint16_t>(column * 8);
  r.DX = static_cast<uint16_t>(row * 8);
  CallInterrupt(0x33, r);
}

KeyPair GetInput() {
  KeyPair key;
  bool acted = false;
  if (MousePresent) MouseMoveTo(kParkRow, kParkColumn);
  for (;;) {
    if (MousePresent) {
      MouseState m = MouseStatus();
      if (m.Buttons == 1) {
        key.Char = 13;
        acted = true;
      } else if (m.Buttons == 2) {
        key.Char = 27;
        acted = true;
      }
      const int r = static_cast<int16_t>(m.Row), c = static_cast<int16_t>(m.Column);
      uint8_t scan = 0;
      if (r - kParkRow > 1)
        scan = kScanDown;
      else if (kParkRow - r > 1)
        scan = kScanUp;
      else if (c - kParkColumn > MouseSensitivity)
        scan = kScanRight;
      else if (kParkColumn - c > MouseSensitivity)
        scan = kScanLeft;
      if (scan != 0) {
        key.Scan = scan;
        acted = true;
      }
    }
    if (acted || KeyWaiting()) break;
  }
  if (!acted) {
    key.Char = ReadKeyByte();
    if (key.Char == 0) key.Scan = ReadKeyByte();
  } else if (key.Char == 13 || key.Char == 27) {
    PauseMs(MouseClickDelay);
  }
  return key;
}
