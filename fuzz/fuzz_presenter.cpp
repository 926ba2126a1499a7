// Fuzz target: the presenter's frames replayed through an independent
// terminal emulator (libvterm). The input picks a terminal (its terminfo
// entry, colour depth, UTF-8 or not, with or without a way to the
// bottom-right cell) and then a stream of steps: screen changes, cursor
// shapes, terminal resizes (each with the redraw the backend asks for on
// SIGWINCH), PC row counts (25/43/50) and modes (3/7), bit 7 switched
// between blinking and bright backgrounds, lost redraws, and
// frames. Invariant: after every frame the emulator shows
// exactly what video memory holds, cell for cell (glyph, colours,
// attributes), with the cursor where and as the BIOS cursor is, and the
// terminal's cells outside the PC screen blank.
#include <array>
#include <string>

#include "console/terminal/presenter.h"
#include "console/terminal/termcaps.h"
#include "fuzz/fuzz_support.h"
#include "tests/terminal/vterm_screen.h"

namespace {

using pc::term::ColourDepth;
using pc::term::TermCaps;

struct Kind {
  const char* term;
  ColourDepth depth;
  bool dropInsert;  // no ich1/ich/smir: the bottom-right cell cannot be drawn
};
constexpr Kind kKinds[] = {
    {"xterm-256color", ColourDepth::TrueColour, false}, {"xterm-256color", ColourDepth::Indexed256, false},
    {"xterm-256color", ColourDepth::Ansi16, false},     {"tmux-256color", ColourDepth::Indexed256, false},
    {"screen", ColourDepth::Ansi8, false},              {"st-256color", ColourDepth::TrueColour, false},
    {"linux", ColourDepth::Ansi8, false},               {"vt100", ColourDepth::None, false},
    {"tmux-256color", ColourDepth::Ansi16, true},
    // terminals that repeat characters (rep) and erase in the pen's colours
    {"putty-256color", ColourDepth::Indexed256, false}, {"vte-256color", ColourDepth::TrueColour, false},
    {"rxvt-unicode-256color", ColourDepth::Indexed256, false},
};
constexpr size_t kCount = std::size(kKinds);

// Every kind loaded once, in UTF-8 and in ASCII.
const TermCaps& CapsFor(size_t kind, bool utf8) {
  static const std::array<TermCaps, 2 * kCount> caps = [] {
    std::array<TermCaps, 2 * kCount> all;
    for (size_t i = 0; i < 2 * kCount; ++i) {
      const Kind& k = kKinds[i % kCount];
      pc::term::HostEnv env;
      env.term = k.term;
      env.locale = i < kCount ? "C.UTF-8" : "C";
      // run in the terminal its TERM names, which says so as xterm and VTE do
      if (std::string(k.term).rfind("xterm", 0) == 0) env.xtermVersion = "XTerm(379)";
      if (std::string(k.term).rfind("vte", 0) == 0) env.vteVersion = "7006";
      TermCaps c = pc::term::LoadCaps(env);
      if (!c.usable) fuzz::Broken("terminfo entry missing", k.term);
      c.depth = k.depth;
      if (k.dropInsert) c.ich1.clear(), c.smir.clear(), c.rmir.clear();
      all[i] = c;
    }
    return all;
  }();
  return caps[kind + (utf8 ? 0 : kCount)];
}

int PcRows(uint8_t b) {
  static constexpr int kRows[] = {25, 43, 50};
  return kRows[b % 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const uint8_t setup = in.Next();
  const TermCaps& caps = CapsFor(setup % kCount, (setup & 0x80) == 0);
  pc::term::Presenter presenter(caps);
  int rows = 1 + in.Next(24) % 60, columns = 1 + in.Next(79) % 100;
  pc::term::replay::PcScreen pc(PcRows(in.Next()), (in.Next() & 1) ? 7 : 3);
  pc::term::replay::Emulator e(rows, columns, caps);
  auto pick = [&](int n) { return static_cast<int>(in.Next() % static_cast<unsigned>(n)); };
  auto frame = [&] {
    e.Feed(presenter.Frame(pc.view, rows, columns));
    const std::string fault = pc::term::replay::Mismatch(e, pc.view, presenter.Top(),
                                                         pc::term::replay::SetupFor(caps, presenter, rows, columns));
    fuzz::Check(fault.empty(), "the terminal shows video memory",
                fault + " on " + caps.name + " " + std::to_string(rows) + "x" + std::to_string(columns) +
                    ", PC rows " + std::to_string(pc.view.rows) + " mode " + std::to_string(pc.view.mode));
  };
  for (int step = 0; step < 400 && !in.Empty(); ++step) {
    switch (in.Next() % 10) {
      case 0:
        rows = 1 + in.Next() % 60;
        columns = 1 + in.Next() % 100;
        e.Resize(rows, columns);
        presenter.Invalidate();  // as the backend does on SIGWINCH: the terminal moved its cells
        break;
      case 1: pc.SetRows(PcRows(in.Next())); break;
      case 2: pc.view.mode = pc.view.mode == 7 ? 3 : 7; break;
      case 6: pc.view.blink = !pc.view.blink; break;  // the BIOS's blink/intensity toggle
      case 3: presenter.Invalidate(); break;  // a signal asked for a redraw
      case 4:
      case 5: frame(); break;
      default: pc::term::replay::ChangeScreen(pc, pick); break;
    }
  }
  frame();
  return 0;
}
