// The floating-point traps: which exceptions stop the run, turning them on
// and off, and which one a trap came from. The operating system's part (the
// handler that the trap enters) is os::enable_fp_traps; it hands what the
// system tells of the trap to the readers here.
#pragma once

#include "fpenv/fpenv.h"

namespace tw::fp {

enum class Trap { Invalid, DivByZero, Overflow };

// Whether this build asks the processor to trap: not where the steps read a
// status instead (TW_FP_FLAGS, the soft mode).
inline constexpr bool kTraps = TW_FP_TRAPS != 0;

// No flag left over, then invalid operation, division by zero and overflow
// unmasked, where the processor and the C library can trap (x86 with the GNU
// C library, Windows); elsewhere nothing traps and the reads find the flags.
void traps_on();
// Every exception masked and no flag left: the trap handler's first step,
// so that nothing after it traps again, and the state a test's run leaves.
void traps_off();

// The trap that a stretch's flags (fp::raised()) stand for. A stretch
// between two reads raises at most one of divide by zero and overflow (the
// curves' comments show it); an invalid operation there can only follow it,
// on the infinity it made. The soft status holds only the first flag raised,
// which is the one a trap stops at.
Trap trap_of_flags(unsigned flags);

#if defined(_WIN32)
// An exception the vectored handler sees: its code, and the SSE register of
// its context (null when it came without one). False when it is no
// floating-point trap.
bool trap_of_exception(unsigned long code, const unsigned long* mxcsr, Trap* t);
#else
// SIGFPE's si_code.
Trap trap_of_signal(int code);
#endif

}  // namespace tw::fp
