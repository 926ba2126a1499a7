// Fuzz target: configuration file bytes through ReadConfig and WriteConfig.
// Whatever the file held, the settings read are at most 80 characters, the
// file written always has every line of the format (twelve settings and the
// trailer) ended by CR LF, settings 1 to 10 are written as read, setting 11
// is a count of headers from 1 to 9 and setting 12 ends in "\"; reading the
// written file gives the same settings, and writing them again the same
// bytes.
#include "cfgedit/cfgedit.h"
#include "console/runtime.h"
#include "fuzz/fuzz_support.h"
#include "screenkit/screenkit.h"

namespace {

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  fuzz::Check(at == text.size(), "the file ends with CR LF");
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::WriteScratchFile("FUZZ.CFG", bytes);
  EditorResetState();
  ConfigFileName = "FUZZ.CFG";
  try {
    ReadConfig();
    std::vector<std::string> read = ConfigLines;
    for (int k = 1; k <= kSettingCount; ++k)
      fuzz::Check(read[k].size() <= 80, "a setting read is at most 80 characters");
    if (FileFailure f = WriteConfig(); f.code) fuzz::Broken("the save failed", f.reason);
    const std::string written = fuzz::ReadHostFile(path);
    const std::vector<std::string> lines = CrLfLines(written);
    fuzz::Check(lines.size() == static_cast<size_t>(kConfigFileLines), "every line of the format written",
                std::to_string(lines.size()));
    for (int k = 1; k <= 10; ++k) fuzz::Check(lines[k - 1] == read[k], "settings 1-10 as read");
    const int64_t headers = ParseCount(lines[10]);
    fuzz::Check(headers >= 1 && headers <= 9, "setting 11 a count from 1 to 9", lines[10]);
    fuzz::Check(!lines[11].empty() && lines[11].back() == '\\', "setting 12 ends in a backslash");
    fuzz::Check(lines[12] == std::string(64, '='), "the trailer follows the settings");

    ReadConfig();
    for (int k = 1; k <= 10; ++k)
      fuzz::Check(ConfigLines[k] == read[k], "the written file reads back the same settings");
    if (FileFailure f = WriteConfig(); f.code) fuzz::Broken("the save failed", f.reason);
    fuzz::Check(fuzz::ReadHostFile(path) == written, "writing again gives the same bytes");
  } catch (const ProgramExit& e) {
    fuzz::Broken("run-time error", e.message);
  }
  return 0;
}
