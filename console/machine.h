// The emulated PC's state and its link to a backend (a real terminal or the
// headless screen): video memory, the BIOS video state, the keyboard buffer,
// the mouse driver, the Ctrl-Break flag and the clock. console/ code uses it to
// provide the platform services; the kit never includes it.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/pc.h"

namespace pc {

constexpr int kColumns = 80;

// What a backend needs to show the PC screen.
struct ScreenView {
  const uint8_t* cells = nullptr;  // rows * columns cells, character then attribute
  int rows = 25;
  int columns = kColumns;
  int mode = 3;             // BIOS mode number: 7 monochrome, else colour
  int cursorRow = 0;        // 0-based screen position of the hardware cursor
  int cursorColumn = 0;
  uint8_t cursorStart = 6;  // scan lines of the cursor shape (BIOS function 01h)
  uint8_t cursorEnd = 7;
  // What attribute bit 7 does: blink (true, as after every mode set) or
  // select one of 16 background colours (the video BIOS's blink/intensity
  // toggle, INT 10h AX=1003h).
  bool blink = true;
  bool cursorHidden() const { return (cursorStart & 0x20) != 0; }
};

// An attribute byte as the VGA reads it under that toggle: its background
// colour (0-7 while bit 7 blinks; 0-15 when it selects bright backgrounds)
// and whether the cell blinks. The one home of the rule for every backend
// and picture.
inline int BackgroundOf(uint8_t attr, bool blink) { return blink ? (attr >> 4) & 7 : attr >> 4; }
inline bool BlinksUnder(uint8_t attr, bool blink) { return blink && (attr & 0x80) != 0; }

// A key in the keyboard buffer with the burst it came in: keys that arrived
// together (a paste, or typed input that was all waiting at once) share a
// burst number, so that refusing them sounds one beep, not one each. Burst
// 0 is a key on its own.
struct BufferedKey {
  KeyPair key;
  uint32_t burst = 0;
};

// The BIOS beep's pitch (a console write of character 7, a full keyboard
// buffer); the kit's own refusal beep is 880 Hz.
inline constexpr unsigned kBiosBeepHz = 800;

// How a program ended, for what its backend leaves on the host's screen.
enum class ProgramEnd {
  Normal,    // what the program left on the screen stays (a usage text)
  Break,     // Ctrl-Break: only its caret and C
  RunError,  // nothing: the run-time error's report follows
};

// The host side of the emulated PC. A backend shows the screen and, from
// inside WaitInput, feeds input into the machine with PushKey, RaiseBreak,
// MouseMoveBy, MouseSetCell and MouseSetButtons. The mouse driver tells it
// when the program parks the pointer and when it asks for the mouse's
// status, so that input which arrived together can reach the program with
// the separation it had on the PC.
class Backend {
 public:
  virtual ~Backend() = default;
  // Rows the display can show with the 8x8 font (50, 43, or 25 when the
  // 8x8 font cannot be used).
  virtual int RowsFor8x8Font() = 0;
  // True when the display shows colour (else the machine starts in mode 7).
  virtual bool HasColour() = 0;
  // Shows the screen. `waiting` is true at waits (key, pause, end), false for
  // the throttled updates during continuous output.
  virtual void Present(const ScreenView& view, bool waiting) = 0;
  // Waits up to timeoutMs (0: just look, -1: as long as it takes) for input
  // and feeds what arrived into the machine. Returns early once something
  // went in, or when input waits for the program's next mouse status call.
  // A backend that will never have more input (a finished headless script)
  // ends the program with EndProgram instead of returning.
  virtual void WaitInput(int timeoutMs) = 0;
  // The speaker: a tone on (hz > 18) or off.
  virtual void Tone(unsigned hz) = 0;
  // The BIOS beep `times` times in a row. Each is the speaker's tone on and
  // off; a terminal, whose bell cannot sound faster, may ring once.
  virtual void Beeps(uint64_t times) {
    for (uint64_t i = 0; i < times; ++i) {
      Tone(kBiosBeepHz);
      Tone(0);
    }
  }
  // Milliseconds of the backend's clock (virtual for the headless screen).
  virtual uint64_t NowMs() = 0;
  // Lets the given time pass (the headless screen only advances its clock).
  virtual void Sleep(unsigned ms) = 0;
  // Lets up to timeoutMs pass (-1: no limit, only with a file) as Sleep does,
  // input taken in meanwhile as WaitInput takes it, and returns early once
  // input went in or the host file `fd` (none when negative) has bytes to
  // read or has ended: true in that last case. The console's one wait for
  // "the clock or a file, with the keys live" (WaitForClockOrFile) stands
  // on it. This default takes no input: it sleeps, or looks at the file.
  virtual bool WaitInputOrFile(int fd, int timeoutMs);
  // Gives the host terminal back (called once, before the program ends).
  // `finalScreen` is the last screen, for printing what was left on it
  // after a normal end.
  virtual void Shutdown(const ScreenView& finalScreen, ProgramEnd how) = 0;
  // Lines for the user once the run is over and its end is reported (for
  // standard error): a terminal too small for the PC screen, for one.
  virtual std::string Afterword() { return {}; }
  // Whether a mouse is there (the emulated driver answers its reset).
  virtual bool HasMouse() = 0;
  // The program parked the pointer (mouse function 4): movements are
  // measured from here on (a terminal cannot warp its pointer).
  virtual void MouseParked() {}
  // The top row of the screen leaves it in a scroll of whole rows (a line end
  // or a wrap on the bottom row): its 80 cells, before they are blanked. The
  // headless screen keeps them for pictures of a whole bulletin.
  virtual void RowScrolledOff(const uint8_t* /*cells*/) {}
  // Whether RowScrolledOff is wanted at all; asked once, at boot, so that a
  // line end costs no call where nobody keeps the rows.
  virtual bool WatchesScrolledRows() { return false; }
  // The program asks for the mouse's status (mouse function 3); called
  // before the driver answers, so a change made now is what it reports.
  virtual void BeforeMouseStatus() {}
};

// ---- the machine ----------------------------------------------------------

struct Machine {
  std::array<uint8_t, 0x8000> colourMemory{};
  std::array<uint8_t, 0x8000> monoMemory{};
  std::array<uint8_t, 256> biosData{};  // segment 0x0040

