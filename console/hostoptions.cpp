// The host words every program shares: --help and --version, answered on
// standard output as every Linux tool answers them, and the refusal of a bad
// command line.
#include "console/hostoptions.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "console/quoting.h"

#ifndef KIT_VERSION
#define KIT_VERSION "unknown"
#endif

std::string_view ProgramVersion() { return KIT_VERSION; }

namespace {

// Writes all of `text`; false when the stream failed.
bool Put(std::FILE* out, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace

bool AnswerHelpOrVersion(std::string_view word, const HostProgram& program, int& exitCode, std::FILE* out) {
  bool ok;
  if (word == "--help") {
    ok = Put(out, program.help);
  } else if (word == "--version") {
    ok = Put(out, program.name) && Put(out, " ") && Put(out, ProgramVersion()) && Put(out, "\n");
  } else {
    return false;
  }
  errno = 0;
  ok = std::fflush(out) == 0 && ok && !std::ferror(out);
  if (ok) {
    exitCode = 0;
  } else {
    int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "%.*s: write error: %s\n", static_cast<int>(program.name.size()), program.name.data(),
                 std::strerror(error));
    exitCode = 1;
  }
  return true;
}

bool HandleHostOptions(int argc, char** argv, const HostProgram& program, int& exitCode, std::FILE* out) {
  if (argc < 2 || argv[1] == nullptr) return false;
  return AnswerHelpOrVersion(argv[1], program, exitCode, out);
}

bool RefuseCommandLine(const HostProgram& program, std::string_view message, int& exitCode, std::FILE* err) {
  std::fprintf(err, "%.*s: %.*s\n", static_cast<int>(program.name.size()), program.name.data(),
               static_cast<int>(message.size()), message.data());
  exitCode = kUsageStatus;
  return true;
}

bool RefuseUnknownHostWord(const HostProgram& program, std::string_view word, int& exitCode, std::FILE* err) {
  return RefuseCommandLine(program,
                           QuotedForTerminal(word) + ": no such option (see " + std::string(program.name) +
                               " --help); a file of that name opens as " + QuotedForTerminal("./" + std::string(word)),
                           exitCode, err);
}
