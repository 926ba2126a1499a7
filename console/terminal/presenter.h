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
  // A changed size redraws everything.
  std::string Frame(const ScreenView& view, int termRows, int termColumns);
  // Forgets what the terminal shows: the next frame redraws everything.
  void Invalidate() { full_ = true; }
  int Top() const { return top_; }

 private:
  void MoveTo(std::string& out, int row, int column);
  void SetStyle(std::string& out, const Style& want);
  void RewriteGap(std::string& out, const uint8_t* row, int column, const Palette& palette);

  TermCaps caps_;
  Palette colour_, mono_;
  std::vector<uint32_t> shadow_;  // per terminal cell: what it shows (kUnknown when not known)
  int rows_ = 0, columns_ = 0;
  int top_ = 0;
  int mode_ = -1;
  bool full_ = true;
  Style pen_;
  int row_ = -1, column_ = -1;  // the terminal's cursor, -1 when not known
  int cursorVisible_ = -1;      // 0/1, -1 when not known
  int cursorShape_ = -1;
};

}  // namespace pc::term
