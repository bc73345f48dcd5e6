// The floating-point traps held over a stretch of code: what it raises can
// be read from the flags, and the traps come back on with no flag left over
// to fire later, nor to be found by the next read of the flags. The
// program's own status (the soft mode) is held the same way: the stretch
// starts with none, and what it raised is gone at its end.
#pragma once

#include "fpenv/fpenv.h"

// MinGW's feholdexcept and fesetenv only see the x87 unit: the SSE unit,
// where doubles are computed, would keep its traps on and its flags. Its
// control and status register is held here beside them.
#if !TW_FP_SOFT && defined(__MINGW32__) && (defined(__x86_64__) || defined(__i386__))
#define TW_HOLD_SSE 1
#else
#define TW_HOLD_SSE 0
#endif

namespace tw {

struct TrapHold {
#if TW_FP_SOFT
  unsigned saved_soft;
#else
  std::fenv_t saved;
#endif
#if TW_HOLD_SSE
  unsigned saved_sse;
#endif
  TrapHold() {
#if TW_FP_SOFT
    saved_soft = fp::g_soft_first;
    fp::g_soft_first = 0;
#else
    std::feholdexcept(&saved);
#endif
#if TW_HOLD_SSE
    saved_sse = fp::sse::get();
    fp::sse::set((saved_sse | fp::sse::kAllMasked) & ~fp::sse::kFlags);  // every exception masked, no flag
#endif
  }
  ~TrapHold() {
#if TW_FP_SOFT
    fp::g_soft_first = saved_soft;
#else
    std::fesetenv(&saved);
#endif
#if TW_HOLD_SSE
    fp::sse::set(saved_sse);
#endif
  }
  TrapHold(const TrapHold&) = delete;
  TrapHold& operator=(const TrapHold&) = delete;
  // What the stretch raised so far, as fp::kInvalid, kDivByZero and
  // kOverflow: the processor's flags, or in the soft mode the first flag of
  // our own arithmetic.
  unsigned flags() const {
#if TW_FP_SOFT
    return fp::g_soft_first;
#else
    return fp::library_flags();
#endif
  }
};

}  // namespace tw
