// The window stack and boxes: framed, shadowed, optionally exploding boxes
// painted straight into video memory; windows that save the cells under the
// box and its shadow area, make the console's text window their interior and
// put everything back when they close; titles on the frame, text relative to
// the top window, and the top window's interior scrolled through the BIOS.
//
// Everything painted here stays on the screen: cells of a box, its shadow or
// its saved area that fall outside the screen are left alone (the video layer
// itself would run on into the neighbouring row), so a window at the edges
// restores every cell it covered.
#include <memory>
#include <vector>

#include "console/pc.h"
#include "screenkit/screenkit.h"

const std::array<std::array<uint8_t, 6>, 17> FrameChars = {{
    {32, 32, 32, 32, 32, 32},
    {218, 191, 192, 217, 179, 196},
    {201, 187, 200, 188, 186, 205},
    {213, 184, 212, 190, 179, 205},
    {214, 183, 211, 189, 186, 196},
    {219, 219, 219, 219, 219, 219},
    {176, 176, 176, 176, 176, 176},
    {177, 177, 177, 177, 177, 177},
    {178, 178, 178, 178, 178, 178},
    {194, 194, 192, 217, 179, 196},
    {203, 203, 200, 188, 186, 205},
    {209, 209, 212, 190, 179, 205},
    {210, 210, 211, 189, 186, 196},
    {195, 180, 192, 217, 179, 196},
    {204, 185, 200, 188, 186, 205},
    {198, 181, 212, 190, 179, 205},
    {199, 182, 211, 189, 186, 196},
}};

namespace {

// The records of the open windows, bottom first; TopWindow points at the last
// one (or at the root record when none is open).
std::vector<std::unique_ptr<WindowRec>> g_windows;

// A frame style outside the table is the blank frame, style 0.
int StyleOf(int frameStyle) {
  return frameStyle < 0 || frameStyle >= static_cast<int>(FrameChars.size()) ? 0 : frameStyle;
}

bool OnScreen(int row0, int column0) {
  return row0 >= 0 && row0 < ScreenRows() && column0 >= 0 && column0 < ScreenColumns();
}

// One frame cell (0-based position), only when it is on the screen.
void FrameCell(int row0, int column0, uint8_t character, uint8_t attr) {
  if (!OnScreen(row0, column0)) return;
  PutCell(CellOffset(row0 + 1, column0 + 1), static_cast<uint16_t>(attr << 8 | character));
}

// A rectangle (1-based corner, size) cut to the screen, then filled with a
// character or, when attrOnly, recoloured.
void FillOnScreen(int row, int column, int rows, int columns, uint8_t character, uint8_t attr,
                  bool attrOnly) {
  int top = std::max(row, 1), left = std::max(column, 1);
  int bottom = std::min(row + rows - 1, ScreenRows());
  int right = std::min(column + columns - 1, ScreenColumns());
  if (top > bottom || left > right) return;
  if (attrOnly)
    FillAttr(top, left, bottom - top + 1, right - left + 1, attr);
  else
    FillCells(top, left, bottom - top + 1, right - left + 1, character, attr);
}

// Paints the frame and blanks the interior of the box with 0-based edges
// top, bottom, left, right, in the frame characters and attributes of
// BoxState. A box of one or two rows or columns gets what fits: corners and
// sides, no interior.
void PaintBox(int top, int bottom, int left, int right) {
  if (bottom < top || right < left) return;
  const auto& ch = BoxState.Chars;
  const uint8_t attr = BoxState.FrameAttr;
  BoxState.TopLeftPos = CellOffset(top + 1, left + 1);
  BoxState.TopRightPos = CellOffset(top + 1, right + 1);
  BoxState.BottomLeftPos = CellOffset(bottom + 1, left + 1);
  BoxState.BottomRightPos = CellOffset(bottom + 1, right + 1);
  FrameCell(bottom, right, ch[3], attr);
  FrameCell(bottom, left, ch[2], attr);
  FrameCell(top, right, ch[1], attr);
  FrameCell(top, left, ch[0], attr);
  for (int c = left + 1; c < right; ++c) FrameCell(top, c, ch[5], attr);
  if (bottom != top)
    for (int c = left + 1; c < right; ++c) FrameCell(bottom, c, ch[5], attr);
  for (int r = top + 1; r < bottom; ++r) {
    FrameCell(r, left, ch[4], attr);
    if (right != left) FrameCell(r, right, ch[4], attr);
  }
  FillOnScreen(top + 2, left + 2, bottom - top - 1, right - left - 1, ' ', BoxState.InteriorAttr,
               false);
}

void SetEdges(uint8_t& t, uint8_t& b, uint8_t& l, uint8_t& r, int top, int bottom, int left,
              int right) {
  t = static_cast<uint8_t>(top);
  b = static_cast<uint8_t>(bottom);
  l = static_cast<uint8_t>(left);
  r = static_cast<uint8_t>(right);
}

// The countdown between two steps of the animation: ExplodeDelay empty
// iterations, as fast as the processor runs them.
void ExplodePause() {
  volatile uint16_t count = ExplodeDelay;
  while (count > 0) count = static_cast<uint16_t>(count - 1);
}

// Grows the box from the 3 x 3 box around its centre to its final edges;
// every size on the way is painted (interior blanked) and shown.
void Explode(int finalTop, int finalBottom, int finalLeft, int finalRight) {
  int centreColumn = finalRight - (finalRight - finalLeft) / 2;
  int centreRow = finalBottom - (finalBottom - finalTop) / 2;
  int top = centreRow - 1, bottom = centreRow + 1;
  int left = centreColumn - 1, right = centreColumn + 1;
  for (;;) {
    ExplodePause();
    left = std::max(left - 3, finalLeft);
    right = std::min(right + 3, finalRight);
    top = std::max(top - 1, finalTop);
    bottom = std::min(bottom + 1, finalBottom);
    if (left == finalLeft && right == finalRight && top == finalTop && bottom == finalBottom)
      return;
    SetEdges(BoxState.Top, BoxState.Bottom, BoxState.Left, BoxState.Right, top, bottom, left,
             right);
    PaintBox(top, bottom, left, right);
    PresentScreen();
  }
}

// The console's text window on a rectangle of the screen, cut to the screen
// and never empty, so a window at an edge still gets its own text window.
void SetWindowArea(int left, int top, int right, int bottom) {
  left = std::clamp(left, 1, ScreenColumns());
  top = std::clamp(top, 1, ScreenRows());
  right = std::clamp(right, left, ScreenColumns());
  bottom = std::clamp(bottom, top, ScreenRows());
  SetTextWindow(left, top, right, bottom);
}

// The saved area of a window: rows Top .. Top + Height, columns Left - 2 ..
// Left + Width + 1, (Width + 4) cells a row in the buffer. Only the part on
// the screen is copied, row by row; the buffer's other cells stay unused.
template <typename Copy>
void ForSavedRows(const WindowRec& w, Copy copy) {
  const int span = w.Width + 4;
  const int first = w.LeftColumn - 2;
  for (int r = 0; r <= w.Height; ++r) {
    int row = w.TopRow + r;
    if (row < 1 || row > ScreenRows()) continue;
    int from = std::max(first, 1);
    int to = std::min(first + span - 1, ScreenColumns());
    if (from > to) continue;
    copy(row, from, to - from + 1, (static_cast<size_t>(r) * span + (from - first)) * 2);
  }
}

}  // namespace

