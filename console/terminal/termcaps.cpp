// Reading the terminal's capabilities from terminfo and the environment.
#include "console/terminal/termcaps.h"

#include <term.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

// term.h defines macros named after every capability; none is used here.
#undef lines
#undef columns
#undef clear

namespace pc::term {

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
  // Searching backwards from position 0 can match only at the start, so the rest of the string is
  // not scanned.
  return s.rfind(prefix, 0) == 0;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 7F may be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A string capability with its padding ($<5> and the like) removed.
std::string Cap(const char* name) {
  // Reads the terminal that cur_term points to, so setupterm must have succeeded first. A null
  // result (absent) and -1 (not a string capability) both become an empty string, which is what
  // callers test for.
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      // The loop's own step then passes the '>'. A "$<" that is never closed is kept as ordinary
      // text.
      if (end) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

std::string Param(const std::string& cap, int a, int b = 0) {
  if (cap.empty()) return {};
  // The result lies in a buffer the library reuses, so it is copied before the next call.
  char* s = tiparm(cap.c_str(), a, b);
  return s ? std::string(s) : std::string();
}

// terminfo's names for the keys the PC has.
struct KeyCap {
  const char* name;
  KeyId key;
  int modifiers;
};
// In the names ending in 5, the digit is xterm's modifier parameter for Ctrl. Names the terminal's
// entry lacks are skipped when LoadCaps walks the table.
constexpr KeyCap kKeyCaps[] = {
    {"kf1", KeyId::F1, 0},   {"kf2", KeyId::F2, 0},   {"kf3", KeyId::F3, 0},
    {"kf4", KeyId::F4, 0},   {"kf5", KeyId::F5, 0},   {"kf6", KeyId::F6, 0},
    {"kf7", KeyId::F7, 0},   {"kf8", KeyId::F8, 0},   {"kf9", KeyId::F9, 0},
    {"kf10", KeyId::F10, 0}, {"kf11", KeyId::F11, 0}, {"kf12", KeyId::F12, 0},
    {"khome", KeyId::Home, 0}, {"kend", KeyId::End, 0}, {"kcuu1", KeyId::Up, 0},
    {"kcud1", KeyId::Down, 0}, {"kcub1", KeyId::Left, 0}, {"kcuf1", KeyId::Right, 0},
    {"kpp", KeyId::PgUp, 0}, {"knp", KeyId::PgDn, 0}, {"kich1", KeyId::Ins, 0},
    {"kdch1", KeyId::Del, 0}, {"kcbt", KeyId::BackTab, 0},
    {"kHOM", KeyId::Home, kShift}, {"kEND", KeyId::End, kShift},
    {"kLFT", KeyId::Left, kShift}, {"kRIT", KeyId::Right, kShift},
    {"kDC", KeyId::Del, kShift}, {"kIC", KeyId::Ins, kShift},
    {"kPRV", KeyId::PgUp, kShift}, {"kNXT", KeyId::PgDn, kShift},
    {"kLFT5", KeyId::Left, kCtrl}, {"kRIT5", KeyId::Right, kCtrl},
    {"kUP5", KeyId::Up, kCtrl}, {"kDN5", KeyId::Down, kCtrl},
    {"kHOM5", KeyId::Home, kCtrl}, {"kEND5", KeyId::End, kCtrl},
    {"kPRV5", KeyId::PgUp, kCtrl}, {"kNXT5", KeyId::PgDn, kCtrl},
    {"kDC5", KeyId::Del, kCtrl}, {"kIC5", KeyId::Ins, kCtrl},
};

// What a known terminal shows at least: xterm has had 256 colours since its
// patch 111, and terminals that answer as xterm does claim what it has
// (PuTTY since 0.58, mlterm); VTE (from 0.36, VTE_VERSION 3600) and Konsole
// show 24-bit colour.
ColourDepth KnownDepth(KnownTerminal terminal) {
  switch (terminal) {
    case KnownTerminal::None: return ColourDepth::None;
    case KnownTerminal::Xterm:
    case KnownTerminal::XtermLike:
    case KnownTerminal::Putty:
    case KnownTerminal::Mlterm: return ColourDepth::Indexed256;
    case KnownTerminal::Vte:
    case KnownTerminal::Konsole: return ColourDepth::TrueColour;
  }
  return ColourDepth::None;
}

// The terminal the environment names (XTERM_VERSION, VTE_VERSION,
// KONSOLE_VERSION, MLTERM: what each sets for its children).
KnownTerminal TerminalFromEnvironment(const HostEnv& env) {
  if (!env.vteVersion.empty() && std::atoi(env.vteVersion.c_str()) >= 3600) return KnownTerminal::Vte;
  if (!env.konsoleVersion.empty()) return KnownTerminal::Konsole;
  if (!env.xtermVersion.empty()) return KnownTerminal::Xterm;
  if (!env.mltermVersion.empty()) return KnownTerminal::Mlterm;
  return KnownTerminal::None;
}

// The colours: terminfo's, or more where the terminal's own identification
// or COLORTERM says it does more than its terminfo entry tells. A terminal
// whose terminfo has no colours at all (vt100) stays without.
ColourDepth Depth(const HostEnv& env, KnownTerminal known, int colours, bool setaf, bool rgbFlag) {
  if (!setaf || colours < 8) return ColourDepth::None;
  const std::string colorterm = Lower(env.colorterm);
  if (rgbFlag || colorterm == "truecolor" || colorterm == "24bit") return ColourDepth::TrueColour;
  const ColourDepth terminfo = colours >= 256 ? ColourDepth::Indexed256
                               : colours >= 16 ? ColourDepth::Ansi16 : ColourDepth::Ansi8;
  return std::max(terminfo, KnownDepth(known));
}

// Erases keep the pen's background where terminfo says so (bce), except
// inside GNU screen, which erases in the default colours (its defbce off)
// whatever TERM names there. tmux and mosh erase in the pen's colours.
bool ErasesInPen(const HostEnv& env, bool bce) { return bce && env.sty.empty(); }

// REP is in the terminfo entries of xterm, VTE, PuTTY and kitty, but TERM
// xterm* is also what mosh sets and what a multiplexer is often set to
// claim, and those do not repeat: mosh and GNU screen ignore REP, tmux
// repeats only ASCII. So it is used only where the terminal is known to be
// one that repeats any character: by its own identification (xterm, VTE
// from 0.52 on, kitty) or a TERM only it sets up (putty*, xterm-kitty), not
// inside a multiplexer. Only the usual form is taken: the character itself
// is UTF-8 and cannot go through %c.
// terminfo's rep in the one form the presenter writes, with no multiplexer
// (tmux repeats only ASCII, GNU screen not at all) between.
bool RepeatPossible(const HostEnv& env, const std::string& rep) {
  return rep == "%p1%c\x1b[%p2%{1}%-%db" && env.tmux.empty() && env.sty.empty();
}

bool Repeats(const HostEnv& env, bool ownId, const std::string& rep) {
  if (!RepeatPossible(env, rep)) return false;
  const std::string& t = env.term;
  if (StartsWith(t, "putty") || StartsWith(t, "xterm-kitty")) return true;
  return ownId && (!env.xtermVersion.empty() || !env.kittyWindowId.empty() ||
                   (!env.vteVersion.empty() && std::atoi(env.vteVersion.c_str()) >= 5200));
}

}  // namespace

HostEnv HostEnv::FromEnvironment() {
  HostEnv env;
  auto get = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
  };
  env.term = get("TERM");
  env.colorterm = get("COLORTERM");
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    env.locale = get(name);
    if (!env.locale.empty()) break;
  }
  env.xtermVersion = get("XTERM_VERSION");
  env.vteVersion = get("VTE_VERSION");
  env.konsoleVersion = get("KONSOLE_VERSION");
  env.kittyWindowId = get("KITTY_WINDOW_ID");
  env.tmux = get("TMUX");
  env.sty = get("STY");
  env.mltermVersion = get("MLTERM");
  return env;
}

