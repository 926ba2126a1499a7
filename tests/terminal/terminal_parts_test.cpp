// The terminal backend's smaller parts: the glyph table, the colour tables,
// what terminfo and the environment decide, the restore string, the text
// left on the normal screen at the end, and the mouse pointer's anchoring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/glyphs.h"
#include "console/terminal/palette.h"
#include "console/terminal/pointer.h"
#include "console/terminal/termcaps.h"
#include "console/terminal/terminal_backend.h"
#include "console/terminal/tty.h"

namespace pc::term {
namespace {

TEST(Glyphs, CodePage437AsThePcShowsIt) {
  struct Glyph {
    uint8_t code;
    char32_t ch;
  };
  const Glyph glyphs[] = {{0x00, U' '}, {0x01, U'☺'}, {0x03, U'♥'}, {0x0A, U'◙'}, {0x1B, U'←'},
                          {0x1F, U'▼'}, {0x41, U'A'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'},
                          {0xB0, U'░'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xE0, U'α'}, {0xE6, U'µ'},
                          {0xFE, U'■'}, {0xFF, U' '}};
  for (const Glyph& g : glyphs) EXPECT_EQ(Cp437ToUnicode(g.code), g.ch) << int(g.code);
  EXPECT_EQ(GlyphText(0xC4, true), "\xe2\x94\x80");  // ─
  // every code 0x80-0xFE has its own character, and it maps back
  for (int c = 0x80; c <= 0xFE; ++c) {
    auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(c)));
    ASSERT_TRUE(back) << c;
    EXPECT_EQ(*back, c);
  }
  EXPECT_FALSE(UnicodeToCp437(U'☺')) << "typed graphics of the control codes are not keys";
  // a terminal that is not UTF-8 gets one ASCII character per cell
  for (int c = 0; c < 256; ++c) {
    const std::string& a = GlyphText(static_cast<uint8_t>(c), false);
    ASSERT_EQ(a.size(), 1u) << c;
    EXPECT_TRUE(a[0] >= 0x20 && a[0] < 0x7F) << c;
  }
  EXPECT_EQ(GlyphText(0xC9, false), "+");
  EXPECT_EQ(GlyphText(0x82, false), "e");
}

TEST(Palette, PcColoursOnEveryDepth) {
  TermCaps caps;
  caps.blink = caps.bold = caps.underline = caps.reverse = true;
  caps.depth = ColourDepth::TrueColour;
  Palette p = ColourPalette(caps);
  EXPECT_EQ(p.fgParams[6], "38;2;170;85;0") << "brown, not dark yellow";
  EXPECT_EQ(p.bgParams[1], "48;2;0;0;170");

  caps.depth = ColourDepth::Indexed256;
  p = ColourPalette(caps);
  EXPECT_EQ(Nearest256(6), 130) << "brown";
  EXPECT_EQ(p.fgParams[6], "38;5;130");
  EXPECT_EQ(p.fgParams[14], "38;5;227");

  caps.depth = ColourDepth::Ansi16;
  p = ColourPalette(caps);
  const char* fg16[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                          "90", "94", "92", "96", "91", "95", "93", "97"};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(p.fgParams[c], fg16[c]) << c;
  EXPECT_EQ(p.bgParams[4], "41");

  caps.depth = ColourDepth::Ansi8;
  p = ColourPalette(caps);
  EXPECT_EQ(p.styles[0x1E].fg, 6);  // yellow: brown made bold
  EXPECT_TRUE(p.styles[0x1E].bold);
  EXPECT_FALSE(p.styles[0x16].bold);
  EXPECT_TRUE(p.styles[0x9E].blink);
  caps.blink = false;
  EXPECT_FALSE(ColourPalette(caps).styles[0x9E].blink) << "no blink where the terminal has none";
}

// Bit 7 as a bright background (iCE colours): one of 16 backgrounds, never
// blinking; 8 colours show the dark one of the same hue; in mode 7 it only
// ends blinking.
TEST(Palette, BrightBackgroundsInsteadOfBlinking) {
  TermCaps caps;
  caps.blink = caps.bold = caps.underline = caps.reverse = true;
  struct Row {
    ColourDepth depth;
    int8_t bg;  // of attribute 0xCE, yellow on bright red
    const char* param;
  };
  const Row rows[] = {
      {ColourDepth::TrueColour, 12, "48;2;255;85;85"},
      {ColourDepth::Indexed256, 12, "48;5;203"},
      {ColourDepth::Ansi16, 12, "101"},
      {ColourDepth::Ansi8, 4, "41"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.depth));
    caps.depth = r.depth;
    const Palette p = ColourPalette(caps, false);
    const Style& s = p.styles[0xCE];
    EXPECT_FALSE(s.blink);
    EXPECT_EQ(s.bg, r.bg);
    EXPECT_EQ(p.bgParams[s.bg], r.param);
    EXPECT_EQ(ColourPalette(caps).styles[0xCE].bg, 4) << "blinking: red";
    EXPECT_TRUE(ColourPalette(caps).styles[0xCE].blink);
  }
  caps.depth = ColourDepth::None;
  EXPECT_FALSE(ColourPalette(caps, false).styles[0xF0].blink);
  EXPECT_TRUE(ColourPalette(caps, false).styles[0xF0].reverse) << "black on white: reverse";
  EXPECT_TRUE(ColourPalette(caps, false).styles[0x99].hidden) << "bright blue on bright blue";
  const Palette mono = MonochromePalette(caps, false);
  EXPECT_FALSE(mono.styles[0x87].blink);
  EXPECT_TRUE(mono.styles[0xF0].reverse);
}

