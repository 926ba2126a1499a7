// DOS paths over the host tree: drive C: is the host root, the current
// directory is the process's, "~" the home directory, "\" and "/" both
// separate the components of a DOS name (only "/" those of a host path). Here a
// DOS name is walked down to the host file it stands for (aliases, case and
// padding resolved), and paths are expanded into their full DOS form.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "console/dosfiles.h"
#include "console/dosnames.h"

namespace dosfs {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsHostSeparator(char c) { return c == '/'; }

// The non-empty components of a path between separators.
template <bool (*Separator)(char)>
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && Separator(path[i])) ++i;
    size_t e = i;
    while (e < path.size() && !Separator(path[e])) ++e;
    if (e > i) parts.emplace_back(path.substr(i, e - i));
    i = e;
  }
  return parts;
}

// A DOS name's components: "\" and "/" both separate.
std::vector<std::string> SplitComponents(std::string_view path) { return Components<IsSeparator>(path); }

// "X:" at the front: the drive letter upper-cased, 0 when there is none.
char TakeDrive(std::string_view& s) {
  if (s.size() < 2 || s[1] != ':') return 0;
  char d = s[0];
  if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
  if (d < 'A' || d > 'Z') return 0;
  s.remove_prefix(2);
  return d;
}

// The process's current directory as host components; false when the host
// cannot tell it (the directory was removed). Only "/" separates them: a
// backslash is an ordinary character of a host name ("bs\dir"), whose DOS
// form is an alias like that of any other name DOS cannot show.
bool CurrentHostComponents(std::vector<std::string>& comps) {
  std::string buf(4096, '\0');
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return false;
    buf.resize(buf.size() * 2);
  }
  comps = Components<IsHostSeparator>(buf.c_str());
  return true;
}

// A name that begins with "~" alone or "~" and a separator: the home
// directory ($HOME, when it is an absolute path) as host components, and
// the name without its "~". As in a shell, "./~" still names an entry "~".
bool TakeHome(std::string_view& s, std::vector<std::string>& comps) {
  if (s.empty() || s[0] != '~' || (s.size() > 1 && !IsSeparator(s[1]))) return false;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return false;
  comps = Components<IsHostSeparator>(home);
  s.remove_prefix(1);
  return true;
}

// Host components in DOS form: each one the DOS name its parent directory
// gives it.
std::vector<std::string> DosComponentsOf(const std::vector<std::string>& host) {
  std::vector<std::string> dos;
  std::string dir = "/";
  for (const auto& c : host) {
    dos.push_back(DosNameIn(dir, c));
    dir = JoinHost(dir, c);
  }
  return dos;
}

// The current directory's components in DOS form.
std::vector<std::string> CurrentDosComponents() {
  std::vector<std::string> host;
  if (!CurrentHostComponents(host)) return {};
  return DosComponentsOf(host);
}

bool Exists(const std::string& path, int& err) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return true;
  err = errno;
  return false;
}

}  // namespace

int NameListing::FindDos(std::string_view dosName) const {
  for (size_t i = 0; i < dos.size(); ++i)
    if (dos[i] == dosName) return static_cast<int>(i);
  return -1;
}

int ListingThreads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u,
                                                  static_cast<unsigned>(kMaxListingParts)));

namespace {

// One record of getdents64 as the Linux kernel lays it out.
struct HostDirent {
  uint64_t ino;
  int64_t off;  // the position of the next record
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

constexpr uint64_t kNoEnd = ~uint64_t{0};

// The directory's entries from its current position, `start`, read in
// large blocks straight from the kernel (readdir would copy them once more
// and ask more often): each(name, d_type), up to the end of the directory
// or to the first entry whose position is `end` or beyond. Returns 0 or errno.
template <class Each>
int ReadEntries(int fd, std::vector<char>& block, uint64_t start, uint64_t end, Each&& each) {
  uint64_t position = start;  // of the next record
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, block.data(), block.size());
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (long at = 0; at < got;) {
      const auto* d = reinterpret_cast<const HostDirent*>(block.data() + at);
      if (end != kNoEnd && position >= end) return 0;
      each(std::string_view(d->name), d->type);
      position = static_cast<uint64_t>(d->off);
      at += d->reclen;
    }
  }
}

