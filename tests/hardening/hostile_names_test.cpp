// Hostile names through every message the programs print: each row runs a
// real program (kro, peltravo, bulletin2png) in a child process with one
// name made to take over a terminal (retitle the window, clear the screen,
// start a line that forges a finding) in the place the message names it:
// a file, an option's value, TERM, the program's own name. What comes out
// on standard output and standard error must hold no byte a terminal acts
// on, must show the name in its quoted form, and every line must begin as
// the program begins its lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/quoting.h"
#include "hardening/terminal_bytes.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::pair<const char*, std::string>> kNames = {
    {"title and clear", "A\033]0;PWNED\a\033[2J\2331m.BBS"},
    {"forged line", "ok.bbs: 1 line, 0 warnings\nFORGED.BBS:7:1: warning: forged finding"},
    {"C1 in UTF-8", "u\xC2\x9B" "2J.bbs"},
    {"DEL and invalid UTF-8", "bad\xFF\x7F\xC0\xAF.bbs"},
};

struct Outcome {
  int code = -1;
  std::string out, err;
};

struct Launch {
  std::string program;            // in the build directory
  std::vector<std::string> args;  // argv[1...]
  std::string argv0;              // empty: the program's path
  std::string term = "xterm-256color";
  bool terminal = false;          // a pseudo-terminal as the controlling terminal
};

Launch Prog(const std::string& program, std::vector<std::string> args) {
  Launch l;
  l.program = program;
  l.args = std::move(args);
  return l;
}

// Runs the program in `dir`; its standard output and error apart.
Outcome RunProgramIn(const Launch& l, const fs::path& dir) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  int master = -1;
  std::string slave;
  if (l.terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
    slave = ptsname(master);
  }
  const std::string path = std::string(BINARY_DIR) + "/" + l.program;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal, unless the pseudo-terminal's slave
    if (!slave.empty()) close(open(slave.c_str(), O_RDWR));
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", l.term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    std::vector<char*> argv;
    std::string argv0 = l.argv0.empty() ? path : l.argv0;
    argv.push_back(argv0.data());
    std::vector<std::string> args = l.args;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Outcome o;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&o.out, &o.err};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < until) {
    if (poll(fds, 2, 200) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        into[k]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  if (open > 0) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (master >= 0) close(master);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

struct Row {
  const char* message;
  int code;
  // Makes what the row needs in the scratch directory for the name; the run.
  std::function<Launch(const std::string& name)> make;
  // Where the quoted name must show ("" for none), and how every line of
  // standard output and of standard error begins.
  std::function<std::string(const std::string& name)> shows;
  std::function<std::string(const std::string& name)> outStart;
  std::string errStart;
};

void Write(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

// "" when every line of `text` begins with `start`.
std::string LinesBegin(const std::string& text, const std::string& start, const char* stream) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, start.size(), start) != 0)
      return std::string(stream) + " line does not begin with " + QuotedForTerminal(start) + ": " +
             QuotedForTerminal(text.substr(at, end - at));
    at = end + 1;
  }
  return "";
}

class HostileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hostile" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      for (const auto& [what, name] : kNames) {
        SCOPED_TRACE(std::string(row.message) + ", " + what);
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
        const Outcome o = RunProgramIn(row.make(name), dir_);
        EXPECT_EQ(o.code, row.code) << QuotedForTerminal(o.out + o.err);
        EXPECT_FALSE(TerminalActsOn(o.out)) << QuotedForTerminal(o.out);
        EXPECT_FALSE(TerminalActsOn(o.err)) << QuotedForTerminal(o.err);
        const std::string shown = row.shows(name);
        if (!shown.empty()) {
          EXPECT_NE((o.out + o.err).find(shown), std::string::npos) << QuotedForTerminal(o.out + o.err);
        }
        EXPECT_EQ(LinesBegin(o.out, row.outStart ? row.outStart(name) : "", "standard output"), "");
        EXPECT_EQ(LinesBegin(o.err, row.errStart, "standard error"), "");
        EXPECT_EQ(o.out.empty() || o.out.back() == '\n', true);
        EXPECT_EQ(o.err.empty() || o.err.back() == '\n', true);
      }
    }
  }
  fs::path dir_, old_;
};

std::string Quoted(const std::string& name) { return QuotedForTerminal(name); }

