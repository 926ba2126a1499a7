// The two Linux command-line options every host tool has, --help and
// --version, answered on standard output before the emulated PC starts, so
// they never take over the terminal. Only a first word that is exactly
// "--help" or "--version" is an option; every other word keeps its meaning
// inside the programs ("/?" and "?" their usage screens, anything else a file
// name: a file called --help is opened as ./--help).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The version of the programs, from the build ("2.0.0").
std::string_view ProgramVersion();

// Answers --help (helpText as given) or --version ("PROGRAM VERSION") when
// argv[1] is exactly one of them; returns true then, with exitCode 0, or 1
// when the text could not be written (a message goes to standard error).
// Returns false, exitCode untouched, for every other command line.
bool HandleHostOptions(int argc, char** argv, std::string_view program, std::string_view helpText,
                       int& exitCode, std::FILE* out = stdout);

// The viewer's host words, leading words in any order before its DOS-style
// arguments, which keep their meaning after them: --help, --version,
// --baud N (110 to 115200, also --baud=N) and --check (the words after it are
// the files to check). The first other word ends them. A first DOS-style
// argument of exactly "-" stands for standard input (a pipe or a redirected
// file; a file named "-" opens as ./-).
struct ViewerHostOptions {
  uint32_t baud = 0;   // 0: full speed
  bool check = false;
  std::vector<std::string> args;  // what follows the host words; "-" as its
                                  // first word replaced by standard input's path
};
constexpr uint32_t kSlowestBaud = 110, kFastestBaud = 115200;
// Reads the host words into `options`. Returns true when they settle the run
// already: --help or --version answered on `out` (exitCode 0, or 1 when the
// text could not be written), or a bad host word (a one-line message on `err`,
// exitCode 2).
bool ParseViewerOptions(int argc, char** argv, ViewerHostOptions& options, int& exitCode,
                        std::FILE* out = stdout, std::FILE* err = stderr);

// The --help texts of the two programs.
extern const std::string_view kViewerHelp;
extern const std::string_view kEditorHelp;