constexpr size_t kBlockBytes = 32 * 1024;
// A directory this large (its own size on disk) is read in parts at once:
// a few thousand entries and more.
constexpr off_t kPartedBytes = 128 * 1024;

// Where the parts of a reading of the open directory begin, one position
// each; a single part, from the start, unless the directory can be read in
// several at once. An ext4 directory with a hash index hands its entries
// out in the order of their name hashes, and its positions are those
// hashes (the 64-bit form: major hash without its low bit, then minor
// hash), so equal ranges of positions hold about equal shares of a large
// directory, and a reading set to the start of one lists exactly the
// entries from there on (as telldir and seekdir rely on). Every other
// file system counts its positions in its own way: read front to back.
std::vector<uint64_t> PartStarts(int fd) {
  const std::vector<uint64_t> whole{0};
  const int parts = std::min(ListingThreads, kMaxListingParts);
  if (parts <= 1 || sizeof(off_t) < 8) return whole;
  struct statfs fsInfo;
  struct stat st;
  int flags = 0;
  if (fstatfs(fd, &fsInfo) != 0 || fsInfo.f_type != EXT4_SUPER_MAGIC) return whole;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || !(flags & FS_INDEX_FL)) return whole;
  if (fstat(fd, &st) != 0 || st.st_size < kPartedBytes) return whole;
  std::vector<uint64_t> starts;
  const uint64_t share = (uint64_t{1} << 63) / static_cast<uint64_t>(parts);
  for (int i = 0; i < parts; ++i) starts.push_back(share * static_cast<uint64_t>(i));
  return starts;
}

}  // namespace