KnownTerminal TerminalFromAttributes(int type, int version) {
  // PuTTY answers CSI > 0 ; 136 ; 0 c whatever its version; GNOME Terminal,
  // xfce4-terminal and the other VTE terminals CSI > 65 ; version ; 1 c with
  // VTE's version number (6003 for 0.60.3); xterm CSI > model ; patch ; 0 c
  // (model 41, the VT420, by default), and terminals that stand in for it
  // give a patch number of their own choosing (mlterm 279). rxvt ('R', 82)
  // and urxvt ('U', 85) give their own versions; the multiplexers (screen
  // 'S' 83, tmux 'T' 84) and mosh answer for themselves, not the terminal.
  if (type == 0 && version == 136) return KnownTerminal::Putty;
  if (type == 65 && version >= 3600) return KnownTerminal::Vte;
  if (type == 24 && version == 279) return KnownTerminal::Mlterm;
  if (type == 82 || type == 83 || type == 84 || type == 85) return KnownTerminal::None;
  if (version >= 111 && version < 1000) return type == 41 ? KnownTerminal::Xterm : KnownTerminal::XtermLike;
  return KnownTerminal::None;
}

void TakeIdentity(TermCaps& caps, KnownTerminal terminal) {
  if (caps.depth != ColourDepth::None) caps.depth = std::max(caps.depth, KnownDepth(terminal));
  if (terminal == KnownTerminal::Putty) caps.puttyArrows = true;
  // xterm and PuTTY repeat any character, UTF-8 included (checked in both);
  // mosh, which ignores REP, never answers as either.
  if (caps.repeatsIfNamed && (terminal == KnownTerminal::Xterm || terminal == KnownTerminal::Putty))
    caps.repeats = true;
}

