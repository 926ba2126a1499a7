// Inside the DOS file layer: the 8.3 name rules (validity, padding, aliases)
// and the walk from a DOS name to the host tree, shared by the text files,
// the directory search and the path operations. Not for the kit or programs:
// they use console/dos/dosfiles.h.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace dosfs {

static_assert(std::endian::native == std::endian::little, "KeyLess reads 8 bytes as a little-endian word");

// ---- names (dosnames.cpp) ----------------------------------------------------

// ASCII letters a-z upper-cased; every other byte unchanged.
std::string UpperAscii(std::string_view text);
bool HasWildcards(std::string_view name);
// A host name that DOS can show as it is: 1-8 name characters, at most one
// dot followed by 1-3 characters, only characters valid in DOS names
// (letters of either case, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~).
bool IsValid83(std::string_view hostName);
// Blanks at the end of the name part and of the extension dropped, and a
// dot with nothing after it: "README  .TXT" -> "README.TXT", "NOTES   " ->
// "NOTES". Case is kept.
std::string TrimPadding(std::string_view name);

// A host name that is its own DOS name whatever else its directory holds: a
// valid 8.3 name in upper case without "~". Of the names that differ from it
// only in case it is the first in byte order, and every alias holds a "~".
// A directory's other names are the only ones its aliases depend on.
bool SelfNamed(std::string_view hostName);
// The alias a name gets when nothing else in its directory is known.
std::string LoneDosName(std::string_view hostName);
// The 11 characters of a DOS name as a directory entry holds them (name part
// padded to 8, extension to 3): the order in which searches list entries.
// Held in place, not on the heap: a large directory forms one per entry.
using FcbName = std::array<char, 11>;
inline FcbName FcbKey(std::string_view name83) {
  FcbName fcb;
  fcb.fill(' ');
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  const size_t n = name83.size();
  if (name83 == "." || name83 == "..") {
    for (size_t i = 0; i < n; ++i) fcb[i] = '.';
    return fcb;
  }
  size_t i = 0;
  for (size_t j = 0; i < n && name83[i] != '.'; ++i)
    if (j < 8) fcb[j++] = up(name83[i]);
  if (i < n)
    for (size_t j = 8, e = i + 1; e < n && name83[e] != '.' && j < 11; ++e) fcb[j++] = up(name83[e]);
  return fcb;
}
// Byte order (unsigned), as the listing order has always been; compared
// in place, a large directory asks it of nearly every entry.
inline bool KeyLess(const FcbName& a, const FcbName& b) {
  uint64_t x, y;
  std::memcpy(&x, a.data(), 8);
  std::memcpy(&y, b.data(), 8);
  if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y);
  for (size_t i = 8; i < 11; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  return false;
}
// The DOS names of the entries of one directory, host names sorted by their
// bytes: valid 8.3 names as themselves in upper case (the first of several
// that differ only in case), every other name a numbered alias
// (WELCOM~1.ANS) that no other entry has. Depends only on the set of names.
// `heldElsewhere`: the self-named entries left out of the list whose names
// some listed name equals but for case (they keep those names). In their
// directory-entry form, or as names.
std::vector<FcbName> AssignDosKeys(std::span<const std::string_view> sortedHostNames,
                                   const std::unordered_set<std::string>* heldElsewhere = nullptr);
std::vector<std::string> AssignDosNames(const std::vector<std::string>& sortedHostNames,
                                        const std::unordered_set<std::string>* heldElsewhere = nullptr);
// A DOS name from its directory-entry form: "README  TXT" -> "README.TXT".
std::string DosNameOf(const FcbName& key);
// A wildcard pattern in the same form ("*" spread into "?"), and the match of
// a DOS name against it: MatchesPattern with the pattern taken apart once.
std::string PatternKey(std::string_view pattern);
bool MatchesKey(std::string_view name83, const std::string& patternKey);
// The same for a name already in its directory-entry form (FcbKey).
bool KeyMatches(const FcbName& fcbKey, const std::string& patternKey);
// A search pattern that DOS could hold: an 8.3 name with "*" and "?" allowed,
// its padding ignored. Any other pattern ("news.*.bbs", "welcome scr*") is
// matched against the host names instead.
bool IsDosPattern(std::string_view pattern);
// A host name against such a pattern: "*" any run of bytes, "?" any one
// byte, ASCII letters without regard to case.
bool HostPatternMatches(std::string_view pattern, std::string_view hostName);

// ---- reading a directory (dirnames.cpp) ---------------------------------------

// Reads the next block of a directory's entries as getdents64 lays them
// out: the bytes read, 0 at the end, or -1 with errno set. The kernel's
// call unless a test puts its own in (a block interrupted, an error part
// way through a reading).
using DirectoryBlockReader = long (*)(int fd, char* block, size_t size);
extern DirectoryBlockReader ReadDirectoryBlock;

// Every entry of a directory but "." and "..", with its DOS name and its
// d_type, from one reading front to back on the calling thread: the
// self-named entries as they are read, then the others, whose DOS names
// depend on the whole directory, in the order of their host names. Only
// those others are kept, so a directory of self-named entries reads in
// memory that does not grow with it. A directory that holds self-named
// entries and valid 8.3 names in small letters as well is read a second
// time, for the self-named twins that keep their plain names. Returns 0,
// or the errno of opening or reading the directory (then what was passed
// on is not the whole of it).
using NameVisitor = std::function<void(std::string_view host, std::string_view dos, unsigned char type)>;
int ReadNames(const std::string& hostDir, const NameVisitor& each);

// One directory's names that are not self-named: host names sorted, their
// DOS names and directory-entry types (d_type) beside them.
struct NameListing {
  int error = 0;  // errno of opening or reading the directory, 0 when read
  std::vector<std::string> host;
  std::vector<std::string> dos;
  std::vector<unsigned char> type;
  // The index of the listed entry whose DOS name is `dosName` (upper case,
  // no padding), or -1.
  int FindDos(std::string_view dosName) const;
};
NameListing ListNames(const std::string& hostDir);

// ---- the host tree (dospaths.cpp) ------------------------------------------

std::string JoinHost(const std::string& dir, std::string_view name);

// A DOS name taken apart: the host directory its directory part names and
// its last component as given (possibly empty, "." or ".."). The directory
// part may hold aliases, any case, padding and host names; "." and ".." are
// applied to the names, as DOS does.
struct Located {
  int error = 0;       // DOS code: 3 when the directory is missing or the drive is not C:
  std::string dir;     // absolute host directory
  std::string last;    // the last component, raw
};
Located Locate(std::string_view dosName);

// The host name in `dir` that the DOS component `name` stands for: the exact
// host name first (unless the name is padded), then the DOS name (case and
// padding ignored, aliases), then the host name without regard to case.
// Returns 0 and sets hostName, or the DOS code (2 not found, 5 denied).
int ResolveName(const std::string& dir, std::string_view name, std::string& hostName,
                const NameListing* listing = nullptr);

// The DOS name of host entry `hostName` in `dir`.
std::string DosNameIn(const std::string& dir, const std::string& hostName,
                      const NameListing* listing = nullptr);

// A host errno as a DOS error code (see the table in dosfiles.h).
int DosErrorOf(int err);

}  // namespace dosfs
