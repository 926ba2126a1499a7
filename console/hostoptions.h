// The two Linux command-line options every host tool has, --help and
// --version, answered on standard output before the emulated PC starts, so
// they never take over the terminal. Only a first word that is exactly
// "--help" or "--version" is an option; every other word keeps its meaning
// inside the programs ("/?" and "?" their usage screens, anything else a file
// name: a file called --help is opened as ./--help).
#pragma once

#include <cstdio>
#include <string_view>

// The version of the programs, from the build ("2.0.0").
std::string_view ProgramVersion();

// Answers --help (helpText as given) or --version ("PROGRAM VERSION") when
// argv[1] is exactly one of them; returns true then, with exitCode 0, or 1
// when the text could not be written (a message goes to standard error).
// Returns false, exitCode untouched, for every other command line.
bool HandleHostOptions(int argc, char** argv, std::string_view program, std::string_view helpText,
                       int& exitCode, std::FILE* out = stdout);

// The --help texts of the two programs.
extern const std::string_view kViewerHelp;
extern const std::string_view kEditorHelp;
