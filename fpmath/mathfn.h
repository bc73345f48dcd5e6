// The power and square-root routines of the map. A domain error, a pole or
// an infinite result is reported as the routine's own error, never as a trap.
#pragma once

namespace tw {

double pw(double x, double y);  // reported as "**"
double sq(double x);            // reported as "sqrt"

// The flags the C library's pow and sqrt raise (fp::kInvalid, kDivByZero,
// kOverflow), told from the operands and the result alone; the soft mode
// takes the routines' errors from here, since there the library raises
// none. pow: a NaN from operands that are not NaN is invalid, a zero base
// with a finite negative exponent divides by zero, an infinite result from
// finite operands overflows. sqrt: a NaN from a number is invalid.
unsigned pow_errors(double x, double y, double r);
unsigned sqrt_errors(double x, double r);

}  // namespace tw
