// A new file put in the place of a directory entry in one step, for the
// programs' saves and the pictures of the picture tool.
//
// The new file is written under a hidden temporary name beside the entry, in
// the directory held open from the start (a directory renamed or swapped
// meanwhile cannot redirect it), and locked while it is written. It then
// trades places with the entry, which must still hold what the caller
// checked: whatever another program put there since (a file, a link
// planted in its place) is traded back and stays. A terminating signal
// while the new file is written removes it; one that a killed run left is
// removed by the next replacement of the same entry, and only such a one:
// named after that entry, owned by this user, held by no live writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hostfile {

// What a directory entry holds, the entry itself (a link, not what it
// leads to): nothing, or an object by its identity, with the size and
// modification time of an ordinary file (what a writer changes in place).
struct EntryState {
  bool present = false;
  bool regular = false;
  bool link = false;
  uint64_t device = 0, inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const EntryState&) const = default;
};
// The state of entry `name` of the directory open as `dirFd`.
EntryState EntryStateAt(int dirFd, const std::string& name);
// The same for a host path.
EntryState EntryStateOf(const std::string& path);

// A replacement under way: the directory, the entry, and the new file
// while it is written. Closing it without a commit removes the new file.
struct Replacement {
  int dirFd = -1;
  int fd = -1;           // the new file, mode 0600 and locked until the end
  std::string dir;       // the host directory, as given
  std::string entry;     // the entry replaced
  std::string temp;      // the new file's name in the directory
  int slot = -1;         // where a signal handler finds the name

  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();
  std::string TempPath() const;  // dir and temp joined; empty when none
};

// Begins replacing `entry` of the host directory `dir`: removes the
// temporary files of that entry that killed runs left, then makes the new
// file. Its name is "." + the entry (a long one cut and given a checksum of
// the whole, so it fits any name the file system takes) + "." + six
// characters + `suffix`. Returns 0 or the errno of the failure.
int BeginReplacement(Replacement& r, const std::string& dir, const std::string& entry,
                     std::string_view suffix);

enum class Commit { kDone, kChanged, kFailed };
// Puts the new file (written and flushed to disk by the caller) in the
// place of the entry, if the entry still holds `expected` and, for a
// present entry, `stillWanted` (when given) agrees on what was traded out,
// reading it at `dirFd`/`name`. kChanged: it held something else, which
// stays where it is; the new file is still there for another try or for
// CloseReplacement. kFailed: errno says why. On kDone the replacement is
// finished: the file descriptor stays open for the caller to close.
Commit CommitReplacement(Replacement& r, const EntryState& expected,
                         bool (*stillWanted)(int dirFd, const char* name) = nullptr);
// Ends the replacement: a new file not put in place is removed, and the
// file descriptor and directory closed.
void CloseReplacement(Replacement& r);

// For signal handlers (async-signal-safe): removes the new files of the
// replacements under way. The terminal's handlers of the signals that end
// the program call it; where a program has no handler of its own for
// SIGTERM, SIGHUP, SIGINT or SIGQUIT, a replacement under way installs one
// that calls it and then ends the program as the signal would have.
void RemovePendingFiles();

}  // namespace hostfile
