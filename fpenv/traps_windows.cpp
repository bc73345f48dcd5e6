// The traps on Windows: MinGW's C library sees only the x87 unit, so both
// units' control registers are set here, the SSE unit's (where doubles are
// computed) and the x87's; and the exception codes a trap arrives with.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "fpenv/sse.h"
#include "fpenv/traps.h"

namespace tw::fp {

namespace {

// The x87 control word: the masks of invalid (bit 0), divide by zero
// (bit 2) and overflow (bit 3), of all six exceptions in bits 0-5.
constexpr unsigned short kX87Traps = 0x01 | 0x04 | 0x08;
constexpr unsigned short kX87AllMasked = 0x3F;

unsigned short x87_cw() {
  unsigned short v;
  __asm__ __volatile__("fnstcw %0" : "=m"(v));
  return v;
}
void set_x87_cw(unsigned short v) { __asm__ __volatile__("fldcw %0" : : "m"(v)); }
void clear_x87_flags() { __asm__ __volatile__("fnclex"); }

constexpr unsigned kSseTraps = sse::kInvalid | sse::kDivByZero | sse::kOverflow;

}  // namespace

void traps_on() {
  // Flags left over from before must not trap at the first operation.
  clear_x87_flags();
  set_x87_cw(static_cast<unsigned short>(x87_cw() & ~kX87Traps));
  sse::set(sse::get() & ~sse::kFlags & ~(kSseTraps << sse::kMaskShift));
}

void traps_off() {
  clear_x87_flags();
  set_x87_cw(static_cast<unsigned short>(x87_cw() | kX87AllMasked));
  sse::set((sse::get() | sse::kAllMasked) & ~sse::kFlags);
}

bool trap_of_exception(unsigned long code, const unsigned long* mxcsr, Trap* t) {
  switch (code) {
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_STACK_CHECK:
      *t = Trap::Invalid;
      return true;
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      *t = Trap::DivByZero;
      return true;
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_INT_OVERFLOW:
      *t = Trap::Overflow;
      return true;
    case STATUS_FLOAT_MULTIPLE_TRAPS:
    case STATUS_FLOAT_MULTIPLE_FAULTS: {
      // An unmasked SSE exception arrives as one of these; the flags raised
      // and not masked tell which one it was.
      *t = Trap::Invalid;
      if (!mxcsr) return true;
      unsigned mx = static_cast<unsigned>(*mxcsr);
      unsigned live = mx & sse::kFlags & ~(mx >> sse::kMaskShift);
      if (live & sse::kInvalid) *t = Trap::Invalid;
      else if (live & sse::kDivByZero) *t = Trap::DivByZero;
      else if (live & sse::kOverflow) *t = Trap::Overflow;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace tw::fp
