// The program's life on the emulated PC: the command line, the heap marks,
// run-time errors, Ctrl-Break's end, EndProgram, and RunProgram, which boots
// the PC on a backend, runs a program's main procedure and gives the host
// back on every way out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pc {
class Backend;
enum class ProgramEnd;
}

// Thrown by EndProgram, EndAfterBreak and RunError; caught only by
// RunProgram.
struct ProgramExit {
  int code = 0;
  std::string message;  // "Runtime error NNN at PLACE." or empty
  bool afterBreak = false;
  // A failed host operation behind a run-time error: the host file and why,
  // in the host's words ("Permission denied"); empty when there was none.
  std::string hostFile, hostReason;
};

// The n-th word of the command line (1-based), its characters of code 32 or
// less trimmed from its ends; empty when there is no such word. The host
// shell has split the words, so a quoted name with blanks stays one word.
std::string CommandArg(int n);
int CommandArgCount();

[[noreturn]] void EndProgram(int code);
// Ctrl-Break's end: exit code 255, and on the host's screen only "^C".
[[noreturn]] void EndAfterBreak();
// Ends the program with "Runtime error NNN at PLACE." and exit code `code`.
[[noreturn]] void RunError(int code, std::string_view place);
// The same for a failed host file operation: once the terminal is back,
// "PROGRAM: FILE: REASON" follows the report on standard error.
[[noreturn]] void RunError(int code, std::string_view place, std::string_view hostFile,
                           std::string_view hostReason);

// Heap marks. Blocks taken with HeapAlloc after a mark are freed together by
// HeapRelease to that mark. An exhausted heap is run-time error 203.
struct HeapMarkRec {
  size_t depth = 0;
};
void HeapMark(HeapMarkRec& mark);
void HeapRelease(const HeapMarkRec& mark);
void* HeapAlloc(size_t bytes);

// Sets the command line (argv[1..]) without running anything: for tests.
void SetCommandLine(std::vector<std::string> args);

// Boots the emulated PC on `backend`, runs console start-up and `program`,
// and returns the exit code after giving the host back and printing a
// run-time error's report on standard output (and its host reason, and the
// backend's afterword, on standard error).
int RunProgram(std::unique_ptr<pc::Backend> backend, std::vector<std::string> args,
               void (*program)());

// main() of a program in a real terminal: opens the terminal backend (a
// one-line message on standard error and exit code 1 without a terminal)
// and calls RunProgram.
int RunInTerminal(int argc, char** argv, void (*program)());
// The same with the command line's words after the program name given.
int RunInTerminal(const char* argv0, std::vector<std::string> args, void (*program)());
