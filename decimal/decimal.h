// Exact conversions between decimal digits and doubles, both ways, for the
// formatter's real edits and the reader's values. Integer arithmetic only:
// the program runs with floating-point traps on, so no floating-point
// operation may happen here, and 1e400 must be a refused value, not a trap.
// Nothing is allocated.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

namespace tw {

// ---------------------------------------------------------------------------
// Double to decimal

// The first 18 significant decimal digits of |v|, cut (not rounded), as an
// integer D18 in [10^17, 10^18), and x with |v| = 0.D18... * 10^x.
// v must be finite and not zero.
struct Digits18 {
  std::uint64_t d18;
  int x;
};
// The general route alone (big numbers where needed); digits18, below,
// takes one 128-bit product where that is exact. For tests.
Digits18 digits18_exact(double v);
inline Digits18 digits18(double v);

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

// D18 rounded as decimal_digits and round_digits round it, in integers:
// half up to 17 digits by the 18th, then half up to n (1 to 16) by digit
// n + 1. A result of 10^n is a carry out of the first digit.
template <int N>
std::uint64_t round_to(std::uint64_t d18);
inline std::uint64_t round_to_n(std::uint64_t d18, int n);

// 10^n for 0 <= n <= 19.
inline std::uint64_t pow10_u64(int n);

// ---------------------------------------------------------------------------
// Decimal to double

// The most digits a conversion takes: with 40, its big integers stay below
// 2^1300, well inside a BigUInt.
inline constexpr int kMaxDecimalDigits = 40;

// The double nearest to 0.d1 d2 ... dn * 10^x, ties to even, negated when
// neg: digits holds n ASCII digits (n <= kMaxDecimalDigits), the first not
// '0'; n = 0 is zero. Below half the smallest subnormal it is zero of that
// sign. False, and *out untouched, when the value is beyond the largest
// double.
bool decimal_to_double(const char* digits, int n, int x, bool neg, double* out);

// ---------------------------------------------------------------------------
// The inline part: the digits of every E field come from here.

namespace decimal_detail {

using u128 = unsigned __int128;

struct Pow10Table {
  u128 p[39];
  constexpr Pow10Table() : p{} {
    p[0] = 1;
    for (int i = 1; i < 39; ++i) p[i] = p[i - 1] * 10;
  }
};
inline constexpr Pow10Table kPow10;  // 10^38 is the largest below 2^128

// Powers of five that fit a limb: 10^s = 5^s * 2^s, and the factor 2^s is
// a shift.
struct Pow5Table {
  std::uint64_t p[28];
  constexpr Pow5Table() : p{} {
    p[0] = 1;
    for (int i = 1; i < 28; ++i) p[i] = p[i - 1] * 5;
  }
};
inline constexpr Pow5Table kPow5;  // 5^27 is the largest below 2^64

// The binades of 10^-10 <= v < 2^53, where v * 10^s is one exact product
// below 2^116 and a shift. Each knows floor(log10) of its smallest value
// and the smallest double at or above the next power of ten when that
// power lies inside it, so that floor(log10 v) comes from one comparison
// of bits, exact, and the 18 digits from one product without a trial.
// This is the integer logarithm by a table indexed by the binary exponent
// and one comparison with the next power of ten (Warren, Hacker's Delight,
// 2nd ed., section 11-4), on doubles.
inline constexpr int kLowBinade = -33;  // 2^-33 > 10^-10
inline constexpr int kHighBinade = 52;

struct Binade {
  std::uint64_t ten;  // bits of the smallest double >= 10^(k + 1), or all ones
  int k;              // floor(log10 2^e2)
};

// The sign of 10^j - 2^e, in integers: both sides times 10^-j and 2^-e
// where those are whole.
constexpr int ten_vs_two(int j, int e) {
  u128 a = kPow10.p[j > 0 ? j : 0] << (e < 0 ? -e : 0);
  u128 b = kPow10.p[j < 0 ? -j : 0] << (e > 0 ? e : 0);
  return a < b ? -1 : a > b ? 1 : 0;
}

// The bits of the smallest double >= 10^j, with 2^e <= 10^j < 2^(e + 1):
// ceil(10^j * 2^(52 - e)) as the significand.
constexpr std::uint64_t ten_ceiling(int j, int e) {
  u128 n = kPow10.p[j > 0 ? j : 0] << (52 - e > 0 ? 52 - e : 0);
  u128 d = kPow10.p[j < 0 ? -j : 0] << (e - 52 > 0 ? e - 52 : 0);
  u128 m = (n + d - 1) / d;
  if (m == u128(1) << 53) {  // rounded up into the next binade
    m >>= 1;
    ++e;
  }
  return (std::uint64_t(e + 1023) << 52) | (std::uint64_t(m) & ((std::uint64_t(1) << 52) - 1));
}

struct BinadeTable {
  Binade b[kHighBinade - kLowBinade + 1];
  constexpr BinadeTable() : b{} {
    for (int e = kLowBinade; e <= kHighBinade; ++e) {
      int k = -11;
      while (ten_vs_two(k + 1, e) <= 0) ++k;
      Binade& t = b[e - kLowBinade];
      t.k = k;
      t.ten = ten_vs_two(k + 1, e + 1) < 0 ? ten_ceiling(k + 1, e) : ~std::uint64_t(0);
    }
  }
};
inline constexpr BinadeTable kBinades;

#if defined(__wasm__)
// floor(a * b / 2^r), or a * b * 2^-r when r <= 0, for a result below 2^64
// and -64 < r < 64: over the binades above, r runs from -2 to 59.
// wasm32 multiplies 64 bits at most: a 128-bit product and its shift would
// be two calls into the compiler's runtime for every digit string. Four
// products of 32-bit halves instead, and shifts of 64 bits.
inline std::uint64_t mul_shift(std::uint64_t a, std::uint64_t b, int r) {
  assert(r > -64 && r < 64);
  constexpr std::uint64_t kLow = 0xffffffffu;
  std::uint64_t a0 = a & kLow, a1 = a >> 32;
  std::uint64_t b0 = b & kLow, b1 = b >> 32;
  std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  std::uint64_t mid = (p00 >> 32) + (p01 & kLow) + (p10 & kLow);  // below 3 * 2^32
  std::uint64_t lo = (mid << 32) | (p00 & kLow);
  std::uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  if (r <= 0) return lo << -r;
  return (lo >> r) | (hi << (64 - r));
}
#endif

}  // namespace decimal_detail

inline Digits18 digits18(double v) {
  using namespace decimal_detail;
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v) & ~(std::uint64_t(1) << 63);
  assert(bits != 0 && (bits >> 52) != 0x7ff);  // finite, not zero
  int e2 = int(bits >> 52) - 1023;
  if (e2 >= kLowBinade && e2 <= kHighBinade) {
    const Binade& b = kBinades.b[e2 - kLowBinade];
    int k = b.k + int(bits >= b.ten);
    int s = 17 - k;
    // v = m * 2^(e2 - 52), and v * 10^s = m * 5^s / 2^(52 - e2 - s).
    std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
#if defined(__wasm__)
    return Digits18{mul_shift(m, kPow5.p[s], 52 - e2 - s), k + 1};
#else
    u128 p = u128(m) * kPow5.p[s];
    int r = 52 - e2 - s;
    std::uint64_t d = r >= 0 ? std::uint64_t(p >> r) : std::uint64_t(p) << -r;
    return Digits18{d, k + 1};
#endif
  }
  return digits18_exact(v);
}

