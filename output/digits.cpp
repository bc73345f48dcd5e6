#include "output/digits.h"

#include <bit>

#include "numeric/bigint.h"
#include "numeric/text.h"

namespace tw {

namespace {

using u128 = unsigned __int128;

constexpr std::uint64_t kE17 = 100000000000000000ull;
constexpr std::uint64_t kE18 = 1000000000000000000ull;

struct Pow10Table {
  u128 p[39];
  constexpr Pow10Table() : p{} {
    p[0] = 1;
    for (int i = 1; i < 39; ++i) p[i] = p[i - 1] * 10;
  }
};
constexpr Pow10Table kPow10;  // 10^38 is the largest below 2^128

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
// Nested floors are exact: shift by t first, then divide by 5^t.
std::uint64_t scale_down_decimal(std::uint64_t m, int e, int t) {
  BigUInt b;
  big_set(b, m);
  big_shl(b, e - t);
  big_div_pow5(b, t);
  return b.n > 0 ? b.l[0] : 0;
}

}  // namespace

Digits18 digits18(double v) {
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
  // floor(log2 v), then k = floor(log10 v) or one less; the multiplier
  // 78913 / 2^18 gives floor(e2 * log10 2) exactly over the double range.
  int e2 = e + (63 - std::countl_zero(m));
  int k = (e2 * 78913) >> 18;
  // With s = 17 - k, v * 10^s lies in [10^17, 2 * 10^18).
  int s = 17 - k;
  std::uint64_t d;
  if (e >= 0) {
    if (s >= 0)
      d = (m << e) * std::uint64_t(kPow10.p[s]);  // an integer below 2 * 10^18
    else
      d = scale_down_decimal(m, e, -s);
  } else {
    // e < 0 means v < 2^53, so s >= 0 here.
    d = scale_down_binary(m, s, -e);
  }
  if (d >= kE18) {
    d /= 10;  // floor of a floor by 10 is the floor of the value by 10
    --s;
  }
  return Digits18{d, 18 - s};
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
