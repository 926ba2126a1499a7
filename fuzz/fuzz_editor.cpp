// Fuzz target: the configuration editor's whole run over real files, from
// the command line to the end: a new file, an existing one (CR LF, LF or CR
// line ends), one reached through a symbolic link, one whose host name
// begins with a dot, a directory given as the file, a missing directory;
// each with its permissions, and something in the save's way (a read-only
// directory, a full disk, a read-only file). The keys come from the input,
// among them two events of the world outside: the cause of a failure
// mended, and another program writing the file.
//
// Whatever the keys, nothing typed or owned is lost silently: the run never
// ends in a run-time error; the file holds either what it held (its last
// version from outside) or a whole save of the values on the form, with the
// old permissions (and the link still a link); nothing is left beside it; a
// run that ends without saving has shown the abort window; every failed save
// showed a window whose reason is one of the causes in the way; a save over
// another program's version was asked about first; an existing file is never
// announced as new.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "cfgedit/cfgedit.h"
#include "fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

enum Kind { kNew, kExisting, kLinked, kDotNamed, kDirectory, kMissingDir, kKinds };
enum Cause { kNoCause, kReadOnlyDir, kFullDisk, kCauses };

constexpr mode_t kModes[] = {0644, 0600, 0640, 0664, 0444, 0755};
constexpr const char* kEnds[] = {"\r\n", "\n", "\r"};
constexpr rlim_t kFullDiskBytes = 64;  // less than any save

struct World {
  Kind kind = kNew;
  Cause cause = kNoCause;
  mode_t mode = 0644;
  bool asRoot = false;    // permissions do not stop root (the IDs could not be dropped)
  std::string arg;        // the command line's name
  std::string target;     // the host file the name stands for, in run/
  std::string dir;        // the directory the save writes in
  bool existed = false;   // the target was a file when the run began
  std::string old;        // what the target holds from outside (if it exists)
  ino_t inode = 0;        // the target's inode as last made from outside (0: none)
  bool changed = false;   // another program wrote it during the run
  bool mended = false;
  std::set<std::string> reasons;  // what may stand in a failed save's window
  bool failureShown = false;       // a failed save's window at the last wait
  bool warned = false, abandoned = false, announcedNew = false, toldAtStart = false;
} w;

void SetFileLimit(rlim_t bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = std::min(bytes, limit.rlim_max);
  setrlimit(RLIMIT_FSIZE, &limit);
}

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_ino : 0;
}

void Mend() {
  w.mended = true;
  chmod(w.dir.c_str(), 0755);
  SetFileLimit(RLIM_INFINITY);
  if (w.kind == kMissingDir) fs::create_directory(w.dir);
  if (w.kind == kDirectory && rmdir(w.target.c_str()) == 0) {
    w.target = w.dir + "/DIR.CFG";  // a new file takes the name as given
    w.mode = 0644;
  }
  if (fs::is_regular_file(w.target)) {
    w.mode |= 0200;
    chmod(w.target.c_str(), w.mode);
  }
  w.reasons.clear();
}

