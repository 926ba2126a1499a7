// DOS file rules over the host file system: text files with the DOS line
// rules, directory search with attribute masks and 8.3 wildcards, path
// expansion and splitting. Drive C: is the host root; "\" and "/" both
// separate components; names match without regard to case, with blanks at
// the end of the name part and of the extension ignored; host names that are
// not valid 8.3 names are seen through stable aliases (WELCOM~1.ANS) that
// open the real file. Host errors become DOS error codes:
//   2 file not found, 3 path not found (also a drive other than C:),
//   4 too many open files, 5 access denied (also a directory or a device
//   opened as a file), 18 no more entries; a short write is run-time error 101.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An open text file with its buffer. Files are read through the buffer;
// nothing reads a whole file into memory. A file created for writing is
// written beside its name and put in place by CloseTextFile once all of it is
// written and flushed, so a failed save never loses the old file.
struct TextFile {
  int fd = -1;
  bool writing = false;
  std::string name;      // the DOS name as given
  std::string hostPath;  // the host file
  std::string tempPath;  // writing: the new file until it is put in place
  std::vector<uint8_t> buffer;
  size_t pos = 0, len = 0;
  bool eof = false;  // the host read reported the end

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();  // closes without putting a half-written file in place
};

// Opens an existing file for reading; returns the DOS error code, 0 on success.
int TryOpenTextFile(TextFile& file, std::string_view name);
// The same; a failure ends the program with a run-time error.
void OpenTextFile(TextFile& file, std::string_view name);
// Creates the file, or replaces an existing one, for writing; a failure ends
// the program with a run-time error.
void CreateTextFile(TextFile& file, std::string_view name);
// The characters up to the next CR (13) or Ctrl-Z (26), at most max; then the
// rest of the line is skipped through the CR and one LF right after it. An LF
// alone is ordinary. A Ctrl-Z is never consumed.
std::string ReadTextLine(TextFile& file, int max);
// True at the physical end of the file or when the next character is Ctrl-Z.
bool TextFileAtEnd(TextFile& file);
void WriteText(TextFile& file, std::string_view text);
void WriteTextLine(TextFile& file, std::string_view text);  // adds CR LF
// Writes out what is buffered and closes; a file being written is flushed to
// disk and put in place of the old one, keeping its permissions.
void CloseTextFile(TextFile& file);

// ---- directory search -------------------------------------------------------

struct DirSearch;  // the state of one search (the DOS disk transfer area)

struct DirEntry {
  uint8_t Attr = 0;   // 1 read-only, 2 hidden, 4 system, 16 directory, 32 archive
  uint32_t Time = 0;  // packed DOS date (high word) and time (low word)
  uint32_t Size = 0;
  std::string Name;   // at most 12 characters: NAME.EXT as DOS gives it
  std::shared_ptr<DirSearch> Search;
};

extern int SearchError;  // 0 found; 18 no more entries; 2/3 not found; 5 denied

// DOS find-first: attribute mask rules as DOS has them (ordinary files always;
// hidden, system and directories only when their bit is in the mask).
void FindFirstEntry(std::string_view pattern, uint8_t attributes, DirEntry& entry);
void FindNextEntry(DirEntry& entry);

// The full DOS path: drive and colon, the current directory when the name is
// not rooted, upper case, "." dropped, ".." removing the directory before it.
std::string ExpandPath(std::string_view name);

struct PathParts {
  std::string Dir;   // through the last "\" or ":", at most 67 characters
  std::string Name;  // up to the first dot after it, at most 8
  std::string Ext;   // from that dot, at most 4
};
PathParts SplitPath(std::string_view path);

// ---- host mapping (for tools and tests) ------------------------------------

// The host path a DOS name stands for (aliases resolved, case and padding
// ignored), or empty with the DOS error code in `error`.
std::string HostPathOf(std::string_view dosName, int& error);
// The DOS form of the process's current directory, e.g. C:\HOME\SYSOP\BBS.
std::string CurrentDosDirectory();
// DOS 8.3 wildcard match of a NAME.EXT against a pattern (both upper case).
bool MatchesPattern(std::string_view name83, std::string_view pattern);
