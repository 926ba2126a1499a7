// DOS find-first and find-next over a host directory: the entries that match
// a pattern and the attribute mask, with their DOS names, attributes,
// packed times and sizes. Entries come "." and ".." first, then in the
// order of their 8.3 names. A search keeps only its next batch of entries,
// found in one reading of the directory: the type each entry has in the
// directory decides most masks, so only directories, links and the entries
// delivered are asked of the host one by one. An entry that goes before it
// is delivered is passed over.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "console/dos/dosfiles.h"
#include "console/dos/dosnames.h"

using namespace dosfs;

int SearchError = 0;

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
struct Described {
  uint8_t attr = 0;
  uint32_t time = 0, size = 0;
};

bool Describe(int dirfd, const std::string& path, std::string_view host, const Permissions& may,
              Described& f) {
  struct stat st;
  const char* n = path.c_str();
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
  if (!host.empty() && host[0] == '.' && host != "." && host != "..") attr |= kHidden;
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

}  // namespace

// A search lists its entries in order a batch at a time: each batch the
// next kBatch matching entries in the order of their 8.3 names, found in
// one reading of the directory that keeps no more than the batch. The
// picker's list of 2000 comes from the first batch of each of its two
// searches, however large the directory.
struct DirSearch {
  explicit DirSearch(const std::string& d) : dir(d), may(d) {}
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;
  ~DirSearch() {
    if (dirfd >= 0) close(dirfd);
  }
  std::string dir;  // the host directory
  struct Found {
    FcbName key;       // the directory-entry form of the DOS name: the order
    std::string name;  // DOS name
    std::string host;  // host name ("." and ".." for themselves)
    unsigned char type = DT_UNKNOWN;  // its type in the directory
  };
  std::string patternKey;  // an 8.3 pattern taken apart, or
  std::string hostPattern; // a pattern matched against host names
  uint8_t mask = 0;
  AttributeMatch match = AttributeMatch::Dos;
  EntryDetail detail = EntryDetail::Full;
  Permissions may;  // what the user may do, for the attributes
  std::vector<Found> batch;
  size_t next = 0;
  int dirfd = -1;  // the directory, for asking the host about its entries by name
  bool more = false;  // entries after the batch may remain
};

namespace {

bool Admits(const DirSearch& s, uint8_t attr) {
  return s.match == AttributeMatch::Exactly ? attr == s.mask : MaskAdmits(attr, s.mask);
}

// Whether an entry may be admitted, from its type in the directory alone;
// the host decides when it is delivered. A file's read-only bit and a
// directory's system bit are known only then; a link or an unknown type
// may be anything.
bool MayAdmit(const DirSearch& s, std::string_view host, unsigned char type) {
  const uint8_t hidden = host[0] == '.' ? kHidden : 0;
  uint8_t base = 0, later = 0;
  switch (type) {
    case DT_REG: base = kArchive, later = kReadOnly; break;
    case DT_DIR: base = kDirectory, later = kSystem; break;
    case DT_FIFO: case DT_CHR: case DT_BLK: case DT_SOCK: base = kSystem; break;
    default: return true;
  }
  base |= hidden;
  if (s.match == AttributeMatch::Exactly) return base == s.mask || (base | later) == s.mask;
  return MaskAdmits(base, s.mask);
}

constexpr size_t kBatch = 2048;

// The kBatch smallest keys of a stream of entries in memory that does not
// grow with it: candidates gather up to twice the batch, then the batch's
// smallest are kept.
class Smallest {
 public:
  Smallest() { items_.reserve(2 * kBatch); }
  bool Wants(const FcbName& key) const { return !full_ || KeyLess(key, bound_); }
  void Add(DirSearch::Found f) {
    items_.push_back(std::move(f));
    if (items_.size() >= 2 * kBatch) Cut();
  }
  // The batch in order; `more` when entries may follow it.
  std::vector<DirSearch::Found> Take(bool& more) {
    Cut();
    more = full_;
    auto keys = Keys();
    std::sort(keys.begin(), keys.end(), KeyFirst);
    std::vector<DirSearch::Found> batch;
    batch.reserve(keys.size());
    for (const auto& k : keys) batch.push_back(std::move(items_[k.second]));
    items_.clear();
    return batch;
  }

