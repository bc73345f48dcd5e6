// The whole program run in-process over the memory OS, in the working
// directory, and what it left.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/program.h"
#include "os/os_memory.h"

namespace twrun {

using tw::os_memory::Call;
using tw::os_memory::Fault;

struct WholeRun {
  int status;
  std::string out, err, curves, plot;
  bool curves_made, plot_made;
};

inline const char kCurves[] = "TWOPHMAP.out";
inline const char kPlot[] = "TWOPHMAP.plp";
inline const char kOld[] = "OLD\r\n";

// A regular file's bytes; false when there is none.
inline bool slurp(const char* name, std::string* bytes) {
  bytes->clear();
  struct stat sb;
  if (::stat(name, &sb) != 0 || !S_ISREG(sb.st_mode)) return false;
  std::FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes->append(buf, n);
  std::fclose(f);
  return true;
}

inline void plant(const char* name, const char* bytes) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) return;
  std::fputs(bytes, f);
  std::fclose(f);
}

// Answers on standard input (a console both ways when console is set), the
// faults scripted, and the two files absent before the run or holding old
// records.
inline WholeRun run_whole(const std::uint8_t* data, std::size_t size, const std::vector<Fault>& faults,
                          bool console, bool old_files = false) {
  for (const char* name : {kCurves, kPlot}) {
    ::unlink(name);
    if (old_files) plant(name, kOld);
  }
  tw::os_memory::streams_in_memory(data, size, console, console);
  tw::os_memory::script(faults);
  WholeRun r;
  r.status = tw::os_memory::run([] { tw::run_program(); });
  r.out = tw::os_memory::out_bytes();
  r.err = tw::os_memory::err_bytes();
  r.curves_made = slurp(kCurves, &r.curves);
  r.plot_made = slurp(kPlot, &r.plot);
  return r;
}

}  // namespace twrun
