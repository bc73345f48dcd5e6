// Decimal digits to double against the C library's strtod, which rounds
// correctly: random digit strings over the whole range and beyond it, and
// the exact halves between two doubles, where the tie goes to even. The
// conversion runs with traps on, as in the program.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "decimal/decimal.h"
#include "fpenv/traps.h"

namespace {

using u64 = std::uint64_t;

// The sum of two whole numbers in decimal.
std::string add_decimal(const std::string& a, const std::string& b) {
  std::string r;
  int carry = 0;
  for (std::size_t i = 0; i < a.size() || i < b.size() || carry; ++i) {
    int d = carry;
    if (i < a.size()) d += a[a.size() - 1 - i] - '0';
    if (i < b.size()) d += b[b.size() - 1 - i] - '0';
    r.insert(r.begin(), char('0' + d % 10));
    carry = d / 10;
  }
  return r;
}

std::string whole(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", v);  // exact for whole doubles
  return buf;
}

// decimal_to_double on 0.<digits> * 10^x, with traps on, against strtod.
void expect_as_strtod(const std::string& digits, int x, bool neg) {
  std::string text = (neg ? "-0." : "0.") + digits + "e" + std::to_string(x);
  tw::fp::traps_off();
  double want = std::strtod(text.c_str(), nullptr);
  tw::fp::traps_on();
  double got = 7.25;
  bool ok = tw::decimal_to_double(digits.data(), int(digits.size()), x, neg, &got);
  tw::fp::traps_off();
  if (std::isinf(want)) {
    ASSERT_FALSE(ok) << text;
    ASSERT_EQ(got, 7.25) << text;
  } else {
    ASSERT_TRUE(ok) << text;
    ASSERT_EQ(std::bit_cast<u64>(got), std::bit_cast<u64>(want)) << text;
  }
}

// Random digit strings up to the longest taken, over the whole range and
// beyond it at both ends; then the exact halves between two doubles of
// 2^53 to 2^129 (whole numbers of at most 39 digits), and a tenth either
// side of them.
TEST(DecimalToDouble, AsTheCLibrary) {
  std::mt19937_64 rng(20261213);
  for (int i = 0; i < 200000; ++i) {
    int n = 1 + int(rng() % tw::kMaxDecimalDigits);
    std::string d(1, char('1' + rng() % 9));
    while (int(d.size()) < n) d += char('0' + rng() % 10);
    int x = -345 + int(rng() % 660);
    expect_as_strtod(d, x, rng() & 1);
    if (HasFatalFailure()) return;
  }
  for (int i = 0; i < 20000; ++i) {
    int e = 53 + int(rng() % 76);  // a in [2^e, 2^(e + 1))
    double a = std::ldexp(double((rng() >> 11) | (u64(1) << 52)), e - 52);
    std::string mid = add_decimal(whole(a), whole(std::ldexp(1.0, e - 53)));
    int x = int(mid.size());
    expect_as_strtod(mid, x, false);
    expect_as_strtod(mid + "1", x, false);
    if (mid.back() != '0') {
      std::string below = mid;
      --below.back();
      expect_as_strtod(below + "9", x, true);
    }
    if (HasFatalFailure()) return;
  }
  expect_as_strtod("", 0, true);  // no digits: zero of that sign
}

}  // namespace
