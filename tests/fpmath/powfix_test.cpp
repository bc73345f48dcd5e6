// pow_rounded against an independent reference: x^y in 192-bit fixed point,
// built from shifts and additions only (log and exp by products of the
// factors 1 + 2^-i), so it shares nothing with the double-double code.
#include "fpmath/powfix.h"
#include "fpenv/fpenv.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Unsigned fixed point: 2 limbs of integer part, 6 of fraction (192 bits).
constexpr int kL = 8;
constexpr int kFracLimbs = 6;
constexpr int kSteps = 196;
struct Fix {
  u32 w[kL] = {};  // little-endian
};

Fix fix_int(u64 v) {
  Fix f;
  f.w[kFracLimbs] = static_cast<u32>(v);
  f.w[kFracLimbs + 1] = static_cast<u32>(v >> 32);
  return f;
}
bool less(const Fix& a, const Fix& b) {
  for (int i = kL - 1; i >= 0; --i)
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i];
  return false;
}
Fix add(const Fix& a, const Fix& b) {
  Fix r;
  u64 c = 0;
  for (int i = 0; i < kL; ++i) {
    c += static_cast<u64>(a.w[i]) + b.w[i];
    r.w[i] = static_cast<u32>(c);
    c >>= 32;
  }
  return r;
}
Fix sub(const Fix& a, const Fix& b) {  // a >= b
  Fix r;
  std::int64_t c = 0;
  for (int i = 0; i < kL; ++i) {
    c += static_cast<std::int64_t>(a.w[i]) - b.w[i];
    r.w[i] = static_cast<u32>(c);
    c = c < 0 ? -1 : 0;
  }
  return r;
}
Fix shr(const Fix& a, int s) {
  Fix r;
  int limbs = s / 32, bitsh = s % 32;
  for (int i = 0; i < kL; ++i) {
    int j = i + limbs;
    u64 lo = j < kL ? a.w[j] : 0, hi = j + 1 < kL ? a.w[j + 1] : 0;
    r.w[i] = static_cast<u32>(((hi << 32) | lo) >> bitsh);
  }
  return r;
}
Fix shl(const Fix& a, int s) {
  Fix r;
  int limbs = s / 32, bitsh = s % 32;
  for (int i = kL - 1; i >= 0; --i) {
    int j = i - limbs;
    u64 hi = j >= 0 ? a.w[j] : 0, lo = j - 1 >= 0 ? a.w[j - 1] : 0;
    r.w[i] = static_cast<u32>((((hi << 32) | lo) << bitsh) >> 32);
  }
  return r;
}
Fix mul_small(const Fix& a, u32 v) {
  Fix r;
  u64 c = 0;
  for (int i = 0; i < kL; ++i) {
    c += static_cast<u64>(a.w[i]) * v;
    r.w[i] = static_cast<u32>(c);
    c >>= 32;
  }
  return r;
}
Fix div_small(const Fix& a, u32 v) {
  Fix r;
  u64 rem = 0;
  for (int i = kL - 1; i >= 0; --i) {
    u64 cur = (rem << 32) | a.w[i];
    r.w[i] = static_cast<u32>(cur / v);
    rem = cur % v;
  }
  return r;
}
double to_double(const Fix& a) {
  double d = 0;
  for (int i = kL - 1; i >= 0; --i) d = d * 4294967296.0 + a.w[i];
  return std::ldexp(d, -32 * kFracLimbs);
}

