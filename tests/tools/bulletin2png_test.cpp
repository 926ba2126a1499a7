// bulletin2png as a sysop runs it: a sample bulletin to a picture of its
// first pause, several pages, the 50-line screen, and bad command lines.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

bool Read(const std::string& path, Picture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  p.width = image.width;
  p.height = image.height;
  return png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) != 0;
}

int RunTool(const std::string& arguments) {
  int status = std::system((kTool + " " + arguments + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  ASSERT_EQ(RunTool(kSamples + "WELCOME.BBS " + dir_ + "/w.png"), 0);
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
  ASSERT_EQ(RunTool("--pages 2 " + kSamples + "LONG.BBS " + dir_ + "/long.png"), 0);
  Picture one, two;
  ASSERT_TRUE(Read(dir_ + "/long-1.png", one));
  ASSERT_TRUE(Read(dir_ + "/long-2.png", two));
  EXPECT_NE(one.rgb, two.rgb);
  EXPECT_FALSE(Read(dir_ + "/long-3.png", one));

  ASSERT_EQ(RunTool("--rows 50 " + kSamples + "LONG.BBS " + dir_ + "/tall.png"), 0);
  Picture tall;
  ASSERT_TRUE(Read(dir_ + "/tall.png", tall));
  EXPECT_EQ(tall.height, 400u);  // 50 rows of 8 pixels
  EXPECT_TRUE(tall.CellHas(50, 15, kLightGreen, 8));
}

TEST_F(Bulletin2Png, BadCommandLinesAreRefused) {
  EXPECT_EQ(RunTool(""), 2);
  EXPECT_EQ(RunTool("--rows 30 a.bbs b.png"), 2);
  EXPECT_EQ(RunTool("--frobnicate a.bbs b.png"), 2);
  EXPECT_EQ(RunTool(kSamples + "WELCOME.BBS /nonexistent/dir/w.png"), 2);
  EXPECT_EQ(RunTool("--help >/dev/null"), 0);
}

}  // namespace
