// The screen pictures: PSF fonts (both versions, Unicode tables, gzip, bad
// files), glyph scaling, the drawing of cells (colours, the ninth column,
// blink, monochrome, cursor) and the PNG written.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/pngscreen.h"

namespace {

void Put32(std::vector<uint8_t>& d, uint32_t v) {
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A PSF2 font of 4 glyphs, 8x4, with a Unicode table:
// glyph 1 is "A" and the smiling face U+263A, glyph 2 a full block, glyph 3
// U+25B6 (the triangle some fonts give for code 0x10).
std::vector<uint8_t> Psf2Font(uint32_t width = 8) {
  std::vector<uint8_t> d;
  Put32(d, 0x864AB572);
  Put32(d, 0);
  Put32(d, 32);
  Put32(d, 1);  // has a Unicode table
  Put32(d, 4);
  Put32(d, 4 * ((width + 7) / 8));
  Put32(d, 4);
  Put32(d, width);
  const uint8_t glyphs[4][4] = {{0, 0, 0, 0}, {0x18, 0x24, 0x7E, 0x81}, {0xFF, 0xFF, 0xFF, 0xFF}, {0x80, 0xC0, 0xE0, 0xF0}};
  for (auto& g : glyphs)
    for (uint8_t row : g)
      for (uint32_t b = 0; b < (width + 7) / 8; ++b) d.push_back(b == 0 ? row : 0);
  auto entry = [&](std::initializer_list<uint8_t> utf8) {
    d.insert(d.end(), utf8);
    d.push_back(0xFF);
  };
  entry({' '});
  entry({'A', 0xE2, 0x98, 0xBA, 0xFE, 'A', 'B'});  // "A", U+263A, then a sequence
  entry({0xE2, 0x96, 0x88});                        // U+2588 full block
  entry({0xE2, 0x96, 0xB6});                        // U+25B6
  return d;
}

std::string TempPath(const char* name) {
  return std::string(::testing::TempDir()) + "/" + name + "-" + std::to_string(::getpid());
}

TEST(PsfFont, UnicodeTableArrangesTheGlyphsInCodePage437Order) {
  auto data = Psf2Font();
  shot::BitmapFont font;
  std::string error;
  ASSERT_TRUE(shot::ParsePsfFont(data, font, error)) << error;
  EXPECT_EQ(font.height, 4);
  EXPECT_EQ(font.Glyph('A')[1], 0x24);
  EXPECT_EQ(font.Glyph(0x01)[2], 0x7E);  // the smiling face shares the glyph
  EXPECT_EQ(font.Glyph(0xDB)[0], 0xFF);  // full block
  EXPECT_EQ(font.Glyph(0x10)[3], 0xF0);  // through its other Unicode character
  EXPECT_FALSE(font.present['B']);       // only inside a sequence
  EXPECT_TRUE(font.present[0x00] && font.present[0xFF]);
  EXPECT_EQ(font.Glyph(0xFF)[0], 0);
  EXPECT_EQ(font.Missing(), 256 - 7);    // 0x00, 0x20, 0xFF, A, 0x01, 0xDB, 0x10
}

TEST(PsfFont, Version1WithoutTableKeepsItsOwnOrderAndReadsGzip) {
  std::vector<uint8_t> d = {0x36, 0x04, 0x00, 2};
  for (int g = 0; g < 256; ++g) {
    d.push_back(static_cast<uint8_t>(g));
    d.push_back(static_cast<uint8_t>(~g));
  }
  std::string path = TempPath("font.psf.gz");
  gzFile out = gzopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  gzwrite(out, d.data(), static_cast<unsigned>(d.size()));
  gzclose(out);
  shot::BitmapFont font;
  std::string error;
  ASSERT_TRUE(shot::LoadPsfFont(path, font, error)) << error;
  EXPECT_EQ(font.height, 2);
  EXPECT_EQ(font.Glyph(0xC4)[0], 0xC4);
  EXPECT_EQ(font.Glyph(0xC4)[1], 0x3B);
  EXPECT_EQ(font.Glyph(0x20)[1], 0);  // blank whatever the font holds
  EXPECT_EQ(font.Missing(), 0);
  std::remove(path.c_str());
}

TEST(PsfFont, BadFilesAreRefusedWithAReason) {
  shot::BitmapFont font;
  std::string error;
  auto wide = Psf2Font(9);
  EXPECT_FALSE(shot::ParsePsfFont(wide, font, error));
  EXPECT_NE(error.find("wider"), std::string::npos);
  auto cut = Psf2Font();
  cut.resize(40);
  EXPECT_FALSE(shot::ParsePsfFont(cut, font, error));
  EXPECT_EQ(error, "truncated font");
  std::vector<uint8_t> junk(64, 'x');
  EXPECT_FALSE(shot::ParsePsfFont(junk, font, error));
  EXPECT_EQ(error, "not a PSF font");
  EXPECT_FALSE(shot::LoadPsfFont("/nonexistent/font.psf", font, error));
  EXPECT_NE(error.find("/nonexistent/font.psf"), std::string::npos);
}

TEST(PsfFont, MissingGlyphsComeFromAnotherFontScaled) {
  shot::BitmapFont small, big;
  small.height = 2;
  small.bits.assign(256 * 2, 0);
  small.present['A'] = true;
  small.bits['A' * 2] = 0x11;
  big.height = 4;
  big.bits.assign(256 * 4, 0);
  big.present['A'] = big.present['B'] = true;
  const uint8_t b[4] = {0x80, 0x01, 0x0F, 0xF0};
  for (int y = 0; y < 4; ++y) big.bits['B' * 4 + y] = b[y];
  shot::FillMissingGlyphs(small, big);
  EXPECT_EQ(small.Glyph('A')[0], 0x11);  // its own glyph stays
  EXPECT_EQ(small.Glyph('B')[0], 0x81);  // rows 0-1 joined
  EXPECT_EQ(small.Glyph('B')[1], 0xFF);  // rows 2-3 joined
  EXPECT_TRUE(small.present['B']);
  EXPECT_FALSE(small.present['C']);
}

// A font whose glyph for every code is the code itself on each row.
shot::BitmapFont CodeFont(int height) {
  shot::BitmapFont f;
  f.height = height;
  for (int c = 0; c < 256; ++c)
    for (int y = 0; y < height; ++y) f.bits.push_back(static_cast<uint8_t>(c));
  f.present.fill(true);
  return f;
}

pc::Snapshot Screen(int mode = 3) {
  pc::Snapshot s;
  s.rows = 25;
  s.mode = mode;
  s.cells.assign(25 * 80 * 2, 0);
  for (size_t i = 0; i < s.cells.size(); i += 2) s.cells[i] = ' ', s.cells[i + 1] = 0x07;
  s.cursorStart = 0x20;  // hidden
  return s;
}

void Set(pc::Snapshot& s, int row, int col, uint8_t ch, uint8_t attr) {
  size_t at = ((row - 1) * 80 + (col - 1)) * 2;
  s.cells[at] = ch;
  s.cells[at + 1] = attr;
}

TEST(RenderScreen, CellsInTheVgaColoursWithTheNinthColumn) {
  auto s = Screen();
  Set(s, 1, 1, 0x81, 0x1E);  // bits 1000 0001: yellow on blue
  Set(s, 1, 2, 0xC1, 0x4F);  // line drawing: the ninth pixel repeats the eighth
  Set(s, 2, 1, 0xFF, 0xF0);  // blink bit: not a bright background
  auto font = CodeFont(16);
  shot::Image img = shot::RenderScreen(s, font);
  ASSERT_EQ(img.width, 720);
  ASSERT_EQ(img.height, 400);
  const shot::Rgb yellow{0xFF, 0xFF, 0x55}, blue{0x00, 0x00, 0xAA}, white{0xFF, 0xFF, 0xFF},
      red{0xAA, 0x00, 0x00}, grey{0xAA, 0xAA, 0xAA}, black{0, 0, 0}, brown{0xAA, 0x55, 0x00};
  EXPECT_EQ(shot::VgaColour(6), brown);
  EXPECT_EQ(img.Colour(0, 0), yellow);
  EXPECT_EQ(img.Colour(1, 5), blue);
  EXPECT_EQ(img.Colour(7, 15), yellow);
  EXPECT_EQ(img.Colour(8, 0), blue);    // ninth column of a letter: background
  EXPECT_EQ(img.Colour(9, 0), white);   // second cell starts at x 9
  EXPECT_EQ(img.Colour(11, 0), red);
  EXPECT_EQ(img.Colour(16, 0), white);  // 0xC1 ends in a set bit ...
  EXPECT_EQ(img.Colour(17, 0), white);  // ... which the ninth column repeats
  EXPECT_EQ(img.Colour(0, 16), black);  // blinking black on grey, visible phase
  EXPECT_EQ(img.Colour(0, 16 + 3), black);
  Set(s, 2, 1, 0x00, 0xF0);
  EXPECT_EQ(shot::RenderScreen(s, font).Colour(0, 16), grey);

  Set(s, 3, 1, 0xFF, 0x9E);
  EXPECT_EQ(shot::RenderScreen(s, font).Colour(0, 32), yellow);
  shot::RenderOptions off;
  off.blinkVisible = false;
  EXPECT_EQ(shot::RenderScreen(s, font, off).Colour(0, 32), blue);
  // Bit 7 as a bright background (iCE colours): no blink phase, light blue.
  Set(s, 3, 2, ' ', 0x9E);
  s.blink = false;
  EXPECT_EQ(shot::RenderScreen(s, font, off).Colour(0, 32), yellow) << "steady";
  EXPECT_EQ(shot::RenderScreen(s, font).Colour(9, 32), (shot::Rgb{0x55, 0x55, 0xFF}));
  EXPECT_EQ(shot::RenderScreen(s, font).Colour(11, 0), red) << "bit 7 clear: as before";
  s.blink = true;
  shot::RenderOptions narrow;
  narrow.ninthColumn = false;
  EXPECT_EQ(shot::RenderScreen(s, font, narrow).width, 640);
}

TEST(RenderScreen, MonochromeFollowsTheMdaRulesAndTheCursorIsScaled) {
  auto s = Screen(7);
  Set(s, 1, 1, 0x81, 0x70);  // reverse
  Set(s, 1, 2, 0x00, 0x01);  // underline
  Set(s, 1, 3, 0xFF, 0x00);  // not shown
  Set(s, 1, 4, 0x80, 0x0F);  // intense
  auto font = CodeFont(14);
  shot::Image img = shot::RenderScreen(s, font);
  const shot::Rgb grey{0xAA, 0xAA, 0xAA}, black{0, 0, 0}, white{0xFF, 0xFF, 0xFF};
  EXPECT_EQ(img.Colour(0, 0), black);
  EXPECT_EQ(img.Colour(1, 0), grey);
  EXPECT_EQ(img.Colour(9, 12), black);
  EXPECT_EQ(img.Colour(9, 13), grey);  // the bottom row is the underline
  EXPECT_EQ(img.Colour(17, 13), grey);
  EXPECT_EQ(img.Colour(18, 5), black);
  EXPECT_EQ(img.Colour(27, 5), white);

  auto c = Screen();
  c.cursorRow = 2, c.cursorColumn = 3, c.cursorStart = 6, c.cursorEnd = 7;
  auto font16 = CodeFont(16);
  shot::RenderOptions withCursor;
  withCursor.cursor = true;
  shot::Image shown = shot::RenderScreen(c, font16, withCursor);
  EXPECT_EQ(shown.Colour(18, 16 + 11), black);
  EXPECT_EQ(shown.Colour(18, 16 + 12), grey);
  EXPECT_EQ(shown.Colour(26, 16 + 15), grey);
  EXPECT_EQ(shot::RenderScreen(c, font16).Colour(18, 16 + 12), black);  // only when asked
  c.cursorStart = 0x26;  // hidden
  EXPECT_EQ(shot::RenderScreen(c, font16, withCursor).Colour(18, 16 + 12), black);
}

TEST(WritePng, ThePictureReadsBackPixelForPixel) {
  auto s = Screen();
  for (int c = 1; c <= 16; ++c) Set(s, 1, c, 0xDB, static_cast<uint8_t>(c - 1));
  auto font = CodeFont(16);
  shot::Image img = shot::RenderScreen(s, font);
  std::string path = TempPath("screen.png"), error;
  ASSERT_TRUE(shot::WritePng(img, path, error)) << error;

  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
  read.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(read.width, 720u);
  ASSERT_EQ(read.height, 400u);
  for (int y : {0, 7, 399})
    for (int x : {0, 1, 8, 9, 100, 143, 144, 719}) {
      size_t at = (static_cast<size_t>(y) * 720 + x) * 3;
      shot::Rgb want = img.Colour(x, y);
      EXPECT_EQ((shot::Rgb{rgb[at], rgb[at + 1], rgb[at + 2]}), want) << x << "," << y;
    }
  std::remove(path.c_str());
  EXPECT_FALSE(shot::WritePng(img, "/nonexistent/dir/x.png", error));
  EXPECT_NE(error.find("/nonexistent/dir/x.png"), std::string::npos);
}

TEST(PsfFont, TheDebianPcFontHasEveryCodePage437Glyph) {
  shot::BitmapFont font;
  std::string error;
  if (!shot::LoadPsfFont("/usr/share/consolefonts/default8x16.psf.gz", font, error))
    GTEST_SKIP() << "console-data is not installed: " << error;
  EXPECT_EQ(font.height, 16);
  EXPECT_EQ(font.Missing(), 0);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(font.Glyph(0xDB)[y], 0xFF);  // full block
  int lit = 0;
  for (int y = 0; y < 16; ++y) lit += font.Glyph('A')[y] != 0;
  EXPECT_GT(lit, 5);
  EXPECT_NE(std::vector<uint8_t>(font.Glyph(0x01), font.Glyph(0x01) + 16),
            std::vector<uint8_t>(font.Glyph(0x02), font.Glyph(0x02) + 16));
}

}  // namespace
