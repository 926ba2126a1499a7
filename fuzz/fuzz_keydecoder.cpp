// Fuzz target: terminal input bytes through the key decoder, pushed in
// chunks at times the input chooses, with the key strings of a real
// terminal type or none. Invariants: every push is resolved into at most
// one event per byte; an extended key always has its scan code; mouse
// reports carry a known button, a wheel step of one and bounded cells; the
// wait the decoder asks for is never longer than the sequence delay; a pasted
// key is a character (never Enter, Esc, Ctrl-C or an extended key); and
// once the delay has passed with no more bytes, nothing is left pending.
#include <array>

#include "console/terminal/keydecoder.h"
#include "fuzz/fuzz_support.h"

namespace {

const std::array<pc::term::TermCaps, 3>& Terminals() {
  static const std::array<pc::term::TermCaps, 3> caps = [] {
    std::array<pc::term::TermCaps, 3> c;
    pc::term::HostEnv env;
    env.locale = "C.UTF-8";
    env.term = "xterm-256color";
    c[0] = pc::term::LoadCaps(env);
    env.term = "linux";
    c[1] = pc::term::LoadCaps(env);
    return c;  // the third: no terminfo key strings at all
  }();
  return caps;
}

void CheckEvent(const pc::term::InputEvent& e) {
  using pc::term::InputEvent;
  if (e.kind == InputEvent::Key) {
    fuzz::Check(e.key.Char != 0 || e.key.Scan != 0, "an extended key has its scan code");
    if (e.paste != 0)
      fuzz::Check(e.key.Scan == 0 && e.key.Char >= 0x20 && e.key.Char != 0x7F,
                  "a pasted key is a character, never a control or an extended key",
                  std::to_string(e.key.Char) + "/" + std::to_string(e.key.Scan));
  } else if (e.kind == InputEvent::Mouse) {
    const pc::term::MouseReport& m = e.mouse;
    fuzz::Check(m.button >= 0 && m.button <= 3, "a mouse button from 0 to 3");
    fuzz::Check(m.wheel >= -1 && m.wheel <= 1, "a wheel step of one");
    fuzz::Check(m.row >= 0 && m.row < 100000 && m.column >= 0 && m.column < 100000,
                "mouse cells bounded", std::to_string(m.row) + "," + std::to_string(m.column));
    fuzz::Check(!(m.press && m.release), "a report is a press or a release");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const uint8_t setup = in.Next();
  const pc::term::TermCaps& caps = Terminals()[setup % 3];
  pc::term::KeyDecoder decoder(caps.keys, (setup & 4) == 0);
  uint64_t now = 1000;
  size_t pushed = 0, events = 0;
  auto drain = [&] {
    while (auto e = decoder.Next(now)) {
      CheckEvent(*e);
      fuzz::Check(++events <= pushed, "at most one event per byte");
    }
    const int wait = decoder.MsUntilDeadline(now);
    fuzz::Check(wait >= -1 && wait <= pc::term::kSequenceDelayMs, "a wait within the sequence delay",
                std::to_string(wait));
    fuzz::Check((wait == -1) == !decoder.Pending(), "a wait exactly while bytes are pending");
  };
  while (!in.Empty()) {
    const std::string chunk = in.Take(in.Next() % 24 + 1);
    decoder.Push(chunk, now);
    pushed += chunk.size();
    drain();
    now += in.Next() % 40;
    drain();
  }
  now += 1000;
  drain();
  fuzz::Check(!decoder.Pending(), "nothing pending once the delay has passed");
  return 0;
}
