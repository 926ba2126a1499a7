// The bulletin viewer's entry point in a real terminal; --help and --version
// are answered on standard output before the terminal is taken.
#include "console/hostoptions.h"
#include "console/runtime.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  int code = 0;
  if (HandleHostOptions(argc, argv, "kro", kViewerHelp, code)) return code;
  return RunInTerminal(argc, argv, ViewerMain);
}
