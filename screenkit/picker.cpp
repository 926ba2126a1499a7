// The pick list and the file picker: a scrolling, highlighted selection list
// in the top window, and on it a narrow framed window that lists a
// directory's matching files and then its subdirectories, walks into
// subdirectories and up through "..", and returns the chosen file's full
// path; plus the kit's test for an existing file.
#include <algorithm>

#include "screenkit/screenkit.h"

namespace {

// ---- PickList state (one call, shared with ShowListPage) -------------------

const std::vector<std::string>* g_listEntries = nullptr;
int16_t g_listCount = 0;    // entries that may be read: never more than the list holds
int16_t g_listCurrent = 0;  // the entry the cursor is on
int16_t g_listRow = 0;      // the cursor row, 1 = first interior row
int16_t g_listPage = 0;     // min(count, interior height)

// ---- the picker's directory list and path state (one PickFile call) --------

constexpr uint16_t kMaxDirEntries = 2000;
constexpr size_t kMaxEntryLength = 76;
constexpr size_t kMaxDirLength = 67;
constexpr size_t kMaxPathLength = 79;

std::vector<std::string> g_dirList;  // entry n is g_dirList[n - 1]
uint16_t g_dirCount = 0;
std::string g_pickDirectory;  // ends in "\"
std::string g_pickMask;       // name and extension of the start pattern (e.g. *.*)
// The start pattern's last part as typed, when cutting it to 8.3 changed
// it (news.2024.bbs, welcome screen.ans): tried first in every directory,
// as the host name or host pattern it is.
std::string g_pickHostMask;

// Releases the directory list and the path state in one step when PickFile
// returns, whichever way it is left.
struct PickerRelease {
  PickerRelease() = default;
  PickerRelease(const PickerRelease&) = delete;
  PickerRelease& operator=(const PickerRelease&) = delete;
  ~PickerRelease() {
    std::vector<std::string>().swap(g_dirList);
    g_dirCount = 0;
    g_pickDirectory.clear();
    g_pickMask.clear();
    g_pickHostMask.clear();
  }
};

int InteriorHeight() { return TopWindow->Height - 2; }

// The last part of a typed start pattern, without the blanks the field
// pads it with, when the 8.3 mask made from it differs from it (more than
// 8 + 3 characters, several dots, blanks inside); empty otherwise, and for
// "." and "..", which name directories.
std::string HostMaskOf(std::string_view typed, const std::string& mask83) {
  while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
  size_t sep = typed.find_last_of("\\/:");
  std::string last(sep == std::string_view::npos ? typed : typed.substr(sep + 1));
  if (last.empty() || last == "." || last == "..") return {};
  std::string upper = last, cut = mask83;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return upper == cut ? std::string() : last;
}

const std::string& ListEntry(int n) { return (*g_listEntries)[static_cast<size_t>(n - 1)]; }

}  // namespace

// ---- pick list ---------------------------------------------------------------

void ShowListPage() {
  const WindowRec& w = *TopWindow;
  int h = InteriorHeight();
  if (h >= 1 && w.Width > 2)
    FillCells(w.TopRow + 1, w.LeftColumn + 1, h, w.Width - 2, ' ', w.TextAttr);
  if (g_listPage < 1) return;
  int shown = std::min<int>(g_listPage, g_listCount - g_listCurrent + 1);
  for (int i = 1; i <= shown; ++i) WriteInWindow(i, 2, ListEntry(g_listCurrent + i - 1));
  if (shown < g_listPage) g_listRow = static_cast<int16_t>(shown);
}