TEST(Palette, MonochromeAdapterRules) {
  TermCaps caps;
  caps.blink = caps.bold = caps.underline = caps.reverse = true;
  Palette p = MonochromePalette(caps);
  struct Rule {
    uint8_t attr;
    bool hidden, underline, bold, reverse, blink;
  };
  const Rule rules[] = {
      {0x07, false, false, false, false, false}, {0x0F, false, false, true, false, false},
      {0x01, false, true, false, false, false},  {0x09, false, true, true, false, false},
      {0x70, false, false, false, true, false},  {0xF0, false, false, false, true, true},
      {0x00, true, false, false, false, false},  {0x08, true, false, false, false, false},
      {0x80, true, false, false, false, false},  {0x88, true, false, false, false, false},
      {0x87, false, false, false, false, true},  {0x17, false, false, false, false, false},
  };
  for (const Rule& r : rules) {
    const Style& s = p.styles[r.attr];
    EXPECT_EQ(s.hidden, r.hidden) << std::hex << int(r.attr);
    EXPECT_EQ(s.underline, r.underline) << std::hex << int(r.attr);
    EXPECT_EQ(s.bold, r.bold) << std::hex << int(r.attr);
    EXPECT_EQ(s.reverse, r.reverse) << std::hex << int(r.attr);
    EXPECT_EQ(s.blink, r.blink) << std::hex << int(r.attr);
  }
}

// One rule for whether a cell shows anything: the monochrome styles, the
// viewport and the text left at the end all follow it.
TEST(Palette, WhetherACellShowsAnything) {
  struct Case {
    uint8_t ch, attr;
    bool mono, shows, inUse;
    bool bright = false;  // bit 7 a bright background (iCE colours), not blinking
  };
  const Case cases[] = {
      {'x', 0x07, false, true, true},   {' ', 0x17, false, false, true},  // a blue blank is in use
      {'x', 0x11, false, false, true},  {'x', 0x19, false, true, true},   // bright blue on blue shows
      {0xFF, 0x07, false, false, false}, {0, 0x07, false, false, false},
      {'x', 0x00, true, false, false},  {'x', 0x88, true, false, false},  // invisible on the monochrome adapter
      {'x', 0x70, true, true, true},    {' ', 0x70, true, false, true},   // reverse video
      {'x', 0x01, true, true, true},
      {'x', 0x99, false, true, true},   {'x', 0x99, false, false, true, true},  // bright blue on bright blue
      {' ', 0x80, false, false, false}, {' ', 0x80, false, false, true, true},  // a dark grey blank
      {'x', 0x91, false, true, true, true},  // blue on bright blue
      {'x', 0x88, true, false, false, true}, {' ', 0xF0, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ch) + " attr " + std::to_string(c.attr) + (c.mono ? " mode 7" : "") +
                 (c.bright ? " bright backgrounds" : ""));
    EXPECT_EQ(GlyphShows(c.ch, c.attr, c.mono, !c.bright), c.shows);
    EXPECT_EQ(CellInUse(c.ch, c.attr, c.mono, !c.bright), c.inUse);
  }
  TermCaps none;  // colour modes on a terminal without colours: what cannot be seen is a blank
  none.blink = none.bold = none.underline = none.reverse = true;
  EXPECT_TRUE(ColourPalette(none).styles[0x11].hidden);
  EXPECT_FALSE(ColourPalette(none).styles[0x19].hidden);
}