std::string TermCaps::MoveTo(int row, int column) const {
  // The common form is built directly, without the terminfo interpreter. Its %i means the
  // parameters count from 1, hence the + 1: cell (0, 0) gives 1;1. Other strings take the 0-based
  // values and do their own adjusting.
  if (cup == "\x1b[%i%p1%d;%p2%dH")
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
  return Param(cup, row, column);
}

std::string TermCaps::MoveRight(int n) const {
  if (cuf == "\x1b[%p1%dC") return "\x1b[" + std::to_string(n) + "C";
  // Empty when the terminal has no cuf; the presenter checks for that before relying on it.
  return Param(cuf, n);
}

std::string TermCaps::EraseCells(int n) const {
  if (ech == "\x1b[%p1%dX") return "\x1b[" + std::to_string(n) + "X";
  return Param(ech, n);
}

std::string TermCaps::Repeat(int n) const {
  return repeats ? "\x1b[" + std::to_string(n) + "b" : std::string();
}

std::string TermCaps::CursorShape(int n) const {
  if (!cursorShapes) return {};
  // Shapes can be enabled by the terminal's name alone, without an Ss string; then the standard
  // sequence is used. The presenter passes 3 for underline and 1 for block.
  if (ss.empty()) return "\x1b[" + std::to_string(n) + " q";
  return Param(ss, n);
}