void DrawFrame() {
  PaintBox(BoxState.Top, BoxState.Bottom, BoxState.Left, BoxState.Right);
}

void DrawBox(int row, int col, int rows, int cols, int textAttr, int frameAttr, int frameStyle,
             int explode, int shadowAttr, int shadowStyle) {
  BoxState.Chars = FrameChars[static_cast<size_t>(StyleOf(frameStyle))];
  const int top = row - 1, bottom = row + rows - 2;
  const int left = col - 1, right = col + cols - 2;
  SetEdges(BoxState.FinalTop, BoxState.FinalBottom, BoxState.FinalLeft, BoxState.FinalRight, top,
           bottom, left, right);
  BoxState.FrameAttr = static_cast<uint8_t>(frameAttr);
  BoxState.InteriorAttr = static_cast<uint8_t>(textAttr);
  BoxState.ShadowAttr = static_cast<uint8_t>(shadowAttr);
  if (explode == 1 && rows >= 3 && cols >= 3) Explode(top, bottom, left, right);
  SetEdges(BoxState.Top, BoxState.Bottom, BoxState.Left, BoxState.Right, top, bottom, left, right);
  PaintBox(top, bottom, left, right);
  if (shadowStyle < 1 || shadowStyle > 10 || rows < 1 || cols < 1) return;

  const int k = CurrentMode > 7 ? 1 : 2;
  BoxState.ShadowWidth = static_cast<uint8_t>(k);
  const bool toRight = shadowStyle % 2 == 0;
  const bool attrOnly = shadowStyle <= 2;
  static constexpr uint8_t kShadeChars[] = {219, 176, 177, 178};
  const uint8_t shade = attrOnly ? ' ' : kShadeChars[(shadowStyle - 3) / 2];
  const uint8_t attr = BoxState.ShadowAttr;
  const int boxRight = col + cols - 1, boxBottom = row + rows - 1;  // 1-based
  const int sideColumn = toRight ? boxRight + 1 : col - k;
  FillOnScreen(row + 1, sideColumn, rows, k, shade, attr, attrOnly);
  const int bottomColumn = toRight ? col + k : col - k;
  FillOnScreen(boxBottom + 1, bottomColumn, 1, cols, shade, attr, attrOnly);
}

