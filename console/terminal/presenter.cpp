// The diffing writer over the shadow of the terminal's cells: a frame is
// fitting the terminal (Fit), flushing each row's changed cells (FlushRow,
// WriteCorner), then placing the cursor (PlaceCursor).
#include "console/terminal/presenter.h"

#include <algorithm>
#include <string_view>

#include "console/terminal/glyphs.h"
#include "console/terminal/palette.h"

namespace pc::term {

namespace {

constexpr uint32_t kUnknown = 0xFFFFFFFF;
constexpr uint32_t kBlank = 0xFFFFFFFE;  // cleared, outside the PC screen

const uint8_t* CellAt(const ScreenView& v, int row, int column) {
  return v.cells + (static_cast<size_t>(row) * v.columns + column) * 2;
}

// What the shadow holds for a cell: its character and attribute.
uint32_t CellKey(const uint8_t* cell) { return static_cast<uint32_t>(cell[0]) | static_cast<uint32_t>(cell[1]) << 8; }

void AddParam(std::string& params, const std::string& p) {
  if (!params.empty()) params.push_back(';');
  params += p;
}

bool SamePen(const Style& a, const Style& b) {
  return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.underline == b.underline && a.blink == b.blink &&
         a.reverse == b.reverse;
}

}  // namespace

int ViewportTop(const ScreenView& view, int termRows) {
  if (termRows <= 0 || view.rows <= termRows) return 0;
  int last = 0;
  for (int r = view.rows - 1; r > 0 && last == 0; --r) {
    for (int c = 0; c < view.columns; ++c) {
      const uint8_t* cell = CellAt(view, r, c);
      if (CellInUse(cell[0], cell[1], view.mode == 7)) {
        last = r;
        break;
      }
    }
  }
  if (CursorKind(view) != 0) last = std::max(last, view.cursorRow);
  return std::clamp(last - termRows + 1, 0, view.rows - termRows);
}

int CursorKind(const ScreenView& view) {
  if (view.cursorHidden()) return 0;
  int start = view.cursorStart & 0x1F, end = view.cursorEnd & 0x1F;
  if (start > end) return 0;
  return end - start + 1 <= 2 ? 1 : 2;
}

Presenter::Presenter(const TermCaps& caps)
    : caps_(caps), colour_(ColourPalette(caps)), mono_(MonochromePalette(caps)) {}

bool Presenter::DrawsCorner(int termColumns) const {
  return caps_.autoWrapOff || (termColumns >= 2 && caps_.CanInsert());
}

std::string Presenter::Frame(const ScreenView& view, int termRows, int termColumns) {
  std::string out;
  Fit(out, view, std::max(termRows, 1), std::max(termColumns, 1));
  palette_ = view.mode == 7 ? &mono_ : &colour_;
  hidCursor_ = false;
  for (int r = 0; r < shownRows_; ++r) FlushRow(out, r, CellAt(view, top_ + r, 0));
  PlaceCursor(out, view);
  return out;
}

// What the terminal shows can no longer be trusted after a change of the
// terminal's size, of the PC's mode or of its number of rows or columns (a
// 50-line screen's lower rows would stay behind a 25-line one): everything
// is cleared and drawn again. A viewport that moved makes every shown cell
// unknown.
void Presenter::Fit(std::string& out, const ScreenView& view, int termRows, int termColumns) {
  if (termRows != rows_ || termColumns != columns_ || view.mode != mode_ || view.rows != pcRows_ ||
      view.columns != pcColumns_)
    full_ = true;
  const int top = ViewportTop(view, termRows);
  shownRows_ = std::min(view.rows, termRows);
  shownColumns_ = std::min(view.columns, termColumns);
  if (full_) {
    rows_ = termRows;
    columns_ = termColumns;
    mode_ = view.mode;
    pcRows_ = view.rows;
    pcColumns_ = view.columns;
    Clear(out);
  } else if (top != top_) {
    ForgetShownCells();
  }
  top_ = top;
}

// The whole terminal blank in the default colours; outside the PC screen
// the shadow knows it is blank, inside it knows nothing yet.
void Presenter::Clear(std::string& out) {
  out += caps_.sgr0;
  out += caps_.clear;
  pen_ = Style();
  row_ = column_ = -1;
  shadow_.assign(static_cast<size_t>(rows_) * columns_, kBlank);
  ForgetShownCells();
  cursorVisible_ = -1;
  cursorShape_ = -1;
  full_ = false;
}

void Presenter::ForgetShownCells() {
  for (int r = 0; r < shownRows_; ++r)
    std::fill_n(shadow_.begin() + static_cast<ptrdiff_t>(r) * columns_, shownColumns_, kUnknown);
}

// The changed cells of one terminal row, left to right. Without a way to
// turn wrapping off, the bottom-right cell is left to WriteCorner: written
// in place it could scroll the screen.
void Presenter::FlushRow(std::string& out, int r, const uint8_t* src) {
  uint32_t* shadow = shadow_.data() + static_cast<size_t>(r) * columns_;
  const bool corner = !caps_.autoWrapOff && r == rows_ - 1 && shownColumns_ == columns_;
  const int end = corner ? columns_ - 1 : shownColumns_;
  for (int c = 0; c < end; ++c) {
    if (shadow[c] == CellKey(src + c * 2)) continue;
    StartDrawing(out);
    if (row_ == r && column_ >= 0 && column_ < c) RewriteGap(out, src, c);
    MoveTo(out, r, c);
    PutCell(out, src + c * 2);
    shadow[c] = CellKey(src + c * 2);
  }
  if (corner && shadow[end] != CellKey(src + end * 2)) WriteCorner(out, r, src);
}

// The bottom-right cell where the terminal cannot turn wrapping off, the
// way curses does it: the last cell is written one column early, then its
// left neighbour is inserted before it (ich1, or insert mode), which pushes
// it into the corner without the cursor ever writing there. A terminal
// that can do neither keeps the corner as cleared.
void Presenter::WriteCorner(std::string& out, int r, const uint8_t* src) {
  const int last = columns_ - 1;
  if (!DrawsCorner(columns_)) return;
  StartDrawing(out);
  MoveTo(out, r, last - 1);
  PutCell(out, src + last * 2);
  MoveTo(out, r, last - 1);
  if (!caps_.ich1.empty()) {
    out += caps_.ich1;
    PutCell(out, src + (last - 1) * 2);
  } else {
    out += caps_.smir;
    PutCell(out, src + (last - 1) * 2);
    out += caps_.rmir;
  }
  uint32_t* shadow = shadow_.data() + static_cast<size_t>(r) * columns_;
  shadow[last - 1] = CellKey(src + (last - 1) * 2);
  shadow[last] = CellKey(src + last * 2);
}

// The cursor is hidden while cells are drawn (once a frame), so it does not
// flicker across the screen.
void Presenter::StartDrawing(std::string& out) {
  if (hidCursor_ || cursorVisible_ == 0 || caps_.civis.empty()) return;
  out += caps_.civis;
  cursorVisible_ = 0;
  hidCursor_ = true;
}

// One cell at the terminal's cursor in its style; the cursor moves on.
void Presenter::PutCell(std::string& out, const uint8_t* cell) {
  const Style& style = palette_->styles[cell[1]];
  SetStyle(out, style);
  out += Glyph(cell, style);
  if (++column_ >= columns_) row_ = column_ = -1;  // at the margin: where it is depends on the terminal
}

std::string_view Presenter::Glyph(const uint8_t* cell, const Style& style) const {
  return style.hidden ? std::string_view(" ") : std::string_view(GlyphText(cell[0], caps_.utf8));
}

void Presenter::MoveTo(std::string& out, int row, int column) {
  if (row == row_ && column == column_) return;
  if (row == row_ && column_ >= 0 && column > column_ && !caps_.cuf.empty())
    out += caps_.MoveRight(column - column_);
  else
    out += caps_.MoveTo(row, column);
  row_ = row;
  column_ = column;
}

void Presenter::SetStyle(std::string& out, const Style& want) {
  std::string params;
  const bool turnsOff = (pen_.bold && !want.bold) || (pen_.underline && !want.underline) ||
                        (pen_.blink && !want.blink) || (pen_.reverse && !want.reverse) ||
                        (pen_.fg >= 0 && want.fg < 0) || (pen_.bg >= 0 && want.bg < 0);
  if (turnsOff && !caps_.offCodes) {
    params = '0';  // a char: a one-character literal meets GCC 12's false -Wrestrict (bug 105329)
    pen_ = Style();
  }
  if (want.bold != pen_.bold) AddParam(params, want.bold ? "1" : "22");
  if (want.underline != pen_.underline) AddParam(params, want.underline ? "4" : "24");
  if (want.blink != pen_.blink) AddParam(params, want.blink ? "5" : "25");
  if (want.reverse != pen_.reverse) AddParam(params, want.reverse ? "7" : "27");
  if (want.fg != pen_.fg) AddParam(params, want.fg < 0 ? "39" : palette_->fgParams[want.fg]);
  if (want.bg != pen_.bg) AddParam(params, want.bg < 0 ? "49" : palette_->bgParams[want.bg]);
  if (!params.empty()) out += "\x1b[" + params + "m";
  pen_ = want;
  pen_.hidden = false;
}

// A short stretch of unchanged cells between the cursor and the next changed
// cell, all in the pen's colours, is written again when that takes fewer
// bytes than moving over it.
void Presenter::RewriteGap(std::string& out, const uint8_t* row, int column) {
  constexpr int kLongestGap = 8;
  if (column - column_ > kLongestGap) return;
  size_t bytes = 0;
  for (int k = column_; k < column; ++k) {
    const Style& s = palette_->styles[row[k * 2 + 1]];
    if (!SamePen(s, pen_)) return;
    bytes += Glyph(row + k * 2, s).size();
  }
  const size_t motion = caps_.cuf.empty() ? caps_.MoveTo(row_, column).size()
                                           : caps_.MoveRight(column - column_).size();
  if (bytes > motion) return;
  for (int k = column_; k < column; ++k) out += Glyph(row + k * 2, palette_->styles[row[k * 2 + 1]]);
  column_ = column;
}

// The cursor: visible where the console cursor is, when that is shown.
void Presenter::PlaceCursor(std::string& out, const ScreenView& view) {
  const int kind = CursorKind(view);
  const int cr = view.cursorRow - top_, cc = view.cursorColumn;
  const bool visible = kind != 0 && cr >= 0 && cr < shownRows_ && cc >= 0 && cc < shownColumns_;
  if (visible) {
    MoveTo(out, cr, cc);
    if (cursorVisible_ != 1) {
      out += caps_.cnorm;
      cursorVisible_ = 1;
      cursorShape_ = -1;  // cnorm may reset the shape's blinking
    }
    if (cursorShape_ != kind) {
      if (caps_.cursorShapes) out += caps_.CursorShape(kind == 1 ? 3 : 1);
      else if (!caps_.cvvis.empty()) out += kind == 1 ? caps_.cnorm : caps_.cvvis;  // the Linux console
      cursorShape_ = kind;
    }
  } else if (caps_.civis.empty()) {
    MoveTo(out, rows_ - 1, columns_ - 1);  // cannot hide it: out of the way
  } else if (cursorVisible_ != 0) {
    out += caps_.civis;
    cursorVisible_ = 0;
  }
}

}  // namespace pc::term
