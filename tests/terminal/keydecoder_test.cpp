// Key decoding: real byte sequences of xterm, tmux/screen, the Linux console
// and rxvt become the BIOS key pairs; a lone Esc after the delay, Esc and a
// letter as Alt, sequences split across reads at given times, ESCDELAY,
// UTF-8 text, Ctrl-C as Ctrl-Break and SGR mouse reports.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/terminal/keydecoder.h"
#include "console/terminal/termcaps.h"

namespace pc::term {
namespace {

struct Case {
  const char* bytes;
  KeyPair want;
  const char* sender;  // which terminal sends it
};

// The sequences, key by key.
const Case kCases[] = {
    // F1-F4
    {"\x1bOP", {0, 59}, "F1: xterm, tmux, screen (keypad mode)"},
    {"\x1b[[A", {0, 59}, "F1: Linux console"},
    {"\x1b[11~", {0, 59}, "F1: rxvt"},
    {"\x1bOQ", {0, 60}, "F2: xterm, tmux"},
    {"\x1b[[B", {0, 60}, "F2: Linux console"},
    {"\x1b[12~", {0, 60}, "F2: rxvt"},
    {"\x1bOR", {0, 61}, "F3: xterm, tmux"},
    {"\x1b[13~", {0, 61}, "F3: rxvt"},
    {"\x1bOS", {0, 62}, "F4: xterm, tmux"},
    {"\x1b[[D", {0, 62}, "F4: Linux console"},
    // F5-F12
    {"\x1b[15~", {0, 63}, "F5: xterm, tmux, rxvt"},
    {"\x1b[[E", {0, 63}, "F5: Linux console"},
    {"\x1b[17~", {0, 64}, "F6: all"},
    {"\x1b[21~", {0, 68}, "F10: all"},
    {"\x1b[23~", {0, 133}, "F11: all"},
    {"\x1b[24~", {0, 134}, "F12: all"},
    // Shift, Ctrl and Alt with F-keys
    {"\x1b[1;2P", {0, 84}, "Shift-F1: xterm, tmux"},
    {"\x1b[15;2~", {0, 88}, "Shift-F5: xterm, tmux"},
    {"\x1b[25~", {0, 86}, "Shift-F3: Linux console, rxvt"},
    {"\x1b[34~", {0, 93}, "Shift-F10: Linux console, rxvt"},
    {"\x1b[24;2~", {0, 136}, "Shift-F12: xterm"},
    {"\x1b[1;5P", {0, 94}, "Ctrl-F1: xterm, tmux"},
    {"\x1b[11^", {0, 94}, "Ctrl-F1: rxvt"},
    {"\x1b[21;5~", {0, 103}, "Ctrl-F10: xterm"},
    {"\x1b[1;3S", {0, 107}, "Alt-F4: xterm"},
    {"\x1b[21;3~", {0, 113}, "Alt-F10: xterm"},
    // cursor keys
    {"\x1bOA", {0, 72}, "Up: xterm, tmux, screen (keypad mode)"},
    {"\x1b[A", {0, 72}, "Up: xterm normal mode, Linux console, rxvt"},
    {"\x1b[1;2A", {0, 72}, "Shift-Up: xterm"},
    {"\x1b[a", {0, 72}, "Shift-Up: rxvt"},
    {"\x1b[1;5A", {0, 141}, "Ctrl-Up: xterm"},
    {"\x1bOB", {0, 80}, "Down: xterm, tmux"},
    {"\x1b[B", {0, 80}, "Down: Linux console"},
    {"\x1bOD", {0, 75}, "Left: xterm, tmux"},
    {"\x1b[D", {0, 75}, "Left: Linux console, rxvt"},
    {"\x1b[1;3D", {0, 155}, "Alt-Left: xterm"},
    {"\x1bOC", {0, 77}, "Right: xterm, tmux"},
    {"\x1b[C", {0, 77}, "Right: Linux console"},
    {"\x1b[1;5D", {0, 115}, "Ctrl-Left: xterm, tmux"},
    {"\x1bOd", {0, 115}, "Ctrl-Left: rxvt"},
    {"\x1b[1;5C", {0, 116}, "Ctrl-Right: xterm, tmux"},
    {"\x1bOc", {0, 116}, "Ctrl-Right: rxvt"},
    // Home, End, PgUp, PgDn, Ins, Del
    {"\x1bOH", {0, 71}, "Home: xterm (keypad mode)"},
    {"\x1b[H", {0, 71}, "Home: xterm normal mode"},
    {"\x1b[1~", {0, 71}, "Home: tmux, screen, Linux console"},
    {"\x1b[7~", {0, 71}, "Home: rxvt"},
    {"\x1b[1;5H", {0, 119}, "Ctrl-Home: xterm, tmux"},
    {"\x1b[7^", {0, 119}, "Ctrl-Home: rxvt"},
    {"\x1bOF", {0, 79}, "End: xterm (keypad mode)"},
    {"\x1b[4~", {0, 79}, "End: tmux, screen, Linux console"},
    {"\x1b[8~", {0, 79}, "End: rxvt"},
    {"\x1b[1;5F", {0, 117}, "Ctrl-End: xterm, tmux"},
    {"\x1b[8^", {0, 117}, "Ctrl-End: rxvt"},
    {"\x1b[5~", {0, 73}, "PgUp: all"},
    {"\x1b[5;5~", {0, 132}, "Ctrl-PgUp: xterm, tmux"},
    {"\x1b[5^", {0, 132}, "Ctrl-PgUp: rxvt"},
    {"\x1b[6~", {0, 81}, "PgDn: all"},
    {"\x1b[6;5~", {0, 118}, "Ctrl-PgDn: xterm, tmux"},
    {"\x1b[6^", {0, 118}, "Ctrl-PgDn: rxvt"},
    {"\x1b[2~", {0, 82}, "Ins: all"},
    {"\x1b[3~", {0, 83}, "Del: all"},
    {"\x1b[3$", {0, 83}, "Shift-Del: rxvt"},
    // Tab, Enter, Backspace, Alt-letters, controls
    {"\x1b[Z", {0, 15}, "Shift-Tab: xterm, tmux, rxvt"},
    {"\t", {9, 0}, "Tab"},
    {"\r", {13, 0}, "Enter (raw mode)"},
    {"\x1bOM", {13, 0}, "keypad Enter: xterm keypad mode"},
    {"\x7f", {8, 0}, "Backspace: xterm, tmux, Linux console"},
    {"\b", {8, 0}, "Backspace: terminals sending ^H"},
    {"\x1b" "a", {0, 30}, "Alt-A: ESC prefix (xterm metaSendsEscape, tmux, Linux console)"},
    {"\x1bX", {0, 45}, "Alt-Shift-X"},
    {"\x1b" "1", {0, 120}, "Alt-1"},
    {"\x1b\x7f", {0, 14}, "Alt-Backspace"},
    {"\x1b\t", {0, 15}, "Shift-Tab: Linux console"},
    {"\x1a", {26, 0}, "Ctrl-Z stays a character"},
    {"\x01", {1, 0}, "Ctrl-A"},
    {"A", {'A', 0}, "a printable character"},
};

std::vector<InputEvent> Feed(KeyDecoder& d, const std::string& bytes, uint64_t& now, bool byteByByte) {
  std::vector<InputEvent> events;
  auto drain = [&] {
    while (auto e = d.Next(now)) events.push_back(*e);
  };
  if (byteByByte) {
    for (char c : bytes) {
      d.Push(std::string_view(&c, 1), now);
      drain();
      ++now;
    }
  } else {
    d.Push(bytes, now);
    drain();
  }
  now += kSequenceDelayMs + 1;  // anything pending resolves
  drain();
  return events;
}

TEST(KeyDecoder, RealSequencesGiveTheirBiosPairsWholeAndByteByByte) {
  for (bool split : {false, true}) {
    KeyDecoder d;
    uint64_t now = 1000;
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << c.sender << (split ? " (byte by byte)" : ""));
      auto events = Feed(d, c.bytes, now, split);
      ASSERT_EQ(events.size(), 1u) << c.sender << (split ? " (byte by byte)" : "");
      EXPECT_EQ(events[0].kind, InputEvent::Key) << c.sender;
      EXPECT_EQ(events[0].key, c.want) << c.sender << " gave " << int(events[0].key.character) << "/"
                                       << int(events[0].key.scan);
    }
  }
}

