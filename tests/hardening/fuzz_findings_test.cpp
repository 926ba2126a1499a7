// Regressions for what the fuzz targets found: each case is an input that
// once broke one of their invariants, cut down to what shows the fault.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "console/headless.h"
#include "console/terminal/keydecoder.h"
#include "screenkit/screenkit.h"
#include "viewer/viewer.h"

namespace {

std::shared_ptr<pc::HeadlessState> BootKit() {
  auto s = std::make_shared<pc::HeadlessState>();
  pc::BootHeadless(s);
  KitInit();
  return s;
}

// The screen's cells outside one row, for "nothing else changed".
std::vector<uint8_t> CellsOutsideRow(const pc::Snapshot& s, int row) {
  std::vector<uint8_t> out;
  for (int r = 1; r <= s.rows; ++r)
    if (r != row)
      for (int c = 1; c <= 80; ++c) out.push_back(s.Char(r, c)), out.push_back(s.Attr(r, c));
  return out;
}

// Bell, backspace, line feed and carriage return in a string field are
// shown as cells: neither the typed ones nor ones in the starting text
// move the drawing off the field's row or scroll the window.
TEST(FuzzFindings, ControlCharactersInAFieldStayOnItsRow) {
  struct Case {
    const char* name;
    int row;
    std::string text;
    std::string typed;
  } cases[] = {
      {"line feed typed, bottom row", 25, "", "a\nb"},
      {"line feed typed", 12, "", "\n\n\n"},
      {"backspace and return in the text", 3, std::string("ab\b\rcd"), ""},
      {"bell and line feed in the text", 24, std::string("\a\n"), "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = BootKit();
    FastWrite(1, 1, "above", 0x07);
    FastWrite(c.row == 1 ? 2 : c.row - 1, 1, "neighbour", 0x07);
    const pc::Snapshot before = pc::Screen();
    for (char k : c.typed) s->Key(static_cast<uint8_t>(k == '\n' ? 10 : k), 0);
    s->Enter();
    std::string text = c.text;
    ExitKeyCode key = 0;
    EditField(c.row, 70, text, 'S', 10, 0, key, 0x0A, 0x1F);
    const pc::Snapshot after = pc::Screen();
    EXPECT_EQ(CellsOutsideRow(after, c.row), CellsOutsideRow(before, c.row));
    EXPECT_EQ(text.size(), 10u);
    EXPECT_EQ(key, 1);
    // Each character of the value is in its own cell of the field.
    const std::string shown = after.Text(c.row, 70, 10);
    for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(shown[i], text[i]) << "cell " << i;
  }
}

TEST(FuzzFindings, FormDrawsControlCharactersOfValuesInTheirCells) {
  BootKit();
  const std::vector<std::string> descriptors = {"", "S020510 ", "S030510 "};
  std::vector<std::string> values = {"", "a\nb\rc", "next"};
  ExitKeyCode key = 0;
  int16_t index = 1;
  RunForm(descriptors, values, 2, key, index, false, 0x0A, 0x1F);
  const pc::Snapshot s = pc::Screen();
  EXPECT_EQ(s.Text(2, 5, 5), "a\nb\rc");
  EXPECT_EQ(s.Text(3, 5, 4), "next");
  EXPECT_EQ(s.Line(4), "");
}

// Mouse reports whose cells lie before the first cell are not reports of a
// real pointer: they are dropped, and what follows decodes as usual.
TEST(FuzzFindings, MouseReportsBeforeTheFirstCellAreDropped) {
  for (std::string bytes : {std::string("\x1b[M\x00<\x1b", 6), std::string("\x1b[M  \x20", 6),
                            std::string("\x1b[<0;0;5M"), std::string("\x1b[<0;5;0M")}) {
    pc::term::KeyDecoder d;
    d.Push(bytes + "x", 0);
    std::vector<pc::term::InputEvent> events;
    while (auto e = d.Next(1000)) events.push_back(*e);
    ASSERT_EQ(events.size(), 1u) << bytes;
    EXPECT_EQ(events[0].kind, pc::term::InputEvent::Key);
    EXPECT_EQ(events[0].key.Char, 'x');
  }
}

// A mask with a colon after its name ("*.*:") made the picker list the
// directory and give back "DIR\*.*:NAME.EXT", which the file test found
// (the "*" hid the rest) and opening refused: run-time error 2. Now a
// search pattern with a colon finds nothing and the run ends with the
// notice.
TEST(FuzzFindings, MaskWithAColonEndsWithTheNotice) {
  namespace fs = std::filesystem;
  const fs::path old = fs::current_path();
  std::string dir = (fs::temp_directory_path() / "colonmask-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  fs::current_path(dir);
  std::ofstream("BULL.BBS") << "text\r\n";
  EXPECT_FALSE(FileExists(CurrentDosDirectory() + "\\*.*:BULL    .BBS"));
  auto s = std::make_shared<pc::HeadlessState>();
  s->Enter().Type("*.*:").Enter().Enter();  // display mode, mask, the picker
  std::vector<std::string> notices;
  s->onWait = [&](const pc::Snapshot& snap) { notices.push_back(snap.Text(13, 28, 25)); };
  ViewerResetState();
  const int code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), {}, ViewerMain);
  s->onWait = nullptr;
  fs::current_path(old);
  fs::remove_all(dir);
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back(), "That file does NOT exist!");
}

}  // namespace