struct Ref {
  Fix log1p2[kSteps + 1];  // log(1 + 2^-i)
  Fix ln2;
  Ref() {
    for (int i = 1; i <= kSteps; ++i) {
      // u - u^2/2 + u^3/3 - ..., u = 2^-i: positive and negative sums apart.
      Fix pos, negs;
      for (int n = 1; n * i < 32 * kFracLimbs + 8; ++n) {
        Fix term = div_small(shr(fix_int(1), n * i), n);
        if (n % 2) pos = add(pos, term);
        else negs = add(negs, term);
      }
      log1p2[i] = sub(pos, negs);
    }
    ln2 = log_unit(fix_int(1));
  }
  // log(1 + f) for f in [0, 1], by greedy factors 1 + 2^-i.
  Fix log_unit(const Fix& m) const {
    Fix p = fix_int(1), l;
    Fix target = add(fix_int(1), m);
    for (int i = 1; i <= kSteps; ++i) {
      Fix q = add(p, shr(p, i));
      if (!less(target, q)) {
        p = q;
        l = add(l, log1p2[i]);
      }
    }
    return add(l, sub(target, p));
  }
  // exp(r) for r in [0, ln 2): greedy subtraction of log(1 + 2^-i).
  Fix exp_unit(Fix r) const {
    Fix e = fix_int(1);
    for (int i = 1; i <= kSteps; ++i) {
      if (!less(r, log1p2[i])) {
        r = sub(r, log1p2[i]);
        e = add(e, shr(e, i));
      }
    }
    // What is left is below 2^-195: e (1 + r) is e + r to that order.
    return add(e, r);
  }
};

const Ref& ref() {
  static const Ref r;
  return r;
}

enum class Rounded { Value, Undecided, Skip };

// Correctly rounded x^y for x > 0, results well inside the normal range.
Rounded reference_pow(double x, double y, double* out) {
  const Ref& R = ref();
  int e = 0;
  double m = std::frexp(x, &e);  // [0.5, 1)
  m *= 2;
  e -= 1;
  u64 mant = static_cast<u64>(std::ldexp(m, 52));  // exact, in [2^52, 2^53)
  Fix fm = shr(fix_int(mant - (u64{1} << 52)), 52);
  Fix lm = R.log_unit(fm);
  // log x = e ln2 + log m, as sign and magnitude.
  bool lneg = false;
  Fix lx;
  Fix eln2 = mul_small(R.ln2, static_cast<u32>(e < 0 ? -e : e));
  if (e >= 0) {
    lx = add(eln2, lm);
  } else if (less(lm, eln2)) {
    lx = sub(eln2, lm);
    lneg = true;
  } else {
    lx = sub(lm, eln2);
  }
  // t = y log x: y = ym * 2^ye with a 53-bit integer ym.
  int ye = 0;
  double yf = std::frexp(std::fabs(y), &ye);
  u64 ym = static_cast<u64>(std::ldexp(yf, 53));
  ye -= 53;
  bool tneg = lneg != (y < 0);
  // Multiply by ym in two halves of 27 and 26 bits, then scale by 2^ye.
  Fix t = add(shl(mul_small(lx, static_cast<u32>(ym >> 26)), 26),
              mul_small(lx, static_cast<u32>(ym & ((1u << 26) - 1))));
  if (to_double(lx) * std::fabs(y) > 690) return Rounded::Skip;
  t = ye >= 0 ? shl(t, ye) : shr(t, -ye);
  double td = to_double(t);
  if (td > 690) return Rounded::Skip;
  // t = k ln2 + r with r in [0, ln2).
  long k = static_cast<long>(std::floor(td / 0.6931471805599453));
  if (tneg) k = -k - 1;
  Fix r;
  for (;;) {
    Fix kl = mul_small(R.ln2, static_cast<u32>(k < 0 ? -k : k));
    bool neg_r;
    if (!tneg) {  // r = t - k ln2, k >= 0
      neg_r = less(t, kl);
      r = neg_r ? sub(kl, t) : sub(t, kl);
    } else {      // r = k' ln2 - |t|, k = -k'
      neg_r = less(kl, t);
      r = neg_r ? sub(t, kl) : sub(kl, t);
    }
    if (neg_r) { --k; continue; }
    if (!less(r, R.ln2)) { k += 1; continue; }
    break;
  }
  Fix v = R.exp_unit(r);  // [1, 2)
  // Round to 53 bits: the integer bit and 52 fraction bits.
  Fix top = shr(v, 32 * kFracLimbs - 52);
  u64 q = static_cast<u64>(top.w[0]) | (static_cast<u64>(top.w[1]) << 32);
  Fix rest = sub(v, shl(top, 32 * kFracLimbs - 52));
  Fix half = shl(fix_int(1), 0);
  half = shr(half, 53);
  Fix margin = shr(fix_int(1), 150);
  if (!less(rest, add(half, margin))) {
    ++q;
  } else if (less(rest, sub(half, margin))) {
  } else {
    return Rounded::Undecided;
  }
  *out = std::ldexp(static_cast<double>(q), static_cast<int>(k) - 52);
  return Rounded::Value;
}