NameListing ListNames(const std::string& hostDir, const SelfNamedVisitor& selfNamed) {
  NameListing listing;
  const int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    listing.error = errno;
    return listing;
  }
  struct Other {
    std::string host;
    unsigned char type;
    bool operator<(const Other& o) const { return host < o.host; }
  };
  // One part of the reading: its own descriptor (set to where the part
  // begins), block and findings.
  struct Part {
    int fd = -1;
    uint64_t start = 0, end = kNoEnd;
    std::vector<char> block;
    std::vector<Other> others;
    bool caseTwins = false;  // a valid 8.3 name with small letters: its plain name may be held
    int error = 0;
    std::exception_ptr failure;
  };
  std::vector<Part> parts;
  const std::vector<uint64_t> starts = PartStarts(fd);
  for (size_t i = 0; i < starts.size(); ++i) {
    Part p;
    p.start = starts[i];
    p.end = i + 1 < starts.size() ? starts[i + 1] : kNoEnd;
    p.fd = i == 0 ? fd : openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A part that cannot be set to its start: the whole directory in one.
    if (p.fd < 0 || (i > 0 && lseek(p.fd, static_cast<off_t>(p.start), SEEK_SET) != static_cast<off_t>(p.start))) {
      if (p.fd >= 0) close(p.fd);
      for (size_t j = 1; j < parts.size(); ++j) close(parts[j].fd);
      parts.resize(1);
      parts[0].end = kNoEnd;
      break;
    }
    p.block.resize(kBlockBytes);
    parts.push_back(std::move(p));
  }
  auto read = [&](size_t i) {
    Part& p = parts[i];
    try {
      p.error = ReadEntries(p.fd, p.block, p.start, p.end, [&](std::string_view n, unsigned char type) {
        if (n == "." || n == "..") return;
        if (SelfNamed(n)) {
          if (selfNamed) selfNamed(static_cast<int>(i), n, type);
          return;
        }
        p.caseTwins = p.caseTwins || (IsValid83(n) && n.find('~') == std::string_view::npos);
        p.others.push_back({std::string(n), type});
      });
    } catch (...) {
      p.failure = std::current_exception();
    }
  };
  {
    std::vector<std::thread> running;
    for (size_t i = 1; i < parts.size(); ++i) running.emplace_back(read, i);
    read(0);
    for (auto& t : running) t.join();
  }
  int err = 0;
  bool caseTwins = false;
  std::vector<Other> others = std::move(parts[0].others);
  for (size_t i = 0; i < parts.size(); ++i) {
    Part& p = parts[i];
    if (i > 0) {
      close(p.fd);
      others.insert(others.end(), std::make_move_iterator(p.others.begin()),
                    std::make_move_iterator(p.others.end()));
    }
    if (p.failure) {
      close(fd);
      std::rethrow_exception(p.failure);
    }
    if (err == 0) err = p.error;
    caseTwins = caseTwins || p.caseTwins;
  }
  // Which of those plain names a self-named entry holds: a second reading,
  // so that the self-named entries need not be kept.
  std::unordered_set<std::string> held;
  if (caseTwins && err == 0) {
    std::unordered_set<std::string> wanted;
    for (const auto& o : others)
      if (IsValid83(o.host)) wanted.insert(UpperAscii(o.host));
    if (lseek(fd, 0, SEEK_SET) != 0) err = errno;
    if (err == 0)
      err = ReadEntries(fd, parts[0].block, 0, kNoEnd, [&](std::string_view n, unsigned char) {
        if (SelfNamed(n) && wanted.count(std::string(n))) held.insert(std::string(n));
      });
  }
  close(fd);
  // A reading cut short lists nothing: a part of the directory would pass
  // for the whole of it.
  if (err != 0) {
    listing.error = err;
    return listing;
  }
  std::sort(others.begin(), others.end());
  listing.host.reserve(others.size());
  listing.type.reserve(others.size());
  for (auto& o : others) {
    listing.host.push_back(std::move(o.host));
    listing.type.push_back(o.type);
  }
  listing.dos = AssignDosNames(listing.host, &held);
  listing.parts = static_cast<int>(parts.size());
  return listing;
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  if (dir.empty() || dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

int ResolveName(const std::string& dir, std::string_view name, std::string& hostName,
                const NameListing* listing) {
  if (name.empty() || name == "." || name == "..") return kFileNotFound;
  const std::string trimmed = TrimPadding(name);
  const bool padded = trimmed != name && name.find(' ') != std::string_view::npos;
  const std::string exact = JoinHost(dir, name);
  int err = 0;
  if (!padded) {
    if (Exists(exact, err)) {
      hostName = std::string(name);
      return kDosOk;
    }
    if (err == EACCES) return kAccessDenied;
  }
  NameListing own;
  if (!listing) {
    own = ListNames(dir);
    listing = &own;
  }
  const std::string key = UpperAscii(trimmed);
  if (listing->error == 0) {
    int i = listing->FindDos(key);
    if (i >= 0) {
      hostName = listing->host[static_cast<size_t>(i)];
      return kDosOk;
    }
    if (SelfNamed(key) && Exists(JoinHost(dir, key), err)) {  // not in the listing: its own name
      hostName = key;
      return kDosOk;
    }
    if (padded && Exists(exact, err)) {
      hostName = std::string(name);
      return kDosOk;
    }
    const std::string upper = UpperAscii(name);
    for (const auto& h : listing->host) {
      std::string u = UpperAscii(h);
      if (u == upper || u == key) {
        hostName = h;
        return kDosOk;
      }
    }
    return kFileNotFound;
  }
  // A directory that can be searched but not read: what can be found
  // without its list is the exact name, the way to the current directory
  // (its DOS form is what ExpandPath gave) and the name in lower case.
  if (padded && Exists(exact, err)) {
    hostName = std::string(name);
    return kDosOk;
  }
  std::vector<std::string> cwd;
  if (CurrentHostComponents(cwd)) {
    std::string d = "/";
    for (const auto& c : cwd) {
      if (d == dir && (LoneDosName(c) == key || UpperAscii(c) == UpperAscii(name))) {
        hostName = c;
        return kDosOk;
      }
      d = JoinHost(d, c);
    }
  }
  std::string lower = trimmed;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (Exists(JoinHost(dir, lower), err)) {
    hostName = lower;
    return kDosOk;
  }
  return kFileNotFound;
}

std::string DosNameIn(const std::string& dir, const std::string& hostName,
                      const NameListing* listing) {
  if (SelfNamed(hostName)) return hostName;
  NameListing own;
  if (!listing) {
    own = ListNames(dir);
    listing = &own;
  }
  if (listing->error == 0) {
    auto it = std::lower_bound(listing->host.begin(), listing->host.end(), hostName);
    if (it != listing->host.end() && *it == hostName)
      return listing->dos[static_cast<size_t>(it - listing->host.begin())];
  }
  return LoneDosName(hostName);
}

Located Locate(std::string_view name) {
  Located loc;
  std::string_view s = name;
  char drive = TakeDrive(s);
  if (drive != 0 && drive != 'C') {
    loc.error = kPathNotFound;
    return loc;
  }
  std::vector<std::string> home;
  const bool fromHome = drive == 0 && TakeHome(s, home);
  const bool rooted = !fromHome && !s.empty() && IsSeparator(s.front());
  size_t sep = s.find_last_of("\\/");
  loc.last = std::string(sep == std::string_view::npos ? s : s.substr(sep + 1));
  std::string_view dirPart = sep == std::string_view::npos ? std::string_view() : s.substr(0, sep);

  struct Comp {
    std::string text;
    bool host;  // a host name already (from the current directory)
  };
  std::vector<Comp> comps;
  if (fromHome) {
    for (auto& c : home) comps.push_back({std::move(c), true});
  } else if (!rooted) {
    std::vector<std::string> cwd;
    if (!CurrentHostComponents(cwd)) {
      loc.error = kPathNotFound;
      return loc;
    }
    for (auto& c : cwd) comps.push_back({std::move(c), true});
  }
  auto apply = [&](const std::string& part) {
    if (part == ".") return;
    if (part == "..") {
      if (!comps.empty()) comps.pop_back();
      return;
    }
    comps.push_back({part, false});
  };
  for (const auto& part : SplitComponents(dirPart)) apply(part);
  if (loc.last == "." || loc.last == "..") {
    apply(loc.last);
    loc.last.clear();
  }

  std::string dir = "/";
  for (const auto& c : comps) {
    if (c.host) {
      dir = JoinHost(dir, c.text);
      continue;
    }
    std::string h;
    if (HasWildcards(c.text) || ResolveName(dir, c.text, h) != kDosOk) {
      loc.error = kPathNotFound;
      return loc;
    }
    dir = JoinHost(dir, h);
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    loc.error = errno == EACCES ? kAccessDenied : kPathNotFound;
    return loc;
  }
  if (!S_ISDIR(st.st_mode)) {
    loc.error = kPathNotFound;
    return loc;
  }
  loc.dir = dir;
  return loc;
}

int DosErrorOf(int err) {
  switch (err) {
    case 0: return kDosOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskWriteError;
    default: return kAccessDenied;  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY, ENXIO, ...
  }
}

}  // namespace dosfs

