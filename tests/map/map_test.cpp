// The map's constants and its power, square-root and loop guards, in process.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cstdint>
#include <cmath>
#include <random>

#include "driver/params.h"
#include "map/curves.h"
#include "fpmath/mathfn.h"
#include "map/sampling.h"
#include "report/failure.h"
#include "io/fileio.h"
#include "os/os.h"

namespace {

using namespace tw;

// Defaults taken the way the driver takes them, up to the shared quantities.
void default_constants() {
  state_reset();
  take_fluid(st.fluid, st.fq);
  take_map(st.params, st.grid);
  map_constants_g_ld_u0(st.fq, st.k);
  map_constants_shared(st.fq, st.k, st.mix);
}

TEST(MapConstants, DefaultsGiveThePublishedValues) {
  default_constants();
  EXPECT_EQ(st.fq.D, 0.025);
  EXPECT_EQ(st.fq.nuL, 1.0e-06);
  EXPECT_EQ(st.k.LD, 100.0);
  EXPECT_EQ(st.grid.rL, 1.1220184543019633);
  EXPECT_EQ(st.grid.rG, st.grid.rL);
  EXPECT_NEAR(st.k.U0, 0.2493512, 5e-8);
  EXPECT_NEAR(st.mix.UMT, 1.740087, 5e-7);
  EXPECT_NEAR(st.mix.UGSE, 0.4755113, 5e-8);
  EXPECT_NEAR(st.mix.ULSE, 1.264576, 5e-7);
  EXPECT_NEAR(st.mix.UGSE + st.mix.ULSE, st.mix.UMT, 1e-15);
}

// 10 to the power 1/n, correctly rounded, computed once outside the program
// with 200-bit arithmetic. For 660 and 1841 points per decade the C
// library's pow is one unit off.
TEST(MapConstants, GridRatiosAreCorrectlyRounded) {
  struct Case { double n, ratio; } cases[] = {
      {1.0, 0x1.4p+3},
      {0.5, 0x1.9p+6},
      {2.5, 0x1.41857e9d4cc5fp+1},
      {20.0, 0x1.1f3c99f6bc436p+0},  // the default, 1.1220184543019633
      {-20.0, 0x1.c8520affa0a4bp-1},
      {660.0, 0x1.00e509fd5194ep+0},
      {1841.0, 0x1.005204d09188dp+0},
      {1e9, 0x1.00000009e3b81p+0},
      {1e16, 0x1.0000000000001p+0},
  };
  for (const auto& c : cases) {
    state_reset();
    st.params.values[4] = c.n;
    st.params.values[5] = c.n;
    take_map(st.params, st.grid);
    EXPECT_EQ(st.grid.rG, c.ratio) << c.n;
    EXPECT_EQ(st.grid.rL, c.ratio) << c.n;
  }
}

// Routine errors end the run: each case runs in a child with the traps on,
// as in the program, so a trap would show as M61xx instead of M62xx.
void with_traps() { fp_watch(); }

volatile double sink;

TEST(MathRoutines, ErrorsAreTheRoutinesOwnNotTraps) {
  struct Case { const char* name; double (*op)(); const char* report; } cases[] = {
      {"negative base", [] { return pw(-1.0, 0.5); }, "M6201: MATH\r\n- \\*\\*: DOMAIN error\r\n"},
      {"zero to a negative power", [] { return pw(0.0, -1.0); }, "M6202: MATH\r\n- \\*\\*: SING error\r\n"},
      {"too large", [] { return pw(10.0, 400.0); }, "M6203: MATH\r\n- \\*\\*: OVERFLOW error\r\n"},
      {"negative square root", [] { return sq(-1.0); }, "M6201: MATH\r\n- sqrt: DOMAIN error\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          with_traps();
          sink = c.op();
          std::_Exit(0);
        },
        testing::ExitedWithCode(1), c.report)
        << c.name;
  }
}

