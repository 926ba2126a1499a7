// The diffing writer over the shadow of the terminal's cells.
#include "console/terminal/presenter.h"

#include <algorithm>

#include "console/terminal/glyphs.h"

namespace pc::term {

namespace {

constexpr uint32_t kUnknown = 0xFFFFFFFF;
constexpr uint32_t kBlank = 0xFFFFFFFE;  // cleared, outside the PC screen

bool BlankChar(uint8_t c) { return c == ' ' || c == 0 || c == 0xFF; }

const uint8_t* CellAt(const ScreenView& v, int row, int column) {
  return v.cells + (static_cast<size_t>(row) * v.columns + column) * 2;
}

void AddParam(std::string& params, const std::string& p) {
  if (!params.empty()) params.push_back(';');
  params += p;
}

}  // namespace

int ViewportTop(const ScreenView& view, int termRows) {
  if (termRows <= 0 || view.rows <= termRows) return 0;
  int last = 0;
  for (int r = view.rows - 1; r > 0 && last == 0; --r) {
    for (int c = 0; c < view.columns; ++c) {
      const uint8_t* cell = CellAt(view, r, c);
      if (!BlankChar(cell[0]) || (cell[1] & 0x70) != 0) {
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
    params = "0";
    pen_ = Style();
  }
  if (want.bold != pen_.bold) AddParam(params, want.bold ? "1" : "22");
  if (want.underline != pen_.underline) AddParam(params, want.underline ? "4" : "24");
  if (want.blink != pen_.blink) AddParam(params, want.blink ? "5" : "25");
  if (want.reverse != pen_.reverse) AddParam(params, want.reverse ? "7" : "27");
  const Palette& p = mode_ == 7 ? mono_ : colour_;
  if (want.fg != pen_.fg) AddParam(params, want.fg < 0 ? "39" : p.fgParams[want.fg]);
  if (want.bg != pen_.bg) AddParam(params, want.bg < 0 ? "49" : p.bgParams[want.bg]);
  if (!params.empty()) out += "\x1b[" + params + "m";
  pen_ = want;
  pen_.hidden = false;
}

// A short stretch of unchanged cells between the cursor and the next changed
// cell, all in the pen's colours, is written again when that takes fewer
// bytes than moving over it.
void Presenter::RewriteGap(std::string& out, const uint8_t* row, int column, const Palette& palette) {
  constexpr int kLongestGap = 8;
  if (column - column_ > kLongestGap) return;
  auto looksLikePen = [this](const Style& s) {
    return s.fg == pen_.fg && s.bg == pen_.bg && s.bold == pen_.bold && s.underline == pen_.underline &&
           s.blink == pen_.blink && s.reverse == pen_.reverse;
  };
  size_t bytes = 0;
  for (int k = column_; k < column; ++k) {
    const Style& s = palette.styles[row[k * 2 + 1]];
    if (!looksLikePen(s)) return;
    bytes += s.hidden ? 1 : GlyphText(row[k * 2], caps_.utf8).size();
  }
  const size_t motion = caps_.cuf.empty() ? caps_.MoveTo(row_, column).size()
                                           : caps_.MoveRight(column - column_).size();
  if (bytes > motion) return;
  for (int k = column_; k < column; ++k) {
    const Style& s = palette.styles[row[k * 2 + 1]];
    out += s.hidden ? std::string(" ") : GlyphText(row[k * 2], caps_.utf8);
  }
  column_ = column;
}

std::string Presenter::Frame(const ScreenView& view, int termRows, int termColumns) {
  std::string out;
  termRows = std::max(termRows, 1);
  termColumns = std::max(termColumns, 1);
  if (termRows != rows_ || termColumns != columns_ || view.mode != mode_) full_ = true;
  const int top = ViewportTop(view, termRows);
  const int shownRows = std::min(view.rows, termRows);
  const int shownColumns = std::min(view.columns, termColumns);

  if (full_) {
    rows_ = termRows;
    columns_ = termColumns;
    mode_ = view.mode;
    out += caps_.sgr0.empty() ? "\x1b[m" : caps_.sgr0;
    out += caps_.clear.empty() ? "\x1b[H\x1b[2J" : caps_.clear;
    pen_ = Style();
    row_ = column_ = -1;
    shadow_.assign(static_cast<size_t>(rows_) * columns_, kBlank);
    for (int r = 0; r < shownRows; ++r)
      std::fill_n(shadow_.begin() + static_cast<ptrdiff_t>(r) * columns_, shownColumns, kUnknown);
    cursorVisible_ = -1;
    cursorShape_ = -1;
    full_ = false;
  } else if (top != top_) {
    for (int r = 0; r < shownRows; ++r)
      std::fill_n(shadow_.begin() + static_cast<ptrdiff_t>(r) * columns_, shownColumns, kUnknown);
  }
  top_ = top;

  const Palette& palette = view.mode == 7 ? mono_ : colour_;
  bool hidCursor = false;
  for (int r = 0; r < shownRows; ++r) {
    uint32_t* shadowRow = shadow_.data() + static_cast<size_t>(r) * columns_;
    const uint8_t* src = CellAt(view, top_ + r, 0);
    int limit = shownColumns;
    // Without a way to turn wrapping off, the bottom-right cell would scroll.
    if (!caps_.autoWrapOff && r == rows_ - 1 && limit == columns_) --limit;
    for (int c = 0; c < limit; ++c) {
      const uint32_t key = static_cast<uint32_t>(src[c * 2]) | static_cast<uint32_t>(src[c * 2 + 1]) << 8;
      if (shadowRow[c] == key) continue;
      if (!hidCursor && cursorVisible_ != 0 && !caps_.civis.empty()) {
        out += caps_.civis;
        cursorVisible_ = 0;
        hidCursor = true;
      }
      const Style& style = palette.styles[src[c * 2 + 1]];
      if (row_ == r && column_ >= 0 && column_ < c) RewriteGap(out, src, c, palette);
      MoveTo(out, r, c);
      SetStyle(out, style);
      out += style.hidden ? std::string(" ") : GlyphText(src[c * 2], caps_.utf8);
      shadowRow[c] = key;
      if (++column_ >= columns_) row_ = column_ = -1;  // at the margin: where it is depends on the terminal
    }
  }

  // The cursor: visible where the console cursor is, when that is shown.
  const int kind = CursorKind(view);
  const int cr = view.cursorRow - top_, cc = view.cursorColumn;
  const bool visible = kind != 0 && cr >= 0 && cr < shownRows && cc >= 0 && cc < shownColumns;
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
  return out;
}

}  // namespace pc::term
