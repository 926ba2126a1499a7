// DOS file rules over the host file system: text files with the DOS line
// rules, directory search with attribute masks and 8.3 wildcards, path
// expansion and splitting.
//
// Drive C: is the host root, its current directory the process's; "\" and
// "/" both separate components, so a host path works as it is; "~" alone or
// before a separator, with no drive, is the home directory ($HOME). What
// comes from the host (the current and home directories, directory entries)
// is never split again: a host name holding a backslash is one component,
// shown by its alias. "." and ".." are applied to the names, as DOS does. A
// component stands for, in turn:
// the host entry of exactly that name (unless the name is padded), the entry
// whose DOS name it is (case ignored; blanks at the end of the name part and
// of the extension ignored: "README  .TXT" and "NOTES       " name README.TXT
// and NOTES), the entry of that name without regard to case.
//
// DOS names: a host name that is a valid 8.3 name is shown upper-cased; of
// several that differ only in case, the first in byte order of the host
// names keeps the plain name. Every other host name (too long, several dots,
// blanks, a leading dot, characters DOS does not allow, non-ASCII, "~"
// alone) gets an
// alias in the numbered-tail manner: up to 6 characters of the name, "~N",
// up to 3 of the last extension (WELCOM~1.ANS), N counting in byte order of
// the host names, so aliases depend only on what is in the directory, never
// on the order the host lists it.
//
// Wildcards: pattern and name are compared as 8 + 3 characters; "*" fills
// the rest of its part with "?", "?" matches any character or the padding.
// So "*.*" matches every name, "*" and "*." only names without extension,
// "?.TXT" names of one character. Only the DOS names are matched, unless
// the pattern is no 8.3 name ("news.*.bbs", "welcome scr*"): then it is
// matched against the host names ("*" any run, "?" any one character, case
// ignored) and finds their entries under their DOS names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/dos/replacefile.h"

// The DOS error codes (and the run-time error numbers of the file
// operations) that the file layer gives, with the host errors each stands
// for. The one table of these numbers: callers compare with these names.
enum DosError : int {
  kDosOk = 0,
  // No such entry (ENOENT), a wildcard in a name opened.
  kFileNotFound = 2,
  // A directory on the way missing or not a directory (ENOTDIR), a wildcard
  // in a directory, ELOOP, ENAMETOOLONG, a drive other than C:, a new file's
  // name empty or with wildcards, a search pattern whose name holds a colon.
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,  // EMFILE, ENFILE
  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY; a directory, a device or a socket
  // opened as a file (only regular files and pipes open); an existing file
  // that cannot be written, or is not a regular file, given to
  // CreateTextFile; a directory that cannot be listed.
  kAccessDenied = 5,
  kNoMoreEntries = 18,  // also a wildcard search that matches nothing
  // Run-time errors: a read error; a short or failed write, ENOSPC, EDQUOT,
  // EFBIG, a failed flush, close or rename of a file being written; a file
  // not open, not open for reading, not open for writing.
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kNotOpenForInput = 104,
  kNotOpenForOutput = 105,
};

// An open text file with its buffer. Files are read through the buffer;
// nothing reads a whole file into memory. A file created for writing is
// written beside its name and put in place by CloseTextFile once all of it is
// written and flushed, so a failed save never loses the old file.
struct TextFile {
  int fd = -1;
  bool writing = false;
  std::string name;      // the DOS name as given
  std::string hostPath;  // the host file (writing: the entry the new file replaces)
  std::string tempPath;  // writing: the new file until it is put in place
  std::vector<uint8_t> buffer;
  size_t pos = 0, len = 0;
  bool eof = false;  // the host read reported the end
  // What the last ReadTextLine took from the file: all its bytes (the line,
  // what was cut off it, its line end) and the characters cut off.
  size_t lineBytes = 0, lineCut = 0;

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();  // closes without putting a half-written file in place

  // Opened by TryCreateTextFile: a failed write is held (its DOS code and
  // why) for TryCloseTextFile instead of ending the program.
  bool holdFailures = false;
  int heldCode = 0;
  std::string heldReason;

  // Writing: the new file beside the entry, what the entry held when the
  // save began (the only thing the new file replaces), and the owner and
  // permissions the new file takes.
  hostfile::Replacement replacing;
  hostfile::EntryState replaces;
  bool keepsOwner = false;
  uint32_t owner = 0, group = 0, mode = 0;
};

