// The whole program run in-process over the memory OS, and what it left.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <string>

#include "driver/program.h"
#include "output/os/os_memory.h"

namespace fuzz_os {

struct WholeRun {
  int status;
  std::string out, err, curves, plot;
  bool curves_made, plot_made;
};

inline WholeRun run_whole(const std::uint8_t* data, std::size_t size, const Machine& m, bool console) {
  set_machine(m);
  set_input(data, size, console);
  int code = setjmp(exit_jump);
  if (code == 0) tw::run_program();
  restore_fp();
  WholeRun r;
  r.status = code - 1;
  std::size_t n = 0;
  const char* p = out_bytes(&n);
  r.out.assign(p, n);
  p = err_bytes(&n);
  r.err.assign(p, n);
  p = file_bytes("TWOPHMAP.out", &n);
  r.curves_made = p != nullptr;
  if (p) r.curves.assign(p, n);
  p = file_bytes("TWOPHMAP.plp", &n);
  r.plot_made = p != nullptr;
  if (p) r.plot.assign(p, n);
  return r;
}

}  // namespace fuzz_os
