// The form engine on the headless screen: decoding field descriptors (the
// malformed ones included), drawing long and numeric values, and moving
// between fields with Enter, Up, Down, Home and End until another key ends
// the form.
#include <gtest/gtest.h>

#include "console/headless.h"
#include "console/runtime.h"
#include "screenkit/screenkit.h"
#include "screenkit/kit_boot.h"

namespace {

using Keys = std::vector<KeyPair>;

constexpr KeyPair kEnter{13, 0}, kEsc{27, 0}, kDown{0, kScanDown}, kUp{0, kScanUp},
    kHome{0, kScanHome}, kEnd{0, kScanEnd}, kPgDn{0, kScanPgDn}, kF1{0, kScanF1};


void Script(pc::HeadlessState& s, const Keys& keys) {
  for (auto k : keys) s.Key(k.Char, k.Scan);
}

// Three fields: an upper-casing string field, a plain string field and a
// number with two decimals.
const std::vector<std::string> kSpecs = {"", "S010510C", "S021005G", "N0303072"};

TEST(FormEngine, DecodesFieldDescriptors) {
  struct Case {
    const char* descriptor;
    char kind;
    int row, column, length, decimals;
    bool upper;  // UppercaseInput afterwards, starting from true
  } cases[] = {
      {"S012355C", 'S', 1, 23, 55, 0, true},
      {"s012355c", 'S', 1, 23, 55, 0, true},
      {"S042330G", 'S', 4, 23, 30, 0, false},
      {"n1020073", 'N', 10, 20, 7, 3, true},  // a number field leaves the flag alone
      {"N102007x", 'N', 10, 20, 7, 0, true},
      // malformed: never out of bounds, always a field of at least one cell
      {"S012399C", 'S', 1, 23, 80, 0, true},
      {"X0523", 'S', 5, 23, 1, 0, false},
      {"", 'S', 1, 1, 1, 0, false},
      {"S0a0010", 'S', 1, 1, 10, 0, false},
      {"N", 'N', 1, 1, 1, 0, true},
  };
  BootKit();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.descriptor);
    UppercaseInput = true;
    FieldDef f = ParseFieldSpec(c.descriptor);
    EXPECT_EQ(f.Kind, c.kind);
    EXPECT_EQ(f.Row, c.row);
    EXPECT_EQ(f.Column, c.column);
    EXPECT_EQ(f.Length, c.length);
    if (c.kind == 'N') {
      EXPECT_EQ(f.Decimals, c.decimals);
    }
    EXPECT_EQ(UppercaseInput, c.upper);
  }
}

TEST(FormEngine, DrawsStringsWholeAndNumbersFormatted) {
  BootKit();
  const std::vector<std::string> descriptors = {"",         "S010510G", "S047005G", "N0520072",
                                          "N0620072", "N0720072", "N0820072", "N0920072"};
  std::vector<std::string> values = {"",      std::string(30, 'L'), std::string(20, 'W'),
                                     "",      "abc",                "42",
                                     "-3.14159", "123456.789"};
  ExitKeyCode exitKey = 77;
  int16_t fieldIndex = 4;
  RunForm(descriptors, values, 7, exitKey, fieldIndex, false, 0x0A, 0x1F);
  auto s = pc::Screen();
  EXPECT_EQ(s.Text(1, 5, 31), std::string(30, 'L') + " ") << "longer than its field, drawn whole";
  EXPECT_EQ(s.Text(4, 70), std::string(11, 'W'));
  EXPECT_EQ(s.Text(5, 1, 10), std::string(9, 'W') + " ") << "wraps as console output does";
  EXPECT_EQ(s.Text(5, 20, 7), "   0.00");
  EXPECT_EQ(s.Text(6, 20, 7), "   0.00");
  EXPECT_EQ(s.Text(7, 20, 7), "  42.00");
  EXPECT_EQ(s.Text(8, 20, 7), "  -3.14");
  EXPECT_EQ(s.Text(9, 20, 10), "123456.79 ");
  EXPECT_EQ(s.Attr(1, 5), 0x1F);
  EXPECT_EQ(s.Attr(9, 20), 0x1F);
  EXPECT_EQ(CurrentAttr, 0x1F);
  EXPECT_EQ(exitKey, kScanRight);
  EXPECT_EQ(fieldIndex, 4);
  EXPECT_EQ(values[7], "123456.789") << "drawing changes no value";
}

