// A small program for the file picker's checks in tmux: opens the picker on
// the mask given as its argument (default "*.*"), then shows the chosen path
// and the first line of that file on rows 20 and 21 and ends on a key.
#include <string>

#include "screenkit/screenkit.h"

namespace {

void Demo() {
  KitInit();
  std::string pattern = CommandArg(1).empty() ? "*.*" : CommandArg(1);
  std::string path = PickFile(pattern, 3, 10, 12, MakeAttr(15, 1), MakeAttr(14, 1), 1,
                              MakeAttr(8, 0), 2, 0, MakeAttr(15, 5));
  FastWrite(20, 1, "picked [" + path + "]", 0x07);
  if (!path.empty()) {
    TextFile file;
    int error = TryOpenTextFile(file, path);
    std::string line = error ? "error " + std::to_string(error) : ReadTextLine(file, 60);
    FastWrite(21, 1, "line [" + line + "]", 0x07);
    if (!error) CloseTextFile(file);
  }
  FastWrite(22, 1, "press a key", 0x07);
  GetInput();
  EndProgram(0);
}

}  // namespace

int main(int argc, char** argv) { return RunInTerminal(argc, argv, Demo); }
