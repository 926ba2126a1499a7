// Test support: a program run as the foreground job of a shell on a new
// pseudo-terminal, the way a user's shell runs it. A small "shell" process
// leads the pty's session and keeps the job in the foreground in a process
// group of its own (so the group is not orphaned and stop signals have
// their usual effect); the test holds the pty's master side, reads what the
// program writes, sends the job signals and watches its state.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace pc::test {

struct PtyJob {
  int master = -1;
  int slave = -1;   // the test's own handle on the terminal, for its settings
  pid_t shell = -1;
  pid_t job = -1;
  std::string output;  // everything the program wrote so far

  PtyJob() = default;
  PtyJob(const PtyJob&) = delete;
  PtyJob& operator=(const PtyJob&) = delete;

  // Starts argv (argv[0] a path) in `dir` with the environment's TERM, LANG
  // and LC_ALL replaced by `env` ("NAME=value" words); false when the pty
  // or the processes cannot be made.
  bool Start(const std::vector<std::string>& argv, const std::string& dir,
             const std::vector<std::string>& env, int rows = 25, int columns = 80) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const std::string name = ptsname(master);
    Resize(rows, columns);
    slave = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return false;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    shell = fork();
    if (shell < 0) return false;
    if (shell == 0) RunShell(name, argv, dir, env, report[1]);
    close(report[1]);
    const bool told = read(report[0], &job, sizeof job) == static_cast<ssize_t>(sizeof job);
    close(report[0]);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return told && job > 0;
  }

  ~PtyJob() {
    if (job > 0) {
      kill(job, SIGKILL);
      kill(job, SIGCONT);
    }
    if (shell > 0) waitpid(shell, nullptr, 0);
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }

  void Resize(int rows, int columns) const {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ioctl(master, TIOCSWINSZ, &ws);
  }

  // Takes in what the program wrote meanwhile; true when anything came.
  bool Drain() {
    bool any = false;
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return any;
      output.append(buffer, static_cast<size_t>(n));
      any = true;
    }
  }

  void Type(const std::string& bytes) const {
    [[maybe_unused]] ssize_t n = write(master, bytes.data(), bytes.size());
  }

  // The job's state letter from /proc (T stopped, S sleeping, R running,
  // Z or '?' when it has ended).
  char State() const {
    std::ifstream stat("/proc/" + std::to_string(job) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return '?';
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
  }

  // Waits up to `ms` for the job to be stopped (or not), reading its output
  // meanwhile so it never blocks on a full terminal.
  bool WaitStopped(bool stopped, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      Drain();
      const char s = State();
      if (s == '?' || s == 'Z') return false;
      if ((s == 'T') == stopped) {
        Drain();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
  }

  // Waits up to `ms` for `text` in the output written after `from`.
  bool WaitFor(const std::string& text, int ms, size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      Drain();
      if (output.find(text, from) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      pollfd p{master, POLLIN, 0};
      poll(&p, 1, 10);
    }
  }

  // The terminal's settings now, as the job's shell would find them.
  termios Settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }

  // Ends the job and returns its exit status as the shell saw it (-1 when
  // it did not end within `ms`).
  int End(int ms = 5000) {
    kill(job, SIGTERM);
    kill(job, SIGCONT);
    return Wait(ms);
  }

  // The job's exit status once it ends by itself (-1 after `ms`).
  int Wait(int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      Drain();
      int status = 0;
      if (waitpid(shell, &status, WNOHANG) == shell) {
        shell = job = -1;
        Drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
  }

 private:
  [[noreturn]] static void RunShell(const std::string& name, const std::vector<std::string>& argv,
                                    const std::string& dir, const std::vector<std::string>& env,
                                    int report) {
    setsid();
    const int tty = open(name.c_str(), O_RDWR);  // the session's controlling terminal
    if (tty < 0) _exit(120);
    ioctl(tty, TIOCSCTTY, 0);
    signal(SIGTTOU, SIG_IGN);  // the shell hands the terminal on from the foreground
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      tcsetpgrp(tty, getpgrp());
      signal(SIGTTOU, SIG_DFL);
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 2);
      if (tty > 2) close(tty);
      if (chdir(dir.c_str()) != 0) _exit(121);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    setpgid(job, job);
    tcsetpgrp(tty, job);
    [[maybe_unused]] ssize_t n = write(report, &job, sizeof job);
    close(report);
    // As a shell does: wait for the job's end, through its stops.
    for (;;) {
      int status = 0;
      if (waitpid(job, &status, WUNTRACED) < 0) _exit(122);
      if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
      if (WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
    }
  }
};

// What the last of the program's mode switches left on: the alternate
// screen (xterm's 1049) and mouse reports (1000), read from its output.
struct ModesSeen {
  bool alternate = false, mouse = false;
};
inline ModesSeen LastModes(const std::string& out) {
  auto last = [&out](const char* on, const char* off) {
    const size_t a = out.rfind(on), b = out.rfind(off);
    if (a == std::string::npos) return false;
    return b == std::string::npos || a > b;
  };
  return {last("\x1b[?1049h", "\x1b[?1049l"), last("\x1b[?1000h", "\x1b[?1000l")};
}

}  // namespace pc::test
