// Unsigned integers of fixed size for the exact conversions between binary
// and decimal: the digit generator, the reader's decimal-to-double and the
// power function's exactness check. Integer arithmetic only, so it runs
// with floating-point traps on. Nothing is allocated. The routines are the
// classical ones of Knuth, TAOCP vol. 2, section 4.3.1, with 64-bit limbs;
// their preconditions are asserted in the debug builds.
#pragma once

#include <cstdint>

namespace tw {

struct BigUInt {
  static constexpr int kLimbs = 40;  // 2560 bits: 2^1024 * 10^348 fits
  std::uint64_t l[kLimbs];           // little end first
  int n;                             // limbs in use; l[n-1] != 0 unless n == 0
};

void big_set(BigUInt& b, std::uint64_t v);
// b = b * m + a; false when the result does not fit (b is then cut).
bool big_mul_add(BigUInt& b, std::uint64_t m, std::uint64_t a = 0);
// b = b * 5^e or b * 10^e (e >= 0); false when the result does not fit.
bool big_mul_pow5(BigUInt& b, int e);
bool big_mul_pow10(BigUInt& b, int e);
// floor(n / d) where that is below 2^64 (d > 0, n < d * 2^64); *exact
// tells whether the remainder is zero.
std::uint64_t big_quotient(const BigUInt& n, const BigUInt& d, bool* exact);
// b = b * 2^s (s >= 0); bits shifted beyond the top are lost.
void big_shl(BigUInt& b, int s);
// a = a - b, for a >= b.
void big_sub(BigUInt& a, const BigUInt& b);
int big_cmp(const BigUInt& a, const BigUInt& b);
// Significant bits: 0 for zero.
int big_bits(const BigUInt& b);
// The 64 bits starting at bit sh (sh >= 0), and whether any bit below sh
// is set.
std::uint64_t big_bits_from(const BigUInt& b, int sh);
bool big_any_below(const BigUInt& b, int sh);

}  // namespace tw
