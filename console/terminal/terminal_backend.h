// The terminal backend: the emulated PC shown in the user's real terminal.
// Presents video memory through the diffing writer, feeds keys, Ctrl-Break
// and the mouse from the key decoder into the machine (through the input
// feed, which keeps the separation input had on the PC), rings the bell for
// the speaker, and gives the terminal back (printing what the program left
// on the screen) when the program ends.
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

// The xterm request that grows the window to rows x columns, undone by one
// for the size it had at the start; sent once, not again after a stop.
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
  void Shutdown(const ScreenView& finalScreen) override;
  void MouseParked() override;
  void BeforeMouseStatus() override { feed_.BeforeStatus(); }

 private:
  // `early`: bytes the terminal sent before, taken as typed now.
  TerminalBackend(std::unique_ptr<Tty> tty, TermCaps caps, std::string_view early);
  void Measure();
  void RequestSize(int rows, int columns);
  // Resize or SIGCONT since the last look: measure again, redraw everything.
  bool TakeSignals();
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
  bool sizeRequested_ = false;
  ScreenView last_;
  bool haveLast_ = false;
  uint64_t lastBell_ = 0;
  bool bellRung_ = false;
  bool shutDown_ = false;
  bool breakSeen_ = false;  // SIGINT's flag was seen and its key pushed
  int parent_ = 0;          // the parent process at start
};

}  // namespace pc::term
