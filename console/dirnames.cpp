// Reading a host directory's names for the DOS layer: straight from the
// kernel in large blocks, and a large directory in parts at once, each on a
// thread of its own, where the file system's positions allow it to be
// split; only the names that aliases depend on are kept.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "console/dosnames.h"

namespace dosfs {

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
  char name[1];  // in fact as long as the name and its NUL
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
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (long at = 0; at < got;) {
      const auto* d = reinterpret_cast<const HostDirent*>(block.data() + at);
      if (end != kNoEnd && position >= end) return 0;
      each(std::string_view(block.data() + at + offsetof(HostDirent, name)), d->type);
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
  if (parts <= 1 || sizeof(long) < 8) return whole;  // a 32-bit process gets 32-bit positions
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
    size_t started = 1;  // parts 1 to started - 1 run on threads of their own
    {
      // The helpers take no signal meant for the process (interrupt,
      // resize, stop, end): those stay with the calling thread, whose
      // handlers and masks the program set up. A fault of their own still
      // reaches its handler.
      sigset_t all, was;
      sigfillset(&all);
      for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, fault);
      pthread_sigmask(SIG_SETMASK, &all, &was);
      try {
        for (; started < parts.size(); ++started) running.emplace_back(read, started);
      } catch (const std::system_error&) {  // no more threads to be had: the rest are read here
      }
      pthread_sigmask(SIG_SETMASK, &was, nullptr);
    }
    read(0);
    for (size_t i = started; i < parts.size(); ++i) read(i);
    for (auto& t : running) t.join();
  }
  for (size_t i = 1; i < parts.size(); ++i) close(parts[i].fd);
  for (const auto& p : parts)
    if (p.failure) {
      close(fd);
      std::rethrow_exception(p.failure);
    }
  int err = 0;
  bool caseTwins = false;
  std::vector<Other> others = std::move(parts[0].others);
  for (size_t i = 0; i < parts.size(); ++i) {
    Part& p = parts[i];
    if (i > 0)
      others.insert(others.end(), std::make_move_iterator(p.others.begin()),
                    std::make_move_iterator(p.others.end()));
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

}  // namespace dosfs
