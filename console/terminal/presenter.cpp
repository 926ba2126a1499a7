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
// Beside a cell's key: the cell was drawn by an erase, which keeps only the
// pen's colours (tmux's keeps only the background): right for a blank
// anywhere the cursor is not, since a blank's foreground shows only under a
// block cursor.
constexpr uint32_t kErased = 0x10000;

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
      if (CellInUse(cell[0], cell[1], view.mode == 7, view.blink)) {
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
    : caps_(caps),
      colour_(ColourPalette(caps)),
      mono_(MonochromePalette(caps)),
      colourBright_(ColourPalette(caps, false)),
      monoBright_(MonochromePalette(caps, false)) {}

bool Presenter::DrawsCorner(int termColumns) const {
  return caps_.autoWrapOff || (termColumns >= 2 && caps_.CanInsert());
}

std::string Presenter::Frame(const ScreenView& view, int termRows, int termColumns) {
  std::string out;
  Fit(out, view, std::max(termRows, 1), std::max(termColumns, 1));
  if (view.mode == 7) palette_ = view.blink ? &mono_ : &monoBright_;
  else palette_ = view.blink ? &colour_ : &colourBright_;
  const bool cursorShown = CursorKind(view) != 0;
  cursorRow_ = cursorShown ? view.cursorRow - top_ : -1;
  cursorColumn_ = cursorShown ? view.cursorColumn : -1;
  hidCursor_ = false;
  for (int r = 0; r < shownRows_; ++r) FlushRow(out, r, CellAt(view, top_ + r, 0));
  PlaceCursor(out, view);
  return out;
}

// What the terminal shows can no longer be trusted after a change of the
// terminal's size, of the PC's mode or of its number of rows or columns (a
// 50-line screen's lower rows would stay behind a 25-line one): everything
// is cleared and drawn again. A viewport that moved, or bit 7 switched
// between blinking and bright backgrounds (every cell with it set looks
// different), makes every shown cell unknown.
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
  } else if (top != top_ || view.blink != blink_) {
    ForgetShownCells();
  }
  top_ = top;
  blink_ = view.blink;
}

// The whole terminal blank in the default colours. The shadow covers only
// the part the PC screen is shown on (so its memory is bounded by the PC
// screen, whatever the terminal's size), and knows nothing of it yet; the
// rest stays as cleared.
void Presenter::Clear(std::string& out) {
  out += caps_.sgr0;
  out += caps_.clear;
  pen_ = Style();
  row_ = column_ = -1;
  shadow_.assign(static_cast<size_t>(shownRows_) * shownColumns_, kUnknown);
  cursorVisible_ = -1;
  cursorShape_ = -1;
  full_ = false;
}

void Presenter::ForgetShownCells() { std::fill(shadow_.begin(), shadow_.end(), kUnknown); }

// The changed cells of one terminal row, left to right: a blank rest of the
// row is erased, a run of one character repeated, where the terminal can and
// that is shorter. Without a way to turn wrapping off, the bottom-right cell
// is left to WriteCorner: written in place it could scroll the screen.
void Presenter::FlushRow(std::string& out, int r, const uint8_t* src) {
  uint32_t* shadow = ShadowRow(r);
  const bool corner = !caps_.autoWrapOff && r == rows_ - 1 && shownColumns_ == columns_;
  const int end = corner ? columns_ - 1 : shownColumns_;
  int blankFrom = -1;  // where the row's erasable blank rest begins, found at the first change
  for (int c = 0; c < end; ++c) {
    if (Shows(shadow[c], CellKey(src + c * 2), r, c)) continue;
    StartDrawing(out);
    if (blankFrom < 0) blankFrom = BlankRestFrom(r, src);
    if (c >= blankFrom && EraseRest(out, r, src, c, blankFrom)) return;
    RewriteGap(out, r, src, c);
    MoveTo(out, r, c);
    c = PutRun(out, src, c, end) - 1;
  }
  if (corner && !Shows(shadow[end], CellKey(src + end * 2), r, end)) WriteCorner(out, r, src);
}

// The first column of the row's rest that an erase can draw: blanks all in
// one style that an erased cell shows, bold, underline, blink and reverse
// off (an erase keeps only colours) and, where erases paint the default
// background (no bce), in the default colours; after the cell the cursor
// will be on, which is written. shownColumns_ when there is none.
int Presenter::BlankRestFrom(int r, const uint8_t* src) const {
  const int last = shownColumns_ - 1;
  const Style& s = palette_->styles[src[last * 2 + 1]];
  const bool erasable = !s.bold && !s.underline && !s.blink && !s.reverse &&
                        (caps_.eraseInPen || (s.fg < 0 && s.bg < 0));
  if (!erasable) return shownColumns_;
  int from = shownColumns_;
  while (from > 0) {
    const uint8_t* cell = src + (from - 1) * 2;
    const Style& t = palette_->styles[cell[1]];
    if (!SamePen(t, s) || Glyph(cell, t) != " ") break;
    --from;
  }
  return r == cursorRow_ ? std::max(from, cursorColumn_ + 1) : from;
}

