// Fuzz target: DOS names and patterns through path expansion, path
// splitting, the 8.3 wildcard match and the aliases of host names.
// Invariants: SplitPath keeps to its limits (67/8/4) and takes its parts
// from the path in order; ExpandPath gives a rooted, upper-case path with
// no "." or ".." and no empty component, and expanding it again changes
// nothing; a match against the pattern taken apart once is the same as the
// plain match, "*.*" matches every 8.3 name and every name matches itself;
// every host name of a directory gets a distinct, valid 8.3 name that
// depends only on the set of names, valid names keeping their own; a
// self-named name is a valid upper-case 8.3 name without "~".
#include <unistd.h>

#include <algorithm>
#include <set>

#include "console/dos/dosfiles.h"
#include "console/dos/dosnames.h"
#include "fuzz/fuzz_support.h"

namespace {

bool IsUpperAscii(const std::string& s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

void CheckSplit(const std::string& path) {
  PathParts p = SplitPath(path);
  fuzz::Check(p.Dir.size() <= 67 && p.Name.size() <= 8 && p.Ext.size() <= 4,
              "SplitPath within 67/8/4");
  fuzz::Check(path.compare(0, p.Dir.size(), p.Dir) == 0, "the directory is the path's start");
  fuzz::Check(p.Dir.find_first_of("\\/:") == std::string::npos || p.Dir.size() == 67 ||
                  std::string("\\/:").find(p.Dir.back()) != std::string::npos,
              "the directory ends at a separator");
  fuzz::Check(p.Name.find('.') == std::string::npos, "no dot in the name part");
  fuzz::Check(p.Ext.empty() || p.Ext[0] == '.', "the extension begins with its dot");
  const size_t sep = path.find_last_of("\\/:");
  const std::string last = sep == std::string::npos ? path : path.substr(sep + 1);
  fuzz::Check(last.compare(0, p.Name.size(), p.Name) == 0, "the name from the last component");
}

void CheckExpand(const std::string& name) {
  const std::string full = ExpandPath(name);
  fuzz::Check(full.size() >= 3 && full[0] >= 'A' && full[0] <= 'Z' && full[1] == ':' &&
                  full[2] == '\\',
              "an expanded path begins with drive, colon and backslash", full);
  fuzz::Check(IsUpperAscii(full), "an expanded path is upper case", full);
  fuzz::Check(full.find('/') == std::string::npos, "only backslashes", full);
  fuzz::Check(full.find("\\\\") == std::string::npos, "no empty component", full);
  const std::string dirs = full.substr(2) + "\\";
  fuzz::Check(dirs.find("\\.\\") == std::string::npos && dirs.find("\\..\\") == std::string::npos,
              "no . or .. left", full);
  fuzz::Check(ExpandPath(full) == full, "expanding again changes nothing", full);
}

void CheckMatch(const std::string& name, const std::string& pattern) {
  const bool plain = MatchesPattern(name, pattern);
  fuzz::Check(plain == dosfs::MatchesKey(name, dosfs::PatternKey(pattern)),
              "the pattern taken apart once matches as the plain match");
  fuzz::Check(dosfs::FcbKey(name).size() == 11 && dosfs::PatternKey(pattern).size() == 11,
              "directory-entry forms have 11 characters");
  fuzz::Check(dosfs::SelfNamed(name) == (dosfs::IsValid83(name) && IsUpperAscii(name) &&
                                          name.find('~') == std::string::npos),
              "self-named: a valid upper-case 8.3 name without ~", name);
  if (dosfs::IsValid83(name)) {
    const std::string upper = dosfs::UpperAscii(name);
    fuzz::Check(MatchesPattern(upper, "*.*"), "*.* matches every name", upper);
    fuzz::Check(MatchesPattern(upper, upper), "a name matches itself", upper);
    fuzz::Check(MatchesPattern(upper, "????????.???"), "all-? matches every name", upper);
    const bool hasExt = upper.find('.') != std::string::npos;
    fuzz::Check(MatchesPattern(upper, "*") == !hasExt, "* matches names without extension");
  }
}

// Host names from the bytes: split at "/" and NUL, which a host name
// cannot hold; "." and ".." are not directory entries of their own.
std::vector<std::string> HostNames(const std::string& bytes) {
  std::set<std::string> names;
  std::string current;
  for (char c : bytes + '/') {
    if (c == '/' || c == '\0') {
      if (!current.empty() && current != "." && current != "..") names.insert(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return {names.begin(), names.end()};
}

void CheckAliases(const std::vector<std::string>& host) {
  const std::vector<std::string> dos = dosfs::AssignDosNames(host);
  fuzz::Check(dos.size() == host.size(), "one DOS name per host name");
  std::set<std::string> seen;
  for (size_t i = 0; i < dos.size(); ++i) {
    fuzz::Check(dosfs::IsValid83(dos[i]) && IsUpperAscii(dos[i]), "a valid upper-case 8.3 name",
                dos[i]);
    fuzz::Check(seen.insert(dos[i]).second, "DOS names are distinct", dos[i]);
    if (dosfs::IsValid83(host[i]) && dos[i] != dosfs::UpperAscii(host[i])) {
      // Only a name that an earlier one equals but for case may lose its own.
      bool earlier = false;
      for (size_t j = 0; j < i; ++j)
        earlier = earlier || dosfs::UpperAscii(host[j]) == dosfs::UpperAscii(host[i]);
      fuzz::Check(earlier, "a valid name keeps its own name", host[i]);
    }
    const std::string lone = dosfs::LoneDosName(host[i]);
    fuzz::Check(dosfs::IsValid83(lone) && IsUpperAscii(lone), "a lone name's alias is valid 8.3",
                lone);
  }
  // Only the set counts: the same names give the same DOS names again.
  fuzz::Check(dosfs::AssignDosNames(host) == dos, "aliases depend only on the names");
  for (const std::string& d : dos)
    fuzz::Check(dosfs::TrimPadding(d) == d, "a DOS name carries no padding", d);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The root as current directory: expansion needs no directory listing.
  if (chdir("/") != 0) fuzz::Broken("cannot enter /");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t cut = bytes.find('\xff');
  const std::string a = bytes.substr(0, cut);
  const std::string b = cut == std::string::npos ? std::string() : bytes.substr(cut + 1);
  CheckSplit(a);
  CheckExpand(a);
  CheckMatch(a, b.empty() ? a : b);
  CheckMatch(dosfs::UpperAscii(a), dosfs::UpperAscii(b));
  CheckAliases(HostNames(bytes));
  return 0;
}
