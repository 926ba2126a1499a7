// The bulletin viewer's entry point in a real terminal.
#include "console/runtime.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) { return RunInTerminal(argc, argv, ViewerMain); }
