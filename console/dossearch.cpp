// DOS find-first and find-next over a host directory: the entries that match
// an 8.3 pattern and the attribute mask, with their DOS names, attributes,
// packed times and sizes. A search takes its whole list when it starts, so
// the directory is read once and a directory that changes or vanishes
// meanwhile cannot upset it. Entries come "." and ".." first, then in the
// order of their 8.3 names.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "console/dosfiles.h"
#include "console/dosnames.h"

using namespace dosfs;

int SearchError = 0;

struct DirSearch {
  struct Found {
    std::string name;
    uint8_t attr = 0;
    uint32_t time = 0, size = 0;
  };
  std::vector<Found> found;
  size_t next = 0;
};

namespace {

constexpr uint8_t kReadOnly = 1, kHidden = 2, kSystem = 4, kDirectory = 16, kArchive = 32;

uint32_t PackedDosTime(time_t t) {
  struct tm tm {};
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) return (1u << 21) | (1u << 16);  // 1 Jan 1980
  if (tm.tm_year > 207) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  return (static_cast<uint32_t>(tm.tm_year - 80) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
         (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
         (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(std::min(tm.tm_sec, 59) / 2);
}

// What the user may do with an entry, from its permission bits as the host
// checks them (root may read and write anything, and search any directory).
// Computed here rather than asked of the host entry by entry, so a large
// directory lists in one system call per entry.
struct Permissions {
  uid_t uid = geteuid();
  std::vector<gid_t> groups;
  bool readOnlyDisk = false;
  explicit Permissions(const std::string& dir) {
    groups.push_back(getegid());
    int n = getgroups(0, nullptr);
    if (n > 0) {
      std::vector<gid_t> more(static_cast<size_t>(n));
      n = getgroups(n, more.data());
      if (n > 0) groups.insert(groups.end(), more.begin(), more.begin() + n);
    }
    struct statvfs vfs;
    readOnlyDisk = statvfs(dir.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
  }
  // want: 4 read, 2 write, 1 execute or search.
  bool Allow(const struct stat& st, unsigned want) const {
    if ((want & 2) && readOnlyDisk) return false;
    if (uid == 0) return true;
    unsigned bits = st.st_mode & 7;
    if (st.st_uid == uid)
      bits = (st.st_mode >> 6) & 7;
    else if (std::find(groups.begin(), groups.end(), st.st_gid) != groups.end())
      bits = (st.st_mode >> 3) & 7;
    return (bits & want) == want;
  }
};

// The attributes of a host entry: a directory 16 (and system 4 when the user
// cannot list it, so the picker never walks into it); a regular file archive
// 32, read-only 1 when the user cannot write it; anything else (devices,
// FIFOs, sockets, links that lead nowhere) system 4; hidden 2 for a name
// beginning with a dot. False when the entry has gone.
bool Describe(int dirfd, const std::string& host, const Permissions& may, DirSearch::Found& f) {
  struct stat st;
  const char* n = host.c_str();
  uint8_t attr = 0;
  if (fstatat(dirfd, n, &st, 0) != 0) {
    if (fstatat(dirfd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    attr = kSystem;
    st.st_size = 0;
  } else if (S_ISDIR(st.st_mode)) {
    attr = kDirectory;
    if (!may.Allow(st, 4 | 1)) attr |= kSystem;
    st.st_size = 0;
  } else if (S_ISREG(st.st_mode)) {
    attr = kArchive;
    if (!may.Allow(st, 2)) attr |= kReadOnly;
  } else {
    attr = kSystem;
    st.st_size = 0;
  }
  if (host[0] == '.' && host != "." && host != "..") attr |= kHidden;
  f.attr = attr;
  f.time = PackedDosTime(st.st_mtime);
  f.size = static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  return true;
}

// DOS's rule: ordinary files always match; hidden, system and directory
// entries only when each of those bits they carry is in the mask.
bool MaskAdmits(uint8_t attr, uint8_t mask) {
  return (attr & (kHidden | kSystem | kDirectory) & ~mask) == 0;
}

std::string ParentOf(const std::string& dir) {
  size_t slash = dir.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

void Deliver(DirEntry& entry) {
  auto& s = entry.Search;
  if (!s || s->next >= s->found.size()) {
    SearchError = 18;
    return;
  }
  const auto& f = s->found[s->next++];
  entry.Name = f.name;
  entry.Attr = f.attr;
  entry.Time = f.time;
  entry.Size = f.size;
  SearchError = 0;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

void FindFirstEntry(std::string_view pattern, uint8_t attributes, DirEntry& entry) {
  entry.Search.reset();
  Located loc = Locate(pattern);
  if (loc.error) {
    SearchError = loc.error;
    return;
  }
  if (loc.last.empty()) {
    SearchError = 2;
    return;
  }
  // A colon past the drive is in no DOS name; in a pattern the part after
  // a "*" would not even be looked at, so "*.*:NAME" would match all.
  if (loc.last.find(':') != std::string::npos) {
    SearchError = 3;
    return;
  }
  Fd dirfd{open(loc.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (dirfd.fd < 0) {
    SearchError = DosErrorOf(errno) == 5 ? 5 : 3;
    return;
  }
  auto search = std::make_shared<DirSearch>();
  NameListing listing = ListNames(loc.dir);
  const Permissions may(loc.dir);
  if (HasWildcards(loc.last)) {
    if (listing.error) {
      SearchError = DosErrorOf(listing.error) == 5 ? 5 : 3;
      return;
    }
    const std::string pat = PatternKey(loc.last);
    if (loc.dir != "/") {
      for (const char* dot : {".", ".."}) {
        if (!MatchesKey(dot, pat)) continue;
        DirSearch::Found f;
        std::string path = dot[1] ? ParentOf(loc.dir) : loc.dir;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        f.name = dot;
        f.attr = kDirectory;
        if (!may.Allow(st, 4 | 1)) f.attr |= kSystem;
        f.time = PackedDosTime(st.st_mtime);
        if (MaskAdmits(f.attr, attributes)) search->found.push_back(std::move(f));
      }
    }
    const size_t dots = search->found.size();
    for (size_t i = 0; i < listing.host.size(); ++i) {
      if (!MatchesKey(listing.dos[i], pat)) continue;
      DirSearch::Found f;
      if (!Describe(dirfd.fd, listing.host[i], may, f) || !MaskAdmits(f.attr, attributes)) continue;
      f.name = listing.dos[i];
      search->found.push_back(std::move(f));
    }
    std::vector<std::pair<std::string, size_t>> order;
    for (size_t i = dots; i < search->found.size(); ++i) order.emplace_back(FcbKey(search->found[i].name), i);
    std::sort(order.begin(), order.end());
    std::vector<DirSearch::Found> sorted(search->found.begin(), search->found.begin() + static_cast<long>(dots));
    for (auto& [key, i] : order) sorted.push_back(std::move(search->found[i]));
    search->found = std::move(sorted);
    if (search->found.empty()) {
      SearchError = 18;
      return;
    }
  } else {
    std::string host;
    if (int err = ResolveName(loc.dir, loc.last, host, &listing)) {
      SearchError = err;
      return;
    }
    DirSearch::Found f;
    if (!Describe(dirfd.fd, host, may, f) || !MaskAdmits(f.attr, attributes)) {
      SearchError = 2;
      return;
    }
    f.name = DosNameIn(loc.dir, host, &listing);
    search->found.push_back(std::move(f));
  }
  entry.Search = std::move(search);
  Deliver(entry);
}

void FindNextEntry(DirEntry& entry) { Deliver(entry); }
