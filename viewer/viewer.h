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
#include "viewer/dialects.h"

// ---- program-level state ------------------------------------------------------
// The program's storage starts zero-filled: strings empty, numbers 0.

extern uint16_t StartMode;        // CurrentMode as found at start, restored at the end
extern std::string VersionLabel;  // "VELLOR 2.0"
extern TextFile BulletinFile;     // the file being shown
extern std::string LineBuffer;    // the current line, at most 255 characters
extern int16_t LinesShown;        // lines begun since the last pause or reset
// In a stream's dialect, the lowest row of the text window the cursor has
// reached since the lines were counted afresh (viewer/paging.cpp).
extern int16_t LowestRow;
extern bool PagingOn;             // the automatic pause is armed
extern bool StopRequested;        // the user answered Stop at a pause
extern uint16_t BraceForeground;  // colour of the last valid "{C" code, 0-15
extern uint16_t BraceBackground;  // value of the last valid "{G" code, 0-8
extern std::string DisplayMode;   // "VGA" or "V": the 43/50-line screen
extern std::string FileSpec;      // the file chosen in the options dialog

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
// InterpretLine for a line that is read but not yet in LineBuffer (a view
// into the file's read buffer): LineBuffer is filled from it when something
// may look at it, at a pause; the view loop fills it once it is over.
// One scan of the line yields its runs of text, brace codes and escape
// sequences; while a modem paces the view (ModemBaud) or a check watches it
// (Checking), each of them is handed to them before it is shown.
// The line goes to the interpreter of the dialect in force (BulletinCodes).
void InterpretLineView(std::string_view line);
// LinesShown at or above this calls for the automatic pause: the row above
// the text window's bottom row, which holds the prompt.
inline int PauseThreshold() { return TextWindow.Bottom - 1; }
// The automatic pause is due before the next character is shown.
inline bool PauseDue() { return PagingOn && LinesShown >= PauseThreshold(); }
// The automatic pause, `line` being shown (LineBuffer is filled from it):
// LinesShown := 1, the Continue/Stop prompt, its answer (Stop sets
// StopRequested), the prompt row blanked.
void AutomaticPause(std::string_view line);
// A stream's line is as long as the file makes it, so in a stream's dialect
// a line is begun where the cursor begins a row the screen has not held
// since the lines were counted afresh: a line end or a wrap that scrolls the
// text window or takes the cursor below every row it has reached. The
// automatic pause then comes after a screenful of rows, never after rows a
// long line has scrolled away unseen; a row drawn again after a cursor move
// up (art saving and restoring the cursor) begins nothing. The rows begun by
// a move down from row `before` that wrapped or fed `feeds` times.
int RowsBegun(int before, int feeds);
// LinesShown := lines, counted from the cursor's row (after a clear, the
// count of a code, a pause).
void CountLinesAfresh(int16_t lines);
// The pause of a page break a code asks for (LinesShown already set): after
// Continue the cursor goes one row up, so that a line holding nothing but
// the code leaves no empty row with its line end.
void PageBreakPause(std::string_view line);
void SetBraceForeground(char code);
void SetBraceBackground(char code);

// ---- ANSI escape sequences ----------------------------------------------------

// The pending escape sequence from its ESC on, empty when none is pending.
// It keeps its contents across lines, brace codes and files; it never holds
// more than 76 characters.
extern std::string AnsiBuffer;
// Character k+1 is the PC colour digit of ANSI colour k.
inline constexpr std::string_view AnsiColorMap = "04261537";
inline constexpr size_t kMaxParams = 10;

