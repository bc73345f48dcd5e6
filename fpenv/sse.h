// The SSE unit's control and status register (MXCSR), where x86 computes
// doubles: its layout and the two instructions that read and load it. The
// asm is volatile and clobbers memory so that the compiler keeps it between
// the statements around it.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

namespace tw::fp::sse {

// Flags in bits 0-5, their masks (1: the exception does not trap) six bits
// higher.
inline constexpr unsigned kInvalid = 0x01, kDivByZero = 0x04, kOverflow = 0x08;
inline constexpr unsigned kFlags = 0x3F;
inline constexpr unsigned kMaskShift = 7;
inline constexpr unsigned kAllMasked = kFlags << kMaskShift;  // 0x1F80

inline unsigned get() {
  unsigned v;
  __asm__ __volatile__("stmxcsr %0" : "=m"(v) : : "memory");
  return v;
}
inline void set(unsigned v) { __asm__ __volatile__("ldmxcsr %0" : : "m"(v) : "memory"); }

// The three that end a run, as fp::kInvalid, kDivByZero and kOverflow.
inline unsigned flags_of(unsigned mx) { return (mx & 1u) | ((mx >> 1) & 6u); }

}  // namespace tw::fp::sse

#endif
