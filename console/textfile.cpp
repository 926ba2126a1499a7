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
#include "console/dosfiles.h"
#include "console/dosnames.h"
#include "console/runtime.h"

using namespace dosfs;

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr uint8_t kCR = 13, kLF = 10, kCtrlZ = 26;

// Run-time errors of files used the wrong way, as DOS programs have them.

// Closes the host file; a file being written is dropped with its new file.
void Discard(TextFile& file) {
  if (file.fd >= 0) close(file.fd);
  if (!file.tempPath.empty()) unlink(file.tempPath.c_str());
  file.fd = -1;
  file.writing = false;
  file.tempPath.clear();
  file.hostPath.clear();
  file.buffer.clear();
  file.buffer.shrink_to_fit();
  file.pos = file.len = 0;
  file.eof = false;
  file.lineBytes = file.lineCut = 0;
}

[[noreturn]] void Fail(TextFile& file, int code, std::string_view place) {
  Discard(file);
  RunError(code, place);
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
      Fail(file, kDiskReadError, "ReadTextLine");
    }
  }
}

// The bytes a line ends at: CR or Ctrl-Z by the DOS rules; LF too for files
// from other systems.
constexpr bytescan::StopSet kLineEnds{.bytes = {kCR, kCtrlZ}, .count = 2};
constexpr bytescan::StopSet kAnyLineEnds{.bytes = {kCR, kLF, kCtrlZ}, .count = 3};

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
  if (!file.holdFailures) Fail(file, kDiskWriteError, place);  // disk full, quota, I/O error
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

int TryOpenTextFile(TextFile& file, std::string_view name) {
  Discard(file);
  Located loc = Locate(name);
  if (loc.error) return loc.error;
  if (loc.last.empty()) return kAccessDenied;  // a directory
  if (HasWildcards(loc.last)) return kFileNotFound;
  std::string host;
  if (int err = ResolveName(loc.dir, loc.last, host)) return err;
  std::string path = JoinHost(loc.dir, host);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return DosErrorOf(errno);
  // Only files and pipes: a device could block or never end.
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return kAccessDenied;
  // Non-blocking, so a named pipe without a writer opens at once (and reads
  // as empty) instead of waiting for one.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return DosErrorOf(errno);
  if (fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))) {
    close(fd);
    return kAccessDenied;
  }
  // A pipe stays non-blocking: a read that would wait is a wait with the
  // keys live (Fill). A file on disk reads as usual.
  if (S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd = fd;
  file.name = std::string(name);
  file.hostPath = std::move(path);
  file.buffer.resize(kBufferSize);
  return kDosOk;
}

void OpenTextFile(TextFile& file, std::string_view name) {
  if (int err = TryOpenTextFile(file, name)) RunError(err, "OpenTextFile");
}

namespace {

bool NamesAnotherDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && name[0] != 'C' && name[0] != 'c';
}

// The host file a save under `name` writes: the existing file the name
// stands for, under its own host name (through a link, the file it leads
// to), or a new file of the name as given without its padding. Fails when
// there is nothing that could be written there.
FileFailure SaveTarget(std::string_view name, std::string& target) {
  Located loc = Locate(name);
  if (loc.error) return {loc.error, NamesAnotherDrive(name) ? "no such drive" : ReasonOfCode(loc.error)};
  if (loc.last.empty()) return {kAccessDenied, "it is a directory"};
  if (HasWildcards(loc.last)) return {kPathNotFound, "wildcards in the name"};
  std::string host;
  if (ResolveName(loc.dir, loc.last, host) == kDosOk) {
    target = JoinHost(loc.dir, host);
  } else {
    std::string given = TrimPadding(loc.last);
    if (given.empty()) return {kPathNotFound, "no file name"};
    target = JoinHost(loc.dir, given);
  }
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) return {};  // a new file
  if (S_ISLNK(st.st_mode)) {  // write the file the link leads to, keep the link
    char* real = realpath(target.c_str(), nullptr);
    if (!real) return {kAccessDenied, "a symbolic link that leads nowhere"};
    target = real;
    free(real);
    if (stat(target.c_str(), &st) != 0) return HostFailure(errno);
  }
  if (S_ISDIR(st.st_mode)) return {kAccessDenied, "it is a directory"};
  if (!S_ISREG(st.st_mode)) return {kAccessDenied, "not an ordinary file"};  // a device, a pipe
  // The effective user's rights, as the writes will meet them.
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return {kAccessDenied, errno == EROFS ? ReasonOfErrno(EROFS) : std::string("the file is read-only")};
  return {};
}

