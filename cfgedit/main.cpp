// The configuration editor's program entry in a real terminal; --help and
// --version are answered on standard output before the terminal is taken.
#include "cfgedit/cfgedit.h"
#include "console/hostoptions.h"
#include "console/runtime.h"

int main(int argc, char** argv) {
  int code = 0;
  if (HandleHostOptions(argc, argv, "peltravo", kEditorHelp, code)) return code;
  return RunInTerminal(argc, argv, EditorMain);
}
