// The numeric core: big integers checked against 128-bit arithmetic on
// values that cross limb boundaries, and the decimal text routine.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "numeric/bigint.h"
#include "numeric/text.h"

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

tw::BigUInt big(u128 v) {
  tw::BigUInt b;
  tw::big_set(b, u64(v));
  if ((v >> 64) != 0) {
    b.l[1] = u64(v >> 64);
    b.n = 2;
  }
  return b;
}

u128 value(const tw::BigUInt& b) {
  EXPECT_LE(b.n, 2);
  EXPECT_TRUE(b.n == 0 || b.l[b.n - 1] != 0) << "top limb must not be zero";
  u128 v = 0;
  for (int i = b.n - 1; i >= 0; --i) v = (v << 64) | b.l[i];
  return v;
}

TEST(BigUInt, AgreesWithWideArithmetic) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 20000; ++i) {
    // Values of every length, with long runs of ones and zeros.
    int len = int(rng() % 127) + 1;
    u128 v = ((u128(rng()) << 64) | rng()) >> (128 - len);
    if (i % 3 == 0) v = (u128(1) << len) - 1;
    u64 small = rng() >> (rng() % 64);
    int sh = int(rng() % 128);

    tw::BigUInt b = big(v);
    u128 lo64 = v & ~u64(0);
    tw::BigUInt m = big(lo64);
    ASSERT_TRUE(tw::big_mul_add(m, small, 7));
    u128 expect = u128(u64(lo64)) * small + 7;
    ASSERT_EQ(value(m), expect);

    // A quotient below 2^64 from a divisor of any length.
    u128 dv = (v >> (rng() % 128)) | 1;
    if (v / dv <= ~u64(0)) {
      bool exact = false;
      ASSERT_EQ(tw::big_quotient(b, big(dv), &exact), u64(v / dv));
      ASSERT_EQ(exact, v % dv == 0);
    }

    tw::BigUInt s = big(v >> sh);
    tw::big_shl(s, sh);
    ASSERT_EQ(value(s), (v >> sh) << sh);

    ASSERT_EQ(tw::big_bits_from(b, sh), u64(v >> sh));
    ASSERT_EQ(tw::big_any_below(b, sh), sh > 0 && (v & ((u128(1) << sh) - 1)) != 0);
    int bits = 0;
    for (u128 t = v; t != 0; t >>= 1) ++bits;
    ASSERT_EQ(tw::big_bits(b), bits);

    u128 w = v >> (rng() % 128);
    tw::BigUInt a = big(v);
    ASSERT_EQ(tw::big_cmp(a, big(w)), v == w ? 0 : 1);
    ASSERT_EQ(tw::big_cmp(big(w), a), v == w ? 0 : -1);
    tw::big_sub(a, big(w));
    ASSERT_EQ(value(a), v - w);
  }
}

TEST(BigUInt, PowersAndOverflow) {
  // 3 * 10^30 / 5^30 = 3 * 2^30; 10^300 (+ 7) / (5^300 * 2^260) = 2^40 with
  // a divisor many limbs long; then the largest remainder, d * (q + 1) - 1.
  tw::BigUInt b, d;
  bool exact = false;
  tw::big_set(b, 3);
  ASSERT_TRUE(tw::big_mul_pow10(b, 30));
  tw::big_set(d, 1);
  ASSERT_TRUE(tw::big_mul_pow5(d, 30));
  EXPECT_EQ(tw::big_quotient(b, d, &exact), 3ull << 30);
  EXPECT_TRUE(exact);
  tw::big_set(b, 1);
  ASSERT_TRUE(tw::big_mul_pow10(b, 300));
  tw::big_set(d, 1);
  ASSERT_TRUE(tw::big_mul_pow5(d, 300));
  tw::big_shl(d, 260);
  EXPECT_EQ(tw::big_quotient(b, d, &exact), u64(1) << 40);
  EXPECT_TRUE(exact);
  ASSERT_TRUE(tw::big_mul_add(b, 1, 7));
  EXPECT_EQ(tw::big_quotient(b, d, &exact), u64(1) << 40);
  EXPECT_FALSE(exact);
  const u64 q = (u64(1) << 63) + 12345;
  b = d;
  ASSERT_TRUE(tw::big_mul_add(b, q + 1));
  tw::BigUInt one;
  tw::big_set(one, 1);
  tw::big_sub(b, one);
  EXPECT_EQ(tw::big_quotient(b, d, &exact), q);
  EXPECT_FALSE(exact);

  // 5^1102 needs 2559 bits and fits; 5^1103 needs 2562 and does not.
  tw::big_set(b, 1);
  EXPECT_TRUE(tw::big_mul_pow5(b, 1102));
  EXPECT_EQ(tw::big_bits(b), 2559);
  tw::big_set(b, 1);
  EXPECT_FALSE(tw::big_mul_pow5(b, 1103));
}

TEST(ToText, Digits) {
  struct Case {
    u64 v;
    int min;
    const char* text;
  };
  const Case cases[] = {
      {0, 1, "0"},        {0, 3, "000"},         {7, 2, "07"},
      {99, 1, "99"},      {100, 2, "100"},       {123, 3, "123"},
      {4294967295u, 1, "4294967295"},
      {100000000000000000u, 17, "100000000000000000"},
      {1, 17, "00000000000000001"},
      {18446744073709551615u, 1, "18446744073709551615"},
  };
  for (const Case& c : cases) {
    char buf[24];
    int n = tw::to_text(c.v, buf, c.min);
    EXPECT_EQ(std::string(buf, std::size_t(n)), c.text);
  }
}

// The sign is not a digit: min_digits pads the magnitude after it.
TEST(ToText, Signed) {
  struct Case {
    std::int64_t v;
    int min;
    const char* text;
  };
  const Case cases[] = {
      {0, 1, "0"},     {-7, 1, "-7"},        {-7, 3, "-007"},  {42, 3, "042"},
      {-2147483647 - 1, 1, "-2147483648"},   {INT64_MIN, 1, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    char buf[24];
    int n = tw::to_text_signed(c.v, buf, c.min);
    EXPECT_EQ(std::string(buf, std::size_t(n)), c.text);
  }
}

// Eight digits in one word, against the digit-by-digit routine: every value
// below 10^5, then a stride over the rest that meets every digit in every
// place.
TEST(ToText, EightDigitsInAWord) {
  auto check = [](std::uint32_t v) {
    char want[8], got[8];
    tw::to_text_fixed(v, want, 8);
    tw::store_chars(got, tw::eight_digits(v));
    ASSERT_EQ(std::string(got, 8), std::string(want, 8)) << v;
  };
  for (std::uint32_t v = 0; v < 100000; ++v) check(v);
  for (std::uint32_t v = 100000; v < 100000000; v += 997) check(v);
  check(99999999);
}

}  // namespace
