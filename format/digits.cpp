#include "format/digits.h"

#include <bit>
#include <cstring>

#include "numeric/bigint.h"
#include "numeric/text.h"
#include "format/field.h"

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

// Powers of five that fit a limb: 10^s = 5^s * 2^s, and the factor 2^s is
// a shift.
struct Pow5Table {
  std::uint64_t p[28];
  constexpr Pow5Table() : p{} {
    p[0] = 1;
    for (int i = 1; i < 28; ++i) p[i] = p[i - 1] * 5;
  }
};
constexpr Pow5Table kPow5;  // 5^27 is the largest below 2^64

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

}  // namespace

namespace {

// v = m * 2^e, and s = 17 - k with k = floor(log10 v) or one less, so that
// v * 10^s lies in [10^17, 2 * 10^18).
struct Scaled {
  std::uint64_t m;
  int e;
  int s;
};

inline Scaled scaled(double v) {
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

namespace {

// The binades of 10^-10 <= v < 2^53, where v * 10^s is one exact product
// below 2^116 and a shift. Each knows floor(log10) of its smallest value
// and the smallest double at or above the next power of ten when that
// power lies inside it, so that floor(log10 v) comes from one comparison
// of bits, exact, and the 18 digits from one product without a trial.
constexpr int kLowBinade = -33;  // 2^-33 > 10^-10
constexpr int kHighBinade = 52;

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
constexpr BinadeTable kBinades;

inline Digits18 digits18_fast(double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v) & ~(std::uint64_t(1) << 63);
  int e2 = int(bits >> 52) - 1023;
  if (e2 >= kLowBinade && e2 <= kHighBinade) {
    const Binade& b = kBinades.b[e2 - kLowBinade];
    int k = b.k + int(bits >= b.ten);
    int s = 17 - k;
    // v = m * 2^(e2 - 52), and v * 10^s = m * 5^s / 2^(52 - e2 - s).
    std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    u128 p = u128(m) * kPow5.p[s];
    int r = 52 - e2 - s;
    std::uint64_t d = r >= 0 ? std::uint64_t(p >> r) : std::uint64_t(p) << -r;
    return Digits18{d, k + 1};
  }
  return digits18_exact(v);
}

}  // namespace

Digits18 digits18(double v) { return digits18_fast(v); }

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

namespace {

// The 18 digits rounded half up to 17 by the 18th, then half up to n (1 to
// 16) by digit n + 1, in one division by a constant: the second rounding
// goes up when digits n + 1 to 18 reach 5 0...0 less the 5 that the first
// could add. A result of 10^n is a carry.
template <int N>
std::uint64_t round_to(std::uint64_t d18) {
  constexpr std::uint64_t kDiv = std::uint64_t(kPow10.p[18 - N]);
  constexpr std::uint64_t kUp = 5 * std::uint64_t(kPow10.p[17 - N]) - 5;
  return d18 / kDiv + (d18 % kDiv >= kUp ? 1 : 0);
}

std::uint64_t round_to_n(std::uint64_t d18, int n) {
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

// The texts "E-99" to "E+99", one four-character store each.
struct ExponentTexts {
  char c[4 * 199];
  constexpr ExponentTexts() : c{} {
    for (int x = -99; x <= 99; ++x) {
      int mag = x < 0 ? -x : x;
      char* p = c + 4 * (x + 99);
      p[0] = 'E';
      p[1] = x < 0 ? '-' : '+';
      p[2] = char('0' + mag / 10);
      p[3] = char('0' + mag % 10);
    }
  }
};
constexpr ExponentTexts kExponents;

// The exponent part: E, sign and two digits, or sign and three digits.
[[gnu::always_inline]] inline void put_exponent(char* p, int expo) {
  if (unsigned(expo + 99) <= 198) {
    std::memcpy(p, kExponents.c + 4 * (expo + 99), 4);
    return;
  }
  p[0] = expo < 0 ? '-' : '+';
  to_text_fixed(std::uint64_t(expo < 0 ? -expo : expo), p + 1, 3);
}

}  // namespace

void e_field_exact(char* out, int w, int d, int k, double v) {
  // Outside these bounds the form cannot show the value at all.
  if (k < -d || k > d + 1) {
    stars(out, w);
    return;
  }
  DecDigits dd = decimal_digits(v);
  int n_sig = k > 0 ? d + 1 : d + k;
  round_digits(dd, n_sig);
  int expo = dd.zero ? 0 : dd.x - k;
  bool minus = dd.neg && dd.n > 0;
  int lead = k > 0 ? k : 0;
  int zeros = k < 0 ? -k : 0;
  int after = k > 0 ? d - k + 1 : d + k;
  int mag = expo < 0 ? -expo : expo;
  int tl = int(minus) + lead + 1 + zeros + after + 4;
  // A four-digit exponent has no form: asterisks, as for a narrow field.
  char* p = right_align(out, w, mag > 999 ? w + 1 : tl);
  if (p == nullptr) return;
  if (minus) *p++ = '-';
  p = put_digits(p, dd, 0, lead);
  *p++ = '.';
  std::memset(p, '0', std::size_t(zeros));
  p += zeros;
  p = put_digits(p, dd, lead, after);
  put_exponent(p, expo);
}

namespace {

// The pair record's form, 1pEw.6: seven significant digits, one before the
// point. r in [10^6, 10^7) is |v| rounded as the general lines round it
// (to 17 digits by the 18th, then to 7), times 10^(6 - expo).
struct Seven {
  std::uint32_t r;
  int expo;
};

[[gnu::always_inline]] inline Seven seven_digits(double v) {
  Digits18 t = digits18_fast(v);
  Seven s{std::uint32_t(round_to<7>(t.d18)), t.x - 1};
  if (s.r == 10000000u) {  // a carry out of the first digit
    s.r = 1000000u;
    ++s.expo;
  }
  return s;
}

// A double's exponent never needs four digits, so the text is 12
// characters, and the sign.
[[gnu::always_inline]] inline void put_seven(char* out, int w, bool minus, Seven s) {
  char* p;
  if (w >= 13 && w <= 16) {
    // Room for the sign either way: the blanks, then the sign over one.
    p = blanks_before(out, w, 12);
    p[-1] = minus ? '-' : ' ';
  } else {
    p = right_align(out, w, int(minus) + 12);
    if (p == nullptr) return;
    if (minus) *p++ = '-';
  }
  // "0ddddddd", then its first digit before the point: "d.dddddd".
  std::uint64_t t = eight_digits(s.r);
  t = (t & ~std::uint64_t(0xffff)) | ((t >> 8) & 0xff) | (std::uint64_t('.') << 8);
  store_chars(p, t);
  put_exponent(p + 8, s.expo);
}

inline bool is_zero(std::uint64_t bits) { return (bits << 1) == 0; }

}  // namespace

void e_field(char* out, int w, int d, int k, double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  int n_sig = k > 0 ? d + 1 : d + k;
  if (k < -d || k > d + 1 || n_sig < 1 || n_sig > 16 || is_zero(bits)) {
    e_field_exact(out, w, d, k, v);
    return;
  }
  if (k == 1 && n_sig == 7) {
    put_seven(out, w, (bits >> 63) != 0, seven_digits(v));
    return;
  }
  Digits18 t = digits18_fast(v);
  std::uint64_t r = round_to_n(t.d18, n_sig);
  int x = t.x;
  std::uint64_t top = std::uint64_t(kPow10.p[n_sig]);
  if (r == top) {  // a carry out of the first digit, at 17 or at n
    r = top / 10;
    ++x;
  }
  int expo = x - k;
  int mag = expo < 0 ? -expo : expo;
  bool minus = (bits >> 63) != 0;
  int lead = k > 0 ? k : 0;
  int zeros = k < 0 ? -k : 0;
  int after = n_sig - lead;
  int tl = int(minus) + lead + 1 + zeros + after + 4;
  // A four-digit exponent has no form: asterisks, as for a narrow field.
  char* p = right_align(out, w, mag > 999 ? w + 1 : tl);
  if (p == nullptr) return;
  if (minus) *p++ = '-';
  if (k == 1) {
    // The digits one place on, then the first one moved before the point.
    to_text_fixed(r, p + 1, n_sig);
    p[0] = p[1];
    p[1] = '.';
    p += n_sig + 1;
  } else {
    char tmp[16];
    to_text_fixed(r, tmp, n_sig);
    std::memcpy(p, tmp, std::size_t(lead));
    p += lead;
    *p++ = '.';
    std::memset(p, '0', std::size_t(zeros));
    p += zeros;
    std::memcpy(p, tmp + lead, std::size_t(after));
    p += after;
  }
  put_exponent(p, expo);
}

void e_field_pair(char* out, int w, int d, int k, double a, double b) {
  std::uint64_t ba = std::bit_cast<std::uint64_t>(a);
  std::uint64_t bb = std::bit_cast<std::uint64_t>(b);
  if (k == 1 && d == 6 && !is_zero(ba) && !is_zero(bb)) {
    // Both digit strings first: two independent chains of multiplies that
    // the processor overlaps.
    Seven sa = seven_digits(a);
    Seven sb = seven_digits(b);
    put_seven(out, w, (ba >> 63) != 0, sa);
    put_seven(out + w, w, (bb >> 63) != 0, sb);
    return;
  }
  e_field(out, w, d, k, a);
  e_field(out + w, w, d, k, b);
}

}  // namespace tw
