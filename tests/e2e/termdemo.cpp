// A small program for the terminal backend's checks in tmux: paints every
// character code, the 16 colours and the blink bit into video memory, and
// reports each key and the mouse driver's state on the screen.
// Keys: q ends (exit 0), x ends with exit 3, u writes a usage text and ends,
// i/h/n set the insert, hidden and normal cursor, p parks the mouse pointer
// at (13, 40), l writes 30 numbered lines through the console, v switches
// to the 8x8 font, b rings the bell. The last key shows on row 19 as
// "key C S", the mouse on row 20 as "mouse R C B"; with TERMDEMO_LOG set,
// each new report is also a line of that file (for terminals whose screen
// a check cannot read as text).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/pc.h"
#include "console/runtime.h"

namespace {

void Put(int row, int column, uint8_t ch, uint8_t attr) {
  uint16_t at = static_cast<uint16_t>(((row - 1) * 80 + (column - 1)) * 2);
  PokeByte(0xB800, at, ch);
  PokeByte(0xB800, static_cast<uint16_t>(at + 1), attr);
}

void Text(int row, int column, const std::string& text, uint8_t attr = 0x07) {
  for (size_t i = 0; i < text.size(); ++i)
    Put(row, column + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
}

void Cursor(uint16_t shape) {
  Registers r;
  r.AX = 0x0100;
  r.CX = shape;
  CallInterrupt(0x10, r);
}

void Mouse(uint16_t function, uint16_t x = 0, uint16_t y = 0, Registers* out = nullptr) {
  Registers r;
  r.AX = function;
  r.CX = x;
  r.DX = y;
  CallInterrupt(0x33, r);
  if (out) *out = r;
}

void Paint() {
  for (int code = 0; code < 256; ++code) Put(1 + code / 32, 1 + code % 32, static_cast<uint8_t>(code), 0x07);
  Text(10, 1, "colours:");
  for (int c = 0; c < 16; ++c) Put(10, 10 + c, static_cast<uint8_t>("0123456789ABCDEF"[c]), static_cast<uint8_t>(c));
  for (int b = 0; b < 8; ++b) Put(11, 10 + b, 'b', static_cast<uint8_t>(b << 4 | 15));
  Text(12, 1, "blink", 0x8E);
  Text(24, 1, "bottom row 24");
  Text(25, 1, "bottom row 25");
}

void Report(int row, const std::string& text) {
  static std::string mouse;  // the mouse's report, written only when it changes
  if (row == 20) {
    if (text == mouse) return;
    mouse = text;
  }
  Text(row, 1, std::string(40, ' '));
  Text(row, 1, text);
  if (const char* log = std::getenv("TERMDEMO_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%s\n", text.c_str());
      std::fclose(f);
    }
  }
}

void Demo() {
  Paint();
  Mouse(0);
  MoveCursor(10, 15);
  for (;;) {
    Registers m;
    Mouse(3, 0, 0, &m);
    Report(20, "mouse " + std::to_string(m.DX / 8) + " " + std::to_string(m.CX / 8) + " " +
                   std::to_string(m.BX));
    if (!KeyWaiting()) continue;
    int ch = ReadKeyByte();
    int scan = ch == 0 ? ReadKeyByte() : 0;
    Report(19, "key " + std::to_string(ch) + " " + std::to_string(scan));
    switch (ch) {
      case 'q': EndProgram(0);
      case 'x': EndProgram(3);
      case 'u':
        SetTextWindow(1, 1, 80, 25);
        ClearWindow();
        ConsoleWriteLine("usage: termdemo   (a test program)");
        ConsoleWriteLine("  ends here");
        EndProgram(0);
      case 'i': Cursor(0x0407); break;
      case 'h': Cursor(0x2000); break;
      case 'n': Cursor(0x0607); break;
      case 'p': Mouse(4, 40 * 8, 13 * 8); break;
      case 'b': ConsoleWrite("\a"); break;
      case 'l':
        ClearWindow();
        for (int i = 1; i <= 30; ++i) ConsoleWriteLine("line " + std::to_string(i));
        ConsoleWrite("LAST");
        break;
      case 'v':
        SetTextMode(3 + 256);
        Paint();
        Text(30, 1, "rows " + std::to_string(ScreenRows()));
        Text(ScreenRows(), 1, "8x8 bottom");
        break;
      default: break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return RunInTerminal(argc, argv, Demo); }
