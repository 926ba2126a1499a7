// Pictures of the PC text screen: a snapshot of the headless screen drawn the
// way a VGA draws text mode (glyphs of a PC console font in 9-pixel cells,
// line-drawing characters joined across the ninth column, the VGA's sixteen
// colours, the MDA rules in monochrome mode 7) and written as a PNG file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "console/headless.h"
#include "console/dos/replacefile.h"

namespace shot {

// A bitmap font of glyphs 8 pixels wide, arranged in code page 437 order.
struct BitmapFont {
  int height = 0;              // pixel rows of a glyph
  std::vector<uint8_t> bits;   // 256 glyphs of `height` bytes; bit 7 is the left pixel
  std::array<bool, 256> present{};  // the codes the font has a glyph for

  const uint8_t* Glyph(uint8_t code) const { return bits.data() + static_cast<size_t>(code) * height; }
  int Missing() const;  // codes without a glyph
};

// Reads a PSF console font (version 1 or 2, plain or gzip-compressed) and
// arranges its glyphs in code page 437 order: through the font's Unicode
// table when it has one, else in the font's own order. Fonts wider than 8
// pixels are refused. False with a message in `error` on failure.
bool LoadPsfFont(const std::string& path, BitmapFont& font, std::string& error);
bool ParsePsfFont(std::span<const uint8_t> data, BitmapFont& font, std::string& error);

// Gives the codes that `font` lacks the glyphs of `other`, scaled to the
// height of `font`.
void FillMissingGlyphs(BitmapFont& font, const BitmapFont& other);

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Text colour `index` (0-15) of the VGA, in PC order (1 blue, 4 red, 6 brown).
Rgb VgaColour(int index);

struct RenderOptions {
  bool blinkVisible = true;  // blinking cells in their visible phase (none blink where the
                             // screen had bright backgrounds: Snapshot::blink)
  bool cursor = false;       // draw the hardware cursor (unless it is hidden)
  bool ninthColumn = true;   // 9-pixel cells as on the VGA; 8 when false
};

// A picture whose pixels are VGA colour numbers.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // row after row, one palette index per pixel

  uint8_t Index(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  Rgb Colour(int x, int y) const { return VgaColour(Index(x, y)); }
};

// Draws the 80-column screen, or its rows firstRow..lastRow (1-based; to the
// last row when lastRow < 1): cells of (9 or 8) x font.height pixels.
Image RenderScreen(const pc::Snapshot& screen, const BitmapFont& font, const RenderOptions& options = {},
                   int firstRow = 1, int lastRow = 0);

// The zlib level of the pictures, chosen by measurement (a picture of 4427
// rows; the six sample screens): level 9 took 3.9 s and made 26.3 KB of the
// samples, 6 0.82 s and 27.7 KB, 4 0.40 s and 30.0 KB, 2 0.27 s and 36.3 KB.
// Below 4 the files grow faster than the time falls. The same input gives
// the same bytes on every run.
constexpr int kPngCompression = 4;

// Gives the palette indices of pixel row y (0-based, top to bottom), `width`
// of them; valid until the next call.
using PixelRows = std::function<const uint8_t*(int y)>;

// What a picture may take the place of: what its name held when the caller
// checked it (nothing: only a new file), and what must still hold of what
// is there when the picture goes in (read at dirFd/name).
struct ReplaceOnly {
  hostfile::EntryState checked;
  bool (*stillWanted)(int dirFd, const char* name) = nullptr;
};

// Writes a width x height picture as a 4-bit palette PNG, row after row from
// `rows`, so a tall picture is never held whole. The file is written beside
// `path` and put in its place when complete: a failed write leaves an
// existing file as it was. With `only`, it replaces only what that says,
// in one step with the check (console/dos/replacefile.h): anything else found
// at the name then stays, and the write fails saying so. False with a
// message on failure.
bool WritePngRows(int width, int height, const PixelRows& rows, const std::string& path, std::string& error,
                  const ReplaceOnly* only = nullptr, int level = kPngCompression);
bool WritePng(const Image& image, const std::string& path, std::string& error, const ReplaceOnly* only = nullptr,
              int level = kPngCompression);

// Whether the file begins with the PNG signature.
bool IsPngFile(const std::string& path);
// The same for an open file.
bool StartsAsPng(int fd);

}  // namespace shot
