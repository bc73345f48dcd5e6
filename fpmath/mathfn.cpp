#include "fpmath/mathfn.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "fpenv/traphold.h"
#include "fpmath/powfix.h"
#include "report/failure.h"

namespace tw {

namespace {

// Underflow is no failure: the result is used as it came. A NaN counts as a
// domain error even without the flag: some C libraries return NaN for a
// negative base or root and raise nothing.
void check(const char* routine, unsigned flags, double r) {
  if ((flags & fp::kInvalid) || std::isnan(r)) fail_routine(routine, RoutineErr::Domain);
  if (flags & fp::kDivByZero) fail_routine(routine, RoutineErr::Sing);
  if ((flags & fp::kOverflow) && std::isinf(r)) fail_routine(routine, RoutineErr::Overflow);
}

// The sampling loops ask for the same power at every pass; a repeat needs
// neither the hold of the traps nor the power itself. The one cache of
// powers: it keeps the routine's answer, after the rounding.
// Compared bit for bit, so that -0.0 is not taken for 0.0.
struct LastPower {
  std::uint64_t x, y;
  double r;
  bool valid;
};
LastPower last_power{0, 0, 0.0, false};

}  // namespace

unsigned pow_errors(double x, double y, double r) {
  if (std::isnan(r)) return std::isnan(x) || std::isnan(y) ? 0u : fp::kInvalid;
  if (!std::isinf(r) || !std::isfinite(y)) return 0u;  // 0^-inf is inf, quietly
  if (x == 0.0) return fp::kDivByZero;
  return std::isfinite(x) ? fp::kOverflow : 0u;
}

unsigned sqrt_errors(double x, double r) { return std::isnan(r) && !std::isnan(x) ? fp::kInvalid : 0u; }

// Each routine first reports a flag raised before it (where the flags are
// read): under its hold the routine's own error would take the place of the
// trap. A repeated power computes nothing, and a flag pending then is found
// by the next read, under the same position.
double pw(double x, double y) {
  const std::uint64_t bx = std::bit_cast<std::uint64_t>(x), by = std::bit_cast<std::uint64_t>(y);
  if (last_power.valid && bx == last_power.x && by == last_power.y) return last_power.r;
  fp_check();
  double r;
  unsigned flags;
  {
    TrapHold h;
    // volatile keeps the operation between the hold and the test
    volatile double vx = x, vy = y;
    volatile double vr = std::pow(vx, vy);
#if TW_FP_SOFT
    flags = pow_errors(vx, vy, vr);
#else
    flags = h.flags();
#endif
    // The same last bit on every platform; still under the hold, after the
    // flags of the power itself have been read.
    r = pow_rounded(vx, vy, vr);
  }
  check("**", flags, r);
  last_power = LastPower{bx, by, r, true};
  return r;
}

double sq(double x) {
  fp_check();
  double r;
  unsigned flags;
  {
    TrapHold h;
    volatile double vx = x;
    volatile double vr = std::sqrt(vx);
#if TW_FP_SOFT
    flags = sqrt_errors(vx, vr);
#else
    flags = h.flags();
#endif
    r = vr;
  }
  check("sqrt", flags, r);
  return r;
}

}  // namespace tw
