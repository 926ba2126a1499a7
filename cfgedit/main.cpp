// The configuration editor's program entry in a real terminal; --help and
// --version are answered on standard output before the terminal is taken,
// and a name longer than the editor holds is refused there.
#include "cfgedit/cfgedit.h"
#include "console/runtime.h"

int main(int argc, char** argv) {
  int code = 0;
  if (HandleHostOptions(argc, argv, kEditor, code)) return code;
  // Refused before the screen is taken: cut to what the editor holds, the
  // name could stand for another file, and the save would make that one.
  if (argc > 1 && argv[1] && NameTooLong(argv[1])) {
    RefuseCommandLine(kEditor, NameTooLongMessage(argv[1]), code);
    return code;
  }
  return RunInTerminal(argc, argv, EditorMain);
}
