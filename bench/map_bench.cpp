// The whole map at 100 000 points per decade on both grids, written to a
// temp file by a child process, against a plain fwrite of the same bytes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/params.h"
#include "map/curves.h"
#include "report/failure.h"
#include "io/fileio.h"
#include "os/os.h"
#include "plotfiles/plotfiles.h"

namespace {

namespace fs = std::filesystem;

// This count is used for both grids. The child writes it over the default of 20 in values[4] and
// values[5].
constexpr double kPointsPerDecade = 100000.0;

// Made once at start-up, in the parent, before any child is forked.
const fs::path kDir = [] {
  // The parent's pid in the name keeps two benchmark processes running at once from sharing a
  // file. Every forked child inherits this path.
  fs::path d = fs::temp_directory_path() / ("twophmap-bench-" + std::to_string(getpid()));
  fs::create_directories(d);
  return d;
}();

const fs::path& work_dir() { return kDir; }

// In the child: the map as the program computes it, unit 6 only.
[[noreturn]] void child_map() {
  using namespace tw;
  // std::_Exit skips static destructors, so a child that fails here does not run Cleanup and
  // remove the parent's directory. Status 2 reaches the parent as a failed run.
  if (chdir(work_dir().c_str()) != 0) std::_Exit(2);
  os::init();
  state_reset();
  fileio_reset();
  failure_reset();
  os::enable_fp_traps(fail_trap);
  frame_push(nullptr, __FILE_NAME__, __LINE__);
  // These two writes must come after state_reset, which restores the default counts, and before
  // take_map, which derives the grid ratios from them.
  st.params.values[4] = kPointsPerDecade;
  st.params.values[5] = kPointsPerDecade;
  // Only the curve unit is opened. The menus, the ranges and the constants written by run_program
  // are left out, and the curves follow its order.
  unit_open(kCurveUnit, "TWOPHMAP.out");
  take_fluid(st.fluid, st.fq);
  take_map(st.params, st.grid);
  map_constants_g_ld_u0(st.fq, st.k);
  map_constants_shared(st.fq, st.k, st.mix);
  curve_E(st.grid, st.k, st.mix);
  curve_G(st.fq, st.grid, st.k, st.mix, st.gm);
  curve_F(st.grid, st.mix, st.gm);
  curve_H(st.fq, st.grid, st.k, st.mix, st.h);
  curve_J(st.grid, st.gm);
  unit_close(kCurveUnit);
  frame_pop();
  end_run(0);
}

void BM_MapFullDensity(benchmark::State& state) {
  const fs::path& dir = work_dir();
  long maxrss = 0;
  for (auto _ : state) {
    // A fresh child on every iteration gives each run its own state and its own peak resident set.
    pid_t pid = fork();
    if (pid == 0) child_map();
    int status = 0;
    rusage ru{};
    // wait4 returns the child's own usage. maxrss keeps the figure from the last iteration only.
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("map run failed");
    maxrss = ru.ru_maxrss;
  }
  std::error_code ec;
  // The error_code form keeps a missing file from throwing out of the benchmark.
  auto size = fs::file_size(dir / "TWOPHMAP.out", ec);
  state.counters["bytes"] = static_cast<double>(size);
  state.counters["peak_rss_kB"] = static_cast<double>(maxrss);
  state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}
BENCHMARK(BM_MapFullDensity)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes, one fwrite a record, for scale.
void BM_PlainFwriteSameBytes(benchmark::State& state) {
  // This reads the file that BM_MapFullDensity left, so that benchmark must have run earlier in
  // the same process.
  std::ifstream in(work_dir() / "TWOPHMAP.out", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  if (bytes.empty()) {
    state.SkipWithError("run BM_MapFullDensity first");
    return;
  }
  const std::string out = (work_dir() / "plain.out").string();
  for (auto _ : state) {
    FILE* f = std::fopen(out.c_str(), "wb");
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      std::size_t e = bytes.find('\n', pos);
      // Each write ends just after a newline, one record with its CR LF. For "ab\r\ncd", the first
      // write is 4 bytes and the second is the 2 bytes that have no newline.
      std::size_t n = (e == std::string::npos ? bytes.size() : e + 1) - pos;
      std::fwrite(bytes.data() + pos, 1, n, f);
      pos += n;
    }
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_PlainFwriteSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The destructor runs when the parent process exits and removes the directory with every file the
// benchmarks wrote.
struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(work_dir(), ec);
  }
} cleanup;

}  // namespace
