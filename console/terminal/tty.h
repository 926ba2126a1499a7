// The controlling terminal (/dev/tty): raw mode, the modes the backend turns
// on and the stack of strings that turn them off, and the signals. Every
// signal handler only sets a flag or writes the fixed, precomputed restore
// string with write(2) and tcsetattr:
// - SIGTERM, SIGHUP, SIGQUIT: restore, then exit with 128 + the signal number;
// - SIGSEGV, SIGABRT, SIGBUS, SIGFPE: restore, then the default action;
// - SIGTSTP and SIGCONT: flags only; the stop itself, and raw mode and the
//   modes again after it, are taken by the wait loop (TakeStops), so no
//   order of stops and continues leaves the job stopped with the terminal
//   still the program's;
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
// After a stop every mode is turned on again, first first.
struct ModeChange {
  std::string on, off;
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
  // The one mode undone after every other, set or replaced: the window
  // size, which must come back on the normal screen, after the alternate
  // screen is left, or the shell's screen is resized (and cut) while hidden;
  // and after a stop it is asked for first, before the alternate screen.
  void SetOutermost(const ModeChange& mode);
  void Clear() {
    modes_.clear();
    outermost_ = false;
  }
  std::string Restore() const { return RestoreString(modes_); }
  // What turns the modes on again after a stop, first first.
  std::string Resume() const;

 private:
  std::vector<ModeChange> modes_;
  bool outermost_ = false;
};

// The steps of job control apart from the signals that ask for them: what
// the wait loop does about a stop asked (SIGTSTP, the suspend key) and a
// continue (SIGCONT). Tty takes them on the real terminal; a test can take
// them on its own.
struct JobSteps {
  virtual ~JobSteps() = default;
  virtual bool TakeStopAsked() = 0;  // a stop was asked since the last look
  virtual bool TakeContinued() = 0;  // the job was continued since the last look
  virtual void GiveBack() = 0;       // the terminal as the program found it
  // Stops the job as the default action of SIGTSTP does; returns once it is
  // continued. A stop asked meanwhile stops it again there and then.
  virtual void StopUntilContinued() = 0;
  virtual void TakeBack() = 0;  // raw mode and the modes again
};
// Every stop asked stops the job with the terminal given back first, and
// the terminal is taken back only when no stop is asked any more (a stop
// asked after that is the next call's). True when it was taken back, after
// a stop or a continue: the screen must be drawn again in full.
bool FollowJobSignals(JobSteps& steps);

class Tty : private JobSteps {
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
  // Sets (or replaces) the mode undone after all the others; its on string
  // is not written (the caller sends what it asks when it asks it).
  void SetOutermost(const ModeChange& mode);
  // Gives the terminal back: the off strings, last first, the saved
  // settings, the previous signal handlers. Safe to call more than once.
  void Restore();

  void Write(std::string_view bytes) const;
  // Reads what is there (at most `max` bytes); -1 when interrupted, 0 when
  // the terminal is gone.
  long Read(char* buffer, size_t max) const;
  int fd() const { return fd_; }
  // Raw mode turns the suspend key into a byte: Ctrl-Z (26) and the
  // terminal's own susp character. Suspend() asks the job to stop as that
  // key would; TakeStops then stops this process.
  static bool IsSuspendKey(unsigned char byte);
  void Suspend() const;
  // Takes the stops and continues the signals asked for (FollowJobSignals
  // on this terminal); true when the terminal was taken back and the
  // screen must be drawn again in full.
  bool TakeStops() { return entered_ && FollowJobSignals(*this); }
  int wakeFd() const;    // readable after a signal
  void DrainWake() const;
  // The terminal's size, or rows = columns = 0 when it does not tell.
  void Size(int& rows, int& columns) const;

  // The flag SIGWINCH sets (the read clears it).
  static bool TakeResized();

 private:
  explicit Tty(int fd) : fd_(fd) {}
  void Publish();
  bool TakeStopAsked() override;
  bool TakeContinued() override;
  void GiveBack() override;
  void StopUntilContinued() override;
  void TakeBack() override;

  int fd_;
  bool entered_ = false;
  ModeStack modes_;
};

}  // namespace pc::term
