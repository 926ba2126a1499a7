// A small program for the window, input and field editor checks in tmux:
// a framed, shadowed window over a shaded background, every key pair from
// GetInput shown on row 22 as "key C S", and a field to edit.
// Keys: e edits a 10-cell string field inside the window (its result shows
// on row 23 as "field [TEXT] exit N"), c closes the window, q ends (exit 0).
// With the argument "explode" the window opens with the animation.
#include <cstdio>
#include <string>

#include "screenkit/screenkit.h"

namespace {

void Show(int row, const std::string& text) {
  FillCells(row, 1, 1, 80, ' ', 0x07);
  FastWrite(row, 1, text, 0x07);
}

void Demo() {
  KitInit();
  FillCells(1, 1, 21, 80, 177, MakeAttr(7, 1));
  OpenWindow(5, 10, 6, 60, MakeAttr(15, 1), MakeAttr(14, 1), 2, MakeAttr(8, 0), 6,
             CommandArg(1) == "explode" ? 1 : 0);
  WindowTitle(2, MakeAttr(15, 4), " Kit demo ");
  WindowTitle(6, MakeAttr(14, 1), " q ends ");
  ConsoleWrite("e edits a field, c closes the window");
  for (;;) {
    KeyPair k = GetInput();
    char line[40];
    std::snprintf(line, sizeof line, "key %d %d", k.Char, k.Scan);
    Show(22, line);
    if (k.Char == 'q') EndProgram(0);
    if (k.Char == 'c') CloseWindow();
    if (k.Char == 'e' && WindowDepth > 0) {
      std::string text = "old";
      ExitKeyCode exitKey = 0;
      EditField(3, 2, text, 'S', 10, 0, exitKey, MakeAttr(0, 7), MakeAttr(14, 1));
      Show(23, "field [" + text + "] exit " + std::to_string(exitKey));
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return RunInTerminal(argc, argv, Demo); }
