// The bulletin viewer: its program-level state and its procedures. The flow
// of a run (start-up, command line, display set-up, the view loop of one file,
// the end prompt, and the points where a run goes on after a file or without
// one), the brace-code interpreter with its Continue/Stop pause, and the
// interpreter of ANSI escape sequences.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>
#include <string>
#include <string_view>

#include "screenkit/screenkit.h"

// ---- program-level state ------------------------------------------------------
// The program's storage starts zero-filled: strings empty, numbers 0.

extern uint16_t StartMode;        // CurrentMode as found at start, restored at the end
extern std::string VersionLabel;  // "VELLOR 2.0"
extern TextFile BulletinFile;     // the file being shown
extern std::string LineBuffer;    // the current line, at most 255 characters
extern int16_t LinesShown;        // lines begun since the last pause or reset
extern bool PagingOn;             // the automatic pause is armed
extern bool StopRequested;        // the user answered Stop at a pause
extern uint16_t BraceForeground;  // colour of the last valid "{C" code, 0-15
extern uint16_t BraceBackground;  // value of the last valid "{G" code, 0-8
extern std::string DisplayMode;   // "VGA" or "V": the 43/50-line screen
extern std::string FileSpec;      // the file chosen in the options dialog

// The pending escape sequence from its ESC on, empty when none is pending.
// It keeps its contents across lines and files; it never holds more than 76
// characters.
extern std::string AnsiBuffer;
// Character k+1 is the PC colour digit of ANSI colour k.
inline constexpr std::string_view AnsiColorMap = "04261537";

// Restores the zero-filled start storage (for tests that run the program
// more than once in one process).
void ViewerResetState();

// ---- the program ------------------------------------------------------------------

// The program's entry point; every path it controls ends with exit code 0.
void ViewerMain();
// Sets the start mode and writes the usage text through the console.
void ShowUsage();
// `count` blanks (count is taken as a byte).
std::string Spaces(int count);

// The steps of a run, in the order ViewerMain takes them.
void ViewerStartUp();
// Switches to 25 or 43/50 lines after a file has been opened.
void DisplaySetUp();
// kro --ice: the screen shows bit 7 of an attribute as a bright background
// (iCE colours) instead of blinking, from start-up and after every mode set
// the viewer makes to show a bulletin; the screen it gives back at the end
// blinks again, as every mode set leaves it. Set before the program runs.
extern bool IceColours;
// The view loop over BulletinFile, which it closes afterwards.
void ViewFile();
// "End Of File" or "Stopped at your request" on the bottom row; waits for Enter.
void EndPrompt();

// The points where the run goes on (each may be replaced as a whole):
// - no file named on the command line: returns with BulletinFile open, or
//   ends the program;
void ChooseThroughDialog();
// - no file can be opened: the notice; `windowsToClose` counts its own
//   window and those still open under it (1, or 3 after the dialog); ends
//   the program;
[[noreturn]] void MissingFileNotice(int windowsToClose);
// - Enter at the end prompt: returns with the next file open, or ends the
//   program.
void ViewAnother();

// ---- options dialog and run flow ---------------------------------------------

// The answer typed at View Another ("N" before each question).
extern std::string AnotherAnswer;
// Banner and options windows, the display-mode and file-name fields, then the
// file picker: sets DisplayMode and FileSpec (empty when nothing was chosen)
// and returns with its two windows open and the cursor hidden.
void OptionsDialog();

// ---- brace codes and paging -------------------------------------------------

// Shows LineBuffer at the console cursor, acting on its brace codes and
// pausing when a screenful has been begun. Writes no line end.
void InterpretLine();
// When true, InterpretLine takes InterpretLineByChar's path: every character
// outside a brace code reaches AnsiFeed on its own, so something can be done
// per character shown (pacing, checks). False by default: runs of text and
// whole sequences are then handled at once, with the same screens.
extern bool ByCharOnly;
// The scan character by character, as the rules give it: the reference the
// faster path is checked against.
void InterpretLineByChar();
// InterpretLine for a line that is read but not yet in LineBuffer (a view
// into the file's read buffer): LineBuffer is filled when something may
// look at it (at a pause; LineBufferFromView once the loop is over).
void InterpretLineView(std::string_view line);
void LineBufferFromView();
// LinesShown at or above this calls for the automatic pause.
int PauseThreshold();
void SetBraceForeground(char code);
void SetBraceBackground(char code);

// ---- ANSI escape sequences ----------------------------------------------------

// Writes the character at the cursor, or collects it into AnsiBuffer and
// carries out the sequence once its final character has arrived.
void AnsiFeed(char c);
// Carries out the sequence in AnsiBuffer and empties it.
void AnsiExecute();
// Empties AnsiBuffer.
void AnsiReset();
// With no sequence pending and an ESC at line[i]: carries out, where it lies,
// the sequence that begins there, as AnsiFeed would given its characters
// one by one, and returns the position after it. A sequence that the line's
// end or a "{" cuts is begun with AnsiFeed instead, for the scan to go on
// with character by character. `settle` runs before a sequence does more
// than change CurrentAttr.
size_t AnsiSequenceAt(std::string_view line, size_t i, void (*settle)());
// With no sequence pending and an ESC at line[i]: when a short sequence
// begins there (at most nine parameters of at most two digits), carries it
// out as AnsiSequenceAt would and returns the position after it; i, with
// nothing done, for anything else (AnsiSequenceAt then).
size_t ShortSequenceAt(std::string_view line, size_t i, void (*settle)());

// ---- modem pacing (kro --baud) ------------------------------------------------

// Bits per second of the emulated modem line, 10 bits a byte; 0: full speed.
// Needs ByCharOnly.
extern uint32_t ModemBaud;
// The line's bytes up to position i have arrived: waits until they would have
// at ModemBaud, presenting the screen meanwhile.
void ModemTake(size_t i);
// The rest of the line's bytes (what was cut off it, its line end) arrive.
void ModemLineDone();
// The line idle, as at the start of a run (ViewerResetState calls it).
void ModemReset();

// ---- the bulletin check (kro --check) ---------------------------------------

// True while a check run watches the view loop. Needs ByCharOnly.
extern bool Checking;
// What the interpreter is about to do at position i of LineBuffer: hand the
// character to AnsiFeed.
void CheckFeed(size_t i);
// A "{" at position `from` consumed the line up to position `to` (from itself
// when it began no code).
void CheckBrace(size_t from, size_t to);
// AnsiExecute is carrying out AnsiBuffer: its final character (0 when the
// sequence has no "["), and its parameters P1 to Pcount.
void CheckSequence(char final, const int16_t* params, size_t count);
// The automatic pause was made.
void CheckPause();
// The line is done (before its line end is written).
void CheckLineDone();
// Checks each file on the headless screen; findings and a summary per file
// on `out`, files that cannot be read on `err`. Returns 0 with no warnings,
// 1 with warnings, 2 when a file could not be read.
int RunCheck(const std::vector<std::string>& files, std::FILE* out, std::FILE* err);
