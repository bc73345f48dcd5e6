// The fast exponent-form digits against the general route, over many
// millions of doubles chosen to sit where rounding goes wrong: next to
// rounding boundaries, at exact ties, around powers of ten, subnormals.
// Traps are on, as in the program. TW_DIGITS_COUNT=N runs N doubles.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "decimal/decimal.h"
#include "fpenv/traps.h"
#include "format/edits.h"

namespace {

using u64 = std::uint64_t;

// The count asked for in the environment, or -1 when it is not a positive
// whole number: zero doubles would check nothing and pass.
long count_to_run() {
  if (const char* s = std::getenv("TW_DIGITS_COUNT")) {
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || errno != 0 || n <= 0) return -1;
    return n;
  }
#if defined(__SANITIZE_ADDRESS__)
  return 1000000;  // the checked build is many times slower
#else
  return 10000000;
#endif
}

struct Field {
  int w, d, k;
};
// The pair record first; then the others in turn, each edge of the form:
// no digit before the point, all digits before it, too narrow, more than
// 16 or no significant digits.
constexpr Field kPair = {14, 6, 1};
constexpr Field kOthers[] = {
    {12, 3, 1}, {10, 3, 1}, {24, 15, 1}, {26, 16, 1}, {12, 3, 0}, {12, 3, -2},
    {13, 5, 3}, {12, 4, 5}, {9, 6, 1},   {12, 3, -3}, {11, 1, 1}, {40, 10, -5},
    {12, 6, 1}, {13, 6, 1},
};

class Generator {
 public:
  explicit Generator(u64 seed) : rng_(seed) {}

  double next(long i) {
    double v;
    switch (i % 8) {
      case 0: v = random_bits(); break;
      case 1: v = window(); break;
      case 2: v = std::bit_cast<double>(rng_() & ((u64(1) << 52) - 1)); break;  // subnormal
      case 3: v = power_of_ten(); break;
      case 4: v = boundary(); break;
      case 5: v = nines(); break;
      case 6: v = tie(); break;
      default: v = short_decimal(); break;
    }
    if (i % 8 != 3 && i % 8 != 4 && i % 8 != 5) return v;
    return step(v, int(rng_() % 5) - 2);
  }

 private:
  std::mt19937_64 rng_;

  u64 pick(u64 n) { return rng_() % n; }

  double random_bits() {
    for (;;) {
      u64 b = rng_();
      if (((b >> 52) & 0x7ff) != 0x7ff) return std::bit_cast<double>(b);
    }
  }
  // 10^-12 to 10^18 and a little around: where the map's values lie.
  double window() {
    u64 e = 1023 - 42 + pick(105);
    return std::bit_cast<double>((e << 52) | (rng_() >> 12) | (rng_() & (u64(1) << 63)));
  }
  // Some units in the last place up or down, staying finite and signed.
  double step(double v, int ulps) {
    u64 b = std::bit_cast<u64>(v);
    u64 mag = b & ~(u64(1) << 63);
    if (ulps < 0 && mag < u64(-ulps)) return v;
    u64 moved = mag + u64(std::int64_t(ulps));
    if ((moved >> 52) >= 0x7ff) return v;
    return std::bit_cast<double>((b & (u64(1) << 63)) | moved);
  }
  double parse(const std::string& s) { return std::strtod(s.c_str(), nullptr); }
  std::string digits(int n, bool lead_nonzero) {
    std::string s;
    for (int j = 0; j < n; ++j) s += char('0' + (j == 0 && lead_nonzero ? 1 + pick(9) : pick(10)));
    return s;
  }
  std::string exponent(int lo, int hi) { return "e" + std::to_string(lo + int(pick(u64(hi - lo + 1)))); }

  double power_of_ten() { return parse("1" + exponent(-323, 308)); }
  // Half way between two numbers of n digits, n mostly 7 and 4 (the
  // program's forms) or 17 (the first rounding).
  double boundary() {
    static constexpr int kN[] = {7, 7, 7, 4, 4, 17, 1, 2, 3, 5, 6, 8, 11, 16};
    int n = kN[pick(sizeof kN / sizeof kN[0])];
    return parse(digits(n, true) + "5" + exponent(-300, 290));
  }
  // Digits 4 9...9 x from some place to the 18th: rounding to 17 carries,
  // and the carry must then reach the shorter rounding.
  double nines() {
    int from = 2 + int(pick(15));
    std::string s = digits(from - 1, true) + "4";
    while (int(s.size()) < 17) s += '9';
    s += char('0' + pick(10));
    return parse(s + exponent(-300, 290));
  }
  // An odd n times 2^-j is exact with j decimals; with 17 or 18 digits in
  // all the last digit is a 5 with nothing after it.
  double tie() {
    u64 n = (rng_() >> (11 + pick(30))) | 1;
    double lo = pick(2) ? 1e16 : 1e17;
    for (int j = 1; j < 80; ++j) {
      double p = std::ldexp(1.0, -j);
      // n * 5^j, found from n * 10^j / 2^j in doubles (near is enough).
      double scaled = double(n) * std::pow(5.0, j);
      if (scaled >= lo && scaled < lo * 10) return double(n) * p;
    }
    return double(n);
  }
  double short_decimal() {
    int n = 1 + int(pick(9));
    std::string s = digits(n, true);
    s.insert(pick(u64(n + 1)), ".");
    return parse(s + exponent(-8, 8));
  }
};

