// bulletin2png as a sysop runs it: a sample bulletin to a picture of its
// first pause, several pages, the 50-line screen, the whole bulletin in one
// picture, bad command lines, and the files it must never replace.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/pngscreen.h"

namespace {

const std::string kTool = std::string(BINARY_DIR) + "/bulletin2png";
const std::string kSamples = std::string(SOURCE_DIR) + "/samples/";

struct Picture {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgb;
  shot::Rgb At(int x, int y) const {
    size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
  // Whether any pixel of the 9x16 (or 9x8) cell at 1-based row, column has colour c.
  bool CellHas(int row, int col, shot::Rgb c, int cellHeight = 16) const {
    for (int y = (row - 1) * cellHeight; y < row * cellHeight; ++y)
      for (int x = (col - 1) * 9; x < col * 9; ++x)
        if (At(x, y) == c) return true;
    return false;
  }
};

// Reads pixel rows firstRow.. (to the end when count < 0) of a PNG as RGB, one
// row at a time, so a tall picture is never held whole; `p.height` is the
// whole picture's.
bool Read(const std::string& path, Picture& p, unsigned firstRow = 0, int count = -1) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_set_expand(png);  // palette to RGB
  png_set_strip_alpha(png);
  png_read_update_info(png, info);
  p.width = png_get_image_width(png, info);
  p.height = png_get_image_height(png, info);
  unsigned last = count < 0 ? p.height : std::min(p.height, firstRow + static_cast<unsigned>(count));
  std::vector<png_byte> row(png_get_rowbytes(png, info));
  p.rgb.clear();
  for (unsigned y = 0; y < last; ++y) {
    png_read_row(png, row.data(), nullptr);
    if (y >= firstRow) p.rgb.insert(p.rgb.end(), row.begin(), row.begin() + p.width * 3);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

struct ToolRun {
  int code = -1;
  std::string out, err;
};

// Runs the tool in `dir`, where its standard output and error are kept.
ToolRun RunTool(const std::string& arguments, const std::string& dir) {
  ToolRun r;
  std::string err = dir + "/.stderr", out = dir + "/.stdout";
  int status = std::system(("cd " + dir + " && " + kTool + " " + arguments + " >" + out + " 2>" + err).c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const std::string& name) {
    std::ifstream in(name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class Bulletin2Png : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "bulletin2png is not built";
    if (access("/usr/share/consolefonts/default8x16.psf.gz", R_OK) != 0)
      GTEST_SKIP() << "console-data is not installed";
    dir_ = std::string(::testing::TempDir()) + "/b2p-" + std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p " + dir_).c_str()), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) [[maybe_unused]] int rc = std::system(("rm -rf " + dir_).c_str());
  }
  std::string dir_;
};

const shot::Rgb kBlue{0x00, 0x00, 0xAA}, kWhite{0xFF, 0xFF, 0xFF}, kLightGreen{0x55, 0xFF, 0x55},
    kLightRed{0xFF, 0x55, 0x55}, kYellow{0xFF, 0xFF, 0x55};

TEST_F(Bulletin2Png, TheFirstPauseOfASampleBulletin) {
  ASSERT_EQ(RunTool(kSamples + "WELCOME.BBS " + dir_ + "/w.png", dir_).code, 0);
  Picture p;
  ASSERT_TRUE(Read(dir_ + "/w.png", p));
  ASSERT_EQ(p.width, 720u);
  ASSERT_EQ(p.height, 400u);
  // The pause prompt on row 25: [C]ontinue ... [S]top, yellow on blue.
  EXPECT_EQ(p.At(0, 24 * 16), kBlue);
  EXPECT_TRUE(p.CellHas(25, 14, kWhite));       // [
  EXPECT_TRUE(p.CellHas(25, 15, kLightGreen));  // C
  EXPECT_TRUE(p.CellHas(25, 17, kYellow));      // o
  EXPECT_TRUE(p.CellHas(25, 57, kLightRed));    // S
  EXPECT_FALSE(p.CellHas(25, 1, kYellow));      // a blank
}

TEST_F(Bulletin2Png, PagesAndTheFiftyLineScreen) {
  ASSERT_EQ(RunTool("--pages 2 " + kSamples + "LONG.BBS " + dir_ + "/long.png", dir_).code, 0);
  Picture one, two;
  ASSERT_TRUE(Read(dir_ + "/long-1.png", one));
  ASSERT_TRUE(Read(dir_ + "/long-2.png", two));
  EXPECT_NE(one.rgb, two.rgb);
  EXPECT_FALSE(Read(dir_ + "/long-3.png", one));

  ASSERT_EQ(RunTool("--rows 50 " + kSamples + "LONG.BBS " + dir_ + "/tall.png", dir_).code, 0);
  Picture tall;
  ASSERT_TRUE(Read(dir_ + "/tall.png", tall));
  EXPECT_EQ(tall.height, 400u);  // 50 rows of 8 pixels
  EXPECT_TRUE(tall.CellHas(50, 15, kLightGreen, 8));
}

// --ice: the blink bit is a bright background in the picture, never hidden
// by the blink phase, in the bulletin and in the pause prompt alike.
TEST_F(Bulletin2Png, IceColoursAreBrightBackgroundPixels) {
  WriteFile(dir_ + "/ICE.ANS", "\x1b[5;41m X \x1b[0m\r\n{PB\r\n");
  const shot::Rgb kRed{0xAA, 0x00, 0x00}, kGrey{0xAA, 0xAA, 0xAA}, kLightBlue{0x55, 0x55, 0xFF};
  ASSERT_EQ(RunTool("--ice --blink-off ICE.ANS ice.png", dir_).code, 0);
  ASSERT_EQ(RunTool("--blink-off ICE.ANS blink.png", dir_).code, 0);
  Picture ice, blink;
  ASSERT_TRUE(Read(dir_ + "/ice.png", ice));
  ASSERT_TRUE(Read(dir_ + "/blink.png", blink));
  EXPECT_EQ(ice.At(0, 0), kLightRed);
  EXPECT_TRUE(ice.CellHas(1, 2, kGrey)) << "the X is steady";
  EXPECT_EQ(ice.At(0, 24 * 16), kBlue) << "the prompt's row";
  EXPECT_TRUE(ice.CellHas(25, 35, kLightBlue)) << "\"\xAE PAUSED \xAF\" on light blue";
  EXPECT_TRUE(ice.CellHas(25, 35, kYellow));
  EXPECT_EQ(blink.At(0, 0), kRed);
  EXPECT_FALSE(blink.CellHas(1, 2, kGrey)) << "the X in its hidden phase";
  EXPECT_FALSE(blink.CellHas(25, 35, kLightBlue));
  EXPECT_EQ(RunTool("--ice --editor A.CFG a.png", dir_).code, 2);
}

TEST_F(Bulletin2Png, BadCommandLinesAreRefused) {
  for (const char* args : {"", "--rows 30 a.bbs b.png", "--frobnicate a.bbs b.png", "--whole b.png",
                           "--whole --pages 2 a.bbs b.png", "--whole --editor a.cfg b.png"})
    EXPECT_EQ(RunTool(args, dir_).code, 2) << args;
  EXPECT_EQ(RunTool(kSamples + "WELCOME.BBS /nonexistent/dir/w.png", dir_).code, 2);
  EXPECT_EQ(RunTool("--help", dir_).code, 0);
}

// --help and --version that cannot be written (a full disk) are an error
// with a message, as for the programs, never a silent success.
TEST_F(Bulletin2Png, HelpAndVersionThatCannotBeWrittenFail) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* word : {"--help", "--version"}) {
    int status = std::system(("cd " + dir_ + " && " + kTool + " " + word + " >/dev/full 2>.stderr").c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << word;
    EXPECT_NE(Slurp(dir_ + "/.stderr").find("bulletin2png: write error: "), std::string::npos) << word;
  }
}

// A picture replaces only a PNG (or an empty file); a bulletin that the
// viewer cannot open is an error, not a picture of the missing-file notice.
// Whatever is refused is left byte for byte as it was, and nothing is made.
TEST_F(Bulletin2Png, NothingButAPictureIsEverReplaced) {
  const std::string bulletin = Slurp(kSamples + "WELCOME.BBS");
  WriteFile(dir_ + "/W.BBS", bulletin);
  WriteFile(dir_ + "/notes.png", "my notes\n");
  WriteFile(dir_ + "/empty.png", "");
  WriteFile(dir_ + "/p-2.png", "not a picture");
  WriteFile(dir_ + "/unreadable.bbs", "text\r\n");
  chmod((dir_ + "/unreadable.bbs").c_str(), 0);
  ASSERT_EQ(mkdir((dir_ + "/dir.png").c_str(), 0755), 0);
  ASSERT_EQ(RunTool(kSamples + "COLORS.BBS " + dir_ + "/old.png", dir_).code, 0);
  const bool root = geteuid() == 0;  // root reads a file of mode 0
  struct Case {
    std::string args;
    int code;
    std::string message;  // part of the error on standard error
  } cases[] = {
      {"W.BBS", 2, "must end in .png"},              // the bulletin itself was the picture's name
      {"W.BBS W.txt", 2, "must end in .png"},
      {"W.BBS notes.png", 2, "not a PNG"},
      {"W.BBS dir.png", 2, "not a file"},
      {"W.BBS dir.png/.png", 2, "must end in .png"},  // ".png" is the name of no picture
      {"W.BBS W.BBS", 2, "must end in .png"},
      {"--pages 2 W.BBS p.png", 2, "p-2.png: exists and is not a PNG"},  // and p-1.png is not made
      {"nothere.bbs x.png", 2, "nothere.bbs: cannot be opened: no such file"},
      {"nodir/x.bbs x.png", 2, "no such directory"},
      {". x.png", 2, "access denied"},
      {"/dev/zero x.png", 2, "access denied"},
      {"--whole nothere.bbs x.png", 2, "cannot be opened"},
      {"unreadable.bbs x.png", root ? 0 : 2, root ? "" : "access denied"},
      {"W.BBS W.PNG", 0, ""},  // any case of .png
      {"W.BBS empty.png", 0, ""},
      {"W.BBS old.png", 0, ""},  // a picture replaced by a picture
      {"dialog.png", 0, ""},     // the options dialog, asked for without a file
  };
  for (const auto& c : cases) {
    ToolRun r = RunTool(c.args, dir_);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    if (c.code != 0) {
      EXPECT_EQ(access((dir_ + "/x.png").c_str(), F_OK), -1) << c.args;
    }
  }
  EXPECT_EQ(Slurp(dir_ + "/W.BBS"), bulletin);
  EXPECT_EQ(Slurp(dir_ + "/notes.png"), "my notes\n");
  EXPECT_EQ(Slurp(dir_ + "/p-2.png"), "not a picture");
  EXPECT_EQ(access((dir_ + "/p-1.png").c_str(), F_OK), -1);
  EXPECT_EQ(access((dir_ + "/dir.png/.png").c_str(), F_OK), -1);
  Picture p;
  for (const char* made : {"W.PNG", "empty.png", "old.png", "dialog.png"})
    EXPECT_TRUE(Read(dir_ + "/" + made, p) && p.width == 720 && p.height == 400) << made;
}

// Lines "Line 00001" ... each in its own brace colour (1-F in turn).
std::string NumberedBulletin(int lines) {
  std::string text;
  char line[32];
  for (int k = 1; k <= lines; ++k) {
    std::snprintf(line, sizeof line, "{C%XLine %05d\r\n", k % 15 + 1, k);
    text += line;
  }
  return text;
}

// Whether text row `row` of the picture shows `text` in colour `attr` on black
// from column 1, and nothing else: the row drawn on its own with the 16-pixel
// PC font, pixel for pixel.
::testing::AssertionResult RowShows(const std::string& path, int row, const std::string& text, uint8_t attr) {
  shot::BitmapFont font;
  std::string error;
  if (!shot::LoadPsfFont("/usr/share/consolefonts/default8x16.psf.gz", font, error))
    return ::testing::AssertionFailure() << error;
  pc::Snapshot expected;
  expected.rows = 1;
  expected.cells.assign(pc::kColumns * 2, 0);
  for (int c = 0; c < pc::kColumns; ++c) {
    expected.cells[c * 2] = c < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[c]) : ' ';
    expected.cells[c * 2 + 1] = attr;
  }
  shot::Image want = shot::RenderScreen(expected, font);
  Picture p;
  if (!Read(path, p, static_cast<unsigned>(row - 1) * 16, 16)) return ::testing::AssertionFailure() << "unreadable";
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < want.width; ++x)
      if (!(p.At(x, y) == want.Colour(x, y)))
        return ::testing::AssertionFailure() << "row " << row << " differs at pixel " << x << "," << y;
  return ::testing::AssertionSuccess();
}

// The whole bulletin: every row that scrolled off the top in order, then the
// last screen (whose bottom row is the cursor's empty one); 8-pixel rows on
// the 50-line screen; and no more than 10000 rows, said in the log line.
TEST_F(Bulletin2Png, TheWholeBulletinInOnePicture) {
  WriteFile(dir_ + "/N.BBS", NumberedBulletin(60));
  ToolRun r = RunTool("--whole N.BBS whole.png", dir_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "bulletin2png: whole.png: 61 rows, 720x976 pixels\n");
  Picture p;
  ASSERT_TRUE(Read(dir_ + "/whole.png", p, 0, 0));
  EXPECT_EQ(p.height, 61u * 16);
  char line[16];
  for (int k = 1; k <= 60; ++k) {
    std::snprintf(line, sizeof line, "Line %05d", k);
    EXPECT_TRUE(RowShows(dir_ + "/whole.png", k, line, static_cast<uint8_t>(k % 15 + 1)));
  }
  EXPECT_TRUE(RowShows(dir_ + "/whole.png", 61, "", 0x07));
  ASSERT_EQ(RunTool("--whole N.BBS again.png", dir_).code, 0);
  EXPECT_EQ(Slurp(dir_ + "/again.png"), Slurp(dir_ + "/whole.png"));  // the same bytes every run

  ASSERT_EQ(RunTool("--whole --rows 50 N.BBS tall.png", dir_).code, 0);
  ASSERT_TRUE(Read(dir_ + "/tall.png", p, 0, 0));
  EXPECT_EQ(p.height, 61u * 8);

  WriteFile(dir_ + "/CAP.BBS", NumberedBulletin(10100));
  r = RunTool("--whole CAP.BBS cap.png", dir_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("10000 rows, 720x160000 pixels, cut at 10000 rows"), std::string::npos) << r.out;
  EXPECT_TRUE(RowShows(dir_ + "/cap.png", 10000, "Line 10000", 10000 % 15 + 1));
}

// A bulletin under a background colour with a "{PB" pause in it, whole: the
// rows scrolled in before and after the pause keep the colour the codes set
// (the blanked prompt row leaves one row half black, and that row only).
TEST_F(Bulletin2Png, TheWholeBulletinUnderABackgroundColourKeepsItPastAPause) {
  std::string text = "{G1{CE";
  char line[32];
  for (int k = 1; k <= 60; ++k) {
    std::snprintf(line, sizeof line, k == 31 ? "{PB\r\n" : "Line %05d\r\n", k);
    text += line;
  }
  WriteFile(dir_ + "/G.BBS", text);
  ToolRun r = RunTool("--whole G.BBS g.png", dir_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(RowShows(dir_ + "/g.png", 30, "Line 00030", 0x1E));
  EXPECT_FALSE(RowShows(dir_ + "/g.png", 31, "Line 00032", 0x1E));  // written over the blanked prompt
  for (int k = 33; k <= 60; ++k) {
    std::snprintf(line, sizeof line, "Line %05d", k);
    EXPECT_TRUE(RowShows(dir_ + "/g.png", k - 1, line, 0x1E)) << k;
  }
}

// The tool started in `dir` with its output thrown away; its process id.
pid_t StartTool(const std::vector<std::string>& args, const std::string& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(open((dir + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kTool.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// The names in `dir` that begin with `prefix`.
std::vector<std::string> NamesFrom(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// Waits (up to 20 s) until the picture's new file is being written beside
// `out`; false when the run ended first.
bool WritingPicture(pid_t pid, const std::string& dir, const std::string& out) {
  for (int i = 0; i < 200000; ++i) {
    if (!NamesFrom(dir, "." + out + ".").empty()) return true;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    usleep(100);
  }
  return false;
}

// Another program writes a text file at the picture's name while the
// picture is made (as a user measured: a text written 0.15 s into a long
// run): the text stays, the run says why, and nothing is left beside it.
// Either way the text comes: a new name, a PNG written over in place, a
// PNG renamed over.
TEST_F(Bulletin2Png, ATextFileWrittenAtTheNameMeanwhileStays) {
  WriteFile(dir_ + "/BIG.BBS", NumberedBulletin(10100));
  ASSERT_EQ(RunTool(kSamples + "WELCOME.BBS " + dir_ + "/old.png", dir_).code, 0);
  const std::string picture = Slurp(dir_ + "/old.png");
  struct Case {
    const char* what;
    bool pngBefore;
    bool byRename;
  } cases[] = {{"a new name", false, false}, {"a PNG written over", true, false}, {"a PNG renamed over", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink((dir_ + "/race.png").c_str());
    if (c.pngBefore) WriteFile(dir_ + "/race.png", picture);
    const pid_t pid = StartTool({"--whole", "BIG.BBS", "race.png"}, dir_);
    ASSERT_TRUE(WritingPicture(pid, dir_, "race.png"));
    if (c.byRename) {
      WriteFile(dir_ + "/text.tmp", "my notes\n");
      ASSERT_EQ(rename((dir_ + "/text.tmp").c_str(), (dir_ + "/race.png").c_str()), 0);
    } else {
      WriteFile(dir_ + "/race.png", "my notes\n");
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(Slurp(dir_ + "/race.png"), "my notes\n");
    EXPECT_NE(Slurp(dir_ + "/.stderr").find("race.png: changed by another program while the picture was made; "
                                            "left as it is"),
              std::string::npos)
        << Slurp(dir_ + "/.stderr");
    EXPECT_TRUE(NamesFrom(dir_, ".race.png.").empty());
  }
}

// A run ended by SIGTERM, SIGHUP or SIGINT while the picture is written
// leaves nothing beside it; one killed (SIGKILL) leaves its new file, which
// the next picture of the same name removes, and no other.
TEST_F(Bulletin2Png, ARunEndedWhileThePictureIsWrittenLeavesNothingForGood) {
  WriteFile(dir_ + "/BIG.BBS", NumberedBulletin(10100));
  for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(signo));
    const pid_t pid = StartTool({"--whole", "BIG.BBS", "big.png"}, dir_);
    ASSERT_TRUE(WritingPicture(pid, dir_, "big.png"));
    kill(pid, signo);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo) << status;
    EXPECT_EQ(NamesFrom(dir_, ".big.png.").size(), signo == SIGKILL ? 1u : 0u);
    EXPECT_EQ(access((dir_ + "/big.png").c_str(), F_OK), -1);
  }
  WriteFile(dir_ + "/.other.png.Abc123", "a neighbour's");
  ASSERT_EQ(RunTool(kSamples + "WELCOME.BBS big.png", dir_).code, 0);
  EXPECT_TRUE(NamesFrom(dir_, ".big.png.").empty()) << "the killed run's file is removed";
  EXPECT_EQ(Slurp(dir_ + "/.other.png.Abc123"), "a neighbour's");
}

// A picture's name as long as the file system takes (251 bytes and .png):
// its new file's name fits too. A bulletin's name longer than the viewer
// holds is refused, not cut into the name of another file (here ST).
TEST_F(Bulletin2Png, LongNames) {
  const std::string name = std::string(251, 'p') + ".png";
  ToolRun r = RunTool(kSamples + "WELCOME.BBS " + name, dir_);
  EXPECT_EQ(r.code, 0) << r.err;
  Picture p;
  EXPECT_TRUE(Read(dir_ + "/" + name, p) && p.width == 720);

  const std::string deep = std::string(120, 'd') + "/" + std::string(131, 'e');
  ASSERT_EQ(std::system(("mkdir -p " + dir_ + "/" + deep).c_str()), 0);
  WriteFile(dir_ + "/" + deep + "/ST", "another file\r\n");
  WriteFile(dir_ + "/" + deep + "/STATS.BBS", "the file named\r\n");
  const std::string bulletin = deep + "/STATS.BBS";
  ASSERT_EQ((deep + "/ST").size(), 255u);
  r = RunTool(bulletin + " x.png", dir_);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "bulletin2png: " + bulletin + ": name too long (more than 255 characters)\n");
  EXPECT_EQ(access((dir_ + "/x.png").c_str(), F_OK), -1);
}

}  // namespace