TEST(KeyDecoder, SeveralKeysInOneRead) {
  KeyDecoder d;
  uint64_t now = 0;
  auto events = Feed(d, "\x1bOA\x1b[6~x\x1b[1;5D\r", now, false);
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].key, (KeyPair{0, 72}));
  EXPECT_EQ(events[1].key, (KeyPair{0, 81}));
  EXPECT_EQ(events[2].key, (KeyPair{'x', 0}));
  EXPECT_EQ(events[3].key, (KeyPair{0, 115}));
  EXPECT_EQ(events[4].key, (KeyPair{13, 0}));
}

TEST(KeyDecoder, LoneEscResolvesAfterTheDelayAndEscLetterIsAlt) {
  KeyDecoder d;
  d.Push("\x1b", 100);
  EXPECT_FALSE(d.Next(100));
  EXPECT_FALSE(d.Next(100 + kEscapeDelayMs - 1));
  EXPECT_EQ(d.MsUntilDeadline(110), kEscapeDelayMs - 10);
  auto e = d.Next(100 + kEscapeDelayMs);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->key, (KeyPair{27, 0}));
  EXPECT_EQ(d.MsUntilDeadline(200), -1);

  // a letter within the delay: Alt-letter
  d.Push("\x1b", 300);
  EXPECT_FALSE(d.Next(310));
  d.Push("s", 310);
  e = d.Next(310);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->key, (KeyPair{0, 31}));

  // a letter after the delay: Esc, then the letter
  d.Push("\x1b", 400);
  e = d.Next(400 + kEscapeDelayMs);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->key, (KeyPair{27, 0}));
  d.Push("s", 430);
  e = d.Next(430);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->key, (KeyPair{'s', 0}));

  // Esc pressed twice quickly: two Esc keys
  uint64_t now = 500;
  auto events = Feed(d, "\x1b\x1b", now, false);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key, (KeyPair{27, 0}));
  EXPECT_EQ(events[1].key, (KeyPair{27, 0}));
}

