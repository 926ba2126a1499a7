// What every program's host words share: --help and --version, answered on
// standard output before the emulated PC starts, so they never take over
// the terminal; "--", the end of the host words; and the one shape of a
// refused command line. Each program's own words and its help text are its
// own (viewer/hostwords.h, cfgedit/hostwords.cpp). Every word that is not a
// host word keeps its meaning inside the programs ("/?" and "?" their usage
// screens, anything else a file name: a file called --help is opened as
// ./--help).
#pragma once

#include <cstdio>
#include <string_view>

// The version of the programs, from the build ("2.0.0").
std::string_view ProgramVersion();

// A program as its host words present it: the name that begins each of its
// messages and --version's line ("kro"), and its --help text.
struct HostProgram {
  std::string_view name;
  std::string_view help;
};

// Answers `word` when it is exactly --help (the help text) or --version
// ("NAME VERSION"): true then, with exitCode 0, or 1 when the text could not
// be written (a message goes to standard error). False for every other
// word, exitCode untouched.
bool AnswerHelpOrVersion(std::string_view word, const HostProgram& program, int& exitCode,
                         std::FILE* out = stdout);

// --help and --version as the only host words, and only as argv[1]: true
// when argv[1] is exactly one of them and was answered, as above; false,
// exitCode untouched, for every other command line.
bool HandleHostOptions(int argc, char** argv, const HostProgram& program, int& exitCode,
                       std::FILE* out = stdout);

// Host words lead the command line; this one ends them, and what follows
// is the program's own arguments even where it looks like a host word.
inline constexpr std::string_view kEndOfHostWords = "--";
// Whether a word has a host word's form ("--" and more). Among the host
// words such a word is the program's to know, or refused: never a file name.
inline bool HasHostWordForm(std::string_view word) { return word.size() >= 2 && word.substr(0, 2) == "--"; }

// The exit status of a refused command line.
inline constexpr int kUsageStatus = 2;
// Refuses the command line: "NAME: MESSAGE" as one line on `err`, exitCode
// kUsageStatus. Returns true: the run is settled.
bool RefuseCommandLine(const HostProgram& program, std::string_view message, int& exitCode,
                       std::FILE* err = stderr);
// Refuses a word of a host word's form that the program does not know,
// pointing to --help and to the way to name such a file ("./--word").
bool RefuseUnknownHostWord(const HostProgram& program, std::string_view word, int& exitCode,
                           std::FILE* err = stderr);