// Opens an existing file for reading; returns the DOS error code, 0 on success.
// Only regular files and pipes open (a named pipe without a writer reads as
// empty rather than waiting), so /dev/fd/N of a shell's process
// substitution works and a device can never hang a reader. A pipe is read
// as its bytes arrive: a read that finds it empty waits with
// WaitForClockOrFile (console.h), the keys live and the screen shown.
int TryOpenTextFile(TextFile& file, std::string_view name);
// The same; a failure ends the program with a run-time error.
void OpenTextFile(TextFile& file, std::string_view name);
// Creates the file, or replaces an existing one, for writing; a failure ends
// the program with a run-time error. The name resolves as for opening, so an
// existing file of that name in any case (or through its alias) is the one
// replaced, under its own host name; a new file gets the name as given, its
// padding dropped. The text goes to a hidden temporary file beside the
// target (mode 0600); CloseTextFile gives it the old file's permissions (and
// owner, where the host allows), flushes it to disk and puts it in place of
// the target, whose link, if the name is a symbolic link, stays. An
// existing file the user cannot write, or a directory where no new file can
// be made, is error 5 and nothing changes.
void CreateTextFile(TextFile& file, std::string_view name);
// The characters up to the next CR (13) or Ctrl-Z (26), at most max; then the
// rest of the line is skipped through the CR and one LF right after it. An LF
// alone is ordinary. A Ctrl-Z is never consumed.
std::string ReadTextLine(TextFile& file, int max);
// The same line into `line`, whose storage is kept from line to line.
void ReadTextLineInto(TextFile& file, int max, std::string& line);
// The same line without a copy where it lies whole in the read buffer: the
// view holds until the next read from the file or its closing. A line that
// a refill cuts is gathered in `spill`, and the view is then of `spill`.
std::string_view ReadTextLineView(TextFile& file, int max, std::string& spill);
// A line of a stream, as the display code of boards and the art scene's
// viewers read a file: the characters up to the next LF or Ctrl-Z, at most
// max; the rest of the line is skipped through the LF. A CR right before the
// LF belongs to the line end; a CR anywhere else is part of the line. A
// Ctrl-Z is never consumed. A view as ReadTextLineView gives it.
std::string_view ReadStreamLineView(TextFile& file, size_t max, std::string& spill);
// True at the physical end of the file or when the next character is Ctrl-Z.
bool TextFileAtEndSlow(TextFile& file);
inline bool TextFileAtEnd(TextFile& file) {
  // Inline for the view loop, which asks after every line; an empty buffer,
  // a closed file or one being written take the full rules.
  if (file.pos < file.len && file.fd >= 0 && !file.writing) return file.buffer[file.pos] == 26;  // Ctrl-Z
  return TextFileAtEndSlow(file);
}
void WriteText(TextFile& file, std::string_view text);
void WriteTextLine(TextFile& file, std::string_view text);  // adds CR LF
// Writes out what is buffered and closes; a file being written is flushed to
// disk and put in place of the old one, keeping its permissions.
void CloseTextFile(TextFile& file);
// Back to a record never opened: closed (a file being written is dropped and
// the old one stays), nameless, with an empty buffer.
void ResetTextFile(TextFile& file);

// ---- saves that can be tried again, other systems' line ends, stamps --------

// A file operation that failed: the DOS code (0 when nothing failed) and
// why, in plain words for the user ("permission denied", "no such
// directory", "disk full").
struct FileFailure {
  int code = 0;
  std::string reason;
  // The file the save was to replace changed at the last moment (another
  // program wrote it, or put something else at its name): nothing was
  // replaced, and what is there stays.
  bool changed = false;
};

// What a name leads to: enough to tell whether another program changed it,
// put another file or a link at the name, and where a save of it writes.
struct FileStamp {
  bool exists = false;  // it leads to an ordinary file (through its link, if it is one)
  bool isLink = false;  // the name itself is a symbolic link
  // A link: the host file at its end, or what the link says when it leads
  // nowhere.
  std::string leadsTo;
  uint64_t device = 0, inode = 0;  // the file it leads to
  uint64_t size = 0;
  int64_t modifiedNs = 0, changedNs = 0;  // modification and change times, nanoseconds
  uint32_t owner = 0, group = 0, mode = 0;
  hostfile::EntryState entry;  // the name's own entry: the link itself for a link
  bool operator==(const FileStamp&) const = default;
};
// The stamp of what the name stands for now, by the rule that opens and
// replaces files (so a host name beginning with a dot, which searches hide,
// is found); exists is false for no file, a directory or a device.
FileStamp StampOf(std::string_view name);
// The stamp of an open file: the file it was opened on, and its name's
// entry as it is now.
FileStamp StampOf(const TextFile& file);

// CreateTextFile for a save the user can try again: what fails is returned
// instead of ending the program, here and in the writes and the
// TryCloseTextFile that follow (the file holds a failed write until then).
// Whatever fails, the old file stays as it was and nothing is left beside it.
[[nodiscard]] FileFailure TryCreateTextFile(TextFile& file, std::string_view name);
// The same for a save of a file read earlier: `read` is its stamp when it
// was read (exists false: there was none), `checked` the stamp the user saw
// just before saving. The new file goes where `read` says: when the name
// was a link, to the file it led to then; otherwise to the name's own
// entry, so a link put there since is itself replaced and the file it leads
// to never written. The entry is replaced only while it still holds what
// `checked` saw; otherwise, now or when TryCloseTextFile puts the new file
// in place, the failure says `changed` and nothing is replaced.
[[nodiscard]] FileFailure TryCreateTextFile(TextFile& file, std::string_view name, const FileStamp& read,
                                            const FileStamp& checked);