TermCaps Load(const char* term, const char* colorterm = "", const char* locale = "C.UTF-8") {
  HostEnv env;
  env.term = term;
  env.colorterm = colorterm;
  env.locale = locale;
  return LoadCaps(env);
}

TEST(TermCaps, WhatTerminfoAndTheEnvironmentDecide) {
  struct Expect {
    const char* term;
    const char* colorterm;
    bool usable;
    ColourDepth depth;
    bool mouse, shapes;
  };
  const Expect expects[] = {
      {"xterm-256color", "", true, ColourDepth::Indexed256, true, true},
      {"xterm-256color", "truecolor", true, ColourDepth::TrueColour, true, true},
      {"xterm-256color", "24bit", true, ColourDepth::TrueColour, true, true},
      {"tmux-256color", "", true, ColourDepth::Indexed256, true, true},
      {"xterm", "", true, ColourDepth::Ansi8, true, true},
      {"linux", "", true, ColourDepth::Ansi8, false, false},
      {"vt100", "", true, ColourDepth::None, false, false},
      {"dumb", "", false, ColourDepth::None, false, false},
      {"no-such-terminal", "", false, ColourDepth::None, false, false},
      {"", "", false, ColourDepth::None, false, false},
  };
  for (const Expect& e : expects) {
    TermCaps caps = Load(e.term, e.colorterm);
    EXPECT_EQ(caps.usable, e.usable) << e.term;
    if (!e.usable) continue;
    EXPECT_EQ(caps.depth, e.depth) << e.term << " " << e.colorterm;
    EXPECT_EQ(caps.mouse, e.mouse) << e.term;
    EXPECT_EQ(caps.cursorShapes, e.shapes) << e.term;
  }
  EXPECT_TRUE(Load("xterm-256color").utf8);
  EXPECT_TRUE(Load("xterm-256color", "", "en_US.utf8").utf8);
  EXPECT_FALSE(Load("xterm-256color", "", "C").utf8);
  EXPECT_FALSE(Load("linux", "", "").utf8);
  EXPECT_TRUE(Load("xterm").windowOps);
  EXPECT_FALSE(Load("tmux-256color").windowOps);
  EXPECT_EQ(Load("vt100").bel, "\a");
}

// Terminals say what they are in the environment of their children, and
// that beats a terminfo entry that undersells them; but inside a
// multiplexer the variables are the outer terminal's, and a console's TERM
// means the console.
TEST(TermCaps, TheTerminalsOwnIdentificationRaisesTheColours) {
  struct Case {
    const char* term;
    const char* xterm;
    const char* vte;
    const char* konsole;
    ColourDepth depth;
    const char* mlterm = "";
  };
  const Case cases[] = {
      {"xterm", "", "", "", ColourDepth::Indexed256, "3.9.0"},  // mlterm's MLTERM
      {"xterm", "379", "", "", ColourDepth::Indexed256},
      {"xterm", "", "7006", "", ColourDepth::TrueColour},
      {"xterm-256color", "", "3600", "", ColourDepth::TrueColour},
      {"xterm-256color", "", "3405", "", ColourDepth::Indexed256},  // older VTE: 256 only
      {"xterm", "", "", "220401", ColourDepth::TrueColour},
      {"screen", "379", "7006", "", ColourDepth::Ansi8},            // the outer terminal's
      {"tmux-256color", "", "7006", "1", ColourDepth::Indexed256},
      {"linux", "379", "", "", ColourDepth::Ansi8},
      {"vt100", "379", "7006", "1", ColourDepth::None},
  };
  for (const Case& c : cases) {
    HostEnv env;
    env.term = c.term;
    env.locale = "C.UTF-8";
    env.xtermVersion = c.xterm;
    env.vteVersion = c.vte;
    env.konsoleVersion = c.konsole;
    env.mltermVersion = c.mlterm;
    EXPECT_EQ(LoadCaps(env).depth, c.depth) << c.term << " xterm " << c.xterm << " vte " << c.vte << " konsole "
                                            << c.konsole;
  }
}

