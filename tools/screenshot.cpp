// bulletin2png: pictures of the programs' screens. Runs the viewer on a
// bulletin (or the editor on a configuration file) on the headless screen,
// types the keys it is given, and writes the screen at the following waits
// as PNG pictures drawn with a PC console font, for a web page or a manual.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/headless.h"
#include "console/hostoptions.h"
#include "console/runtime.h"
#include "tools/pngscreen.h"
#ifdef SHOT_HAVE_VIEWER
#include "viewer/viewer.h"
#endif
#ifdef SHOT_HAVE_EDITOR
#include "cfgedit/cfgedit.h"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: bulletin2png [OPTIONS] [FILE] OUT.png\n"
    "Runs the bulletin viewer on FILE (without FILE: its options dialog) on an\n"
    "emulated PC screen and writes what the screen shows as a PNG picture.\n"
    "\n"
    "  --editor        run the configuration editor on FILE instead\n"
    "  --rows 25|43|50 the 25-line screen, or the 43/50-line screen of /V\n"
    "  --pages N       the first N screens: OUT-1.png ... OUT-N.png; the viewer\n"
    "                  is answered C (Continue) at each pause between them\n"
    "  --keys KEYS     keys typed before the first picture, separated by blanks:\n"
    "                  Enter Esc Tab BS Space Up Down Left Right Home End PgUp\n"
    "                  PgDn Ins Del F1-F10; any other word is typed as it is\n"
    "  --next KEY      the key between pages (default C)\n"
    "  --cursor        draw the cursor\n"
    "  --blink-off     blinking text in its hidden phase\n"
    "  --mono          a monochrome adapter (text mode 7)\n"
    "  --narrow        8-pixel character cells instead of the VGA's 9\n"
    "  --font FILE     a PSF console font to draw with (any height)\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "The default fonts are the PC fonts of the Debian package console-data\n"
    "(default8x16) and, for 43/50 rows, of console-setup-linux (Uni2-VGA8).\n";

constexpr const char* kFontDir = "/usr/share/consolefonts/";

struct Options {
  bool editor = false;
  int rows = 25;
  int pages = 1;
  std::string keys;
  std::string next = "C";
  bool mono = false;
  std::string font;
  std::string file;
  std::string out;
  shot::RenderOptions render;
};

const std::map<std::string, pc::KeyPair>& KeyNames() {
  static const std::map<std::string, pc::KeyPair> names = {
      {"Enter", {13, 0}}, {"Esc", {27, 0}},  {"Tab", {9, 0}},    {"BS", {8, 0}},     {"Space", {32, 0}},
      {"Up", {0, 72}},    {"Down", {0, 80}}, {"Left", {0, 75}},  {"Right", {0, 77}}, {"Home", {0, 71}},
      {"End", {0, 79}},   {"PgUp", {0, 73}}, {"PgDn", {0, 81}},  {"Ins", {0, 82}},   {"Del", {0, 83}},
      {"F1", {0, 59}},    {"F2", {0, 60}},   {"F3", {0, 61}},    {"F4", {0, 62}},    {"F5", {0, 63}},
      {"F6", {0, 64}},    {"F7", {0, 65}},   {"F8", {0, 66}},    {"F9", {0, 67}},    {"F10", {0, 68}},
  };
  return names;
}

// Appends the keys of a blank-separated list to the script.
void TypeKeys(pc::HeadlessState& state, const std::string& list) {
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(' ', at);
    if (end == std::string::npos) end = list.size();
    std::string word = list.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    auto it = KeyNames().find(word);
    if (it != KeyNames().end()) state.Key(it->second.character, it->second.scan);
    else state.Type(word);
  }
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "bulletin2png: %s\n", message.c_str());
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(a + " needs a value");
      return argv[++i];
    };
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (a == "--version") {
      std::printf("bulletin2png %.*s\n", static_cast<int>(ProgramVersion().size()), ProgramVersion().data());
      std::exit(0);
    } else if (a == "--editor") {
      o.editor = true;
    } else if (a == "--rows") {
      o.rows = std::atoi(value().c_str());
      if (o.rows != 25 && o.rows != 43 && o.rows != 50) Fail("--rows takes 25, 43 or 50");
    } else if (a == "--pages") {
      o.pages = std::atoi(value().c_str());
      if (o.pages < 1 || o.pages > 999) Fail("--pages takes 1 to 999");
    } else if (a == "--keys") {
      o.keys += " " + value();
    } else if (a == "--next") {
      o.next = value();
    } else if (a == "--cursor") {
      o.render.cursor = true;
    } else if (a == "--blink-off") {
      o.render.blinkVisible = false;
    } else if (a == "--mono") {
      o.mono = true;
    } else if (a == "--narrow") {
      o.render.ninthColumn = false;
    } else if (a == "--font") {
      o.font = value();
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      Fail("unknown option " + a + " (see --help)");
    } else {
      words.push_back(a);
    }
  }
  if (words.empty() || words.size() > 2) Fail("give [FILE] OUT.png (see --help)");
  o.out = words.back();
  if (words.size() == 2) o.file = words[0];
  return o;
}

