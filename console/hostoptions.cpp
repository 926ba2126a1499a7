// --help and --version for both programs, answered before the emulated PC
// starts, on standard output, as every Linux tool answers them.
#include "console/hostoptions.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/quoting.h"

#ifndef KIT_VERSION
#define KIT_VERSION "unknown"
#endif

std::string_view ProgramVersion() { return KIT_VERSION; }

namespace {

// Writes all of `text`; false when the stream failed.
bool Put(std::FILE* out, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// Answers `word` when it is --help or --version; false for every other word.
bool Answer(std::string_view word, std::string_view program, std::string_view helpText,
            int& exitCode, std::FILE* out) {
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

// N of --baud N: digits only, within the modem speeds.
bool BaudValue(std::string_view text, uint32_t& baud) {
  if (text.empty() || text.size() > 6) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v < kSlowestBaud || v > kFastestBaud) return false;
  baud = v;
  return true;
}

bool Refuse(std::FILE* err, int& exitCode, const std::string& message) {
  std::fprintf(err, "kro: %s\n", message.c_str());
  exitCode = 2;
  return true;
}

}  // namespace

bool HandleHostOptions(int argc, char** argv, std::string_view program, std::string_view helpText,
                       int& exitCode, std::FILE* out) {
  if (argc < 2 || argv[1] == nullptr) return false;
  return Answer(argv[1], program, helpText, exitCode, out);
}

bool ParseViewerOptions(int argc, char** argv, ViewerHostOptions& options, int& exitCode,
                        std::FILE* out, std::FILE* err) {
  options = {};
  bool hostWords = true;  // until "--", or the first DOS-style argument
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view word = argv[i];
    if (!hostWords || word.size() < 2 || word.substr(0, 2) != "--") {
      options.args.emplace_back(word);
      hostWords = hostWords && options.check;  // the check's files and its host words mix
      continue;
    }
    if (word == "--") {
      hostWords = false;
      continue;
    }
    if (Answer(word, "kro", kViewerHelp, exitCode, out)) return true;
    if (word == "--check") {
      options.check = true;
      continue;
    }
    if (word == "--ice") {
      options.ice = true;
      continue;
    }
    std::string_view speed;
    if (word == "--baud") {
      if (i + 1 >= argc || argv[i + 1] == nullptr)
        return Refuse(err, exitCode, "--baud needs a speed in bits per second, 110 to 115200");
      speed = argv[++i];
    } else if (word.substr(0, 7) == "--baud=") {
      speed = word.substr(7);
    } else {
      return Refuse(err, exitCode,
                    QuotedForTerminal(word) + ": no such option (see kro --help); a file of that name opens as " +
                        QuotedForTerminal("./" + std::string(word)));
    }
    if (!BaudValue(speed, options.baud)) {
      return Refuse(err, exitCode,
                    "--baud: \"" + EscapedForTerminal(speed) +
                        "\" is not a speed in bits per second from 110 to 115200");
    }
  }
  if (options.check && options.args.empty()) return Refuse(err, exitCode, "--check needs the FILE names to check");
  const bool stdinNamed = options.check ? std::find(options.args.begin(), options.args.end(), "-") != options.args.end()
                                        : !options.args.empty() && options.args[0] == "-";
  if (stdinNamed && isatty(STDIN_FILENO)) {
    return Refuse(err, exitCode,
                  options.check ? "-: standard input is a terminal; pipe a bulletin into kro --check - or redirect "
                                  "one (kro --check - < FILE)"
                                : "-: standard input is a terminal; pipe a bulletin into kro - or redirect one "
                                  "(kro - < FILE)");
  }
  if (!options.check && stdinNamed) options.args[0] = kStandardInput;
  return false;
}

const std::string_view kViewerHelp =
    "Usage: kro [--baud N] [--ice] [FILE [/V]]\n"
    "       kro [--baud N] [--ice] - [/V]\n"
    "       kro --check [--ice] FILE...   (FILE - is standard input)\n"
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
    "  -          the bulletin from standard input (a pipe or a redirected\n"
    "             file); keys still come from the terminal\n"
    "  --baud N   show the bulletin as it arrives over a modem of N bits per\n"
    "             second (110 to 115200, 10 bits a character): kro --baud 2400\n"
    "             NEWS.BBS /V; prompts and dialogs still appear at once\n"
    "  --ice      iCE colours, for ANSI art drawn with them: the blink bit gives\n"
    "             a bright background instead of blinking (ESC[5;44m is bright\n"
    "             blue), in the prompts too; a terminal of 8 colours shows the\n"
    "             dark ones: kro --ice ART.ANS\n"
    "  --check    check each FILE without taking the screen: warnings as\n"
    "             FILE:LINE:COLUMN: warning: TEXT, then a summary line per file\n"
    "             (lines and automatic pauses); exit status 0 clean, 1 warnings,\n"
    "             2 a file that cannot be read: kro --check *.BBS; with --ice a\n"
    "             SAUCE record's request for iCE colours is no warning\n"
    "  --         the end of the host words: what follows are file names\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Example of -: zcat NEWS.BBS.gz | kro -\n"
    "The host words (--baud, --ice, --check, --, --help, --version) come first;\n"
    "the DOS arguments after them keep their meaning. After --check, files and\n"
    "host words mix. An unknown --word is refused (exit status 2).\n"
    "\n"
    "At a pause C or Enter continues, S or Esc stops; at the end press Enter.\n"
    "Ctrl-C ends the program at once (during the three-second notice of a\n"
    "missing file it is not taken). A file named --help opens as ./--help,\n"
    "one named - as ./-.\n"
    "Exit status: 0 normal end; 255 after Ctrl-C; a run-time error's number\n"
    "(5, 100, 203 ...); 1 when there is no terminal; 2 for a bad host word.\n"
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
    "F1 (or Alt-1, where the terminal keeps F1) saves the file and ends; a save\n"
    "that fails says why and keeps the form, for F1 again once the cause is\n"
    "mended. Esc abandons the changes.\n"
    "Ctrl-C ends the program at once. A file named --help opens as ./--help.\n"
    "Exit status: 0 normal end; 255 after Ctrl-C; a run-time error's number\n"
    "(2, 5, 100, 203 ...: a file that cannot be read); 1 when there is no terminal.\n"
    "Needs a terminal of at least 80x24 (the form's 24 rows). See peltravo(1).\n";
