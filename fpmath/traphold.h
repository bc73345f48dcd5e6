// The floating-point traps held over a stretch of code: what it raises can
// be read from the flags, and the traps come back on with no flag left over
// to fire later, nor to be found by the next read of the flags.
#pragma once

#include <cfenv>

// MinGW's feholdexcept and fesetenv only see the x87 unit: the SSE unit,
// where doubles are computed, would keep its traps on and its flags. Its
// control and status register is held here beside them.
#if defined(__MINGW32__) && (defined(__x86_64__) || defined(__i386__))
#define TW_HOLD_SSE 1
#else
#define TW_HOLD_SSE 0
#endif

namespace tw {

struct TrapHold {
  std::fenv_t saved;
#if TW_HOLD_SSE
  unsigned saved_sse;
  static unsigned sse() {
    unsigned v;
    __asm__ __volatile__("stmxcsr %0" : "=m"(v) : : "memory");
    return v;
  }
  static void set_sse(unsigned v) { __asm__ __volatile__("ldmxcsr %0" : : "m"(v) : "memory"); }
#endif
  TrapHold() {
    std::feholdexcept(&saved);
#if TW_HOLD_SSE
    saved_sse = sse();
    set_sse((saved_sse | 0x1F80u) & ~0x3Fu);  // every exception masked, no flag
#endif
  }
  ~TrapHold() {
    std::fesetenv(&saved);
#if TW_HOLD_SSE
    set_sse(saved_sse);
#endif
  }
  TrapHold(const TrapHold&) = delete;
  TrapHold& operator=(const TrapHold&) = delete;
  int flags() const { return std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW); }
};

}  // namespace tw