// Another program writes the file (longer each time, so that its size tells
// even where the clock is coarse).
void WriteFromOutside() {
  if (!fs::is_directory(w.dir) || fs::is_directory(w.target)) return;
  const bool isNew = !fs::exists(w.target);
  const std::string bytes = w.old + "theirs\r\n";
  SetFileLimit(RLIM_INFINITY);
  FILE* f = std::fopen(w.target.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  if (w.cause == kFullDisk && !w.mended) SetFileLimit(kFullDiskBytes);
  if (!f) return;
  if (isNew) chmod(w.target.c_str(), w.mode = 0644);
  w.inode = InodeOf(w.target);
  w.old = bytes;
  w.changed = true;
}

// The text in a red window (white on red), where no value typed or read
// can stand: values are drawn white or light green on blue or black.
bool Shows(const pc::Snapshot& s, std::string_view text) {
  for (int r = 1; r <= s.rows; ++r) {
    const std::string row = s.Text(r);
    for (size_t at = row.find(text); at != std::string::npos; at = row.find(text, at + 1))
      if (s.Attr(r, static_cast<int>(at) + 1) == 0x4F) return true;
  }
  return false;
}

void AtWait(const pc::HeadlessState& state, const pc::Snapshot& s) {
  if (Shows(s, "DOES NOT exist")) w.announcedNew = true;
  if (Shows(s, "It cannot be saved as named:")) w.toldAtStart = true;
  if (Shows(s, "by another program since")) w.warned = true;
  if (Shows(s, "Aborting Edit and abandoning changes!")) w.abandoned = true;
  // A failed save's window, when it opens: its reason must be one of the
  // causes in the way at that moment.
  const bool failure = Shows(s, "[ Not saved! ]");
  if (failure && !w.failureShown) {
    std::string row = s.Text(10, 6, 68);  // the window's first row: "Cannot save NAME: why"
    while (!row.empty() && row.back() == ' ') row.pop_back();
    bool known = false;
    for (const std::string& reason : w.reasons)
      known = known || (row.size() >= reason.size() && row.substr(row.size() - reason.size()) == reason);
    fuzz::Check(known, "a failed save names a cause that was in its way", row);
  }
  w.failureShown = failure;
  fuzz::AtWait(state);
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  if (at != text.size()) lines.push_back(text.substr(at));
  return lines;
}

// Makes the run's files; the bytes left are the keys.
void MakeWorld(fuzz::Bytes& in) {
  const std::string run = fuzz::ScratchDir() + "/run";
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(run, ec))
    if (e.is_directory(ec)) chmod(e.path().c_str(), 0755);
  chmod(run.c_str(), 0755);
  fs::remove_all(run, ec);
  fs::create_directory(run);
  if (chdir(run.c_str()) != 0) fuzz::Broken("cannot enter the run directory");

  w = World{};
  w.asRoot = geteuid() == 0;
  w.kind = static_cast<Kind>(in.Next() % kKinds);
  w.mode = kModes[in.Next() % std::size(kModes)];
  w.cause = static_cast<Cause>(in.Next() % kCauses);
  const char* end = kEnds[in.Next() % std::size(kEnds)];
  std::string content;
  for (int k = in.Next() % 14; k > 0; --k) content += in.Take(in.Next() % 24) + end;

  w.dir = run;
  switch (w.kind) {
    case kNew: w.arg = "new.cfg"; w.target = run + "/NEW.CFG"; break;
    case kExisting: w.arg = "stats.cfg"; w.target = run + "/stats.cfg"; break;
    case kDotNamed: w.arg = ".stats.cfg"; w.target = run + "/.stats.cfg"; break;
    case kLinked:
      w.arg = "link.cfg";
      w.dir = run + "/data";
      w.target = w.dir + "/real.cfg";
      fs::create_directory(w.dir);
      fs::create_symlink("data/real.cfg", run + "/link.cfg");
      break;
    case kDirectory:
      w.arg = "dir.cfg";
      w.target = run + "/dir.cfg";
      fs::create_directory(w.target);
      w.reasons.insert("it is a directory");
      break;
    case kMissingDir:
      w.arg = "gone/new.cfg";
      w.dir = run + "/gone";
      w.target = w.dir + "/NEW.CFG";
      w.reasons.insert("no such directory");
      break;
    default: break;
  }
  if (w.kind == kExisting || w.kind == kDotNamed || w.kind == kLinked) {
    fuzz::WriteScratchFile(w.target.substr(fuzz::ScratchDir().size() + 1), content);
    chmod(w.target.c_str(), w.mode);
    w.existed = true;
    w.old = content;
    w.inode = InodeOf(w.target);
    if (!w.asRoot && (w.mode & 0200) == 0) w.reasons.insert("the file is read-only");
  }
  if (!w.existed) w.mode = 0644;  // what a new file gets under the umask below
  if (w.cause == kReadOnlyDir && fs::is_directory(w.dir)) {
    chmod(w.dir.c_str(), 0555);
    if (!w.asRoot) w.reasons.insert("permission denied");
  }
  if (w.cause == kFullDisk) w.reasons.insert("file too large");
}