// Where TERM says xterm, putty or mlterm and no variable says which
// terminal it is, the terminal is asked; its answer to the secondary device
// attributes query raises the colours where the answer is known, and never
// lowers them or gives colours to a terminal without.
TEST(TermCaps, TerminalAnswersNameTheTerminal) {
  struct Asked {
    const char* term;
    const char* xterm;
    bool ask;
  };
  const Asked asked[] = {
      {"xterm", "", true},          {"xterm-256color", "", true}, {"putty", "", true},
      {"putty-256color", "", true}, {"mlterm", "", true},         {"xterm", "379", false},
      {"screen", "", false},        {"tmux-256color", "", false}, {"linux", "", false},
      {"vt100", "", false},         {"rxvt-unicode-256color", "", false},
  };
  for (const Asked& a : asked) {
    HostEnv env;
    env.term = a.term;
    env.xtermVersion = a.xterm;
    EXPECT_EQ(LoadCaps(env).askIdentity, a.ask) << a.term << " XTERM_VERSION=" << a.xterm;
  }
  EXPECT_FALSE(Load("xterm-256color", "truecolor").askIdentity) << "nothing to raise";

  struct Answer {
    int type, version;
    KnownTerminal terminal;
    ColourDepth fromXterm;  // TERM=xterm (8 colours) after the answer
    const char* who;
  };
  const Answer answers[] = {
      {0, 136, KnownTerminal::Putty, ColourDepth::Indexed256, "PuTTY"},
      {41, 379, KnownTerminal::Xterm, ColourDepth::Indexed256, "xterm as a VT420"},
      {0, 279, KnownTerminal::XtermLike, ColourDepth::Indexed256, "xterm as a VT100"},
      {24, 279, KnownTerminal::Mlterm, ColourDepth::Indexed256, "mlterm"},
      {65, 6003, KnownTerminal::Vte, ColourDepth::TrueColour, "VTE 0.60"},
      {1, 95, KnownTerminal::None, ColourDepth::Ansi8, "Terminal.app"},
      {0, 10, KnownTerminal::None, ColourDepth::Ansi8, "Windows Terminal"},
      {85, 95, KnownTerminal::None, ColourDepth::Ansi8, "urxvt"},
      {84, 0, KnownTerminal::None, ColourDepth::Ansi8, "tmux"},
      {83, 40905, KnownTerminal::None, ColourDepth::Ansi8, "GNU screen"},
      {1, 10, KnownTerminal::None, ColourDepth::Ansi8, "mosh"},
  };
  for (const Answer& a : answers) {
    const KnownTerminal known = TerminalFromAttributes(a.type, a.version);
    EXPECT_EQ(known, a.terminal) << a.who;
    TermCaps xterm = Load("xterm");
    TakeIdentity(xterm, known);
    EXPECT_EQ(xterm.depth, a.fromXterm) << a.who;
    EXPECT_EQ(xterm.puttyArrows, a.terminal == KnownTerminal::Putty) << a.who;
    EXPECT_EQ(xterm.repeats, a.terminal == KnownTerminal::Putty || a.terminal == KnownTerminal::Xterm) << a.who;
    TermCaps vt100 = Load("vt100");
    TakeIdentity(vt100, known);
    EXPECT_EQ(vt100.depth, ColourDepth::None) << a.who << ": no colours stays so";
  }
  TermCaps truecolour = Load("xterm-256color", "truecolor");
  TakeIdentity(truecolour, KnownTerminal::Putty);
  EXPECT_EQ(truecolour.depth, ColourDepth::TrueColour) << "never lowered";
  HostEnv inTmux;
  inTmux.term = "xterm";
  inTmux.tmux = "/tmp/tmux-0/default,1,0";
  TermCaps behindTmux = LoadCaps(inTmux);
  TakeIdentity(behindTmux, KnownTerminal::Xterm);
  EXPECT_FALSE(behindTmux.repeats) << "a multiplexer between repeats ASCII only, or nothing";

  // PuTTY's keys and the modes the backend turns on
  EXPECT_TRUE(Load("putty-256color").puttyArrows);
  EXPECT_FALSE(Load("xterm").puttyArrows);
  EXPECT_TRUE(Load("xterm").applicationCursor);
  EXPECT_FALSE(Load("rxvt-unicode-256color").applicationCursor);
  EXPECT_EQ(Load("xterm").pasteOn, "\x1b[?2004h");
  EXPECT_EQ(Load("rxvt-unicode-256color").pasteOff, "\x1b[?2004l");
  EXPECT_EQ(Load("linux").pasteOn, "");
}