// The font for cells `height` pixels high: the one given, or the PC fonts of
// the console font packages, completed from each other.
shot::BitmapFont FontFor(const Options& o, int height) {
  shot::BitmapFont font;
  std::string error;
  if (!o.font.empty()) {
    if (!shot::LoadPsfFont(o.font, font, error)) Fail(error);
    return font;
  }
  std::vector<std::string> names = height <= 8
      ? std::vector<std::string>{"Uni2-VGA8.psf.gz", "default8x9.psf.gz", "default8x16.psf.gz"}
      : std::vector<std::string>{"default8x16.psf.gz", "Uni2-VGA16.psf.gz"};
  for (const auto& name : names) {
    shot::BitmapFont f;
    if (!shot::LoadPsfFont(kFontDir + name, f, error)) continue;
    if (font.height == 0) {
      if (f.height == height) {
        font = f;
        continue;
      }
      font.height = height;
      font.bits.assign(static_cast<size_t>(256) * height, 0);
    }
    shot::FillMissingGlyphs(font, f);
  }
  if (font.height == 0)
    Fail(std::string("no console font in ") + kFontDir + " (install console-data, or give --font)");
  if (font.Missing() > 0)
    std::fprintf(stderr, "bulletin2png: %d characters have no glyph in the font\n", font.Missing());
  return font;
}

std::string PageName(const std::string& out, int page, int pages) {
  if (pages == 1) return out;
  std::string stem = out, ext;
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".png") == 0) {
    ext = ".png";
    stem.resize(stem.size() - 4);
  }
  return stem + "-" + std::to_string(page) + ext;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = ParseOptions(argc, argv);
  auto state = std::make_shared<pc::HeadlessState>();
  state->colour = !o.mono;
  state->rows8x8 = o.rows > 25 ? o.rows : 50;
  TypeKeys(*state, o.keys);

  std::vector<pc::Snapshot> shots;
  state->onWait = [&](const pc::Snapshot& s) {
    if (!state->script.empty()) return;  // still typing
    if (!shots.empty() && shots.back().cells == s.cells) return;  // nothing new: the run ends
    shots.push_back(s);
    if (static_cast<int>(shots.size()) < o.pages) TypeKeys(*state, o.next);
  };

  std::vector<std::string> args;
  if (!o.file.empty()) args.push_back(o.file);
  void (*program)() = nullptr;
  if (o.editor) {
#ifdef SHOT_HAVE_EDITOR
    program = EditorMain;
#endif
  } else {
#ifdef SHOT_HAVE_VIEWER
    program = ViewerMain;
    if (o.rows > 25) args.push_back("/V");
#endif
  }
  if (!program) Fail(o.editor ? "built without the editor" : "built without the viewer");
  RunProgram(std::make_unique<pc::HeadlessBackend>(state), args, program);
  if (shots.empty()) shots.push_back(state->finalScreen);

  std::map<int, shot::BitmapFont> fonts;
  int written = 0;
  for (const auto& s : shots) {
    int height = s.rows > 25 ? 8 : 16;
    if (!fonts.count(height)) fonts[height] = FontFor(o, height);
    shot::Image image = shot::RenderScreen(s, fonts[height], o.render);
    std::string error, name = PageName(o.out, written + 1, o.pages);
    if (!shot::WritePng(image, name, error)) Fail(error);
    ++written;
  }
  if (written < o.pages)
    std::fprintf(stderr, "bulletin2png: the run ended after %d of %d screens\n", written, o.pages);
  return 0;
}
