// Fuzz target: key and mouse sequences through the field editor, the form
// engine and the pick list on the headless screen. The first byte picks the
// part, the next ones its parameters, the rest the keys and mouse events.
// Invariants: the cursor stays inside the text window at every wait; a
// string field comes back exactly as wide as the field; the field editor
// leaves the rest of the screen, the input case and insert mode as they
// were; the form ends only on a key that leaves it, on a field that exists;
// the pick list's answer is an entry it may read, and closing its window
// gives back the screen exactly.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "screenkit/screenkit.h"

namespace {

// The parameters of one run, read by the program procedures below.
struct Run {
  int part = 0;
  // EditField
  int row = 1, col = 1, width = 1, decimals = 0;
  char type = 'S';
  std::string text;
  bool upper = false, insert = false;
  // RunForm
  std::vector<std::string> descriptors, values;
  int count = 0;
  int16_t fieldIndex = 1;
  // PickList
  int wRow = 1, wCol = 1, wRows = 3, wCols = 16, frame = 1, shadow = 0;
  std::vector<std::string> list;
  int listCount = 0, initial = 1;
  bool returned = false;
} g;

void CheckWait(const pc::Snapshot& s) {
  const TextWindowRect& w = TextWindow;
  fuzz::Check(s.cursorRow >= w.Top && s.cursorRow <= w.Bottom && s.cursorColumn >= w.Left &&
                  s.cursorColumn <= w.Right,
              "cursor inside the text window",
              std::to_string(s.cursorRow) + "," + std::to_string(s.cursorColumn));
}

std::vector<uint8_t> Cells() { return pc::Screen().cells; }

void EditOneField() {
  KitInit();
  UppercaseInput = g.upper;
  InsertMode = g.insert;
  CurrentAttr = 0x1F;
  const std::vector<uint8_t> before = Cells();
  ExitKeyCode key = 0xFFFF;
  EditField(g.row, g.col, g.text, g.type, g.width, g.decimals, key, 0x0A, 0x1F);
  g.returned = true;
  const char type = g.type >= 'a' && g.type <= 'z' ? static_cast<char>(g.type - 32) : g.type;
  if (type == 'S')
    fuzz::Check(g.text.size() == static_cast<size_t>(g.width), "string field exactly its width",
                std::to_string(g.text.size()) + " for " + std::to_string(g.width));
  if (type == 'N' && !g.text.empty()) {
    bool ok = false;
    double value = ParseReal(g.text, ok);
    (void)value;  // a value below the field's last place is written as 0
    fuzz::Check(ok, "numeric field holds a number or nothing", g.text);
  }
  fuzz::Check(key != 0xFFFF, "exit key set");
  fuzz::Check(!UppercaseInput, "upper-case input off after the field");
  fuzz::Check(!InsertMode, "insert mode off after the field");
  fuzz::Check(CurrentAttr == 0x1F, "attribute as before the field");
  const std::vector<uint8_t> after = Cells();
  for (size_t i = 0; i < after.size(); ++i) {
    const int row = static_cast<int>(i / 160) + 1;
    if (row != g.row && after[i] != before[i])
      fuzz::Broken("the field editor painted outside its row", std::to_string(row));
  }
}

void EditForm() {
  KitInit();
  ExitKeyCode key = 0xFFFF;
  RunForm(g.descriptors, g.values, g.count, key, g.fieldIndex, true, 0x0A, 0x1F);
  g.returned = true;
  fuzz::Check(key != 1 && key != 71 && key != 72 && key != 79 && key != 80,
              "the form ends only on a key that leaves it", std::to_string(key));
  fuzz::Check(g.fieldIndex >= 1 && g.fieldIndex <= g.count, "the form's field index exists",
              std::to_string(g.fieldIndex));
  for (const std::string& v : g.values) fuzz::Check(v.size() <= 80, "values within 80");
  FieldDef last = ParseFieldSpec(g.descriptors[static_cast<size_t>(g.fieldIndex)]);
  if (last.Kind == 'S')
    fuzz::Check(g.values[static_cast<size_t>(g.fieldIndex)].size() ==
                    static_cast<size_t>(last.Length),
                "the last field edited is exactly its width");
}

void PickFromList() {
  KitInit();
  const std::vector<uint8_t> before = Cells();
  const uint16_t depth = WindowDepth;
  OpenWindow(g.wRow, g.wCol, g.wRows, g.wCols, 0x1B, 0x1B, g.frame, 0x08, g.shadow, 0);
  uint16_t chosen =
      PickList(g.list, static_cast<uint16_t>(g.listCount), g.initial, 0x5F);
  g.returned = true;
  const size_t readable = std::min<size_t>(g.list.size(), static_cast<size_t>(g.listCount));
  fuzz::Check(chosen <= readable, "the chosen entry is one the list may read",
              std::to_string(chosen));
  CloseWindow();
  fuzz::Check(WindowDepth == depth, "window stack back to its depth");
  fuzz::Check(Cells() == before, "closing the window gives the screen back");
}

std::string ShortText(fuzz::Bytes& in, size_t max) { return in.Take(in.Next() % (max + 1)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  g = Run{};
  g.part = in.Next() % 3;
  auto s = std::make_shared<pc::HeadlessState>();
  const uint8_t setup = in.Next();
  s->mouse = (setup & 1) != 0;
  s->colour = (setup & 2) == 0;
  void (*program)() = nullptr;
  switch (g.part) {
    case 0: {
      static constexpr char kTypes[] = {'S', 'N', 's', 'n', 'X'};
      g.type = kTypes[in.Next() % std::size(kTypes)];
      g.width = in.Next() % 80 + 1;
      // A zero is written with all its decimals: they must fit the field.
      g.decimals = in.Next() % std::max(1, g.width - 1);
      g.row = in.Next() % 24 + 1;  // not the bottom row: a write there scrolls
      g.col = in.Next() % (81 - g.width) + 1;
      g.upper = (setup & 4) != 0;
      g.insert = (setup & 8) != 0;
      g.text = ShortText(in, 90);
      program = EditOneField;
      break;
    }
    case 1: {
      g.count = in.Next() % 12 + 1;
      g.descriptors.assign(static_cast<size_t>(g.count) + 1, "");
      g.values.assign(static_cast<size_t>(g.count) + 1, "");
      for (int i = 1; i <= g.count; ++i) {
        const uint8_t kind = in.Next();
        if (kind & 0x80) {
          g.descriptors[static_cast<size_t>(i)] = in.Take(in.Next() % 10);
        } else {
          const int length = in.Next() % 80 + 1;
          char descriptor[16];
          std::snprintf(descriptor, sizeof descriptor, "%c%02d%02d%02d%c", (kind & 1) ? 'N' : 'S',
                        in.Next() % 23 + 1, in.Next() % (81 - length) + 1, length % 100,
                        static_cast<char>(" C02G5"[in.Next() % 6]));
          g.descriptors[static_cast<size_t>(i)] = descriptor;
        }
        g.values[static_cast<size_t>(i)] = ShortText(in, 30);
      }
      g.fieldIndex = static_cast<int16_t>(in.Next() % (g.count + 1));
      program = EditForm;
      break;
    }
    default: {
      g.wRows = in.Next() % 22 + 3;
      g.wCols = in.Next() % 76 + 3;
      g.wRow = in.Next() % (25 - g.wRows) + 1;
      g.wCol = in.Next() % (79 - g.wCols) + 1;
      g.frame = in.Next() % 18;
      g.shadow = in.Next() % 11;
      const size_t entries = in.Next() % 40;
      // Entries are written at their full length: the callers keep them
      // inside the interior, from its second column on.
      const size_t room = static_cast<size_t>(std::min(14, g.wCols - 3));
      for (size_t i = 0; i < entries; ++i) g.list.push_back(ShortText(in, room));
      g.listCount = in.Next() % 48;
      g.initial = static_cast<int8_t>(in.Next());
      program = PickFromList;
      break;
    }
  }
  while (!in.Empty()) fuzz::AddEvent(*s, in);
  for (int i = 0; i < 4; ++i) s->Enter();
  s->Esc();
  s->onWait = [state = s.get()](const pc::Snapshot& snap) {
    CheckWait(snap);
    fuzz::AtWait(*state);
  };
  const int code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), {}, program);
  s->onWait = nullptr;
  fuzz::Check(code == 0 || code == pc::kScriptExhausted, "no run-time error",
              std::to_string(code));
  (void)g.returned;
  return 0;
}
