// Fuzz target: the DOS file layer over real directories of odd host names.
// The input names a directory and the entries in it (files and
// subdirectories, split at "/" and NUL, which no host name holds); they are
// made on disk, the directory becomes the current one, and then:
// every entry the directory search lists resolves to a host entry of its
// own, one listed name per host entry; every listed file opens and reads
// its own contents, is found by FileExists, and a save through the listed
// name replaces that host file and nothing else, leaving no other file
// behind; the file picker's answer opens; and a host name typed as the
// picker's start pattern that is not an 8.3 name lists and opens that file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "console/dos/dosfiles.h"
#include "fuzz/fuzz_support.h"
#include "screenkit/screenkit.h"

namespace {

namespace fs = std::filesystem;

struct Made {
  std::string host;
  bool directory = false;
  std::string contents;  // a file's own bytes
};

struct Run {
  std::string dir;  // the host directory the case is made in
  std::vector<Made> made;
  int downs = 0;        // the picker: Down keys before Enter
  size_t typed = 0;     // the entry whose host name is typed as the start pattern
  std::string pickedPath, typedPath;
} g;

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Host names from the bytes, at most 24 of at most 40 bytes; the first is
// the directory's own name.
std::vector<std::string> Names(fuzz::Bytes& in) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  std::string current;
  auto take = [&] {
    if (current.size() > 40) current.resize(40);
    if (!current.empty() && current != "." && current != ".." && seen.insert(current).second)
      names.push_back(current);
    current.clear();
  };
  while (!in.Empty() && names.size() < 24) {
    char c = static_cast<char>(in.Next());
    if (c == '/' || c == '\0')
      take();
    else
      current += c;
  }
  take();
  return names;
}

const Made* MadeAt(const std::string& hostPath) {
  for (const Made& m : g.made)
    if (g.dir + "/" + m.host == hostPath) return &m;
  return nullptr;
}

std::string OpenAndRead(const std::string& dosName, int& error) {
  TextFile f;
  error = TryOpenTextFile(f, dosName);
  if (error) return {};
  std::string line = ReadTextLine(f, 255);
  CloseTextFile(f);
  return line;
}

std::set<std::string> HostEntries() {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(g.dir)) out.insert(e.path().filename());
  return out;
}

void CheckListing() {
  std::map<std::string, std::string> hostOf;  // DOS name -> host path
  DirEntry e;
  for (FindFirstEntry("*.*", 0x37, e); SearchError == kDosOk; FindNextEntry(e)) {
    if (e.Name == "." || e.Name == "..") continue;
    int error = 0;
    const std::string host = HostPathOf(e.Name, error);
    fuzz::Check(error == kDosOk, "a listed name resolves", e.Name);
    fuzz::Check(MadeAt(host) != nullptr, "a listed name stands for an entry made", e.Name + " -> " + host);
    fuzz::Check(hostOf.emplace(e.Name, host).second, "each name listed once", e.Name);
  }
  fuzz::Check(SearchError == kNoMoreEntries, "the listing ends with no more entries");
  std::set<std::string> hosts;
  for (const auto& [name, host] : hostOf)
    fuzz::Check(hosts.insert(host).second, "one listed name per host entry", host);
  fuzz::Check(hosts.size() == g.made.size(), "every entry made is listed",
              std::to_string(hosts.size()) + " of " + std::to_string(g.made.size()));

  const std::set<std::string> before = HostEntries();
  for (const auto& [name, host] : hostOf) {
    const Made& m = *MadeAt(host);
    if (m.directory) continue;
    int error = 0;
    fuzz::Check(OpenAndRead(name, error) == m.contents && error == 0, "a listed file reads its own contents", name);
    fuzz::Check(OpenAndRead(ExpandPath(name), error) == m.contents, "its expanded path too", ExpandPath(name));
    const bool hidden = m.host[0] == '.';
    fuzz::Check(FileExists(name) == !hidden, "FileExists finds a listed file unless hidden", name);
    TextFile f;
    CreateTextFile(f, name);
    WriteText(f, "saved " + name);
    CloseTextFile(f);
    fuzz::Check(fuzz::ReadHostFile(host) == "saved " + name, "a save replaces its own file", name);
    for (const Made& other : g.made)
      if (!other.directory && &other != &m)
        fuzz::Check(fuzz::ReadHostFile(g.dir + "/" + other.host) == other.contents,
                    "a save leaves the other files alone", name + " / " + other.host);
    fuzz::Check(HostEntries() == before, "a save adds and removes no entry", name);
    std::FILE* back = std::fopen(host.c_str(), "wb");
    fuzz::Check(back != nullptr, "the file can be put back", host);
    std::fputs(m.contents.c_str(), back);
    std::fclose(back);
  }
}

