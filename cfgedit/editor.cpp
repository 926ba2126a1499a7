// The configuration editor's screens: the usage window, the notice for a new
// file, the full-screen form of the twelve settings with its lower panel, and
// the abort window; the program's main flow.
#include <array>

#include "cfgedit/cfgedit.h"
#include "screenkit/screenkit.h"

const std::vector<std::string> ConfigFieldSpecs = {
    "",  // fields are numbered from 1
    "S012355C", "S022355C", "S032355C", "S042330G", "S052330G", "S062310C",
    "S072310C", "S082310C", "S092301C", "S102301C", "S112301G", "S122355C",
};

namespace {

constexpr std::array<std::string_view, kSettingCount> kLabels = {
    "Path\\Name of Log....:", "{Color Output File..:", "RIP Output File.....:",
    "BBS Name............:", "SysOps Full Name....:", "Exclude Lvl 1.......:",
    "Exclude Lvl 2.......:", "Exclude Lvl 3.......:", "Display Lvls (Y/N)..:",
    "Display Time (L/S)..:", "Number Ext Headers..:", "Path to Ext Headers.:",
};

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

void ShowNewFileNotice() {
  OpenRedWindow(5, 9, MakeAttr(8, 0), 2);
  WindowTitle(2, MakeAttr(15, 4), "[ Notice! ]");
  WriteCenteredInWindow(1, "The configuration file name you passed on the command line:");
  WriteCenteredInWindow(3, ConfigFileName);
  WriteCenteredInWindow(5, "DOES NOT exist in the current directory!");
  WriteCenteredInWindow(7, "Press any key to create and edit this new configuration file.");
  GetInput();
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
  for (int k = 1; k <= kSettingCount; ++k) FastWrite(k + 1, 2, kLabels[k - 1], MakeAttr(14, 1));
  DrawBoxOnly(19, 2, 5, 78, MakeAttr(15, 5), MakeAttr(14, 5), 0, 0, 0, 0);

  do {
    RunForm(ConfigFieldSpecs, ConfigLines, kSettingCount, exitKey, fieldIndex, true,
            MakeAttr(10, 0), MakeAttr(15, 1));
  } while (exitKey != kEsc && exitKey != kScanF1);

  if (exitKey == kScanF1) {
    WriteConfig();
    CloseWindow();
    CursorHidden();
    return;
  }
  CursorHidden();
  OpenRedWindow(10, 5, 2, 0);
  WriteCenteredInWindow(1, "Aborting Edit and abandoning changes!");
  WriteCenteredInWindow(3, "Press any key to exit...");
  GetInput();
  CloseWindow();
  CloseWindow();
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
  if (FileExists(ConfigFileName)) {
    ReadConfig();
    EditConfig();
  } else {
    ShowNewFileNotice();
    EditConfig();
  }
  CursorNormal();
  EndProgram(0);
}
