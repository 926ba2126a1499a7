// The viewer's host words (--baud, --codes, --check, --ice, "-" for standard input)
// and its --help text.
#include "viewer/hostwords.h"

#include <unistd.h>

#include <algorithm>

#include "console/quoting.h"

namespace {

// The @CODES@ mark is where HelpText puts the dialects' lines from kDialects, and it must stay in
// the text: without it the replace there has no position to start from and throws.
constexpr std::string_view kHelp =
    "Usage: kro [--baud N] [--codes NAME] [--ice] [FILE [/V]]\n"
    "       kro [--baud N] [--codes NAME] [--ice] - [/V]\n"
    "       kro --check [--codes NAME] [--ice] FILE...   (FILE - is standard input)\n"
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
    "@CODES@"
    "  --ice      iCE colours, for ANSI art drawn with them: the blink bit gives\n"
    "             a bright background instead of blinking (ESC[5;44m is bright\n"
    "             blue), in the prompts too; a terminal of 8 colours shows the\n"
    "             dark ones: kro --ice ART.ANS\n"
    "  --check    check each FILE without taking the screen: warnings as\n"
    "             FILE:LINE:COLUMN: warning: TEXT, then a summary line per file\n"
    "             (lines, warnings each time met, automatic pauses); a finding\n"
    "             met again is listed once with its count; exit status 0 clean,\n"
    "             1 warnings, 2 a file that cannot be read: kro --check *.BBS;\n"
    "             with --ice the advice to view with --ice is no warning\n"
    "  --         the end of the host words: what follows are file names\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Example of -: zcat NEWS.BBS.gz | kro -\n"
    "The host words (--baud, --codes, --ice, --check, --, --help, --version) come\n"
    "first;"
    " the DOS arguments after them keep their meaning. After --check, files\n"
    "and host words mix. An unknown --word is refused (exit status 2).\n"
    "\n"
    "At a pause C or Enter continues, S or Esc stops; at the end press Enter.\n"
    "Ctrl-C ends the program at once (during the three-second notice of a\n"
    "missing file it is not taken). A file named --help opens as ./--help,\n"
    "one named - as ./-.\n"
    "Exit status: 0 normal end; 255 after Ctrl-C; a run-time error's number\n"
    "(5, 100, 203 ...); 1 when there is no terminal; 2 for a bad host word.\n"
    "Needs a terminal of at least 80x25 (43 or 50 rows for /V). See kro(1).\n";

// N of --baud N: digits only, within the modem speeds.
bool BaudValue(std::string_view text, uint32_t& baud) {
  // Six characters hold the fastest speed, 115200, and keep v at 999999 or less, so the sum below
  // cannot overflow. Leading zeros count: "002400" is 2400, "0002400" is refused.
  if (text.empty() || text.size() > 6) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  // The caller's baud is written only once the range holds, so a refused value leaves it as it
  // was.
  if (v < kSlowestBaud || v > kFastestBaud) return false;
  baud = v;
  return true;
}

// "-" named while standard input is the terminal itself: where the bulletin
// could come from instead.
std::string StandardInputIsATerminal(bool check) {
  const std::string command = std::string(kViewer.name) + (check ? " --check -" : " -");
  return "-: standard input is a terminal; pipe a bulletin into " + command + " or redirect one (" + command +
         " < FILE)";
}

// The help text with the dialects' lines from their table.
std::string_view HelpText() {
  // Built on the first call and kept in a static, because the function returns a view that has to
  // outlive it.
  static const std::string text = [] {
    std::string codes =
        "  --codes NAME\n"
        "             the colour codes the bulletins are written in, for every\n"
        "             file of the run: kro --codes pipe MENU.ANS; NAME is one of\n";
    for (const DialectRow& row : kDialects) {
      std::string name(row.name);
      // 13 spaces and a name padded to 9 put the help at column 22: "ctrl-a" gets 3 spaces after
      // it, "pcboard" 2. A dialect name must stay under 9 characters: at 9 it touches its help,
      // and beyond that the unsigned subtraction wraps to a huge count.
      codes.append(13, ' ');
      codes += name;
      codes.append(9 - name.size(), ' ');
      for (char c : row.help) {
        codes += c;
        // A further line of the same row starts under the first one's help, 13 + 9 columns in.
        if (c == '\n') codes.append(22, ' ');
      }
      codes += "\n";
    }
    std::string help(kHelp);
    // 7 is the length of the mark "@CODES@"; its line end comes from the last row's "\n".
    help.replace(help.find("@CODES@"), 7, codes);
    return help;
  }();
  return text;
}

}  // namespace

