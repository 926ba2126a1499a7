// The configuration editor: the configuration file of the caller-log
// statistics program (its twelve settings, how they are read, normalised and
// written back with the descriptive trailer) and the editor's screens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- the configuration file -------------------------------------------------

constexpr int kSettingCount = 12;

// The file's name, upper-cased; used for reading and for writing.
extern std::string ConfigFileName;
// The twelve setting values (at most 80 characters each), numbered 1 to 12;
// element 0 is unused. All empty at start.
extern std::vector<std::string> ConfigLines;
// The copies that WriteConfig normalises and writes, numbered as ConfigLines.
extern std::vector<std::string> SaveLines;

// Reads settings 1 to 12 of the file named ConfigFileName into ConfigLines.
void ReadConfig();
// Writes the whole file (twelve settings and the trailer, CR LF line ends)
// from ConfigLines, settings 11 and 12 normalised on the way.
void WriteConfig();

// Removes the trailing blanks (0x20 only).
void TrimRight(std::string& text);
// The text as a decimal number, rounded half away from zero; 0 when the text
// (trailing blanks aside) is not a number. Saturates at the 64-bit range.
int64_t ParseCount(std::string_view text);
// The text with a-z turned into A-Z; every other byte unchanged.
std::string UpperCaseStr(std::string_view text);

// ---- the editor -------------------------------------------------------------

// The form's field descriptors, one per setting, numbered 1 to 12.
extern const std::vector<std::string> ConfigFieldSpecs;

// The program's entry.
void EditorMain();
// The form for ConfigLines; F1 saves with WriteConfig, Esc abandons.
void EditConfig();
// Back to the state at program start (for tests that run the editor twice).
void EditorResetState();