// What the presenter leans on: a way to the bottom-right cell, and which
// terminals end one attribute alone (SGR 22-27) rather than with a reset.
TEST(TermCaps, InsertionAndTheOffCodesFromTerminfo) {
  struct Case {
    const char* term;
    bool autoWrapOff, canInsert, offCodes;
  };
  const Case cases[] = {
      {"xterm-256color", true, true, true}, {"tmux-256color", false, true, true},
      {"screen", false, true, true},        {"st-256color", false, true, true},
      {"linux", true, true, true},          {"vt100", true, false, false},
      {"ansi", false, true, false},
  };
  for (const Case& c : cases) {
    const TermCaps caps = Load(c.term);
    EXPECT_EQ(caps.autoWrapOff, c.autoWrapOff) << c.term;
    EXPECT_EQ(caps.CanInsert(), c.canInsert) << c.term;
    EXPECT_EQ(caps.offCodes, c.offCodes) << c.term;
    EXPECT_FALSE(caps.sgr0.empty()) << c.term;
  }
  EXPECT_EQ(Load("screen").ich1, "\x1b[1@") << "ich with 1 where there is no ich1";
  EXPECT_EQ(Load("linux").ich1, "\x1b[@");
}

// Erases in the pen's colours (bce) and REP only where the terminal really
// does them: GNU screen erases in the default colours whatever TERM says
// there; mosh (TERM xterm-256color, no identification) and GNU screen ignore
// REP and tmux repeats only ASCII, so REP needs the terminal's own word.
TEST(TermCaps, ErasesAndRepeatsOnlyWhereTheTerminalDoes) {
  struct Case {
    const char* term;
    const char* xterm;  // $XTERM_VERSION
    const char* vte;    // $VTE_VERSION
    const char* kitty;  // $KITTY_WINDOW_ID
    const char* tmux;   // $TMUX
    const char* sty;    // $STY
    bool erases, repeats;
  };
  const Case cases[] = {
      {"xterm-256color", "XTerm(379)", "", "", "", "", true, true},
      {"xterm-256color", "", "", "", "", "", true, false},  // mosh, or ssh from anywhere
      {"xterm-256color", "", "7006", "", "", "", true, true},
      {"xterm-256color", "", "5002", "", "", "", true, false},  // a VTE before REP
      {"xterm-256color", "", "", "1", "", "", true, true},
      {"xterm-256color", "XTerm(379)", "", "", "/tmp/tmux-0/default,1,0", "", true, false},  // tmux set to xterm
      {"xterm-256color", "XTerm(379)", "", "", "", "1234.pts-0.host", false, false},  // screen set to xterm
      {"putty-256color", "", "", "", "", "", true, true},
      {"putty", "", "", "", "", "", true, true},
      {"rxvt-unicode-256color", "", "", "", "", "", true, false},  // no rep in terminfo
      {"tmux-256color", "XTerm(379)", "", "", "/tmp/tmux-0/default,1,0", "", false, false},  // no bce in terminfo
      {"screen", "", "", "", "", "1234.pts-0.host", false, false},
      {"linux", "", "", "", "", "", true, false},
  };
  for (const Case& c : cases) {
    HostEnv env;
    env.term = c.term;
    env.locale = "C.UTF-8";
    env.xtermVersion = c.xterm;
    env.vteVersion = c.vte;
    env.kittyWindowId = c.kitty;
    env.tmux = c.tmux;
    env.sty = c.sty;
    const TermCaps caps = LoadCaps(env);
    ASSERT_TRUE(caps.usable) << c.term;
    EXPECT_EQ(caps.eraseInPen, c.erases) << c.term << " " << c.xterm << c.vte << c.kitty << c.tmux << c.sty;
    EXPECT_EQ(caps.repeats, c.repeats) << c.term << " " << c.xterm << c.vte << c.kitty << c.tmux << c.sty;
  }
}

