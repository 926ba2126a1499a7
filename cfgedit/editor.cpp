// The configuration editor's screens: the usage window, the notice for a new
// file, the full-screen form of the twelve settings with its lower panel, the
// windows of a save that cannot go ahead (the file changed by another
// program, a save that failed) and the abort window; the program's main flow.
#include <array>

#include "cfgedit/cfgedit.h"
#include "screenkit/screenkit.h"

const std::vector<std::string> ConfigFieldSpecs = [] {
  std::vector<std::string> descriptors{""};  // fields are numbered from 1
  for (const SettingRec& setting : kSettings) descriptors.emplace_back(setting.Descriptor);
  return descriptors;
}();

namespace {

// Centred with their trailing blanks, which are part of each line.
constexpr std::array<std::string_view, 8> kUsage = {
    "You did not pass the name of the configuration file",
    "on the command line!  The proper way to execute    ",
    "this program is: PELTRAVO <filename.cfg> where       ",
    "filename.cfg is the name and extension of the file ",
    "PlimStats will get your configuration information  ",
    "from.  If the file already exists, you will enter  ",
    "in EDIT mode.  If the file does not exist, it will ",
    "be created for you to enter your information.      ",
};

constexpr ExitKeyCode kEsc = 0;

// A white-on-red window with a yellow double frame: the usage, notice and
// abort windows.
void OpenRedWindow(int row, int rows, int shadowAttr, int shadowStyle) {
  OpenWindow(row, 5, rows, 70, MakeAttr(15, 4), MakeAttr(14, 4), 2, shadowAttr, shadowStyle, 0);
}

void ShowUsage() {
  OpenRedWindow(5, 12, MakeAttr(8, 0), 2);
  WindowTitle(2, MakeAttr(15, 4), "[ Oops! ]");
  WindowTitle(5, MakeAttr(15, 4), "[ Press any key to continue ]");
  for (size_t k = 0; k < kUsage.size(); ++k) WriteCenteredInWindow(static_cast<int>(k) + 2, kUsage[k]);
  GetInput();
  CursorNormal();
  CloseWindow();
}

// The interior of the red windows: 68 columns.
constexpr size_t kRedWidth = 68;

// The file's name for a line of `room` characters: whole when it fits, else
// its end (where the file's own name is) after "...".
std::string FitName(size_t room) {
  if (ConfigFileName.size() <= room) return ConfigFileName;
  if (room <= 3) return std::string(room, '.');
  return "..." + ConfigFileName.substr(ConfigFileName.size() - (room - 3));
}

// before + the file's name + after, the name shortened so that the line
// fits the window.
std::string NameLine(std::string_view before, std::string_view after) {
  const size_t around = before.size() + after.size();
  const size_t room = around < kRedWidth ? kRedWidth - around : 0;
  return Cut(std::string(before) + FitName(room) + std::string(after), kRedWidth);
}

void ShowNewFileNotice() {
  // Told now, not after twelve values are typed: the save would fail.
  const FileFailure cannot = CheckCreateTextFile(ConfigFileName);
  OpenRedWindow(5, cannot.code ? 11 : 9, MakeAttr(8, 0), 2);
  WindowTitle(2, MakeAttr(15, 4), "[ Notice! ]");
  WriteCenteredInWindow(1, "The configuration file name you passed on the command line:");
  WriteCenteredInWindow(3, ConfigFileName);
  WriteCenteredInWindow(5, "DOES NOT exist in the current directory!");
  if (cannot.code) {
    WriteCenteredInWindow(7, Cut("It cannot be saved as named: " + cannot.reason + ".", kRedWidth));
    WriteCenteredInWindow(9, "Press any key to edit it; mend the cause before you press F1.");
  } else {
    WriteCenteredInWindow(7, "Press any key to create and edit this new configuration file.");
  }
  GetInput();
  CloseWindow();
}

bool IsF1(KeyPair key) { return key.Char == 0 && key.Scan == kScanF1; }
bool IsEsc(KeyPair key) { return key.Char == 27; }

// Another program wrote the file (or made it) while the form was open: F1
// saves over it; every other key goes back to the form.
bool SaveOverChangedFile(bool wasRead) {
  CursorHidden();
  OpenRedWindow(9, 7, MakeAttr(8, 0), 2);
  WindowTitle(2, MakeAttr(15, 4), "[ Warning! ]");
  WriteCenteredInWindow(1, NameLine("", wasRead ? " was changed by another program since it was read:"
                                                : " was made by another program since the form opened:"));
  WriteCenteredInWindow(3, "F1 saves over it, Esc goes back to the form.");
  const bool over = IsF1(GetInput());
  CloseWindow();
  return over;
}

enum class AfterFailure { kTryAgain, kAbandon, kBackToForm };

// The save failed and the old file is as it was: says why and waits.
AfterFailure ShowSaveFailure(const FileFailure& failure) {
  CursorHidden();
  OpenRedWindow(9, 7, MakeAttr(8, 0), 2);
  WindowTitle(2, MakeAttr(15, 4), "[ Not saved! ]");
  WriteCenteredInWindow(1, NameLine("Cannot save ", ": " + failure.reason));
  WriteCenteredInWindow(3, "Your values are kept: mend the cause, then press F1 to try again.");
  WriteCenteredInWindow(5, "Esc abandons the changes; any other key goes back to the form.");
  const KeyPair key = GetInput();
  CloseWindow();
  if (IsF1(key)) return AfterFailure::kTryAgain;
  return IsEsc(key) ? AfterFailure::kAbandon : AfterFailure::kBackToForm;
}

enum class AfterSave { kSaved, kAbandon, kBackToForm };

// F1 on the form. The file is written unless another program changed it
// since it was read and the user goes back; a failed save keeps every value
// and may be tried again at once.
AfterSave Save() {
  for (;;) {
    const FileStamp now = StampOf(ConfigFileName);
    if (now.exists && now != ConfigStamp) {
      if (!SaveOverChangedFile(ConfigStamp.exists)) return AfterSave::kBackToForm;
      ConfigStamp = now;  // the user chose to replace this version
    }
    const FileFailure failure = WriteConfig();
    if (failure.code == 0) return AfterSave::kSaved;
    switch (ShowSaveFailure(failure)) {
      case AfterFailure::kTryAgain: continue;
      case AfterFailure::kAbandon: return AfterSave::kAbandon;
      case AfterFailure::kBackToForm: return AfterSave::kBackToForm;
    }
  }
}

void Abandon() {
  CursorHidden();
  OpenRedWindow(10, 5, 2, 0);
  WriteCenteredInWindow(1, "Aborting Edit and abandoning changes!");
  WriteCenteredInWindow(3, "Press any key to exit...");
  GetInput();
  CloseWindow();
  CloseWindow();
}

}  // namespace

