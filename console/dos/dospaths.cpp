// DOS paths over the host tree: drive C: is the host root, the current
// directory is the process's, "~" the home directory, "\" and "/" both
// separate the components of a DOS name (only "/" those of a host path). Here a
// DOS name is walked down to the host file it stands for (aliases, case and
// padding resolved), and paths are expanded into their full DOS form.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/codepage.h"
#include "console/dos/dosfiles.h"
#include "console/dos/dosnames.h"
#include "console/quoting.h"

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
  // Characters above 127 typed on the PC screen are code page 437; the
  // host's names are UTF-8.
  const std::string typed = Cp437ToHostText(trimmed);
  const bool retyped = typed != trimmed;
  if (retyped && Exists(JoinHost(dir, typed), err)) {
    hostName = typed;
    return kDosOk;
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
    const std::string upper = UpperAscii(name), upperTyped = UpperAscii(typed);
    for (const auto& h : listing->host) {
      std::string u = UpperAscii(h);
      if (u == upper || u == key || (retyped && u == upperTyped)) {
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

bool DirectoryExists(std::string_view name) {
  int error = 0;
  const std::string path = HostPathOf(name, error);
  struct stat st;
  return error == 0 && !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string NameTooLongMessage(std::string_view name) {
  return QuotedForTerminal(name) + ": name too long (more than " + std::to_string(kMaxNameLength) + " characters)";
}
