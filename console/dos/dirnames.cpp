// Reading a host directory's names for the DOS layer: one reading front to
// back, straight from the kernel in large blocks, on the calling thread.
// Only the names that aliases depend on are kept, compactly, and sorted
// once; every other name is passed on as it is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_set>

#include "console/dos/dosnames.h"

namespace dosfs {

int NameListing::FindDos(std::string_view dosName) const {
  for (size_t i = 0; i < dos.size(); ++i)
    if (dos[i] == dosName) return static_cast<int>(i);
  return -1;
}

namespace {

long GetDents64(int fd, char* block, size_t size) { return syscall(SYS_getdents64, fd, block, size); }

}  // namespace

DirectoryBlockReader ReadDirectoryBlock = GetDents64;

namespace {

// One record of getdents64 as the Linux kernel lays it out.
struct HostDirent {
  uint64_t ino;
  int64_t off;  // the position of the next record
  unsigned short reclen;
  unsigned char type;
  char name[1];  // in fact as long as the name and its NUL
};

constexpr size_t kBlockBytes = 32 * 1024;

// The directory's entries from its current position to its end, read in
// large blocks straight from the kernel (readdir would copy them once more
// and ask more often): each(name, d_type), "." and ".." left out. A block
// whose reading was interrupted is asked for again. Returns 0 or errno.
template <class Each>
int ReadEntries(int fd, std::vector<char>& block, Each&& each) {
  for (;;) {
    const long got = ReadDirectoryBlock(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (long at = 0; at < got;) {
      const auto* d = reinterpret_cast<const HostDirent*>(block.data() + at);
      const std::string_view name(block.data() + at + offsetof(HostDirent, name));
      if (name != "." && name != "..") each(name, d->type);
      at += d->reclen;
    }
  }
}

// The names a reading keeps: their bytes back to back, and for each its
// first sixteen bytes as two big-endian words, zero-padded. No name holds
// a NUL, so the words order most pairs of names as their bytes do, without
// a look at the bytes themselves: a large directory sorts in its records.
struct Kept {
  uint64_t head, next;  // bytes 0-7 and 8-15
  uint32_t at;          // where its bytes begin
  uint8_t size;         // a host name has at most 255 bytes (NAME_MAX)
  uint8_t type;         // d_type
};
static_assert(NAME_MAX <= UINT8_MAX);

uint64_t BigEndianWord(std::string_view name, size_t from) {
  unsigned char bytes[8] = {};
  if (from < name.size()) std::memcpy(bytes, name.data() + from, std::min<size_t>(8, name.size() - from));
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
}

}  // namespace

int ReadNames(const std::string& hostDir, const NameVisitor& each) {
  const int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  std::vector<char> block(kBlockBytes);
  std::string bytes;
  std::vector<Kept> kept;
  // Room for the names the directory's size suggests, so that a large one
  // is not copied as it grows (pages that are never written cost nothing).
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    const auto size = std::min<size_t>(static_cast<size_t>(st.st_size), size_t{64} << 20);
    bytes.reserve(size);
    kept.reserve(size / 16);
  }
  // Whether a kept name is a valid 8.3 name in small letters, and whether
  // the directory holds any self-named entry: then that entry may be the
  // upper-case twin that holds the kept name's plain DOS name.
  bool smallLetters = false, selfNamedSeen = false, tooMany = false;
  int err = ReadEntries(fd, block, [&](std::string_view n, unsigned char type) {
    if (SelfNamed(n)) {
      selfNamedSeen = true;
      each(n, n, type);
      return;
    }
    smallLetters = smallLetters || (IsValid83(n) && n.find('~') == std::string_view::npos);
    // Names past 4 GiB of them: more than a directory can hold.
    tooMany = tooMany || bytes.size() + n.size() > UINT32_MAX;
    if (tooMany) return;
    kept.push_back({BigEndianWord(n, 0), BigEndianWord(n, 8), static_cast<uint32_t>(bytes.size()),
                    static_cast<uint8_t>(n.size()), type});
    bytes.append(n);
  });
  if (err == 0 && tooMany) err = EOVERFLOW;
  // Which self-named entries hold the plain names of kept ones: a second
  // reading, so that the self-named entries need not be kept. Only a
  // directory that holds both kinds asks for it.
  std::unordered_set<std::string> held;
  if (err == 0 && smallLetters && selfNamedSeen) {
    std::unordered_set<std::string> wanted;
    for (const Kept& k : kept) {
      const std::string_view n(bytes.data() + k.at, k.size);
      if (IsValid83(n)) wanted.insert(UpperAscii(n));
    }
    if (lseek(fd, 0, SEEK_SET) != 0) err = errno;
    if (err == 0)
      err = ReadEntries(fd, block, [&](std::string_view n, unsigned char) {
        if (SelfNamed(n) && wanted.count(std::string(n))) held.insert(std::string(n));
      });
  }
  close(fd);
  if (err != 0) return err;
  const char* base = bytes.data();
  auto name = [base](const Kept& k) { return std::string_view(base + k.at, k.size); };
  std::sort(kept.begin(), kept.end(), [&](const Kept& a, const Kept& b) {
    // One comparison of 128 bits, without a branch on which word decides.
    const auto x = static_cast<unsigned __int128>(a.head) << 64 | a.next;
    const auto y = static_cast<unsigned __int128>(b.head) << 64 | b.next;
    if (x != y) [[likely]]
      return x < y;
    return name(a) < name(b);
  });
  std::vector<std::string_view> sorted;
  sorted.reserve(kept.size());
  for (const Kept& k : kept) sorted.push_back(name(k));
  const std::vector<FcbName> dos = AssignDosKeys(sorted, &held);
  for (size_t i = 0; i < kept.size(); ++i) each(sorted[i], DosNameOf(dos[i]), kept[i].type);
  return 0;
}

NameListing ListNames(const std::string& hostDir) {
  NameListing listing;
  listing.error = ReadNames(hostDir, [&](std::string_view host, std::string_view dos, unsigned char type) {
    if (SelfNamed(host)) return;
    listing.host.emplace_back(host);
    listing.dos.emplace_back(dos);
    listing.type.push_back(type);
  });
  // A reading cut short lists nothing: a part of the directory would pass
  // for the whole of it.
  if (listing.error != 0) {
    listing.host.clear();
    listing.dos.clear();
    listing.type.clear();
  }
  return listing;
}

}  // namespace dosfs
