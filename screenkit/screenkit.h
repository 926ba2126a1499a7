// The screen kit: direct video writes, the window stack and boxes, keyboard
// and mouse input, the field editor, the pick list and file picker, and the
// form engine. One header for the kit's operations and its shared types; the
// kit is written against the console services of console/ alone.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/dos/dosfiles.h"
#include "console/pc.h"
#include "console/runtime.h"

// ---- shared types -------------------------------------------------------

using Attr = uint8_t;

// Assigning a longer text to a variable of maximum `max` keeps its first characters.
inline std::string Cut(std::string_view text, size_t max) {
  return std::string(text.substr(0, std::min(text.size(), max)));
}

// ---- video layer ----------------------------------------------------------

// The window record: the root record describes the text window at KitInit;
// every other record one open window.
struct WindowRec {
  int16_t TopRow = 1;
  int16_t Height = 25;
  int16_t LeftColumn = 1;
  int16_t Width = 80;
  uint16_t TextAttr = 0x07;
  uint16_t SavedCursorX = 1;
  uint16_t SavedCursorY = 1;
  WindowRec* Previous = nullptr;      // none for the root record
  std::vector<uint8_t> SavedScreen;   // (Height + 1) x (Width + 4) cells
};

// The box being drawn (screen coordinates counted from 0).
struct BoxStateRec {
  uint8_t Left = 0, Top = 0, Right = 0, Bottom = 0;              // as drawn now
  uint8_t FinalLeft = 0, FinalTop = 0, FinalRight = 0, FinalBottom = 0;
  uint16_t TopLeftPos = 0, TopRightPos = 0, BottomLeftPos = 0, BottomRightPos = 0;
  std::array<uint8_t, 6> Chars{};  // TL, TR, BL, BR, vertical, horizontal
  uint8_t FrameAttr = 0, InteriorAttr = 0, ShadowAttr = 0;
  uint8_t ShadowWidth = 0;
};

extern uint16_t VideoSegment;
extern uint16_t StatusPort;
extern uint16_t ExplodeDelay;
extern uint16_t WindowDepth;
extern WindowRec* TopWindow;
extern BoxStateRec BoxState;
extern bool MousePresent;
extern int16_t MouseSensitivity;
extern uint16_t MouseClickDelay;
extern bool UppercaseInput;
extern bool InsertMode;

void KitInit();
uint16_t DetectMouse();
Attr MakeAttr(int foreground, int background);
void FastWrite(int row, int column, std::string_view text, int attr);
void WriteCentered(int row, int left, int right, std::string_view text, int attr);
void FillCells(int row, int column, int rows, int columns, uint8_t character, int attr);
void FillAttr(int row, int column, int rows, int columns, int attr);
uint16_t PutCell(uint16_t offset, uint16_t value);
void SaveRect(int row, int column, int rows, int columns, uint8_t* buffer);
void RestoreRect(int row, int column, int rows, int columns, const uint8_t* buffer);
void WaitRetrace();
void CursorNormal();
void CursorHidden();
void CursorInsert();
// What bit 7 of every Attr on the screen does: blinking (true) or a bright
// background, one of 16 (false), through the video BIOS. Every SetTextMode
// turns blinking on again.
void SetBlinking(bool on);
void Beep();
std::string RepeatChar(int count, uint8_t character);
// The byte offset of a 1-based screen cell in video memory.
uint16_t CellOffset(int row, int column);

// ---- window stack and boxes ----------------------------------------------

extern const std::array<std::array<uint8_t, 6>, 17> FrameChars;

void OpenWindow(int row, int col, int rows, int cols, int textAttr, int frameAttr,
                int frameStyle, int shadowAttr, int shadowStyle, int explode);
void CloseWindow();
void WindowTitle(int position, int attr, std::string_view text);
void WriteInWindow(int row, int col, std::string_view text);
void WriteCenteredInWindow(int row, std::string_view text);
void ScrollWindow(char direction);
void DrawBox(int row, int col, int rows, int cols, int textAttr, int frameAttr,
             int frameStyle, int explode, int shadowAttr, int shadowStyle);
void DrawBoxOnly(int row, int col, int rows, int cols, int textAttr, int frameAttr,
                 int frameStyle, int shadowAttr, int shadowStyle, int explode);
void DrawFrame();

// ---- keyboard and mouse input ---------------------------------------------

// The BIOS scan codes of the extended keys the kit and the programs act on:
// the second half of a key pair whose character is 0 (the mouse gives the
// arrows), and the exit key of a field left with one of them.
inline constexpr uint8_t kScanF1 = 59, kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75,
                         kScanRight = 77, kScanEnd = 79, kScanDown = 80, kScanPgDn = 81, kScanIns = 82,
                         kScanDel = 83, kScanCtrlLeft = 115, kScanCtrlRight = 116;

struct MouseState {
  uint16_t Buttons = 0;
  uint16_t Row = 0;
  uint16_t Column = 0;
};

MouseState MouseStatus();
void MouseMoveTo(int row, int column);
// The key pair is the BIOS keyboard's (KeyPair, console/pc.h): the kit hands
// on the pairs the keyboard holds, and makes the mouse's the same way.
KeyPair GetInput();

// ---- field editor ----------------------------------------------------------

using ExitKeyCode = uint16_t;

void EditField(int row, int col, std::string& text, char type, int width, int decimals,
               ExitKeyCode& exitKey, int editAttr, int doneAttr);
void ToggleInsert();
// Writes a field's text at the cursor as ConsoleWrite does, except that
// bell, backspace, line feed and carriage return are shown as their
// character cells instead of being acted on: a field typed or read with
// control characters stays on its row.
void WriteFieldText(std::string_view text);
void ShiftOutBlanks(std::string& text);
double RealPower(double x, int n);

// Decimal number rules shared by the field editor and the form engine:
// leading blanks skipped, optional sign, digits, optional point and fraction,
// optional exponent; the whole text must be used, else `ok` is false.
double ParseReal(std::string_view text, bool& ok);
// Fixed-point text with `decimals` digits after the point (none for 0),
// right-aligned in `width` columns, longer where the number needs more.
std::string FormatReal(double value, int width, int decimals);

// ---- pick list and file picker ---------------------------------------------

// The list's entry n (1 to count) is list[n - 1]; entries beyond list.size()
// are never read. Returns the chosen entry number, 0 after Esc (and for an
// empty list, which Enter leaves as well).
uint16_t PickList(const std::vector<std::string>& list, uint16_t count, int initial,
                  int highlightAttr);
void ShowListPage();
// The full path of the chosen file, padded as FormatDirName lists it, or empty.
std::string PickFile(std::string_view startSpec, int row, int column, int rows, int textAttr,
                     int frameAttr, int frameStyle, int shadowAttr, int shadowStyle,
                     int explode, int highlightAttr);
bool ReadDirectory();
void AddDirEntry(std::string_view name);
std::string FormatDirName(std::string_view name);
bool FileExists(std::string_view name);

// ---- form engine -------------------------------------------------------------

struct FieldDef {
  char Kind = 'S';
  uint8_t Row = 0;
  uint8_t Column = 0;
  int16_t Length = 0;
  int16_t Decimals = 0;
};

FieldDef ParseFieldSpec(std::string_view descriptor);
// descriptors and values are numbered from 1: element 0 is unused.
void RunForm(const std::vector<std::string>& descriptors, std::vector<std::string>& values,
             int count, ExitKeyCode& exitKey, int16_t& fieldIndex, bool edit, int editAttr,
             int doneAttr);
