// DOS paths over the host tree: drive C: is the host root, the current
// directory is the process's, "\" and "/" both separate components. Here a
// DOS name is walked down to the host file it stands for (aliases, case and
// padding resolved), and paths are expanded into their full DOS form.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "console/dosfiles.h"
#include "console/dosnames.h"

namespace dosfs {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    size_t e = i;
    while (e < path.size() && !IsSeparator(path[e])) ++e;
    if (e > i) parts.emplace_back(path.substr(i, e - i));
    i = e;
  }
  return parts;
}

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
// cannot tell it (the directory was removed).
bool CurrentHostComponents(std::vector<std::string>& comps) {
  std::string buf(4096, '\0');
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return false;
    buf.resize(buf.size() * 2);
  }
  comps = SplitComponents(buf.c_str());
  return true;
}

// The current directory's components in DOS form: each one the DOS name its
// parent directory gives it.
std::vector<std::string> CurrentDosComponents() {
  std::vector<std::string> host, dos;
  if (!CurrentHostComponents(host)) return dos;
  std::string dir = "/";
  for (const auto& c : host) {
    dos.push_back(DosNameIn(dir, c));
    dir = JoinHost(dir, c);
  }
  return dos;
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

NameListing ListNames(const std::string& hostDir) {
  NameListing listing;
  DIR* d = opendir(hostDir.c_str());
  if (!d) {
    listing.error = errno;
    return listing;
  }
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    listing.host.emplace_back(n);
  }
  closedir(d);
  std::sort(listing.host.begin(), listing.host.end());
  listing.dos = AssignDosNames(listing.host);
  return listing;
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  if (dir.empty() || dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

int ResolveName(const std::string& dir, std::string_view name, std::string& hostName,
                const NameListing* listing) {
  if (name.empty() || name == "." || name == "..") return 2;
  const std::string trimmed = TrimPadding(name);
  const bool padded = trimmed != name && name.find(' ') != std::string_view::npos;
  const std::string exact = JoinHost(dir, name);
  int err = 0;
  if (!padded) {
    if (Exists(exact, err)) {
      hostName = std::string(name);
      return 0;
    }
    if (err == EACCES) return 5;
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
      return 0;
    }
    if (padded && Exists(exact, err)) {
      hostName = std::string(name);
      return 0;
    }
    const std::string upper = UpperAscii(name);
    for (const auto& h : listing->host) {
      std::string u = UpperAscii(h);
      if (u == upper || u == key) {
        hostName = h;
        return 0;
      }
    }
    return 2;
  }
  // A directory that can be searched but not read: what can be found
  // without its list is the exact name, the way to the current directory
  // (its DOS form is what ExpandPath gave) and the name in lower case.
  if (padded && Exists(exact, err)) {
    hostName = std::string(name);
    return 0;
  }
  std::vector<std::string> cwd;
  if (CurrentHostComponents(cwd)) {
    std::string d = "/";
    for (const auto& c : cwd) {
      if (d == dir && (LoneDosName(c) == key || UpperAscii(c) == UpperAscii(name))) {
        hostName = c;
        return 0;
      }
      d = JoinHost(d, c);
    }
  }
  std::string lower = trimmed;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (Exists(JoinHost(dir, lower), err)) {
    hostName = lower;
    return 0;
  }
  return 2;
}

std::string DosNameIn(const std::string& dir, const std::string& hostName,
                      const NameListing* listing) {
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
    loc.error = 3;
    return loc;
  }
  const bool rooted = !s.empty() && IsSeparator(s.front());
  size_t sep = s.find_last_of("\\/");
  loc.last = std::string(sep == std::string_view::npos ? s : s.substr(sep + 1));
  std::string_view dirPart = sep == std::string_view::npos ? std::string_view() : s.substr(0, sep);

  struct Comp {
    std::string text;
    bool host;  // a host name already (from the current directory)
  };
  std::vector<Comp> comps;
  if (!rooted) {
    std::vector<std::string> cwd;
    if (!CurrentHostComponents(cwd)) {
      loc.error = 3;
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
    if (HasWildcards(c.text) || ResolveName(dir, c.text, h) != 0) {
      loc.error = 3;
      return loc;
    }
    dir = JoinHost(dir, h);
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    loc.error = errno == EACCES ? 5 : 3;
    return loc;
  }
  if (!S_ISDIR(st.st_mode)) {
    loc.error = 3;
    return loc;
  }
  loc.dir = dir;
  return loc;
}

int DosErrorOf(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    default: return 5;  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY, ENXIO, ...
  }
}

}  // namespace dosfs

using namespace dosfs;

std::string ExpandPath(std::string_view name) {
  std::string_view s = name;
  char drive = TakeDrive(s);
  if (drive == 0) drive = 'C';
  const bool rooted = !s.empty() && IsSeparator(s.front());
  const bool dirForm = !s.empty() && IsSeparator(s.back());
  std::vector<std::string> comps;
  if (!rooted && drive == 'C') comps = CurrentDosComponents();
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
    error = 2;
    return {};
  }
  std::string host;
  error = ResolveName(loc.dir, loc.last, host);
  return error ? std::string() : JoinHost(loc.dir, host);
}