using namespace dosfs;

std::string ExpandPath(std::string_view name) {
  std::string_view s = name;
  char drive = TakeDrive(s);
  std::vector<std::string> home;
  const bool fromHome = drive == 0 && TakeHome(s, home);
  if (drive == 0) drive = 'C';
  const bool rooted = !fromHome && !s.empty() && IsSeparator(s.front());
  const bool dirForm = !s.empty() && IsSeparator(s.back());
  std::vector<std::string> comps;
  if (fromHome)
    comps = DosComponentsOf(home);
  else if (!rooted && drive == 'C')
    comps = CurrentDosComponents();
  for (const auto& part : SplitComponents(s)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!comps.empty()) comps.pop_back();
      continue;
    }
    comps.push_back(UpperAscii(part));
  }
  std::string out{drive, ':', '\\'};
  for (size_t i = 0; i < comps.size(); ++i) {
    if (i) out += '\\';
    out += comps[i];
  }
  if (dirForm && !comps.empty()) out += '\\';
  return out;
}

std::string CurrentDosDirectory() {
  std::string out = "C:\\";
  auto comps = CurrentDosComponents();
  for (size_t i = 0; i < comps.size(); ++i) {
    if (i) out += '\\';
    out += comps[i];
  }
  return out;
}

std::string HostPathOf(std::string_view dosName, int& error) {
  Located loc = Locate(dosName);
  error = loc.error;
  if (error) return {};
  if (loc.last.empty()) return loc.dir;
  if (HasWildcards(loc.last)) {
    error = kFileNotFound;
    return {};
  }
  std::string host;
  error = ResolveName(loc.dir, loc.last, host);
  return error ? std::string() : JoinHost(loc.dir, host);
}
