// Text files: reading lines through a buffer by the DOS rules (or with any
// line end, for files from other systems), a pipe as its bytes arrive with
// the keys live meanwhile, and writing a file in full beside
// its name before it replaces the old one, so a save that fails leaves the
// previous file as it was and can say why in words.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "console/bytescan.h"
#include "console/console.h"
#include "console/dos/dosfiles.h"
#include "console/dos/dosnames.h"
#include "console/runtime.h"

using namespace dosfs;

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr uint8_t kCR = 13, kLF = 10, kCtrlZ = 26;

// Run-time errors of files used the wrong way, as DOS programs have them.

// Closes the host file; a file being written is dropped with its new file.
void Discard(TextFile& file) {
  if (file.writing) {
    hostfile::CloseReplacement(file.replacing);  // the new file goes with its descriptor
  } else if (file.fd >= 0) {
    close(file.fd);
  }
  file.fd = -1;
  file.writing = false;
  file.tempPath.clear();
  file.hostPath.clear();
  file.buffer.clear();
  file.buffer.shrink_to_fit();
  file.pos = file.len = 0;
  file.eof = false;
  file.lineBytes = file.lineCut = 0;
  file.replaces = {};
  file.keepsOwner = false;
}

// A run-time error of a host operation on the file that failed with err.
[[noreturn]] void Fail(TextFile& file, int code, std::string_view place, int err) {
  const std::string host = file.hostPath;
  Discard(file);
  RunError(code, place, host, std::strerror(err));
}

// Refills an empty read buffer; false at the end of the file. A pipe with
// nothing in it yet (only pipes are read without blocking) is waited for
// with the keys live, the lines so far on the screen; a file on disk never
// comes here.
bool Fill(TextFile& file) {
  if (file.pos < file.len) return true;
  if (file.eof) return false;
  file.pos = file.len = 0;
  for (;;) {
    ssize_t n = read(file.fd, file.buffer.data(), file.buffer.size());
    if (n > 0) {
      file.len = static_cast<size_t>(n);
      return true;
    }
    if (n == 0) {
      file.eof = true;
      return false;
    }
    if (errno == EAGAIN) {
      WaitForClockOrFile(kNoDeadline, file.fd);
    } else if (errno != EINTR) {
      Fail(file, kDiskReadError, "ReadTextLine", errno);
    }
  }
}

// The bytes a line ends at: CR or Ctrl-Z by the DOS rules; LF too for files
// from other systems.
constexpr bytescan::StopSet kLineEnds{.bytes = {kCR, kCtrlZ}, .count = 2};
constexpr bytescan::StopSet kAnyLineEnds{.bytes = {kCR, kLF, kCtrlZ}, .count = 3};
// The bytes a line of a stream ends at: LF (a CR right before it is part of
// the line end) or Ctrl-Z.
constexpr bytescan::StopSet kFeedLineEnds{.bytes = {kLF, kCtrlZ}, .count = 2};

void CheckReading(TextFile& file, std::string_view place) {
  if (file.fd < 0) RunError(kFileNotOpen, place);
  if (file.writing) RunError(kNotOpenForInput, place);
}

void CheckWriting(TextFile& file, std::string_view place) {
  if (file.fd < 0) RunError(kFileNotOpen, place);
  if (!file.writing) RunError(kNotOpenForOutput, place);
}

// Plain words for a host error met while saving.
std::string ReasonOfErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return "no such directory";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "read-only file system";
    case EISDIR: return "it is a directory";
    case ENOSPC: return "disk full";
    case EDQUOT: return "disk quota exceeded";
    case EFBIG: return "file too large";
    case ENAMETOOLONG: return "name too long";
    case ELOOP: return "too many symbolic links";
    case EMFILE:
    case ENFILE: return "too many open files";
    case EIO: return "input/output error";
    case ETXTBSY: return "file busy";
    default: return "host error " + std::to_string(err);
  }
}

// Plain words for a DOS code where no host error says more.
std::string ReasonOfCode(int code) {
  switch (code) {
    case kFileNotFound: return "no such file";
    case kPathNotFound: return "no such directory";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "permission denied";
    case kDiskWriteError: return "write error";
    default: return "DOS error " + std::to_string(code);
  }
}