TEST(MathRoutines, UnderflowIsUsedAndTrapsStayOn) {
  // An underflowing power gives its result; afterwards a division by zero
  // must still trap, and no flag of the held power may fire late.
  EXPECT_EXIT(
      {
        with_traps();
        double tiny = pw(10.0, -400.0);
        double denormal = pw(2.0, -1074.0);
        double root = sq(4.0);
        if (tiny != 0.0 || denormal != std::ldexp(1.0, -1074) || root != 2.0) std::_Exit(3);
        volatile double zero = 0.0;
        sink = 1.0 / zero;
        TW_AT();  // where there are no traps, the flag is found here
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "M6103: MATH\r\n- floating-point error: divide by zero\r\n");
}

TEST(Sampling, LoopsThatNeverEndAreFoundAndTheOthersPass) {
  const double r20 = std::pow(10.0, 0.05);
  struct Case { const char* name; double start, ratio, stop; bool ends; } cases[] = {
      {"default E", 0.002, r20, 1.264576, true},
      {"start above stop", 5.0, r20, 1.0, true},
      {"start of zero", 0.0, r20, 1.0, false},
      {"ratio exactly 1", 0.002, std::pow(10.0, 1e-17), 1.0, false},
      {"more than 1e8 passes", 0.002, std::pow(10.0, 1e-9), 1.264576, false},
      {"falling ratio", 13.5, std::pow(10.0, -0.005), 13.37968, false},
      {"negative start rising to a negative stop", -1.0, std::pow(10.0, -0.05), -0.02, true},
      {"negative start running away", -1.0, r20, 1.0, true},
      {"ratio underflowed to zero", 1.0, 0.0, 2.0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(sampling_ends(c.start, c.ratio, c.stop), c.ends) << c.name;
  // J's bound is ratio * top.
  EXPECT_TRUE(sampling_ends_bound(0.002, r20, 20.0));
  EXPECT_TRUE(sampling_ends_bound(0.002, r20, 1e308));  // the bound itself overflows
  EXPECT_FALSE(sampling_ends_bound(0.0, r20, 20.0));
}

// The limit is exact: with the ratio 1 + 2^-52 each pass from 1 adds one
// unit in the last place, so the stop 1 + k * 2^-52 takes exactly k passes.
TEST(Sampling, AHundredMillionPointsPassOneMoreDoesNot) {
  const double up = 0x1.0000000000001p+0;
  const double ulp = 0x1p-52;
  EXPECT_TRUE(sampling_ends(1.0, up, 1.0 + 100000000 * ulp));
  EXPECT_FALSE(sampling_ends(1.0, up, 1.0 + 100000001 * ulp));
}

// The walk is skipped where a bound proves the end: the bound may claim an
// end only where the walk itself finds one.
bool plain_walk(double v, double ratio, double stop) {
  for (long k = 0; k < kMaxPasses; ++k) {
    v = v * ratio;
    if (!(v < stop)) return true;
  }
  return false;
}

TEST(Sampling, ABoundSkipsTheWalkOnlyWhereTheWalkEnds) {
  const double r20 = std::pow(10.0, 0.05);
  EXPECT_TRUE(sampling_ends_by_bound(0.002, r20, 1.264576));
  EXPECT_TRUE(sampling_ends_by_bound(1e-3, std::pow(10.0, 1e-5), 1e3));  // the dense map
  EXPECT_TRUE(sampling_ends_by_bound(5.0, r20, 1.0));
  struct Case { const char* name; double start, ratio, stop; } unproven[] = {
      {"start of zero", 0.0, r20, 1.0},
      {"negative start", -1.0, r20, 1.0},
      {"subnormal start", 1e-310, r20, 1.0},
      {"ratio one ulp above 1", 1.0, 1.0 + 0x1p-52, 2.0},
      {"falling ratio", 13.5, std::pow(10.0, -0.005), 13.37968},
      {"stop not a number", 1.0, r20, std::nan("")},
      {"more than half the limit", 1.0, std::pow(10.0, 1e-7), 1e6},
  };
  for (const auto& c : unproven) EXPECT_FALSE(sampling_ends_by_bound(c.start, c.ratio, c.stop)) << c.name;

  // Random grids, and two close to half the limit where the bound still
  // claims the end and the walk must confirm it.
  std::mt19937_64 rng(6301);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int claimed = 0;
  for (int i = 0; i < 302; ++i) {
    double start = std::pow(10.0, -300 + 600 * u(rng));
    double per_decade = std::pow(10.0, 6 * u(rng));
    double decades = -1 + 7 * u(rng);
    if (i >= 300) {
      per_decade = 1e7;
      decades = i == 300 ? 4.9 : 4.99;
    }
    double ratio = std::pow(10.0, 1.0 / per_decade);
    double stop = start * std::pow(10.0, decades);
    if (!sampling_ends_by_bound(start, ratio, stop)) continue;
    ++claimed;
    EXPECT_TRUE(plain_walk(start, ratio, stop)) << start << " " << ratio << " " << stop;
  }
  EXPECT_GT(claimed, 200);
}

// The walk as the real loop makes it, pass by pass up to the limit. The one
// short cut: a value met before (checked at passes 1, 2, 4, 8, ...) means
// the walk has come round and repeats for ever, which is exact.
bool full_walk(double v, double ratio, double stop) {
  double mark = v;
  long power = 1, since = 0;
  for (long k = 0; k < kMaxPasses; ++k) {
    v = v * ratio;
    if (std::isinf(v) || !(v < stop)) return true;
    if (std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(mark)) return false;
    if (++since == power) {
      mark = v;
      power *= 2;
      since = 0;
    }
  }
  return false;
}

// The guard gives up on a walk that cannot reach its stop without walking
// it out; its verdict must be the full walk's, for walks that never end and
// for walks that do, falling and negative ones included.
TEST(Sampling, QuickVerdictIsTheFullWalks) {
  const double r20 = std::pow(10.0, 0.05);
  const double fall20 = std::pow(10.0, -0.05);  // -20 points per decade
  const double tiny = std::ldexp(1.0, -1074);
  struct Case { const char* name; double start, ratio, stop; bool ends; } cases[] = {
      // never
      {"falling grid below its stop", 0.002, fall20, 1.264576, false},
      {"falling grid from above its stop", 13.5, std::pow(10.0, -0.005), 13.37968, false},
      {"start of zero", 0.0, r20, 1.0, false},
      {"ratio exactly 1", 0.002, 1.0, 1.0, false},
      {"ratio 0", 1.0, 0.0, 2.0, false},
      {"subnormal start, falling", 1e-320, 0.9, 1.0, false},
      {"negative start, falling grid, positive stop", -1.0, fall20, 1.0, false},
      {"negative start, ratio 1", -1.0, 1.0, -0.5, false},
      {"negative start stuck below a negative stop", -1.0, 0.9, -2 * tiny, false},
      // ends
      {"default E", 0.002, r20, 1.264576, true},
      {"falling grid from far above its stop", 5.0, fall20, 1.0, true},
      {"ratio 1 from above the stop", 2.0, 1.0, 1.0, true},
      {"negative start rising to a negative stop", -1.0, fall20, -0.02, true},
      {"negative start rising to zero", -1.0, 0.5, -0.0, true},
      {"negative start stuck at its stop", -1.0, 0.9, -5 * tiny, true},
      {"negative start running away", -1.0, r20, 1.0, true},
      {"subnormal start, rising", 1e-320, r20, 1.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(full_walk(c.start, c.ratio, c.stop), c.ends);
    EXPECT_EQ(sampling_ends(c.start, c.ratio, c.stop), c.ends);
  }
  // J's stop is ratio * top.
  EXPECT_FALSE(sampling_ends_bound(0.002, fall20, 20.0));
  EXPECT_FALSE(full_walk(0.002, fall20, fall20 * 20.0));
}

TEST(Sampling, TheGuardTrapsNothingAndLeavesTheTrapsOn) {
  EXPECT_EXIT(
      {
        with_traps();
        if (!sampling_ends(-1.0, std::pow(10.0, 0.05), 1.0)) std::_Exit(3);
        if (std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO)) std::_Exit(4);
        volatile double big = 1e308;
        sink = big * 10.0;
        TW_AT();
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "M6104: MATH\r\n- floating-point error: overflow\r\n");
}

TEST(Sampling, RefusalNamesTheCurve) {
  EXPECT_EXIT(
      {
        with_traps();
        require_end('H', 0.0, 2.0, 1.0);
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "M6301: MATH\r\n- sampling needs more than 100000000 points: Transtion H\r\n");
}

}  // namespace
