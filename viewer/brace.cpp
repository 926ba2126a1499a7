// The brace-code interpreter of the viewer: walks one bulletin line, acts on
// its brace codes (colours, clears, line-count resets, paging off, forced
// pause), hands every other character to the ANSI interpreter, and stops with
// the Continue/Stop prompt on the bottom row when a screenful of lines has
// been begun. Also Spaces, the blanks that paint over a prompt row.
#include <cstring>

#include "viewer/viewer.h"

namespace {

constexpr char kEsc = 27;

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

void AutomaticPause() {
  if (Checking) CheckPause();
  LinesShown = 1;
  DrawPausePrompt();
  const bool stop = WaitForStop();
  BlankPrompt();
  if (stop) StopRequested = true;
}

void PageBreakPause() {
  DrawPausePrompt();
  if (WaitForStop()) {
    BlankPrompt();
    StopRequested = true;
  } else {
    MoveCursor(CursorX(), CursorY() - 1);
    BlankPrompt();
  }
}

// Acts on a two-letter code at the "{" of position i; false when there is
// none.
bool TwoLetterCode(const std::string& line, size_t i) {
  if (i + 2 >= line.size()) return false;
  const char a = line[i + 1], b = line[i + 2];
  if (a == 'N' && b == 'S') {
    PagingOn = false;
  } else if (a == 'C' && b == 'S') {
    LinesShown = 0;
  } else if (a == '2' && b == 'J') {
    LinesShown = 0;
    ClearWindow();
  } else if ((a == 'S' && b == 'O') || (a == 'S' && b == 'N')) {
    LinesShown = static_cast<int16_t>(LinesShown - 1);
    ClearWindow();
  } else if (a == 'P' && b == 'B') {
    LinesShown = 0;
    PageBreakPause();
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string Spaces(int count) { return std::string(static_cast<size_t>(count & 0xFF), ' '); }

int PauseThreshold() { return TextWindow.Bottom - 1; }

void SetBraceForeground(char code) {
  if (code >= '0' && code <= '9') {
    BraceForeground = static_cast<uint16_t>(code - '0');
  } else if (code >= 'A' && code <= 'F') {
    BraceForeground = static_cast<uint16_t>(code - 'A' + 10);
  }
  SetForeground(BraceForeground);
}

void SetBraceBackground(char code) {
  if (code >= '0' && code <= '8') BraceBackground = static_cast<uint16_t>(code - '0');
  SetBackground(BraceBackground);
}

bool ByCharOnly = false;

// The scan exactly as the rules give it: every character that is not part of
// a brace code goes to AnsiFeed on its own, after the pause test. The fast
// path below is checked against this one.
void InterpretLineByChar() {
  const std::string& line = LineBuffer;
  const size_t n = line.size();
  // i is the 0-based scan position; a code character missing at the end of
  // the line reads as 0, which is not a valid code character.
  auto at = [&](size_t k) { return k < n ? line[k] : '\0'; };
  for (size_t i = 0; i < n; ++i) {
    if (ModemBaud != 0) ModemTake(i);
    const char c = line[i];
    if (c == '{' && TwoLetterCode(line, i)) {
      i += 2;
      continue;
    }
    if (PagingOn && LinesShown >= PauseThreshold()) AutomaticPause();
    if (c != '{') {
      if (Checking) CheckFeed(i);
      AnsiFeed(c);
      continue;
    }
    const size_t brace = i;
    if (at(i + 1) == 'C') {
      i += 2;
      SetBraceForeground(at(i));
    }
    if (at(i) == '{' && at(i + 1) == 'G') {
      i += 2;
      SetBraceBackground(at(i));
    }
    if (Checking) CheckBrace(brace, i);
  }
}

namespace {

void InterpretLineFast() {
  const std::string& line = LineBuffer;
  const size_t n = line.size();
  // i is the 0-based scan position; a code character missing at the end of
  // the line reads as 0, which is not a valid code character.
  auto at = [&](size_t k) { return k < n ? line[k] : '\0'; };
  for (size_t i = 0; i < n; ++i) {
    const char c = line[i];
    if (c == '{' && TwoLetterCode(line, i)) {
      i += 2;
      continue;
    }
    if (PagingOn && LinesShown >= PauseThreshold()) AutomaticPause();
    if (c != '{') {
      if (c == kEsc || !AnsiBuffer.empty()) {
        AnsiFeed(c);
        continue;
      }
      // A run of plain characters with no sequence pending goes to the
      // console in one write: AnsiFeed would write each of them as it is,
      // and the pause test cannot come true again inside the run, since a
      // pause leaves LinesShown at 1.
      const char* from = line.data() + i + 1;
      size_t end = n;
      if (const void* b = std::memchr(from, '{', n - i - 1))
        end = static_cast<size_t>(static_cast<const char*>(b) - line.data());
      if (const void* e = std::memchr(from, kEsc, end - i - 1))
        end = static_cast<size_t>(static_cast<const char*>(e) - line.data());
      ConsoleWrite(std::string_view(line).substr(i, end - i));
      i = end - 1;
      continue;
    }
    if (at(i + 1) == 'C') {
      i += 2;
      SetBraceForeground(at(i));
    }
    if (at(i) == '{' && at(i + 1) == 'G') {
      i += 2;
      SetBraceBackground(at(i));
    }
  }
}

}  // namespace

void InterpretLine() {
  if (ByCharOnly) {
    InterpretLineByChar();
  } else {
    InterpretLineFast();
  }
}