void CheckOutcome(int code) {
  fuzz::Check(code == 0 || code == pc::kScriptExhausted, "no run-time error", std::to_string(code));
  fuzz::Check(!(w.existed && w.announcedNew), "an existing file is not announced as new");
  const bool blocked = w.kind == kDirectory || w.kind == kMissingDir ||
                       (w.kind == kNew && w.cause == kReadOnlyDir && !w.asRoot);
  if (blocked) fuzz::Check(w.toldAtStart, "told at start what stands in the way");

  // Nothing left beside the file, wherever the save wrote.
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(fuzz::ScratchDir() + "/run", ec)) {
    const std::string name = e.path().filename();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".$$$")
      fuzz::Broken("a temporary file was left", name);
  }

  // A save puts a new file in place: a new inode.
  const ino_t inode = InodeOf(w.target);
  const std::string now = inode ? fuzz::ReadHostFile(w.target) : "";
  if (inode == w.inode) {
    fuzz::Check(now == w.old, "the file as it was when nothing was saved");
    if (code == 0) fuzz::Check(w.abandoned, "a run that saved nothing said so");
  } else {
    // A whole save of the values on the form.
    const std::vector<std::string> lines = CrLfLines(now);
    fuzz::Check(lines.size() == static_cast<size_t>(kConfigFileLines) && now.size() >= 2 &&
                    now.substr(now.size() - 2) == "\r\n",
                "a whole file written", std::to_string(lines.size()) + " lines");
    for (int k = 1; k <= kSettingCount; ++k)
      fuzz::Check(lines[static_cast<size_t>(k - 1)] == SaveLines[static_cast<size_t>(k)],
                  "the values on the form written", std::to_string(k));
    for (int k = 1; k <= 10; ++k)
      fuzz::Check(SaveLines[static_cast<size_t>(k)] == ConfigLines[static_cast<size_t>(k)],
                  "settings 1-10 as on the form", std::to_string(k));
    fuzz::Check(code == 0, "a saved run ends normally", std::to_string(code));
    struct stat st;
    fuzz::Check(stat(w.target.c_str(), &st) == 0 && (st.st_mode & 07777) == w.mode,
                "the permissions kept", std::to_string(st.st_mode & 07777));
    if (w.changed) fuzz::Check(w.warned, "a save over another program's version was asked about");
  }
  if (w.kind == kLinked)
    fuzz::Check(fs::is_symlink(fuzz::ScratchDir() + "/run/link.cfg"), "the link stays a link");

}

}  // namespace

// Permissions stop an ordinary user only: as root, each run takes the
// effective IDs of nobody (and gives them back after), on files of its own.
bool g_root = false;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  signal(SIGXFSZ, SIG_IGN);  // a write past the file-size limit fails instead
  umask(022);
  g_root = geteuid() == 0;
  if (g_root && chown(fuzz::ScratchDir().c_str(), 65534, 65534) != 0)
    fuzz::Broken("cannot give the scratch directory away");
  fuzz::ScratchDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_root && (setegid(65534) != 0 || seteuid(65534) != 0)) fuzz::Broken("cannot become nobody");
  fuzz::Bytes in(data, size);
  MakeWorld(in);
  auto s = std::make_shared<pc::HeadlessState>();
  while (!in.Empty()) {
    switch (in.Next() % 16) {
      case 14: s->Then(Mend); break;
      case 15: s->Then(WriteFromOutside); break;
      default: fuzz::AddEvent(*s, in); break;
    }
  }
  s->Ext(59).Ext(59).Esc().Type("k");
  s->onWait = [state = s.get()](const pc::Snapshot& snap) { AtWait(*state, snap); };
  EditorResetState();
  if (w.cause == kFullDisk) SetFileLimit(kFullDiskBytes);
  const int code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), {w.arg}, EditorMain);
  SetFileLimit(RLIM_INFINITY);
  s->onWait = nullptr;
  CheckOutcome(code);
  if (chdir(fuzz::ScratchDir().c_str()) != 0) fuzz::Broken("cannot leave the run directory");
  if (g_root && (seteuid(0) != 0 || setegid(0) != 0)) fuzz::Broken("cannot take root's IDs back");
  return 0;
}