uint16_t PickList(const std::vector<std::string>& list, uint16_t count, int initial,
                  int highlightAttr) {
  const WindowRec& w = *TopWindow;
  int h = InteriorHeight();
  // Never read beyond the list, and keep every position within 16 bits.
  int usable = static_cast<int>(std::min<size_t>({count, list.size(), 32767}));
  g_listEntries = &list;
  g_listCount = static_cast<int16_t>(usable);
  g_listPage = static_cast<int16_t>(std::max(0, std::min(usable, h)));
  bool fits = usable <= h;
  bool valid = initial >= 1 && initial <= usable;
  g_listCurrent = static_cast<int16_t>(valid && !fits ? initial : 1);
  g_listRow = 1;
  ShowListPage();
  if (fits) {
    g_listCurrent = static_cast<int16_t>(valid ? initial : 1);
    g_listRow = g_listCurrent;
  } else {
    g_listRow = 1;
  }

  // An empty list (or a window with no interior): nothing to highlight or
  // choose; Enter and Esc both leave with no entry.
  bool empty = g_listPage < 1;
  auto rowOnScreen = [&] { return w.TopRow + g_listRow; };
  KeyPair key;
  do {
    if (!empty) FillAttr(rowOnScreen(), w.LeftColumn + 1, 1, w.Width - 2, highlightAttr);
    key = GetInput();
    if (empty) continue;
    FillAttr(rowOnScreen(), w.LeftColumn + 1, 1, w.Width - 2, w.TextAttr);

    int current = g_listCurrent, row = g_listRow, page = g_listPage, n = g_listCount;
    switch (key.Scan) {
      case kScanDown:
        if (current < n) {
          ++current;
          if (++row > page) {
            row = page;
            ScrollWindow('U');
          }
        }
        break;
      case kScanUp:
        if (current > 1) {
          --current;
          if (--row < 1) {
            row = 1;
            ScrollWindow('D');
          }
        }
        break;
      case kScanPgUp:
        if (current > 1) {
          if (row == 1) {
            g_listCurrent = static_cast<int16_t>(std::max(1, current - page));
            ShowListPage();
            current = g_listCurrent;
          } else {
            current = current - row + 1;
          }
          row = 1;
        }
        break;
      case kScanPgDn:
        if (current < n) {
          if (row == page) {
            g_listCurrent = static_cast<int16_t>(current + 1);
            g_listRow = static_cast<int16_t>(row);
            ShowListPage();
            row = g_listRow;
            current = g_listCurrent + row - 1;
          } else if (current + page - row <= n) {
            current = current + page - row;
            row = page;
          } else {
            row = row + n - current;
            current = n;
          }
        }
        break;
      case kScanHome:
        if (current != 1) {
          current = 1;
          row = 1;
          if (page != n) {
            g_listCurrent = 1;
            ShowListPage();
          }
        }
        break;
      case kScanEnd:
        if (current != n) {
          if (page != n) {
            g_listCurrent = static_cast<int16_t>(n - page + 1);
            ShowListPage();
          }
          current = n;
          row = page;
        }
        break;
      default:
        break;
    }
    g_listCurrent = static_cast<int16_t>(current);
    g_listRow = static_cast<int16_t>(row);

    if (key.Char != 27)
      FastWrite(rowOnScreen(), w.LeftColumn + 2, ListEntry(g_listCurrent), highlightAttr);
  } while (key.Char != 13 && key.Char != 27);

  uint16_t chosen = (key.Char == 27 || empty) ? 0 : static_cast<uint16_t>(g_listCurrent);
  g_listEntries = nullptr;
  return chosen;
}

// ---- file picker ---------------------------------------------------------------

std::string FormatDirName(std::string_view name) {
  if (!name.empty() && name.back() == '\\') return std::string(name);
  PathParts parts = SplitPath(name);
  std::string result = Cut(parts.Name, 8);
  result.resize(8, ' ');
  std::string ext = Cut(parts.Ext, 4);
  ext.resize(4, ' ');
  return result + ext;
}

void AddDirEntry(std::string_view name) {
  // The list holds kMaxDirEntries entries; further names are not listed.
  if (g_dirCount >= kMaxDirEntries) return;
  try {
    g_dirList.push_back(Cut(FormatDirName(name), kMaxEntryLength));
  } catch (const std::bad_alloc&) {
    RunError(203, "AddDirEntry");
  }
  ++g_dirCount;
}

