// Fuzz target: typed keys with terminal answers and pastes between them, as
// a terminal sends them: strings (DCS, OSC, APC, PM, SOS) of any text ended
// by ST or BEL, device attributes, cursor and mode reports, focus reports,
// their 8-bit forms where the terminal is not UTF-8, and bracketed pastes;
// each piece cut into reads at times the input chooses (within a piece,
// closer than the escape delay, as one write of the terminal arrives).
// Invariant: what comes out is exactly the typed keys in order, with the
// device attributes the answers carry and the pasted characters marked with
// their paste; no byte of an answer ever becomes a key, and no typed key is
// lost or changed by the answers around it.
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "console/terminal/keydecoder.h"
#include "fuzz/fuzz_support.h"

namespace {

using pc::term::InputEvent;

std::string Name(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Key:
      return std::to_string(e.key.Char) + "/" + std::to_string(e.key.Scan) +
             (e.paste ? " pasted" : "");
    case InputEvent::Break: return "break";
    case InputEvent::Mouse: return "mouse";
    case InputEvent::Attributes: return e.attributes.secondary ? "DA2" : "DA1";
  }
  return "?";
}

// Typed keys with the event each gives.
struct Typed {
  const char* bytes;
  const char* name;
  bool loneEsc = false;  // must be followed by a pause of the escape delay
};
constexpr Typed kTyped[] = {
    {"a", "97/0"},          {"Z", "90/0"},           {"1", "49/0"},           {"\r", "13/0"},
    {"\x7f", "8/0"},        {"\t", "9/0"},           {"\x03", "break"},       {"\x1b[A", "0/72"},
    {"\x1bOD", "0/75"},     {"\x1b[1;5D", "0/115"},  {"\x1bOP", "0/59"},      {"\x1b[21~", "0/68"},
    {"\x1b[3~", "0/83"},    {"\x1b" "a", "0/30"},    {"\x1b" "1", "0/59"},    {"\x1b[<0;10;5M", "mouse"},
    {"\x1b", "27/0", true}, {"\x1bP", "0/25", true}, {"\x1b]", "0/27", true},
};

// Text for the inside of a string: anything but the controls that end it.
std::string StringText(fuzz::Bytes& in, bool utf8) {
  std::string out;
  for (size_t n = in.Next() % 48; n > 0; --n) {
    uint8_t c = in.Next();
    if (c < 0x20 || c == 0x7F) c = static_cast<uint8_t>(c + 0x40);
    if (!utf8 && c >= 0x80 && c < 0xA0) c = static_cast<uint8_t>(c + 0x20);
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string Numbers(fuzz::Bytes& in) {
  std::string out;
  for (size_t n = in.Next() % 12; n > 0; --n) {
    const uint8_t c = in.Next();
    out.push_back(c % 5 == 0 ? ';' : static_cast<char>('0' + c % 10));
  }
  return out;
}

// An answer a terminal sends, and what it hands on (nullptr: nothing).
std::string Answer(fuzz::Bytes& in, bool utf8, const char*& handedOn) {
  handedOn = nullptr;
  const char* st = (!utf8 && (in.Next() & 1)) ? "\x9c" : "\x1b\\";
  switch (in.Next() % 12) {
    case 0: return "\x1bP" + StringText(in, utf8) + st;
    case 1: return "\x1b]" + StringText(in, utf8) + ((in.Next() & 1) ? "\x07" : st);
    case 2: return "\x1b_" + StringText(in, utf8) + st;
    case 3: return "\x1b^" + StringText(in, utf8) + st;
    case 4: return "\x1bX" + StringText(in, utf8) + st;
    case 5: handedOn = "DA1"; return "\x1b[?" + Numbers(in) + "c";
    case 6: handedOn = "DA2"; return "\x1b[>" + Numbers(in) + "c";
    case 7: return "\x1b[" + std::to_string(2 + in.Next()) + ";" + std::to_string(in.Next()) + "R";
    case 8: return "\x1b[?" + Numbers(in) + "$y";
    case 9: return (in.Next() & 1) ? "\x1b[I" : "\x1b[O";
    case 10: return "\x1b[" + Numbers(in) + "t";
    default:
      if (utf8) return "\x1b[" + Numbers(in) + "n";
      switch (in.Next() % 3) {  // the 8-bit forms
        case 0: handedOn = "DA1"; return "\x9b?" + Numbers(in) + "c";
        case 1: return "\x90" + StringText(in, utf8) + st;
        default: return "\x9d" + StringText(in, utf8) + "\x07";
      }
  }
}

// A bracketed paste of printable text, and the keys it gives.
std::string Paste(fuzz::Bytes& in, std::vector<std::string>& want) {
  std::string text;
  for (size_t n = in.Next() % 40; n > 0; --n) {
    const char c = static_cast<char>(0x20 + in.Next() % 95);
    text.push_back(c);
    want.push_back(std::to_string(static_cast<uint8_t>(c)) + "/0 pasted");
  }
  return std::string(pc::term::kPasteStart) + text + std::string(pc::term::kPasteEnd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const bool utf8 = (in.Next() & 1) == 0;
  pc::term::KeyDecoder decoder({}, utf8);
  uint64_t now = 1000;
  std::vector<std::string> want, got;
  auto take = [&] {
    while (auto e = decoder.Next(now)) got.push_back(Name(*e));
  };
  // Time passes to `t`, the decoder resolving what waits as the backend
  // has it do when its deadline comes.
  auto until = [&](uint64_t t) {
    for (int wait; (wait = decoder.MsUntilDeadline(now)) >= 0 && now + static_cast<uint64_t>(wait) < t;) {
      now += static_cast<uint64_t>(wait);
      take();
    }
    now = std::max(now, t);
    take();
  };
  while (!in.Empty()) {
    std::string bytes;
    bool loneEsc = false;
    const uint8_t what = in.Next();
    if (what % 3 == 0) {
      const Typed& k = kTyped[in.Next() % std::size(kTyped)];
      bytes = k.bytes;
      want.push_back(k.name);
      loneEsc = k.loneEsc;
    } else if (what % 3 == 1) {
      const char* handedOn = nullptr;
      bytes = Answer(in, utf8, handedOn);
      if (handedOn) want.push_back(handedOn);
    } else {
      bytes = Paste(in, want);
    }
    // One write of the terminal, cut into reads closer together than the
    // escape delay.
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = std::min<size_t>(in.Next() % 8 + 1, bytes.size() - at);
      decoder.Push(std::string_view(bytes).substr(at, n), now);
      take();
      at += n;
      if (at < bytes.size()) until(now + in.Next() % pc::term::kEscapeDelayMs);
    }
    // The next piece comes at once or later; after a lone ESC, after its delay.
    const uint64_t gap = in.Next() % 3 == 0 ? in.Next() * 8u : 0;
    until(now + std::max<uint64_t>(gap, loneEsc ? pc::term::kEscapeDelayMs : 0));
  }
  until(now + 2 * pc::term::kSequenceDelayMs);
  fuzz::Check(!decoder.Pending(), "nothing pending once the delay has passed");
  if (got != want) {
    std::string detail = "want";
    for (const auto& w : want) detail += " [" + w + "]";
    detail += ", got";
    for (const auto& g : got) detail += " [" + g + "]";
    fuzz::Broken("the typed keys exactly, answers handed on, pastes marked", detail);
  }
  return 0;
}
