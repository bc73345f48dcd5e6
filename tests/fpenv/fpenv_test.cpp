// The program's own floating-point flags: the value type's operators, the
// hold over them, and the errors of pw and sq told from operands and result;
// the trap a failure is reported as, from the flags or from the processor.
// Where the processor keeps flags, each table row is also checked against
// what the processor raises for the same operation.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "fpenv/real.h"
#include "fpenv/traphold.h"
#include "fpenv/traps.h"
#include "fpmath/mathfn.h"
#include "report/failure.h"

#if !TW_FP_SOFT
#include <cfenv>
#endif

namespace {

using tw::fp::Soft;
constexpr unsigned kNone = 0, kInv = tw::fp::kInvalid, kDiv = tw::fp::kDivByZero, kOvf = tw::fp::kOverflow;
const double inf = INFINITY, nan = NAN;

#if !TW_FP_SOFT && defined(FE_INVALID)
// What the processor raised since the last clear, as fp:: bits.
unsigned hardware_flags() {
  int f = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  return ((f & FE_INVALID) ? kInv : 0u) | ((f & FE_DIVBYZERO) ? kDiv : 0u) | ((f & FE_OVERFLOW) ? kOvf : 0u);
}
#define TW_HAVE_HW_FLAGS 1
#else
#define TW_HAVE_HW_FLAGS 0
#endif

unsigned soft_flags() {
  unsigned f = tw::fp::g_soft_first;
  tw::fp::g_soft_first = 0;
  return f;
}

enum class Op { Add, Sub, Mul, Div, Less, LessEq, Greater, GreaterEq, Equal, NotEqual };

double plain(Op op, double x, double y) {
  volatile double a = x, b = y;  // computed here, at run time
  switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mul: return a * b;
    case Op::Div: return a / b;
    case Op::Less: return a < b;
    case Op::LessEq: return a <= b;
    case Op::Greater: return a > b;
    case Op::GreaterEq: return a >= b;
    case Op::Equal: return a == b;
    case Op::NotEqual: return a != b;
  }
  return 0;
}

// The operator with the value type on the left, on the right, or both.
double soft(Op op, int mix, double a, double b) {
  auto run = [op](auto x, auto y) -> double {
    switch (op) {
      case Op::Add: return x + y;
      case Op::Sub: return x - y;
      case Op::Mul: return x * y;
      case Op::Div: return x / y;
      case Op::Less: return x < y;
      case Op::LessEq: return x <= y;
      case Op::Greater: return x > y;
      case Op::GreaterEq: return x >= y;
      case Op::Equal: return x == y;
      case Op::NotEqual: return x != y;
    }
    return 0;
  };
  if (mix == 0) return run(Soft(a), Soft(b));
  if (mix == 1) return run(Soft(a), b);
  return run(a, Soft(b));
}

TEST(SoftFlags, EachOperationNotesWhatTheProcessorRaises) {
  struct Case {
    Op op;
    double a, b;
    unsigned flag;
  } cases[] = {
      // Overflow: an infinite result from finite operands.
      {Op::Add, DBL_MAX, DBL_MAX, kOvf},
      {Op::Sub, -DBL_MAX, DBL_MAX, kOvf},
      {Op::Mul, 1e300, -1e10, kOvf},
      {Op::Div, 1e300, 1e-10, kOvf},
      // Divide by zero: a finite number over a zero of either sign.
      {Op::Div, 1.0, 0.0, kDiv},
      {Op::Div, -5e-324, -0.0, kDiv},
      // Invalid: a NaN from operands that are not NaN.
      {Op::Sub, inf, inf, kInv},
      {Op::Add, -inf, inf, kInv},
      {Op::Mul, 0.0, -inf, kInv},
      {Op::Div, 0.0, -0.0, kInv},
      {Op::Div, inf, -inf, kInv},
      // Ordered comparisons with a NaN are invalid; == and != are quiet.
      {Op::Less, nan, 1.0, kInv},
      {Op::LessEq, 1.0, nan, kInv},
      {Op::Greater, nan, nan, kInv},
      {Op::GreaterEq, nan, inf, kInv},
      {Op::Equal, nan, 1.0, kNone},
      {Op::NotEqual, 1.0, nan, kNone},
      // Nothing: infinities and NaNs carried along, underflow, exact zeros.
      {Op::Add, inf, 1.0, kNone},
      {Op::Mul, inf, -2.0, kNone},
      {Op::Div, inf, 0.0, kNone},
      {Op::Div, 1.0, inf, kNone},
      {Op::Sub, nan, nan, kNone},
      {Op::Mul, nan, 0.0, kNone},
      {Op::Div, nan, 0.0, kNone},
      {Op::Mul, 1e-300, 1e-300, kNone},
      {Op::Div, 5e-324, 3.0, kNone},
      {Op::Sub, DBL_MAX, DBL_MAX, kNone},
      {Op::Less, inf, -inf, kNone},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << row++ << ": " << c.a << ", " << c.b);
    const double want = plain(Op(c.op), c.a, c.b);
    soft_flags();
    for (int mix = 0; mix < 3; ++mix) {
      const double got = soft(c.op, mix, c.a, c.b);
      EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << "mix " << mix;
      EXPECT_EQ(std::signbit(got), std::signbit(want)) << "mix " << mix;
      EXPECT_EQ(soft_flags(), c.flag) << "mix " << mix;
    }
#if TW_HAVE_HW_FLAGS
    std::feclearexcept(FE_ALL_EXCEPT);
    (void)plain(c.op, c.a, c.b);
    EXPECT_EQ(hardware_flags(), c.flag) << "the processor";
    std::feclearexcept(FE_ALL_EXCEPT);
#endif
  }
}

