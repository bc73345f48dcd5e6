// The number the map computes with. Where the processor traps or keeps
// flags it is a plain double. In the soft mode (fpenv/fpenv.h) it is
// fp::Soft: a double whose operators record the IEEE 754 flags that each
// operation raises, so that the formulas still read as their equations
// and the steps find a failure where the flags would have shown it.
#pragma once

#include "fpenv/fpenv.h"

namespace tw::fp {

// Every operation gives the double the processor gives; only the flags it
// would raise are noted in the program's status (the first one is kept):
// - overflow: an infinite result from finite operands (a division whose
//   divisor is zero raises divide by zero instead);
// - invalid: a NaN from operands that are not NaN (inf - inf, 0 * inf,
//   0 / 0, inf / inf), or an ordered comparison (<, <=, >, >=) with a NaN.
// Underflow and inexact results are no failure and are not noted; == and
// != are quiet, as in the processor.
struct Soft {
  double v;

  Soft() = default;
  constexpr Soft(double d) : v(d) {}
  constexpr operator double() const { return v; }
};

namespace soft {

inline bool finite(double d) { return __builtin_isfinite(d); }
inline bool nan(double d) { return d != d; }

// Called only for a result that is not finite, to tell why.
[[gnu::noinline, gnu::cold]] inline void note(double a, double b, double r, bool divide) {
  if (nan(r)) {
    if (!nan(a) && !nan(b)) soft_raise(kInvalid);
  } else if (finite(a) && finite(b)) {
    soft_raise(divide && b == 0.0 ? kDivByZero : kOverflow);
  }
}
inline Soft checked(double a, double b, double r, bool divide) {
  if (__builtin_expect(!finite(r), 0)) note(a, b, r, divide);
  return Soft(r);
}
inline bool ordered(double a, double b, bool r) {
  if (__builtin_expect(__builtin_isunordered(a, b), 0)) soft_raise(kInvalid);
  return r;
}

}  // namespace soft

// Each operator for the three mixes of operands, so that neither side is
// first turned into a plain double.
#define TW_SOFT_ARITH(op, divide)                                                               \
  inline Soft operator op(Soft a, Soft b) { return soft::checked(a.v, b.v, a.v op b.v, divide); } \
  inline Soft operator op(Soft a, double b) { return soft::checked(a.v, b, a.v op b, divide); }   \
  inline Soft operator op(double a, Soft b) { return soft::checked(a, b.v, a op b.v, divide); }
TW_SOFT_ARITH(+, false)
TW_SOFT_ARITH(-, false)
TW_SOFT_ARITH(*, false)
TW_SOFT_ARITH(/, true)
#undef TW_SOFT_ARITH

#define TW_SOFT_ORDER(op)                                                                   \
  inline bool operator op(Soft a, Soft b) { return soft::ordered(a.v, b.v, a.v op b.v); } \
  inline bool operator op(Soft a, double b) { return soft::ordered(a.v, b, a.v op b); }   \
  inline bool operator op(double a, Soft b) { return soft::ordered(a, b.v, a op b.v); }
TW_SOFT_ORDER(<)
TW_SOFT_ORDER(<=)
TW_SOFT_ORDER(>)
TW_SOFT_ORDER(>=)
#undef TW_SOFT_ORDER

#define TW_SOFT_EQUAL(op)                                                  \
  inline bool operator op(Soft a, Soft b) { return a.v op b.v; }   \
  inline bool operator op(Soft a, double b) { return a.v op b; }   \
  inline bool operator op(double a, Soft b) { return a op b.v; }
TW_SOFT_EQUAL(==)
TW_SOFT_EQUAL(!=)
#undef TW_SOFT_EQUAL

inline Soft operator-(Soft a) { return Soft(-a.v); }

}  // namespace tw::fp

namespace tw {

#if TW_FP_SOFT
using Real = fp::Soft;
#else
using Real = double;
#endif

}  // namespace tw
