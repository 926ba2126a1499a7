// Placeholder until the terminal backend lands: reports that no terminal
// backend is built in.
#include <cstdio>

#include "console/runtime.h"

int RunInTerminal(int, char**, void (*)()) {
  std::fprintf(stderr, "terminal backend not built\n");
  return 1;
}