inline std::uint64_t pow10_u64(int n) {
  assert(n >= 0 && n <= 19);
  return std::uint64_t(decimal_detail::kPow10.p[n]);
}

// One division by a constant: the second rounding goes up when digits
// n + 1 to 18 reach 5 0...0 less the 5 that the first could add.
template <int N>
std::uint64_t round_to(std::uint64_t d18) {
  static_assert(N >= 1 && N <= 16);
  constexpr std::uint64_t kDiv = std::uint64_t(decimal_detail::kPow10.p[18 - N]);
  constexpr std::uint64_t kUp = 5 * std::uint64_t(decimal_detail::kPow10.p[17 - N]) - 5;
  return d18 / kDiv + (d18 % kDiv >= kUp ? 1 : 0);
}

inline std::uint64_t round_to_n(std::uint64_t d18, int n) {
  assert(n >= 1 && n <= 16);
  switch (n) {
    case 1: return round_to<1>(d18);
    case 2: return round_to<2>(d18);
    case 3: return round_to<3>(d18);
    case 4: return round_to<4>(d18);
    case 5: return round_to<5>(d18);
    case 6: return round_to<6>(d18);
    case 7: return round_to<7>(d18);
    case 8: return round_to<8>(d18);
    case 9: return round_to<9>(d18);
    case 10: return round_to<10>(d18);
    case 11: return round_to<11>(d18);
    case 12: return round_to<12>(d18);
    case 13: return round_to<13>(d18);
    case 14: return round_to<14>(d18);
    case 15: return round_to<15>(d18);
    default: return round_to<16>(d18);
  }
}

}  // namespace tw