  int mode = 3;
  int rows = 25;
  int cursorRow = 0, cursorColumn = 0;
  uint8_t cursorStart = 6, cursorEnd = 7;
  // The attribute controller's blink enable (mode control register, bit 3):
  // set by every mode set, switched by INT 10h AX=1003h.
  bool blink = true;

  std::deque<BufferedKey> keyBuffer;  // at most kKeyBufferPairs
  bool pendingScan = false;   // ReadKeyByte gave 0; the scan code is next
  uint8_t pendingScanCode = 0;
  // The burst of the key ReadKeyByte gave last (0 once the program parks
  // the mouse for its next input), and the burst a refusal beep last
  // sounded for.
  uint32_t lastKeyBurst = 0, beepedBurst = 0;
  bool breakRaised = false;

  // mouse driver (pixel coordinates, 8 per cell)
  bool mouseInstalled = false;
  int mouseX = 0, mouseY = 0;
  int mouseButtons = 0;

  // A scroll of whole rows that console writes have not carried out in
  // memory yet: rows scrollTop..scrollBottom of scrollBuffer hold their lines
  // rotated up by scrollShift rows. Everything but console writes sees video
  // memory through ActiveVideo or VideoBuffer, which put the rows in place.
  uint8_t* scrollBuffer = nullptr;
  int scrollTop = 0, scrollBottom = 0, scrollShift = 0;
  bool rowsWatched = false;  // the backend's WatchesScrolledRows, from boot

  uint32_t statusReads = 0;
  uint8_t statusToggle = 0;
  bool interruptsEnabled = true;