u64 bits(double d) { return std::bit_cast<u64>(d); }

double fixed(double x, double y) { return tw::pow_rounded(x, y, std::pow(x, y)); }

TEST(PowRounded, ValuesTheProgramNeeds) {
  // rL = rG = 10^(1/20) with the default 20 points per decade.
  EXPECT_EQ(bits(fixed(10.0, 1.0 / 20)), bits(1.1220184543019633));
  EXPECT_EQ(bits(fixed(10.0, 0.05)), bits(1.1220184543019633));
  // Every grid ratio, and the exponents of the map's formulas on values of
  // the order of the default fluids.
  const double exps[] = {0.25, 0.1, 0.48, 0.5, 0.08, 1.0 / 1.12, 1.5, 2.0};
  const double bases[] = {9.81, 1.2, 1000.0, 0.0254, 1e-6, 0.0725, 0.5, 3.2e-3, 0.68, 1e-3};
  for (int n = 1; n <= 400; ++n) {
    double want = 0;
    ASSERT_EQ(reference_pow(10.0, 1.0 / n, &want), Rounded::Value) << n;
    EXPECT_EQ(bits(fixed(10.0, 1.0 / n)), bits(want)) << "10^(1/" << n << ")";
  }
  for (double y : exps)
    for (double x : bases) {
      double want = 0;
      ASSERT_EQ(reference_pow(x, y, &want), Rounded::Value);
      EXPECT_EQ(bits(fixed(x, y)), bits(want)) << x << "^" << y;
    }
}

TEST(PowRounded, ExactResultsAndHalfwayPointsRoundToEven) {
  EXPECT_EQ(fixed(4.0, 0.5), 2.0);
  EXPECT_EQ(fixed(1e10, 0.5), 1e5);
  EXPECT_EQ(fixed(10.0, 2.0), 100.0);
  EXPECT_EQ(fixed(2.0, 10.0), 1024.0);
  EXPECT_EQ(fixed(0.25, -1.5), 8.0);
  EXPECT_EQ(fixed(1024.0, 0.1), 2.0);
  // 54-bit odd results lie half-way between two doubles.
  EXPECT_EQ(fixed(25.0, 11.5), 11920928955078124.0);    // 5^23
  EXPECT_EQ(fixed(9.0, 17.0), 16677181699666568.0);     // 3^34
  EXPECT_EQ(fixed(3.0, 34.0), 16677181699666568.0);
  EXPECT_EQ(fixed(134217727.0, 2.0), 18014398241046528.0);  // (2^27 - 1)^2
}

TEST(PowRounded, SpecialCasesKeepThePlatformValue) {
  const double nan = std::nan("");
  const double inf = INFINITY;
  struct Case { double x, y; };
  const Case cases[] = {{-2.0, 0.5}, {0.0, 2.0}, {0.0, -1.0}, {nan, 2.0}, {2.0, nan},
                        {inf, 0.5}, {2.0, inf}, {1.0, 1e300}, {2.0, 5000.0},
                        {2.0, -5000.0}, {1e-310, 0.5}, {2.0, 0.0}, {7.5, 1.0}};
  for (const Case& c : cases) {
    double p = std::pow(c.x, c.y);
    double r = tw::pow_rounded(c.x, c.y, p);
    EXPECT_EQ(bits(r), bits(p)) << c.x << "^" << c.y;
  }
  // A negative base with an integer exponent keeps its sign rule.
  EXPECT_EQ(fixed(-2.0, 3.0), -8.0);
  EXPECT_EQ(fixed(-2.0, 4.0), 16.0);
  EXPECT_EQ(fixed(-1.5, -3.0), fixed(1.5, -3.0) * -1.0);
  EXPECT_EQ(fixed(-3.0, 34.0), 16677181699666568.0);
}

