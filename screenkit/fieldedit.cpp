// The one-line field editor: a string or numeric field of fixed width edited
// in overtype or insert mode, cleaned up and range-tested when it is left,
// with the key that ended it; and the decimal number rules (reading and
// fixed-point writing) that numeric fields and the form engine share.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "screenkit/screenkit.h"

namespace {

constexpr char kEmptyMark = static_cast<char>(255);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The characters a numeric field takes: "-", ".", "/" and the digits.
bool NumericChar(uint8_t c) { return c >= 45 && c <= 57; }

// The working text at exactly `width` positions: empty marks past its end,
// anything past the last position cut.
void FitToWidth(std::string& work, int width) {
  work.resize(static_cast<size_t>(width), kEmptyMark);
}

void DrawField(int row, int col, const std::string& work) {
  MoveCursor(col, row);
  WriteFieldText(work);
}

// Adds one unit in the last place to a run of decimal digits with an
// optional point ("0.12" -> "0.13", "9.99" -> "10.00").
void IncrementDecimal(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '.') continue;
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

void WriteFieldText(std::string_view text) {
  constexpr std::string_view kActedOn = "\a\b\n\r";
  size_t at = 0;
  while (at < text.size()) {
    const size_t control = std::min(text.find_first_of(kActedOn, at), text.size());
    if (control > at) ConsoleWrite(text.substr(at, control - at));
    if (control == text.size()) break;
    // The cell gets the character; the cursor moves on as for any other,
    // past the right edge to the next row.
    const int column = TextWindow.Left + CursorX() - 1;
    FastWrite(TextWindow.Top + CursorY() - 1, column, text.substr(control, 1), CurrentAttr);
    if (column < TextWindow.Right)
      MoveCursor(CursorX() + 1, CursorY());
    else
      ConsoleWrite("\r\n");
    at = control + 1;
  }
}

void ToggleInsert() {
  InsertMode = !InsertMode;
  if (InsertMode)
    CursorInsert();
  else
    CursorNormal();
}

void ShiftOutBlanks(std::string& text) {
  size_t blanks = 0;
  while (blanks < text.size() && text[blanks] == ' ') ++blanks;
  text.erase(0, blanks);
  text.append(blanks, kEmptyMark);
}

double RealPower(double x, int n) {
  // Exact for the powers of ten the field editor's range test uses (ten to
  // the power n is 1000, not 1000.0000000000007 as exp(n ln 10) gives).
  return std::pow(x, n);
}

double ParseReal(std::string_view text, bool& ok) {
  ok = false;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t start = i;
  size_t mantissaDigits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++mantissaDigits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return 0;
  }
  if (i != text.size()) return 0;
  double value = 0;
  auto [end, error] = std::from_chars(text.data() + start, text.data() + i, value);
  if (error != std::errc() || end != text.data() + i) return 0;
  ok = true;
  return negative ? -value : value;
}

std::string FormatReal(double value, int width, int decimals) {
  decimals = std::clamp(decimals, 0, 255);
  const double magnitude = std::fabs(value);
  // The magnitude rounded to `decimals` places, halves away from zero: an
  // exact half (2.5, 0.125) goes up, where printf would round it to even.
  std::vector<char> buffer(static_cast<size_t>(decimals) + 400);
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, magnitude);
  std::string digits = buffer.data();
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals + 30, magnitude);
  std::string longer = buffer.data();
  const size_t cut = longer.size() - 30;
  const std::string rest = longer.substr(cut);
  std::string truncated = longer.substr(0, decimals == 0 ? cut - 1 : cut);  // no lone point
  if (rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos && truncated == digits)
    IncrementDecimal(digits);
  const bool allZero = digits.find_first_not_of("0.") == std::string::npos;
  if (value < 0 && !allZero) digits.insert(digits.begin(), '-');
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
  return digits;
}

