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
    {"\x1bO2P", {0, 84}, "Shift-F1: Konsole, XFree86 4.0 xterm (the modifier as SS3's one parameter)"},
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
    {"\x1b" "1", {0, 59}, "Alt-1 is F1, for terminals that keep F1 (xfce4-terminal)"},
    {"\x1b" "0", {0, 68}, "Alt-0 is F10, for terminals that keep F10 (GNOME Terminal, lxterminal)"},
    {"\x1b" "5", {0, 63}, "Alt-5 is F5"},
    {"\x1b[49;3u", {0, 59}, "Alt-1 in xterm's CSI u form"},
    {"\x1b[27;3;48~", {0, 68}, "Alt-0 in xterm's modifyOtherKeys form"},
    {"\x1b-", {0, 130}, "Alt-minus stays the PC's"},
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
      EXPECT_EQ(events[0].key, c.want) << c.sender << " gave " << int(events[0].key.Char) << "/"
                                       << int(events[0].key.Scan);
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

std::string Name(const InputEvent& e) {
  std::string s;
  if (e.kind == InputEvent::Break) s = "break";
  if (e.kind == InputEvent::Key) s = std::to_string(e.key.Char) + "/" + std::to_string(e.key.Scan);
  if (e.kind == InputEvent::Key && e.paste) s += " paste " + std::to_string(e.paste);
  if (e.kind == InputEvent::Mouse)
    s = "mouse " + std::to_string(e.mouse.row) + "," + std::to_string(e.mouse.column) +
        (e.mouse.press ? " press" : e.mouse.release ? " release" : "");
  if (e.kind == InputEvent::Attributes)
    s = e.attributes.secondary ? "DA2 " + std::to_string(e.attributes.type) + ";" +
                                     std::to_string(e.attributes.version) + ";" + std::to_string(e.attributes.rom)
                               : "DA1";
  return s;
}

std::string Describe(const InputEvent& e, uint64_t at) { return Name(e) + "@" + std::to_string(at); }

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
  // sequences no key sends
  EXPECT_TRUE(Feed(d, "\x1b[201~", now, false).empty());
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
      for (auto& e : events) got.push_back(e.key.Char);
      EXPECT_EQ(got, t.codes) << t.bytes;
    }
  }
  // a terminal that is not UTF-8 sends Latin-1
  KeyDecoder latin({}, false);
  uint64_t now = 0;
  auto events = Feed(latin, "\xe9", now, false);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key.Char, 0x82);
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
      // urxvt keeps the wheel's bits in the moves after a wheel step: moves
      {"\x1b[<97;41;14M", 13, 40, 3, false, false, true, 0},  // after a step down
      {"\x1b[<96;41;14M", 13, 40, 3, false, false, true, 0},  // after a step up
      {"\x1b[M\x81" "I.", 13, 40, 3, false, false, true, 0},  // the same in the X10 form
      // urxvt's own form (mode 1015): CSI code+32 ; column ; row M
      {"\x1b[32;10;5M", 4, 9, 0, true, false, false, 0},      // left pressed
      {"\x1b[35;10;5M", 4, 9, 3, false, true, false, 0},      // released
      {"\x1b[97;3;3M", 2, 2, 0, false, false, false, 1},      // wheel down
      {"\x1b[129;41;14M", 13, 40, 3, false, false, true, 0},  // a move after a wheel step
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

std::vector<std::string> Names(const std::vector<InputEvent>& events) {
  std::vector<std::string> out;
  for (const InputEvent& e : events) out.push_back(Name(e));
  return out;
}

