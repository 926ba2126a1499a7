// The diffing writer: keeps a shadow of what the terminal shows and turns
// each new PC screen into the few bytes that bring the terminal up to date:
// changed cells only, a cursor motion only where the next cell is not the
// adjacent one, one SGR with only the changed fields, then the cursor's
// place, shape and visibility. A terminal smaller than the PC screen shows
// the columns that fit and a window of rows that keeps the lowest row in use
// visible (prompts live at the bottom).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine.h"
#include "console/terminal/palette.h"
#include "console/terminal/termcaps.h"

namespace pc::term {

// The first PC row shown on a terminal of `termRows` rows: 0 when the screen
// fits, else the lowest row in use (text, a coloured background or the
// visible cursor) is kept on the terminal's bottom row, as far as possible.
int ViewportTop(const ScreenView& view, int termRows);

// The cursor shape a BIOS cursor type shows as: 0 none, 1 underline, 2 block.
int CursorKind(const ScreenView& view);

class Presenter {
 public:
  explicit Presenter(const TermCaps& caps);

  // The bytes that make a terminal of termRows x termColumns show `view`.
  // A changed size, mode or PC row count redraws everything.
  std::string Frame(const ScreenView& view, int termRows, int termColumns);
  // Forgets what the terminal shows: the next frame redraws everything.
  void Invalidate() { full_ = true; }
  int Top() const { return top_; }
  // Whether the bottom-right cell of a terminal this wide is drawn: with
  // wrapping off, or by insertion; else it stays as cleared.
  bool DrawsCorner(int termColumns) const;

 private:
  // The steps of a frame, in order.
  void Fit(std::string& out, const ScreenView& view, int termRows, int termColumns);
  void FlushRow(std::string& out, int row, const uint8_t* src);
  int BlankRestFrom(int row, const uint8_t* src) const;
  bool Shows(uint32_t shown, uint32_t key, int row, int column) const;
  bool EraseRest(std::string& out, int row, const uint8_t* src, int column, int blankFrom);
  int PutRun(std::string& out, const uint8_t* src, int column, int end);
  void WriteCorner(std::string& out, int row, const uint8_t* src);
  void PlaceCursor(std::string& out, const ScreenView& view);

  void Clear(std::string& out);
  void ForgetShownCells();
  void StartDrawing(std::string& out);
  void PutCell(std::string& out, const uint8_t* cell);
  std::string_view Glyph(const uint8_t* cell, const Style& style) const;
  void Advance(int n);
  void MoveTo(std::string& out, int row, int column);
  std::string Motion(int row, int column) const;
  uint32_t* ShadowRow(int row) { return shadow_.data() + static_cast<size_t>(row) * shownColumns_; }
  void SetStyle(std::string& out, const Style& want);
  void RewriteGap(std::string& out, int row, const uint8_t* cells, int column);

  TermCaps caps_;
  // By mode (colour, 7) and what attribute bit 7 does (blink, bright background).
  Palette colour_, mono_, colourBright_, monoBright_;
  const Palette* palette_ = &colour_;  // the one for this frame's screen
  std::vector<uint32_t> shadow_;  // per shown cell of the PC screen: what it shows (kUnknown when not known)
  int rows_ = 0, columns_ = 0;    // the terminal's size at the last full redraw
  int mode_ = -1, pcRows_ = -1, pcColumns_ = -1;  // the PC screen's then
  int shownRows_ = 0, shownColumns_ = 0;
  int top_ = 0;
  bool blink_ = true;  // what bit 7 did in the cells the shadow holds
  bool full_ = true;
  bool hidCursor_ = false;  // hidden for drawing in this frame
  Style pen_;
  int cursorRow_ = -1, cursorColumn_ = -1;  // where this frame leaves the visible cursor (-1: hidden)
  int row_ = -1, column_ = -1;  // the terminal's cursor, -1 when not known (a row with column -1: at its margin)
  int cursorVisible_ = -1;      // 0/1, -1 when not known
  int cursorShape_ = -1;
};

}  // namespace pc::term