  std::unique_ptr<Backend> backend;
  uint64_t lastPresentMs = 0;
  uint32_t writesSincePresentCheck = 0;
};

// The one machine; M() is inline so that console writes reach it directly.
extern Machine TheMachine;
inline Machine& M() { return TheMachine; }

// Set by the SIGINT handler; noticed like a typed Ctrl-Break.
extern volatile std::sig_atomic_t BreakSignal;

// Installs a backend and resets the machine to its power-on state:
// mode 3 (or 7 without colour), 80x25, blank screen in attribute 7.
void Boot(std::unique_ptr<Backend> backend);
// True once Boot ran and until Halt.
bool Booted();
// Gives the terminal back and drops the backend; returns its afterword.
std::string Halt(ProgramEnd how = ProgramEnd::Normal);

ScreenView View();
uint8_t* ActiveVideo();  // the buffer of the mode in force, its rows in place

// Console writes: the buffer of the mode in force with a pending scroll left
// as it is, and the offset of a row's first cell in it.
inline uint8_t* RawVideo() {
  Machine& m = M();
  return m.mode == 7 ? m.monoMemory.data() : m.colourMemory.data();
}
constexpr size_t kRowBytes = static_cast<size_t>(kColumns) * 2;
// Inline: console writes look a row up for every run of text they store.
inline size_t RowOffset(int row) {
  const Machine& m = M();
  if (m.scrollShift != 0 && row >= m.scrollTop && row <= m.scrollBottom) {
    const int height = m.scrollBottom - m.scrollTop + 1;
    row += m.scrollShift;
    if (row > m.scrollBottom) row -= height;
  }
  return static_cast<size_t>(row) * kRowBytes;
}
// A row of blanks in `attr`, eight cells at a time, unrolled: this runs
// once per line scrolled.
inline void BlankRow(uint8_t* row, uint8_t attr) {
#if defined(__SSE2__)
  const __m128i eight = _mm_set1_epi16(static_cast<short>(' ' | attr << 8));
  static_assert(kRowBytes == 160);
  auto* at = reinterpret_cast<__m128i*>(row);
  _mm_storeu_si128(at, eight), _mm_storeu_si128(at + 1, eight), _mm_storeu_si128(at + 2, eight);
  _mm_storeu_si128(at + 3, eight), _mm_storeu_si128(at + 4, eight), _mm_storeu_si128(at + 5, eight);
  _mm_storeu_si128(at + 6, eight), _mm_storeu_si128(at + 7, eight), _mm_storeu_si128(at + 8, eight);
  _mm_storeu_si128(at + 9, eight);
#else
  for (size_t k = 0; k < kRowBytes; k += 2) row[k] = ' ', row[k + 1] = attr;
#endif
}
// Scrolls whole rows top..bottom of the buffer in force up one line, the
// new bottom line blank in `attr`, without moving them: the top line's row
// becomes the bottom line, and the rows stay rotated until something other
// than a console write looks at video memory. The same scroll again, the
// one after every line of continuous output, is a blank row and a count.
void ScrollRowsUpFirst(int top, int bottom, uint8_t attr);
[[gnu::always_inline]] inline void ScrollRowsUp(int top, int bottom, uint8_t attr) {
  Machine& m = M();
  if (m.scrollShift != 0 && m.scrollTop == top && m.scrollBottom == bottom && !m.rowsWatched &&
      m.scrollBuffer == RawVideo()) [[likely]] {
    BlankRow(m.scrollBuffer + static_cast<size_t>(top + m.scrollShift) * kRowBytes, attr);
    if (++m.scrollShift > bottom - top) m.scrollShift = 0;
    return;
  }
  ScrollRowsUpFirst(top, bottom, attr);
}
// Carries out a pending scroll.
void SettleScroll();
uint16_t ActiveSegment();

// The time between frames of continuous output: about 60 a second.
inline constexpr uint64_t kFrameMs = 16;
// Presents the screen when a frame's time has passed since the last time.
// Cheap to call often.
void MaybePresent();
// Presents now, as at a wait.
void PresentNow();

// Input from the backend. A key beyond a full keyboard buffer is dropped
// with the BIOS beep, as the PC's keyboard interrupt does; the buffer holds
// far more than any paste of a path or a value.
constexpr size_t kKeyBufferPairs = 32768;  // 64 KiB of key pairs
void PushKey(uint8_t character, uint8_t scan, uint32_t burst = 0);
void RaiseBreak();
// The pointer moves by whole cells (the wheel), or is put at a 0-based cell;
// the buttons (bit 0 left, bit 1 right) change.
void MouseMoveBy(int rows, int columns);
void MouseSetCell(int row, int column);
void MouseSetButtons(int buttons);
// The BIOS beep (a console write of character 7, a full keyboard buffer).
void BiosBeep(uint64_t times = 1);

// BIOS services used by console code directly.
void BiosSetMode(int mode);
void BiosScroll(bool up, int lines, uint8_t attr, int top, int left, int bottom, int right);

}  // namespace pc