std::string e_text(void (*edit)(char*, int, int, int, double), const Field& f, double v) {
  char buf[64];
  edit(buf, f.w, f.d, f.k, v);
  return std::string(buf, std::size_t(f.w));
}

std::string pair_text(const Field& f, double a, double b) {
  char buf[128];
  tw::e_field_pair(buf, f.w, f.d, f.k, a, b);
  return std::string(buf, std::size_t(2 * f.w));
}

class FastDigits : public ::testing::Test {
 protected:
  void SetUp() override {
    tw::fp::traps_on();
  }
  void TearDown() override { tw::fp::traps_off(); }

  // Both routes agree on v and -v, alone and in pairs: the two together,
  // and each beside a zero, which takes the general route.
  void check(double v, const Field& other) {
    for (double x : {v, -v}) {
      if (x == 0.0) continue;
      tw::Digits18 a = tw::digits18(x);
      tw::Digits18 b = tw::digits18_exact(x);
      ASSERT_EQ(a.d18, b.d18) << std::hexfloat << x;
      ASSERT_EQ(a.x, b.x) << std::hexfloat << x;
    }
    for (const Field& f : {kPair, other}) {
      std::string plus = e_text(tw::e_field_exact, f, v);
      std::string minus = e_text(tw::e_field_exact, f, -v);
      std::string zero = e_text(tw::e_field_exact, f, 0.0);
      struct Case {
        std::string got, want;
      };
      const Case cases[] = {
          {e_text(tw::e_field, f, v), plus},
          {e_text(tw::e_field, f, -v), minus},
          {pair_text(f, v, -v), plus + minus},
          {pair_text(f, -v, 0.0), minus + zero},
          {pair_text(f, -0.0, v), zero + plus},
      };
      for (const Case& c : cases)
        ASSERT_EQ(c.got, c.want) << std::hexfloat << v << " in E" << f.w << "." << f.d << " scale " << f.k;
    }
  }
};

TEST_F(FastDigits, FixedValues) {
  const double values[] = {0.0, -0.0, 1.0, 9.9999995, 9.9999994999, 0.5, 1e-10, 9.999999e-11,
                           1e16, 1e17, 9.0071992547409915e15, 9.007199254740993e15, 1e18, 1e22,
                           1.7976931348623157e308, 2.2250738585072014e-308, 4.9406564584124654e-324,
                           123456.789, 0.002, 1.0000015, 2.675};
  for (double v : values)
    for (const Field& f : kOthers) {
      check(v, f);
      if (HasFatalFailure()) return;
    }
}

// Where floor(log10 v) changes: a few doubles either side of every power
// of ten over the range of the one-product route and a little beyond.
TEST_F(FastDigits, AroundPowersOfTen) {
  for (int j = -12; j <= 17; ++j) {
    u64 b = std::bit_cast<u64>(std::strtod(("1e" + std::to_string(j)).c_str(), nullptr));
    for (int step = -3; step <= 3; ++step) {
      check(std::bit_cast<double>(b + u64(std::int64_t(step))), kOthers[u64(j + 12) % std::size(kOthers)]);
      if (HasFatalFailure()) return;
    }
  }
}

// The exponent's text on its own (both routes share it): two digits up
// to 99, then the E gives way to a third digit.
TEST_F(FastDigits, ExponentTexts) {
  for (int j = -307; j <= 308; ++j) {  // normal doubles: seven digits of 10^j
    double v = std::strtod(("1e" + std::to_string(j)).c_str(), nullptr);
    char want[32];
    int mag = j < 0 ? -j : j;
    if (mag <= 99)
      std::snprintf(want, sizeof want, "  1.000000E%c%02d", j < 0 ? '-' : '+', mag);
    else
      std::snprintf(want, sizeof want, "  1.000000%c%03d", j < 0 ? '-' : '+', mag);
    ASSERT_EQ(e_text(tw::e_field, kPair, v), want) << j;
    ASSERT_EQ(e_text(tw::e_field_exact, kPair, v), want) << j;
  }
}

TEST_F(FastDigits, MillionsOfDoubles) {
  long n = count_to_run();
  ASSERT_GT(n, 0) << "TW_DIGITS_COUNT must be a positive whole number, not \"" << std::getenv("TW_DIGITS_COUNT")
                  << "\"";
  Generator gen(20261212);
  const int others = int(sizeof kOthers / sizeof kOthers[0]);
  for (long i = 0; i < n; ++i) {
    check(gen.next(i), kOthers[(i / 8) % others]);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(tw::fp::raised(), 0u);
}

}  // namespace
