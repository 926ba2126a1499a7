// The bulletin viewer's entry point in a real terminal. The host words
// (--help, --version, --baud, --codes, --check, --ice, and "-" for standard input) are read
// before the terminal is taken; --check never takes it. A file name longer
// than the viewer holds is refused there too.
#include <cstdio>

#include "console/dos/dosfiles.h"
#include "console/runtime.h"
#include "viewer/hostwords.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  ViewerHostOptions options;
  int code = 0;
  if (ParseViewerOptions(argc, argv, options, code)) return code;
  IceColours = options.ice;
  BulletinCodes = options.codes;
  if (options.check) return RunCheck(options.args, stdout, stderr);
  // Refused before the screen is taken: cut to what the viewer holds, the
  // name could stand for another file.
  if (!options.args.empty() && NameTooLong(options.args[0])) {
    RefuseCommandLine(kViewer, NameTooLongMessage(options.args[0]), code);
    return code;
  }
  ModemBaud = options.baud;
  return RunInTerminal(argc > 0 ? argv[0] : nullptr, std::move(options.args), ViewerMain);
}
