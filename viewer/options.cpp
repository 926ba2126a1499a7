// The options dialog: a banner window with the product name, an options
// window with the display-mode field and the file-name field, and the file
// picker in which the user chooses the bulletin. It leaves the display mode
// in DisplayMode and the chosen file (or nothing) in FileSpec, with both of
// its windows still open for the caller to close.
#include "viewer/viewer.h"

namespace {

constexpr std::string_view kCreditLine =
    "Noctavel - see each bulletin just as your callers will";
constexpr std::string_view kBannerAdvert = "Brace codes, ANSI colour and paging, as on the board";

// Where the picker starts for the text typed in the file-name field: "*.*"
// for an emptied field (only an all-blank field begins with a blank: the
// field editor moves leading blanks out); all the files of a directory
// typed by its name ("~", "..", "/srv/bbs/text"), as the Linux user who
// types it means; the text itself otherwise (a name or a mask, with or
// without a path).
std::string PickerStart(const std::string& typed) {
  if (typed.empty() || typed[0] == ' ') return "*.*";
  std::string name = typed;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (!DirectoryExists(name)) return typed;
  const char last = name.back();
  return name + (last == '\\' || last == '/' || last == ':' ? "*.*" : "\\*.*");
}

}  // namespace

void OptionsDialog() {
  FileSpec = "*.*";
  UppercaseInput = true;
  DisplayMode = "N";

  WriteCentered(TextWindow.Bottom, 1, 80, kCreditLine, MakeAttr(10, 0));

  OpenWindow(1, 5, 3, 70, MakeAttr(14, 1), MakeAttr(15, 1), 4, MakeAttr(8, 0), 6, 0);
  WindowTitle(2, MakeAttr(11, 1), "[ VESK Noctavel " + VersionLabel + " ]");
  WriteCenteredInWindow(1, kBannerAdvert);

  OpenWindow(5, 10, 6, 60, MakeAttr(15, 1), MakeAttr(11, 1), 2, MakeAttr(8, 0), 6, 0);
  WindowTitle(2, MakeAttr(10, 1), "[ VESK Noctavel File/Display Options ]");
  FastWrite(6, 11, "[V]GA/EGA or [N]ormal Display.: ", MakeAttr(14, 1));
  FastWrite(8, 11, "Enter Path\\Filename [or Enter]: ", MakeAttr(14, 1));

  // However each field is left, the next step follows: the key is not examined.
  ExitKeyCode key = 0;
  EditField(1, 32, DisplayMode, 'S', 1, 0, key, MakeAttr(11, 0), MakeAttr(15, 1));
  EditField(4, 1, FileSpec, 'S', 57, 0, key, MakeAttr(11, 0), MakeAttr(15, 1));
  CursorHidden();

  FileSpec = PickFile(PickerStart(FileSpec), 11, 10, 12, MakeAttr(11, 1), MakeAttr(11, 1), 3,
                      MakeAttr(8, 0), 6, 0, MakeAttr(15, 5));
}
