// The configuration file byte for byte: what ReadConfig takes from a file,
// what WriteConfig writes (settings 11 and 12 normalised, every line with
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
  // A save of the file as it is now, as after the editor showed it.
  static void SeenAsItIs() { SeenStamp = StampOf(ConfigFileName); }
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
      {"LF alone ends a line", lfOnly,
       {"first", "second", "third", std::string(70, 'x'), "", "", "", "", "", "", "", ""}},
      {"CR alone ends a line", "a\rb\rc\r", {"a", "b", "c", "", "", "", "", "", "", "", "", ""}},
      {"mixed ends, one end each", "a\rb\r\n\nc\n\rd",
       {"a", "b", "", "c", "", "d", "", "", "", "", "", ""}},
      {"a long LF line keeps 80, the next line follows", hundred + "\nnext\n",
       {std::string(80, 'h'), "next", "", "", "", "", "", "", "", "", "", ""}},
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

TEST_F(ConfigFile, WritesEveryLineOfTheFormatExactly) {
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
  ASSERT_EQ(WriteConfig().code, 0);
  EXPECT_EQ(ReadFile("PLIM.CFG"), ConfigBytes(settings));
  EXPECT_EQ(Settings(), settings) << "saving never changes ConfigLines";
  EXPECT_EQ(Names(), Lines{"PLIM.CFG"}) << "nothing left beside the file";
  EXPECT_EQ(settings.size() + Trailer().size(), static_cast<size_t>(kConfigFileLines));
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
    ASSERT_EQ(WriteConfig().code, 0);
    Lines written = settings;
    written[10] = c.written11;
    written[11] = c.written12;
    EXPECT_EQ(ReadFile("PLIM.CFG"), ConfigBytes(written));
    EXPECT_EQ(ConfigLines[11], c.count11);
    EXPECT_EQ(ConfigLines[12], c.path12);
  }
}

TEST_F(ConfigFile, LoadAndSaveKeepsEightyCharactersAndLeavesOnlyTheFormatsLines) {
  // An old file with a long line 3, a longer trailer and extra lines.
  Lines old = {"a", "b", std::string(100, 'h'), "d", "e", "f", "g", "h", "i", "j", "4", "P\\"};
  for (int k = 0; k < 30; ++k) old.push_back("extra " + std::to_string(k));
  WriteFile("plim.cfg", CrLf(old));
  ConfigFileName = "PLIM.CFG";
  ReadConfig();
  ASSERT_EQ(WriteConfig().code, 0);
  Lines written(old.begin(), old.begin() + 12);
  written[2] = std::string(80, 'h');
  EXPECT_EQ(ReadFile("plim.cfg"), ConfigBytes(written));
}

TEST_F(ConfigFile, SaveKeepsThePermissionsOfTheOldFile) {
  WriteFile("plim.cfg", "old\r\n");
  std::filesystem::permissions("plim.cfg", std::filesystem::perms(0640));
  ConfigFileName = "PLIM.CFG";
  SeenAsItIs();
  ASSERT_EQ(WriteConfig().code, 0);
  EXPECT_EQ(std::filesystem::status("plim.cfg").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
}

// Runs WriteConfig in a child process without root's rights (so that a
// read-only directory is read-only); the failure it came back with as
// "code: reason", "saved", or what went wrong.
std::string SaveAsOrdinaryUser() {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  std::cout.flush();
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::string result = "cannot drop root's rights";
    if (geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0)) {
      try {
        FileFailure f = WriteConfig();
        result = f.code ? std::to_string(f.code) + ": " + f.reason : "saved";
      } catch (const ProgramExit& e) {
        result = e.message;
      }
    }
    if (write(out[1], result.data(), result.size()) < 0) _exit(1);
    _exit(0);
  }
  close(out[1]);
  std::string result;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  waitpid(child, nullptr, 0);
  return result;
}

TEST_F(ConfigFile, AFailedSaveSaysWhyAndKeepsTheOldFile) {
  struct Case {
    const char* dir;
    std::filesystem::perms dirPerms, filePerms;
    const char* outcome;
  } cases[] = {
      {"rodir", std::filesystem::perms(0555), std::filesystem::perms(0644), "5: permission denied"},
      {"rofile", std::filesystem::perms(0777), std::filesystem::perms(0444), "5: the file is read-only"},
      {"locked", std::filesystem::perms(0), std::filesystem::perms(0644), "5: permission denied"},
  };
  std::filesystem::permissions(dir_, std::filesystem::perms(0755));
  const std::string oldBytes = CrLf({"old one", "old two"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    std::filesystem::create_directory(c.dir);
    std::filesystem::path file = std::filesystem::path(c.dir) / "plim.cfg";
    WriteFile(file, oldBytes);
    // The ordinary user's own: only the permissions stand in the way.
    if (geteuid() == 0) {
      ASSERT_EQ(chown(c.dir, 65534, 65534), 0);
      ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    std::filesystem::permissions(file, c.filePerms);
    std::filesystem::permissions(c.dir, c.dirPerms);
    ConfigFileName = UpperCaseStr(c.dir) + "\\PLIM.CFG";
    SetSettings(Lines(12, "new"));
    SeenAsItIs();
    EXPECT_EQ(SaveAsOrdinaryUser(), c.outcome);
    std::filesystem::permissions(c.dir, std::filesystem::perms(0755));
    EXPECT_EQ(ReadFile(file), oldBytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(c.dir), {}), 1);
    // Put right, the same save goes through.
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    EXPECT_EQ(SaveAsOrdinaryUser(), "saved");
    EXPECT_EQ(ReadFile(file), ConfigBytes({"new", "new", "new", "new", "new", "new", "new", "new",
                                           "new", "new", "1", "new\\"}));
  }
}

TEST_F(ConfigFile, SavesThatCannotBeginComeBackWithTheirReason) {
  std::filesystem::create_directory("DIR.CFG");
  struct Case {
    const char* name;
    int code;
    const char* reason;
  } cases[] = {
      {"NOWHERE\\PLIM.CFG", 3, "no such directory"},
      {"DIR.CFG", 5, "it is a directory"},
      {"*.CFG", 3, "wildcards in the name"},
      {"D:\\PLIM.CFG", 3, "no such drive"},
      {"/dev/null", 5, "not an ordinary file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigFileName = c.name;
    const FileFailure f = WriteConfig();
    EXPECT_EQ(f.code, c.code);
    EXPECT_EQ(f.reason, c.reason);
    EXPECT_EQ(CheckCreateTextFile(c.name).reason, c.reason) << "told before the save as well";
  }
  EXPECT_EQ(Names(), Lines{"DIR.CFG"});
  EXPECT_TRUE(std::filesystem::is_empty("DIR.CFG"));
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
  SeenAsItIs();
  const FileFailure f = WriteConfig();
  EXPECT_EQ(f.code, 101) << "the save on a full disk was reported as success";
  EXPECT_EQ(f.reason, "disk full");
  EXPECT_EQ(ReadFile("small/plim.cfg"), oldBytes);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator("small")) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Lines{"fill", "plim.cfg"}));
  // Room made, the save goes through.
  std::filesystem::remove("small/fill");
  EXPECT_EQ(WriteConfig().code, 0);
  Lines saved(12, std::string(55, 'n'));
  saved[10] = "1";
  saved[11] += "\\";
  EXPECT_EQ(ReadFile("small/plim.cfg"), ConfigBytes(saved));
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
