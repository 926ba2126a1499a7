// Text files: reading lines by the DOS rules through a buffer, and writing a
// file in full beside its name before it replaces the old one, so a save
// that fails leaves the previous file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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
}

[[noreturn]] void Fail(TextFile& file, int code, std::string_view place) {
  Discard(file);
  RunError(code, place);
}

// Refills an empty read buffer; false at the end of the file.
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
    if (errno != EINTR) Fail(file, kDiskReadError, "ReadTextLine");
  }
}

void CheckReading(TextFile& file, std::string_view place) {
  if (file.fd < 0) RunError(kFileNotOpen, place);
  if (file.writing) RunError(kNotOpenForInput, place);
}

void CheckWriting(TextFile& file, std::string_view place) {
  if (file.fd < 0) RunError(kFileNotOpen, place);
  if (!file.writing) RunError(kNotOpenForOutput, place);
}

void Flush(TextFile& file, std::string_view place) {
  size_t done = 0;
  while (done < file.len) {
    ssize_t n = write(file.fd, file.buffer.data() + done, file.len - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      Fail(file, kDiskWriteError, place);  // disk full, quota, I/O error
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
  // Non-blocking, so a named pipe without a writer reads as empty instead
  // of waiting for one.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return DosErrorOf(errno);
  if (fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))) {
    close(fd);
    return kAccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd = fd;
  file.name = std::string(name);
  file.hostPath = std::move(path);
  file.buffer.resize(kBufferSize);
  return kDosOk;
}

void OpenTextFile(TextFile& file, std::string_view name) {
  if (int err = TryOpenTextFile(file, name)) RunError(err, "OpenTextFile");
}

void CreateTextFile(TextFile& file, std::string_view name) {
  constexpr std::string_view place = "CreateTextFile";
  Discard(file);
  Located loc = Locate(name);
  if (loc.error) RunError(loc.error, place);
  if (loc.last.empty()) RunError(kAccessDenied, place);  // a directory
  if (HasWildcards(loc.last)) RunError(kPathNotFound, place);
  // An existing file that the name stands for is replaced under its own
  // host name; a new file gets the name as given, without its padding.
  std::string host;
  std::string target;
  if (ResolveName(loc.dir, loc.last, host) == kDosOk) {
    target = JoinHost(loc.dir, host);
  } else {
    std::string given = TrimPadding(loc.last);
    if (given.empty()) RunError(kPathNotFound, place);
    target = JoinHost(loc.dir, given);
  }
  struct stat st;
  if (lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {  // write the file the link leads to, keep the link
      char* real = realpath(target.c_str(), nullptr);
      if (!real) RunError(kAccessDenied, place);
      target = real;
      free(real);
      if (stat(target.c_str(), &st) != 0) RunError(DosErrorOf(errno), place);
    }
    if (!S_ISREG(st.st_mode)) RunError(kAccessDenied, place);  // directory, device, pipe
    if (access(target.c_str(), W_OK) != 0) RunError(kAccessDenied, place);  // read-only
  }
  size_t slash = target.find_last_of('/');
  std::string dir = target.substr(0, slash + 1);
  std::string base = target.substr(slash + 1, 200);
  std::string temp = dir + "." + base + ".XXXXXX.$$$";
  int fd = mkostemps(temp.data(), 4, O_CLOEXEC);  // mode 0600 until it is complete
  if (fd < 0) RunError(DosErrorOf(errno), place);
  file.fd = fd;
  file.writing = true;
  file.name = std::string(name);
  file.hostPath = std::move(target);
  file.tempPath = std::move(temp);
  file.buffer.resize(kBufferSize);
  file.pos = file.len = 0;
}

std::string ReadTextLine(TextFile& file, int max) {
  CheckReading(file, "ReadTextLine");
  std::string line;
  const size_t limit = max > 0 ? static_cast<size_t>(max) : 0;
  // The characters up to CR or Ctrl-Z, at most `limit` kept: taken a buffer's
  // worth at a time.
  while (Fill(file)) {
    const char* from = reinterpret_cast<const char*>(file.buffer.data()) + file.pos;
    size_t run = file.len - file.pos;
    if (const void* cr = std::memchr(from, kCR, run)) run = static_cast<const char*>(cr) - from;
    if (const void* z = std::memchr(from, kCtrlZ, run)) run = static_cast<const char*>(z) - from;
    if (line.size() < limit) line.append(from, std::min(run, limit - line.size()));
    file.pos += run;
    if (file.pos < file.len) break;  // stopped at the CR or Ctrl-Z
  }
  // Through the CR and one LF right after it; a Ctrl-Z stays.
  if (Fill(file) && file.buffer[file.pos] == kCR) {
    ++file.pos;
    if (Fill(file) && file.buffer[file.pos] == kLF) ++file.pos;
  }
  return line;
}

bool TextFileAtEnd(TextFile& file) {
  CheckReading(file, "TextFileAtEnd");
  return !Fill(file) || file.buffer[file.pos] == kCtrlZ;
}

void WriteText(TextFile& file, std::string_view text) {
  CheckWriting(file, "WriteText");
  while (!text.empty()) {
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

void CloseTextFile(TextFile& file) {
  constexpr std::string_view place = "CloseTextFile";
  if (file.fd < 0) return;
  if (!file.writing) {
    Discard(file);
    return;
  }
  Flush(file, place);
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
    if (fchmod(file.fd, old.st_mode & 07777) != 0) Fail(file, kAccessDenied, place);
  } else if (fchmod(file.fd, 0666 & ~CurrentUmask()) != 0) {
    Fail(file, kAccessDenied, place);
  }
  if (fsync(file.fd) != 0) Fail(file, kDiskWriteError, place);
  int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0) Fail(file, kDiskWriteError, place);
  if (rename(file.tempPath.c_str(), file.hostPath.c_str()) != 0) {
    int code = DosErrorOf(errno);
    Fail(file, code == kDiskWriteError || code == kAccessDenied ? code : kDiskWriteError, place);
  }
  file.tempPath.clear();
  std::string dir = file.hostPath.substr(0, file.hostPath.find_last_of('/') + 1);
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);  // the rename itself onto the disk, as far as the host lets us
    close(dfd);
  }
  Discard(file);
}