void EditConfig() {
  ExitKeyCode exitKey = 0;
  int16_t fieldIndex = 1;
  CursorNormal();

  OpenWindow(1, 1, 24, 80, MakeAttr(15, 1), MakeAttr(11, 1), 2, 0, 0, 0);
  WindowTitle(2, MakeAttr(15, 1), "[ Glimmerow/Dresmarkline Configuration Utility v2.0 ]");
  WindowTitle(4, MakeAttr(12, 1), "[ " + ConfigFileName + " ]");
  WindowTitle(6, MakeAttr(10, 1), "[ F1=Save \xAE\xAF Esc=Abort ]");
  for (int k = 1; k <= kSettingCount; ++k)
    FastWrite(k + 1, 2, kSettings[k - 1].Label, MakeAttr(14, 1));
  DrawBoxOnly(19, 2, 5, 78, MakeAttr(15, 5), MakeAttr(14, 5), 0, 0, 0, 0);

  for (;;) {
    do {
      RunForm(ConfigFieldSpecs, ConfigLines, kSettingCount, exitKey, fieldIndex, true,
              MakeAttr(10, 0), MakeAttr(15, 1));
    } while (exitKey != kEsc && exitKey != kScanF1);
    if (exitKey == kEsc) break;
    switch (Save()) {
      case AfterSave::kSaved:
        CloseWindow();
        CursorHidden();
        return;
      case AfterSave::kAbandon:
        Abandon();
        return;
      case AfterSave::kBackToForm:
        // Closing a window above gives the main window its whole box, frame
        // included: the fields count from its interior again.
        SetTextWindow(2, 2, 79, 23);
        CursorNormal();
        break;
    }
  }
  Abandon();
}

void EditorMain() {
  KitInit();
  ClearWindow();
  CursorHidden();
  if (CommandArg(1).empty()) {
    ShowUsage();
    EndProgram(0);
  }
  ConfigFileName = Cut(UpperCaseStr(CommandArg(1)), 255);
  // Found by the rule that opens and replaces the file, so a file that
  // searches hide (a host name beginning with a dot) is still the one named.
  if (StampOf(ConfigFileName).exists) {
    ReadConfig();
    EditConfig();
  } else {
    ShowNewFileNotice();
    EditConfig();
  }
  CursorNormal();
  EndProgram(0);
}
