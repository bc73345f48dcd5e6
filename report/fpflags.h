// The floating-point exception flags that end a run (invalid operation,
// division by zero, overflow), for processors that cannot trap on them.
// The program reads them at every step, so the read is one instruction
// where we know the status register, not a library call.
#pragma once

#include <cfenv>

// Whether the steps read the flags. x86 with glibc or Windows always traps,
// so the reads are left out there unless the build asks for them
// (TW_FP_FLAGS, to test this path beside the traps). Elsewhere they are
// always in: a processor that does trap reports first and leaves no flag.
#if defined(TW_FP_FLAGS)
#define TW_FP_READS 1
#elif (defined(__x86_64__) || defined(__i386__)) && (defined(__GLIBC__) || defined(_WIN32))
#define TW_FP_READS 0
#else
#define TW_FP_READS 1
#endif

namespace tw::fp {

inline constexpr unsigned kInvalid = 1, kDivByZero = 2, kOverflow = 4;

// The status register as it stands, and its three flags within it. The asm
// is volatile and clobbers memory so that the compiler keeps it between the
// statements around it.
#if defined(__x86_64__)
inline unsigned status() {
  unsigned mx;  // MXCSR: invalid bit 0, divide by zero bit 2, overflow bit 3
  __asm__ __volatile__("stmxcsr %0" : "=m"(mx) : : "memory");
  return mx;
}
inline constexpr unsigned kMask = 0x0D;
inline unsigned flags_of(unsigned s) { return (s & 1u) | ((s >> 1) & 6u); }
#elif defined(__aarch64__)
inline unsigned status() {
  unsigned long sr;  // FPSR: IOC bit 0, DZC bit 1, OFC bit 2
  __asm__ __volatile__("mrs %0, fpsr" : "=r"(sr) : : "memory");
  return static_cast<unsigned>(sr);
}
inline constexpr unsigned kMask = 0x07;
inline unsigned flags_of(unsigned s) { return s & 7u; }
#else
inline unsigned status() {
  int f = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  return ((f & FE_INVALID) ? kInvalid : 0u) | ((f & FE_DIVBYZERO) ? kDivByZero : 0u) |
         ((f & FE_OVERFLOW) ? kOverflow : 0u);
}
inline constexpr unsigned kMask = 0x07;
inline unsigned flags_of(unsigned s) { return s & 7u; }
#endif

// Whether any of the three is raised: the test of every step.
inline bool any_raised() { return (status() & kMask) != 0; }
// Which, as the bits above.
inline unsigned raised() { return flags_of(status()); }

// No flag left from before (a new run in the same process).
inline void clear() { std::feclearexcept(FE_ALL_EXCEPT); }

}  // namespace tw::fp