std::string g_start;   // the picker's start pattern
std::string g_result;  // and its answer

void PickerRuns() {
  KitInit();
  g_result = PickFile(g_start, 11, 10, 12, 0x1B, 0x1B, 3, 0x08, 6, 0, 0x5F);
}

// Runs the picker on `start` with `downs` Down keys, Enter, and Esc for a
// directory chosen; its answer, or no value after a run-time error.
bool Pick(const std::string& start, int downs, std::string& result) {
  auto s = std::make_shared<pc::HeadlessState>();
  for (int i = 0; i < downs; ++i) s->Ext(80);
  s->Enter();
  s->Esc();
  s->onWait = [state = s.get()](const pc::Snapshot&) { fuzz::AtWait(*state); };
  g_start = start;
  g_result.clear();
  const int code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), {}, PickerRuns);
  s->onWait = nullptr;
  fuzz::Check(code == 0 || code == pc::kScriptExhausted, "the picker ends without a run-time error",
              std::to_string(code));
  result = g_result;
  return code == 0;
}

// A host name the picker takes as typed: one it would cut to 8.3 (so it is
// tried as the host name it is), and one the dialog's field could hold and
// the picker would not take for a pattern, a path or the home directory.
bool TypedAsHostName(const std::string& h) {
  if (h.find_first_of("*?\\:") != std::string::npos || h.back() == ' ' || h[0] == ' ' || h == "~")
    return false;
  PathParts p = SplitPath(Upper(h));
  std::string cut = p.Name + p.Ext;
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return Upper(h) != cut;
}

void CheckPicker() {
  if (Pick("*.*", g.downs, g.pickedPath) && !g.pickedPath.empty()) {
    int error = 0;
    OpenAndRead(g.pickedPath, error);
    fuzz::Check(error == kDosOk && FileExists(g.pickedPath), "the picker's answer exists", g.pickedPath);
  }
  if (g.typed >= g.made.size()) return;
  const Made& m = g.made[g.typed];
  if (m.directory || m.host[0] == '.' || !TypedAsHostName(m.host)) return;
  if (!Pick(m.host, 0, g.typedPath)) return;
  int error = 0;
  fuzz::Check(HostPathOf(g.typedPath, error) == g.dir + "/" + m.host,
              "a typed host name lists and opens that file", m.host + " -> " + g.typedPath);
}

// The directory the cases are made in, named as DOS shows it (upper case,
// 8.3), so that its DOS path does not change when other programs add
// entries beside it (a scratch name would be an alias that they renumber).
const std::string& CaseBase() {
  static char removeAtExit[64] = "";
  static const std::string dir = [] {
    std::string d = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/FZ" +
                    std::to_string(getpid() % 1000000);
    std::error_code ec;
    fs::remove_all(d, ec);
    if (mkdir(d.c_str(), 0755) != 0) fuzz::Broken("no directory for the cases", d);
    std::snprintf(removeAtExit, sizeof removeAtExit, "%s", d.c_str());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(removeAtExit, ec);
    });
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  g = Run{};
  const uint8_t kinds = in.Next();
  g.downs = in.Next() % 32;
  const uint8_t typed = in.Next();
  std::vector<std::string> names = Names(in);
  if (names.size() < 1) return 0;
  const std::string& base = CaseBase();
  if (chdir(base.c_str()) != 0) fuzz::Broken("cannot enter the scratch directory");
  g.dir = base + "/" + names[0];
  std::error_code ec;
  fs::remove_all(g.dir, ec);
  if (mkdir(g.dir.c_str(), 0755) != 0) return 0;
  for (size_t i = 1; i < names.size(); ++i) {
    Made m;
    m.host = names[i];
    m.directory = (kinds >> (i % 8)) & 1 && i % 3 == 0;
    const std::string path = g.dir + "/" + m.host;
    if (m.directory) {
      if (mkdir(path.c_str(), 0755) != 0) continue;
    } else {
      m.contents = "file " + std::to_string(i);
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) continue;
      std::fputs(m.contents.c_str(), f);
      std::fclose(f);
    }
    g.made.push_back(std::move(m));
  }
  g.typed = g.made.empty() ? 0 : typed % g.made.size();
  if (chdir(g.dir.c_str()) != 0) fuzz::Broken("cannot enter the case directory", g.dir);
  CheckListing();
  CheckPicker();
  if (chdir(base.c_str()) != 0) fuzz::Broken("cannot leave the case directory");
  fs::remove_all(g.dir, ec);
  return 0;
}
