// The configuration editor's screens: the usage window, the notice for a new
// file, the full-screen form of the twelve settings with its lower panel, the
// windows of a save that cannot go ahead (the file changed by another
// program, a save that failed) and the abort window; the program's main flow.
#include <array>

#include "cfgedit/cfgedit.h"
#include "console/codepage.h"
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

// The text for a line of `room` characters: whole when it fits, else its
// end (where a file's own name is) after "...".
std::string FitEnd(const std::string& text, size_t room) {
  if (text.size() <= room) return text;
  if (room <= 3) return std::string(room, '.');
  return "..." + text.substr(text.size() - (room - 3));
}

// before + the path + after, the path shortened so that the line fits the
// window.
std::string PathLine(std::string_view before, const std::string& path, std::string_view after) {
  const size_t around = before.size() + after.size();
  const size_t room = around < kRedWidth ? kRedWidth - around : 0;
  return Cut(std::string(before) + FitEnd(path, room) + std::string(after), kRedWidth);
}

// The same with the file's name.
std::string NameLine(std::string_view before, std::string_view after) {
  return PathLine(before, ConfigFileName, after);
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

constexpr std::string_view kBackToForm = "Esc or any other key goes back to the form.";

// A red window of centred lines on every other row, from row 9; the key
// read in it.
KeyPair AskInWindow(std::string_view title, const std::vector<std::string>& lines) {
  CursorHidden();
  OpenRedWindow(9, static_cast<int>(lines.size()) * 2 + 1, MakeAttr(8, 0), 2);
  WindowTitle(2, MakeAttr(15, 4), title);
  for (size_t k = 0; k < lines.size(); ++k) WriteCenteredInWindow(static_cast<int>(k) * 2 + 1, lines[k]);
  const KeyPair key = GetInput();
  CloseWindow();
  return key;
}

// A host path as the PC screen shows it: its UTF-8 characters in code
// page 437 where it has them.
std::string Shown(const std::string& hostPath) { return HostTextToCp437(hostPath); }

// Another program made, changed or replaced the file since the user last
// saw it (`seen`); `now` is what the name leads to. Says what happened and
// what F1 writes; F1 saves, every other key goes back to the form.
bool SaveOverChangedFile(const FileStamp& seen, const FileStamp& now) {
  const bool hadFile = seen.exists || seen.isLink;
  const bool linkChanged = now.isLink != seen.isLink || (now.isLink && now.leadsTo != seen.leadsTo);
  std::vector<std::string> lines;
  if (!hadFile)
    lines.push_back(NameLine("", " was made by another program since the form opened."));
  else if (linkChanged || now.device != seen.device || now.inode != seen.inode)
    lines.push_back(NameLine("", " was replaced by another program since it was read."));
  else
    lines.push_back(NameLine("", " was changed by another program since it was read."));
  if (now.isLink && (linkChanged || !hadFile))
    lines.push_back(now.exists ? PathLine("It is now a link to ", Shown(now.leadsTo), ".")
                               : PathLine("It is now a link that leads nowhere: ", Shown(now.leadsTo), "."));
  else if (seen.isLink && !now.isLink)
    lines.push_back("It is no longer a link: another file stands in its place.");
  if (ConfigStamp.isLink)
    lines.push_back(PathLine("F1 saves your values to ", Shown(ConfigStamp.leadsTo), ", as when read."));
  else if (now.isLink)
    lines.push_back("F1 replaces the link itself; the file it leads to is not touched.");
  else
    lines.push_back("F1 saves your values over it.");
  lines.emplace_back(kBackToForm);
  return IsF1(AskInWindow("[ Warning! ]", lines));
}

// The save failed and the old file is as it was: says why. F1 tries again,
// every other key goes back to the form.
bool TryAgainAfterFailure(const FileFailure& failure) {
  return IsF1(AskInWindow("[ Not saved! ]", {NameLine("Cannot save ", ": " + failure.reason),
                                              "Your values are kept: mend the cause, then press F1 to try again.",
                                              std::string(kBackToForm)}));
}

// F1 on the form: true when the file is written. It is not written while
// another program changed it since the user last saw it and the user goes
// back; a failed save keeps every value and may be tried again at once.
bool Save() {
  // A file changed again while it was being saved is looked at again, a
  // few times, before that counts as a failure.
  constexpr int kChangedTries = 3;
  int changedTries = 0;
  for (;;) {
    const FileStamp now = StampOf(ConfigFileName);
    if (now != SeenStamp) {
      // A file removed meanwhile is simply made again.
      if ((now.exists || now.isLink) && !SaveOverChangedFile(SeenStamp, now)) return false;
      SeenStamp = now;  // the user chose to replace this version
    }
    const FileFailure failure = WriteConfig();
    if (failure.code == 0) return true;
    if (failure.changed && ++changedTries < kChangedTries) continue;
    if (!TryAgainAfterFailure(failure)) return false;
    changedTries = 0;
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
    if (Save()) {
      CloseWindow();
      CursorHidden();
      return;
    }
    // Closing a window above gives the main window its whole box, frame
    // included: the fields count from its interior again.
    SetTextWindow(2, 2, 79, 23);
    CursorNormal();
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
    ConfigStamp = SeenStamp = StampOf(ConfigFileName);  // what stands at the name, if anything
    ShowNewFileNotice();
    EditConfig();
  }
  CursorNormal();
  EndProgram(0);
}