// Joins the table's names in row order for the refusals of --codes: "brace, pipe, pcboard, ctrl-a
// or ansi". A new row appears here by itself.
std::string DialectNames() {
  std::string names;
  for (size_t k = 0; k < std::size(kDialects); ++k) {
    if (k > 0) names += k + 1 == std::size(kDialects) ? " or " : ", ";
    names += kDialects[k].name;
  }
  return names;
}

namespace {

// N of --codes N: a dialect's name exactly.
bool CodesValue(std::string_view text, Dialect& codes) {
  // The match is exact, so "Pipe" is refused; codes is then left unchanged.
  const DialectRow* row = DialectNamed(text);
  if (row == nullptr) return false;
  codes = row->id;
  return true;
}

}  // namespace

// HelpText runs while this object is initialised. It reads only constexpr data, so the order in
// which other files' globals are set up does not matter to it.
const HostProgram kViewer = {"kro", HelpText()};

// Goes through the words once, left to right, and stops at the first one that answers help or
// version or is refused. False at the end means the options are ready for use. The tests that need
// the whole list of files wait until after the loop.
bool ParseViewerOptions(int argc, char** argv, ViewerHostOptions& options, int& exitCode,
                        std::FILE* out, std::FILE* err) {
  options = {};
  bool hostWords = true;  // until "--", or the first DOS-style argument
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view word = argv[i];
    if (!hostWords || !HasHostWordForm(word)) {
      options.args.emplace_back(word);
      // Without --check the first plain word ends the host words: in "ART.ANS --ice" the --ice is
      // passed on as an argument. After --check, "A.BBS --ice B.BBS" still sets ice. Once "--" has
      // cleared the flag, the && keeps it cleared.
      hostWords = hostWords && options.check;  // the check's files and its host words mix
      continue;
    }
    if (word == kEndOfHostWords) {
      hostWords = false;
      continue;
    }
    // Taken in the order of the words: --help before a bad word is answered, after one it is never
    // reached.
    if (AnswerHelpOrVersion(word, kViewer, exitCode, out)) return true;
    if (word == "--check") {
      options.check = true;
      continue;
    }
    if (word == "--ice") {
      options.ice = true;
      continue;
    }
    if (word == "--codes" || word.substr(0, 8) == "--codes=") {
      std::string_view name;
      if (word == "--codes") {
        if (i + 1 >= argc || argv[i + 1] == nullptr)
          return RefuseCommandLine(kViewer, "--codes needs the name of a dialect: " + DialectNames(), exitCode, err);
        // The next word is the name whatever it looks like, so "--codes --ice" is refused for the
        // name "--ice". Moving i on keeps the value from being read again as a word of its own.
        name = argv[++i];
      } else {
        // "--codes=" with nothing after it gives an empty name, which matches no row and is
        // refused below.
        name = word.substr(8);
      }
      if (!CodesValue(name, options.codes)) {
        return RefuseCommandLine(
            kViewer, "--codes: \"" + EscapedForTerminal(name) + "\" is not a dialect: give " + DialectNames(),
            exitCode, err);
      }
      continue;
    }
    // Only --baud is left by now: the other known words have gone on to the next turn or returned.
    std::string_view speed;
    if (word == "--baud") {
      if (i + 1 >= argc || argv[i + 1] == nullptr)
        return RefuseCommandLine(kViewer, "--baud needs a speed in bits per second, 110 to 115200", exitCode, err);
      speed = argv[++i];
    } else if (word.substr(0, 7) == "--baud=") {
      speed = word.substr(7);
    } else {
      return RefuseUnknownHostWord(kViewer, word, exitCode, err);
    }
    if (!BaudValue(speed, options.baud)) {
      return RefuseCommandLine(
          kViewer, "--baud: \"" + EscapedForTerminal(speed) + "\" is not a speed in bits per second from 110 to 115200",
          exitCode, err);
    }
  }
  // Has to wait for the loop's end, since files may follow --check anywhere.
  if (options.check && options.args.empty())
    return RefuseCommandLine(kViewer, "--check needs the FILE names to check", exitCode, err);
  // A check may name "-" anywhere among its files, a view only as its first argument. A "-" after
  // "--" counts as well.
  const bool stdinNamed = options.check ? std::find(options.args.begin(), options.args.end(), "-") != options.args.end()
                                        : !options.args.empty() && options.args[0] == "-";
  if (stdinNamed && isatty(STDIN_FILENO))
    return RefuseCommandLine(kViewer, StandardInputIsATerminal(options.check), exitCode, err);
  // Only the view's argument is exchanged for kStandardInput; a check's list keeps its "-" as
  // typed.
  if (!options.check && stdinNamed) options.args[0] = kStandardInput;
  return false;
}
