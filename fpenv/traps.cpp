#include "fpenv/traps.h"

namespace tw::fp {

Trap trap_of_flags(unsigned flags) {
  return flags & kDivByZero ? Trap::DivByZero : flags & kOverflow ? Trap::Overflow : Trap::Invalid;
}

#if defined(__wasm__)
// WebAssembly has neither traps nor flags.
void traps_on() {}
void traps_off() {}
#endif

}  // namespace tw::fp
