// Decimal digits to the nearest double, exactly: the digits and the power
// of ten become big integers, and the value is their product, or their
// quotient scaled by a power of two so that it has 63 or 64 bits, rounded
// once to 53 bits with the rest as a sticky bit. This is Clinger's
// Algorithm M ("How to Read Floating Point Numbers Accurately", PLDI 1990)
// with the scaling done in one step from the sizes of the two integers.
#include "decimal/decimal.h"

#include <bit>

#include "numeric/bigint.h"

namespace tw {

namespace {

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// q * 2^e2, plus a little more when sticky, rounded to the nearest double
// (ties to even). False when the result is beyond the largest double.
bool to_double(std::uint64_t q, int e2, bool sticky, bool neg, double* out) {
  assert(q != 0);
  int b = 64 - std::countl_zero(q);
  int ex = b - 1 + e2;
  if (ex > 1023) return false;
  bool normal = ex >= -1022;
  int drop = normal ? b - 53 : -1074 - e2;
  std::uint64_t m;
  if (drop <= 0) {
    m = q << -drop;
  } else if (drop > 64) {
    m = 0;
  } else {
    m = drop == 64 ? 0 : q >> drop;
    std::uint64_t rem = drop == 64 ? q : q & ((std::uint64_t{1} << drop) - 1);
    std::uint64_t half = std::uint64_t{1} << (drop - 1);
    if (rem > half || (rem == half && (sticky || (m & 1)))) ++m;
  }
  std::uint64_t bits;
  if (normal) {
    if (m == (std::uint64_t{1} << 53)) {
      m >>= 1;
      ++ex;
      if (ex > 1023) return false;
    }
    bits = (static_cast<std::uint64_t>(ex + 1023) << 52) | (m & ((std::uint64_t{1} << 52) - 1));
  } else {
    bits = m;  // 2^52 after a carry is the smallest normal, as wanted
  }
  if (neg) bits |= kSignBit;
  *out = std::bit_cast<double>(bits);
  return true;
}

}  // namespace

bool decimal_to_double(const char* digits, int n, int x, bool neg, double* out) {
  assert(n >= 0 && n <= kMaxDecimalDigits);
  assert(n == 0 || digits[0] != '0');
  if (n == 0) {
    *out = std::bit_cast<double>(neg ? kSignBit : std::uint64_t{0});
    return true;
  }
  // The value is d1.d2d3... times 10^lead.
  int lead = x - 1;
  if (lead > 308) return false;  // at least 1e309
  if (lead < -325) {             // below half the smallest subnormal
    *out = std::bit_cast<double>(neg ? kSignBit : std::uint64_t{0});
    return true;
  }
  int e10 = lead + 1 - n;  // value = digits * 10^e10

  BigUInt m;
  big_set(m, 0);
  for (int k = 0; k < n; ++k) big_mul_add(m, 10, static_cast<std::uint64_t>(digits[k] - '0'));

  std::uint64_t q = 0;
  int e2 = 0;
  bool sticky = false;
  if (e10 >= 0) {
    big_mul_pow10(m, e10);
    int bits = big_bits(m);
    int shift = bits > 64 ? bits - 64 : 0;
    sticky = big_any_below(m, shift);
    q = big_bits_from(m, shift);
    e2 = shift;
  } else {
    BigUInt d;
    big_set(d, 1);
    big_mul_pow10(d, -e10);
    // Scale so that the quotient lies in [2^62, 2^64).
    int k = 63 + big_bits(d) - big_bits(m);
    if (k >= 0)
      big_shl(m, k);
    else
      big_shl(d, -k);
    bool exact;
    q = big_quotient(m, d, &exact);
    sticky = !exact;
    e2 = -k;
  }
  return to_double(q, e2, sticky, neg, out);
}

}  // namespace tw
