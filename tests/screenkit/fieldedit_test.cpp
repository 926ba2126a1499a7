// The field editor over the headless screen, as one table of (initial text,
// type, width, decimals, keys) -> (returned text, exit key, the field's cells
// at the start and at the end, beeps); the state it leaves; and the decimal
// number rules shared with the form engine.
#include <gtest/gtest.h>

#include <cmath>

#include "console/headless.h"
#include "screenkit/screenkit.h"

namespace {

// Keys in a readable form: "<Ent>", "<Esc>", "<BS>", "<L>", "<R>", "<Ins>",
// "<Del>", "<CL>" (Ctrl-Left), "<CR>" (Ctrl-Right), "<Home>", "<End>",
// "<Up>", "<F1>", "<STab>"; "{text}" characters that arrive together (a
// paste); anything else is typed as it is.
void Script(pc::HeadlessState& s, std::string_view keys) {
  struct Named { std::string_view name; uint8_t ch, scan; } named[] = {
      {"<Ent>", 13, 0}, {"<Esc>", 27, 0}, {"<BS>", 8, 0},    {"<L>", 0, 75},
      {"<R>", 0, 77},   {"<Ins>", 0, 82}, {"<Del>", 0, 83},  {"<CL>", 0, 115},
      {"<CR>", 0, 116}, {"<Home>", 0, 71}, {"<End>", 0, 79}, {"<Up>", 0, 72},
      {"<F1>", 0, 59},  {"<STab>", 0, 15}};
  while (!keys.empty()) {
    if (keys[0] == '{') {
      const size_t end = keys.find('}');
      s.Together(keys.substr(1, end - 1));
      keys.remove_prefix(end + 1);
      continue;
    }
    bool matched = false;
    for (auto n : named)
      if (keys.substr(0, n.name.size()) == n.name) {
        s.Key(n.ch, n.scan);
        keys.remove_prefix(n.name.size());
        matched = true;
        break;
      }
    if (!matched) {
      s.Key(static_cast<uint8_t>(keys[0]));
      keys.remove_prefix(1);
    }
  }
}

// "_" stands for the empty mark (255) in the expected cells.
std::string Marks(std::string text) {
  for (char& c : text)
    if (c == '_') c = static_cast<char>(255);
  return text;
}

constexpr int kRow = 3, kCol = 5;
constexpr uint8_t kEdit = 0x70, kDone = 0x1F;

struct Case {
  const char* initial;
  char type;
  int width, decimals;
  bool upper;
  const char* keys;
  // results
  const char* returned;
  int exitKey;
  const char* start;  // the field's cells at the first wait ("_" = empty mark)
  const char* shown;  // the field's cells at the end, in doneAttr
  int beeps;
};

const Case kCases[] = {
    // string fields
    {"ABC", 'S', 10, 0, false, "<Ent>", "ABC       ", 1, "ABC_______", "ABC       ", 0},
    {"  ABC", 'S', 10, 0, false, "<Ent>", "ABC       ", 1, "ABC_______", "ABC       ", 0},
    {"", 'S', 6, 0, false, "  XY<Ent>", "XY    ", 1, "______", "XY    ", 0},
    {"ABC", 'S', 3, 0, false, "X<Ent>", "X  ", 1, "ABC", "X  ", 0},
    {"ABC", 'S', 3, 0, false, "<R>X<Ent>", "AXC", 1, "ABC", "AXC", 0},
    {"ABC", 'S', 3, 0, false, "<Ins>X<Ent>", "XAB", 1, "ABC", "XAB", 0},
    {"AB", 'S', 3, 0, false, "<Ins><CR>CD<Ent>", "ABC", 1, "AB_", "ABC", 1},
    {"ABC", 'S', 3, 0, false, "<Del><Ent>", "BC ", 1, "ABC", "BC ", 0},
    {"ABC", 'S', 3, 0, false, "<CR><Del><Esc>", "ABC", 0, "ABC", "ABC", 0},
    {"ABC", 'S', 3, 0, false, "<BS><Ent>", "ABC", 1, "ABC", "ABC", 1},
    {"ABC", 'S', 3, 0, false, "<R><R><BS><Ent>", "AC ", 1, "ABC", "AC ", 0},
    {"AB", 'S', 5, 0, false, "<CR>X<Ent>", "ABX  ", 1, "AB___", "ABX  ", 0},
    {"", 'S', 5, 0, false, "<CR><BS><Ent>", "     ", 1, "_____", "     ", 1},
    {"ABCDE", 'S', 5, 0, false, "<CR>X<Ent>", "ABCDE", 1, "ABCDE", "ABCDE", 1},
    {"AB", 'S', 3, 0, false, "<L><R><R><R><R><Ent>", "AB ", 1, "AB_", "AB ", 2},
    {"AB", 'S', 3, 0, false, "<CL><R><CL>X<Ent>", "X  ", 1, "AB_", "X  ", 1},
    {"ABC", 'S', 5, 0, false, "<R><Home>", "ABC  ", 71, "ABC__", "ABC  ", 0},
    {"ABC", 'S', 5, 0, false, "<End>", "ABC  ", 79, "ABC__", "ABC  ", 0},
    {"ABC", 's', 5, 0, false, "<F1>", "ABC  ", 59, "ABC__", "ABC  ", 0},
    {"ABC", 'S', 5, 0, false, "<STab>", "ABC  ", 15, "ABC__", "ABC  ", 0},
    {"ABC", 'S', 5, 0, false, "<Up>", "ABC  ", 72, "ABC__", "ABC  ", 0},
    {"", 'S', 5, 0, true, "ab1c<Ent>", "AB1C ", 1, "_____", "AB1C ", 0},
    {"ABCDEFGH", 'S', 4, 0, false, "<Ent>", "ABCD", 1, "ABCD", "ABCD", 0},
    // keys that arrive together: a field takes what fits, one beep for the rest
    {"", 'S', 3, 0, false, "{ABCDEFG}<Ent>", "ABC", 1, "___", "ABC", 1},
    {"", 'S', 3, 0, false, "ABCDEFG<Ent>", "ABC", 1, "___", "ABC", 4},  // typed one by one
    {"", 'S', 3, 0, false, "{ABCD}{EF}G<Ent>", "ABC", 1, "___", "ABC", 3},
    {"", 'S', 3, 0, false, "{ABCD}<R><Ent>", "ABC", 1, "___", "ABC", 2},
    // numeric fields
    {"42", 'N', 5, 0, false, "<Ent>", "   42", 1, "42___", "   42", 0},
    {"999.99", 'N', 6, 2, false, "<Ent>", "999.99", 1, "999.99", "999.99", 0},
    {"", 'N', 6, 2, false, "1000<Ent>999.99<Ent>", "999.99", 1, "______", "999.99", 1},
    {"", 'N', 4, 2, false, "0.05<Ent>0.5<Ent>", "0.50", 1, "____", "0.50", 1},
    {"", 'N', 4, 0, false, "-5<Esc><Esc>7<Esc>", "   7", 0, "____", "   7", 2},
    {"", 'N', 4, 0, false, "-5<Up>7<Ent>", "   7", 1, "____", "   7", 1},
    {"", 'N', 3, 0, false, "-5<Ent><Del><Ent>", "  5", 1, "___", "  5", 1},
    {"", 'N', 5, 0, false, "-0<Ent>", "", 1, "_____", "    0", 0},
    {"", 'N', 5, 0, false, "-<Ent>", "", 1, "_____", "    0", 0},
    {"", 'N', 5, 0, false, "1/2<Ent>", "", 1, "_____", "    0", 0},
    {"", 'N', 5, 0, false, "5-<Ent>", "", 1, "_____", "    0", 0},
    {"100 ", 'N', 5, 0, false, "<Ent>", "", 1, "_____", "    0", 0},
    {"", 'N', 5, 0, false, "<Ent>", "", 1, "_____", "    0", 0},
    {"", 'N', 4, 2, false, "<Esc>", "", 0, "____", "0.00", 0},
    {"", 'N', 5, 0, false, "1a2<Ent>", "   12", 1, "_____", "   12", 1},
    {"42", 'N', 5, 0, false, "a<Ent>", "", 1, "42___", "    0", 1},
    {"", 'N', 5, 0, false, "1<R>2<Ent>", "    1", 1, "_____", "    1", 0},  // a gap cuts
    {"", 'N', 5, 0, false, "1 2<Ent>", "   12", 1, "_____", "   12", 1},
    {"1.5e2", 'n', 8, 2, false, "<Ent>", "  150.00", 1, "150.00__", "  150.00", 0},
    {"", 'N', 8, 2, false, "1.5e2<Ent>", "    1.52", 1, "________", "    1.52", 1},
    {"", 'N', 5, 0, false, "2.5<Ent>", "    3", 1, "_____", "    3", 0},
    {"", 'N', 5, 0, false, "123456<Ent>", "12345", 1, "_____", "12345", 1},
    {"12", 'N', 5, 0, false, "<Ins>3<Ent>", "  312", 1, "12___", "  312", 0},
    {"12", 'N', 5, 0, false, "<Ins>x<Ent>", "   12", 1, "12___", "   12", 1},
    {"", 'N', 2, 0, false, "99<Ent>", "99", 1, "__", "99", 0},
    {"", 'N', 5, 0, false, "{1a2b3c}<Ent>", "  123", 1, "_____", "  123", 1},
};

TEST(FieldEdit, EditCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "'" << c.initial << "' " << c.type << c.width << "."
                                    << c.decimals << " keys " << c.keys);
    auto s = std::make_shared<pc::HeadlessState>();
    pc::BootHeadless(s);
    KitInit();
    UppercaseInput = c.upper;
    CurrentAttr = 0x4E;
    std::string start;
    s->onWait = [&](const pc::Snapshot& snap) {
      if (start.empty()) start = snap.Text(kRow, kCol, c.width);
    };
    Script(*s, c.keys);
    std::string text = c.initial;
    ExitKeyCode exitKey = 99;
    ASSERT_NO_THROW(EditField(kRow, kCol, text, c.type, c.width, c.decimals, exitKey, kEdit, kDone));
    EXPECT_TRUE(s->script.empty()) << "keys left over";
    EXPECT_EQ(text, c.returned);
    EXPECT_EQ(exitKey, c.exitKey);
    EXPECT_EQ(start, Marks(c.start));
    auto snap = pc::Screen();
    EXPECT_EQ(snap.Text(kRow, kCol, c.width), c.shown);
    for (int i = 0; i < c.width; ++i) EXPECT_EQ(snap.Attr(kRow, kCol + i), kDone) << i;
    EXPECT_EQ(snap.Char(kRow, kCol + c.width), ' ');  // nothing past the field
    EXPECT_EQ(snap.Attr(kRow, kCol + c.width), 0x07);
    EXPECT_EQ(s->Beeps(), c.beeps);
    EXPECT_FALSE(InsertMode);
    EXPECT_FALSE(UppercaseInput);
    EXPECT_EQ(CurrentAttr, 0x4E);
    EXPECT_EQ(snap.cursorStart, 6);  // the normal cursor
  }
}