// Answers to queries that a shell, a multiplexer or the program itself made,
// arriving between two typed keys: none of their bytes is a key; device
// attributes are handed on.
TEST(KeyDecoder, TerminalAnswersAreConsumedWhole) {
  struct Answer {
    const char* bytes;
    const char* handedOn;  // nullptr: nothing
    const char* what;
    bool utf8 = true;
  };
  const Answer answers[] = {
      {"\x1bP1$r2 q\x1b\\", nullptr, "DECRQSS answer (cursor style): xterm"},
      {"\x1bP>|XTerm(379)\x1b\\", nullptr, "XTVERSION: xterm"},
      {"\x1bP1+r544e=787465726d\x1b\\", nullptr, "XTGETTCAP: xterm"},
      {"\x1b]11;rgb:0000/0000/0000\x1b\\", nullptr, "OSC 11 background colour, ended by ST"},
      {"\x1b]10;rgb:e5e5/e5e5/e5e5\x07", nullptr, "OSC 10 foreground colour, ended by BEL"},
      {"\x1b]l\xc3\xa9t\xc3\xa9\x1b\\", nullptr, "OSC window title with UTF-8"},
      {"\x1b_Gi=31;OK\x1b\\", nullptr, "APC: kitty's graphics answer"},
      {"\x1b^privacy\x1b\\", nullptr, "PM"},
      {"\x1bXstart of string\x1b\\", nullptr, "SOS"},
      {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", "DA1", "primary DA: xterm"},
      {"\x1b[?6c", "DA1", "primary DA: PuTTY, the Linux console"},
      {"\x1b[?65;1;9c", "DA1", "primary DA: VTE"},
      {"\x1b[>0;136;0c", "DA2 0;136;0", "secondary DA: PuTTY"},
      {"\x1b[>41;379;0c", "DA2 41;379;0", "secondary DA: xterm"},
      {"\x1b[>65;7600;1c", "DA2 65;7600;1", "secondary DA: VTE"},
      {"\x1b[>24;279;0c", "DA2 24;279;0", "secondary DA: mlterm"},
      {"\x1b[>85;95;0c", "DA2 85;95;0", "secondary DA: urxvt"},
      {"\x1b[12;5R", nullptr, "cursor position report"},
      {"\x1b[24;80R", nullptr, "cursor position report"},
      {"\x1b[?2004;2$y", nullptr, "DECRPM: a private mode's state"},
      {"\x1b[4;2$y", nullptr, "DECRPM: an ANSI mode's state"},
      {"\x1b[I", nullptr, "focus in"},
      {"\x1b[O", nullptr, "focus out"},
      {"\x1b[?1u", nullptr, "kitty keyboard flags"},
      {"\x1b[8;25;80t", nullptr, "window size report"},
      {"\x1b[0n", nullptr, "device status: OK"},
      {"\x1b[2 q", nullptr, "a sequence with an intermediate byte"},
      {"\x9b?6c", "DA1", "8-bit primary DA, not UTF-8", false},
      {"\x9b" "12;5R", nullptr, "8-bit cursor report, not UTF-8", false},
      {"\x90" "1$r2 q\x9c", nullptr, "8-bit DCS and ST, not UTF-8", false},
      {"\x9d" "11;rgb:0/0/0\x07", nullptr, "8-bit OSC ended by BEL, not UTF-8", false},
      {"\x1bP1$r0m\x9c", nullptr, "7-bit DCS ended by the 8-bit ST, not UTF-8", false},
  };
  for (bool split : {false, true}) {
    for (const Answer& a : answers) {
      KeyDecoder d({}, a.utf8);
      uint64_t now = 0;
      std::vector<std::string> want = {"97/0"};
      if (a.handedOn) want.push_back(a.handedOn);
      want.push_back("98/0");
      EXPECT_EQ(Names(Feed(d, std::string("a") + a.bytes + "b", now, split)), want)
          << a.what << (split ? " (byte by byte)" : "");
    }
  }
}

// The introducers of strings are also Alt and a key when they come alone;
// a string that never ends gives the keys back at the first control and
// after the sequence delay.
TEST(KeyDecoder, StringsEndEvenWhenTheirEndNeverComes) {
  struct Timed {
    const char* what;
    Arrivals arrivals;
    std::vector<std::string> want;
  };
  const Timed cases[] = {
      {"ESC P typed alone is Alt-P", {{0, "\x1bP"}, {200, "x"}}, {"0/25@25", "120/0@200"}},
      {"ESC ] typed alone is Alt-]", {{0, "\x1b]"}}, {"0/27@25"}},
      {"a string split across reads", {{0, "a\x1bP1$r"}, {40, "2 q\x1b"}, {60, "\\b"}}, {"97/0@0", "98/0@60"}},
      {"a runaway string: Enter and Ctrl-C still arrive", {{0, "\x1b]11;rgb"}, {300, "xy\r"}, {400, "\x03"}},
       {"13/0@300", "break@400"}},
      {"a runaway string: typing after a second's silence counts", {{0, "\x1bP1$r"}, {1500, "xy"}},
       {"120/0@1500", "121/0@1500"}},
      {"an Esc pressed after a runaway string", {{0, "\x1b]0;t"}, {300, "\x1b"}}, {"27/0@1300"}},
  };
  for (const Timed& c : cases) {
    KeyDecoder d;
    EXPECT_EQ(Drive(d, c.arrivals), c.want) << c.what;
  }
}

// A bracketed paste is text, marked with its paste: no key of it is Enter,
// Esc, Backspace or Ctrl-C.
TEST(KeyDecoder, BracketedPasteIsTextMarkedWithItsPaste) {
  struct Paste {
    std::string bytes;
    std::string text;        // the characters, in code page 437
    std::string typedAfter;  // characters of keys after it, not pasted
    const char* what;
  };
  const Paste pastes[] = {
      {"\x1b[200~hello\x1b[201~", "hello", "", "a word"},
      {"\x1b[200~C:\\BBS\r\n\x1b[201~", "C:\\BBS", "", "a line break at the end is dropped"},
      {"\x1b[200~one\r\ntwo\nthree\rfour\r\n\r\n\x1b[201~", "one two three four", "", "breaks inside are blanks"},
      {"\x1b[200~a\tb\x1b\x03\x7f\x08" "c\x1b[201~", "a bc", "", "tab a blank, other controls dropped"},
      {"\x1b[200~\xc3\xa9\xe2\x82\xac!\x1b[201~", "\x82!", "", "UTF-8 to code page 437, no code dropped"},
      {"\x1b[200~ab\x1b[201~\r", "ab", "\r", "Enter after the paste is typed"},
      {"\x1b[200~\x1b[201~x", "", "x", "an empty paste"},
  };
  for (bool split : {false, true}) {
    for (const Paste& p : pastes) {
      KeyDecoder d;
      uint64_t now = 0;
      std::string text, typed;
      for (const InputEvent& e : Feed(d, p.bytes, now, split)) {
        ASSERT_EQ(e.kind, InputEvent::Key) << p.what;
        (e.paste ? text : typed).push_back(static_cast<char>(e.key.Char));
        if (e.paste) {
          EXPECT_EQ(e.paste, 1u) << p.what;
        }
      }
      EXPECT_EQ(text, p.text) << p.what << (split ? " (byte by byte)" : "");
      EXPECT_EQ(typed, p.typedAfter) << p.what << (split ? " (byte by byte)" : "");
    }
  }
  // Two pastes are two; a paste whose end never comes is over after the
  // sequence delay, and what is typed then is typed.
  KeyDecoder d;
  EXPECT_EQ(Drive(d, {{0, "\x1b[200~a\x1b[201~\x1b[200~b\x1b[201~"}, {100, "\x1b[200~c\n"}, {2000, "\r"}}),
            (std::vector<std::string>{"97/0 paste 1@0", "98/0 paste 2@0", "99/0 paste 3@100", "13/0@2000"}));
}

// PuTTY with its cursor keys in application mode sends Left as ESC O D and
// Ctrl-Left as ESC [ D; a terminal that ignores application mode sends
// ESC [ D for a plain Left.
TEST(KeyDecoder, PuttyCtrlArrowsInApplicationMode) {
  struct Row {
    bool applicationCursor, putty;
    std::string bytes;
    std::vector<std::string> want;
    const char* what;
  };
  const Row rows[] = {
      {true, true, "\x1b[D\x1b[C\x1bOD\x1bOC", {"0/115", "0/116", "0/75", "0/77"}, "known PuTTY (TERM=putty*, its DA2)"},
      {true, false, "\x1bOD\x1b[D\x1b[C\x1b[A\x1b[B", {"0/75", "0/115", "0/116", "0/141", "0/145"},
       "PuTTY under TERM=xterm: its Left first, then its Ctrl-arrows"},
      {true, false, "\x1b[D\x1b[C", {"0/75", "0/77"}, "a terminal that ignores application mode"},
      {false, true, "\x1b[D\x1b[C", {"0/75", "0/77"}, "cursor keys in normal mode"},
      {true, true, "\x1b[1;5D\x1b[1;2D", {"0/115", "0/75"}, "arrows with modifiers keep their meaning"},
  };
  for (const Row& r : rows) {
    KeyDecoder d;
    d.SetApplicationCursor(r.applicationCursor);
    d.SetPuttyArrows(r.putty);
    uint64_t now = 0;
    EXPECT_EQ(Names(Feed(d, r.bytes, now, false)), r.want) << r.what;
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
