// The configuration file: reading the twelve settings, normalising settings
// 11 and 12 and writing the whole file with its descriptive trailer, and
// the editor's three small text routines.
#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>

#include "cfgedit/cfgedit.h"
#include "screenkit/screenkit.h"

std::string ConfigFileName;
std::vector<std::string> ConfigLines(kSettingCount + 1);
std::vector<std::string> SaveLines(kSettingCount + 1);
FileStamp ConfigStamp;
FileStamp SeenStamp;

namespace {

constexpr size_t kValueMax = 80;   // a setting as read and edited
constexpr size_t kSaveMax = 255;   // a setting as written

constexpr std::string_view kCredit = "      PlimStats caller log statistics, by Glimmerow/Dresmarkline";
constexpr std::string_view kBoard =
    "        Lantern Hollow BBS  (555) 010-2400  300/1200/2400/9600/14400/28800 bps";

const std::string kRule(64, '=');
// What stands before and after the description lines; their counts are part
// of the file's length.
const std::string kTrailerHead[] = {kRule, "Line by line description of .CFG file", kRule};
const std::string kTrailerTail[] = {kRule, std::string(kCredit), std::string(kBoard), kRule};
static_assert(std::extent_v<decltype(kTrailerHead)> == kTrailerHeadLines);
static_assert(std::extent_v<decltype(kTrailerTail)> == kTrailerTailLines);

// The lines of the file for the given SaveLines.
std::vector<std::string> ConfigFileLines(const std::vector<std::string>& saveLines) {
  std::vector<std::string> lines;
  lines.reserve(kConfigFileLines);
  for (int k = 1; k <= kSettingCount; ++k) lines.push_back(saveLines[k]);
  lines.insert(lines.end(), std::begin(kTrailerHead), std::end(kTrailerHead));
  for (int k = 1; k <= kSettingCount; ++k) {
    std::string number = std::to_string(k);
    lines.push_back("Line " + number + std::string(4 - number.size(), '.') + ": " +
                    std::string(kSettings[k - 1].Description));
  }
  lines.insert(lines.end(), std::begin(kTrailerTail), std::end(kTrailerTail));
  return lines;
}

}  // namespace

void EditorResetState() {
  ConfigFileName.clear();
  for (std::string& line : ConfigLines) line.clear();
  for (std::string& line : SaveLines) line.clear();
  ConfigStamp = {};
  SeenStamp = {};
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
  ConfigStamp = SeenStamp = StampOf(file);
  // Other editors end lines with LF alone; the statistics program's own
  // files have CR LF.
  for (int k = 1; k <= kSettingCount; ++k) ConfigLines[k] = ReadTextLineAnyEnd(file, kValueMax);
  CloseTextFile(file);
}

FileFailure WriteConfig() {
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
  if (FileFailure f = TryCreateTextFile(file, ConfigFileName, ConfigStamp, SeenStamp); f.code) return f;
  for (const std::string& line : lines) WriteTextLine(file, line);
  FileFailure done = TryCloseTextFile(file);
  if (done.code == 0) SeenStamp = StampOf(ConfigFileName);  // the file now is the one written
  return done;
}