// The one beep of a paste is the paste's: a move of the mouse refused after
// it beeps as before.
TEST(FieldEdit, AMouseMoveAfterAPastesBeepBeepsAgain) {
  auto s = std::make_shared<pc::HeadlessState>();
  s->mouse = true;
  pc::BootHeadless(s);
  KitInit();
  s->Together("ABCD").MouseAt(13, 60).MouseAt(13, 40).Enter();
  std::string text;
  ExitKeyCode exitKey = 99;
  EditField(kRow, kCol, text, 'S', 3, 0, exitKey, kEdit, kDone);
  EXPECT_EQ(text, "ABC");
  EXPECT_EQ(s->Beeps(), 2);
}

TEST(FieldEdit, InsertModeShowsTheTallCursorWhileEditing) {
  auto s = std::make_shared<pc::HeadlessState>();
  pc::BootHeadless(s);
  KitInit();
  std::vector<uint8_t> shapes;
  s->onWait = [&](const pc::Snapshot& snap) { shapes.push_back(snap.cursorStart); };
  Script(*s, "<Ins>a<Ins>b<Ent>");
  std::string text;
  ExitKeyCode key = 0;
  EditField(1, 1, text, 'S', 4, 0, key, kEdit, kDone);
  EXPECT_EQ(shapes, (std::vector<uint8_t>{6, 4, 4, 6, 6}));
  EXPECT_EQ(text, "ab  ");
}