// What TryCreateTextFile would meet now for the name, making nothing: the
// name is a directory or a device, the directory is missing or not
// writable, the file is read-only. A full disk shows only when writing.
[[nodiscard]] FileFailure CheckCreateTextFile(std::string_view name);
// CloseTextFile that returns the first failure of the writes or of putting
// the new file in place instead of ending the program.
[[nodiscard]] FileFailure TryCloseTextFile(TextFile& file);

// ReadTextLine for files that may come from other systems: CR LF, LF alone
// and CR alone all end a line (one line end each), so LF-ended lines read as
// their CR LF twins.
std::string ReadTextLineAnyEnd(TextFile& file, int max);

// ---- directory search -------------------------------------------------------

struct DirSearch;  // the state of one search (the DOS disk transfer area)

struct DirEntry {
  uint8_t Attr = 0;   // 1 read-only, 2 hidden, 4 system, 16 directory, 32 archive
  uint32_t Time = 0;  // packed DOS date (high word) and time (low word)
  uint32_t Size = 0;
  std::string Name;   // at most 12 characters: NAME.EXT as DOS gives it
  std::shared_ptr<DirSearch> Search;
};

extern int SearchError;  // a DosError: kDosOk when found, kNoMoreEntries after the last

// How a search's attribute mask admits entries: by DOS's rule (ordinary
// files always; hidden, system and directories only when their bit is in
// the mask), or only entries whose attribute byte is exactly the mask (so a
// search for subdirectories does not deliver every file of a large
// directory to have it passed over).
enum class AttributeMatch { Dos, Exactly };
// What the caller reads of each entry found: everything, or only its name
// (the picker's list of files). With names only, an entry whose type in the
// directory already decides the mask (a regular file, by DOS's rule) is
// delivered without asking the host about it: Attr is what its type and
// name tell (32, and 2 for a dot name), Time and Size are 0, and a file
// removed since the directory was read is still listed.
enum class EntryDetail { Full, NamesOnly };

// DOS find-first. The attributes: directory 16 (plus system 4 when the user
// cannot list it, so the picker never walks into it; never read-only);
// regular file archive 32, plus read-only 1 when the user cannot write it;
// devices, pipes, sockets and links that lead nowhere system 4; hidden 2
// for a host name beginning with a dot. Every directory but the root lists
// "." and ".." first; the other entries follow in the order of their 8.3
// names. A pattern that is not an 8.3 name or mask ("news.*.bbs") is
// matched against the host names, and finds their entries under their DOS
// names. Sizes above 4 GiB show as 4 GiB - 1; times before 1980 as
// 1 January 1980. A search reads its directory a batch of entries at a
// time, in memory that does not grow with the directory; each entry is
// described when it is delivered, and one that has gone by then is passed
// over.
void FindFirstEntry(std::string_view pattern, uint8_t attributes, DirEntry& entry,
                    AttributeMatch match = AttributeMatch::Dos,
                    EntryDetail detail = EntryDetail::Full);
void FindNextEntry(DirEntry& entry);

// Whether the name stands for a directory, found as names are (any case,
// aliases, padding): "~", "..", "C:\BBS", a path ending in a separator.
bool DirectoryExists(std::string_view name);

// The full DOS path: drive and colon, the current directory when the name is
// not rooted, upper case, "." dropped, ".." removing the directory before it,
// "\" separators, a "\" at the end kept. The current directory's components
// appear as their DOS names, so the result opens again. Nothing is cut: a
// path longer than DOS allowed is returned whole and still opens.
std::string ExpandPath(std::string_view name);

struct PathParts {
  std::string Dir;   // through the last "\" or ":", at most 67 characters
  std::string Name;  // up to the first dot after it, at most 8
  std::string Ext;   // from that dot, at most 4
};
PathParts SplitPath(std::string_view path);

// ---- names longer than the programs hold -------------------------------------

// The programs keep a name in a string of at most 255 characters, and a
// longer text is cut to its first 255. A name is refused instead: cut, it
// could name another file.
constexpr size_t kMaxNameLength = 255;
inline bool NameTooLong(std::string_view name) { return name.size() > kMaxNameLength; }
// Why such a name is refused before the program takes the screen, for the
// program's message: "NAME: name too long (more than 255 characters)".
std::string NameTooLongMessage(std::string_view name);

// ---- host mapping (for tools and tests) ------------------------------------

// The host path a DOS name stands for (aliases resolved, case and padding
// ignored), or empty with the DOS error code in `error`.
std::string HostPathOf(std::string_view dosName, int& error);
// The DOS form of the process's current directory, e.g. C:\HOME\SYSOP\BBS.
std::string CurrentDosDirectory();
// DOS 8.3 wildcard match of a NAME.EXT against a pattern (both upper case).
bool MatchesPattern(std::string_view name83, std::string_view pattern);
