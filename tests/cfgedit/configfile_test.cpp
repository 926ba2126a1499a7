// The configuration file byte for byte: what ReadConfig takes from a file,
// what WriteConfig writes (settings 11 and 12 normalised, the 31 lines with
// CR LF), failed saves that must leave the old file in place, and the three
// text routines.
#include <sys/mount.h>
#include <sys/wait.h>

#include <cstdlib>

#include "console/runtime.h"
#include "scratch_dir.h"

namespace {

using Lines = std::vector<std::string>;

class ConfigFile : public ScratchDir {
 protected:
  // ConfigLines 1..12 as a plain list.
  static Lines Settings() { return Lines(ConfigLines.begin() + 1, ConfigLines.end()); }
  static void SetSettings(const Lines& values) {
    for (int k = 1; k <= kSettingCount; ++k) ConfigLines[k] = values[k - 1];
  }
};

TEST_F(ConfigFile, ReadsTwelveLinesByTheTextFileRules) {
  const std::string hundred(100, 'h');
  const std::string lfOnly = "first\nsecond\nthird\n" + std::string(70, 'x') + "\n";
  struct Case {
    const char* what;
    std::string bytes;
    Lines expected;
  } cases[] = {
      {"plain CR LF lines, extras ignored",
       CrLf({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"}),
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}},
      {"a 100-character line keeps 80",
       CrLf({"1", "2", hundred, "4", "5", "6", "7", "8", "9", "10", "11", "12"}),
       {"1", "2", std::string(80, 'h'), "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
      {"empty file", "", Lines(12)},
      {"Ctrl-Z first", "\x1a" + CrLf({"a", "b"}), Lines(12)},
      {"Ctrl-Z ends the data", "a\r\nb\x1a" "c\r\nd\r\n", {"a", "b", "", "", "", "", "", "", "", "", "", ""}},
      {"LF alone is ordinary", lfOnly,
       {lfOnly.substr(0, 80), "", "", "", "", "", "", "", "", "", "", ""}},
      {"CR alone ends a line, one LF skipped", "a\rb\r\n\nc\r\n",
       {"a", "b", "\nc", "", "", "", "", "", "", "", "", ""}},
      {"fewer lines, no final line end", "one\r\ntwo  ",
       {"one", "two  ", "", "", "", "", "", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("plim.cfg", c.bytes);
    EditorResetState();
    ConfigFileName = "PLIM.CFG";
    ReadConfig();
    EXPECT_EQ(Settings(), c.expected);
  }
}

TEST_F(ConfigFile, WritesTheExactThirtyOneLines) {
  ConfigFileName = "PLIM.CFG";
  const Lines settings = {"C:\\BBS\\CALLERS.TXT" + std::string(37, ' '),
                          "C:\\BBS\\STATS.BBS",
                          "",
                          "The Quiet Lantern",
                          "Ada Sample   ",
                          "255",
                          "",
                          "",
                          "Y",
                          "L",
                          "3",
                          "C:\\HDR\\"};
  SetSettings(settings);
  WriteConfig();
  EXPECT_EQ(ReadFile("PLIM.CFG"), ConfigBytes(settings));
  EXPECT_EQ(Settings(), settings) << "saving never changes ConfigLines";
  EXPECT_EQ(Names(), Lines{"PLIM.CFG"}) << "nothing left beside the file";
}

TEST_F(ConfigFile, NormalisesTheHeaderCountAndPath) {
  struct Case {
    std::string count11, path12;
    std::string written11, written12;
  } cases[] = {
      {"", "C:\\HEADERS", "1", "C:\\HEADERS\\"},
      {" ", "C:\\H\\   ", "1", "C:\\H\\"},
      {"0", "", "1", "\\"},
      {"-3", "   ", "1", "\\"},
      {"x", "C:\\X  ", "1", "C:\\X\\"},
      {"-0.4", "\\", "1", "\\"},
      {"10", "A\\\\", "9", "A\\\\"},
      {"12", "a b", "9", "a b\\"},
      {"99999999999999999999999", "", "9", "\\"},
      {"1e1", "", "9", "\\"},
      {"9.5", "", "9", "\\"},
      {"9.49", "", "9.49", "\\"},
      {"5", "", "5", "\\"},
      {"0.5", "", "0.5", "\\"},
      {"2.6", "", "2.6", "\\"},
      {"  3    ", "", "  3    ", "\\"},
      {"3x", "", "1", "\\"},
  };
  ConfigFileName = "PLIM.CFG";
  for (const auto& c : cases) {
    SCOPED_TRACE("setting 11 \"" + c.count11 + "\", setting 12 \"" + c.path12 + "\"");
    Lines settings(12, "v");
    settings[10] = c.count11;
    settings[11] = c.path12;
    SetSettings(settings);
    WriteConfig();
    Lines written = settings;
    written[10] = c.written11;
    written[11] = c.written12;
    EXPECT_EQ(ReadFile("PLIM.CFG"), ConfigBytes(written));
    EXPECT_EQ(ConfigLines[11], c.count11);
    EXPECT_EQ(ConfigLines[12], c.path12);
  }
}

TEST_F(ConfigFile, LoadAndSaveKeepsEightyCharactersAndLeavesThirtyOneLines) {
  // An old file with a long line 3, a longer trailer and extra lines.
  Lines old = {"a", "b", std::string(100, 'h'), "d", "e", "f", "g", "h", "i", "j", "4", "P\\"};
  for (int k = 0; k < 30; ++k) old.push_back("extra " + std::to_string(k));
  WriteFile("plim.cfg", CrLf(old));
  ConfigFileName = "PLIM.CFG";
  ReadConfig();
  WriteConfig();
  Lines written(old.begin(), old.begin() + 12);
  written[2] = std::string(80, 'h');
  EXPECT_EQ(ReadFile("plim.cfg"), ConfigBytes(written));
}

TEST_F(ConfigFile, SaveKeepsThePermissionsOfTheOldFile) {
  WriteFile("plim.cfg", "old\r\n");
  std::filesystem::permissions("plim.cfg", std::filesystem::perms(0640));
  ConfigFileName = "PLIM.CFG";
  WriteConfig();
  EXPECT_EQ(std::filesystem::status("plim.cfg").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
}

// Runs WriteConfig in a child process without root's rights (so that a
// read-only directory is read-only); gives the run-time error code, or -1.
int SaveAsOrdinaryUser() {
  std::cout.flush();
  pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(200);
    int code = 0;
    try {
      WriteConfig();
    } catch (const ProgramExit& e) {
      code = e.message.rfind("Runtime error ", 0) == 0 ? e.code : 199;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ConfigFile, SaveOverWhatIsReadOnlyFailsAndKeepsTheOldFile) {
  struct Case {
    const char* dir;
    std::filesystem::perms dirPerms, filePerms;
  } cases[] = {
      {"rodir", std::filesystem::perms(0555), std::filesystem::perms(0644)},
      {"rofile", std::filesystem::perms(0777), std::filesystem::perms(0444)},
  };
  std::filesystem::permissions(dir_, std::filesystem::perms(0755));
  const std::string oldBytes = CrLf({"old one", "old two"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    std::filesystem::create_directory(c.dir);
    std::filesystem::path file = std::filesystem::path(c.dir) / "plim.cfg";
    WriteFile(file, oldBytes);
    std::filesystem::permissions(file, c.filePerms);
    std::filesystem::permissions(c.dir, c.dirPerms);
    ConfigFileName = UpperCaseStr(c.dir) + "\\PLIM.CFG";
    SetSettings(Lines(12, "new"));
    EXPECT_EQ(SaveAsOrdinaryUser(), 5);
    EXPECT_EQ(ReadFile(file), oldBytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(c.dir), {}), 1);
  }
}

TEST_F(ConfigFile, SaveIntoAMissingDirectoryIsRuntimeError3) {
  ConfigFileName = "NOWHERE\\PLIM.CFG";
  try {
    WriteConfig();
    ADD_FAILURE() << "the save did not fail";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.message.rfind("Runtime error 003 at ", 0), 0u) << e.message;
  }
  EXPECT_TRUE(Names().empty());
}

TEST_F(ConfigFile, SaveOnAFullDiskFailsAndKeepsTheOldFile) {
  std::filesystem::create_directory("small");
  if (mount("tmpfs", "small", "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  const std::string oldBytes = CrLf({"old one", "old two"});
  WriteFile("small/plim.cfg", oldBytes);
  {  // fill the rest of the file system
    std::ofstream fill("small/fill", std::ios::binary);
    std::string block(512, 'f');
    for (int k = 0; k < 64 && fill; ++k) fill.write(block.data(), block.size()), fill.flush();
  }
  ConfigFileName = "SMALL\\PLIM.CFG";
  SetSettings(Lines(12, std::string(55, 'n')));
  int code = 0;
  try {
    WriteConfig();
  } catch (const ProgramExit& e) {
    code = e.code;
    EXPECT_EQ(e.message.rfind("Runtime error ", 0), 0u) << e.message;
  }
  EXPECT_NE(code, 0) << "the save on a full disk was reported as success";
  EXPECT_EQ(ReadFile("small/plim.cfg"), oldBytes);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator("small")) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Lines{"fill", "plim.cfg"}));
  umount("small");
}

TEST(ConfigText, TrimRightParseCountUpperCaseStr) {
  struct Trim { std::string in, out; } trims[] = {
      {"", ""}, {"   ", ""}, {"a b  ", "a b"}, {"a\t", "a\t"}, {"a\xff", "a\xff"}, {"  a", "  a"}};
  for (auto t : trims) {
    TrimRight(t.in);
    EXPECT_EQ(t.in, t.out);
  }
  struct Count { const char* text; int64_t n; } counts[] = {
      {"", 0}, {"  ", 0}, {"7", 7}, {"  7  ", 7}, {"2.5", 3}, {"-2.5", -3}, {"2.49", 2},
      {"+4", 4}, {"1.5e1", 15}, {"7 x", 0}, {"x", 0}, {"1e40", INT64_MAX}, {"-1e40", INT64_MIN}};
  for (const auto& c : counts) EXPECT_EQ(ParseCount(c.text), c.n) << '"' << c.text << '"';
  EXPECT_EQ(UpperCaseStr("c:\\bbs\\callers.txt"), "C:\\BBS\\CALLERS.TXT");
  EXPECT_EQ(UpperCaseStr("caf\x82 {z}"), "CAF\x82 {Z}");
}

}  // namespace
