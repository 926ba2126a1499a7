// The screen as a picture: PSF font loading, text-mode drawing and PNG output.
#include "tools/pngscreen.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "console/quoting.h"
#include "console/terminal/glyphs.h"
#include "console/terminal/palette.h"

namespace shot {

Rgb VgaColour(int index) {
  uint32_t rgb = kVgaRgb[index & 15];
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
}

int BitmapFont::Missing() const {
  int n = 0;
  for (bool p : present) n += p ? 0 : 1;
  return n;
}

namespace {

uint32_t Le32(std::span<const uint8_t> d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// Other Unicode characters that fonts use for a code page 437 glyph.
char32_t Alternative(uint8_t code) {
  switch (code) {
    case 0x10: return 0x25B6;  // black right-pointing triangle
    case 0x11: return 0x25C0;  // black left-pointing triangle
    case 0xE1: return 0x03B2;  // beta for sharp s
    case 0xE6: return 0x03BC;  // mu for micro sign
    case 0xEE: return 0x2208;  // element of for epsilon
    case 0xF9: return 0x00B7;  // middle dot for bullet operator
    case 0xFA: return 0x2219;
    default: return 0;
  }
}

struct RawFont {
  int count = 0, height = 0, width = 0, rowBytes = 1;
  size_t glyphsAt = 0;
  std::map<char32_t, int> unicode;  // character -> glyph
};

bool ParseHeader(std::span<const uint8_t> d, RawFont& f, std::string& error) {
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {  // PSF version 1
    uint8_t mode = d[2];
    f.count = mode & 1 ? 512 : 256;
    f.height = d[3];
    f.width = 8;
    f.glyphsAt = 4;
    size_t at = f.glyphsAt + static_cast<size_t>(f.count) * f.height;
    if (at > d.size()) return error = "truncated font", false;
    if (mode & 6) {
      for (int g = 0; g < f.count && at + 1 < d.size(); ++g) {
        bool sequence = false;
        while (at + 1 < d.size()) {
          uint16_t u = static_cast<uint16_t>(d[at] | d[at + 1] << 8);
          at += 2;
          if (u == 0xFFFF) break;
          if (u == 0xFFFE) sequence = true;
          else if (!sequence) f.unicode.emplace(u, g);
        }
      }
    }
    return true;
  }
  if (d.size() >= 32 && Le32(d, 0) == 0x864AB572) {  // PSF version 2
    uint32_t headerSize = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16);
    uint32_t charSize = Le32(d, 20), height = Le32(d, 24), width = Le32(d, 28);
    if (width == 0 || height == 0 || height > 64 || count == 0 || count > 65536)
      return error = "unusable font header", false;
    if (width > 8) return error = "glyphs wider than 8 pixels are not supported", false;
    f.count = static_cast<int>(count);
    f.height = static_cast<int>(height);
    f.width = static_cast<int>(width);
    f.rowBytes = static_cast<int>((width + 7) / 8);
    if (charSize != static_cast<uint32_t>(f.rowBytes) * height) return error = "unusable font header", false;
    f.glyphsAt = headerSize;
    size_t at = f.glyphsAt + static_cast<size_t>(count) * charSize;
    if (at > d.size()) return error = "truncated font", false;
    if (flags & 1) {
      for (int g = 0; g < f.count && at < d.size(); ++g) {
        bool sequence = false;
        while (at < d.size()) {
          if (d[at] == 0xFF) { ++at; break; }
          if (d[at] == 0xFE) { sequence = true; ++at; continue; }
          char32_t ch = 0xFFFD;  // for a byte that is no UTF-8
          const size_t n = Utf8CharAt({reinterpret_cast<const char*>(d.data()), d.size()}, at, ch);
          at += n > 0 ? n : 1;
          if (!sequence) f.unicode.emplace(ch, g);
        }
      }
    }
    return true;
  }
  error = "not a PSF font";
  return false;
}

}  // namespace

bool ParsePsfFont(std::span<const uint8_t> data, BitmapFont& font, std::string& error) {
  RawFont raw;
  if (!ParseHeader(data, raw, error)) return false;
  font = {};
  font.height = raw.height;
  font.bits.assign(static_cast<size_t>(256) * raw.height, 0);
  auto copy = [&](int code, int glyph) {
    const uint8_t* src = data.data() + raw.glyphsAt + static_cast<size_t>(glyph) * raw.height * raw.rowBytes;
    for (int y = 0; y < raw.height; ++y) font.bits[static_cast<size_t>(code) * raw.height + y] = src[y * raw.rowBytes];
    font.present[code] = true;
  };
  for (int code = 0; code < 256; ++code) {
    if (code == 0 || code == 0x20 || code == 0xFF) {  // always blank
      font.present[code] = true;
      continue;
    }
    if (raw.unicode.empty()) {
      if (code < raw.count) copy(code, code);
      continue;
    }
    for (char32_t ch : {pc::term::Cp437ToUnicode(static_cast<uint8_t>(code)), Alternative(static_cast<uint8_t>(code))}) {
      auto it = ch ? raw.unicode.find(ch) : raw.unicode.end();
      if (it != raw.unicode.end()) {
        copy(code, it->second);
        break;
      }
    }
  }
  return true;
}

bool LoadPsfFont(const std::string& path, BitmapFont& font, std::string& error) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return error = QuotedForTerminal(path) + ": " + std::strerror(errno), false;
  std::vector<uint8_t> data;
  uint8_t buf[16384];
  int n;
  while ((n = gzread(in, buf, sizeof buf)) > 0) {
    data.insert(data.end(), buf, buf + n);
    if (data.size() > (8u << 20)) break;  // no console font is this large
  }
  bool readError = n < 0;
  gzclose(in);
  if (readError) return error = QuotedForTerminal(path) + ": read error", false;
  if (!ParsePsfFont(data, font, error)) return error = QuotedForTerminal(path) + ": " + error, false;
  return true;
}

