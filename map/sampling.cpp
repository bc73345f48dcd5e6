#include "map/sampling.h"

#include <cfloat>
#include <cmath>

#include "fpenv/traphold.h"
#include "report/failure.h"

namespace tw {

namespace {

// The same multiplications, in the same order, as the real loop. It gives
// up as soon as the rest of the walk is known never to reach the stop:
// - a ratio in [0, 1] never moves v away from zero or past it, so from a v
//   below the stop that is not negative, or with a stop above zero, no later
//   value reaches the stop (nor overflows);
// - a pass that leaves v as it was repeats for ever.
// Everything else walks on, as the real loop would.
bool walk(double v, double ratio, double stop) {
  const bool shrinks = ratio >= 0.0 && ratio <= 1.0;
  for (long k = 0; k < kMaxPasses; ++k) {
    const double before = v;
    v = v * ratio;
    if (std::isinf(v)) return true;  // the real loop traps here
    if (!(v < stop)) return true;
    if (shrinks && (v >= 0.0 || stop > 0.0)) return false;
    if (v == before) return false;
  }
  return false;
}

// Each product rounds down by at most a factor 1 - 2^-53 while it stays a
// normal number, so after k passes v >= start * (ratio * (1 - 2^-53))^k.
// The logarithms get wide margins: false only means that the walk decides.
bool ends_by_bound(double start, double ratio, double stop) {
  if (!(start >= DBL_MIN) || !(ratio > 1.0) || !(ratio <= DBL_MAX) || !(stop <= DBL_MAX))
    return false;
  if (stop <= start) return true;  // the first product is at least start
  double growth = std::log(ratio) * (1.0 - 1e-12) - 0x1p-51;
  if (!(growth > 0.0)) return false;
  double passes = (std::log(stop) - std::log(start) + 1e-12) / growth;
  return passes <= double(kMaxPasses / 2);
}

bool held_walk(double start, double ratio, double stop, bool bound) {
  TrapHold hold;
  volatile double vs = start, vr = ratio, vt = stop;
  double s = vt;
  if (bound) s = vr * vt;
  volatile bool ends = ends_by_bound(vs, vr, s) || walk(vs, vr, s);
  return ends;
}

[[noreturn]] void refuse(char letter) {
  char msg[] = "sampling needs more than 100000000 points: Transtion X";
  msg[sizeof msg - 2] = letter;
  fail_math(6301, msg);
}

}  // namespace

bool sampling_ends_by_bound(double start, double ratio, double stop) {
  TrapHold hold;
  volatile double vs = start, vr = ratio, vt = stop;
  volatile bool ends = ends_by_bound(vs, vr, vt);
  return ends;
}

bool sampling_ends(double start, double ratio, double stop) {
  return held_walk(start, ratio, stop, false);
}

bool sampling_ends_bound(double start, double ratio, double top) {
  return held_walk(start, ratio, top, true);
}

// A flag raised before the check is reported first: the hold would hide it.
void require_end(char letter, double start, double ratio, double stop) {
  fp_check();
  if (!sampling_ends(start, ratio, stop)) refuse(letter);
}

void require_end_bound(char letter, double start, double ratio, double top) {
  fp_check();
  if (!sampling_ends_bound(start, ratio, top)) refuse(letter);
}

}  // namespace tw