// A trap stops at the first failure: a later one (here the invalid
// operation on the infinity just made) does not replace it.
TEST(SoftFlags, TheFirstFlagIsKept) {
  soft_flags();
  Soft q = Soft(1.0) / 0.0;
  Soft d = q - q;
  EXPECT_TRUE(std::isnan(double(d)));
  EXPECT_EQ(soft_flags(), kDiv);
  Soft big = Soft(DBL_MAX) * 2.0;
  (void)(big * 0.0);
  (void)(Soft(1.0) / 0.0);
  EXPECT_EQ(soft_flags(), kOvf);
}

#if TW_FP_SOFT
// The soft mode's hold: inside, the status starts empty and shows what the
// stretch raised; afterwards it is as before the hold.
TEST(SoftFlags, TheHoldKeepsItsOwnStatus) {
  soft_flags();
  {
    tw::TrapHold h;
    EXPECT_EQ(h.flags(), kNone);
    (void)(tw::Real(0.0) / 0.0);
    EXPECT_EQ(h.flags(), kInv);
  }
  EXPECT_FALSE(tw::fp::any_raised());
  (void)(tw::Real(1.0) / 0.0);
  {
    tw::TrapHold h;
    EXPECT_EQ(h.flags(), kNone);
    (void)(tw::Real(DBL_MAX) * 4.0);
  }
  EXPECT_EQ(tw::fp::raised(), kDiv);
  tw::fp::clear();
}
#endif

// The report a stretch's flags give is the one its trap would have given:
// the trap stops at the divide by zero or overflow, before the invalid
// operation on the infinity it made.
TEST(Traps, FlagsGiveTheTrapThatWouldHaveStopped) {
  using tw::fp::Trap;
  struct Case {
    unsigned flags;
    Trap trap;
  } cases[] = {{kInv, Trap::Invalid}, {kDiv, Trap::DivByZero}, {kOvf, Trap::Overflow},
               {kDiv | kInv, Trap::DivByZero}, {kOvf | kInv, Trap::Overflow}};
  for (const Case& c : cases) EXPECT_EQ(tw::fp::trap_of_flags(c.flags), c.trap) << c.flags;
}

#if !TW_FP_READS
// Where the processor traps: each failure reaches the handler as its own
// trap, and in the handler nothing traps again (a second SIGFPE there
// would kill the process).
volatile double g_zero = 0.0, g_big = DBL_MAX, g_out;

[[noreturn]] void exit_with(tw::fp::Trap t) {
  g_out = 1.0 / g_zero;
  g_out = g_zero / g_zero;
  std::_Exit(10 + static_cast<int>(t));
}

