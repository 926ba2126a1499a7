// The in-process figures, on the headless screen: how fast the view loop
// runs a large bulletin, how long the first screen of a small and a large
// bulletin takes, and the file picker on a 2000-entry directory (time to the
// first shown list, time per key). bench/run reads its JSON output.
//
//   kro_bench [--bulletin=PATH] [--small=PATH] [--large=PATH] [--pickdir=DIR]
//             [benchmark flags]
// Files not given are generated in the temporary directory and removed.
//   kro_bench --view=PATH
// runs the view loop once over the bulletin (headless, to the end prompt and
// out) and prints "seconds=S mb_per_s=R" (a pipe, /dev/stdin, has no size:
// seconds only): bench/run times whole processes of it beside iconv.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "bench/bulletin.h"
#include "console/headless.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Inputs {
  std::string bulletin, small, large, pickDir;
  std::vector<std::string> generated;  // files and directories to remove
} g_in;

std::string TempName(const std::string& stem) {
  return (fs::temp_directory_path() / (stem + std::to_string(getpid() % 1000) + ".BBS")).string();
}

const std::string& Generated(std::string& path, const std::string& stem, size_t bytes,
                             bool pagingOff) {
  if (path.empty()) {
    path = TempName(stem);
    bench::WriteBulletin(path, bytes, pagingOff);
    g_in.generated.push_back(path);
  }
  return path;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// 1. The view loop over a bulletin with paging off, to the end prompt.
void ViewLoop(benchmark::State& state) {
  const std::string& path = Generated(g_in.bulletin, "KROV", 100u << 20, true);
  const auto bytes = static_cast<int64_t>(fs::file_size(path));
  for (auto _ : state) {
    auto s = std::make_shared<pc::HeadlessState>();
    s->Enter().Enter().Enter();  // end prompt, View Another "N", closing banner
    ViewerResetState();
    const int code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), {path}, ViewerMain);
    if (code != 0) state.SkipWithError("the viewer did not end with exit code 0");
  }
  state.SetBytesProcessed(bytes * state.iterations());
}

// 3. From the start of the run to its first wait (the first pause, or the
// end prompt of a file shorter than a screen).
void FirstScreen(benchmark::State& state, std::string* path, const char* stem, size_t bytes) {
  const std::string& file = Generated(*path, stem, bytes, false);
  for (auto _ : state) {
    auto s = std::make_shared<pc::HeadlessState>();
    Clock::time_point first{};
    s->onWait = [&first](const pc::Snapshot&) {
      if (first == Clock::time_point{}) first = Clock::now();
    };
    s->Key('S').Enter().Enter().Enter().Enter();
    ViewerResetState();
    const auto t0 = Clock::now();
    RunProgram(std::make_unique<pc::HeadlessBackend>(s), {file}, ViewerMain);
    state.SetIterationTime(Seconds(t0, first));
  }
}

// 5. The file picker over a directory of 2000 bulletins.
const std::string& PickDir() {
  if (g_in.pickDir.empty()) {
    g_in.pickDir = (fs::temp_directory_path() / ("KROP" + std::to_string(getpid() % 1000))).string();
    fs::create_directories(g_in.pickDir);
    for (int i = 0; i < 2000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "B%04d.BBS", i);
      std::ofstream(fs::path(g_in.pickDir) / name) << "Hello\r\n";
    }
    g_in.generated.push_back(g_in.pickDir);
  }
  return g_in.pickDir;
}

// Runs the picker with `keys` Down keys and Esc; the times of every wait.
std::vector<Clock::time_point> RunPicker(int keys, Clock::time_point& start) {
  auto s = std::make_shared<pc::HeadlessState>();
  std::vector<Clock::time_point> waits;
  waits.reserve(static_cast<size_t>(keys) + 4);
  s->onWait = [&waits](const pc::Snapshot&) { waits.push_back(Clock::now()); };
  for (int i = 0; i < keys; ++i) s->Ext(kScanDown);
  s->Esc();
  pc::BootHeadless(s);
  KitInit();
  const fs::path old = fs::current_path();
  fs::current_path(PickDir());
  start = Clock::now();
  PickFile("*.*", 11, 10, 12, MakeAttr(11, 1), MakeAttr(11, 1), 3, MakeAttr(8, 0), 6, 0,
           MakeAttr(15, 5));
  fs::current_path(old);
  s->onWait = nullptr;
  return waits;
}

void PickerFirstList(benchmark::State& state) {
  for (auto _ : state) {
    Clock::time_point start;
    auto waits = RunPicker(0, start);
    state.SetIterationTime(Seconds(start, waits.at(0)));
  }
}

void PickerKey(benchmark::State& state) {
  constexpr int kKeys = 1000;  // Down through the list: every key past the page scrolls
  for (auto _ : state) {
    Clock::time_point start;
    auto waits = RunPicker(kKeys, start);
    state.SetIterationTime(Seconds(waits.at(0), waits.at(kKeys)) / kKeys);
  }
}

}  // namespace

// One view of the file, timed from the start of the run to its end.
int ViewOnce(const std::string& path) {
  auto s = std::make_shared<pc::HeadlessState>();
  s->Enter().Enter().Enter();  // end prompt, View Another "N", closing banner
  ViewerResetState();
  const auto t0 = Clock::now();
  const int code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), {path}, ViewerMain);
  const double seconds = Seconds(t0, Clock::now());
  std::printf("seconds=%.6f", seconds);
  std::error_code ec;  // a pipe has no size to divide by
  if (fs::is_regular_file(path, ec))
    std::printf(" mb_per_s=%.1f", static_cast<double>(fs::file_size(path)) / (1 << 20) / seconds);
  std::printf("\n");
  return code;
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--view=", 7) == 0)
      return ViewOnce(argv[i] + 7);
  }
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    auto take = [&](const char* flag, std::string& into) {
      const size_t n = std::strlen(flag);
      if (std::strncmp(argv[i], flag, n) != 0) return false;
      into = argv[i] + n;
      return true;
    };
    if (i > 0 && (take("--bulletin=", g_in.bulletin) || take("--small=", g_in.small) ||
                  take("--large=", g_in.large) || take("--pickdir=", g_in.pickDir)))
      continue;
    rest.push_back(argv[i]);
  }
  int n = static_cast<int>(rest.size());
  benchmark::RegisterBenchmark("ViewLoop", ViewLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("FirstScreen/1KB", FirstScreen, &g_in.small, "KROS", 1024)
      ->UseManualTime()->Unit(benchmark::kMillisecond);
  if (!g_in.large.empty())  // the large one is made by bench/run: 1 GB takes a while to write
    benchmark::RegisterBenchmark("FirstScreen/1GB", FirstScreen, &g_in.large, "KROL", 0)
        ->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PickerFirstList", PickerFirstList)
      ->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PickerKey", PickerKey)
      ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& p : g_in.generated) fs::remove_all(p);
  return 0;
}
