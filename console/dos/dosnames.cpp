// The 8.3 name rules: which host names DOS can show as they are, the blank
// padding of names, the stable aliases of every other host name, the 8.3
// wildcard match and the splitting of a path into directory, name and
// extension. Nothing here touches the host file system.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <unordered_set>

#include "console/codepage.h"
#include "console/dos/dosfiles.h"
#include "console/dos/dosnames.h"

namespace dosfs {

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

namespace {

// Letters of either case, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~, as a
// table: a large directory asks this of every character of every name.
constexpr std::array<bool, 256> kValidDosChar = [] {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<size_t>(c)] = t[static_cast<size_t>(c - 'A' + 'a')] = true;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = true;
  for (char c : std::string_view("!#$%&'()-@^_`{}~")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

bool ValidDosChar(unsigned char c) { return kValidDosChar[c]; }

// The characters of an alias part, at most `most` of them: valid characters
// upper-cased, every other character (one UTF-8 sequence counting as one)
// an underscore; blanks and dots left out.
std::string AliasChars(std::string_view part, size_t most) {
  std::string out;
  for (size_t i = 0; i < part.size() && out.size() < most; ++i) {
    auto c = static_cast<unsigned char>(part[i]);
    if (c == ' ' || c == '.') continue;
    if (c < 0x80) {
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
      out += ValidDosChar(c) ? static_cast<char>(c) : '_';
      continue;
    }
    // A UTF-8 lead byte and its continuation bytes become one underscore.
    out += '_';
    if (c >= 0xC0)
      while (i + 1 < part.size() && (static_cast<unsigned char>(part[i + 1]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

struct AliasParts {
  std::string base;  // at most 6 characters
  std::string ext;   // at most 3 characters
};

AliasParts AliasPartsOf(std::string_view host) {
  size_t lead = host.find_first_not_of('.');
  std::string_view rest = lead == std::string_view::npos ? std::string_view() : host.substr(lead);
  size_t dot = rest.rfind('.');
  AliasParts p;
  p.base = AliasChars(dot == std::string_view::npos ? rest : rest.substr(0, dot), 6);
  p.ext = dot == std::string_view::npos ? std::string() : AliasChars(rest.substr(dot + 1), 3);
  return p;
}

// Alias number n of a stem, in directory-entry form: the stem's characters
// shortened so that "~" and the number fit in eight, then its extension.
FcbName AliasKey(const AliasParts& p, unsigned n) {
  FcbName key;
  key.fill(' ');
  char digits[16];
  const auto length = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
  const size_t kept = std::min(p.base.size(), length < 7 ? 7 - length : 0);
  std::copy_n(p.base.data(), kept, key.data());
  key[kept] = '~';
  std::copy_n(digits, std::min<size_t>(length, 7 - kept), key.data() + kept + 1);
  std::copy_n(p.ext.data(), p.ext.size(), key.data() + 8);
  return key;
}

// A DOS name or an alias stem (at most twelve characters) as three words,
// and a table of them with a number each: the names a directory's aliases
// must not equal and the next number of each stem. Open addressing, grown
// as it fills; nothing is removed. A large directory asks it of every name.
struct Packed {
  uint32_t w[3] = {};
  bool operator==(const Packed&) const = default;
};

Packed Pack(std::string_view name) {
  Packed p;
  std::memcpy(p.w, name.data(), std::min<size_t>(name.size(), sizeof p.w));
  return p;
}
Packed Pack(const FcbName& key) { return Pack(std::string_view(key.data(), key.size())); }
// A stem as its characters, a dot and its extension's.
Packed Pack(const AliasParts& p) {
  char stem[10];
  std::copy_n(p.base.data(), p.base.size(), stem);
  stem[p.base.size()] = '.';
  std::copy_n(p.ext.data(), p.ext.size(), stem + p.base.size() + 1);
  return Pack(std::string_view(stem, p.base.size() + 1 + p.ext.size()));
}

class PackedTable {
 public:
  // Room for about `n` keys before the table grows.
  explicit PackedTable(size_t n = 0) : slots_(std::bit_ceil(std::max<size_t>(64, 2 * n))) {}
  // The number kept for `key`, 0 for a key new to the table (now in it);
  // `added` says which. No key is all zero: a slot that is, is free.
  unsigned& At(const Packed& key, bool& added) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    Slot* s = Find(key);
    added = s->key == Packed{};
    if (added) {
      *s = {key, 0};
      ++used_;
    }
    return s->value;
  }

 private:
  struct Slot {
    Packed key;
    unsigned value = 0;
  };
  Slot* Find(const Packed& key) {
    // The words mixed, the slot taken from the top bits of the product.
    uint64_t h = (key.w[0] | uint64_t{key.w[1]} << 32) * 0x9E3779B97F4A7C15ull;
    h = (h ^ h >> 29 ^ key.w[2]) * 0xBF58476D1CE4E5B9ull;
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(h >> std::countl_zero(mask)) & mask;; i = (i + 1) & mask)
      if (slots_[i].key == Packed{} || slots_[i].key == key) return &slots_[i];
  }
  void Grow() {
    std::vector<Slot> old(2 * slots_.size());
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.key != Packed{}) *Find(s.key) = s;
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace

bool IsValid83(std::string_view host) {
  // "~" alone is the home directory in a DOS name, so an entry of that
  // name is shown by an alias, which finds it again.
  if (host.empty() || host == "." || host == ".." || host == "~") return false;
  size_t dot = host.find('.');
  std::string_view name = host.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : host.substr(dot + 1);
  if (name.empty() || name.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : name)
    if (!ValidDosChar(static_cast<unsigned char>(c))) return false;
  for (char c : ext)
    if (!ValidDosChar(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string TrimPadding(std::string_view name) {
  if (name == "." || name == "..") return std::string(name);
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  while (!ext.empty() && ext.back() == ' ') ext.remove_suffix(1);
  std::string out(base);
  if (!ext.empty()) out += "." + std::string(ext);
  return out;
}

bool SelfNamed(std::string_view host) {
  // IsValid83 without small letters and "~", in one pass: every name of a
  // large directory is asked this.
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < host.size(); ++i) {
    const auto c = static_cast<unsigned char>(host[i]);
    if (c == '.') {
      if (dot != std::string_view::npos || i == 0 || i > 8) return false;
      dot = i;
    } else if (!kValidDosChar[c] || c == '~' || (c >= 'a' && c <= 'z')) {
      return false;
    }
  }
  if (dot == std::string_view::npos) return !host.empty() && host.size() <= 8;
  return host.size() - dot - 1 >= 1 && host.size() - dot - 1 <= 3;
}

std::vector<FcbName> AssignDosKeys(std::span<const std::string_view> hostNames,
                                   const std::unordered_set<std::string>* heldElsewhere) {
  std::vector<FcbName> keys(hostNames.size());
  std::vector<bool> named(hostNames.size());
  PackedTable taken(hostNames.size());
  bool added = false;
  for (size_t i = 0; i < hostNames.size(); ++i) {
    if (!IsValid83(hostNames[i])) continue;
    // A self-named entry left out of the list sorts before every other
    // name that equals it but for case, so it keeps the plain name. No
    // alias can equal it (it has no "~"), so it need not be taken here.
    if (heldElsewhere && !heldElsewhere->empty() && heldElsewhere->count(UpperAscii(hostNames[i]))) continue;
    keys[i] = FcbKey(hostNames[i]);
    taken.At(Pack(keys[i]), added);
    named[i] = added;
  }
  // The next number to try for each alias stem, so a directory of thousands
  // of similar names is aliased in one pass.
  PackedTable next;
  for (size_t i = 0; i < hostNames.size(); ++i) {
    if (named[i]) continue;
    const AliasParts parts = AliasPartsOf(hostNames[i]);
    unsigned& n = next.At(Pack(parts), added);
    do {
      keys[i] = AliasKey(parts, ++n);
      taken.At(Pack(keys[i]), added);
    } while (!added);
  }
  return keys;
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames,
                                        const std::unordered_set<std::string>* heldElsewhere) {
  const std::vector<std::string_view> views(hostNames.begin(), hostNames.end());
  std::vector<std::string> dos;
  for (const FcbName& key : AssignDosKeys(views, heldElsewhere)) dos.push_back(DosNameOf(key));
  return dos;
}

std::string DosNameOf(const FcbName& key) {
  const std::string_view k(key.data(), key.size());
  std::string_view name = k.substr(0, 8), ext = k.substr(8);
  name.remove_suffix(name.size() - (name.find_last_not_of(' ') + 1));
  ext.remove_suffix(ext.size() - (ext.find_last_not_of(' ') + 1));
  std::string out(name);
  if (!ext.empty()) out.append(".").append(ext);
  return out;
}

std::string LoneDosName(std::string_view host) {
  if (host == "." || host == "..") return std::string(host);
  return IsValid83(host) ? UpperAscii(host) : DosNameOf(AliasKey(AliasPartsOf(host), 1));
}

}  // namespace dosfs

namespace {

// The 11 characters of a name as a DOS directory entry holds them: name
// part padded to 8, extension to 3. In a pattern "*" fills the rest of its
// part with "?"; what follows it in that part is ignored.
template <class Fcb>
void FillFcb(std::string_view name, bool pattern, Fcb& fcb) {
  std::fill(fcb.begin(), fcb.end(), ' ');
  auto fill = [&](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (pattern && part[i] == '*') {
        std::fill(fcb.begin() + static_cast<long>(at + i), fcb.begin() + static_cast<long>(at + width), '?');
        return;
      }
      char c = part[i];
      fcb[at + i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  };
  if (name == "." || name == "..") {
    fill(name, 0, 8);
    return;
  }
  size_t dot = name.find('.');
  fill(name.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) {
    std::string_view ext = name.substr(dot + 1);
    fill(ext.substr(0, ext.find('.')), 8, 3);
  }
}

}  // namespace

std::string dosfs::PatternKey(std::string_view pattern) {
  std::string fcb(11, ' ');
  FillFcb(pattern, true, fcb);
  return fcb;
}

bool dosfs::KeyMatches(const FcbName& key, const std::string& patternKey) {
  for (size_t i = 0; i < 11; ++i)
    if (patternKey[i] != '?' && patternKey[i] != key[i]) return false;
  return true;
}

bool dosfs::MatchesKey(std::string_view name83, const std::string& patternKey) {
  return KeyMatches(FcbKey(name83), patternKey);
}

bool dosfs::IsDosPattern(std::string_view pattern) {
  std::string name = TrimPadding(pattern);
  for (char& c : name)
    if (c == '*' || c == '?') c = 'X';
  return IsValid83(name);
}

namespace {

// How many bytes of the host name from `h` the pattern character `pc`
// stands for, 0 when it does not match there: the same byte (ASCII letters
// in either case, "?" any byte), or for a character above 127 typed on the
// PC screen (code page 437), that character in the host's UTF-8.
size_t PatternCharMatches(char pc, std::string_view host, size_t h) {
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (pc == '?' || up(pc) == up(host[h])) return 1;
  if (static_cast<unsigned char>(pc) < 0x80) return 0;
  char32_t ch = 0;
  const size_t n = Utf8CharAt(host, h, ch);
  return n > 1 && ch == HostCharOfCp437(static_cast<unsigned char>(pc)) ? n : 0;
}

}  // namespace

bool dosfs::HostPatternMatches(std::string_view pattern, std::string_view host) {
  // The usual greedy match with one point to go back to: the last "*".
  size_t p = 0, h = 0, star = std::string_view::npos, resume = 0, n = 0;
  while (h < host.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = h;
    } else if (p < pattern.size() && (n = PatternCharMatches(pattern[p], host, h)) > 0) {
      ++p;
      h += n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      h = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool MatchesPattern(std::string_view name83, std::string_view pattern) {
  return dosfs::MatchesKey(name83, dosfs::PatternKey(pattern));
}

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  size_t sep = path.find_last_of("\\/:");
  size_t start = sep == std::string_view::npos ? 0 : sep + 1;
  parts.Dir = std::string(path.substr(0, std::min<size_t>(start, 67)));
  std::string_view rest = path.substr(start);
  size_t dot = rest.find('.');
  std::string_view name = rest.substr(0, dot);
  parts.Name = std::string(name.substr(0, std::min<size_t>(name.size(), 8)));
  if (dot != std::string_view::npos)
    parts.Ext = std::string(rest.substr(dot, std::min<size_t>(rest.size() - dot, 4)));
  return parts;
}
