// What the fuzz targets share: reading the input bytes as a stream of
// choices, turning bytes into scripted keys and mouse events for the
// headless screen, a private scratch directory, and the invariant check
// that stops the run with a message when a rule is broken.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <iterator>

#include "console/headless.h"
#include "console/runtime.h"

namespace fuzz {

// A broken invariant: say which and abort, so the fuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "invariant broken: %s%s%s\n", what, detail.empty() ? "" : ": ",
               detail.c_str());
  std::abort();
}

inline void Check(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) Broken(what, detail);
}

// The input as a stream: bytes are taken from the front; past the end every
// byte reads as `fallback`.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  size_t Left() const { return Empty() ? 0 : size_ - at_; }
  uint8_t Next(uint8_t fallback = 0) { return Empty() ? fallback : data_[at_++]; }
  // Up to `count` bytes as a string.
  std::string Take(size_t count) {
    size_t n = std::min(count, Left());
    std::string out(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return out;
  }
  std::string Rest() { return Take(Left()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The keys the kit's loops act on, for inputs that pick "a known key".
inline constexpr KeyPair kKnownKeys[] = {
    {13, 0},  {27, 0},  {8, 0},   {0, 75},  {0, 77},  {0, 82},  {0, 83},  {0, 115},
    {0, 116}, {0, 71},  {0, 79},  {0, 72},  {0, 80},  {0, 73},  {0, 81},  {0, 59},
    {'C', 0}, {'S', 0}, {'y', 0}, {'Y', 0}, {'n', 0}, {' ', 0}, {'5', 0}, {'.', 0},
};

// One scripted event from the next bytes: a typed character, an extended
// key, a known key, a mouse move (0-based cell) or a button state.
inline void AddEvent(pc::HeadlessState& s, Bytes& in, int rows = 25) {
  const uint8_t kind = in.Next();
  switch (kind % 8) {
    case 0:
    case 1: s.Key(in.Next(), 0); break;
    case 2: s.Ext(in.Next()); break;
    case 3:
    case 4: {
      const KeyPair& k = kKnownKeys[in.Next() % std::size(kKnownKeys)];
      s.Key(k.Char, k.Scan);
      break;
    }
    case 5: {
      int row = in.Next() % rows, column = in.Next() % 80;
      s.MouseAt(row, column);
      break;
    }
    case 6: s.Buttons(in.Next() % 4); break;
    default: s.Key(static_cast<uint8_t>(' ' + in.Next() % 95), 0); break;
  }
}

// The viewer targets' headless screen from their first input byte (colour or
// mono, 50, 43 or 25 rows of the 8x8 font, a mouse or none) and the answers
// typed at its waits.
inline std::shared_ptr<pc::HeadlessState> ViewerScreen(uint8_t flags, const std::string& answers) {
  auto s = std::make_shared<pc::HeadlessState>();
  s->colour = (flags & 2) == 0;
  s->rows8x8 = (flags & 12) == 4 ? 43 : (flags & 12) == 8 ? 25 : 50;
  s->mouse = (flags & 16) != 0;
  Bytes keys(reinterpret_cast<const uint8_t*>(answers.data()), answers.size());
  while (!keys.Empty()) AddEvent(*s, keys);
  return s;
}

// Called at every wait. A pressed button goes up at the next wait (the
// pause after the click), as a real user's does within the click delay: a
// script would otherwise hold it down for ever, and a held button repeats
// Enter without reading any more input. A run still going after ten
// minutes of virtual time or 3000 waits is ended.
inline void AtWait(const pc::HeadlessState& s) {
  if (pc::M().mouseButtons != 0) pc::MouseSetButtons(0);
  if (s.now > 600000 || s.waits > 3000) EndProgram(pc::kScriptExhausted);
}

// A directory of this process's own, made the current directory.
inline const std::string& ScratchDir() {
  static char removeAtExit[64] = "";  // outlives the string, for the exit handler
  static const std::string dir = [] {
    // In memory where the host has it: saves flush to disk.
    std::string name = access("/dev/shm", W_OK) == 0 ? "/dev/shm/kitfuzzXXXXXX" : "/tmp/kitfuzzXXXXXX";
    if (!mkdtemp(name.data())) Broken("no scratch directory");
    if (chdir(name.c_str()) != 0) Broken("cannot enter the scratch directory");
    std::snprintf(removeAtExit, sizeof removeAtExit, "%s", name.c_str());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return name;
  }();
  return dir;
}

// Writes `bytes` to `name` in the scratch directory; the host path.
inline std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
  std::string path = ScratchDir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Broken("cannot write a scratch file", path);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    Broken("short write of a scratch file", path);
  std::fclose(f);
  return path;
}

inline std::string ReadHostFile(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
  std::fclose(f);
  return out;
}

}  // namespace fuzz