void EditField(int row, int col, std::string& text, char type, int width, int decimals,
               ExitKeyCode& exitKey, int editAttr, int doneAttr) {
  if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
  width = std::clamp(width, 0, 255);  // a field is at most a string's 255 characters
  const bool numeric = type == 'N';
  const uint8_t startAttr = CurrentAttr;
  int p = 0;

  std::string work = RepeatChar(width, 255);
  if (numeric) {
    bool ok;
    double value = ParseReal(text, ok);
    if (value != 0) work = FormatReal(value, width, decimals);
  } else if (type == 'S') {
    work = text;
  }
  ShiftOutBlanks(work);
  FitToWidth(work, width);

  std::string result;
  double value = 0;
  for (;;) {
    CurrentAttr = static_cast<uint8_t>(editAttr);
    DrawField(row, col, work);

    bool editing = true;
    while (editing) {
      if (p < 0) {
        p = 0;
        Beep();
      }
      if (p > width) {
        p = width;
        Beep();
      }
      MoveCursor(col + p, row);
      KeyPair key = GetInput();
      if (key.Char == 0) {
        switch (key.Scan) {
          case kScanLeft: --p; break;
          case kScanRight: ++p; break;
          case kScanIns: ToggleInsert(); break;
          case kScanDel:
            // With the cursor after the last position there is nothing
            // under it: the field stays as it is.
            if (p < width) {
              work.erase(static_cast<size_t>(p), 1);
              work.push_back(kEmptyMark);
              DrawField(row, col, work);
            }
            break;
          case kScanCtrlLeft:
            if (p == 0)
              Beep();
            else
              p = 0;
            break;
          case kScanCtrlRight:
            p = width;
            while (p > 0 && work[static_cast<size_t>(p - 1)] == kEmptyMark) --p;
            break;
          default:
            exitKey = key.Scan;
            editing = false;
            break;
        }
        continue;
      }
      uint8_t c = key.Char;
      if (UppercaseInput && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
      if (c == 27) {
        exitKey = 0;
        editing = false;
      } else if (c == 13) {
        exitKey = 1;
        editing = false;
      } else if (c == 8) {
        if (p > 0) {
          work.erase(static_cast<size_t>(p - 1), 1);
          work.push_back(kEmptyMark);
          DrawField(row, col, work);
          --p;
        } else {
          Beep();
        }
      } else {
        const bool takes = type == 'S' || (numeric && NumericChar(c));
        if (!InsertMode) {
          if (p == 0) work = RepeatChar(width, 255);
          if (takes) {
            if (p < width) work[static_cast<size_t>(p)] = static_cast<char>(c);
            ++p;
          } else if (numeric) {
            Beep();
          }
        } else {
          if (takes) {
            work.insert(static_cast<size_t>(p), 1, static_cast<char>(c));
            FitToWidth(work, width);
            ++p;
          } else if (numeric) {
            Beep();
          }
        }
        DrawField(row, col, work);
        if (p > width) {
          p = width;
          Beep();
        }
      }
    }

    CurrentAttr = static_cast<uint8_t>(doneAttr);
    MoveCursor(col, row);
    ShiftOutBlanks(work);
    for (char& ch : work)
      if (ch == kEmptyMark) ch = ' ';
    if (!numeric) {
      result = work;
      break;
    }
    std::string number = work.substr(0, work.find(' '));
    bool ok = false;
    value = number.empty() ? 0 : ParseReal(number, ok);
    const int n = decimals == 0 ? width : width - decimals - 1;
    if (value == 0 || (RealPower(10, -n) < value && value < RealPower(10, n))) {
      result = FormatReal(value, width, decimals);
      break;
    }
    // Refused: back into the field, its number text followed by empty
    // positions, the cursor at the first cell.
    Beep();
    p = 0;
    work = number;
    FitToWidth(work, width);
  }

  DrawField(row, col, result);
  if (InsertMode) ToggleInsert();
  UppercaseInput = false;
  if (numeric && value == 0) result.clear();
  text = result;
  CurrentAttr = startAttr;
}
