// bulletin2png: pictures of the programs' screens. Runs the viewer on a
// bulletin (or the editor on a configuration file) on the headless screen,
// types the keys it is given, and writes the screen at the following waits
// as PNG pictures drawn with a PC console font, for a web page or a manual;
// or, with --whole, the whole bulletin as one tall picture. A picture only
// ever replaces a PNG file, never the bulletin or any other file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/dos/dosfiles.h"
#include "console/headless.h"
#include "console/hostoptions.h"
#include "console/quoting.h"
#include "console/runtime.h"
#include "tools/pngscreen.h"
#ifdef SHOT_HAVE_VIEWER
#include "viewer/hostwords.h"
#include "viewer/viewer.h"
#endif
#ifdef SHOT_HAVE_EDITOR
#include "cfgedit/cfgedit.h"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: bulletin2png [OPTIONS] [FILE] OUT.png\n"
    "       bulletin2png --whole [OPTIONS] FILE OUT.png\n"
    "Runs the bulletin viewer on FILE (without FILE: its options dialog) on an\n"
    "emulated PC screen and writes what the screen shows as a PNG picture.\n"
    "OUT must end in .png; an existing OUT that is not a PNG picture is left\n"
    "alone and the run refused.\n"
    "\n"
    "  --whole         the whole bulletin in one tall picture: no pauses, every\n"
    "                  row that scrolled off the top, then the last screen (at\n"
    "                  most 10000 rows)\n"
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
    "  --codes NAME    the bulletin's colour codes, as kro --codes: brace (the\n"
    "                  default), pipe, pcboard, ctrl-a, or ansi for ANSI art as\n"
    "                  art viewers read it: bulletin2png --codes ansi --whole\n"
    "                  ART.ANS art.png\n"
    "  --ice           iCE colours, as kro --ice: the blink bit gives a bright\n"
    "                  background instead of blinking (art drawn with them):\n"
    "                  bulletin2png --ice --whole ART.ANS art.png\n"
    "  --mono          a monochrome adapter (text mode 7)\n"
    "  --narrow        8-pixel character cells instead of the VGA's 9\n"
    "  --font FILE     a PSF console font to draw with (any height)\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "The default fonts are the PC fonts of the Debian package console-data\n"
    "(default8x16) and, for 43/50 rows, of console-setup-linux (Uni2-VGA8).\n";

constexpr const char* kFontDir = "/usr/share/consolefonts/";

// The tallest whole picture, in text rows: 10000 rows of 16 pixels is a
// picture of 160000 pixel rows, and the rows kept take 1.6 MB whatever the
// size of the bulletin.
constexpr int kWholeRowCap = 10000;

// Exit codes of the run that the tool's own program steps end it with.
constexpr int kCannotOpen = -101;  // the bulletin cannot be opened
constexpr int kWholeCut = -102;    // the whole picture reached its row cap

struct Options {
  bool whole = false;
  bool editor = false;
  int rows = 25;
  int pages = 1;
  std::string keys;
  std::string next = "C";
  bool mono = false;
  bool ice = false;
  std::string codes;  // a dialect's name; empty: the default
  std::string font;
  std::string file;
  std::string out;
  shot::RenderOptions render;
};

const std::map<std::string, KeyPair>& KeyNames() {
  static const std::map<std::string, KeyPair> names = {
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
    if (it != KeyNames().end()) state.Key(it->second.Char, it->second.Scan);
    else state.Type(word);
  }
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "bulletin2png: %s\n", message.c_str());
  std::exit(2);
}

bool EndsWithPng(const std::string& name);

Options ParseOptions(int argc, char** argv) {
  Options o;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(QuotedForTerminal(a) + " needs a value");
      return argv[++i];
    };
    if (int code; AnswerHelpOrVersion(a, HostProgram{"bulletin2png", kUsage}, code)) {
      std::exit(code);
    } else if (a == "--whole") {
      o.whole = true;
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
    } else if (a == "--ice") {
      o.ice = true;
    } else if (a == "--codes") {
      o.codes = value();
    } else if (a == "--narrow") {
      o.render.ninthColumn = false;
    } else if (a == "--font") {
      o.font = value();
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      Fail("unknown option " + QuotedForTerminal(a) + " (see --help)");
    } else {
      words.push_back(a);
    }
  }
  if (words.empty() || words.size() > 2) Fail("give [FILE] OUT.png (see --help)");
  o.out = words.back();
  if (words.size() == 2) o.file = words[0];
  // Cut to what the programs hold, the name could stand for another file.
  if (NameTooLong(o.file)) Fail(NameTooLongMessage(o.file));
  if (!EndsWithPng(o.out)) {
    if (words.size() == 1)
      Fail(QuotedForTerminal(o.out) + ": the picture's name must end in .png: give FILE OUT.png (OUT.png "
           "alone pictures the options dialog)");
    Fail(QuotedForTerminal(o.out) + ": the picture's name must end in .png");
  }
  if (o.ice && o.editor) Fail("--ice is the viewer's: the editor's form has no iCE colours");
  if (!o.codes.empty() && o.editor) Fail("--codes is the viewer's: the editor's form has no colour codes");
  if (o.whole) {
    if (o.file.empty()) Fail("--whole needs FILE and OUT.png");
    if (o.editor || o.pages != 1 || !o.keys.empty()) Fail("--whole takes no --editor, --pages or --keys");
  }
  return o;
}

