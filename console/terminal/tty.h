// The controlling terminal (/dev/tty): raw mode, the modes the backend turns
// on and the stack of strings that turn them off, and the signals. Every
// signal handler only sets a flag or writes the fixed, precomputed restore
// string with write(2) and tcsetattr:
// - SIGTERM, SIGHUP, SIGQUIT: restore, then exit with 128 + the signal number;
// - SIGSEGV, SIGABRT, SIGBUS, SIGFPE: restore, then the default action;
// - SIGTSTP: restore and stop (with SIGSTOP where the process group is
//   orphaned and the kernel would drop SIGTSTP); SIGCONT: raw mode and the
//   modes again, and a full redraw is flagged;
// - SIGWINCH: a full redraw is flagged; SIGINT: Ctrl-Break (pc::BreakSignal).
// Handlers also write a byte to a self-pipe, so a wait on the terminal wakes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/termcaps.h"

namespace pc::term {

// A mode the backend turns on, with the string that turns it off again.
struct ModeChange {
  std::string on, off;
  bool againOnResume = true;  // sent again after SIGCONT
};

// The modes the backend turns on, in order: alternate screen (or, without
// one, a cleared screen at the end), keypad keys, no line wrap, pen and
// cursor reset at the end, mouse reports.
std::vector<ModeChange> TerminalModes(const TermCaps& caps);
// What undoes `modes`: their off strings, last first.
std::string RestoreString(const std::vector<ModeChange>& modes);

// The modes turned on, in the order they are undone last to first.
class ModeStack {
 public:
  void Push(const ModeChange& mode) { modes_.push_back(mode); }
  // A mode undone after every other: the window size, which must come back
  // on the normal screen, after the alternate screen is left, or the shell's
  // screen is resized (and cut) while hidden.
  void PushOutermost(const ModeChange& mode) { modes_.insert(modes_.begin(), mode); }
  void Clear() { modes_.clear(); }
  std::string Restore() const { return RestoreString(modes_); }
  // What turns the modes on again after a stop, first first.
  std::string Resume() const;

 private:
  std::vector<ModeChange> modes_;
};

class Tty {
 public:
  // Opens /dev/tty and saves its settings; nullptr (and a reason) without one.
  static std::unique_ptr<Tty> Open(std::string& error);
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Raw mode (no echo, no line editing, no signal keys, no output
  // processing) and the signal handlers.
  void Enter();
  // Writes the mode's on string and remembers its off string.
  void Enable(const ModeChange& mode);
  // The same for a mode to be undone after all the others.
  void EnableOutermost(const ModeChange& mode);
  // Gives the terminal back: the off strings, last first, the saved
  // settings, the previous signal handlers. Safe to call more than once.
  void Restore();

  void Write(std::string_view bytes) const;
  // Reads what is there (at most `max` bytes); -1 when interrupted, 0 when
  // the terminal is gone.
  long Read(char* buffer, size_t max) const;
  int fd() const { return fd_; }
  // Raw mode turns the suspend key into a byte: Ctrl-Z (26) and the
  // terminal's own susp character. Suspend() stops the job as that key
  // would, and comes back after SIGCONT.
  static bool IsSuspendKey(unsigned char byte);
  void Suspend() const;
  int wakeFd() const;    // readable after a signal
  void DrainWake() const;
  // The terminal's size, or rows = columns = 0 when it does not tell.
  void Size(int& rows, int& columns) const;

  // Flags set by the handlers (each read clears it).
  static bool TakeResized();
  static bool TakeRedraw();

 private:
  explicit Tty(int fd) : fd_(fd) {}
  void Publish();

  int fd_;
  bool entered_ = false;
  ModeStack modes_;
};

}  // namespace pc::term