TEST_F(HostileNames, TheViewersMessages) {
  const std::vector<Row> rows = {
      {"--check: findings and the summary", 1,
       [](const std::string& n) {
         Write(n, "{X\r\n");
         return Prog("kro", {"--check", n});
       },
       [](const std::string& n) { return Quoted(n) + ":1:1: warning:"; },
       [](const std::string& n) { return Quoted(n) + ":"; }, ""},
      {"--check: cannot be read", 2, [](const std::string& n) { return Prog("kro", {"--check", n}); },
       [](const std::string& n) { return "kro: " + Quoted(n) + ": cannot be read ("; }, nullptr,
       "kro: "},
      {"--baud: not a speed", 2, [](const std::string& n) { return Prog("kro", {"--baud", n, "X.BBS"}); },
       [](const std::string& n) { return "\"" + EscapedForTerminal(n) + "\" is not a speed"; }, nullptr, "kro: "},
      {"no such option", 2, [](const std::string& n) { return Prog("kro", {"--" + n}); },
       [](const std::string& n) { return "kro: " + Quoted("--" + n) + ": no such option"; }, nullptr, "kro: "},
      {"TERM cannot be used", 1,
       [](const std::string& n) {
         Launch l = Prog("kro", {"X.BBS"});
         l.term = n;
         l.terminal = true;
         return l;
       },
       [](const std::string& n) { return "kro: TERM=" + Quoted(n) + ": no terminfo entry"; }, nullptr, "kro: "},
      {"the program's own name, without a terminal", 1,
       [](const std::string& n) {
         Launch l = Prog("kro", {"X.BBS"});
         l.argv0 = n;
         return l;
       },
       [](const std::string& n) { return Quoted(n) + ": no terminal"; }, nullptr, ""},
  };
  RunRows(rows);
}

TEST_F(HostileNames, TheEditorsMessages) {
  const std::vector<Row> rows = {
      {"TERM cannot be used", 1,
       [](const std::string& n) {
         Launch l = Prog("peltravo", {"STATS.CFG"});
         l.term = n;
         l.terminal = true;
         return l;
       },
       [](const std::string& n) { return "peltravo: TERM=" + Quoted(n) + ": no terminfo entry"; }, nullptr,
       "peltravo: "},
      {"the program's own name, without a terminal", 1,
       [](const std::string& n) {
         Launch l = Prog("peltravo", {"STATS.CFG"});
         l.argv0 = n;
         return l;
       },
       [](const std::string& n) { return Quoted(n) + ": no terminal"; }, nullptr, ""},
  };
  RunRows(rows);
}

TEST_F(HostileNames, ThePictureToolsMessages) {
  if (!fs::exists(std::string(BINARY_DIR) + "/bulletin2png")) GTEST_SKIP() << "no bulletin2png (libpng-dev)";
  const std::string b2p = "bulletin2png";
  const std::vector<Row> rows = {
      {"cannot be opened", 2, [&](const std::string& n) { return Prog(b2p, {n, "p.png"}); },
       [](const std::string& n) { return "bulletin2png: " + Quoted(n) + ": cannot be opened"; }, nullptr,
       "bulletin2png: "},
      {"must end in .png (alone)", 2, [&](const std::string& n) { return Prog(b2p, {n}); },
       [](const std::string& n) { return "bulletin2png: " + Quoted(n) + ": the picture's name must end in .png"; },
       nullptr, "bulletin2png: "},
      {"must end in .png", 2, [&](const std::string& n) { return Prog(b2p, {"X.BBS", n}); },
       [](const std::string& n) { return "bulletin2png: " + Quoted(n) + ": the picture's name must end in .png"; },
       nullptr, "bulletin2png: "},
      {"exists and is not a PNG picture", 2,
       [&](const std::string& n) {
         Write(n + ".png", "text\n");
         return Prog(b2p, {"X.BBS", n + ".png"});
       },
       [](const std::string& n) { return Quoted(n + ".png") + ": exists and is not a PNG picture"; }, nullptr,
       "bulletin2png: "},
      {"exists and is not a file", 2,
       [&](const std::string& n) {
         fs::create_directory(n + ".png");
         return Prog(b2p, {"X.BBS", n + ".png"});
       },
       [](const std::string& n) { return Quoted(n + ".png") + ": exists and is not a file"; }, nullptr,
       "bulletin2png: "},
      {"is the input file", 2,
       [&](const std::string& n) {
         Write(n + ".png", "");
         return Prog(b2p, {n + ".png", n + ".png"});
       },
       [](const std::string& n) { return Quoted(n + ".png") + ": is the input file"; }, nullptr, "bulletin2png: "},
      {"a picture that cannot be written", 2,
       [&](const std::string& n) {
         Write("X.BBS", "hi\r\n");
         return Prog(b2p, {"X.BBS", n + "/p.png"});
       },
       [](const std::string& n) { return Quoted(n + "/p.png") + ": No such file or directory"; }, nullptr,
       "bulletin2png: "},
      {"--font that cannot be read", 2,
       [&](const std::string& n) {
         Write("X.BBS", "hi\r\n");
         return Prog(b2p, {"--font", n, "X.BBS", "p.png"});
       },
       [](const std::string& n) { return "bulletin2png: " + Quoted(n) + ": "; }, nullptr, "bulletin2png: "},
      {"unknown option", 2, [&](const std::string& n) { return Prog(b2p, {"--" + n, "p.png"}); },
       [](const std::string& n) { return "unknown option " + Quoted("--" + n); }, nullptr, "bulletin2png: "},
      {"the --whole line", 0,
       [&](const std::string& n) {
         Write(n, "hi\r\n");
         return Prog(b2p, {"--whole", n, n + ".png"});
       },
       [](const std::string& n) { return "bulletin2png: " + Quoted(n + ".png") + ": 25 rows"; },
       [](const std::string&) { return "bulletin2png: "; }, "bulletin2png: "},
  };
  RunRows(rows);
}

}  // namespace
