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
#include <ctime>

#include "console/dosfiles.h"
#include "console/dosnames.h"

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

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

// A search lists its entries in order a batch at a time: each batch the
// next kBatch matching entries in the order of their 8.3 names, found in
// one reading of the directory that keeps no more than the batch. The
// picker's list of 2000 comes from the first batch of each of its two
// searches, however large the directory.
struct DirSearch {
  explicit DirSearch(const std::string& d) : dir(d), may(d) {}
  std::string dir;  // the host directory
  struct Found {
    std::string key;   // the directory-entry form of the DOS name: the order
    std::string name;  // DOS name
    std::string host;  // host name ("." and ".." for themselves)
    uint8_t attr = 0;  // as far as the mask needed it; complete when delivered
    bool operator<(const Found& o) const { return key < o.key; }
  };
  std::string patternKey;  // an 8.3 pattern taken apart, or
  std::string hostPattern; // a pattern matched against host names
  uint8_t mask = 0;
  AttributeMatch match = AttributeMatch::Dos;
  Permissions may;  // what the user may do, for the attributes
  std::vector<Found> batch;
  size_t next = 0;
  bool more = false;  // entries after the batch may remain
};

namespace {

bool Admits(const DirSearch& s, uint8_t attr) {
  return s.match == AttributeMatch::Exactly ? attr == s.mask : MaskAdmits(attr, s.mask);
}

// The attributes of an entry as far as its directory-entry type tells
// them, when they are enough for the mask; otherwise (a directory's search
// right, a link, an unknown type, a file whose read-only bit an exact
// match needs) from the host. False when the entry has gone.
bool AttributesFor(const DirSearch& s, int dirfd, const std::string& host, unsigned char type,
                   const Permissions& may, uint8_t& attr) {
  const uint8_t hidden = host[0] == '.' ? kHidden : 0;
  if (type == DT_REG && s.match == AttributeMatch::Dos) {
    attr = kArchive | hidden;
    return true;
  }
  if (type == DT_FIFO || type == DT_CHR || type == DT_BLK || type == DT_SOCK) {
    attr = kSystem | hidden;
    return true;
  }
  Described d;
  if (!Describe(dirfd, host, host, may, d)) return false;
  attr = d.attr;
  return true;
}

// Fills the search's next batch: the first kBatch matching entries whose
// order key comes after `after` (all of them when `after` is empty).
int FillBatch(DirSearch& s, const std::string& after) {
  constexpr size_t kBatch = 4096;
  Fd dirfd{open(s.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (dirfd.fd < 0) return DosErrorOf(errno) == kAccessDenied ? kAccessDenied : kPathNotFound;
  std::vector<DirSearch::Found> heap;  // a max-heap on the key: the batch so far
  auto consider = [&](std::string_view host, const std::string& dos, unsigned char type) {
    if (s.hostPattern.empty() ? !MatchesKey(dos, s.patternKey) : !HostPatternMatches(s.hostPattern, host))
      return;
    std::string key = FcbKey(dos);
    if (!after.empty() && key <= after) return;
    if (heap.size() == kBatch && !(key < heap.front().key)) return;
    DirSearch::Found f;
    f.host = std::string(host);
    if (!AttributesFor(s, dirfd.fd, f.host, type, s.may, f.attr) || !Admits(s, f.attr)) return;
    f.key = std::move(key);
    f.name = dos;
    heap.push_back(std::move(f));
    std::push_heap(heap.begin(), heap.end());
    if (heap.size() > kBatch) {
      std::pop_heap(heap.begin(), heap.end());
      heap.pop_back();
    }
  };
  NameListing listing = ListNames(s.dir, [&](std::string_view host, unsigned char type) {
    consider(host, std::string(host), type);
  });
  if (listing.error) return DosErrorOf(listing.error) == kAccessDenied ? kAccessDenied : kPathNotFound;
  for (size_t i = 0; i < listing.host.size(); ++i) consider(listing.host[i], listing.dos[i], listing.type[i]);
  std::sort_heap(heap.begin(), heap.end());
  s.more = heap.size() == kBatch;
  s.batch.insert(s.batch.end(), std::make_move_iterator(heap.begin()), std::make_move_iterator(heap.end()));
  return kDosOk;
}

// The next entry of the search, described from the host now; an entry that
// has gone or changed past the mask since it was found is passed over.
void Deliver(DirEntry& entry) {
  auto& s = entry.Search;
  while (s) {
    if (s->next >= s->batch.size()) {
      if (!s->more) break;
      std::string after = s->batch.empty() ? std::string() : s->batch.back().key;
      s->batch.clear();
      s->next = 0;
      if (FillBatch(*s, after) != kDosOk) break;
      continue;
    }
    DirSearch::Found& f = s->batch[s->next++];
    Described now;
    std::string path = f.host == "." ? s->dir : f.host == ".." ? ParentOf(s->dir) : JoinHost(s->dir, f.host);
    if (!Describe(AT_FDCWD, path, f.host, s->may, now)) continue;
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
                    AttributeMatch match) {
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
  if (HasWildcards(loc.last)) {
    if (IsDosPattern(loc.last))
      search->patternKey = PatternKey(loc.last);
    else
      search->hostPattern = loc.last;
    // "." and ".." first, as DOS lists them, in every directory but the root.
    if (loc.dir != "/" && search->hostPattern.empty())
      for (const char* dot : {".", ".."})
        if (MatchesKey(dot, search->patternKey))
          search->batch.push_back({FcbKey(dot), dot, dot, kDirectory});
    if (int err = FillBatch(*search, {})) {
      SearchError = err;
      return;
    }
  } else {
    std::string host;
    if (int err = ResolveName(loc.dir, loc.last, host)) {
      SearchError = err;
      return;
    }
    search->batch.push_back({{}, DosNameIn(loc.dir, host), host, 0});
  }
  entry.Search = std::move(search);
  Deliver(entry);
  if (SearchError != kDosOk) entry.Search.reset();
  if (SearchError == kNoMoreEntries && !HasWildcards(loc.last)) SearchError = kFileNotFound;
}

void FindNextEntry(DirEntry& entry) { Deliver(entry); }
