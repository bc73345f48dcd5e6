// The traps through the C library's floating-point environment, and the
// codes SIGFPE comes with.
#include <fenv.h>
#include <signal.h>

#include "fpenv/traps.h"

namespace tw::fp {

void traps_on() {
  // Flags left over from before must not trap at the first operation.
  feclearexcept(FE_ALL_EXCEPT);
  // A GNU call: without it, or where the processor cannot trap (it fails on
  // most that are not x86), the program reads the flags instead.
#if defined(__GLIBC__)
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
}

void traps_off() {
#if defined(__GLIBC__)
  fedisableexcept(FE_ALL_EXCEPT);
#endif
  feclearexcept(FE_ALL_EXCEPT);
}

Trap trap_of_signal(int code) {
  switch (code) {
    case FPE_FLTINV: return Trap::Invalid;
    case FPE_FLTDIV: case FPE_INTDIV: return Trap::DivByZero;
    case FPE_FLTOVF: case FPE_INTOVF: return Trap::Overflow;
    default: return Trap::Invalid;
  }
}

}  // namespace tw::fp