void FillMissingGlyphs(BitmapFont& font, const BitmapFont& other) {
  if (font.height <= 0 || other.height <= 0) return;
  for (int code = 0; code < 256; ++code) {
    if (font.present[code] || !other.present[code]) continue;
    const uint8_t* src = other.Glyph(static_cast<uint8_t>(code));
    for (int y = 0; y < font.height; ++y) {
      int from = y * other.height / font.height;
      int to = std::max(from + 1, (y + 1) * other.height / font.height);
      uint8_t row = 0;
      for (int s = from; s < to && s < other.height; ++s) row |= src[s];
      font.bits[static_cast<size_t>(code) * font.height + y] = row;
    }
    font.present[code] = true;
  }
}

namespace {

struct CellLook {
  uint8_t fg = 7, bg = 0;
  bool underline = false;
  bool visible = true;  // the glyph is drawn
};

// `blinkMode`: what bit 7 does on this screen (it blinks, or selects a
// bright background; in mode 7 it then only stops blinking).
CellLook Look(uint8_t attr, bool monochrome, bool blinkMode, bool blinkVisible) {
  CellLook l;
  const bool blink = pc::BlinksUnder(attr, blinkMode);
  if (!monochrome) {
    l.fg = attr & 0x0F;
    l.bg = static_cast<uint8_t>(pc::BackgroundOf(attr, blinkMode));
  } else {
    // The MDA: only black, normal and intense; reverse for background 7 with
    // foreground 0, nothing shown for foreground and background 0, an
    // underline for foreground 1.
    uint8_t fore = attr & 0x07, back = (attr >> 4) & 0x07;
    bool intense = attr & 0x08;
    if (fore == 0 && back == 7) {
      l.fg = 0;
      l.bg = 7;
    } else if (fore == 0 && back == 0) {
      l.fg = 0;
      l.bg = 0;
      l.visible = false;
    } else {
      l.fg = intense ? 15 : 7;
      l.bg = 0;
      l.underline = fore == 1;
    }
  }
  if (blink && !blinkVisible) {
    l.visible = false;
    l.underline = false;
  }
  return l;
}

}  // namespace