TermCaps LoadCaps(const HostEnv& env) {
  TermCaps caps;
  caps.name = env.term;
  std::string locale = Lower(env.locale);
  caps.utf8 = locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
  caps.inTerminfo = env.term == "dumb";  // known to have no cursor addressing
  if (env.term.empty() || env.term == "dumb") return caps;

  TERMINAL* previous = cur_term;
  int err = 0;
  if (setupterm(env.term.c_str(), -1, &err) != 0) {
    set_curterm(previous);
    return caps;
  }
  TERMINAL* mine = cur_term;
  caps.inTerminfo = true;

  caps.cup = Cap("cup");
  caps.cuf = Cap("cuf");
  if (std::string clear = Cap("clear"); !clear.empty()) caps.clear = clear;
  if (std::string sgr0 = Cap("sgr0"); !sgr0.empty()) caps.sgr0 = sgr0;
  caps.smcup = Cap("smcup");
  caps.rmcup = Cap("rmcup");
  caps.smkx = Cap("smkx");
  caps.rmkx = Cap("rmkx");
  caps.smam = Cap("smam");
  caps.rmam = Cap("rmam");
  caps.civis = Cap("civis");
  caps.cnorm = Cap("cnorm");
  caps.cvvis = Cap("cvvis");
  caps.ss = Cap("Ss");
  caps.se = Cap("Se");
  caps.ich1 = Cap("ich1");
  if (caps.ich1.empty()) caps.ich1 = Param(Cap("ich"), 1);
  caps.smir = Cap("smir");
  caps.rmir = Cap("rmir");
  caps.cr = Cap("cr");
  caps.home = Cap("home");
  caps.cud1 = Cap("cud1");
  caps.cub1 = Cap("cub1");
  caps.el = Cap("el");
  caps.ech = Cap("ech");
  caps.waitsAtMargin = tigetflag(const_cast<char*>("xenl")) > 0;
  caps.bel = Cap("bel");
  if (caps.bel.empty()) caps.bel = "\a";
  caps.blink = !Cap("blink").empty();
  caps.bold = !Cap("bold").empty();
  caps.underline = !Cap("smul").empty();
  caps.reverse = !Cap("rev").empty();
  caps.autoWrapOff = !caps.rmam.empty();
  if (int n = tigetnum(const_cast<char*>("lines")); n > 0) caps.lines = n;
  if (int n = tigetnum(const_cast<char*>("cols")); n > 0) caps.columns = n;

  const std::string& t = env.term;
  const bool consoleLike = StartsWith(t, "linux") || StartsWith(t, "vt") || StartsWith(t, "cons") ||
                           StartsWith(t, "ansi") || StartsWith(t, "sun") || StartsWith(t, "mach") ||
                           StartsWith(t, "hurd") || StartsWith(t, "pcansi");
  // The terminal's own identification counts where TERM does not name
  // another terminal: inside a multiplexer it is the outer terminal's, and
  // a console's TERM means the console.
  const bool multiplexer = StartsWith(t, "screen") || StartsWith(t, "tmux");
  const bool ownId = !multiplexer && !consoleLike;
  const KnownTerminal known = ownId ? TerminalFromEnvironment(env) : KnownTerminal::None;
  caps.depth = Depth(env, known, tigetnum(const_cast<char*>("colors")), !Cap("setaf").empty(),
                     tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0);
  caps.offCodes = Cap("rmul") == "\x1b[24m";
  caps.eraseInPen = ErasesInPen(env, tigetflag(const_cast<char*>("bce")) > 0);
  caps.repeats = Repeats(env, ownId, Cap("rep"));
  caps.repeatsIfNamed = RepeatPossible(env, Cap("rep"));
  // Over ssh none of the terminal's variables comes along, and PuTTY and
  // mlterm say xterm by default: the terminal itself can tell.
  const bool putty = StartsWith(t, "putty");
  caps.askIdentity = ownId && known == KnownTerminal::None && caps.depth != ColourDepth::None &&
                     caps.depth != ColourDepth::TrueColour &&
                     (StartsWith(t, "xterm") || putty || StartsWith(t, "mlterm"));
  caps.puttyArrows = putty;
  caps.applicationCursor = caps.smkx.find("\x1b[?1h") != std::string::npos;

  const bool xtermLike = StartsWith(t, "xterm") || StartsWith(t, "rxvt") ||
                         (ownId && (!env.xtermVersion.empty() || !env.vteVersion.empty()));
  caps.windowOps = xtermLike;
  caps.mouse = !consoleLike && (!Cap("kmous").empty() || xtermLike);
  caps.pasteOn = Cap("BE");
  caps.pasteOff = Cap("BD");
  if (caps.pasteOn.empty() && caps.mouse) {  // urxvt and others take it without saying so
    caps.pasteOn = "\x1b[?2004h";
    caps.pasteOff = "\x1b[?2004l";
  }
  caps.cursorShapes = !caps.ss.empty() ||
                      (!consoleLike && (xtermLike || StartsWith(t, "tmux") || StartsWith(t, "alacritty") ||
                                        StartsWith(t, "foot") || StartsWith(t, "kitty") ||
                                        StartsWith(t, "konsole") || StartsWith(t, "st-")));

  for (const KeyCap& k : kKeyCaps) {
    std::string bytes = Cap(k.name);
    if (!bytes.empty()) caps.keys.push_back({bytes, k.key, k.modifiers});
  }

  caps.usable = !caps.cup.empty();
  set_curterm(previous);
  del_curterm(mine);
  return caps;
}

}  // namespace pc::term
