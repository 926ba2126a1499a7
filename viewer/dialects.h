// The colour-code dialects a bulletin may be written in (kro --codes NAME):
// this board's own brace codes, the codes of other boards, and ANSI art as
// the art scene reads it. One row each: its name, how the file's lines are
// read, how its escape sequences are read, what the check says of lines
// that wrap, and its interpreter, a file of its own beside viewer/brace.cpp
// handing the one scan of a line (viewer/scan.h) its codes;
// InterpretLineView (viewer/dialects.cpp) hands each line to the one in
// force. A bulletin is read in one dialect only, the same for every file of
// a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class Dialect : uint8_t { Brace, Pipe, PcBoard, CtrlA, Ansi };

// How a file is cut into lines: this board's rule (a CR ends a line, an LF
// is part of it, at most 255 characters, the rest never shown), or a
// stream's, as a board's display code and the art viewers read one (an LF,
// with or without a CR before it, ends a line, a line is as long as the file
// makes it).
enum class LineRule : uint8_t { Board, Stream };

// How escape sequences are read: this board's subset, in which a brace code
// is acted on inside a sequence; the same subset with nothing inside a
// sequence but the sequence (the other boards' bulletins); or the art
// scene's reading of ECMA-48's form, with private modes, saving the cursor,
// the erases and renditions art editors write, and 24-bit colours
// (viewer/art.cpp).
enum class SequenceForm : uint8_t { Brace, Plain, Art };

// The interpreters, one per dialect (viewer/brace.cpp, pipe.cpp,
// pcboard.cpp, ctrla.cpp, art.cpp), each the one scan of a line with the
// dialect's readers.
void InterpretBraceLine(std::string_view line);
void InterpretPipeLine(std::string_view line);
void InterpretPcBoardLine(std::string_view line);
void InterpretCtrlALine(std::string_view line);
void InterpretArtLine(std::string_view line);

struct DialectRow {
  Dialect id;
  std::string_view name;  // as --codes takes it
  LineRule lines;
  size_t lineMax;         // the characters of a line that are shown
  SequenceForm sequences;
  bool wrapsAreFindings;  // a line wider than the screen is worth a warning (art wraps on purpose)
  std::string_view help;  // its lines in --help, "\n" between them
  void (*interpret)(std::string_view line);
};

// The longest line of a stream that is shown whole: far beyond any art
// file's, and memory bounded for a stream without line ends.
inline constexpr size_t kStreamLineMax = size_t{1} << 20;

inline constexpr DialectRow kDialects[] = {
    {Dialect::Brace, "brace", LineRule::Board, 255, SequenceForm::Brace, true,
     "this board's brace codes ({CE, {G1, {PB ...), the default",
     InterpretBraceLine},
    {Dialect::Pipe, "pipe", LineRule::Stream, kStreamLineMax, SequenceForm::Plain, true,
     "|00-|15 foreground, |16-|23 background, |24-|31 blinking\n"
     "background; Mystic's |CL clear, |PA pause, |PO no pauses",
     InterpretPipeLine},
    {Dialect::PcBoard, "pcboard", LineRule::Stream, kStreamLineMax, SequenceForm::Plain, true,
     "@X1F (background, then foreground), @X00/@XFF save and\n"
     "restore, @CLS@, @MORE@, @PAUSE@, @POFF@, @PON@ ...",
     InterpretPcBoardLine},
    {Dialect::CtrlA, "ctrl-a", LineRule::Stream, kStreamLineMax, SequenceForm::Plain, true,
     "Ctrl-A codes: ^AR ^AH ^A4 ... colours, ^AN normal,\n"
     "^AL clear, ^AP pause",
     InterpretCtrlALine},
    {Dialect::Ansi, "ansi", LineRule::Stream, kStreamLineMax, SequenceForm::Art, false,
     "ANSI art as art viewers read it: no codes, no line cut,\n"
     "LF a new line, ESC[s, ESC[?7h, ESC[2K, 24-bit colours",
     InterpretArtLine},
};

constexpr bool DialectRowsInOrder() {
  for (size_t k = 0; k < std::size(kDialects); ++k)
    if (static_cast<size_t>(kDialects[k].id) != k) return false;
  return true;
}
static_assert(DialectRowsInOrder(), "a row's place in kDialects is its Dialect value");

// The dialect of the run's bulletins (brace unless --codes says otherwise).
extern Dialect BulletinCodes;

inline const DialectRow& DialectInForce() { return kDialects[static_cast<size_t>(BulletinCodes)]; }

// The row of the dialect named `name` exactly, or nullptr.
inline const DialectRow* DialectNamed(std::string_view name) {
  for (const DialectRow& row : kDialects)
    if (row.name == name) return &row;
  return nullptr;
}
