#include "map/curves.h"

#include "fpmath/mathfn.h"
#include "map/sampling.h"
#include "plotfiles/plotfiles.h"
#include "report/failure.h"
#include "state/run_state.h"

// Each formula is written in the order the digits depend on, one quantity a
// line; TW_AT() keeps the failure report's position on the statement at hand.
//
// Where nothing traps, the flags are read at each TW_AT(), on entry to pw,
// sq and require_end and before each write, and a flag is reported as the
// trap of the statement last marked. Between two reads at most one divide by
// zero or overflow can arise, and an invalid operation only after it: all
// the values held are finite after a read that found nothing, each stretch
// is one chain of operations whose other operands are such values, and a
// chain once infinite stays infinite or NaN (inf * 0 and inf - inf are
// invalid) or becomes 0 by x / inf, which only c below does, and c meets a
// read before anything divides by it. Where a stretch holds a second
// chain, the comment there shows that it raises nothing.

namespace tw {

namespace {

// The line of gas volume fraction a, on which UGS / a = ULS / (1 - a) +
// U0 (1 - a)^0.5, in its three forms; each keeps the order of operations
// the digits were first written with.

// Its gas velocity where it meets the mixture velocity UM (UGS + ULS = UM).
inline double alpha_gas_at_mix(double a, double UM) {
  return (pw(1.0 - a, 1.5) * st.U0 + UM) * a;
}

// Its gas velocity at the liquid velocity ULS.
inline double alpha_gas_at_liquid(double a, double ULS) {
  return (pw(1.0 - a, 1.5) * st.U0 + ULS) * (a / (1.0 - a));
}

// Its liquid velocity at the gas velocity UGS.
inline double alpha_liquid_at_gas(double a, double UGS) {
  return ((1.0 - a) / a) * UGS - pw(1.0 - a, 1.5) * st.U0;
}

}  // namespace

void map_constants_g_ld_u0() {
  TW_AT();
  st.g = 9.81;
  TW_AT();
  st.LD = st.Ltube / st.D;
  TW_AT();
  double t = st.rhoL - st.rhoG;
  t = t * st.g;
  t = t * st.sigma;
  t = t / st.rhoL;
  t = t / st.rhoL;
  t = pw(t, 0.25);
  st.U0 = 1.53 * t;
}

void map_constants_shared() {
  TW_AT();
  st.alpha = 0.25;
  TW_AT();
  double a = pw(st.sigma / st.rhoL, 0.1);
  double b = pw(st.D, 0.48);
  // a < 1e31 and b < 1e147: t raises nothing; c alone may, once (a
  // difference that overflows makes c 0 and raises nothing more).
  double t = a * b * 3.0;
  double c = (st.rhoL / (st.rhoL - st.rhoG)) / st.g;
  t = t / pw(c, 0.5);
  t = t / pw(st.nuL, 0.08);
  st.UMT = pw(t, 1.0 / 1.12);
  TW_AT();
  st.UGSE = alpha_gas_at_mix(st.alpha, st.UMT);
  TW_AT();
  st.ULSE = st.UMT - st.UGSE;
}

void curve_E() {
  TW_AT();
  st.ULS = st.ULSmin;
  TW_AT();
  st.alpha = 0.25;
  TW_AT();
  require_end('E', st.ULS, st.rL, st.ULSE);
  put_title('E');
  do {
    TW_AT();
    st.UGS = alpha_gas_at_liquid(st.alpha, st.ULS);
    TW_AT();
    put_pair(st.UGS, st.ULS);
    TW_AT();
    st.ULS = st.ULS * st.rL;
    TW_AT();
  } while (st.ULS < st.ULSE);
  TW_AT();
  put_pair(st.UGSE, st.ULSE);
  TW_AT();
  put_separator();
}

void curve_G() {
  TW_AT();
  st.alpha = 0.52;
  TW_AT();
  st.UGSFG = alpha_gas_at_mix(st.alpha, st.UMT);
  TW_AT();
  st.ULSFG = st.UMT - st.UGSFG;
  TW_AT();
  double t = (st.rhoL - st.rhoG) * st.g;
  t = t * st.sigma;
  t = pw(t, 0.25);
  t = t * 3.1;
  st.UGSJ = t / pw(st.rhoG, 0.5);
  TW_AT();
  // UGSJ < 2e239 and U0 < 2e77: neither product can overflow.
  st.ULSGJ = alpha_liquid_at_gas(st.alpha, st.UGSJ);
  TW_AT();
  st.ULS = st.ULSmin;
  TW_AT();
  require_end('G', st.ULS, st.rL, st.ULSGJ);
  put_title('G');
  TW_AT();
  put_pair(st.UGSFG, st.ULSFG);
  do {
    TW_AT();
    st.UGS = alpha_gas_at_liquid(st.alpha, st.ULS);
    TW_AT();
    if (st.ULS > st.ULSE) put_pair(st.UGS, st.ULS);
    TW_AT();
    st.ULS = st.ULS * st.rL;
    TW_AT();
  } while (st.ULS < st.ULSGJ);
  TW_AT();
  put_pair(st.UGSJ, st.ULSGJ);
  TW_AT();
  put_separator();
}

void curve_F() {
  TW_AT();
  st.UGS = st.UGSmin;
  TW_AT();
  require_end('F', st.UGS, st.rG, st.UGSFG);
  put_title('F');
  do {
    TW_AT();
    st.ULS = st.UMT - st.UGS;
    TW_AT();
    put_pair(st.UGS, st.ULS);
    TW_AT();
    st.UGS = st.UGS * st.rG;
    TW_AT();
  } while (st.UGS < st.UGSFG);
  TW_AT();
  put_pair(st.UGSFG, st.ULSFG);
  TW_AT();
  put_separator();
}

void curve_H() {
  TW_AT();
  st.alpha = 0.25;
  TW_AT();
  // f and g * D (D <= DBL_MAX / 1000) raise nothing; then one product.
  double f = st.LD / 42.6 - 0.29;
  st.UMH = f * sq(st.g * st.D);
  TW_AT();
  st.UGSH25 = alpha_gas_at_mix(st.alpha, st.UMH);
  TW_AT();
  st.ULSH25 = st.UMH - st.UGSH25;
  TW_AT();
  st.UGSHE = st.UGSH25;
  st.ULSHE = st.ULSH25;
  TW_AT();
  st.alpha = 0.52;
  TW_AT();
  st.UGSH52 = alpha_gas_at_mix(st.alpha, st.UMH);
  TW_AT();
  st.ULSH52 = st.UMH - st.UGSH52;
  TW_AT();
  if (st.UGSE < st.UGSH25) {  // equality keeps the 0.25 line
    st.UGSHE = st.UGSH52;
    st.ULSHE = st.ULSH52;
  }
  TW_AT();
  st.ULS = st.ULSmin;
  TW_AT();
  require_end('H', st.ULS, st.rL, st.ULSHE);
  put_title('H');
  do {
    TW_AT();
    st.UGS = st.UMH - st.ULS;
    TW_AT();
    put_pair(st.UGS, st.ULS);
    TW_AT();
    st.ULS = st.ULS * st.rL;
    TW_AT();
  } while (st.ULS < st.ULSHE);
  TW_AT();
  put_pair(st.UGSHE, st.ULSHE);
  TW_AT();
  put_separator();
}

void curve_J() {
  TW_AT();
  st.ULS = st.ULSmin;
  TW_AT();
  require_end_bound('J', st.ULS, st.rL, st.ULSmax);
  put_title('J');
  for (;;) {
    TW_AT();
    st.UGS = st.UGSJ;
    TW_AT();
    put_pair(st.UGS, st.ULS);
    TW_AT();
    st.ULS = st.ULS * st.rL;
    TW_AT();
    if (st.rL * st.ULSmax <= st.ULS) break;
  }
  TW_AT();
  put_separator();
}

}  // namespace tw