// Each branch of the correction against bits computed once with 200-bit
// arithmetic outside the program. Rows marked "off" are ones the C
// library's pow gets wrong here, so they fail if the correction is skipped.
TEST(PowRounded, BranchesAgainstPinnedBits) {
  struct Case { const char* what; double x, y, want; } cases[] = {
      // A negative base with an integral exponent: the parity gives the sign.
      {"odd, off", -0x1.16dd0dcf4dba2p+4, 3.0, -0x1.4ae610d47553p+12},
      {"odd, off upward", -0x1.afeb4f79bfd6ap+4, 3.0, -0x1.335fd21b006cp+14},
      {"even, off", -0x1.e6f1e3764de3dp+2, 4.0, 0x1.a2e624be19311p+11},
      {"even 6, off", -0x1.86567e582cadp+4, 6.0, 0x1.921e63ecc65a8p+27},
      // Exponents whose last bit is the units bit, and beyond it.
      {"odd 2^52 + 1", -0x1.0000000000001p+0, 0x1.0000000000001p+52, -0x1.5bf0a8b14576ap+1},
      {"even 2^52 + 2", -0x1.0000000000001p+0, 0x1.0000000000002p+52, 0x1.5bf0a8b14576bp+1},
      {"even 2^53 + 2", -0x1.0000000000001p+0, 0x1.0000000000001p+53, 0x1.d8e64b8d4ddbp+2},
      // Exact half-way results c^p with y = p/q, q from 1 to 16: ties to even.
      {"9^17, q 1, off", 0x1.2p+3, 0x1.1p+4, 0x1.d9fe779881944p+53},
      {"7^19, q 4, up", 0x1.2c2p+11, 0x1.3p+2, 0x1.43f9e0d2d93ecp+53},
      {"9^17, q 8, off", 0x1.486ba08p+25, 0x1.1p+1, 0x1.d9fe779881944p+53},
      {"7^19, q 8, up", 0x1.5fdb04p+22, 0x1.3p+1, 0x1.43f9e0d2d93ecp+53},
      {"5^23, q 16, down", 0x1.1c37937e08p+37, 0x1.7p+0, 0x1.52d02c7e14af6p+53},
      {"7^19, q 16, up", 0x1.e39a5057d81p+44, 0x1.3p+0, 0x1.43f9e0d2d93ecp+53},
      {"9^17, q 16, off", 0x1.a553f8878fa04p+50, 0x1.1p+0, 0x1.d9fe779881944p+53},
      // The same with a power of two in the base.
      {"5^23 * 2^-46, off", 0x1.1c37937e08p+5, 0x1.7p+0, 0x1.52d02c7e14af6p+7},
      {"7^19 * 2^76", 0x1.e39a5057d81p+108, 0x1.3p+0, 0x1.43f9e0d2d93ecp+129},
  };
  for (const Case& c : cases) EXPECT_EQ(bits(fixed(c.x, c.y)), bits(c.want)) << c.what;
}

