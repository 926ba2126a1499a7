// Input that arrives together, through the real key decoder and the input
// feed into the kit's GetInput: byte strings at given times on a virtual
// clock, with GetInput's results in order. Each row must give what GetInput
// gives for the same events spread over separate polls: a move before a key
// is reported first and the key comes next, a quick click is seen, a move
// after a key waits for the next call. Also a program that reads only keys
// is not held up by the mouse, and the keyboard buffer's bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/machine.h"
#include "console/runtime.h"
#include "console/terminal/inputfeed.h"
#include "console/terminal/keydecoder.h"
#include "screenkit/screenkit.h"

namespace pc::term {
namespace {

using Arrivals = std::vector<std::pair<uint64_t, std::string>>;

// A terminal on a virtual clock whose bytes arrive as the script says. Its
// wait does what the terminal backend's does: decode, hand over through the
// feed, return once something went in or waits for a status call, else
// let time pass to the next arrival, the decoder's deadline or the wait's
// end. With nothing left to come, the program ends.
class TimedTerminal : public Backend {
 public:
  TimedTerminal(Arrivals arrivals, std::vector<unsigned>& tones)
      : arrivals_(std::move(arrivals)), tones_(tones) {}
  int RowsFor8x8Font() override { return 50; }
  bool HasColour() override { return true; }
  bool HasMouse() override { return true; }
  void Present(const ScreenView&, bool) override {}
  void Tone(unsigned hz) override {
    if (hz) tones_.push_back(hz);
  }
  uint64_t NowMs() override { return now_; }
  void Shutdown(const ScreenView&, ProgramEnd) override {}
  void MouseParked() override { feed_.Parked(M().mouseY / 8, M().mouseX / 8); }
  void BeforeMouseStatus() override { feed_.BeforeStatus(); }

  void WaitInput(int timeoutMs) override {
    feed_.StartWait();
    const uint64_t end = now_ + static_cast<uint64_t>(std::max(timeoutMs, 0));
    for (bool looked = false;; looked = true) {
      bool any = false;
      while (auto e = decoder_.Next(now_)) {
        any = true;
        if (e->kind == InputEvent::Key) feed_.Key(e->key, e->paste);
        if (e->kind == InputEvent::Mouse) feed_.Mouse(e->mouse);
      }
      any |= feed_.Hand();
      if (any || feed_.WaitsForStatus()) return;
      if (Exhausted()) EndProgram(kScriptExhausted);
      if (timeoutMs >= 0 && looked && now_ >= end) return;
      const uint64_t lookedAt = now_;
      uint64_t next = arrivals_.empty() ? UINT64_MAX : arrivals_.front().first;
      if (int w = decoder_.MsUntilDeadline(now_); w >= 0) next = std::min(next, now_ + w);
      if (timeoutMs >= 0) next = std::min(next, end);
      now_ = std::max(now_, next);
      if (arrivals_.empty() || arrivals_.front().first > now_) feed_.FoundNothing();
      while (!arrivals_.empty() && arrivals_.front().first <= now_) {
        feed_.Arrived(now_ - lookedAt);
        decoder_.Push(arrivals_.front().second, now_);
        arrivals_.erase(arrivals_.begin());
      }
    }
  }

  void Sleep(unsigned ms) override {
    const uint64_t end = now_ + ms;
    while (now_ < end && !Exhausted()) WaitInput(static_cast<int>(end - now_));
    now_ = std::max(now_, end);
  }

 private:
  bool Exhausted() const { return arrivals_.empty() && !decoder_.Pending() && feed_.Empty(); }