bool EndsWithPng(const std::string& name) {
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png" && name[name.size() - 5] != '/';
}

// What each picture may take the place of, as CheckOutput found it.
std::map<std::string, shot::ReplaceOnly> g_replaces;

// What may still be replaced when the picture goes in: a PNG picture or an
// empty file (through a link, the file it leads to), the one checked.
bool StillAPicture(int dirFd, const char* name) {
  const int fd = openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return true;  // a link that leads nowhere: no picture to lose
  struct stat st{};
  const bool fit = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_size == 0 || shot::StartsAsPng(fd));
  if (fd >= 0) close(fd);
  return fit;
}

// A picture may replace only a PNG picture (or an empty file), and never the
// bulletin itself. What the name holds is noted: the picture takes the
// place of that alone (the check and the replacement are one step when the
// picture is written), so a file another program puts there meanwhile stays.
void CheckOutput(const std::string& name, const std::string& input) {
  shot::ReplaceOnly& only = g_replaces[name];
  only.stillWanted = StillAPicture;
  only.checked = hostfile::EntryStateOf(name);
  struct stat out{};
  if (stat(name.c_str(), &out) != 0) return;  // a new file; its directory is checked when it is written
  if (!S_ISREG(out.st_mode)) Fail(QuotedForTerminal(name) + ": exists and is not a file");
  struct stat in{};
  if (!input.empty() && stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    Fail(QuotedForTerminal(name) + ": is the input file");
  if (out.st_size > 0 && !shot::IsPngFile(name))
    Fail(QuotedForTerminal(name) + ": exists and is not a PNG picture; left as it is");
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

// OUT.png itself, or OUT-n.png (with the extension as the user spelled it).
std::string PageName(const std::string& out, int page, int pages) {
  if (pages == 1) return out;
  return out.substr(0, out.size() - 4) + "-" + std::to_string(page) + out.substr(out.size() - 4);
}

// ---- the program steps the tool runs ------------------------------------------

int g_openError = 0;  // the DOS error of a bulletin that cannot be opened

// The first command-line word names a bulletin (not the usage screen's "/?"
// or "?", not a blank word that leaves the choice to the dialog).
bool NamesBulletin(const std::string& a1) { return a1 > std::string(" ") && a1 != "/?" && a1 != "?"; }

#ifdef SHOT_HAVE_VIEWER
// The viewer, after making sure its file opens by the viewer's own rule: a
// file that does not open is the tool's error, not a picture of the notice.
void CheckedViewer() {
  const std::string a1 = CommandArg(1);
  if (NamesBulletin(a1)) {
    TextFile probe;
    if ((g_openError = TryOpenTextFile(probe, a1)) != 0) EndProgram(kCannotOpen);
    CloseTextFile(probe);
  }
  ViewerMain();
}

// The view of one file with the automatic pauses off ("{PB" pauses are
// answered with Continue), ending on its last screen without the end prompt.
void WholeViewer() {
  ViewerStartUp();
  if ((g_openError = TryOpenTextFile(BulletinFile, CommandArg(1))) != 0) EndProgram(kCannotOpen);
  DisplaySetUp();
  PagingOn = false;
  ViewFile();
  EndProgram(0);
}
#endif

std::string OpenErrorText(int code) {
  switch (code) {
    case 2: return "no such file";
    case 3: return "no such directory";
    case 5: return "access denied (a directory, a device or a file that cannot be read)";
    default: return "DOS error " + std::to_string(code);
  }
}

// The rows that scrolled off the top of the screen, then the last screen.
pc::Snapshot WholePicture(const std::vector<uint8_t>& gone, const pc::Snapshot& last) {
  pc::Snapshot s = last;
  const int goneRows = static_cast<int>(gone.size() / (pc::kColumns * 2));
  s.cells.insert(s.cells.begin(), gone.begin(), gone.end());
  s.rows += goneRows;
  s.cursorRow += goneRows;
  return s;
}

// Writes the picture of a screen of any height a strip of text rows at a time.
void WriteTall(const pc::Snapshot& s, const shot::BitmapFont& font, const shot::RenderOptions& render,
               const std::string& name) {
  constexpr int kStripRows = 50;
  shot::Image strip;
  int stripFirst = 0, stripLast = -1;  // pixel rows held in `strip`
  const int ch = std::max(1, font.height);
  auto rows = [&](int y) -> const uint8_t* {
    if (y < stripFirst || y > stripLast) {
      int first = y / ch + 1, last = std::min(s.rows, first + kStripRows - 1);
      strip = shot::RenderScreen(s, font, render, first, last);
      stripFirst = (first - 1) * ch;
      stripLast = last * ch - 1;
    }
    return strip.pixels.data() + static_cast<size_t>(y - stripFirst) * strip.width;
  };
  std::string error;
  const int width = pc::kColumns * (render.ninthColumn ? 9 : 8);
  if (!shot::WritePngRows(width, s.rows * ch, rows, name, error, &g_replaces[name])) Fail(error);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = ParseOptions(argc, argv);
  for (int page = 1; page <= o.pages; ++page) CheckOutput(PageName(o.out, page, o.pages), o.file);
  auto state = std::make_shared<pc::HeadlessState>();
  state->colour = !o.mono;
  state->rows8x8 = o.rows > 25 ? o.rows : 50;
  TypeKeys(*state, o.keys);

  std::vector<pc::Snapshot> shots;
  std::vector<uint8_t> gone;  // --whole: the rows scrolled off the top
  if (o.whole) {
    state->onWait = [&](const pc::Snapshot&) { state->Key('C'); };
    state->onScrollOff = [&](const uint8_t* cells) {
      if (static_cast<int>(gone.size() / (pc::kColumns * 2)) + o.rows >= kWholeRowCap) EndProgram(kWholeCut);
      gone.insert(gone.end(), cells, cells + pc::kColumns * 2);
    };
  } else {
    state->onWait = [&](const pc::Snapshot& s) {
      if (!state->script.empty()) return;  // still typing
      if (!shots.empty() && shots.back().cells == s.cells) return;  // nothing new: the run ends
      shots.push_back(s);
      if (static_cast<int>(shots.size()) < o.pages) TypeKeys(*state, o.next);
    };
  }

  std::vector<std::string> args;
  if (!o.file.empty()) args.push_back(o.file);
  void (*program)() = nullptr;
  if (o.editor) {
#ifdef SHOT_HAVE_EDITOR
    program = EditorMain;
#endif
  } else {
#ifdef SHOT_HAVE_VIEWER
    program = o.whole ? WholeViewer : CheckedViewer;
    if (o.rows > 25) args.push_back("/V");
    IceColours = o.ice;
    if (!o.codes.empty()) {
      const DialectRow* row = DialectNamed(o.codes);
      if (row == nullptr)
        Fail("--codes: \"" + EscapedForTerminal(o.codes) + "\" is not a dialect: give " + DialectNames());
      BulletinCodes = row->id;
    }
#endif
  }
  if (!program) Fail(o.editor ? "built without the editor" : "built without the viewer");
  const int code = RunProgram(std::make_unique<pc::HeadlessBackend>(state), args, program);
  if (code == kCannotOpen) Fail(QuotedForTerminal(o.file) + ": cannot be opened: " + OpenErrorText(g_openError));
  if (code > 0) Fail("the program ended with run-time error " + std::to_string(code) + "; no picture written");

  std::map<int, shot::BitmapFont> fonts;
  auto fontFor = [&](const pc::Snapshot& s) -> const shot::BitmapFont& {
    int height = s.rows > 25 ? 8 : 16;
    if (!fonts.count(height)) fonts[height] = FontFor(o, height);
    return fonts[height];
  };
  if (o.whole) {
    pc::Snapshot all = WholePicture(gone, state->finalScreen);
    const shot::BitmapFont& font = fontFor(state->finalScreen);
    WriteTall(all, font, o.render, o.out);
    std::printf("bulletin2png: %s: %d rows, %dx%d pixels", QuotedForTerminal(o.out).c_str(), all.rows,
                pc::kColumns * (o.render.ninthColumn ? 9 : 8), all.rows * font.height);
    if (code == kWholeCut) std::printf(", cut at %d rows (the bulletin goes on)", kWholeRowCap);
    std::printf("\n");
    return 0;
  }
  if (shots.empty()) shots.push_back(state->finalScreen);
  int written = 0;
  for (const auto& s : shots) {
    shot::Image image = shot::RenderScreen(s, fontFor(s), o.render);
    std::string error, name = PageName(o.out, written + 1, o.pages);
    if (!shot::WritePng(image, name, error, &g_replaces[name])) Fail(error);
    ++written;
  }
  if (written < o.pages)
    std::fprintf(stderr, "bulletin2png: the run ended after %d of %d screens\n", written, o.pages);
  return 0;
}
