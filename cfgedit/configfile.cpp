// The configuration file: reading the twelve settings, normalising settings
// 11 and 12 and writing the 31-line file with its descriptive trailer, and
// the editor's three small text routines.
#include <cmath>
#include <limits>

#include "cfgedit/cfgedit.h"
#include "screenkit/screenkit.h"

std::string ConfigFileName;
std::vector<std::string> ConfigLines(kSettingCount + 1);
std::vector<std::string> SaveLines(kSettingCount + 1);

namespace {

constexpr size_t kValueMax = 80;   // a setting as read and edited
constexpr size_t kSaveMax = 255;   // a setting as written

// What the trailer says about each setting, settings 1 to 12.
constexpr std::string_view kDescriptions[kSettingCount] = {
    "Log file (Path\\Filename for CALLERS.TXT)",
    "Output file (Path\\Filename for {Color output file)",
    "RIP Output file (Path\\Filename for RIP output file)",
    "BBS Name",
    "SysOps Full Name",
    "Security Level to exclude from bulletin (1)",
    "Security Level to exclude from bulletin (2)",
    "Security Level to exclude from bulletin (3)",
    "Display Security Level (Y) or (N) Dont",
    "Display time in (L)ong or (S)hort format",
    "Number of external header files",
    "Path to external header files",
};

constexpr std::string_view kCredit = "      PlimStats caller log statistics, by Glimmerow/Dresmarkline";
constexpr std::string_view kBoard =
    "        Lantern Hollow BBS  (555) 010-2400  300/1200/2400/9600/14400/28800 bps";

std::string Rule() { return std::string(64, '='); }

// The 31 lines of the file for the given SaveLines.
std::vector<std::string> ConfigFileLines(const std::vector<std::string>& saveLines) {
  std::vector<std::string> lines;
  lines.reserve(31);
  for (int k = 1; k <= kSettingCount; ++k) lines.push_back(saveLines[k]);
  lines.push_back(Rule());
  lines.push_back("Line by line description of .CFG file");
  lines.push_back(Rule());
  for (int k = 1; k <= kSettingCount; ++k) {
    std::string number = std::to_string(k);
    lines.push_back("Line " + number + std::string(4 - number.size(), '.') + ": " +
                    std::string(kDescriptions[k - 1]));
  }
  lines.push_back(Rule());
  lines.emplace_back(kCredit);
  lines.emplace_back(kBoard);
  lines.push_back(Rule());
  return lines;
}

}  // namespace

void EditorResetState() {
  ConfigFileName.clear();
  for (std::string& line : ConfigLines) line.clear();
  for (std::string& line : SaveLines) line.clear();
}

void TrimRight(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

int64_t ParseCount(std::string_view text) {
  std::string copy(text);
  TrimRight(copy);
  bool ok = false;
  double value = ParseReal(copy, ok);
  if (!ok || std::isnan(value)) return 0;
  value = std::round(value);  // halves away from zero
  // Compared whole however large: saturate instead of wrapping.
  if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

std::string UpperCaseStr(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

void ReadConfig() {
  TextFile file;
  OpenTextFile(file, ConfigFileName);
  for (int k = 1; k <= kSettingCount; ++k) ConfigLines[k] = ReadTextLine(file, kValueMax);
  CloseTextFile(file);
}

void WriteConfig() {
  for (int k = 1; k <= kSettingCount; ++k) SaveLines[k] = Cut(ConfigLines[k], kSaveMax);

  int64_t headers = ParseCount(SaveLines[11]);
  if (headers < 1) {
    SaveLines[11] = "1";
  } else if (headers > 9) {
    SaveLines[11] = "9";
  }

  TrimRight(SaveLines[12]);
  if (SaveLines[12].empty() || SaveLines[12].back() != '\\') SaveLines[12] += '\\';

  std::vector<std::string> lines = ConfigFileLines(SaveLines);
  TextFile file;
  CreateTextFile(file, ConfigFileName);
  for (const std::string& line : lines) WriteTextLine(file, line);
  CloseTextFile(file);
}
