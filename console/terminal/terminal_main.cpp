// main() of a program in a real terminal: builds the terminal backend and
// runs the program on it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/quoting.h"
#include "console/runtime.h"
#include "console/terminal/terminal_backend.h"

int RunInTerminal(const char* argv0, std::vector<std::string> args, void (*program)()) {
  std::string error;
  std::unique_ptr<pc::term::TerminalBackend> backend = pc::term::TerminalBackend::Open(error);
  if (!backend) {
    const char* name = argv0 ? std::strrchr(argv0, '/') : nullptr;
    name = name ? name + 1 : (argv0 ? argv0 : "program");
    std::fprintf(stderr, "%s: %s\n", QuotedForTerminal(name).c_str(), error.c_str());
    return 1;
  }
  return RunProgram(std::move(backend), std::move(args), program);
}

int RunInTerminal(int argc, char** argv, void (*program)()) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return RunInTerminal(argc > 0 ? argv[0] : nullptr, std::move(args), program);
}
