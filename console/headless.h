// The headless screen: the emulated PC with no terminal. Input (keys, mouse
// positions and buttons, Ctrl-Break, test hooks, the bytes of a pipe the
// program reads) comes from a script; the
// screen can be read at every wait and after the end; time is virtual, so a
// three-second pause takes no time. Tests of the kit and of both programs use
// it in-process.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine.h"

namespace pc {

// A copy of the screen at one moment.
struct Snapshot {
  std::vector<uint8_t> cells;  // rows * 80 cells, character then attribute
  int rows = 25;
  int mode = 3;
  int cursorRow = 1, cursorColumn = 1;  // 1-based screen position
  uint8_t cursorStart = 6, cursorEnd = 7;
  bool blink = true;  // attribute bit 7 blinks; false: it selects a bright background

  static Snapshot Of(const ScreenView& v);
  uint8_t Char(int row, int column) const;  // 1-based screen coordinates
  uint8_t Attr(int row, int column) const;
  // The cell's background colour (0-15 with bright backgrounds) and whether
  // it blinks, as the screen showed them.
  int Background(int row, int column) const;
  bool Blinks(int row, int column) const;
  // The characters of a row from `column`, `count` of them (to the row's end
  // when count < 0).
  std::string Text(int row, int column = 1, int count = -1) const;
  // The row's text with trailing blanks removed.
  std::string Line(int row) const;
  bool CursorHidden() const { return (cursorStart & 0x20) != 0; }
};

struct ScriptEvent {
  enum Kind { Key, MouseCell, MouseButtons, Break, Call, Arrive, EndInput, Together } kind = Key;
  KeyPair key;
  std::string text;  // Together: the characters
  int a = 0, b = 0;
  std::function<void()> call;
  std::string bytes;  // Arrive
};

// The pipe a script delivers bytes into, for a program that reads it as the
// viewer reads standard input. What the pipe cannot take yet waits here and
// goes in at the next wait, so a script never blocks on a full pipe.
struct ScriptedPipe {
  int readEnd = -1, writeEnd = -1;
  std::string pending;
  bool closing = false;  // the writer closes once pending is in

  ScriptedPipe() = default;
  ScriptedPipe(const ScriptedPipe&) = delete;
  ScriptedPipe& operator=(const ScriptedPipe&) = delete;
  ~ScriptedPipe();
  void Open();
  void Put(std::string_view bytes);  // into the pipe now (what fits) and then at the waits
  void Flush();
};

// The exit code of a run whose script ran out while the program waited.
constexpr int kScriptExhausted = -100;

struct HeadlessState {
  // settings, read when the machine boots
  bool colour = true;
  bool mouse = false;
  int rows8x8 = 50;  // 50, 43, or 25 for an adapter without the 8x8 font

  std::deque<ScriptEvent> script;
  uint64_t now = 0;                 // virtual milliseconds
  // The first kKeptEvents ToneOn frequencies and PauseMs times, in order, and
  // how many there were in all: a bulletin of a hundred million BELs must not
  // cost a hundred million entries.
  static constexpr size_t kKeptEvents = 1024;
  std::vector<unsigned> tones;
  std::vector<unsigned> sleeps;
  uint64_t toneCount = 0, sleepCount = 0, beeps = 0;  // beeps: tones of 880 Hz
  int waits = 0;                    // presents at a wait
  std::function<void(const Snapshot&)> onWait;  // called at every wait
  // Called with the 80 cells of each row that scrolls off the top; set
  // before boot (the machine asks once whether anybody keeps them).
  std::function<void(const uint8_t*)> onScrollOff;
  Snapshot finalScreen;             // the screen when the program ended
  bool shutDown = false;
  ProgramEnd endedAs = ProgramEnd::Normal;

  // Script builders.
  HeadlessState& Type(std::string_view text);         // ordinary keys, scan code 0
  // Ordinary keys that arrive together, as a paste does: one burst.
  HeadlessState& Together(std::string_view text);
  HeadlessState& Key(uint8_t character, uint8_t scan = 0);
  HeadlessState& Ext(uint8_t scan);                   // an extended key (0, scan)
  HeadlessState& Enter() { return Key(13); }
  HeadlessState& Esc() { return Key(27); }
  HeadlessState& MouseAt(int row, int column);        // 0-based cells
  HeadlessState& Buttons(int buttons);
  HeadlessState& CtrlBreak();
  HeadlessState& Then(std::function<void()> call);    // runs when reached

  // A bulletin that arrives while the program runs: InputPipe names the
  // reading end of a pipe for the program to open ("/dev/fd/N"), Arrive
  // puts bytes into it when reached, after afterMs of virtual time, and
  // EndInput closes its writer (the bulletin's end). A wait for the pipe's
  // bytes takes the script's next event, as a wait for a key does; bytes put
  // in before the run are there from the start. Waits for a file the script
  // does not feed wait for it for real. pipe.Put puts bytes in at once
  // (before the run: there from the start).
  std::string InputPipe();
  HeadlessState& Arrive(std::string_view bytes, unsigned afterMs = 0);
  HeadlessState& EndInput(unsigned afterMs = 0);
  ScriptedPipe pipe;
  int Beeps() const { return static_cast<int>(beeps); }  // tones of 880 Hz
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(std::shared_ptr<HeadlessState> state) : s_(std::move(state)) {}
  int RowsFor8x8Font() override { return s_->rows8x8; }
  bool HasColour() override { return s_->colour; }
  bool HasMouse() override { return s_->mouse; }
  void Present(const ScreenView& view, bool waiting) override;
  void WaitInput(int timeoutMs) override;
  void Tone(unsigned hz) override;
  void Beeps(uint64_t times) override;
  uint64_t NowMs() override { return s_->now; }
  void Sleep(unsigned ms) override;
  // A file the script feeds is waited for through the script: a wait with a
  // time limit lets the time pass, one without takes the next event. Other
  // files are waited for for real (a check reading a pipe).
  bool WaitInputOrFile(int fd, int timeoutMs) override;
  void Shutdown(const ScreenView& finalScreen, ProgramEnd how) override;
  void RowScrolledOff(const uint8_t* cells) override {
    if (s_->onScrollOff) s_->onScrollOff(cells);
  }
  bool WatchesScrolledRows() override { return static_cast<bool>(s_->onScrollOff); }

 private:
  std::shared_ptr<HeadlessState> s_;
  uint32_t bursts_ = 0;
};

// Boots the emulated PC on a headless screen and runs console start-up, for
// tests that call kit operations directly. The machine stays booted until
// the next boot.
void BootHeadless(std::shared_ptr<HeadlessState> state);

// The screen as it is now.
Snapshot Screen();

}  // namespace pc