// Bytes as they arrive: each chunk at its time in milliseconds.
using Arrivals = std::vector<std::pair<uint64_t, std::string>>;

std::string Describe(const InputEvent& e, uint64_t at) {
  std::string s;
  if (e.kind == InputEvent::Break) s = "break";
  if (e.kind == InputEvent::Key) s = std::to_string(e.key.character) + "/" + std::to_string(e.key.scan);
  if (e.kind == InputEvent::Mouse)
    s = "mouse " + std::to_string(e.mouse.row) + "," + std::to_string(e.mouse.column) +
        (e.mouse.press ? " press" : e.mouse.release ? " release" : "");
  return s + "@" + std::to_string(at);
}

// The decoder as the terminal backend drives it: events are taken when
// bytes arrive and whenever the deadline it asks for passes. Each event is
// described with the time it came out.
std::vector<std::string> Drive(KeyDecoder& d, const Arrivals& arrivals) {
  std::vector<std::string> out;
  uint64_t now = 0;
  auto take = [&] {
    while (auto e = d.Next(now)) out.push_back(Describe(*e, now));
  };
  auto until = [&](uint64_t t) {
    for (int wait; (wait = d.MsUntilDeadline(now)) >= 0 && now + static_cast<uint64_t>(wait) < t;) {
      now += static_cast<uint64_t>(wait);
      take();
    }
    now = std::max(now, t);
  };
  for (const auto& [at, bytes] : arrivals) {
    until(at);
    d.Push(bytes, now);
    take();
  }
  until(now + 100000);
  return out;
}

