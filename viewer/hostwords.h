// The viewer's host words, read before the emulated PC starts: --help,
// --version, --baud N (110 to 115200, also --baud=N), --codes NAME (also
// --codes=NAME; a dialect of viewer/dialects.h), --check and --ice,
// leading words in any order before the DOS-style arguments, which keep
// their meaning after them; the first other word ends them. With --check
// every word is a host word or a file to check, in any order. "--" ends the
// host words. --help and --version answer wherever they are among the host
// words; another word beginning with "--" there is a usage error, not a file
// name (such a file is reached as ./--word). A first DOS-style argument of
// exactly "-" stands for standard input (a pipe or a redirected file; a file
// named "-" opens as ./-), and so does a file to check named "-".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/hostoptions.h"
#include "viewer/dialects.h"

// The viewer as its messages name it ("kro"), with its --help text.
extern const HostProgram kViewer;

struct ViewerHostOptions {
  uint32_t baud = 0;   // 0: full speed
  bool check = false;
  bool ice = false;    // iCE colours: bit 7 a bright background, not blinking
  Dialect codes = Dialect::Brace;  // --codes NAME: the bulletins' dialect
  std::vector<std::string> args;  // the DOS-style arguments, "-" as the first
                                  // replaced by kStandardInput; with check,
                                  // the files to check as given
};
// The path that opens standard input.
inline constexpr std::string_view kStandardInput = "/dev/fd/0";
constexpr uint32_t kSlowestBaud = 110, kFastestBaud = 115200;
// Reads the host words into `options`. Returns true when they settle the run
// already: --help or --version answered on `out` (exitCode 0, or 1 when the
// text could not be written), or a bad host word (a one-line message on `err`,
// exitCode 2).
bool ParseViewerOptions(int argc, char** argv, ViewerHostOptions& options, int& exitCode,
                        std::FILE* out = stdout, std::FILE* err = stderr);
// The dialects' names as a message lists them: "brace, pipe, ... or ansi".
std::string DialectNames();