 private:
  // The items are chosen and ordered by their keys alone, with the items
  // (two names each) moved once, not at every step.
  using Key = std::pair<FcbName, uint32_t>;  // an item's key and where it is
  static bool KeyFirst(const Key& a, const Key& b) { return KeyLess(a.first, b.first); }
  std::vector<Key> Keys() const {
    std::vector<Key> keys;
    keys.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) keys.push_back({items_[i].key, static_cast<uint32_t>(i)});
    return keys;
  }
  void Cut() {
    if (items_.size() < kBatch) return;
    auto keys = Keys();
    auto nth = keys.begin() + static_cast<long>(kBatch - 1);
    std::nth_element(keys.begin(), nth, keys.end(), KeyFirst);
    bound_ = nth->first;  // the largest of the smallest kBatch
    full_ = true;
    std::vector<bool> kept(items_.size());
    for (auto k = keys.begin(); k <= nth; ++k) kept[k->second] = true;
    size_t to = 0;
    for (size_t from = 0; from < items_.size(); ++from)
      if (kept[from]) {
        if (to != from) items_[to] = std::move(items_[from]);
        ++to;
      }
    items_.resize(to);
  }
  std::vector<DirSearch::Found> items_;
  bool full_ = false;
  FcbName bound_{};
};

// The entries of `from` after those of `to`, moved.
void Append(std::vector<DirSearch::Found>& to, std::vector<DirSearch::Found>&& from) {
  if (to.empty()) {
    to = std::move(from);
    return;
  }
  to.reserve(to.size() + from.size());
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// The subdirectories of the directory searched last, gathered in the same
// reading as its files: the picker's search for subdirectories, which
// follows its file search, then need not read a large directory again.
// Taken only once, within a second, and while the directory is unchanged
// since (same inode, change and modification times): a change within the
// host's clock tick may go unseen, as one between two readings would.
struct Subdirectories {
  std::string dir;
  struct stat id {};
  std::chrono::steady_clock::time_point at;
  std::vector<DirSearch::Found> batch;
  bool more = false;
  bool valid = false;
} g_lastSubdirectories;

bool SameDirectory(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A search for exactly the plain subdirectories, by any name.
bool AllSubdirectories(const DirSearch& s) {
  return s.match == AttributeMatch::Exactly && s.mask == kDirectory && s.hostPattern.empty() &&
         s.patternKey == std::string(11, '?');
}

// Fills the search's next batch: the first kBatch entries that may match
// whose order key comes after `after` (all of them when `after` is null).
int FillBatch(DirSearch& s, const FcbName* after) {
  const bool first = after == nullptr;
  struct stat id {};
  if (stat(s.dir.c_str(), &id) != 0) return DosErrorOf(errno) == kAccessDenied ? kAccessDenied : kPathNotFound;
  if (first && AllSubdirectories(s) && g_lastSubdirectories.valid && g_lastSubdirectories.dir == s.dir &&
      SameDirectory(g_lastSubdirectories.id, id) &&
      std::chrono::steady_clock::now() - g_lastSubdirectories.at < std::chrono::seconds(1)) {
    g_lastSubdirectories.valid = false;
    s.more = g_lastSubdirectories.more;
    Append(s.batch, std::move(g_lastSubdirectories.batch));
    return kDosOk;
  }
  // Gathered beside a first batch of any other search.
  const bool gather = first && !AllSubdirectories(s);
  DirSearch subdirSearch(s.dir);
  subdirSearch.match = AttributeMatch::Exactly;
  subdirSearch.mask = kDirectory;
  Smallest files, subdirs;
  const bool everyName = s.hostPattern.empty() && s.patternKey == std::string(11, '?');
  const int err = ReadNames(s.dir, [&](std::string_view host, std::string_view dos, unsigned char type) {
    const FcbName key = FcbKey(dos);
    if (gather && host[0] != '.' && subdirs.Wants(key) && MayAdmit(subdirSearch, host, type))
      subdirs.Add({key, std::string(dos), std::string(host), type});
    if (everyName ||
        (s.hostPattern.empty() ? KeyMatches(key, s.patternKey) : HostPatternMatches(s.hostPattern, host)))
      if ((first || KeyLess(*after, key)) && files.Wants(key) && MayAdmit(s, host, type))
        files.Add({key, std::string(dos), std::string(host), type});
  });
  if (err) return DosErrorOf(err) == kAccessDenied ? kAccessDenied : kPathNotFound;
  Append(s.batch, files.Take(s.more));
  if (gather) {
    g_lastSubdirectories.dir = s.dir;
    g_lastSubdirectories.id = id;
    g_lastSubdirectories.at = std::chrono::steady_clock::now();
    g_lastSubdirectories.batch = subdirs.Take(g_lastSubdirectories.more);
    g_lastSubdirectories.valid = true;
  }
  return kDosOk;
}

// The next entry of the search, described from the host now; an entry that
// has gone or changed past the mask since it was found is passed over.
void Deliver(DirEntry& entry) {
  auto& s = entry.Search;
  while (s) {
    if (s->next >= s->batch.size()) {
      if (!s->more) break;
      // A search that found nothing yet ends with its batch.
      if (s->batch.empty()) break;
      const FcbName after = s->batch.back().key;
      s->batch.clear();
      s->next = 0;
      if (FillBatch(*s, &after) != kDosOk) break;
      continue;
    }
    DirSearch::Found& f = s->batch[s->next++];
    Described now;
    const bool dot = f.host == "." || f.host == "..";
    if (!dot && s->detail == EntryDetail::NamesOnly && f.type == DT_REG && s->match == AttributeMatch::Dos) {
      // Its type decides DOS's mask: a file, archive (hidden too for a dot name).
      entry.Name = f.name;
      entry.Attr = f.host[0] == '.' ? kArchive | kHidden : kArchive;
      entry.Time = entry.Size = 0;
      SearchError = kDosOk;
      return;
    }
    if (!dot && s->dirfd < 0) s->dirfd = open(s->dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool described =
        dot ? Describe(AT_FDCWD, f.host == "." ? s->dir : ParentOf(s->dir), f.host, s->may, now)
            : s->dirfd >= 0 ? Describe(s->dirfd, f.host, f.host, s->may, now)
                            : Describe(AT_FDCWD, JoinHost(s->dir, f.host), f.host, s->may, now);
    if (!described) continue;
    if (!Admits(*s, now.attr)) continue;
    entry.Name = f.name;
    entry.Attr = now.attr;
    entry.Time = now.time;
    entry.Size = now.size;
    SearchError = kDosOk;
    return;
  }
  SearchError = kNoMoreEntries;
}

}  // namespace

void FindFirstEntry(std::string_view pattern, uint8_t attributes, DirEntry& entry,
                    AttributeMatch match, EntryDetail detail) {
  entry.Search.reset();
  Located loc = Locate(pattern);
  if (loc.error) {
    SearchError = loc.error;
    return;
  }
  if (loc.last.empty()) {
    SearchError = kFileNotFound;
    return;
  }
  // A colon past the drive is in no DOS name; in a pattern the part after
  // a "*" would not even be looked at, so "*.*:NAME" would match all.
  if (loc.last.find(':') != std::string::npos) {
    SearchError = kPathNotFound;
    return;
  }
  auto search = std::make_shared<DirSearch>(loc.dir);
  search->mask = attributes;
  search->match = match;
  search->detail = detail;
  if (HasWildcards(loc.last)) {
    if (IsDosPattern(loc.last))
      search->patternKey = PatternKey(loc.last);
    else
      search->hostPattern = TrimPadding(loc.last);  // blanks at the end of a name are padding here too
    // "." and ".." first, as DOS lists them, in every directory but the root.
    if (loc.dir != "/" && search->hostPattern.empty())
      for (const char* dot : {".", ".."})
        if (MatchesKey(dot, search->patternKey))
          search->batch.push_back({FcbKey(dot), dot, dot, DT_DIR});
    if (int err = FillBatch(*search, nullptr)) {
      SearchError = err;
      return;
    }
  } else {
    std::string host;
    if (int err = ResolveName(loc.dir, loc.last, host)) {
      SearchError = err;
      return;
    }
    search->batch.push_back({{}, DosNameIn(loc.dir, host), host, DT_UNKNOWN});
  }
  entry.Search = std::move(search);
  Deliver(entry);
  if (SearchError != kDosOk) entry.Search.reset();
  if (SearchError == kNoMoreEntries && !HasWildcards(loc.last)) SearchError = kFileNotFound;
}

void FindNextEntry(DirEntry& entry) { Deliver(entry); }
