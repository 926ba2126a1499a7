// How fast a large bulletin with paging off goes through the viewer on the
// headless screen, and that memory stays flat while it does. Runs only when
// KRO_BENCH_MB gives the size of the generated bulletin in megabytes, or
// KRO_BENCH_FILE names a bulletin to use instead (kept afterwards).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console/headless.h"
#include "viewer/viewer.h"

namespace {

// The peak resident set of this process in KiB.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> value;
      return value;
    }
  }
  return 0;
}

TEST(Throughput, LargeBulletinWithPagingOff) {
  const char* mb = std::getenv("KRO_BENCH_MB");
  const char* given = std::getenv("KRO_BENCH_FILE");
  if (!mb && !given) GTEST_SKIP() << "set KRO_BENCH_MB or KRO_BENCH_FILE to run";
  const std::string path =
      given ? std::string(given)
            : (std::filesystem::temp_directory_path() /
               ("KROB" + std::to_string(getpid() % 10000) + ".BBS"))
                  .string();
  if (!given) {
    const size_t bytes = static_cast<size_t>(std::atol(mb)) << 20;
    // Plain text, brace colours, ANSI colours and a cursor move, CP437 art.
    const std::string lines[] = {
        "The quick brown fox jumps over the lazy dog while the modem sings along.",
        "{CE{G1 Yellow on blue {G0{C7 and back to grey, then {CAgreen{C7 for the files area",
        "\x1b[1;33mBright yellow\x1b[0m, \x1b[36mcyan\x1b[0m and \x1b[44;37m white on blue \x1b[0m text",
        "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb \xb0\xb1\xb2\xdb\xdb\xb2\xb1\xb0 \xda\xc4\xc4\xc4\xbf \x1b[2C\x1b[K",
    };
    std::ofstream out(path, std::ios::binary);
    std::string block = "{NS\r\n";
    while (block.size() < (1u << 20)) {
      for (const auto& l : lines) block += l + "\r\n";
    }
    for (size_t written = 0; written < bytes; written += block.size()) out << block;
  }
  const auto size = std::filesystem::file_size(path);

  auto s = std::make_shared<pc::HeadlessState>();
  s->Enter().Enter().Enter();  // end prompt, View Another "N", closing banner
  ViewerResetState();
  const long before = PeakKiB();
  const auto t0 = std::chrono::steady_clock::now();
  int code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), {path}, ViewerMain);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const long growth = PeakKiB() - before;
  if (!given) std::filesystem::remove(path);

  EXPECT_EQ(code, 0);
  const double mbs = static_cast<double>(size) / (1 << 20) / seconds;
  std::printf("%.1f MB in %.3f s: %.1f MB/s; peak memory grew by %ld KiB\n",
              static_cast<double>(size) / (1 << 20), seconds, mbs, growth);
  EXPECT_LT(growth, 8 * 1024);  // constant memory, whatever the size
}

}  // namespace
