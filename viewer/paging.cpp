// The paging rule's pauses, the same in every dialect: the Continue/Stop
// prompt on the bottom row, the automatic pause when a screenful of lines
// has been begun, and the page break a code asks for whatever the paging
// says. Also Spaces, the blanks that paint over a prompt row.
#include <algorithm>

#include "viewer/viewer.h"

namespace {

// LineBuffer is the line being shown when something may look at it: a line
// shown where it lies in the file's read buffer is copied there then.
void KeepLine(std::string_view line) {
  if (line.data() != LineBuffer.data()) LineBuffer.assign(line);
}

// The prompt row and the threshold row are the bottom row of the text window.
int PromptRow() { return TextWindow.Bottom; }

void DrawPausePrompt() {
  const int r = PromptRow();
  FastWrite(r, 1, Spaces(80), MakeAttr(14, 1));
  FastWrite(r, 14, "[", MakeAttr(15, 1));
  FastWrite(r, 15, "C", MakeAttr(10, 1));
  FastWrite(r, 16, "]", MakeAttr(15, 1));
  FastWrite(r, 17, "ontinue", MakeAttr(14, 1));
  FastWrite(r, 56, "[", MakeAttr(15, 1));
  FastWrite(r, 57, "S", MakeAttr(12, 1));
  FastWrite(r, 58, "]", MakeAttr(15, 1));
  FastWrite(r, 59, "top", MakeAttr(14, 1));
  WriteCentered(r, 20, 60, "\xAE PAUSED \xAF", MakeAttr(142, 1));
}

// Waits for C, S, Enter or Esc (any case); true means Stop. The keyboard
// only: the second byte of an extended key is tested like a character.
bool WaitForStop() {
  for (;;) {
    uint8_t b = ReadKeyByte();
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
    if (b == 'S' || b == 27) return true;
    if (b == 'C' || b == 13) return false;
  }
}

void BlankPrompt() { FastWrite(PromptRow(), 1, Spaces(80), MakeAttr(15, 0)); }

}  // namespace

std::string Spaces(int count) { return std::string(static_cast<size_t>(count & 0xFF), ' '); }

void AutomaticPause(std::string_view line) {
  KeepLine(line);
  CountLinesAfresh(1);
  DrawPausePrompt();
  const bool stop = WaitForStop();
  BlankPrompt();
  if (stop) StopRequested = true;
}

int RowsBegun(int before, int feeds) {
  const int after = CursorY();
  const int scrolled = feeds - (after - before);
  int reached = 0;
  if (after > LowestRow) {
    reached = std::min(after - LowestRow, after - before);
    LowestRow = static_cast<int16_t>(after);
  }
  return scrolled + reached;
}

void CountLinesAfresh(int16_t lines) {
  LinesShown = lines;
  LowestRow = static_cast<int16_t>(CursorY());
}

void PageBreakPause(std::string_view line) {
  KeepLine(line);
  DrawPausePrompt();
  if (WaitForStop()) {
    BlankPrompt();
    StopRequested = true;
  } else {
    MoveCursor(CursorX(), CursorY() - 1);
    BlankPrompt();
  }
  LowestRow = static_cast<int16_t>(CursorY());
}