// An escape sequence as the parser read it.
struct AnsiSequence {
  bool complete = false;  // its final character has come
  bool control = false;   // ESC "[": a control sequence; otherwise ESC and one other character
  char final = 0;         // its final character (the other character after a lone ESC)
  char marker = 0;        // read the art way: its first private marker ("?", "=" ...) or intermediate byte
  size_t last = 0;        // where the final character lies; where the text ran out or a "{" came
  size_t count = 0;       // the parameters stored, p[1] to p[count]; 0 beyond
  int16_t p[kMaxParams + 1] = {};
  uint8_t attr = 0;       // CurrentAttr with the parameters applied as renditions
};
// ParseSequence (viewer/sequence.h) reads one.
// What a complete sequence does on the console (a final character not
// known, or ESC and a character other than "[", does nothing).
void ActOnSequence(const AnsiSequence& q);
// Carries out a complete sequence (read in `kForm`) and leaves AnsiBuffer
// empty, or holding the ESC that was its final character: that ESC begins
// the next sequence.
template <SequenceForm kForm = SequenceForm::Brace>
void AnsiExecute(const AnsiSequence& q);
// With a sequence pending in AnsiBuffer (or an ESC at line[i]): the
// characters from line[i] up to the line's end (or, read the brace way, a
// "{") go on with it. Returns the position after what was taken; `q` is the
// sequence read, in AnsiBuffer whole when it is complete (and not yet
// carried out).
template <SequenceForm kForm = SequenceForm::Brace>
size_t ContinueSequence(std::string_view line, size_t i, AnsiSequence& q);
// Sequences read the art way (viewer/art.cpp): what one does; whether it
// only changes the current attribute (select graphic rendition, 24-bit
// colours), so the text around it needs no storing first; whether it is one
// the art reading carries out or swallows by name (the check reports the
// others); the art reading's own state (a saved cursor, reverse video in
// force, iCE colours from the file) back to its start, at each file.
void ActOnArtSequence(const AnsiSequence& q);
bool ArtChangesOnlyColour(const AnsiSequence& q);
bool ArtSequenceKnown(const AnsiSequence& q);
bool ArtRenditionKnown(int value);  // a parameter of select graphic rendition
void ArtReset();
// PCBoard's attribute saved by @X00, back to light grey on black.
void PcBoardReset();
// Writes the character at the cursor, or takes it into the pending sequence
// and carries that out once its final character has come. (A "{", which
// the brace-code scan never hands on, is not taken into a sequence.)
void AnsiFeed(char c);
// Empties AnsiBuffer.
void AnsiReset();

// ---- modem pacing (kro --baud) ------------------------------------------------

// Bits per second of the emulated modem line, 10 bits a byte; 0: full speed.
extern uint32_t ModemBaud;
// The line's bytes up to position i have arrived: waits until they would have
// at ModemBaud, presenting the screen meanwhile.
void ModemTake(size_t i);
// Text from position `from` of the line on is to be shown, up to `to`:
// waits until its first byte has arrived and returns the position up to
// which bytes have arrived by then (more than `from`, at most `to`).
size_t ModemTakeRun(size_t from, size_t to);
// The rest of the line's bytes (what was cut off it, its line end) arrive.
void ModemLineDone();
// The line idle, as at the start of a run (ViewerResetState calls it).
void ModemReset();

// ---- the bulletin check (kro --check) ---------------------------------------

// True while a check run views a file: the view loop hands it every line
// and automatic pause, and the scan of a line everything it yields, unless
// only where the pauses fall is wanted (CheckingPausesOnly, the view on 50
// lines).
extern bool Checking;
extern bool CheckingPausesOnly;
// What the scan of a line hands the check (positions in the line):
// `count` characters of text, at `positions` in the line, about to be
// written from cursor column `column`;
void CheckText(const uint8_t* cells, const uint32_t* positions, size_t count, int column);
// a control character (BEL, BS, LF, CR) about to be written;
void CheckControl(std::string_view line, size_t i);
// a "{C" or "{G" at `at` without a valid code character;
void CheckColourCode(std::string_view line, size_t at);
// a "{" at `at` that begins no code;
void CheckDroppedBrace(size_t at);
// a code of another dialect at `at` that is cut or not valid: its
// characters as the finding shows them (`code`), and what becomes of it
// (`why`: "is cut by the line's end: it is shown as text");
void CheckCode(size_t at, std::string_view code, std::string_view why);
// an escape sequence begins at i and is not complete in the line;
void CheckSequenceBegins(size_t i);
// a complete escape sequence, its characters `text` from the ESC (at
// `begins`, or kBegunEarlier) to the final character (at `finalAt`), about
// to be carried out;
inline constexpr size_t kBegunEarlier = SIZE_MAX;
void CheckSequence(std::string_view text, const AnsiSequence& q, size_t begins, size_t finalAt);
// a cursor move or position (MovesTheCursor), just carried out: the cursor
// was at `column`, `row` before it;
inline bool MovesTheCursor(const AnsiSequence& q) {
  if (!q.control || q.marker != 0) return false;
  switch (q.final) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'f': return true;
    default: return false;
  }
}
void CheckCursorMoved(std::string_view text, const AnsiSequence& q, int column, int row);
// the automatic pause about to be made, before position `at` of the line.
void CheckPause(size_t at);
// The line (`shown` characters of it) is done, before its line end is written.
void CheckLineDone(size_t shown);
// Checks each file on the headless screen; findings and a summary per file
// on `out`, files that cannot be read on `err`. Returns 0 with no warnings,
// 1 with warnings, 2 when a file could not be read.
int RunCheck(const std::vector<std::string>& files, std::FILE* out, std::FILE* err);