// Bases at both ends of the double range, and results a hair off a half-way
// point with an exponent that cannot give an exact one (above 40, or
// negative: a grid ratio with a negative number of points per decade).
// Bits from 400-bit arithmetic outside the program (mpmath). The platform's
// value is given one unit off on either side too: the correction must find
// the right bits whatever it is handed.
TEST(PowRounded, RangeEndsAndNearHalfwayAgainstPinnedBits) {
  struct Case { const char* what; double x, y, want; } cases[] = {
      {"subnormal base", 0x0.0000000000003p-1022, 0.25, 0x1.dc783d76af359p-269},
      {"subnormal base", 0x0.8p-1022, 0.3, 0x1.125fbee25068ap-307},
      {"subnormal base", 0x0.123456789abcdp-1022, 0.5, 0x1.111111111110ap-513},
      {"largest subnormal base", 0x0.fffffffffffffp-1022, -0.4, 0x1.bdb8cdadbe19cp+408},
      {"base above 2^970", 0x1.8p+1000, 0.5, 0x1.3988e1409212ep+500},
      {"largest base", 0x1.fffffffffffffp+1023, 0.6, 0x1.51cb453b9530ep+614},
      {"base above 2^970", 0x1.23456789abcdep+980, -0.7, 0x1.d3c465f7d6616p-687},
      // (1 + k 2^-52)^y lies 1e-12 units or less above a half-way point.
      {"y 41.5, just above half-way", 0x1.0000000000007p+0, 41.5, 0x1.0000000000123p+0},
      {"y 41.5, just above half-way", 0x1.0000000000003p+0, 41.5, 0x1.000000000007dp+0},
      {"y -20.75, just above half-way", 0x1.0000000000005p+0, -20.75, 0x1.fffffffffff31p-1},
      {"y -20.75, just above half-way", 0x1.0000000000001p+0, -20.75, 0x1.fffffffffffd7p-1},
      // Results close to either end of the normal range: a grid ratio of
      // 10^307.2 (about 0.0033 points per decade) and the like.
      {"10^307.2", 10.0, 0x1.3333333333333p+8, 0x1.691d327de66f8p+1020},
      {"10^-307", 10.0, -307.0, 0x1.1fa182c40c60dp-1020},
      {"1.5^-1743", 1.5, -1743.0, 0x1.543a8f4e67289p-1020},
      // Squares (a liquid density squared) up to the largest double and
      // below the normal range.
      {"square near the largest double", 0x1.fffffffffffffp+511, 2.0, 0x1.ffffffffffffep+1023},
      {"square above 2^1023", 0x1.6a09e667f3bcdp+511, 2.0, 0x1.0000000000001p+1023},
      {"square below the normal range", 1e-160, 2.0, 0x0.00000000007e8p-1022},
      {"square below the normal range", 0x1.3p-515, 2.0, 0x0.0169p-1022},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (double approx : {c.want, std::nextafter(c.want, 0.0), std::nextafter(c.want, INFINITY)})
      EXPECT_EQ(bits(tw::pow_rounded(c.x, c.y, approx)), bits(c.want))
          << std::hexfloat << c.x << "^" << c.y << " handed " << approx;
  }
}

// A few hundred thousand random pairs over the ranges the map visits and
// beyond. Also measures how often the C library's own pow is off.
TEST(PowRounded, RandomPairsAreCorrectlyRoundedAndRaiseNoFlag) {
  std::mt19937_64 gen(20240611);
  std::uniform_real_distribution<double> ux(-30.0, 30.0), uy(-8.0, 8.0), unit(0.0, 1.0);
  const int kPairs = 300000;
  int checked = 0, undecided = 0, wrong = 0, libm_off = 0;
  tw::fp::clear();
  for (int i = 0; i < kPairs; ++i) {
    double x, y;
    switch (i % 4) {
      case 0: x = std::exp(ux(gen)); y = uy(gen); break;                   // general
      case 1: x = std::exp(ux(gen)); y = 1.0 / (1 + (i / 4) % 1000); break;  // roots
      case 2: x = 1.0 + (unit(gen) - 0.5) * 1e-3; y = (unit(gen) - 0.5) * 2e5; break;  // near 1
      default: x = std::exp(ux(gen) * 0.2); y = std::ldexp(unit(gen), 6) - 32; break;
    }
    double approx = std::pow(x, y);
    double got = tw::pow_rounded(x, y, approx);
    ASSERT_EQ(tw::fp::raised(), 0u) << x << "^" << y;
    double want = 0;
    Rounded rr = reference_pow(x, y, &want);
    if (rr == Rounded::Skip) continue;
    if (rr == Rounded::Undecided) { ++undecided; continue; }
    ++checked;
    if (bits(approx) != bits(want)) ++libm_off;
    if (bits(got) != bits(want)) {
      if (++wrong <= 5)
        ADD_FAILURE() << std::hexfloat << x << "^" << y << " = " << got << ", want " << want;
    }
  }
  std::printf("pairs checked %d, undecided %d, C library pow not correctly rounded: %d\n",
              checked, undecided, libm_off);
  RecordProperty("libm_not_correctly_rounded", libm_off);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(checked, kPairs * 9 / 10);
}

}  // namespace