FileFailure HostFailure(int err) { return {DosErrorOf(err), ReasonOfErrno(err)}; }

// A failed write: held for TryCloseTextFile, or the run-time error.
void WriteFailed(TextFile& file, int err, std::string_view place) {
  if (!file.holdFailures) Fail(file, kDiskWriteError, place, err);  // disk full, quota, I/O error
  if (file.heldCode == 0) {
    file.heldCode = kDiskWriteError;
    file.heldReason = ReasonOfErrno(err);
  }
  file.len = 0;
}

void Flush(TextFile& file, std::string_view place) {
  size_t done = 0;
  while (done < file.len && file.heldCode == 0) {
    ssize_t n = write(file.fd, file.buffer.data() + done, file.len - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      WriteFailed(file, n < 0 ? errno : ENOSPC, place);
    }
  }
  file.len = 0;
}

mode_t CurrentUmask() {
  mode_t m = umask(0);
  umask(m);
  return m;
}

}  // namespace

TextFile::~TextFile() { Discard(*this); }

namespace {

// What opening a file for reading met: the DOS code, and for a failure the
// host file (the name as given, where it leads to none) and why, in the
// host's words.
struct OpenFailure {
  int code = kDosOk;
  std::string file, reason;
};

OpenFailure NoHostFile(int code, std::string_view name) {
  // A missing file or directory on the way, a wildcard: the host's words
  // for "no such file"; refused by the DOS rules otherwise.
  const int err = code == kFileNotFound || code == kPathNotFound ? ENOENT
                  : code == kTooManyOpenFiles                   ? EMFILE
                                                                : EACCES;
  return {code, std::string(name), std::strerror(err)};
}

OpenFailure OpenForReading(TextFile& file, std::string_view name) {
  Discard(file);
  Located loc = Locate(name);
  if (loc.error) return NoHostFile(loc.error, name);
  if (loc.last.empty()) return {kAccessDenied, std::string(name), std::strerror(EISDIR)};
  if (HasWildcards(loc.last)) return NoHostFile(kFileNotFound, name);
  std::string host;
  if (int err = ResolveName(loc.dir, loc.last, host)) return NoHostFile(err, JoinHost(loc.dir, loc.last));
  std::string path = JoinHost(loc.dir, host);
  auto hostFailure = [&path](int err) { return OpenFailure{DosErrorOf(err), path, std::strerror(err)}; };
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return hostFailure(errno);
  // Only files and pipes: a device could block or never end.
  if (S_ISDIR(st.st_mode)) return {kAccessDenied, path, std::strerror(EISDIR)};
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return {kAccessDenied, path, "not a file or a pipe"};
  // Non-blocking, so a named pipe without a writer opens at once (and reads
  // as empty) instead of waiting for one.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return hostFailure(errno);
  if (fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))) {
    close(fd);
    return {kAccessDenied, path, "not a file or a pipe"};
  }
  // A pipe stays non-blocking: a read that would wait is a wait with the
  // keys live (Fill). A file on disk reads as usual.
  if (S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd = fd;
  file.name = std::string(name);
  file.hostPath = std::move(path);
  file.buffer.resize(kBufferSize);
  return {};
}

}  // namespace

int TryOpenTextFile(TextFile& file, std::string_view name) { return OpenForReading(file, name).code; }

void OpenTextFile(TextFile& file, std::string_view name) {
  if (OpenFailure f = OpenForReading(file, name); f.code) RunError(f.code, "OpenTextFile", f.file, f.reason);
}

namespace {

bool NamesAnotherDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && name[0] != 'C' && name[0] != 'c';
}

std::string DirectoryOf(const std::string& hostPath) {
  return hostPath.substr(0, hostPath.find_last_of('/') + 1);
}

// Where a save writes: the host directory, the entry in it that the new
// file replaces, and what the entry holds now.
struct SavePlace {
  std::string dir, entry;
  hostfile::EntryState holds;
  std::string Path() const { return JoinHost(dir, entry); }
};

