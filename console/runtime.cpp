// The program's life: command line, heap marks, run-time errors, the end of
// the program, and RunProgram, which runs a program's main procedure on a
// booted emulated PC and gives the host back on every way out.
#include "console/runtime.h"

#include <errno.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>

#include "console/console.h"
#include "console/machine.h"
#include "console/quoting.h"

namespace {

std::vector<std::string> g_args;

std::vector<std::unique_ptr<char[]>>& HeapBlocks() {
  static std::vector<std::unique_ptr<char[]>> blocks;
  return blocks;
}

std::string TrimControls(std::string_view word) {
  size_t b = 0, e = word.size();
  while (b < e && static_cast<unsigned char>(word[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(word[e - 1]) <= 32) --e;
  return std::string(word.substr(b, e - b));
}

}  // namespace

void SetCommandLine(std::vector<std::string> args) {
  g_args.clear();
  for (auto& a : args) {
    std::string w = TrimControls(a);
    if (!w.empty()) g_args.push_back(std::move(w));
  }
}

std::string CommandArg(int n) {
  if (n < 1 || n > static_cast<int>(g_args.size())) return {};
  return g_args[static_cast<size_t>(n - 1)].substr(0, 255);
}

int CommandArgCount() { return static_cast<int>(g_args.size()); }

namespace {

ProgramExit Exit(int code, std::string message = {}) {
  ProgramExit e;
  e.code = code;
  e.message = std::move(message);
  return e;
}

ProgramExit RunErrorExit(int code, std::string_view place) {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", code & 0xFF);
  return Exit(code, "Runtime error " + std::string(number) + " at " + std::string(place) + ".");
}

}  // namespace

void EndProgram(int code) { throw Exit(code); }

void EndAfterBreak() {
  ProgramExit e = Exit(255);
  e.afterBreak = true;
  throw e;
}

void RunError(int code, std::string_view place) { throw RunErrorExit(code, place); }

void RunError(int code, std::string_view place, std::string_view hostFile, std::string_view hostReason) {
  ProgramExit e = RunErrorExit(code, place);
  e.hostFile = hostFile;
  e.hostReason = hostReason;
  throw e;
}

void HeapMark(HeapMarkRec& mark) { mark.depth = HeapBlocks().size(); }

void HeapRelease(const HeapMarkRec& mark) {
  auto& blocks = HeapBlocks();
  if (mark.depth < blocks.size()) blocks.resize(mark.depth);
}

void* HeapAlloc(size_t bytes) {
  try {
    HeapBlocks().push_back(std::make_unique<char[]>(bytes));
    return HeapBlocks().back().get();
  } catch (const std::bad_alloc&) {
    RunError(203, "HeapAlloc");
  }
}

int RunProgram(std::unique_ptr<pc::Backend> backend, std::vector<std::string> args,
               void (*program)()) {
  SetCommandLine(std::move(args));
  // A file-size limit must fail the write (run-time error 101), not kill us.
  std::signal(SIGXFSZ, SIG_IGN);
  pc::Boot(std::move(backend));
  ProgramExit result;
  try {
    ConsoleStartup();
    program();
  } catch (const ProgramExit& e) {
    result = e;
  } catch (const std::bad_alloc&) {
    result = Exit(203, "Runtime error 203 at heap.");
  }
  const pc::ProgramEnd how = result.afterBreak          ? pc::ProgramEnd::Break
                            : !result.message.empty() ? pc::ProgramEnd::RunError
                                                      : pc::ProgramEnd::Normal;
  const std::string afterword = pc::Halt(how);
  HeapBlocks().clear();
  // How the run ended first, once the terminal is back; then the rest.
  if (!result.message.empty()) {
    std::cout << result.message << '\n';
    std::cout.flush();
  }
  if (!result.hostReason.empty())
    std::cerr << program_invocation_short_name << ": " << QuotedForTerminal(result.hostFile) << ": "
              << result.hostReason << '\n';
  if (!afterword.empty()) std::cerr << afterword;
  return result.code;
}
