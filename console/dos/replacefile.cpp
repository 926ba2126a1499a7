// Replacing a directory entry in one step: the hidden new file beside it,
// its lock, the trade of places that replaces only what was checked, the
// removal of what killed runs left, and the names a signal handler removes.
#include "console/dos/replacefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hostfile {

namespace {

// ---- the names a signal handler removes ------------------------------------

// One slot per replacement under way, written only with the signals below
// blocked, so a handler always reads a whole name or none.
constexpr int kSlots = 8;
constexpr size_t kMaxName = 255;
struct PendingSlot {
  volatile int dirFd = -1;
  char name[kMaxName + 1] = {};
};
PendingSlot g_pending[kSlots];
int g_inUse = 0;

// The signals that end a program (the terminal's handlers among them give
// the terminal back first) and may arrive while a new file is written.
constexpr int kEnding[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kEndingCount = sizeof kEnding / sizeof kEnding[0];
struct sigaction g_before[kEndingCount];
bool g_installed[kEndingCount] = {};

// A program with no handler of its own: remove the new files, then end as
// the signal would have (installed with SA_RESETHAND | SA_NODEFER).
void OnEndingSignal(int signo) {
  RemovePendingFiles();
  raise(signo);
}

// The ending signals blocked for the life of the object.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEnding) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Called with the signals held.
int Publish(int dirFd, const std::string& name) {
  if (name.size() > kMaxName) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_pending[i].dirFd >= 0) continue;
    std::memcpy(g_pending[i].name, name.c_str(), name.size() + 1);
    g_pending[i].dirFd = dirFd;
    if (g_inUse++ == 0) {
      for (int k = 0; k < kEndingCount; ++k) {
        struct sigaction now;
        g_installed[k] = false;
        if (sigaction(kEnding[k], nullptr, &now) != 0 || now.sa_handler != SIG_DFL ||
            (now.sa_flags & SA_SIGINFO))
          continue;
        struct sigaction mine;
        std::memset(&mine, 0, sizeof mine);
        mine.sa_handler = OnEndingSignal;
        mine.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&mine.sa_mask);
        g_installed[k] = sigaction(kEnding[k], &mine, &g_before[k]) == 0;
      }
    }
    return i;
  }
  return -1;  // more at once than the slots: this one is not removed by a signal
}

// Called with the signals held.
void Unpublish(int& slot) {
  if (slot < 0) return;
  g_pending[slot].dirFd = -1;
  g_pending[slot].name[0] = 0;
  slot = -1;
  if (--g_inUse == 0) {
    for (int k = 0; k < kEndingCount; ++k)
      if (g_installed[k]) sigaction(kEnding[k], &g_before[k], nullptr);
  }
}

// ---- names ------------------------------------------------------------------

// The part of the temporary name that says which entry it replaces: the
// entry itself, or a long one's first 200 bytes and a checksum of all of
// it (FNV-1a), so that the whole name stays within the 255 bytes that
// Linux file systems take and two long entries never share a stem.
std::string Stem(const std::string& entry) {
  constexpr size_t kKept = 200;
  if (entry.size() <= kKept) return entry;
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : entry) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return entry.substr(0, kKept) + "~" + hex;
}

constexpr size_t kRandomChars = 6;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string RandomChars() {
  unsigned char bytes[kRandomChars];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32) ^ ++counter;
    for (auto& b : bytes) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      b = static_cast<unsigned char>(x >> 56);
    }
  }
  std::string out;
  for (unsigned char b : bytes) out += kAlphabet[b % (sizeof kAlphabet - 1)];
  return out;
}

bool IsAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A name that BeginReplacement gives the new files of this stem.
bool IsTemporaryName(std::string_view name, const std::string& head, std::string_view suffix) {
  if (name.size() != head.size() + kRandomChars + suffix.size()) return false;
  if (name.substr(0, head.size()) != head || name.substr(name.size() - suffix.size()) != suffix) return false;
  for (size_t i = head.size(); i < head.size() + kRandomChars; ++i)
    if (!IsAlnum(name[i])) return false;
  return true;
}