  Arrivals arrivals_;
  std::vector<unsigned>& tones_;
  uint64_t now_ = 0;
  KeyDecoder decoder_;
  InputFeed feed_;
};

std::vector<std::string> g_results;

std::string Name(::KeyPair k) { return std::to_string(k.Char) + "/" + std::to_string(k.Scan); }

// Runs `program` on the timed terminal until its input has run out.
std::vector<std::string> RunTimed(const Arrivals& arrivals, void (*program)(),
                             std::vector<unsigned>* tones = nullptr) {
  static std::vector<unsigned> ignored;
  g_results.clear();
  RunProgram(std::make_unique<TimedTerminal>(arrivals, tones ? *tones : ignored), {}, program);
  return g_results;
}

void GetInputs() {
  KitInit();
  for (;;) g_results.push_back(Name(GetInput()));
}

// The pointer's first report after the park (screen row 12, column 40) is
// where movement counts from.
const char kFirst[] = "\x1b[<35;40;12M";
const char kThreeDown[] = "\x1b[<35;40;15M";
const char kBackUp[] = "\x1b[<35;40;12M";
const char kLeftDown[] = "\x1b[<0;40;12M";
const char kLeftUp[] = "\x1b[<0;40;12m";
const char kRightDown[] = "\x1b[<2;40;12M";
const char kRightUp[] = "\x1b[<2;40;12m";
const char kWheelDown[] = "\x1b[<65;40;12M";

TEST(InputTiming, WhatArrivesInOneReadKeepsItsSeparation) {
  struct Row {
    const char* what;
    Arrivals arrivals;
    std::vector<std::string> want;
  };
  const Row rows[] = {
      {"motion then key", {{0, kFirst}, {300, std::string(kThreeDown) + "\r"}}, {"0/80", "13/0"}},
      {"key then motion", {{0, kFirst}, {300, "\r" + std::string(kThreeDown)}}, {"13/0", "0/80"}},
      {"click then key", {{0, kFirst}, {300, kLeftDown}, {350, std::string(kLeftUp) + "x"}},
       {"13/0", "120/0"}},
      {"press, release and key in one read",
       {{0, kFirst}, {300, std::string(kLeftDown) + kLeftUp + "x"}}, {"13/0", "120/0"}},
      {"a quick right click", {{0, kFirst}, {300, std::string(kRightDown) + kRightUp}}, {"27/0"}},
      {"motion and a click in one read",
       {{0, kFirst}, {300, std::string(kThreeDown) + "\x1b[<0;40;15M\x1b[<0;40;15m"}},
       {"0/80", "13/0"}},
      {"wheel then key", {{0, kFirst}, {300, std::string(kWheelDown) + "x"}}, {"0/80", "120/0"}},
      {"down and back up in one read", {{0, kFirst}, {300, std::string(kThreeDown) + kBackUp}},
       {"0/80", "0/72"}},
      {"motion then two keys", {{0, kFirst}, {300, std::string(kThreeDown) + "ab"}},
       {"0/80", "97/0", "98/0"}},
      {"an arrow key and a move split across reads",
       {{0, kFirst}, {300, "\x1b[B\x1b[<35;40"}, {320, ";15M"}}, {"0/80", "0/80"}},
  };
  for (const Row& row : rows) EXPECT_EQ(RunTimed(row.arrivals, GetInputs), row.want) << row.what;
}

void KeyReads() {
  KitInit();
  for (;;) {
    uint8_t ch = ReadKeyByte();
    g_results.push_back(std::to_string(ch));
  }
}

void GetInputThenKeyReads() {
  KitInit();
  g_results.push_back(Name(GetInput()));
  KeyReads();
}

// A program waiting for keys alone never asks the mouse driver: moves and
// clicks must not hold the keys behind them.
TEST(InputTiming, KeyReadsAreNotHeldByTheMouse) {
  const Arrivals moveAndKey = {{0, kFirst}, {300, std::string(kThreeDown) + kLeftDown + kLeftUp + "c"}};
  EXPECT_EQ(RunTimed(moveAndKey, KeyReads), std::vector<std::string>{"99"});
  const Arrivals afterGetInput = {{0, "x"}, {300, std::string(kThreeDown) + "c"}};
  EXPECT_EQ(RunTimed(afterGetInput, GetInputThenKeyReads), (std::vector<std::string>{"120/0", "99"}));
}

// A paste of a long path arrives whole; a flood while nothing reads keys
// fills the keyboard buffer up to its bound and the rest waits, so nothing
// is dropped and a key typed after the flood comes after it.
TEST(InputTiming, PastesArriveWholeAndTheKeyboardBufferIsBounded) {
  std::string path = "C:\\BBS\\";
  while (path.size() < 250) path += "BULLETIN\\";
  std::vector<std::string> want;
  for (unsigned char c : path) want.push_back(std::to_string(c) + "/0");
  EXPECT_EQ(RunTimed({{0, kFirst}, {300, path}}, GetInputs), want);

  static size_t buffered, read;
  static uint8_t last;
  std::vector<unsigned> tones;
  RunTimed({{0, std::string(kKeyBufferPairs + 10, 'k')}, {500, "\x1b"}}, [] {
    PauseMs(1000);  // nothing reads keys meanwhile
    buffered = M().keyBuffer.size();
    read = 0;
    for (;;) {
      last = ReadKeyByte();
      ++read;
    }
  }, &tones);
  EXPECT_EQ(buffered, kKeyBufferPairs);
  EXPECT_EQ(read, kKeyBufferPairs + 11);
  EXPECT_EQ(last, 27) << "the key typed after the flood comes last";
  EXPECT_TRUE(tones.empty()) << "nothing dropped, nothing beeps";
}

// A field of ten cells and what the user sees and hears: the text it
// returns, how it was left and the refusal beeps (880 Hz tones).
std::string g_fieldText;
ExitKeyCode g_exitKey;
void EditTenCells() {
  KitInit();
  g_fieldText.clear();
  EditField(2, 2, g_fieldText, 'S', 10, 0, g_exitKey, 0x70, 0x1F);
  g_results.push_back(g_fieldText + "|" + std::to_string(g_exitKey));
  EndProgram(0);
}

int RefusalBeeps(const std::vector<unsigned>& tones) {
  return static_cast<int>(std::count(tones.begin(), tones.end(), 880u));
}

// A paste into a field is one piece: the field takes what fits and beeps
// once for the rest, a line break in it does not end the field, and keys
// typed after it act at once. Keys that arrive together without bracketed
// paste are one burst too; keys typed one by one each beep, as the PC's did.
TEST(InputTiming, APasteIntoAFieldBeepsOnceAndKeysAfterItAct) {
  const std::string text300 = [] {
    std::string t;
    for (int i = 0; t.size() < 300; ++i) t += i % 37 == 36 ? "\r\n" : std::string(1, 'a' + i % 26);
    return t;
  }();
  struct Row {
    const char* what;
    Arrivals arrivals;
    std::string result;
    int beeps;
  };
  const Row rows[] = {
      {"a bracketed paste with line breaks, then Enter", {{0, "\x1b[200~" + text300 + "\x1b[201~"}, {500, "\r"}},
       "abcdefghij|1", 1},
      {"a bracketed paste flowing in over many reads, then Esc",
       {{0, "\x1b[200~" + text300.substr(0, 100)}, {3, text300.substr(100, 100)}, {6, text300.substr(200) + "\x1b[201~"},
        {400, "\x1b"}},
       "abcdefghij|0", 1},
      {"a burst in one read, without brackets", {{0, "abcdefghijklmnopqrstuvwxyz"}, {500, "\r"}}, "abcdefghij|1", 1},
      {"a burst read while the field beeps", {{0, "abcdefghijklm"}, {5, "nopqrstuvwxyz"}, {600, "\r"}},
       "abcdefghij|1", 1},
      {"keys typed one by one past the end", {{0, "abcdefghij"}, {300, "k"}, {600, "l"}, {900, "\r"}},
       "abcdefghij|1", 2},
      {"two pastes, two beeps",
       {{0, "\x1b[200~abcdefghijkl\x1b[201~"}, {300, "\x1b[200~mn\x1b[201~"}, {600, "\r"}}, "abcdefghij|1", 2},
  };
  for (const Row& row : rows) {
    std::vector<unsigned> tones;
    EXPECT_EQ(RunTimed(row.arrivals, EditTenCells, &tones), std::vector<std::string>{row.result}) << row.what;
    EXPECT_EQ(RefusalBeeps(tones), row.beeps) << row.what;
  }
}

}  // namespace
}  // namespace pc::term
