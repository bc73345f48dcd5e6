// The floating-point environment: how the program finds the failures that
// end a run (an invalid operation, a division by zero, an overflow). One of
// three ways, decided here for the whole build:
//
// - traps: the processor stops the failing operation and the trap handler
//   reports it (x86 with the GNU C library or Windows). Nothing is read.
// - flags: the processor's exception flags are read at every step, before
//   every write and before any other report, and a flag is reported as its
//   trap would have been (processors that cannot trap; TW_FP_FLAGS builds
//   this way on x86 too).
// - soft (TW_FP_SOFT): there are neither traps nor flags (WebAssembly), so
//   the program's own arithmetic records the flags of each operation
//   (fpenv/real.h) in a status of its own, and the same reads consult it.
//   The TW_FP_SOFT CMake option builds this way on any processor, with the
//   hardware's traps off and its flags never read.
#pragma once

// TW_FP_SOFT is decided here only: 1 on WebAssembly and in a build made
// with the option (TW_FP_SOFT_BUILD), 0 elsewhere.
#if defined(TW_FP_SOFT)
#error "TW_FP_SOFT is decided by fpenv/fpenv.h; build with -DTW_FP_SOFT=ON instead"
#endif
#if defined(__wasm__) || defined(TW_FP_SOFT_BUILD)
#define TW_FP_SOFT 1
#else
#define TW_FP_SOFT 0
#endif

#if !TW_FP_SOFT
#include <cfenv>

#include "fpenv/sse.h"
#endif

// Whether the steps read a status (the processor's or our own). x86 with
// glibc or Windows always traps, so the reads are left out there unless the
// build asks for them. Elsewhere they are always in: a processor that does
// trap reports first and leaves no flag.
#if TW_FP_SOFT || defined(TW_FP_FLAGS)
#define TW_FP_READS 1
#elif (defined(__x86_64__) || defined(__i386__)) && (defined(__GLIBC__) || defined(_WIN32))
#define TW_FP_READS 0
#else
#define TW_FP_READS 1
#endif

// Whether the run asks the processor to trap (it may be unable to; the
// reads above then find the flags).
#if TW_FP_SOFT || defined(TW_FP_FLAGS)
#define TW_FP_TRAPS 0
#else
#define TW_FP_TRAPS 1
#endif

namespace tw::fp {

inline constexpr unsigned kInvalid = 1, kDivByZero = 2, kOverflow = 4;

// The program's own status: the first flag that its arithmetic raised since
// the status was last cleared (0: none), as a trap would have stopped at it.
// Kept in every build (the value type is tested everywhere); only the soft
// mode reads it.
inline unsigned g_soft_first = 0;
inline void soft_raise(unsigned flag) {
  if (g_soft_first == 0) g_soft_first = flag;
}

#if TW_FP_SOFT

inline bool any_raised() { return g_soft_first != 0; }
inline unsigned raised() { return g_soft_first; }
inline void clear() { g_soft_first = 0; }

#else

// The three flags as the C library reads them, as the bits above.
inline unsigned library_flags() {
  int f = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  return ((f & FE_INVALID) ? kInvalid : 0u) | ((f & FE_DIVBYZERO) ? kDivByZero : 0u) |
         ((f & FE_OVERFLOW) ? kOverflow : 0u);
}

// The status register as it stands, and its three flags within it: the
// read is one instruction where we know the register, not a library call.
#if defined(__x86_64__)
inline unsigned status() { return sse::get(); }
inline constexpr unsigned kMask = sse::kInvalid | sse::kDivByZero | sse::kOverflow;
inline unsigned flags_of(unsigned s) { return sse::flags_of(s); }
#elif defined(__aarch64__)
inline unsigned status() {
  unsigned long sr;  // FPSR: IOC bit 0, DZC bit 1, OFC bit 2
  __asm__ __volatile__("mrs %0, fpsr" : "=r"(sr) : : "memory");
  return static_cast<unsigned>(sr);
}
inline constexpr unsigned kMask = 0x07;
inline unsigned flags_of(unsigned s) { return s & 7u; }
#else
inline unsigned status() { return library_flags(); }
inline constexpr unsigned kMask = 0x07;
inline unsigned flags_of(unsigned s) { return s & 7u; }
#endif

// Whether any of the three is raised: the test of every step.
inline bool any_raised() { return (status() & kMask) != 0; }
// Which, as the bits above.
inline unsigned raised() { return flags_of(status()); }

// No flag left from before (a new run in the same process).
inline void clear() {
  std::feclearexcept(FE_ALL_EXCEPT);
  g_soft_first = 0;
}

#endif

}  // namespace tw::fp
