// Exact decimal digits of a double, with integer arithmetic only: the
// floating-point traps stay on while we print, so no floating-point
// operation may happen here.
#pragma once

#include <cstdint>

namespace tw {

// The first 18 significant decimal digits of |v|, cut (not rounded), as an
// integer D18 in [10^17, 10^18), and x with |v| = 0.D18... * 10^x.
// v must be finite and not zero.
struct Digits18 {
  std::uint64_t d18;
  int x;
};
Digits18 digits18(double v);
// The same by the general route alone (big numbers where needed); digits18
// takes one 128-bit product where that is exact. For tests.
Digits18 digits18_exact(double v);

// The digit string both real forms start from: 18 exact digits rounded
// half up to 17 by the 18th, trailing zeros dropped. |v| = 0.d1 d2 ... * 10^x.
// Zero of either sign is the one digit 0 with x = 0 and no sign.
struct DecDigits {
  char d[17];  // ASCII digits, d[0] is not '0' unless the value is zero
  int n;       // 1 to 17
  int x;
  bool neg;    // sign bit of a non-zero value
  bool zero;
};
DecDigits decimal_digits(double v);

// Rounds the string half up to n digits (n >= 0, at most 16 used): a carry
// out of the first digit gives 1 and raises x. n = 0 leaves the one digit 1
// (carry) or nothing. Digits of a shorter string are left as they are.
void round_digits(DecDigits& dd, int n);

// The exponent form of v in the w characters at out: d digits after the
// point, scale factor k, right-aligned, or w asterisks when it does not
// fit. The digits are rounded from the 18 exact ones in integers and
// written straight into the field.
void e_field(char* out, int w, int d, int k, double v);
// The same through the digit string above: the route e_field takes for the
// cases it leaves (zero, more than 16 or no significant digits), and the
// reference it is tested against.
void e_field_exact(char* out, int w, int d, int k, double v);
// Two fields of the same form side by side, 2w characters: the same text
// as two calls of e_field, the pair record's form built together.
void e_field_pair(char* out, int w, int d, int k, double a, double b);

}  // namespace tw
