// The benchmarks' helper: makes bulletins, and runs a program on a pty of a
// fixed size as a scripted user, counting the bytes it writes to the
// terminal between marks and reporting its peak resident memory. The pty
// answers the primary device attributes query as a terminal does.
//
//   benchtool make PATH BYTES ns|paged [plain|brace|ansi|mixed]
//   benchtool pty [--rows=N --cols=N] STEP... -- PROGRAM [ARGS...]
// Steps, in order:
//   wait:TEXT   until TEXT appears in the output since the last mark (60 s at most)
//   quiet:MS    until the program has written nothing for MS milliseconds
//   key:KEYS    types KEYS (\r, \e, \\ escapes)
//   winch       sends SIGWINCH (the program redraws its whole screen)
//   dump:FILE   writes the output since the last mark to FILE
//   mark:NAME   prints "NAME ms=<since start> bytes=<since the last mark>
//               cells=<characters shown since the last mark>"
// At the end it waits for the program and prints "exit=N maxrss_kb=N ms=N".
//   benchtool rss PROGRAM [ARGS...]
// runs the program with its output to /dev/null and prints the same line.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bulletin.h"

namespace {

using Clock = std::chrono::steady_clock;

int Usage() {
  std::fprintf(stderr,
               "usage: benchtool make PATH BYTES ns|paged [plain|brace|ansi|mixed]\n"
               "       benchtool pty [--rows=N --cols=N] STEP... -- PROGRAM [ARGS...]\n"
               "       benchtool rss PROGRAM [ARGS...]\n");
  return 2;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 'e' ? '\x1b' : c;
  }
  return out;
}

// The characters a terminal shows for `out`: UTF-8 sequences outside the
// escape and control sequences.
size_t CellsShown(const std::string& out) {
  size_t cells = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1b && i + 1 < out.size()) {
      ++i;
      if (out[i] == '[') {  // CSI: parameters, then a final byte
        while (i + 1 < out.size() && !(out[i + 1] >= 0x40 && out[i + 1] <= 0x7e)) ++i;
        ++i;
      } else if (out[i] >= 0x20 && out[i] <= 0x2f) {  // an intermediate, then a final byte
        ++i;
      }
    } else if (c >= 0x20 && (c < 0x80 || c >= 0xc0)) {
      ++cells;
    }
  }
  return cells;
}

void Report(int wstatus, const rusage& usage, double ms) {
  const int code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  std::printf("exit=%d maxrss_kb=%ld ms=%.2f\n", code, usage.ru_maxrss, ms);
}

int Rss(char** program) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
    execvp(program[0], program);
    _exit(127);
  }
  int wstatus = 0;
  rusage usage{};
  wait4(child, &wstatus, 0, &usage);
  Report(wstatus, usage, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  return 0;
}

struct Session {
  int fd = -1;
  pid_t child = -1;
  Clock::time_point start = Clock::now();
  std::string sinceMark;  // output since the last mark
  size_t searched = 0;    // how far sinceMark has been searched
  bool ended = false;

  double Ms() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  // Reads what is there within `ms`; false when nothing came.
  bool Read(int ms) {
    if (ended) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      ended = true;  // EIO once the program has closed the terminal
      return false;
    }
    const size_t before = sinceMark.size();
    sinceMark.append(buffer, static_cast<size_t>(n));
    // The primary device attributes query (the programs ask at the start
    // where TERM says xterm), answered at once as a VT220 does.
    constexpr std::string_view kQuery = "\x1b[c", kAnswer = "\x1b[?62c";
    for (size_t at = sinceMark.find(kQuery, before >= 2 ? before - 2 : 0); at != std::string::npos;
         at = sinceMark.find(kQuery, at + kQuery.size()))
      if (write(fd, kAnswer.data(), kAnswer.size()) < 0) std::perror("write");
    return true;
  }
  bool Wait(const std::string& text) {
    const auto limit = Clock::now() + std::chrono::seconds(60);
    for (;;) {
      const size_t from = searched > text.size() ? searched - text.size() : 0;
      if (sinceMark.find(text, from) != std::string::npos) return true;
      searched = sinceMark.size();
      if (ended || Clock::now() > limit) return false;
      Read(50);
    }
  }
  void Quiet(int ms) {
    while (Read(ms)) {
    }
  }
};

int Pty(int argc, char** argv) {
  int rows = 25, cols = 80, i = 2;
  std::vector<std::string> steps;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strncmp(argv[i], "--rows=", 7) == 0) rows = std::atoi(argv[i] + 7);
    else if (std::strncmp(argv[i], "--cols=", 7) == 0) cols = std::atoi(argv[i] + 7);
    else steps.push_back(argv[i]);
  }
  if (i + 1 >= argc) return Usage();
  char** program = argv + i + 1;

  Session s;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  s.start = Clock::now();
  s.child = forkpty(&s.fd, nullptr, nullptr, &size);
  if (s.child < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (s.child == 0) {
    execvp(program[0], program);
    std::perror(program[0]);
    _exit(127);
  }
  int status = 0;
  for (const std::string& step : steps) {
    const size_t colon = step.find(':');
    const std::string verb = step.substr(0, colon);
    const std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
    if (verb == "wait") {
      if (!s.Wait(Unescape(arg))) {
        std::fprintf(stderr, "benchtool: \"%s\" did not appear\n", arg.c_str());
        status = 1;
        break;
      }
    } else if (verb == "quiet") {
      s.Quiet(std::atoi(arg.c_str()));
    } else if (verb == "key") {
      const std::string keys = Unescape(arg);
      if (write(s.fd, keys.data(), keys.size()) < 0) std::perror("write");
    } else if (verb == "winch") {
      kill(s.child, SIGWINCH);
    } else if (verb == "dump") {
      if (FILE* f = std::fopen(arg.c_str(), "wb")) {
        std::fwrite(s.sinceMark.data(), 1, s.sinceMark.size(), f);
        std::fclose(f);
      }
    } else if (verb == "mark") {
      std::printf("%s ms=%.2f bytes=%zu cells=%zu\n", arg.c_str(), s.Ms(), s.sinceMark.size(),
                  CellsShown(s.sinceMark));
      std::fflush(stdout);
      s.sinceMark.clear();
      s.searched = 0;
    } else {
      std::fprintf(stderr, "benchtool: unknown step %s\n", step.c_str());
      status = 2;
      break;
    }
  }
  if (status != 0) kill(s.child, SIGTERM);
  // Drain the rest of the output until the program ends (30 s at most).
  const auto limit = Clock::now() + std::chrono::seconds(30);
  int wstatus = 0;
  rusage usage{};
  pid_t done = 0;
  while ((done = wait4(s.child, &wstatus, WNOHANG, &usage)) == 0) {
    if (Clock::now() > limit) kill(s.child, SIGKILL);
    if (s.ended) usleep(2000);
    else s.Read(20);
    if (s.sinceMark.size() > (1u << 20)) s.sinceMark.clear();
  }
  Report(wstatus, usage, s.Ms());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "make") == 0) {
    const bool ns = std::strcmp(argv[4], "ns") == 0;
    bench::Kind kind = bench::Kind::Mixed;
    if (argc >= 6 && !bench::KindOf(argv[5], kind)) return Usage();
    return bench::WriteBulletin(argv[2], std::strtoull(argv[3], nullptr, 10), ns, kind) ? 0 : 1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "pty") == 0) return Pty(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "rss") == 0) return Rss(argv + 2);
  return Usage();
}