void DrawBoxOnly(int row, int col, int rows, int cols, int textAttr, int frameAttr,
                 int frameStyle, int shadowAttr, int shadowStyle, int explode) {
  DrawBox(row, col, rows, cols, textAttr, frameAttr, frameStyle, explode, shadowAttr,
          shadowStyle);
}

void OpenWindow(int row, int col, int rows, int cols, int textAttr, int frameAttr, int frameStyle,
                int shadowAttr, int shadowStyle, int explode) {
  // Records left from before the last KitInit are no longer on the stack.
  if (TopWindow && !TopWindow->Previous) g_windows.clear();
  ++WindowDepth;
  TopWindow->SavedCursorX = static_cast<uint16_t>(CursorX());
  TopWindow->SavedCursorY = static_cast<uint16_t>(CursorY());

  auto w = std::make_unique<WindowRec>();
  w->TopRow = static_cast<int16_t>(row);
  w->LeftColumn = static_cast<int16_t>(col);
  w->Height = static_cast<int16_t>(rows);
  w->Width = static_cast<int16_t>(cols);
  w->TextAttr = static_cast<uint16_t>(textAttr);
  w->Previous = TopWindow;
  const size_t cells = static_cast<size_t>(std::max(rows + 1, 0)) * std::max(cols + 4, 0);
  w->SavedScreen.assign(cells * 2, 0);
  ForSavedRows(*w, [&](int r, int c, int n, size_t at) {
    SaveRect(r, c, 1, n, w->SavedScreen.data() + at);
  });
  TopWindow = w.get();
  g_windows.push_back(std::move(w));

  DrawBox(row, col, rows, cols, textAttr, frameAttr, frameStyle, explode, shadowAttr, shadowStyle);
  if (StyleOf(frameStyle) != 0 && rows >= 3 && cols >= 3)
    SetWindowArea(col + 1, row + 1, col + cols - 2, row + rows - 2);
  else
    SetWindowArea(col, row, col + cols - 1, row + rows - 1);
  CurrentAttr = static_cast<uint8_t>(textAttr);
  ClearWindow();
  MoveCursor(1, 1);
}

void CloseWindow() {
  if (!TopWindow || !TopWindow->Previous) return;
  WindowRec* closing = TopWindow;
  ForSavedRows(*closing, [&](int r, int c, int n, size_t at) {
    RestoreRect(r, c, 1, n, closing->SavedScreen.data() + at);
  });
  TopWindow = closing->Previous;
  --WindowDepth;
  if (!g_windows.empty() && g_windows.back().get() == closing) g_windows.pop_back();

  const WindowRec& w = *TopWindow;
  if (!w.Previous)
    SetTextWindow(w.LeftColumn, w.TopRow, w.Width, w.Height);
  else
    SetWindowArea(w.LeftColumn, w.TopRow, w.LeftColumn + w.Width - 1, w.TopRow + w.Height - 1);
  CurrentAttr = static_cast<uint8_t>(w.TextAttr);
  MoveCursor(w.SavedCursorX, w.SavedCursorY);
}

void WindowTitle(int position, int attr, std::string_view text) {
  const WindowRec& w = *TopWindow;
  const int r = w.TopRow, c = w.LeftColumn, h = w.Height, wd = w.Width;
  const int n = static_cast<int>(text.size());
  switch (position) {
    case 1: FastWrite(r, c + 2, text, attr); break;
    case 2: WriteCentered(r, c, c + wd, text, attr); break;
    case 3: FastWrite(r, c + wd - n - 2, text, attr); break;
    case 4: FastWrite(r + h - 1, c + 2, text, attr); break;
    case 5: WriteCentered(r + h - 1, c, c + wd, text, attr); break;
    case 6: FastWrite(r + h - 1, c + wd - n - 2, text, attr); break;
    default: break;
  }
}

void WriteInWindow(int row, int col, std::string_view text) {
  const WindowRec& w = *TopWindow;
  FastWrite(w.TopRow + row, w.LeftColumn + col, text, w.TextAttr);
}

void WriteCenteredInWindow(int row, std::string_view text) {
  const WindowRec& w = *TopWindow;
  WriteCentered(w.TopRow + row, w.LeftColumn, w.LeftColumn + w.Width, text, w.TextAttr);
}

void ScrollWindow(char direction) {
  const WindowRec& w = *TopWindow;
  const bool up = direction == 'U' || direction == 'u';
  Registers r;
  r.AX = MakeWord(up ? 0x06 : 0x07, 1);
  r.BX = MakeWord(static_cast<uint8_t>(w.TextAttr), 0);
  r.CX = MakeWord(static_cast<uint8_t>(w.TopRow), static_cast<uint8_t>(w.LeftColumn));
  r.DX = MakeWord(static_cast<uint8_t>(w.TopRow + w.Height - 3),
                  static_cast<uint8_t>(w.LeftColumn + w.Width - 3));
  CallInterrupt(0x10, r);
}