TEST(Traps, EachFailureReachesTheHandlerAsItsTrap) {
  using tw::fp::Trap;
  struct Case {
    const char* name;
    void (*op)();
    Trap trap;
  } cases[] = {
      {"0/0", [] { g_out = g_zero / g_zero; }, Trap::Invalid},
      {"1/0", [] { g_out = 1.0 / g_zero; }, Trap::DivByZero},
      {"max*2", [] { g_out = g_big * 2.0; }, Trap::Overflow},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          tw::os::enable_fp_traps(exit_with);
          c.op();
          std::_Exit(0);
        },
        testing::ExitedWithCode(10 + static_cast<int>(c.trap)), "")
        << c.name;
  }
}
#endif

TEST(RoutineErrors, FromOperandsAndResultAsTheCLibraryRaisesThem) {
  struct Case {
    double x, y;
    unsigned flag;
  } pows[] = {
      {-1.0, 0.5, kInv},         // a negative base, a fractional exponent
      {-8.0, 1.0 / 3, kInv},
      {-inf, 0.5, kNone},        // inf
      {0.0, -1.0, kDiv},         // a pole
      {-0.0, -3.0, kDiv},        // -inf
      {0.0, -0.5, kDiv},
      {0.0, -1e300, kDiv},
      {0.0, -inf, kNone},        // inf, quietly
      {10.0, 400.0, kOvf},
      {1e308, 2.0, kOvf},
      {0.5, -1e300, kOvf},
      {-2.0, 1e300, kOvf},
      {1e-308, -2.0, kOvf},
      {10.0, -400.0, kNone},     // underflow is no error
      {2.0, -1074.0, kNone},
      {inf, -1.0, kNone},
      {-1.0, inf, kNone},
      {nan, 0.0, kNone},         // 1
      {nan, 1.0, kNone},
      {1.0, nan, kNone},
      {9.81, 0.25, kNone},
  };
  for (const Case& c : pows) {
#if TW_HAVE_HW_FLAGS
    std::feclearexcept(FE_ALL_EXCEPT);
#endif
    volatile double vx = c.x, vy = c.y;
    const double r = std::pow(vx, vy);
    EXPECT_EQ(tw::pow_errors(c.x, c.y, r), c.flag) << "pow(" << c.x << ", " << c.y << ")";
#if TW_HAVE_HW_FLAGS
    EXPECT_EQ(hardware_flags(), c.flag) << "the C library's pow(" << c.x << ", " << c.y << ")";
#endif
  }
  struct Root {
    double x;
    unsigned flag;
  } roots[] = {{-1.0, kInv}, {-5e-324, kInv}, {-inf, kInv}, {-0.0, kNone}, {inf, kNone}, {nan, kNone}, {2.0, kNone}};
  for (const Root& c : roots) {
#if TW_HAVE_HW_FLAGS
    std::feclearexcept(FE_ALL_EXCEPT);
#endif
    volatile double vx = c.x;
    const double r = std::sqrt(vx);
    EXPECT_EQ(tw::sqrt_errors(c.x, r), c.flag) << "sqrt(" << c.x << ")";
#if TW_HAVE_HW_FLAGS
    EXPECT_EQ(hardware_flags(), c.flag) << "the C library's sqrt(" << c.x << ")";
    std::feclearexcept(FE_ALL_EXCEPT);
#endif
  }
}

#if TW_FP_SOFT
// The routines' reports when their errors come from operands and result
// (map_test holds them where the hardware's flags are read under the hold).
volatile double sink;

TEST(RoutineErrors, ReportedAsTheRoutinesOwn) {
  struct Case {
    const char* name;
    double (*op)();
    const char* report;
  } cases[] = {
      {"negative base", [] { return tw::pw(-1.0, 0.5); }, "M6201: MATH\r\n- \\*\\*: DOMAIN error\r\n"},
      {"zero to a negative power", [] { return tw::pw(-0.0, -1.0); }, "M6202: MATH\r\n- \\*\\*: SING error\r\n"},
      {"too large", [] { return tw::pw(10.0, 400.0); }, "M6203: MATH\r\n- \\*\\*: OVERFLOW error\r\n"},
      {"negative square root", [] { return tw::sq(-4.0); }, "M6201: MATH\r\n- sqrt: DOMAIN error\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          tw::fp_watch();
          sink = c.op();
          std::_Exit(0);
        },
        testing::ExitedWithCode(1), c.report)
        << c.name;
  }
}
#endif

}  // namespace