TEST(FormEngine, MovesBetweenFieldsAndReturnsOnOtherKeys) {
  struct Case {
    const char* what;
    int16_t start;
    Keys keys;
    int16_t fieldIndex;
    ExitKeyCode exitKey;
  } cases[] = {
      {"Enter walks on and wraps", 1, {kEnter, kEnter, kEnter, kEsc}, 1, 0},
      {"Enter on the last field", 3, {kEnter, kEsc}, 1, 0},
      {"Down on the last field", 3, {kDown, kEsc}, 1, 0},
      {"Down", 1, {kDown, kEsc}, 2, 0},
      {"Up", 2, {kUp, kEsc}, 1, 0},
      {"Up on the first field", 1, {kUp, kEsc}, 3, 0},
      {"Home", 3, {kHome, kEsc}, 1, 0},
      {"End", 1, {kEnd, kEsc}, 3, 0},
      {"PgDn returns", 2, {kPgDn}, 2, kScanPgDn},
      {"F1 returns", 3, {kF1}, 3, kScanF1},
      {"a start below 1 is field 1", 0, {kEsc}, 1, 0},
      {"a negative start is field 1", -4, {kDown, kEsc}, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = BootKit();
    Script(*s, c.keys);
    std::vector<std::string> values = {"", "one", "two", "1.5"};
    ExitKeyCode exitKey = 99;
    int16_t fieldIndex = c.start;
    RunForm(kSpecs, values, 3, exitKey, fieldIndex, true, 0x0A, 0x1F);
    EXPECT_EQ(fieldIndex, c.fieldIndex);
    EXPECT_EQ(exitKey, c.exitKey);
    EXPECT_TRUE(s->script.empty());
    EXPECT_EQ(CurrentAttr, 0x1F);
  }
}

TEST(FormEngine, EditsAreKeptWhateverKeyEndsTheField) {
  auto s = BootKit();
  s->Type("ab").Enter().Type("cd").Esc();
  std::vector<std::string> values = {"", "old", "two", "1.5"};
  ExitKeyCode exitKey = 99;
  int16_t fieldIndex = 1;
  RunForm(kSpecs, values, 3, exitKey, fieldIndex, true, 0x0A, 0x1F);
  EXPECT_EQ(exitKey, 0);
  EXPECT_EQ(fieldIndex, 2);
  EXPECT_EQ(values[1], "AB        ") << "upper-cased and filled to the field";
  EXPECT_EQ(values[2], "cd   ") << "Esc keeps the edit";
  EXPECT_EQ(values[3], "1.5") << "a field never visited is unchanged";
  EXPECT_FALSE(UppercaseInput);
}

TEST(FormEngine, CallingAgainRedrawsAndResumesOnTheSameField) {
  auto s = BootKit();
  pc::Snapshot redrawn;
  s->Ext(kScanPgDn).Then([&] { redrawn = pc::Screen(); }).Type("Z").Esc();
  std::vector<std::string> values = {"", "one", "two", "1.5"};
  ExitKeyCode exitKey = 0;
  int16_t fieldIndex = 2;
  RunForm(kSpecs, values, 3, exitKey, fieldIndex, true, 0x0A, 0x1F);
  ASSERT_EQ(exitKey, kScanPgDn);
  ClearWindow();
  RunForm(kSpecs, values, 3, exitKey, fieldIndex, true, 0x0A, 0x1F);
  EXPECT_EQ(redrawn.Text(1, 5, 10), "one       ");
  EXPECT_EQ(redrawn.Text(3, 3, 7), "   1.50");
  EXPECT_EQ(redrawn.cursorRow, 2) << "editing resumes on field 2";
  EXPECT_EQ(redrawn.cursorColumn, 10);
  EXPECT_EQ(fieldIndex, 2);
  EXPECT_EQ(values[2], "Z    ");
}

TEST(FormEngine, NoFieldsOrAStartPastTheLastEditsNothing) {
  struct Case {
    int count;
    int16_t start;
    bool drawn;
  } cases[] = {{0, 1, false}, {-2, 1, false}, {3, 4, true}, {3, 200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << ", start " << c.start);
    BootKit();  // an empty script: reading a key would end the run
    std::vector<std::string> values = {"", "one", "two", "1.5"};
    ExitKeyCode exitKey = 42;
    int16_t fieldIndex = c.start;
    RunForm(kSpecs, values, c.count, exitKey, fieldIndex, true, 0x0A, 0x1F);
    EXPECT_EQ(exitKey, 42);
    EXPECT_EQ(fieldIndex, c.start);
    EXPECT_EQ(pc::Screen().Text(1, 5, 3), c.drawn ? "one" : "   ") << "count " << c.count;
  }
}

TEST(FormEngine, ACountPastTheArraysIsARangeCheckError) {
  // One descriptor fewer than the values, or one value fewer than the
  // descriptors: the form is not cut short without a word.
  const std::vector<std::string> shortSpecs(kSpecs.begin(), kSpecs.end() - 1);
  for (bool specsShort : {true, false}) {
    SCOPED_TRACE(specsShort ? "descriptors short" : "values short");
    auto s = BootKit();
    s->Ext(kScanEnd).Esc();
    std::vector<std::string> values = {"", "one", "two", "1.5"};
    if (!specsShort) values.pop_back();
    ExitKeyCode exitKey = 99;
    int16_t fieldIndex = 1;
    try {
      RunForm(specsShort ? shortSpecs : kSpecs, values, 3, exitKey, fieldIndex, true, 0x0A, 0x1F);
      ADD_FAILURE() << "the form ran";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 201);
      EXPECT_EQ(e.message, "Runtime error 201 at RunForm.");
    }
  }
}

}  // namespace
