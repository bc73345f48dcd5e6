// The run-time failure report: what failed, where, and the routines active.
// Every call here that reports ends the run; none returns.
#pragma once

#include <atomic>
#include <string_view>

#include "format/format.h"
#include "os/os.h"
#include "fpenv/fpenv.h"

namespace tw {

// Routine frames. The main program's frame has no routine name; LIRE's has.
// The current source position is kept up to date with TW_AT() at each step.
void frame_push(const char* routine, const char* file, int line);
void frame_pop();

// A floating-point failure is caught by the trap where the processor has
// them; where it has not, by reading the flags (fpenv/fpenv.h: the
// processor's, or in the soft mode the program's own) before the position
// moves on, so that a flag is reported with the position of the statement
// that raised it, as its trap would have been. Either way the report is
// fail_trap's.
[[noreturn]] void fail_flags();
// Called once at the start: the traps on where the platform has them (and
// the build reads a status instead: TW_FP_FLAGS, the soft mode).
void fp_watch();
inline void fp_check() {
#if TW_FP_READS
  if (__builtin_expect(fp::any_raised(), 0)) fail_flags();
#endif
}

// The innermost frame's position (a spare one when no frame is kept). TW_AT()
// is two stores, no call (and the flag read where there are no traps); the
// fence keeps them ahead of the statement's arithmetic, which may trap into
// the report.
struct SourcePos {
  const char* file;
  int line;
};
extern SourcePos* g_here;
inline void frame_at(const char* file, int line) {
  fp_check();
  g_here->file = file;
  g_here->line = line;
}
#define TW_AT()                                                                    \
  (::tw::fp_check(), ::tw::g_here->file = __FILE_NAME__, ::tw::g_here->line = __LINE__, \
   ::std::atomic_signal_fence(::std::memory_order_seq_cst))

enum class Stmt { Open, Write, Close };

// A file-layer refusal on the named file (the console is "CON").
[[noreturn]] void fail_file(Stmt stmt, std::string_view name, os::Err why);
// A format text that cannot be read, or an item of the wrong kind for its edit.
[[noreturn]] void fail_format(FormatFault fault, std::string_view name);
// A floating-point trap (M6101, M6103, M6104), or the same failure found
// in the flags.
[[noreturn]] void fail_trap(os::Trap trap);
// An error of the power ("**") or square-root ("sqrt") routine.
enum class RoutineErr { Domain, Sing, Overflow };
[[noreturn]] void fail_routine(const char* routine, RoutineErr kind);
// A class M failure of our own with its number and message (M6301).
[[noreturn]] void fail_math(int number, const char* message);

// Forget all frames, any report under way and any flag raised (a new run in
// the same process). The end of the run registered below is kept.
void failure_reset();

// How a report ends the run. The file layer lies above the report, so it
// registers its own end (open units written out and closed, an owed console
// line break; it must not return) at the start of each run; until then a
// report ends the process directly.
using RunEnd = void (*)(int status);
void failure_on_end(RunEnd end);

}  // namespace tw