TEST(KeyDecoder, EachWaitRunsFromTheArrivalOfThePendingBytes) {
  struct Timed {
    const char* what;
    int escapeDelay;
    Arrivals arrivals;
    std::vector<std::string> want;
  };
  const Timed cases[] = {
      {"a key and the next ESC in one read, the rest of that key in the next", 25,
       {{0, "\x1b["}, {20, "A\x1b"}, {30, "[B"}}, {"0/72@20", "0/80@30"}},
      {"an ESC resolves 25 ms after it came, not after earlier bytes", 25,
       {{0, "x"}, {20, "\x1b"}}, {"120/0@0", "27/0@45"}},
      {"an SS3 key split twice over 40 ms", 25,
       {{0, "\x1bOA\x1b"}, {20, "O"}, {40, "B"}}, {"0/72@0", "0/80@40"}},
      {"a CSI key waits for its end across a slow link", 25,
       {{0, "\x1b[1;"}, {600, "5D"}}, {"0/115@600"}},
      {"a CSI key that never ends is dropped, the next key is clean", 25,
       {{0, "\x1b[1;5"}, {1500, "x"}}, {"120/0@1500"}},
      {"a lone ESC waits only the escape delay: the late rest is typed text", 25,
       {{0, "\x1b"}, {300, "[A"}}, {"27/0@25", "91/0@300", "65/0@300"}},
      {"ESCDELAY=100: ESC and a letter 60 ms apart are Alt", 100,
       {{0, "\x1b"}, {60, "x"}}, {"0/45@60"}},
      {"ESCDELAY=0: a lone ESC at once, a whole sequence still whole", 0,
       {{0, "\x1b"}, {10, "\x1b[A"}}, {"27/0@0", "0/72@10"}},
  };
  for (const Timed& c : cases) {
    KeyDecoder d({}, true, c.escapeDelay);
    EXPECT_EQ(Drive(d, c.arrivals), c.want) << c.what;
  }
}

// Every split point of an arrow key and of an SGR mouse report: the second
// part within the escape delay, and (past the ESC) long after it.
TEST(KeyDecoder, EverySplitOfAKeyOrAMouseReportDecodesWhole) {
  const std::pair<std::string, std::string> whole[] = {
      {"\x1b[A", "0/72"}, {"\x1bOB", "0/80"}, {"\x1b[1;5C", "0/116"},
      {"\x1b[<0;10;5M", "mouse 4,9 press"}, {"\x1b[<35;40;15M", "mouse 14,39"},
  };
  for (const auto& [bytes, want] : whole) {
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      for (uint64_t later : {10, 900}) {
        if (cut == 1 && later > kEscapeDelayMs) continue;  // a lone ESC by then
        KeyDecoder d;
        const auto got = Drive(d, {{0, bytes.substr(0, cut)}, {later, bytes.substr(cut)}});
        EXPECT_EQ(got, std::vector<std::string>{want + "@" + std::to_string(later)})
            << bytes.substr(1) << " cut after " << cut << ", rest at " << later << " ms";
      }
    }
  }
}

TEST(KeyDecoder, EscDelayIsReadAsCursesReadsIt) {
  const std::pair<const char*, int> values[] = {
      {nullptr, 25}, {"", 25}, {"0", 0}, {"100", 100}, {"1000", 1000},
      {"abc", 25}, {"-5", 25}, {"10ms", 25}, {"99999999999", 25},
  };
  for (const auto& [text, ms] : values) EXPECT_EQ(EscapeDelayFrom(text), ms) << (text ? text : "unset");
}

TEST(KeyDecoder, BrokenAndUnknownSequencesLeaveNoGarbage) {
  KeyDecoder d;
  uint64_t now = 0;
  // cut off and never finished: dropped after the delay, the next key is clean
  EXPECT_TRUE(Feed(d, "\x1b[1;5", now, false).empty());
  // replies and sequences no key sends
  EXPECT_TRUE(Feed(d, "\x1b[?1;2c", now, false).empty());
  EXPECT_TRUE(Feed(d, "\x1b[200~", now, false).empty());
  EXPECT_TRUE(Feed(d, "\x1b[I", now, false).empty());
  auto events = Feed(d, "\x1b[99~z", now, false);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key, (KeyPair{'z', 0}));
}

TEST(KeyDecoder, Utf8InputMapsToCodePage437) {
  struct Text {
    const char* bytes;
    std::vector<uint8_t> codes;
  };
  const Text texts[] = {
      {"\xc3\xa9", {0x82}},                 // é
      {"\xe2\x96\x91\xe2\x95\x90", {0xB0, 0xCD}},  // ░═
      {"\xc3\x9f\xc2\xa3", {0xE1, 0x9C}},    // ß£
      {"\xe2\x82\xac", {}},                 // € has no code: dropped
      {"\xf0\x9f\x98\x80", {}},             // an emoji: dropped
      {"\xc3x", {'x'}},                     // broken: the lead byte dropped
      {"\xa9", {}},                         // a stray continuation byte
  };
  for (bool split : {false, true}) {
    for (const Text& t : texts) {
      KeyDecoder d;
      uint64_t now = 0;
      auto events = Feed(d, t.bytes, now, split);
      std::vector<uint8_t> got;
      for (auto& e : events) got.push_back(e.key.character);
      EXPECT_EQ(got, t.codes) << t.bytes;
    }
  }
  // a terminal that is not UTF-8 sends Latin-1
  KeyDecoder latin({}, false);
  uint64_t now = 0;
  auto events = Feed(latin, "\xe9", now, false);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key.character, 0x82);
}