bool ReadDirectory() {
  g_dirList.clear();
  g_dirCount = 0;
  DirEntry entry;
  bool found = false;
  // Only the files' names are listed: their times, sizes and permissions
  // need not be asked of the host one by one.
  if (!g_pickHostMask.empty()) {
    FindFirstEntry(g_pickDirectory + g_pickHostMask, 32, entry, AttributeMatch::Dos, EntryDetail::NamesOnly);
    found = SearchError == kDosOk;
  }
  if (!found) FindFirstEntry(g_pickDirectory + g_pickMask, 32, entry, AttributeMatch::Dos, EntryDetail::NamesOnly);
  if (SearchError != kDosOk && SearchError != kNoMoreEntries) return false;
  while (SearchError == kDosOk && g_dirCount < kMaxDirEntries) {
    AddDirEntry(entry.Name);
    FindNextEntry(entry);
  }
  if (g_dirCount >= kMaxDirEntries) return true;
  // Only the subdirectories themselves: a search by DOS's rule would bring
  // every file of the directory as well, to be passed over here.
  FindFirstEntry(g_pickDirectory + "*.*", 16, entry, AttributeMatch::Exactly);
  if (SearchError == kNoMoreEntries) {
    // No subdirectory to list: the directory still reads when it holds
    // anything the search by DOS's rule finds (a root with files only).
    DirEntry any;
    FindFirstEntry(g_pickDirectory + "*.*", 16, any);
    return SearchError == kDosOk;
  }
  if (SearchError != kDosOk) return false;
  while (SearchError == kDosOk && g_dirCount < kMaxDirEntries) {
    if (entry.Attr == 16 && entry.Name != ".") AddDirEntry(entry.Name + "\\");
    FindNextEntry(entry);
  }
  return true;
}

std::string PickFile(std::string_view startSpec, int row, int column, int rows, int textAttr,
                     int frameAttr, int frameStyle, int shadowAttr, int shadowStyle,
                     int explode, int highlightAttr) {
  PickerRelease release;
  const std::string typed = Cut(startSpec, kMaxPathLength);
  std::string start = ExpandPath(typed);
  // A directory longer than DOS allows cannot be listed faithfully: cutting
  // it would name another directory, so it counts as unreadable.
  size_t lastSep = start.find_last_of("\\:");
  if (lastSep != std::string::npos && lastSep + 1 > kMaxDirLength) return {};
  PathParts parts = SplitPath(start);
  g_pickDirectory = parts.Dir;
  g_pickHostMask = HostMaskOf(typed, parts.Name + parts.Ext);

  std::string result;
  for (;;) {
    g_pickMask = parts.Name + parts.Ext;
    if (!ReadDirectory()) return {};
    int height = rows;
    if (g_dirCount <= rows - 2) height = g_dirCount + 2;
    height = std::max(height, 3);  // an empty list still gets one interior row
    OpenWindow(row, column, height, 16, textAttr, frameAttr, frameStyle, shadowAttr,
               shadowStyle, explode);
    if (g_dirCount > height - 2) WindowTitle(5, frameAttr, " more ");
    uint16_t chosen = PickList(g_dirList, g_dirCount, 1, highlightAttr);
    bool done = true;
    if (chosen != 0) {
      std::string entry = Cut(g_dirList[chosen - 1], kMaxPathLength);
      std::string path = ExpandPath(g_pickDirectory + entry);
      bool isDirectory = entry.back() == '\\';
      if (isDirectory && path.size() <= kMaxDirLength) {
        g_pickDirectory = path;
        done = false;
      } else if (!isDirectory && path.size() <= kMaxPathLength) {
        result = path;
      }
      // Otherwise the path is longer than DOS allows: cut, it would name
      // another file or directory, so the picker ends with no result.
    }
    CloseWindow();
    if (done) break;
  }
  return result;
}

bool FileExists(std::string_view name) {
  DirEntry entry;
  FindFirstEntry(name, 32, entry);
  return SearchError == 0;
}
