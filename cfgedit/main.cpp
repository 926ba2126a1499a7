// The configuration editor's program entry in a real terminal.
#include "cfgedit/cfgedit.h"
#include "console/runtime.h"

int main(int argc, char** argv) { return RunInTerminal(argc, argv, EditorMain); }
