// The floating-point traps held over a stretch of code: what it raises can
// be read from the flags, and the traps come back on with no flag left over
// to fire later.
#pragma once

#include <cfenv>

namespace tw {

struct TrapHold {
  std::fenv_t saved;
  TrapHold() { std::feholdexcept(&saved); }
  ~TrapHold() { std::fesetenv(&saved); }
  TrapHold(const TrapHold&) = delete;
  TrapHold& operator=(const TrapHold&) = delete;
  int flags() const { return std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW); }
};

}  // namespace tw