std::string DirectoryOf(const std::string& hostPath) {
  return hostPath.substr(0, hostPath.find_last_of('/') + 1);
}

}  // namespace

FileFailure TryCreateTextFile(TextFile& file, std::string_view name) {
  Discard(file);
  std::string target;
  if (FileFailure f = SaveTarget(name, target); f.code) return f;
  std::string dir = DirectoryOf(target);
  std::string base = target.substr(dir.size(), 200);
  std::string temp = dir + "." + base + ".XXXXXX.$$$";
  int fd = mkostemps(temp.data(), 4, O_CLOEXEC);  // mode 0600 until it is complete
  if (fd < 0) return HostFailure(errno);
  file.fd = fd;
  file.writing = true;
  file.holdFailures = true;
  file.heldCode = 0;
  file.heldReason.clear();
  file.name = std::string(name);
  file.hostPath = std::move(target);
  file.tempPath = std::move(temp);
  file.buffer.resize(kBufferSize);
  file.pos = file.len = 0;
  return {};
}

FileFailure CheckCreateTextFile(std::string_view name) {
  std::string target;
  if (FileFailure f = SaveTarget(name, target); f.code) return f;
  // The new file is made beside the old one: its directory must take it.
  if (faccessat(AT_FDCWD, DirectoryOf(target).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return HostFailure(errno);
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
  // The new file takes the old one's permissions and, where the host
  // allows it, its owner; a new name gets the usual permissions.
  struct stat old;
  if (stat(file.hostPath.c_str(), &old) == 0) {
    struct stat mine;
    if (fstat(file.fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
        fchown(file.fd, old.st_uid, old.st_gid) != 0) {
      // Only root may give a file away; the group may still be kept.
      int ignored = fchown(file.fd, static_cast<uid_t>(-1), old.st_gid);
      (void)ignored;
    }
    if (fchmod(file.fd, old.st_mode & 07777) != 0) return failed({kAccessDenied, ReasonOfErrno(errno)});
  } else if (fchmod(file.fd, 0666 & ~CurrentUmask()) != 0) {
    return failed({kAccessDenied, ReasonOfErrno(errno)});
  }
  if (fsync(file.fd) != 0) return failed({kDiskWriteError, ReasonOfErrno(errno)});
  int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0) return failed({kDiskWriteError, ReasonOfErrno(errno)});
  if (rename(file.tempPath.c_str(), file.hostPath.c_str()) != 0) {
    const int err = errno;
    int code = DosErrorOf(err);
    return failed({code == kDiskWriteError || code == kAccessDenied ? code : kDiskWriteError, ReasonOfErrno(err)});
  }
  file.tempPath.clear();
  int dfd = open(DirectoryOf(file.hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);  // the rename itself onto the disk, as far as the host lets us
    close(dfd);
  }
  Discard(file);
  return {};
}

void CloseTextFile(TextFile& file) {
  if (FileFailure f = TryCloseTextFile(file); f.code) RunError(f.code, "CloseTextFile");
}

namespace {

FileStamp StampOfStat(const struct stat& st) {
  FileStamp stamp;
  stamp.exists = S_ISREG(st.st_mode);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace

FileStamp StampOf(std::string_view name) {
  int error = 0;
  const std::string path = HostPathOf(name, error);
  struct stat st;
  if (error || path.empty() || stat(path.c_str(), &st) != 0) return {};
  return StampOfStat(st);
}

FileStamp StampOf(const TextFile& file) {
  struct stat st;
  if (file.fd < 0 || fstat(file.fd, &st) != 0) return {};
  return StampOfStat(st);
}