Image RenderScreen(const pc::Snapshot& screen, const BitmapFont& font, const RenderOptions& options,
                   int firstRow, int lastRow) {
  const int cw = options.ninthColumn ? 9 : 8, ch = std::max(1, font.height);
  const bool monochrome = screen.mode == 7;
  firstRow = std::max(1, firstRow);
  if (lastRow < 1 || lastRow > screen.rows) lastRow = screen.rows;
  Image img;
  img.width = pc::kColumns * cw;
  img.height = std::max(0, lastRow - firstRow + 1) * ch;
  img.pixels.assign(static_cast<size_t>(img.width) * img.height, 0);
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int col = 1; col <= pc::kColumns; ++col) {
      uint8_t code = screen.Char(row, col);
      CellLook l = Look(screen.Attr(row, col), monochrome, screen.blink, options.blinkVisible);
      const uint8_t* glyph = font.height > 0 ? font.Glyph(code) : nullptr;
      bool joins = code >= 0xC0 && code <= 0xDF;  // line drawing reaches the ninth column
      for (int y = 0; y < ch; ++y) {
        uint8_t bits = glyph && l.visible ? glyph[y] : 0;
        if (l.underline && y == ch - 1) bits = 0xFF;
        uint8_t* out = &img.pixels[static_cast<size_t>((row - firstRow) * ch + y) * img.width + (col - 1) * cw];
        for (int x = 0; x < 8; ++x) out[x] = bits & (0x80 >> x) ? l.fg : l.bg;
        if (cw == 9) out[8] = (joins || (l.underline && y == ch - 1)) && (bits & 1) ? l.fg : l.bg;
      }
    }
  }
  if (options.cursor && !screen.CursorHidden() && screen.cursorRow >= firstRow && screen.cursorRow <= lastRow &&
      screen.cursorColumn >= 1 && screen.cursorColumn <= pc::kColumns) {
    // The cursor's scan lines are given for an 8-line cell (14 in mode 7).
    int scale = monochrome ? 14 : 8;
    int start = (screen.cursorStart & 0x1F) * ch / scale;
    int end = std::min(ch - 1, ((screen.cursorEnd & 0x1F) + 1) * ch / scale - 1);
    uint8_t colour = Look(screen.Attr(screen.cursorRow, screen.cursorColumn), monochrome, screen.blink, true).fg;
    for (int y = start; y <= end; ++y) {
      uint8_t* out = &img.pixels[static_cast<size_t>((screen.cursorRow - firstRow) * ch + y) * img.width +
                                 (screen.cursorColumn - 1) * cw];
      std::memset(out, colour, cw);
    }
  }
  return img;
}

namespace {

// The picture's file while it is written: a hidden new file beside the
// target, put in its place once complete (replacing only what the caller
// checked, where it says), or removed.
struct PendingFile {
  hostfile::Replacement replacing;
  std::string target;
  std::FILE* file = nullptr;

  bool Open(const std::string& path, std::string& error) {
    target = path;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (int err = hostfile::BeginReplacement(replacing, dir, base, "")) {
      error = QuotedForTerminal(path) + ": " + std::strerror(err);
      return false;
    }
    // The mode a new file would get (the new file is made 0600).
    mode_t mask = umask(0);
    umask(mask);
    fchmod(replacing.fd, 0666 & ~mask);
    // A second descriptor for the stream: the first keeps the new file's
    // lock until it is in place.
    const int fd = dup(replacing.fd);
    file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
      error = QuotedForTerminal(path) + ": " + std::strerror(errno);
      if (fd >= 0) close(fd);
      return false;
    }
    return true;
  }
  bool Commit(const ReplaceOnly* only, std::string& error) {
    bool ok = std::fflush(file) == 0 && !std::ferror(file);
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    if (!ok) return error = QuotedForTerminal(target) + ": write error", false;
    const hostfile::EntryState expected = only ? only->checked : hostfile::EntryStateOf(target);
    switch (hostfile::CommitReplacement(replacing, expected, only ? only->stillWanted : nullptr)) {
      case hostfile::Commit::kDone: return true;
      case hostfile::Commit::kChanged:
        return error = QuotedForTerminal(target) + ": changed by another program while the picture was made; left as it is", false;
      case hostfile::Commit::kFailed: break;
    }
    return error = QuotedForTerminal(target) + ": " + std::strerror(errno), false;
  }
  ~PendingFile() {
    if (file) std::fclose(file);
  }
};

}  // namespace

bool WritePngRows(int width, int height, const PixelRows& rows, const std::string& path, std::string& error,
                  const ReplaceOnly* only, int level) {
  PendingFile out;
  if (!out.Open(path, error)) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return error = "out of memory", false;
  }
  std::vector<png_byte> packed(static_cast<size_t>(width + 1) / 2);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return error = QuotedForTerminal(path) + ": write error", false;
  }
  png_init_io(png, out.file);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    Rgb c = VgaColour(i);
    palette[i] = {c.r, c.g, c.b};
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint8_t* pixels = rows(y);
    std::fill(packed.begin(), packed.end(), 0);
    for (int x = 0; x < width; ++x)
      packed[x / 2] |= static_cast<png_byte>((pixels[x] & 0x0F) << (x % 2 ? 0 : 4));
    png_write_row(png, packed.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out.Commit(only, error);
}

bool WritePng(const Image& image, const std::string& path, std::string& error, const ReplaceOnly* only,
              int level) {
  return WritePngRows(
      image.width, image.height,
      [&](int y) { return image.pixels.data() + static_cast<size_t>(y) * image.width; }, path, error, only,
      level);
}

bool StartsAsPng(int fd) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char head[8];
  return fd >= 0 && pread(fd, head, 8, 0) == 8 && std::memcmp(head, kSignature, 8) == 0;
}

bool IsPngFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const bool png = StartsAsPng(fd);
  if (fd >= 0) close(fd);
  return png;
}

}  // namespace shot
