// A scratch directory that is the current directory for one test, and
// whole-file helpers for the bytes the configuration editor reads and writes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cfgedit/cfgedit.h"

// Runs each test in its own fresh directory with the editor's state reset, then goes back to the
// old directory and deletes the fresh one. WriteFile and ReadFile move bytes untranslated, so line
// endings can be compared exactly. ConfigBytes builds an expected file by adding Trailer to the
// settings and passing both through CrLf.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before anything can fail, because TearDown runs even when the assertion below stops
    // SetUp.
    old_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "cfgedit-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so pattern holds the real name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    EditorResetState();
  }
  void TearDown() override {
    // Leave the directory first, so the process does not stay in a deleted one.
    std::filesystem::current_path(old_);
    std::error_code ec;
    // A test may have taken away write permission, which would block the removal; ec keeps a
    // cleanup error from throwing.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  // A file that cannot be opened reads as "", just like an empty one.
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The names in the directory, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path old_, dir_;
};

// The lines joined with CR LF after each.
inline std::string CrLf(const std::vector<std::string>& lines) {
  // The last line is ended too: {"A", "B"} gives "A\r\nB\r\n", and no lines give "".
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The 19 trailer lines every save writes after the twelve settings.
inline std::vector<std::string> Trailer() {
  const std::string rule(64, '=');
  return {rule,
          "Line by line description of .CFG file",
          rule,
          "Line 1...: Log file (Path\\Filename for CALLERS.TXT)",
          "Line 2...: Output file (Path\\Filename for {Color output file)",
          "Line 3...: RIP Output file (Path\\Filename for RIP output file)",
          "Line 4...: BBS Name",
          "Line 5...: SysOps Full Name",
          "Line 6...: Security Level to exclude from bulletin (1)",
          "Line 7...: Security Level to exclude from bulletin (2)",
          "Line 8...: Security Level to exclude from bulletin (3)",
          "Line 9...: Display Security Level (Y) or (N) Dont",
          "Line 10..: Display time in (L)ong or (S)hort format",
          "Line 11..: Number of external header files",
          "Line 12..: Path to external header files",
          rule,
          "      PlimStats caller log statistics, by Glimmerow/Dresmarkline",
          "        Lantern Hollow BBS  (555) 010-2400  300/1200/2400/9600/14400/28800 bps",
          rule};
}

// The whole file for twelve settings as written.
inline std::string ConfigBytes(const std::vector<std::string>& settings) {
  // Twelve settings make 12 + 19 = 31 lines; the count is not checked.
  std::vector<std::string> lines = settings;
  for (const auto& line : Trailer()) lines.push_back(line);
  return CrLf(lines);
}
