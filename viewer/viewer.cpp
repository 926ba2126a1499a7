// The viewer's run: start-up, the command line, the usage screen, the display
// set-up for each file (with iCE colours where asked), the view loop that
// feeds the file line by line to the interpreter of the dialect in force,
// and the end prompt. What happens without a file,
// with a file that cannot be opened and after a file is in runflow.cpp.
#include "viewer/viewer.h"

bool IceColours = false;

namespace {

// Waits for Enter; every other key byte is ignored.
void WaitForEnter() {
  while (ReadKeyByte() != 13) {
  }
}

// A mode set turns blinking on (the VGA's own rule), so the choice of iCE
// colours is made again after each one.
void ApplyIceColours() {
  if (IceColours) SetBlinking(false);
}

}  // namespace

void ViewerStartUp() {
  KitInit();
  AnsiReset();
  StartMode = CurrentMode;
  ApplyIceColours();
  VersionLabel = "VELLOR 2.0";
  LinesShown = 0;
  CursorHidden();
  StopRequested = false;
  BraceBackground = 0;
  BraceForeground = 15;
  SetForeground(15);
  SetBackground(0);
  ClearWindow();
}

void ShowUsage() {
  SetTextMode(StartMode);
  ConsoleWriteLine("VESK Noctavel " + VersionLabel + " - shows a bulletin as the caller sees it");
  ConsoleWriteLine();
  ConsoleWriteLine("Noctavel Usage Is:");
  ConsoleWriteLine("KRO <Enter>");
  ConsoleWriteLine("KRO <Filename.Ext>");
  ConsoleWriteLine("KRO d:\\path\\<Filename.Ext>     (25 line video mode)");
  ConsoleWriteLine("KRO d:\\path\\<Filename.Ext> /V  (43/50 line video mode)");
  ConsoleWriteLine();
  ConsoleWriteLine("KRO /?  - This help screen");
  ConsoleWriteLine();
}

void DisplaySetUp() {
  const std::string a2 = CommandArg(2);
  if (a2 == "V" || a2 == "v" || a2 == "/v" || a2 == "/V") DisplayMode = "VGA";
  const uint16_t m = CurrentMode & 0xFF;
  if (DisplayMode == "VGA" || DisplayMode == "V") {
    SetTextMode(static_cast<uint16_t>(m + 256));
  } else {
    SetTextMode(m);
  }
  ApplyIceColours();
  ArtReset();
  CursorHidden();
  PagingOn = true;
}

void ViewFile() {
  // This board's lines of at most 255 characters, or a stream's (the other
  // dialects read files as their boards' display code and the art viewers
  // do: an LF a new line, a line as long as the file makes it).
  const DialectRow& row = DialectInForce();
  const bool stream = row.lines == LineRule::Stream;
  std::string_view line;
  LowestRow = static_cast<int16_t>(CursorY());
  bool begun = true;  // the first line begins on the cursor's row
  do {
    if (begun) LinesShown = static_cast<int16_t>(LinesShown + 1);
    line = stream ? ReadStreamLineView(BulletinFile, row.lineMax, LineBuffer)
                  : ReadTextLineView(BulletinFile, static_cast<int>(row.lineMax), LineBuffer);
    InterpretLineView(line);
    if (ModemBaud != 0) ModemLineDone();
    if (Checking) CheckLineDone(line.size());
    if (!StopRequested) {
      const int before = CursorY();
      ConsoleWriteLine();
      begun = !stream || RowsBegun(before, 1) > 0;
    }
  } while (!StopRequested && !TextFileAtEnd(BulletinFile));
  // The last line, where it lies in the read buffer until the file is closed.
  if (line.data() != LineBuffer.data()) LineBuffer.assign(line);
  CloseTextFile(BulletinFile);
}

void EndPrompt() {
  const int r = TextWindow.Bottom;
  FastWrite(r, 1, Spaces(80), MakeAttr(14, 1));
  if (StopRequested) {
    WriteCentered(r, 1, 80, "Stopped at your request - Press <Enter>", MakeAttr(142, 1));
  } else {
    WriteCentered(r, 1, 80, "End Of File - Press <Enter>", MakeAttr(14, 1));
  }
  WaitForEnter();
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
