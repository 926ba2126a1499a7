// The rest of a viewer run around the view of one file: choosing the file
// through the options dialog when none was named, the missing-file notice
// that ends a run with nothing to show, the View Another question after each
// file, and the closing banner that gives the screen back in the start mode.
#include "viewer/viewer.h"

std::string AnotherAnswer;

namespace {

constexpr std::string_view kBannerCredit = " - bulletins shown as your callers see them";
constexpr std::string_view kBannerAdvert =
    "Preview every bulletin before it goes on the board - press <Enter>";

// The two bottom rows in blue with the credit and the advertisement; ends
// the run once Enter is pressed.
[[noreturn]] void ClosingBanner() {
  const int r = TextWindow.Bottom;
  ConsoleWriteLine();  // the cursor is on the bottom row: the screen scrolls up
  FastWrite(r - 1, 1, Spaces(80), MakeAttr(15, 1));
  FastWrite(r, 1, Spaces(80), MakeAttr(14, 1));
  WriteCentered(r - 1, 1, 80, "VESK Noctavel " + VersionLabel + std::string(kBannerCredit),
                MakeAttr(15, 1));
  WriteCentered(r, 1, 80, kBannerAdvert, MakeAttr(14, 1));
  while (ReadKeyByte() != 13) {
  }
  CursorNormal();
  SetTextMode(StartMode);
  EndProgram(0);
}

}  // namespace

void ChooseThroughDialog() {
  CursorNormal();
  OptionsDialog();
  if (!FileExists(FileSpec)) MissingFileNotice(3);
  CloseWindow();
  CloseWindow();
  // It exists: a file that still cannot be opened ends with a run-time error.
  OpenTextFile(BulletinFile, FileSpec);
}

void MissingFileNotice(int windowsToClose) {
  OpenWindow(12, 20, 3, 40, MakeAttr(15, 4), MakeAttr(15, 4), 2, MakeAttr(4, 1), 10, 0);
  CursorHidden();
  WriteCenteredInWindow(1, "That file does NOT exist!");
  PauseMs(3000);
  for (int i = 0; i < windowsToClose; ++i) CloseWindow();
  SetTextMode(StartMode);
  EndProgram(0);
}

void ViewAnother() {
  const int r = TextWindow.Bottom;
  CursorNormal();
  FastWrite(r, 1, Spaces(80), MakeAttr(15, 1));
  FastWrite(r, 1, "View Another? (Y/N): ", MakeAttr(15, 1));
  UppercaseInput = true;
  AnotherAnswer = "N";
  ExitKeyCode key = 0;  // however the field is left, only the answer counts
  EditField(r, 22, AnotherAnswer, 'S', 1, 1, key, MakeAttr(10, 0), MakeAttr(14, 1));
  CursorHidden();
  if (AnotherAnswer != "Y") ClosingBanner();
  LinesShown = 1;
  StopRequested = false;
  ClearWindow();
  ChooseThroughDialog();
}