// Removes the new files of this stem that killed runs left: ordinary files
// of this user that no live replacement holds locked. The directory's own
// lock keeps this apart from a replacement making its file (which holds the
// directory shared until its file is locked), so a file just made is never
// taken for a left one.
void RemoveLeftFiles(int dirFd, const std::string& stem, std::string_view suffix) {
  if (flock(dirFd, LOCK_EX | LOCK_NB) != 0) return;  // another one is being made: next time
  const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr;
  if (!d && listFd >= 0) close(listFd);
  const std::string head = "." + stem + ".";
  const uid_t me = geteuid();
  while (d) {
    errno = 0;
    const dirent* e = readdir(d);
    if (!e) break;
    if (!IsTemporaryName(e->d_name, head, suffix)) continue;
    struct stat st;
    if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
      continue;
    const int fd = openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held;
    if (fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(dirFd, e->d_name, 0);
    close(fd);
  }
  if (d) closedir(d);
  flock(dirFd, LOCK_UN);
}

EntryState StateOfStat(const struct stat& st) {
  EntryState s;
  s.present = true;
  s.regular = S_ISREG(st.st_mode);
  s.link = S_ISLNK(st.st_mode);
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  if (s.regular || s.link) {
    s.size = static_cast<uint64_t>(st.st_size);
    s.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return s;
}

// The file systems that cannot trade places (renameat2's flags unknown).
bool CannotTrade(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP; }

Commit Finished(Replacement& r) {
  Unpublish(r.slot);
  r.temp.clear();
  fsync(r.dirFd);  // the new name on the disk, as far as the host lets us (not for O_PATH)
  return Commit::kDone;
}

}  // namespace

EntryState EntryStateAt(int dirFd, const std::string& name) {
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return StateOfStat(st);
}

EntryState EntryStateOf(const std::string& path) { return EntryStateAt(AT_FDCWD, path); }

Replacement::~Replacement() { CloseReplacement(*this); }

std::string Replacement::TempPath() const {
  if (temp.empty()) return {};
  if (dir.empty()) return temp;
  return dir.back() == '/' ? dir + temp : dir + "/" + temp;
}

int BeginReplacement(Replacement& r, const std::string& dir, const std::string& entry,
                     std::string_view suffix) {
  CloseReplacement(r);
  const char* where = dir.empty() ? "." : dir.c_str();
  int dirFd = open(where, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool listable = dirFd >= 0;
  // A directory that can be written and searched but not read still takes
  // the new file; what killed runs left there cannot be looked for.
  if (!listable && errno == EACCES) dirFd = open(where, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return errno;
  r.dirFd = dirFd;
  r.dir = dir;
  r.entry = entry;
  const std::string stem = Stem(entry);
  if (listable) RemoveLeftFiles(dirFd, stem, suffix);

  const bool shared = listable && flock(dirFd, LOCK_SH) == 0;
  int err = EEXIST;
  {
    SignalsHeld held;
    for (int tries = 0; tries < 100 && err == EEXIST; ++tries) {
      const std::string name = "." + stem + "." + RandomChars() + std::string(suffix);
      const int fd = openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
      if (fd < 0) {
        err = errno;
        continue;
      }
      flock(fd, LOCK_EX);  // the mark of a live writer, held until the file is closed
      r.fd = fd;
      r.temp = name;
      r.slot = Publish(dirFd, name);
      err = 0;
    }
  }
  if (shared) flock(dirFd, LOCK_UN);
  if (err != 0) CloseReplacement(r);
  return err;
}

// The trade of places (renameat2 with RENAME_EXCHANGE, Linux 3.15) swaps the
// new file and whatever the entry holds at that instant, in one step. What
// came out is then compared with what the caller checked: the same object
// (and, for a file, the same size and time) is removed; anything else is
// traded back at once, so it stays under its name. A new entry goes in with
// RENAME_NOREPLACE, which fails when anything took the name meanwhile. File
// systems without these flags get the check just before a plain rename.
Commit CommitReplacement(Replacement& r, const EntryState& expected,
                         bool (*stillWanted)(int dirFd, const char* name)) {
  if (r.fd < 0 || r.temp.empty()) {
    errno = EBADF;
    return Commit::kFailed;
  }
  SignalsHeld held;  // a handler must not remove the name once it is the entry's
  const char* temp = r.temp.c_str();
  const char* entry = r.entry.c_str();
  if (!expected.present) {
    if (renameat2(r.dirFd, temp, r.dirFd, entry, RENAME_NOREPLACE) == 0) return Finished(r);
    if (errno == EEXIST) return Commit::kChanged;
    if (!CannotTrade(errno)) return Commit::kFailed;
    if (EntryStateAt(r.dirFd, r.entry).present) return Commit::kChanged;
    if (renameat(r.dirFd, temp, r.dirFd, entry) != 0) return Commit::kFailed;
    return Finished(r);
  }
  if (renameat2(r.dirFd, temp, r.dirFd, entry, RENAME_EXCHANGE) != 0) {
    const int err = errno;
    if (err == ENOENT && EntryStateAt(r.dirFd, r.temp).present) return Commit::kChanged;  // the entry went
    if (!CannotTrade(err)) {
      errno = err;
      return Commit::kFailed;
    }
    if (EntryStateAt(r.dirFd, r.entry) != expected || (stillWanted && !stillWanted(r.dirFd, entry)))
      return Commit::kChanged;
    if (renameat(r.dirFd, temp, r.dirFd, entry) != 0) return Commit::kFailed;
    return Finished(r);
  }
  // The entry's old object now goes by the temporary name.
  if (EntryStateAt(r.dirFd, r.temp) == expected && (!stillWanted || stillWanted(r.dirFd, temp))) {
    unlinkat(r.dirFd, temp, 0);
    return Finished(r);
  }
  if (renameat2(r.dirFd, temp, r.dirFd, entry, RENAME_EXCHANGE) == 0) return Commit::kChanged;
  // Cannot trade back: the other program's object goes back under its name
  // over the new file; if even that fails, it is left under the temporary
  // name rather than removed.
  const int err = errno;
  [[maybe_unused]] const int ignored = renameat(r.dirFd, temp, r.dirFd, entry);
  Unpublish(r.slot);
  r.temp.clear();
  errno = err;
  return Commit::kFailed;
}

void CloseReplacement(Replacement& r) {
  {
    SignalsHeld held;
    if (!r.temp.empty() && r.dirFd >= 0) unlinkat(r.dirFd, r.temp.c_str(), 0);  // while still locked
    Unpublish(r.slot);
    r.temp.clear();
  }
  if (r.fd >= 0) close(r.fd);
  if (r.dirFd >= 0) close(r.dirFd);
  r.fd = r.dirFd = -1;
  r.dir.clear();
  r.entry.clear();
}

void RemovePendingFiles() {
  const int saved = errno;
  for (auto& slot : g_pending) {
    const int dirFd = slot.dirFd;
    if (dirFd >= 0) unlinkat(dirFd, slot.name, 0);
  }
  errno = saved;
}

}  // namespace hostfile