TEST(KeyDecoder, CtrlCIsCtrlBreak) {
  KeyDecoder d;
  uint64_t now = 0;
  auto events = Feed(d, "a\x03" "b", now, false);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].kind, InputEvent::Break);
}

TEST(KeyDecoder, SgrMouseReports) {
  struct Report {
    const char* bytes;
    int row, column, button;
    bool press, release, motion;
    int wheel;
  };
  const Report reports[] = {
      {"\x1b[<0;10;5M", 4, 9, 0, true, false, false, 0},     // left pressed
      {"\x1b[<0;10;5m", 4, 9, 0, false, true, false, 0},     // left released
      {"\x1b[<2;1;1M", 0, 0, 2, true, false, false, 0},      // right pressed
      {"\x1b[<35;80;25M", 24, 79, 3, false, false, true, 0}, // moved, no button
      {"\x1b[<32;12;7M", 6, 11, 0, false, false, true, 0},   // dragged with left
      {"\x1b[<64;3;3M", 2, 2, 0, false, false, false, -1},   // wheel up
      {"\x1b[<65;3;3M", 2, 2, 0, false, false, false, 1},    // wheel down
      {"\x1b[M #%", 4, 2, 0, true, false, false, 0},         // older X10 form: left at (5, 3)
      {"\x1b[M#%#", 2, 4, 3, false, true, false, 0},         // X10 form: all buttons up at (3, 5)
  };
  for (bool split : {false, true}) {
    for (const Report& r : reports) {
      KeyDecoder d;
      uint64_t now = 0;
      auto events = Feed(d, r.bytes, now, split);
      ASSERT_EQ(events.size(), 1u) << r.bytes + 1;
      const MouseReport& m = events[0].mouse;
      EXPECT_EQ(events[0].kind, InputEvent::Mouse);
      EXPECT_EQ(m.row, r.row) << r.bytes + 1;
      EXPECT_EQ(m.column, r.column) << r.bytes + 1;
      EXPECT_EQ(m.press, r.press) << r.bytes + 1;
      EXPECT_EQ(m.release, r.release) << r.bytes + 1;
      EXPECT_EQ(m.motion, r.motion) << r.bytes + 1;
      EXPECT_EQ(m.wheel, r.wheel) << r.bytes + 1;
      if (r.press || r.release) {
        EXPECT_EQ(m.button, r.button) << r.bytes + 1;
      }
    }
  }
}

// Every key string terminfo lists for these terminals decodes to the key it
// names, with and without terminfo's table loaded into the decoder.
TEST(KeyDecoder, TerminfoKeyStringsOfCommonTerminals) {
  for (const char* name : {"xterm-256color", "tmux-256color", "screen", "linux", "rxvt-unicode-256color",
                           "vt220"}) {
    HostEnv env;
    env.term = name;
    TermCaps caps = LoadCaps(env);
    ASSERT_TRUE(caps.usable) << name;
    ASSERT_FALSE(caps.keys.empty()) << name;
    for (const KeyString& k : caps.keys) {
      auto want = BiosKey(k.key, k.modifiers);
      ASSERT_TRUE(want);
      for (bool withTable : {false, true}) {
        KeyDecoder d(withTable ? caps.keys : std::vector<KeyString>{});
        uint64_t now = 0;
        auto events = Feed(d, k.bytes, now, false);
        ASSERT_EQ(events.size(), 1u) << name << " " << k.bytes.substr(1);
        EXPECT_EQ(events[0].key, *want) << name << " " << k.bytes.substr(1) << (withTable ? " (table)" : "");
      }
    }
  }
}

}  // namespace
}  // namespace pc::term
