// What the user's terminal can do, read once from terminfo (libtinfo) and
// the environment: the control strings the terminal backend sends, its
// colour depth, cursor shapes, mouse, UTF-8, and the strings its keys send.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc::term {

enum class ColourDepth { None, Ansi8, Ansi16, Indexed256, TrueColour };

// A key as the key decoder names it before it becomes a BIOS key pair.
enum class KeyId : uint8_t {
  None, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Home, End, Up, Down, Left, Right, PgUp, PgDn, Ins, Del, BackTab,
};
// Modifier bits as in the xterm key encoding (parameter - 1).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

struct KeyString {
  std::string bytes;
  KeyId key = KeyId::None;
  int modifiers = 0;
};

// The parts of the host environment that decide how the terminal is driven.
struct HostEnv {
  std::string term;       // $TERM
  std::string colorterm;  // $COLORTERM
  std::string locale;     // the first set of $LC_ALL, $LC_CTYPE, $LANG
  // What terminals set for their children to say what they are; terminfo
  // entries such as plain "xterm" undersell them.
  std::string xtermVersion;    // $XTERM_VERSION: xterm, 256 colours at least
  std::string vteVersion;      // $VTE_VERSION: VTE terminals, 24-bit colour from 3600 on
  std::string konsoleVersion;  // $KONSOLE_VERSION: 24-bit colour
  std::string kittyWindowId;   // $KITTY_WINDOW_ID: kitty
  std::string mltermVersion;   // $MLTERM: mlterm, 256 colours at least
  // Set inside a multiplexer, whatever TERM says there: its own emulation
  // stands between the program and the terminal.
  std::string tmux;  // $TMUX
  std::string sty;   // $STY: GNU screen
  static HostEnv FromEnvironment();
};

// Terminals known by what they say they are, in the environment they give
// their children or in their answer to the secondary device attributes
// query; what each is known to show.
enum class KnownTerminal { None, Xterm, XtermLike, Putty, Mlterm, Vte, Konsole };

// The terminal a secondary device attributes answer (CSI > type ; version
// ; rom c) names, where the answer is known.
KnownTerminal TerminalFromAttributes(int type, int version);

struct TermCaps {
  bool usable = false;  // known to terminfo, not dumb, can address the cursor
  bool inTerminfo = false;  // terminfo has an entry for the name ("dumb" counts)
  std::string name;
  ColourDepth depth = ColourDepth::None;
  bool utf8 = true;
  bool mouse = false;          // SGR mouse reports (xterm-compatible)
  bool cursorShapes = false;   // DECSCUSR
  bool windowOps = false;      // answers the xterm resize request (CSI 8;r;c t)
  // Leaves underline with SGR 24 (terminfo's rmul), so it follows ECMA-48's
  // "off" codes 22/24/25/27 and one attribute can be ended alone; else every
  // attribute is ended with a full reset (sgr0).
  bool offCodes = false;
  bool blink = false, bold = false, underline = false, reverse = false;
  bool autoWrapOff = false;    // rmam exists, so the last column never wraps
  // After a character in the last column the cursor waits at the margin of
  // that row until the next character (xenl), so a carriage return finds
  // the row's start; without it the cursor may already be on the next row.
  bool waitsAtMargin = false;
  // Erases fill with the current background colour (bce); without it they
  // paint the terminal's default background, whatever the pen holds.
  bool eraseInPen = false;
  // REP (ECMA-48 CSI Ps b) repeats the last character written: terminfo
  // has it (rep) and the terminal is known to be one that does it.
  bool repeats = false;
  // terminfo has rep and no multiplexer stands between (TMUX, STY unset):
  // an answer naming a terminal known to repeat turns `repeats` on.
  bool repeatsIfNamed = false;
  int lines = 24, columns = 80;  // terminfo's idea of the size, a fallback
  // The colours and keys are uncertain (an xterm, PuTTY or mlterm entry, and
  // nothing in the environment says which terminal it is): worth asking the
  // terminal who it is (TakeIdentity with the answer).
  bool askIdentity = false;
  // smkx puts the cursor keys in application mode (DECCKM, ESC [ ? 1 h).
  bool applicationCursor = false;
  // The terminal is PuTTY, which sends Ctrl-arrows as ESC [ A ... D in
  // application mode (TERM putty*, or its answer).
  bool puttyArrows = false;
  // Bracketed paste (xterm's mode 2004) on and off: terminfo's BE and BD, or
  // xterm's where the terminal takes xterm's mouse modes; empty without.
  std::string pasteOn, pasteOff;

  // control strings (padding removed); empty when the terminal has none
  std::string cup, cuf, smcup, rmcup, smkx, rmkx, smam, rmam;
  std::string civis, cnorm, cvvis, ss, se, bel;
  std::string ich1;        // insert one blank at the cursor (ich1, or ich with 1)
  std::string smir, rmir;  // insert mode on and off
  std::string cr, cud1;    // to the row's start; one row down (never used on the last row)
  std::string cub1;        // one column left (never at the margin)
  std::string home;        // to the top-left cell
  std::string el, ech;     // erase to the end of the row; erase n cells (the cursor stays)
  // Where terminfo has none, ECMA-48's own: SGR 0 ends every attribute,
  // cursor home and erase display clear the screen.
  std::string sgr0 = "\x1b[m";
  std::string clear = "\x1b[H\x1b[2J";

  // A character can be put in before others on the line (ich1 or insert mode).
  bool CanInsert() const { return !ich1.empty() || (!smir.empty() && !rmir.empty()); }

  std::vector<KeyString> keys;  // terminfo's key strings

  // The cursor motion to 0-based (row, column).
  std::string MoveTo(int row, int column) const;
  // The cursor motion `n` columns to the right on the same row.
  std::string MoveRight(int n) const;
  // Erase `n` cells from the cursor on (ech); empty without it.
  std::string EraseCells(int n) const;
  // Repeat the character just written `n` more times; empty without REP.
  std::string Repeat(int n) const;
  // DECSCUSR with shape `n` (1 blinking block, 3 blinking underline).
  std::string CursorShape(int n) const;
};

// Reads terminfo for env.term. Leaves no terminfo state behind, so it can
// be called for several terminal names (tests do).
TermCaps LoadCaps(const HostEnv& env);

// What the terminal said it is: raises the colours to what it is known to
// show (never lowers them, and a terminal without colours stays so), and
// notes PuTTY's keys.
void TakeIdentity(TermCaps& caps, KnownTerminal terminal);

}  // namespace pc::term
