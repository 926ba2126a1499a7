// The terminal backend: the emulated PC shown in the user's real terminal.
// Presents video memory through the diffing writer, feeds keys, Ctrl-Break
// and the mouse from the key decoder into the machine (through the input
// feed, which keeps the separation input had on the PC), rings the bell for
// the speaker, and gives the terminal back when the program ends: after a
// normal end with what the program left on the screen, after Ctrl-Break
// with "^C" alone, after a run-time error with nothing (its report
// follows); and says afterwards when the terminal was too small.
#pragma once

#include <memory>
#include <string>

#include "console/machine.h"
#include "console/terminal/keydecoder.h"
#include "console/terminal/inputfeed.h"
#include "console/terminal/presenter.h"
#include "console/terminal/termcaps.h"
#include "console/terminal/tty.h"

namespace pc::term {

// The text a screen leaves on the normal screen: its rows up to the last one
// holding something visible, each without trailing blanks, one per line.
std::string FinalScreenText(const ScreenView& view, bool utf8);

// What the user is told after the end about a terminal too small for the
// PC screen: the terminal's size and the PC screen's when a screen waiting
// for the user was cut, and the rows there were when the 43/50-line screen
// was asked for and could not be shown (0 when neither happened).
struct SizeNotes {
  int termRows = 0, termColumns = 0, pcRows = 0, pcColumns = 0;  // a cut screen
  int fontRows = 0;  // the terminal's rows when the 8x8 font was refused
};
std::string SizeNotice(const SizeNotes& notes, std::string_view program);
// Whether a terminal of termRows x termColumns, showing the viewport's rows
// and the columns that fit, leaves out a cell of the screen in use.
bool HidesSomething(const ScreenView& view, int termRows, int termColumns);

// Why a terminal of these capabilities cannot be used, and what to set
// instead, in one line (TERM's value quoted as outside text).
std::string UnusableTerminalReason(const TermCaps& caps);

// The xterm request that grows the window to rows x columns, undone by one
// for the size it had at the start; a stop undoes it, and the continue
// asks for it again.
ModeChange SizeChange(int rows, int columns, int startRows, int startColumns);

class TerminalBackend : public Backend {
 public:
  // Opens the controlling terminal and takes it over; nullptr and a reason
  // without a terminal or with one terminfo cannot drive.
  static std::unique_ptr<TerminalBackend> Open(std::string& error);
  ~TerminalBackend() override;

  int RowsFor8x8Font() override;
  bool HasColour() override { return caps_.depth != ColourDepth::None; }
  bool HasMouse() override { return caps_.mouse; }
  void Present(const ScreenView& view, bool waiting) override;
  void WaitInput(int timeoutMs) override;
  void Tone(unsigned hz) override;
  void Beeps(uint64_t times) override;
  uint64_t NowMs() override;
  void Sleep(unsigned ms) override;
  bool WaitInputOrFile(int fd, int timeoutMs) override;
  void Shutdown(const ScreenView& finalScreen, ProgramEnd how) override;
  std::string Afterword() override;
  void MouseParked() override;
  void BeforeMouseStatus() override { feed_.BeforeStatus(); }

 private:
  // `early`: bytes the terminal sent before, taken as typed now.
  TerminalBackend(std::unique_ptr<Tty> tty, TermCaps caps, std::string_view early);
  void Measure();
  void RequestSize(int rows, int columns);
  // Where the window was grown: the size to ask for again after a stop.
  void KeepSizeForResume();
  // A resize, a stop or a continue since the last look: the stop taken,
  // then measure again and redraw everything.
  bool TakeSignals();
  // The same, and the last screen drawn again in full when it must be.
  void RedrawAfterSignals();
  // Typed bytes to the key decoder, except the suspend key, which stops
  // the program as SIGTSTP does.
  void TakeTyped(std::string_view bytes);
  // Hands the decoded events to the input feed (Ctrl-Break at once); true
  // when there was any.
  bool Deliver();
  void Break();
  // The shell that started the program is gone and another process group
  // has the terminal: nothing can bring the program back to the foreground.
  bool Abandoned() const;

  std::unique_ptr<Tty> tty_;
  TermCaps caps_;
  Presenter presenter_;
  KeyDecoder decoder_;
  InputFeed feed_;
  int rows_ = 24, columns_ = 80;
  int startRows_ = 0, startColumns_ = 0;
  int requestedRows_ = 0, requestedColumns_ = 0;  // 0: the window was never grown
  ScreenView last_;
  bool haveLast_ = false;
  uint64_t lastBell_ = 0;
  bool bellRung_ = false;
  bool shutDown_ = false;
  SizeNotes sizeNotes_;
  bool breakSeen_ = false;  // SIGINT's flag was seen and its key pushed
  int parent_ = 0;          // the parent process at start
  int watchFd_ = -1;        // WaitInputOrFile: the file WaitInput also watches
  bool watchReady_ = false; // and whether it had bytes or ended
};

}  // namespace pc::term
