// Double to decimal digits by the general route: the value and the power of
// ten it is scaled by become exact integers (big ones where needed), and one
// quotient gives all 18 digits at once. This is the exact scaling that the
// conversions of Steele & White ("How to Print Floating-Point Numbers
// Accurately", PLDI 1990) and Gay ("Correctly Rounded Binary-Decimal and
// Decimal-Binary Conversions", 1990) rest on, with a fixed count of digits
// in place of their digit-by-digit loop.
#include "decimal/decimal.h"

#include <bit>

#include "numeric/bigint.h"
#include "numeric/text.h"

namespace tw {

namespace {

using decimal_detail::u128;
using decimal_detail::kPow10;

constexpr std::uint64_t kE17 = 100000000000000000ull;
constexpr std::uint64_t kE18 = 1000000000000000000ull;

// floor(m * 10^s / 2^sh) for s >= 0, sh > 0; the result is below 2^64.
std::uint64_t scale_down_binary(std::uint64_t m, int s, int sh) {
  if (s <= 38) {
    // m * 10^s in 192 bits: two 64x64 products.
    u128 p = kPow10.p[s];
    u128 lo = u128(m) * std::uint64_t(p);
    u128 hi = u128(m) * std::uint64_t(p >> 64);
    std::uint64_t w0 = std::uint64_t(lo);
    u128 mid = (lo >> 64) + std::uint64_t(hi);
    std::uint64_t w1 = std::uint64_t(mid);
    std::uint64_t w2 = std::uint64_t(hi >> 64) + std::uint64_t(mid >> 64);
    if (sh >= 128) return w2 >> (sh - 128);
    if (sh >= 64) {
      u128 t = (u128(w2) << 64) | w1;
      return std::uint64_t(t >> (sh - 64));
    }
    u128 t = (u128(w1) << 64) | w0;
    return std::uint64_t(t >> sh);  // w2 lies above the 64 bits we keep
  }
  // Here v < 10^-21, so sh exceeds s by far: m * 5^s, then shift by sh - s.
  BigUInt b;
  big_set(b, m);
  big_mul_pow5(b, s);
  return big_bits_from(b, sh - s);
}

// floor(m * 2^e / 10^t) for e >= t > 0 (v >= 10^18); the result is below 2^64.
// 2^e / 10^t = 2^(e - t) / 5^t.
std::uint64_t scale_down_decimal(std::uint64_t m, int e, int t) {
  BigUInt n;
  big_set(n, m);
  big_shl(n, e - t);
  BigUInt d;
  big_set(d, 1);
  big_mul_pow5(d, t);
  bool exact;
  return big_quotient(n, d, &exact);
}

// v = m * 2^e, and s = 17 - k with k = floor(log10 v) or one less, so that
// v * 10^s lies in [10^17, 2 * 10^18).
struct Scaled {
  std::uint64_t m;
  int e;
  int s;
};

Scaled scaled(double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  int be = int((bits >> 52) & 0x7ff);
  std::uint64_t m = bits & ((std::uint64_t(1) << 52) - 1);
  int e;
  if (be == 0) {
    e = -1074;  // subnormal
  } else {
    m |= std::uint64_t(1) << 52;
    e = be - 1075;
  }
  // floor(log2 v), then k = floor(log10 v) or one less. The multiplier
  // 78913 / 2^18 gives floor(e2 * log10 2) exactly over the double range:
  // the one of Adams's Ryu ("Ryu: Fast Float-to-String Conversion", PLDI
  // 2018, log10Pow2).
  int e2 = e + (63 - std::countl_zero(m));
  int k = (e2 * 78913) >> 18;
  return Scaled{m, e, 17 - k};
}

// floor(v * 10^s) by the general route.
std::uint64_t floor_scaled(const Scaled& c) {
  if (c.e >= 0) {
    if (c.s >= 0) return (c.m << c.e) * std::uint64_t(kPow10.p[c.s]);  // below 2 * 10^18
    return scale_down_decimal(c.m, c.e, -c.s);
  }
  // e < 0 means v < 2^53, so s >= 0 here.
  return scale_down_binary(c.m, c.s, -c.e);
}

Digits18 cut_to_18(std::uint64_t d, int s) {
  if (d >= kE18) {
    d /= 10;  // floor of a floor by 10 is the floor of the value by 10
    --s;
  }
  return Digits18{d, 18 - s};
}

}  // namespace

Digits18 digits18_exact(double v) {
  Scaled c = scaled(v);
  return cut_to_18(floor_scaled(c), c.s);
}

DecDigits decimal_digits(double v) {
  DecDigits r;
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  if ((bits << 1) == 0) {
    r.d[0] = '0';
    r.n = 1;
    r.x = 0;
    r.neg = false;
    r.zero = true;
    return r;
  }
  r.neg = (bits >> 63) != 0;
  r.zero = false;
  Digits18 t = digits18(v);
  std::uint64_t q = t.d18 / 10;
  if (t.d18 % 10 >= 5) ++q;
  r.x = t.x;
  if (q == kE17) {  // 99...9 carried out of the first digit
    q = kE17 / 10;
    ++r.x;
  }
  to_text(q, r.d, 17);
  int n = 17;
  while (n > 1 && r.d[n - 1] == '0') --n;
  r.n = n;
  return r;
}

void round_digits(DecDigits& dd, int n) {
  assert(n >= 0);
  if (n > 16) n = 16;
  if (n < 0) n = 0;
  if (dd.n <= n) return;
  if (dd.d[n] < '5') {
    dd.n = n;
    return;
  }
  int j = n - 1;
  while (j >= 0 && dd.d[j] == '9') --j;
  if (j < 0) {
    dd.d[0] = '1';
    dd.n = 1;
    ++dd.x;
    return;
  }
  ++dd.d[j];
  dd.n = j + 1;
}

}  // namespace tw