TEST(TerminalModes, TheRestoreStringUndoesEveryModeLastFirst) {
  TermCaps xterm = Load("xterm-256color");
  std::string restore = RestoreString(TerminalModes(xterm));
  const std::vector<std::string> order = {
      "\x1b[?2004l",                        // bracketed paste off
      "\x1b[?1006l\x1b[?1003l\x1b[?1000l",  // mouse reports off
      "\x1b[?25h",                          // cursor visible
      "\x1b[2 q",                           // cursor shape reset
      "\x1b[?7h",                           // line wrap on
      "\x1b[?1l\x1b>",                      // keypad keys back
      "\x1b[?1049l",                        // alternate screen left
  };
  size_t at = 0;
  for (const std::string& part : order) {
    size_t found = restore.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part.substr(1);
    at = found + part.size();
  }
  EXPECT_NE(restore.find("\x1b[m"), std::string::npos) << "colours reset";

  // every mode turned on is turned off again
  for (const ModeChange& m : TerminalModes(xterm)) EXPECT_FALSE(m.off.empty()) << m.on.substr(1);

  // a grown window gets its size back on the normal screen, after the
  // alternate screen is left: restored while still there, the shell's
  // screen comes back shifted or empty
  ModeStack stack;
  for (const ModeChange& m : TerminalModes(xterm)) stack.Push(m);
  stack.SetOutermost(SizeChange(25, 80, 24, 80));
  stack.SetOutermost(SizeChange(50, 80, 24, 80));  // the 8x8 font's screen asked later
  const std::string grown = stack.Restore();
  const size_t left = grown.find("\x1b[?1049l"), size = grown.find("\x1b[8;24;80t");
  ASSERT_NE(size, std::string::npos) << "the size comes back";
  EXPECT_LT(left, size);
  EXPECT_EQ(grown.substr(size), "\x1b[8;24;80t") << "nothing after the size, and it only once";
  // after a stop the window is grown again, to the latest size, before the
  // alternate screen is entered
  const std::string resume = stack.Resume();
  EXPECT_EQ(resume.find("\x1b[8;50;80t"), 0u) << resume.substr(1);
  EXPECT_EQ(resume.find("\x1b[8;25;80t"), std::string::npos);
  EXPECT_NE(resume.find("\x1b[?1049h"), std::string::npos);

  // the Linux console: no alternate screen, so the screen is cleared; no mouse
  TermCaps linux = Load("linux");
  std::string linuxRestore = RestoreString(TerminalModes(linux));
  EXPECT_EQ(linuxRestore.find("1003"), std::string::npos);
  EXPECT_EQ(linuxRestore.find("2004"), std::string::npos);
  EXPECT_NE(linuxRestore.find(linux.clear), std::string::npos);
}

