// Text from outside the program (file names, paths, option values, TERM) as
// the programs' messages print it. A terminal acts on some bytes instead of
// showing them: C0 controls (ESC starts a sequence that can retitle the
// window or clear the screen, a newline starts a line that looks like the
// program's own), DEL, C1 controls (0x9B is a whole CSI, raw or UTF-8
// encoded as U+009B), and invalid UTF-8, which terminals resynchronise on in
// ways of their own. Such text is written with those bytes as visible
// escapes, in the shell-escape form GNU ls and stat use for file names; text
// without them is printed as it is, so ordinary messages do not change.
//
// One rule for every message of every program: kro, peltravo and
// bulletin2png all quote through these functions.
#pragma once

#include <string>
#include <string_view>

// True when a terminal shows every byte of `text` as text: valid UTF-8 with
// no C0 control, DEL, C1 control, or line or paragraph separator (U+2028,
// U+2029, which ls escapes as well).
bool ShowsAsText(std::string_view text);

// `text` unchanged when ShowsAsText; otherwise in the shell-escape form of
// GNU ls: the printable runs in single quotes, an apostrophe as \', and every
// byte a terminal would act on inside $'...' as \a \b \t \n \v \f \r or a
// three-digit octal escape (\033, \233). The result holds no such byte, so a
// name with a newline stays on its line; pasted into a POSIX shell with
// $'...' (bash, zsh, ksh) it gives back the original bytes.
//   "NEWS.BBS"            -> NEWS.BBS
//   "A" ESC "[2J.BBS"     -> 'A'$'\033''[2J.BBS'
//   "ok" LF "x"           -> 'ok'$'\n''x'
std::string QuotedForTerminal(std::string_view text);

// For outside text that a message already shows inside its own quotes (the
// bulletin check's escape sequences and SAUCE fields): the same bytes
// escaped the same way (\033, \n, \202), everything else as it is, with no
// shell quoting around it. A backslash stands for itself, so this form is
// for reading; names, which a user may paste, take QuotedForTerminal.
std::string EscapedForTerminal(std::string_view text);
