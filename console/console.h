// The console services both programs take from the platform: the text
// console (text window, current attribute, cursor, console writes), the text
// mode, the keyboard, the millisecond pause and the speaker, and Ctrl-Break.
// Files, directory search and paths are in console/dos/dosfiles.h; the
// command line, the heap and the end of the program in console/runtime.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The active text window: 1-based screen corners.
struct TextWindowRect {
  int Left = 1, Top = 1, Right = 80, Bottom = 25;
};

extern TextWindowRect TextWindow;
extern uint8_t CurrentAttr;
extern uint16_t CurrentMode;  // BIOS mode number, +256 on a screen of more than 25 rows
extern uint8_t StartAttr;
extern bool AvoidSnow;

// Console start-up: mode check, CurrentMode, TextWindow = whole screen,
// AvoidSnow, StartAttr, CurrentAttr = StartAttr, Ctrl-Break armed.
// RunProgram (runtime.h) calls it before the program's main procedure.
void ConsoleStartup();

void SetTextMode(uint16_t mode);
void SetTextWindow(int left, int top, int right, int bottom);
void ClearWindow();
void ClearToEol();
void MoveCursor(int column, int row);  // window-relative, 1-based
int CursorX();
int CursorY();
// Inline: a bulletin may change colour every few characters.
inline void SetForeground(int colour) {
  CurrentAttr = static_cast<uint8_t>((CurrentAttr & 0x70) | (colour & 0x0F) | (colour >= 16 ? 0x80 : 0));
}
inline void SetBackground(int colour) {
  CurrentAttr = static_cast<uint8_t>((CurrentAttr & 0x8F) | ((colour & 0x07) << 4));
}
void ConsoleWrite(std::string_view text);
// Stores `count` cells (character, then attribute, as video memory holds
// them) at the cursor as ConsoleWrite would store their characters one by
// one, each written in its own attribute: wrapping at the window's right
// edge and scrolling on its bottom row.
void ConsoleWriteCells(const uint8_t* cells, size_t count);
// The cells of n characters of text all in `attr`, 2n bytes from `cells`.
void TextToCells(uint8_t* cells, const char* text, size_t n, uint8_t attr);
#if defined(__SSE2__)
// Sixteen copies of an attribute, for storing cells a block at a time; made
// in a register from a 32-bit copy, as a byte spilled to memory and loaded
// back wider would stall the load.
inline __m128i AttrBlock(uint8_t attr) {
  return _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(attr * 0x01010101u)), 0);
}
#endif
void ConsoleWriteLine(std::string_view text = {});
// Shows the screen as it is now, between waits (the frames of an animation).
void PresentScreen();

// The screen's size as the BIOS data area tells it.
int ScreenRows();
int ScreenColumns();

// Keyboard, timer and speaker.
bool KeyWaiting();
uint8_t ReadKeyByte();
// Whether a beep for refusing the key read last is to sound: not when a beep
// has sounded already for another key of its burst (keys that arrived
// together: a paste, or typed input that was all waiting at once), so a
// burst of refused keys beeps once. A key on its own always beeps.
bool BeepDueForKey();
void PauseMs(unsigned ms);
// Milliseconds of the machine's clock, counted from an arbitrary start
// (virtual on the headless screen, where only pauses advance it).
uint64_t ClockMs();
// Ends the program as Ctrl-Break does when one is pending; console reads and
// writes make this check themselves.
void CheckCtrlBreak();
// No deadline for WaitForClockOrFile: only the file ends the wait.
inline constexpr uint64_t kNoDeadline = UINT64_MAX;
// Waits until ClockMs reaches untilMs or, with fd >= 0, until the host file
// fd has bytes to read or has ended; true in that case. The screen is shown
// as at any wait (for a file, a frame after it was last shown, so bytes that
// follow closely are shown as continuous output is); keys typed meanwhile
// stay in the keyboard buffer, a stop and continue or a resize redraws, and a
// Ctrl-Break ends the program at once. With no deadline it needs a file.
bool WaitForClockOrFile(uint64_t untilMs, int fd = -1);
void ToneOn(unsigned hz);
void ToneOff();