// The entry the name stands for, found as files are opened (any case, an
// alias, the padding dropped), or a new one of the name as given.
FileFailure NamedEntry(std::string_view name, SavePlace& place) {
  Located loc = Locate(name);
  if (loc.error) return {loc.error, NamesAnotherDrive(name) ? "no such drive" : ReasonOfCode(loc.error)};
  if (loc.last.empty()) return {kAccessDenied, "it is a directory"};
  if (HasWildcards(loc.last)) return {kPathNotFound, "wildcards in the name"};
  std::string host;
  if (ResolveName(loc.dir, loc.last, host) != kDosOk) {
    host = TrimPadding(loc.last);
    if (host.empty()) return {kPathNotFound, "no file name"};
  }
  place.dir = loc.dir;
  place.entry = host;
  return {};
}

// The file a link at `path` leads to, split into its directory and entry.
FileFailure LinkEnd(const std::string& path, SavePlace& place) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return {kAccessDenied, "a symbolic link that leads nowhere"};
  const std::string end = real;
  free(real);
  place.dir = DirectoryOf(end);
  place.entry = end.substr(place.dir.size());
  return {};
}

// Whether the new file can take the place of what the entry holds. A link
// is replaced itself (only a save decided on a stamp meets one: the name
// was no link when read); what it leads to is never looked at.
FileFailure CheckPlace(const SavePlace& place) {
  const hostfile::EntryState& h = place.holds;
  if (!h.present || h.link) return {};
  struct stat st;
  if (lstat(place.Path().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {kAccessDenied, "it is a directory"};
  if (!h.regular) return {kAccessDenied, "not an ordinary file"};  // a device, a pipe
  // The effective user's rights, as the writes will meet them.
  if (faccessat(AT_FDCWD, place.Path().c_str(), W_OK, AT_EACCESS) != 0)
    return {kAccessDenied, errno == EROFS ? ReasonOfErrno(EROFS) : std::string("the file is read-only")};
  return {};
}

// The place of a save of `name`. Without a stamp the file the name leads to
// now, through its link if it is one (the link stays a link). With the
// stamp of the file as it was read: through a link only as the name was
// then, to the file it led to then.
FileFailure PlaceOfSave(std::string_view name, const FileStamp* read, SavePlace& place) {
  if (read && read->isLink) {
    if (!read->exists) return {kAccessDenied, "a symbolic link that leads nowhere"};
    place.dir = DirectoryOf(read->leadsTo);
    place.entry = read->leadsTo.substr(place.dir.size());
  } else {
    if (FileFailure f = NamedEntry(name, place); f.code) return f;
    if (!read && hostfile::EntryStateOf(place.Path()).link) {
      if (FileFailure f = LinkEnd(place.Path(), place); f.code) return f;
    }
  }
  struct stat st;
  if (lstat(place.Path().c_str(), &st) != 0 && errno != ENOENT) return HostFailure(errno);  // a shut directory
  place.holds = hostfile::EntryStateOf(place.Path());
  return CheckPlace(place);
}

// What the stamp of a name says its file is, as an entry holding it.
hostfile::EntryState FileOfStamp(const FileStamp& s) {
  hostfile::EntryState e;
  e.present = e.regular = s.exists;
  if (!s.exists) return e;
  e.device = s.device;
  e.inode = s.inode;
  e.size = s.size;
  e.modifiedNs = s.modifiedNs;
  return e;
}

// The entry of a save decided on stamps must still hold what the user saw.
bool StillAsChecked(const SavePlace& place, const FileStamp& read, const FileStamp& checked) {
  if (!read.isLink) return place.holds == checked.entry;
  // Through the link as it was read: while the name still leads there, the
  // file at its end is the one checked; a link changed since was shown to
  // the user, who chose to save to the file it led to before.
  if (checked.isLink && checked.leadsTo == read.leadsTo) return place.holds == FileOfStamp(checked);
  return true;
}

FileFailure Begin(TextFile& file, std::string_view name, const SavePlace& place, const FileStamp* read) {
  Discard(file);
  if (int err = hostfile::BeginReplacement(file.replacing, place.dir, place.entry, ".$$$"))
    return HostFailure(err);
  file.fd = file.replacing.fd;
  file.writing = true;
  file.holdFailures = true;
  file.heldCode = 0;
  file.heldReason.clear();
  file.name = std::string(name);
  file.hostPath = place.Path();
  file.tempPath = file.replacing.TempPath();
  file.replaces = place.holds;
  // The new file takes the old one's permissions and, where the host allows
  // it, its owner: the file at the place, or, where a link now stands in
  // its way, the file as it was read.
  struct stat old;
  file.keepsOwner = false;
  if (place.holds.regular && lstat(file.hostPath.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    file.keepsOwner = true;
    file.owner = old.st_uid;
    file.group = old.st_gid;
    file.mode = old.st_mode & 07777;
  } else if (read && read->exists) {
    file.keepsOwner = true;
    file.owner = read->owner;
    file.group = read->group;
    file.mode = read->mode & 07777;
  }
  file.buffer.resize(kBufferSize);
  file.pos = file.len = 0;
  return {};
}

}  // namespace

FileFailure TryCreateTextFile(TextFile& file, std::string_view name) {
  Discard(file);
  SavePlace place;
  if (FileFailure f = PlaceOfSave(name, nullptr, place); f.code) return f;
  return Begin(file, name, place, nullptr);
}

FileFailure TryCreateTextFile(TextFile& file, std::string_view name, const FileStamp& read,
                              const FileStamp& checked) {
  Discard(file);
  SavePlace place;
  if (FileFailure f = PlaceOfSave(name, &read, place); f.code) return f;
  if (!StillAsChecked(place, read, checked))
    return {kAccessDenied, "changed by another program just now", true};
  return Begin(file, name, place, &read);
}

FileFailure CheckCreateTextFile(std::string_view name) {
  SavePlace place;
  if (FileFailure f = PlaceOfSave(name, nullptr, place); f.code) return f;
  // The new file is made beside the old one: its directory must take it.
  if (faccessat(AT_FDCWD, place.dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return HostFailure(errno);
  return {};
}

void CreateTextFile(TextFile& file, std::string_view name) {
  if (FileFailure f = TryCreateTextFile(file, name); f.code) RunError(f.code, "CreateTextFile");
  file.holdFailures = false;
}

std::string_view ReadTextLineView(TextFile& file, int max, std::string& spill) {
  CheckReading(file, "ReadTextLine");
  file.lineBytes = file.lineCut = 0;
  const size_t limit = max > 0 ? static_cast<size_t>(max) : 0;
  // Most lines lie in the buffer with their CR and LF: one scan, no copy.
  if (file.pos < file.len) {
    const uint8_t* from = file.buffer.data() + file.pos;
    const size_t run = bytescan::FirstStop<kLineEnds>(from, file.len - file.pos);
    if (file.pos + run + 2 <= file.len && from[run] == kCR && from[run + 1] == kLF) {
      const size_t kept = std::min(run, limit);
      file.lineCut = run - kept;
      file.lineBytes = run + 2;
      file.pos += run + 2;
      return {reinterpret_cast<const char*>(from), kept};
    }
  }
  spill.clear();
  // The characters up to CR or Ctrl-Z, at most `limit` kept: taken a buffer's
  // worth at a time.
  while (Fill(file)) {
    const uint8_t* from = file.buffer.data() + file.pos;
    const size_t run = bytescan::FirstStop<kLineEnds>(from, file.len - file.pos);
    const size_t kept = spill.size() < limit ? std::min(run, limit - spill.size()) : 0;
    spill.append(reinterpret_cast<const char*>(from), kept);
    file.lineCut += run - kept;
    file.lineBytes += run;
    file.pos += run;
    if (file.pos < file.len) break;  // stopped at the CR or Ctrl-Z
  }
  // Through the CR and one LF right after it; a Ctrl-Z stays.
  if (Fill(file) && file.buffer[file.pos] == kCR) {
    ++file.pos, ++file.lineBytes;
    if (Fill(file) && file.buffer[file.pos] == kLF) ++file.pos, ++file.lineBytes;
  }
  return spill;
}

std::string_view ReadStreamLineView(TextFile& file, size_t max, std::string& spill) {
  CheckReading(file, "ReadTextLine");
  file.lineBytes = file.lineCut = 0;
  // Most lines lie in the buffer with their LF: one scan, no copy.
  if (file.pos < file.len) {
    const uint8_t* from = file.buffer.data() + file.pos;
    const size_t run = bytescan::FirstStop<kFeedLineEnds>(from, file.len - file.pos);
    if (file.pos + run < file.len && from[run] == kLF) {
      const size_t text = run - (run > 0 && from[run - 1] == kCR ? 1 : 0);
      const size_t kept = std::min(text, max);
      file.lineCut = text - kept;
      file.lineBytes = run + 1;
      file.pos += run + 1;
      return {reinterpret_cast<const char*>(from), kept};
    }
  }
  spill.clear();
  // The characters up to LF or Ctrl-Z, one more than `max` kept (a CR that
  // may turn out to be the line end's) and the last one noted.
  size_t text = 0;
  uint8_t last = 0;
  while (Fill(file)) {
    const uint8_t* from = file.buffer.data() + file.pos;
    const size_t run = bytescan::FirstStop<kFeedLineEnds>(from, file.len - file.pos);
    const size_t room = max + 1 > spill.size() ? max + 1 - spill.size() : 0;
    spill.append(reinterpret_cast<const char*>(from), std::min(run, room));
    if (run > 0) last = from[run - 1];
    text += run;
    file.lineBytes += run;
    file.pos += run;
    if (file.pos < file.len) break;  // stopped at the LF or Ctrl-Z
  }
  if (Fill(file) && file.buffer[file.pos] == kLF) {
    ++file.pos, ++file.lineBytes;
    if (text > 0 && last == kCR) --text;  // the CR before it ends the line too
  }
  if (spill.size() > text) spill.resize(text);
  if (spill.size() > max) spill.resize(max);
  file.lineCut = text - spill.size();
  return spill;
}

void ReadTextLineInto(TextFile& file, int max, std::string& line) {
  const std::string_view view = ReadTextLineView(file, max, line);
  if (view.data() != line.data()) line.assign(view);  // keeps the storage: one copy
}

std::string ReadTextLine(TextFile& file, int max) {
  std::string line;
  ReadTextLineInto(file, max, line);
  return line;
}

bool TextFileAtEndSlow(TextFile& file) {
  CheckReading(file, "TextFileAtEnd");
  return !Fill(file) || file.buffer[file.pos] == kCtrlZ;
}

void WriteText(TextFile& file, std::string_view text) {
  CheckWriting(file, "WriteText");
  while (!text.empty() && file.heldCode == 0) {
    size_t room = file.buffer.size() - file.len;
    size_t n = std::min(room, text.size());
    std::copy(text.begin(), text.begin() + static_cast<long>(n), file.buffer.begin() + static_cast<long>(file.len));
    file.len += n;
    text.remove_prefix(n);
    if (file.len == file.buffer.size()) Flush(file, "WriteText");
  }
}

void WriteTextLine(TextFile& file, std::string_view text) {
  WriteText(file, text);
  WriteText(file, "\r\n");
}

void ResetTextFile(TextFile& file) {
  Discard(file);
  file.name.clear();
}

std::string ReadTextLineAnyEnd(TextFile& file, int max) {
  CheckReading(file, "ReadTextLine");
  std::string line;
  const size_t limit = max > 0 ? static_cast<size_t>(max) : 0;
  // The characters up to CR, LF or Ctrl-Z, at most `limit` kept.
  while (Fill(file)) {
    const uint8_t* from = file.buffer.data() + file.pos;
    const size_t run = bytescan::FirstStop<kAnyLineEnds>(from, file.len - file.pos);
    if (line.size() < limit)
      line.append(reinterpret_cast<const char*>(from), std::min(run, limit - line.size()));
    file.pos += run;
    if (file.pos < file.len) break;  // stopped at the line end or Ctrl-Z
  }
  // Through an LF alone, or a CR and one LF right after it; a Ctrl-Z stays.
  if (!Fill(file)) return line;
  if (file.buffer[file.pos] == kLF) {
    ++file.pos;
  } else if (file.buffer[file.pos] == kCR) {
    ++file.pos;
    if (Fill(file) && file.buffer[file.pos] == kLF) ++file.pos;
  }
  return line;
}

FileFailure TryCloseTextFile(TextFile& file) {
  constexpr std::string_view place = "CloseTextFile";
  if (file.fd < 0 || !file.writing) {
    Discard(file);
    return {};
  }
  file.holdFailures = true;  // every failure below comes back here
  auto failed = [&file](FileFailure f) {  // the new file goes, the old one stays
    Discard(file);
    return f;
  };
  Flush(file, place);
  if (file.heldCode) return failed({file.heldCode, file.heldReason});
  if (file.keepsOwner) {
    struct stat mine;
    if (fstat(file.fd, &mine) == 0 && (mine.st_uid != file.owner || mine.st_gid != file.group) &&
        fchown(file.fd, file.owner, file.group) != 0) {
      // Only root may give a file away; the group may still be kept.
      int ignored = fchown(file.fd, static_cast<uid_t>(-1), file.group);
      (void)ignored;
    }
    if (fchmod(file.fd, file.mode) != 0) return failed({kAccessDenied, ReasonOfErrno(errno)});
  } else if (fchmod(file.fd, 0666 & ~CurrentUmask()) != 0) {  // a new name: the usual permissions
    return failed({kAccessDenied, ReasonOfErrno(errno)});
  }
  // Flushed to disk before it takes the old file's place; the descriptor
  // stays open (it holds the lock that marks a live save) until it has.
  if (fsync(file.fd) != 0) return failed({kDiskWriteError, ReasonOfErrno(errno)});
  switch (hostfile::CommitReplacement(file.replacing, file.replaces)) {
    case hostfile::Commit::kDone: break;
    case hostfile::Commit::kChanged: return failed({kAccessDenied, "changed by another program just now", true});
    case hostfile::Commit::kFailed: {
      const int err = errno;
      const int code = DosErrorOf(err);
      return failed({code == kDiskWriteError || code == kAccessDenied ? code : kDiskWriteError, ReasonOfErrno(err)});
    }
  }
  Discard(file);
  return {};
}

void CloseTextFile(TextFile& file) {
  if (FileFailure f = TryCloseTextFile(file); f.code) RunError(f.code, "CloseTextFile");
}

namespace {

void StampFile(const struct stat& st, FileStamp& stamp) {
  stamp.exists = S_ISREG(st.st_mode);
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  stamp.owner = st.st_uid;
  stamp.group = st.st_gid;
  stamp.mode = st.st_mode;
}

// The name's own entry, and where a link there leads.
void StampEntry(const std::string& path, FileStamp& stamp) {
  stamp.entry = hostfile::EntryStateOf(path);
  stamp.isLink = stamp.entry.link;
  if (!stamp.isLink) return;
  if (char* real = realpath(path.c_str(), nullptr)) {
    stamp.leadsTo = real;
    free(real);
    return;
  }
  std::string text(4096, '\0');
  const ssize_t n = readlink(path.c_str(), text.data(), text.size());
  stamp.leadsTo = n > 0 ? text.substr(0, static_cast<size_t>(n)) : std::string();
}

// The host path a stamp of `name` looks at: the entry a save would replace.
std::string StampPath(std::string_view name) {
  SavePlace place;
  if (NamedEntry(name, place).code) return {};
  return place.Path();
}

}  // namespace

FileStamp StampOf(std::string_view name) {
  FileStamp stamp;
  const std::string path = StampPath(name);
  if (path.empty()) return stamp;
  StampEntry(path, stamp);
  struct stat st;
  if (stat(path.c_str(), &st) == 0) StampFile(st, stamp);
  return stamp;
}

FileStamp StampOf(const TextFile& file) {
  FileStamp stamp;
  struct stat st;
  if (file.fd < 0 || fstat(file.fd, &st) != 0) return stamp;
  if (!file.hostPath.empty()) StampEntry(file.hostPath, stamp);
  StampFile(st, stamp);
  return stamp;
}