// Erases the row from column c (or from the cursor, when it stands in the
// blank rest already) to the PC screen's right edge: erase to the end of the
// line where the PC screen reaches the terminal's edge, else erase that many
// cells (the cells beyond stay in the default colours). Taken only where it
// is shorter than writing the changed blanks, or where it draws a corner
// cell that could otherwise only be inserted. The cursor stays.
bool Presenter::EraseRest(std::string& out, int r, const uint8_t* src, int c, int blankFrom) {
  uint32_t* shadow = ShadowRow(r);
  int lastChanged = shownColumns_ - 1;
  while (lastChanged > c && Shows(shadow[lastChanged], CellKey(src + lastChanged * 2), r, lastChanged))
    --lastChanged;
  const int start = row_ == r && column_ >= blankFrom && column_ <= c ? column_ : c;
  const std::string erase =
      shownColumns_ == columns_ ? caps_.el : caps_.EraseCells(shownColumns_ - start);
  if (erase.empty()) return false;
  const bool corner = !caps_.autoWrapOff && r == rows_ - 1 && shownColumns_ == columns_ &&
                      lastChanged == columns_ - 1;
  if (!corner && static_cast<size_t>(lastChanged - c + 1) <= erase.size()) return false;
  MoveTo(out, r, start);
  SetStyle(out, palette_->styles[src[start * 2 + 1]]);
  out += erase;
  for (int k = start; k < shownColumns_; ++k) shadow[k] = CellKey(src + k * 2) | kErased;
  return true;
}

// Writes the cell at c and, where the terminal repeats characters, the run
// of the same cell after it up to its last changed one, when repeating is
// shorter than writing them. Returns the column after the last one written.
int Presenter::PutRun(std::string& out, const uint8_t* src, int c, int end) {
  const int r = row_;
  uint32_t* shadow = ShadowRow(r);
  const uint32_t key = CellKey(src + c * 2);
  PutCell(out, src + c * 2);
  shadow[c] = key;
  if (!caps_.repeats) return c + 1;
  int last = c;
  for (int k = c + 1; k < end && CellKey(src + k * 2) == key; ++k)
    if (!Shows(shadow[k], key, r, k)) last = k;
  const int more = last - c;
  if (more == 0) return c + 1;
  const std::string repeat = caps_.Repeat(more);
  const size_t written = static_cast<size_t>(more) * Glyph(src + c * 2, palette_->styles[src[c * 2 + 1]]).size();
  if (repeat.size() >= written) return c + 1;
  out += repeat;
  Advance(more);
  std::fill(shadow + c + 1, shadow + last + 1, key);
  return last + 1;
}

// The terminal shows `key` in a cell that shows `shown`: the same cell, or
// the same blank drawn by an erase, where the cursor will not be.
bool Presenter::Shows(uint32_t shown, uint32_t key, int r, int c) const {
  return shown == key || (shown == (key | kErased) && !(r == cursorRow_ && c == cursorColumn_));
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
  uint32_t* shadow = ShadowRow(r);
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
  Advance(1);
}

// The cursor after `n` characters on its row. At the margin its column is
// not known (it waits there or has wrapped, by the terminal); its row is
// where wrapping is off or the terminal waits at the margin (xenl), and a
// carriage return then finds the row's start. On a terminal one column wide
// the row's start is the margin itself, and a carriage return may leave the
// cursor waiting there (libvterm's does): nothing is known.
void Presenter::Advance(int n) {
  column_ += n;
  if (column_ < columns_) return;
  column_ = -1;
  if ((!caps_.autoWrapOff && !caps_.waitsAtMargin) || columns_ == 1) row_ = -1;
}

std::string_view Presenter::Glyph(const uint8_t* cell, const Style& style) const {
  return style.hidden ? std::string_view(" ") : std::string_view(GlyphText(cell[0], caps_.utf8));
}

void Presenter::MoveTo(std::string& out, int row, int column) {
  if (row == row_ && column == column_) return;
  out += Motion(row, column);
  row_ = row;
  column_ = column;
}

// The shortest way from the cursor to (row, column): the absolute motion
// (home for the top-left cell), or from where the cursor is: back by cub1
// on its row, or a carriage return where it must go left (or its column is
// not known), line feeds down (cud1) and a motion to the right.
std::string Presenter::Motion(int row, int column) const {
  std::string best = row == 0 && column == 0 && !caps_.home.empty() ? caps_.home : caps_.MoveTo(row, column);
  if (row_ < 0 || row < row_) return best;
  auto take = [&best](const std::string& way) {
    if (way.size() < best.size()) best = way;
  };
  if (row == row_ && column_ > column && !caps_.cub1.empty()) {
    std::string back;
    for (int at = column_; at > column && back.size() < best.size(); --at) back += caps_.cub1;
    take(back);
  }
  std::string near;
  int at = column_;
  if (at < 0 || column < at) {
    if (caps_.cr.empty()) return best;
    near = caps_.cr;
    at = 0;
  }
  if (row > row_ && caps_.cud1.empty()) return best;
  for (int r = row_; r < row && near.size() < best.size(); ++r) near += caps_.cud1;
  if (column > at) {
    if (caps_.cuf.empty()) return best;
    near += caps_.MoveRight(column - at);
  }
  take(near);
  return best;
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

// A short stretch of unchanged cells before the next changed cell, all in
// the pen's colours, is written again when that takes fewer bytes than
// moving over it: from the cursor on its row, or from the start of the row
// reached by a carriage return and line feeds (a line's leading blanks).
void Presenter::RewriteGap(std::string& out, int r, const uint8_t* row, int column) {
  constexpr int kLongestGap = 8;
  if (row_ < 0 || row_ > r || (row_ == r && column_ == column)) return;
  const bool onRow = row_ == r && column_ >= 0 && column_ < column;
  const int from = onRow ? column_ : 0;
  if (column - from > kLongestGap) return;
  size_t bytes = onRow ? 0 : Motion(r, 0).size();
  for (int k = from; k < column; ++k) {
    const Style& s = palette_->styles[row[k * 2 + 1]];
    if (!SamePen(s, pen_)) return;
    bytes += Glyph(row + k * 2, s).size();
  }
  if (bytes > Motion(r, column).size()) return;
  MoveTo(out, r, from);
  for (int k = from; k < column; ++k) out += Glyph(row + k * 2, palette_->styles[row[k * 2 + 1]]);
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