TEST(FieldEdit, HelpersShiftBlanksAndPowersOfTen) {
  std::string t = "  AB C";
  ShiftOutBlanks(t);
  EXPECT_EQ(t, "AB C\xFF\xFF");
  t = "   ";
  ShiftOutBlanks(t);
  EXPECT_EQ(t, "\xFF\xFF\xFF");
  EXPECT_EQ(RealPower(10, 3), 1000.0);
  EXPECT_EQ(RealPower(10, -1), 0.1);
  EXPECT_EQ(RealPower(10, 0), 1.0);
  EXPECT_NEAR(RealPower(2, 10), 1024.0, 1e-9);
}

TEST(FieldEdit, ParseRealTakesOnlyWholeDecimalNumbers) {
  struct Case { const char* text; bool ok; double value; } cases[] = {
      {"42", true, 42},       {"   42", true, 42},    {"-5", true, -5},      {"+7", true, 7},
      {"-0", true, 0},        {"3.25", true, 3.25},   {"1.5e2", true, 150},  {"1E-2", true, 0.01},
      {"2.5E+1", true, 25},   {"5.", true, 5},        {".5", true, 0.5},     {"007", true, 7},
      {"5-", false, 0},       {"1/2", false, 0},      {"-", false, 0},       {"", false, 0},
      {"   ", false, 0},      {"100 ", false, 0},     {"1e", false, 0},      {"1e+", false, 0},
      {"abc", false, 0},      {"1.2.3", false, 0},    {".", false, 0},       {"--5", false, 0},
      {"\t5", false, 0},      {"1e999", false, 0},    {"0x10", false, 0},    {"1,5", false, 0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    bool ok = !c.ok;
    double v = ParseReal(c.text, ok);
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
    EXPECT_DOUBLE_EQ(v, c.value) << "'" << c.text << "'";
  }
}

TEST(FieldEdit, FormatRealAsFixedPointRightAligned) {
  struct Case { double value; int width, decimals; const char* text; } cases[] = {
      {42, 5, 0, "   42"},     {999.99, 6, 2, "999.99"}, {0.5, 4, 2, "0.50"},
      {0, 5, 0, "    0"},      {-0.0, 5, 0, "    0"},   {-3.5, 6, 1, "  -3.5"},
      {1000, 6, 2, "1000.00"}, {2.5, 1, 0, "3"},        {0.125, 1, 2, "0.13"},
      {-2.5, 0, 0, "-3"},      {0.375, 5, 2, " 0.38"},  {1.005, 4, 2, "1.00"},
      {-0.001, 5, 2, " 0.00"}, {9.995, 0, 2, "9.99"},   {99.5, 3, 0, "100"},
      {123456789, 3, 0, "123456789"}, {1.5, 3, -2, "  2"},
  };
  for (auto c : cases)
    EXPECT_EQ(FormatReal(c.value, c.width, c.decimals), c.text)
        << c.value << ":" << c.width << ":" << c.decimals;
}

}  // namespace
