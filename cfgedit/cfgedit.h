// The configuration editor: the configuration file of the caller-log
// statistics program (its twelve settings, how they are read, normalised and
// written back with the descriptive trailer) and the editor's screens.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "console/dos/dosfiles.h"
#include "console/hostoptions.h"

// ---- the settings -----------------------------------------------------------

// One setting: its field on the form (a field descriptor: kind, row,
// column, length, upper-case flag), its label beside the field and what the
// file's trailer says about it. A new setting is one more row here.
struct SettingRec {
  std::string_view Descriptor;
  std::string_view Label;
  std::string_view Description;
};

// The settings in file order.
inline constexpr SettingRec kSettings[] = {
    {"S012355C", "Path\\Name of Log....:", "Log file (Path\\Filename for CALLERS.TXT)"},
    {"S022355C", "{Color Output File..:", "Output file (Path\\Filename for {Color output file)"},
    {"S032355C", "RIP Output File.....:", "RIP Output file (Path\\Filename for RIP output file)"},
    {"S042330G", "BBS Name............:", "BBS Name"},
    {"S052330G", "SysOps Full Name....:", "SysOps Full Name"},
    {"S062310C", "Exclude Lvl 1.......:", "Security Level to exclude from bulletin (1)"},
    {"S072310C", "Exclude Lvl 2.......:", "Security Level to exclude from bulletin (2)"},
    {"S082310C", "Exclude Lvl 3.......:", "Security Level to exclude from bulletin (3)"},
    {"S092301C", "Display Lvls (Y/N)..:", "Display Security Level (Y) or (N) Dont"},
    {"S102301C", "Display Time (L/S)..:", "Display time in (L)ong or (S)hort format"},
    {"S112301G", "Number Ext Headers..:", "Number of external header files"},
    {"S122355C", "Path to Ext Headers.:", "Path to external header files"},
};

constexpr int kSettingCount = static_cast<int>(std::size(kSettings));

// Every record whole: an 8-character string-field descriptor on the row of
// its setting number (so the form and the file agree on the order), a
// 21-character label (each ends in the column before the fields) and a
// description.
constexpr bool SettingsWellFormed() {
  for (int k = 1; k <= kSettingCount; ++k) {
    const SettingRec& s = kSettings[k - 1];
    if (s.Descriptor.size() != 8 || s.Descriptor[0] != 'S' || s.Label.size() != 21 ||
        s.Description.empty())
      return false;
    if ((s.Descriptor[1] - '0') * 10 + (s.Descriptor[2] - '0') != k) return false;
  }
  return true;
}
static_assert(SettingsWellFormed(), "a setting record is incomplete or out of order");
// The statistics program reads settings by their line number: twelve, no
// more and no fewer.
static_assert(kSettingCount == 12, "the file format holds twelve settings");

// The file: the settings, a heading of three lines (rule, title, rule), one
// description line per setting and four closing lines (rule, credit, board,
// rule).
constexpr int kTrailerHeadLines = 3;
constexpr int kTrailerTailLines = 4;
constexpr int kConfigFileLines = kSettingCount + kTrailerHeadLines + kSettingCount + kTrailerTailLines;

// ---- the configuration file -------------------------------------------------

// The file's name, upper-cased; used for reading and for writing.
extern std::string ConfigFileName;
// The twelve setting values (at most 80 characters each), numbered 1 to 12;
// element 0 is unused. All empty at start.
extern std::vector<std::string> ConfigLines;
// The copies that WriteConfig normalises and writes, numbered as ConfigLines.
extern std::vector<std::string> SaveLines;
// The file as ReadConfig found it (or the name as it stood when there was
// no file): where a save writes. A name that was a link then is written
// through to the file it led to then.
extern FileStamp ConfigStamp;
// The file as the user last saw it: as read, or the version another
// program made that the user chose to save over. A save warns when the file
// differs from it.
extern FileStamp SeenStamp;

// Reads settings 1 to 12 of the file named ConfigFileName into ConfigLines;
// CR LF, LF alone and CR alone all end a line. Sets ConfigStamp.
void ReadConfig();
// Writes the whole file (twelve settings and the trailer, CR LF line ends)
// from ConfigLines, settings 11 and 12 normalised on the way. A save that
// fails comes back (code and reason) with the old file as it was.
[[nodiscard]] FileFailure WriteConfig();

// Removes the trailing blanks (0x20 only).
void TrimRight(std::string& text);
// The text as a decimal number, rounded half away from zero; 0 when the text
// (trailing blanks aside) is not a number. Saturates at the 64-bit range.
int64_t ParseCount(std::string_view text);
// The text with a-z turned into A-Z; every other byte unchanged.
std::string UpperCaseStr(std::string_view text);

// ---- the editor -------------------------------------------------------------

// The form's field descriptors, one per setting, numbered 1 to 12 (element 0
// unused), as the form engine takes them.
extern const std::vector<std::string> ConfigFieldSpecs;

// The editor as its messages name it ("peltravo"), with its --help text:
// --help and --version are its only host words.
extern const HostProgram kEditor;
// The program's entry.
void EditorMain();
// The form for ConfigLines; F1 saves with WriteConfig (a failed save shows
// why and keeps the form), Esc abandons.
void EditConfig();
// Back to the state at program start (for tests that run the editor twice).
void EditorResetState();
