// The editor's host words: --help and --version only, as the first word;
// every other command line is the file to edit. Its --help text.
#include "cfgedit/cfgedit.h"

namespace {

constexpr std::string_view kHelp =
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
    "(2 or 5: a file that cannot be read; 100: a read error; 203: out of memory);\n"
    "1 when there is no terminal; 2 for a file name of more than 255 characters.\n"
    "Needs a terminal of at least 80x24 (the form's 24 rows). See peltravo(1).\n";

}  // namespace

const HostProgram kEditor = {"peltravo", kHelp};
