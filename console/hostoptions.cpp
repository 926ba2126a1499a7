// --help and --version for both programs, answered before the emulated PC
// starts, on standard output, as every Linux tool answers them.
#include "console/hostoptions.h"

#include <cerrno>
#include <cstring>

#ifndef KIT_VERSION
#define KIT_VERSION "unknown"
#endif

std::string_view ProgramVersion() { return KIT_VERSION; }

namespace {

// Writes all of `text`; false when the stream failed.
bool Put(std::FILE* out, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace

bool HandleHostOptions(int argc, char** argv, std::string_view program, std::string_view helpText,
                       int& exitCode, std::FILE* out) {
  if (argc < 2 || argv[1] == nullptr) return false;
  std::string_view word = argv[1];
  bool ok;
  if (word == "--help") {
    ok = Put(out, helpText);
  } else if (word == "--version") {
    ok = Put(out, program) && Put(out, " ") && Put(out, ProgramVersion()) && Put(out, "\n");
  } else {
    return false;
  }
  errno = 0;
  ok = std::fflush(out) == 0 && ok && !std::ferror(out);
  if (ok) {
    exitCode = 0;
  } else {
    int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "%.*s: write error: %s\n", static_cast<int>(program.size()), program.data(),
                 std::strerror(error));
    exitCode = 1;
  }
  return true;
}

const std::string_view kViewerHelp =
    "Usage: kro [FILE [/V]]\n"
    "       kro /?\n"
    "Shows a bulletin file on a PC text screen the way a caller of the board sees\n"
    "it: brace colour codes, ANSI colours and cursor moves, code page 437 art, and\n"
    "a Continue/Stop prompt at every screenful.\n"
    "\n"
    "  FILE       the bulletin; DOS or Linux path, any letter case\n"
    "             (without FILE a dialog asks for the display mode and a file\n"
    "             name or mask, then lets you pick the file from a list)\n"
    "  /V         the 43/50-line screen (also /v, V or v)\n"
    "  /?         the program's own usage screen (also ?)\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "At a pause C or Enter continues, S or Esc stops; at the end press Enter.\n"
    "Ctrl-C ends the program at once. A file named --help opens as ./--help.\n"
    "Exit status: 0 normal end; 255 after Ctrl-C; a run-time error's number\n"
    "(5, 100, 203 ...); 1 when there is no terminal.\n"
    "Needs a terminal of at least 80x25 (43 or 50 rows for /V). See kro(1).\n";

const std::string_view kEditorHelp =
    "Usage: peltravo FILE\n"
    "Edits FILE, the configuration file of the caller-log statistics program\n"
    "(twelve settings, one per line), on a full-screen form. A FILE that does not\n"
    "exist is created by the first save. Without FILE the program shows its\n"
    "usage window.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "On the form: Enter or Down next field, Up previous, Home first, End last;\n"
    "Left, Right, Ctrl-Left, Ctrl-Right, Ins, Del and Backspace edit the field;\n"
    "a character typed at a field's first cell replaces its value.\n"
    "F1 saves the file and ends; a save that fails says why and keeps the form,\n"
    "for F1 again once the cause is mended. Esc abandons the changes.\n"
    "Ctrl-C ends the program at once. A file named --help opens as ./--help.\n"
    "Exit status: 0 normal end; 255 after Ctrl-C; a run-time error's number\n"
    "(2, 5, 100, 203 ...: a file that cannot be read); 1 when there is no terminal.\n"
    "Needs a terminal of at least 80x24 (the form's 24 rows). See peltravo(1).\n";
