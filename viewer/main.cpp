// The bulletin viewer's entry point in a real terminal. The host words
// (--help, --version, --baud, --check, and "-" for standard input) are read
// before the terminal is taken; --check never takes it.
#include "console/hostoptions.h"
#include "console/runtime.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  ViewerHostOptions options;
  int code = 0;
  if (ParseViewerOptions(argc, argv, options, code)) return code;
  if (options.check) return RunCheck(options.args, stdout, stderr);
  if (options.baud != 0) {
    ModemBaud = options.baud;
    ByCharOnly = true;  // the pace is kept per byte the view loop takes
  }
  return RunInTerminal(argc > 0 ? argv[0] : nullptr, std::move(options.args), ViewerMain);
}