TEST(FinalScreen, NonBlankRowsAsPlainText) {
  std::vector<uint8_t> cells(25 * 80 * 2);
  for (size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ', cells[i + 1] = 0x07;
  auto put = [&](int row, int column, const std::string& text, uint8_t attr = 0x1E) {
    for (size_t i = 0; i < text.size(); ++i) {
      cells[(static_cast<size_t>(row) * 80 + column + i) * 2] = static_cast<uint8_t>(text[i]);
      cells[(static_cast<size_t>(row) * 80 + column + i) * 2 + 1] = attr;
    }
  };
  ScreenView v;
  v.cells = cells.data();
  EXPECT_EQ(FinalScreenText(v, true), "") << "a blank screen leaves nothing";
  put(1, 2, "Usage: KRO file");
  put(3, 0, "\xc9\xcd\xbb");  // ╔═╗
  put(3, 10, "hidden", 0x11);   // blue on blue does not show
  put(4, 0, "^C");
  put(4, 70, std::string("\0\xff", 2));
  EXPECT_EQ(FinalScreenText(v, true), "\n  Usage: KRO file\n\n╔═╗\n^C\n");
  EXPECT_EQ(FinalScreenText(v, false), "\n  Usage: KRO file\n\n+=+\n^C\n");
}

// A terminal smaller than the PC screen is told of after the end only when
// something in use was left out: the prompt row is kept by the viewport, a
// form on rows 1-24 fits 24 rows whole.
TEST(FinalScreen, ATooSmallTerminalIsToldOfWhenItHidSomething) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> used;  // (row, column) of cells in use, 0-based
    int termRows, termColumns;
    bool hides;
  } cases[] = {
      {"fits", {{0, 0}, {24, 79}}, 25, 80, false},
      {"top row above 24 rows", {{0, 0}, {24, 10}}, 24, 80, true},
      {"rows 1-24 in 24 rows", {{0, 0}, {23, 79}}, 24, 80, false},
      {"a column past 60", {{10, 60}}, 25, 60, true},
      {"all within 60 columns", {{10, 59}, {24, 0}}, 25, 60, false},
      {"a blank screen in 20 rows", {}, 20, 60, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> cells(25 * 80 * 2);
    for (size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ', cells[i + 1] = 0x07;
    for (auto [r, col] : c.used) cells[(static_cast<size_t>(r) * 80 + col) * 2] = 'x';
    ScreenView v;
    v.cells = cells.data();
    v.cursorStart = 0x20;  // hidden
    EXPECT_EQ(HidesSomething(v, c.termRows, c.termColumns), c.hides) << c.name;
  }
  EXPECT_EQ(SizeNotice({}, "kro"), "");
  EXPECT_EQ(SizeNotice({20, 60, 25, 80, 0}, "kro"),
            "kro: the PC screen (80x25) was cut to fit the terminal (60x20); a window of at least 80 columns "
            "and 25 rows shows all of it.\n");
  EXPECT_EQ(SizeNotice({0, 0, 0, 0, 30}, "kro"),
            "kro: the 43/50-line screen was asked for, but the terminal had 30 rows, so 25 lines were shown; a "
            "window of at least 43 rows shows 43 lines, of 50 rows 50.\n");
}

TEST(PointerTracker, MovementCountsFromWhereThePointerWasAtThePark) {
  PointerTracker t;
  EXPECT_EQ(t.Follow(3, 4), std::make_pair(3, 4)) << "before any park: where it is";
  t.Park(13, 40);
  EXPECT_EQ(t.Follow(3, 4), std::make_pair(13, 40));
  EXPECT_EQ(t.Follow(6, 4), std::make_pair(16, 40)) << "three rows down";
  EXPECT_EQ(t.Follow(6, 0), std::make_pair(16, 36));
  t.Park(13, 40);  // parked again where the pointer is now
  EXPECT_EQ(t.Follow(6, 0), std::make_pair(13, 40));
  EXPECT_EQ(t.Follow(5, 1), std::make_pair(12, 41));

  PointerTracker fresh;  // parked before the pointer ever reported
  fresh.Park(0, 0);
  EXPECT_EQ(fresh.Follow(20, 70), std::make_pair(0, 0)) << "the first report is the anchor";
  EXPECT_EQ(fresh.Follow(21, 72), std::make_pair(1, 2));
}

}  // namespace
}  // namespace pc::term
