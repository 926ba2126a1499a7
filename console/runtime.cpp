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

namespace {

std::vector<std::string> g_args;

std::vector<std::unique_ptr<char[]>>& HeapBlocks() {
  static std::vector<std::unique_ptr<char[]>> blocks;
  return blocks;
}

// The length of the UTF-8 character at s[i] that a terminal shows as
// itself (U+00A0 and up), or 0 for an invalid or C1 sequence.
size_t PrintableUtf8(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  const size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t c = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = c << 6 | (byte(i + k) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c < 0xA0) return 0;
  return n;
}

// A host name as a message shows it: as it is when every character is one
// a terminal prints, else in the shell's $'...' form with each control
// byte, DEL, C1 character and invalid byte escaped, so a name never starts
// a line of its own nor reaches the terminal as a control.
std::string QuotedName(std::string_view name) {
  bool plain = true;
  for (size_t i = 0; i < name.size() && plain;) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b >= 0x20 && b < 0x7F) ++i;
    else if (size_t n = b >= 0x80 ? PrintableUtf8(name, i) : 0) i += n;
    else plain = false;
  }
  if (plain) return std::string(name);
  std::string out = "$'";
  for (size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    const size_t n = b >= 0x80 ? PrintableUtf8(name, i) : 0;
    if (n > 0) {
      out.append(name.substr(i, n));
      i += n;
      continue;
    }
    static const char kNamed[] = "abtnvfr";  // bytes 7 to 13 as \a ... \r
    if (b == '\'' || b == '\\') out += {'\\', static_cast<char>(b)};
    else if (b >= 0x20 && b < 0x7F) out += static_cast<char>(b);
    else if (b >= 7 && b <= 13) out += {'\\', kNamed[b - 7]};
    else if (b == 27) out += "\\e";
    else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
    ++i;
  }
  return out + "'";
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
    std::cerr << program_invocation_short_name << ": " << QuotedName(result.hostFile) << ": "
              << result.hostReason << '\n';
  if (!afterword.empty()) std::cerr << afterword;
  return result.code;
}
