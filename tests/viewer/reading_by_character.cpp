// The view loop's rules read literally, character by character (see the
// header): the brace-code scan position by position, the pause prompt and
// its keys, the ANSI interpreter one character at a time with its buffer,
// its parameter text and its rendition table, and the view loop reading
// each line into LineBuffer.
#include "reading_by_character.h"

#include <cstdint>

#include "viewer/viewer.h"

namespace reference {

namespace {

constexpr char kEsc = 27;

// ---- brace codes and paging ----------------------------------------------------

int Threshold() { return TextWindow.Bottom - 1; }

void PausePrompt() {
  const int r = TextWindow.Bottom;
  FastWrite(r, 1, std::string(80, ' '), MakeAttr(14, 1));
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

// True for Stop.
bool Answer() {
  for (;;) {
    char b = static_cast<char>(ReadKeyByte());
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (b == 'S' || b == 27) return true;
    if (b == 'C' || b == 13) return false;
  }
}

void Blank() { FastWrite(TextWindow.Bottom, 1, std::string(80, ' '), MakeAttr(15, 0)); }

void AutomaticPause() {
  LinesShown = 1;
  PausePrompt();
  const bool stop = Answer();
  Blank();
  if (stop) StopRequested = true;
}

void PageBreak() {
  PausePrompt();
  if (Answer()) {
    Blank();
    StopRequested = true;
  } else {
    MoveCursor(CursorX(), CursorY() - 1);
    Blank();
  }
}

void Foreground(char code) {
  if (code >= '0' && code <= '9') BraceForeground = static_cast<uint16_t>(code - '0');
  if (code >= 'A' && code <= 'F') BraceForeground = static_cast<uint16_t>(code - 'A' + 10);
  SetForeground(BraceForeground);
}

void Background(char code) {
  if (code >= '0' && code <= '8') BraceBackground = static_cast<uint16_t>(code - '0');
  SetBackground(BraceBackground);
}

// ---- ANSI escape sequences -----------------------------------------------------

int16_t Value(const std::string& t) {
  if (t.empty()) return 0;
  int64_t v = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return 0;
    v = v * 10 + (ch - '0');
  }
  if (v > INT32_MAX) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

void Rendition(int16_t v) {
  const uint8_t a = CurrentAttr;
  auto colour = [](int k) { return static_cast<uint8_t>(AnsiColorMap[static_cast<size_t>(k)] - '0'); };
  if (v == 0) CurrentAttr = 7;
  if (v == 1) CurrentAttr = static_cast<uint8_t>(a | 0x08);
  if (v == 5) CurrentAttr = static_cast<uint8_t>(a | 0x80);
  if (v == 7) CurrentAttr = static_cast<uint8_t>((a & 0x88) | ((a & 0x07) * 16) | ((a & 0x70) / 16));
  if (v == 8) CurrentAttr = 0;
  if (v >= 30 && v <= 37) CurrentAttr = static_cast<uint8_t>((a & 0xF8) | colour(v - 30));
  if (v >= 40 && v <= 47) CurrentAttr = static_cast<uint8_t>((a & 0x8F) | (colour(v - 40) << 4));
}

void Execute() {
  if (AnsiBuffer.size() < 2 || AnsiBuffer[1] != '[') {
    AnsiBuffer.clear();
    return;
  }
  const char f = AnsiBuffer.back();
  const std::string rest = AnsiBuffer.substr(0, AnsiBuffer.size() - 1);
  int16_t p[11] = {};
  std::string t;
  size_t m = 0, s = 1;
  for (size_t k = 2; k < rest.size() && s <= 10 && m <= 10; ++k) {
    if (rest[k] == ';') {
      p[s] = Value(t);
      ++s;
      t.clear();
      m = 0;
    } else {
      if (t.size() < 10) t += rest[k];
      ++m;
    }
  }
  if (m > 0 && s <= 10) {
    p[s] = Value(t);
    ++s;
  }
  const size_t stored = s - 1;
  if ((f == 'A' || f == 'B' || f == 'C' || f == 'D') && p[1] == 0) p[1] = 1;
  switch (f) {
    case 'A': MoveCursor(CursorX(), CursorY() - p[1]); break;
    case 'B': MoveCursor(CursorX(), CursorY() + p[1]); break;
    case 'C': MoveCursor(CursorX() + p[1], CursorY()); break;
    case 'D': MoveCursor(CursorX() - p[1], CursorY()); break;
    case 'H':
    case 'f':
      if (p[1] == 0) p[1] = p[2] = 1;
      MoveCursor(p[2], p[1]);
      break;
    case 'J':
      if (p[1] == 2) ClearWindow();
      break;
    case 'K':
    case 'k': ClearToEol(); break;
    case 'm':
      if (stored == 0) Rendition(0);
      for (size_t k = 1; k <= stored; ++k) Rendition(p[k]);
      break;
    default: break;
  }
  AnsiBuffer.clear();
}

}  // namespace

void Feed(char c) {
  if (!AnsiBuffer.empty()) {
    AnsiBuffer += c;
    const bool collecting =
        ((c >= '0' && c <= '9') || c == '[' || c == ';') && AnsiBuffer[1] == '[' && AnsiBuffer.size() <= 75;
    if (!collecting) Execute();
    if (c == kEsc) AnsiBuffer = std::string(1, kEsc);
    return;
  }
  if (c == kEsc) {
    AnsiBuffer = std::string(1, kEsc);
  } else {
    ConsoleWrite(std::string(1, c));
  }
}

void InterpretLine() {
  const std::string& b = LineBuffer;
  const size_t n = b.size();
  if (n == 0) return;
  // The characters at positions beyond the line read as 0, which begins
  // and completes no code.
  auto at = [&](size_t k) { return k < n ? b[k] : '\0'; };
  for (size_t p = 0;; ++p) {
    const std::string two{at(p + 1), at(p + 2)};
    bool code = false;
    if (b[p] == '{') {
      for (const char* c : {"NS", "CS", "2J", "SO", "SN", "PB"}) {
        if (two != c) continue;
        code = true;
        if (two == "NS") PagingOn = false;
        if (two == "CS") LinesShown = 0;
        if (two == "2J") LinesShown = 0, ClearWindow();
        if (two == "SO" || two == "SN") LinesShown = static_cast<int16_t>(LinesShown - 1), ClearWindow();
        if (two == "PB") LinesShown = 0, PageBreak();
        p += 2;
        break;
      }
    }
    if (!code) {
      if (PagingOn && LinesShown >= Threshold()) AutomaticPause();
      if (b[p] != '{') {
        Feed(b[p]);
      } else {
        if (at(p + 1) == 'C') {
          p += 2;
          Foreground(at(p));
        }
        if (at(p) == '{' && at(p + 1) == 'G') {
          p += 2;
          Background(at(p));
        }
      }
    }
    if (p + 1 >= n) return;
  }
}

void ViewFile() {
  do {
    LinesShown = static_cast<int16_t>(LinesShown + 1);
    LineBuffer = ReadTextLine(BulletinFile, 255);
    InterpretLine();
    if (!StopRequested) ConsoleWriteLine();
  } while (!StopRequested && !TextFileAtEnd(BulletinFile));
  CloseTextFile(BulletinFile);
}

void ViewerMain() {
  ViewerStartUp();
  const std::string a1 = CommandArg(1);
  if (a1 == "/?" || a1 == "?") {
    CursorNormal();
    SetTextMode(StartMode);
    ShowUsage();
    EndProgram(0);
  }
  if (a1 > std::string(" ")) {
    if (TryOpenTextFile(BulletinFile, a1) != 0) MissingFileNotice(1);
  } else {
    ChooseThroughDialog();
  }
  for (;;) {
    DisplaySetUp();
    ViewFile();
    EndPrompt();
    ViewAnother();
  }
}

}  // namespace reference
