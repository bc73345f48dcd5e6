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
inline Real alpha_gas_at_mix(Real a, Real U0, Real UM) {
  return (pw(1.0 - a, 1.5) * U0 + UM) * a;
}

// Its gas velocity at the liquid velocity ULS.
inline Real alpha_gas_at_liquid(Real a, Real U0, Real ULS) {
  return (pw(1.0 - a, 1.5) * U0 + ULS) * (a / (1.0 - a));
}

// Its liquid velocity at the gas velocity UGS.
inline Real alpha_liquid_at_gas(Real a, Real U0, Real UGS) {
  return ((1.0 - a) / a) * UGS - pw(1.0 - a, 1.5) * U0;
}

}  // namespace

void map_constants_g_ld_u0(const Fluid& fq, MapConstants& k) {
  TW_AT();
  k.g = 9.81;
  TW_AT();
  k.LD = fq.Ltube / fq.D;
  TW_AT();
  Real t = fq.rhoL - fq.rhoG;
  t = t * k.g;
  t = t * fq.sigma;
  t = t / fq.rhoL;
  t = t / fq.rhoL;
  t = pw(t, 0.25);
  k.U0 = 1.53 * t;
}

void map_constants_shared(const Fluid& fq, const MapConstants& k, MixLimit& mix) {
  TW_AT();
  const Real alpha = 0.25;
  TW_AT();
  Real a = pw(fq.sigma / fq.rhoL, 0.1);
  Real b = pw(fq.D, 0.48);
  // a < 1e31 and b < 1e147: t raises nothing; c alone may, once (a
  // difference that overflows makes c 0 and raises nothing more).
  Real t = a * b * 3.0;
  Real c = (fq.rhoL / (fq.rhoL - fq.rhoG)) / k.g;
  t = t / pw(c, 0.5);
  t = t / pw(fq.nuL, 0.08);
  mix.UMT = pw(t, 1.0 / 1.12);
  TW_AT();
  mix.UGSE = alpha_gas_at_mix(alpha, k.U0, mix.UMT);
  TW_AT();
  mix.ULSE = mix.UMT - mix.UGSE;
}

void curve_E(const MapGrid& gr, const MapConstants& k, const MixLimit& mix) {
  TW_AT();
  Real ULS = gr.ULSmin;
  TW_AT();
  const Real alpha = 0.25;
  TW_AT();
  require_end('E', ULS, gr.rL, mix.ULSE);
  put_title('E');
  do {
    TW_AT();
    Real UGS = alpha_gas_at_liquid(alpha, k.U0, ULS);
    TW_AT();
    put_pair(UGS, ULS);
    TW_AT();
    ULS = ULS * gr.rL;
    TW_AT();
  } while (ULS < mix.ULSE);
  TW_AT();
  put_pair(mix.UGSE, mix.ULSE);
  TW_AT();
  put_separator();
}

void curve_G(const Fluid& fq, const MapGrid& gr, const MapConstants& k, const MixLimit& mix, GMeetings& gm) {
  TW_AT();
  const Real alpha = 0.52;
  TW_AT();
  gm.UGSFG = alpha_gas_at_mix(alpha, k.U0, mix.UMT);
  TW_AT();
  gm.ULSFG = mix.UMT - gm.UGSFG;
  TW_AT();
  Real t = (fq.rhoL - fq.rhoG) * k.g;
  t = t * fq.sigma;
  t = pw(t, 0.25);
  t = t * 3.1;
  gm.UGSJ = t / pw(fq.rhoG, 0.5);
  TW_AT();
  // UGSJ < 2e239 and U0 < 2e77: neither product can overflow.
  gm.ULSGJ = alpha_liquid_at_gas(alpha, k.U0, gm.UGSJ);
  TW_AT();
  Real ULS = gr.ULSmin;
  TW_AT();
  require_end('G', ULS, gr.rL, gm.ULSGJ);
  put_title('G');
  TW_AT();
  put_pair(gm.UGSFG, gm.ULSFG);
  do {
    TW_AT();
    Real UGS = alpha_gas_at_liquid(alpha, k.U0, ULS);
    TW_AT();
    if (ULS > mix.ULSE) put_pair(UGS, ULS);
    TW_AT();
    ULS = ULS * gr.rL;
    TW_AT();
  } while (ULS < gm.ULSGJ);
  TW_AT();
  put_pair(gm.UGSJ, gm.ULSGJ);
  TW_AT();
  put_separator();
}

void curve_F(const MapGrid& gr, const MixLimit& mix, const GMeetings& gm) {
  TW_AT();
  Real UGS = gr.UGSmin;
  TW_AT();
  require_end('F', UGS, gr.rG, gm.UGSFG);
  put_title('F');
  do {
    TW_AT();
    Real ULS = mix.UMT - UGS;
    TW_AT();
    put_pair(UGS, ULS);
    TW_AT();
    UGS = UGS * gr.rG;
    TW_AT();
  } while (UGS < gm.UGSFG);
  TW_AT();
  put_pair(gm.UGSFG, gm.ULSFG);
  TW_AT();
  put_separator();
}

void curve_H(const Fluid& fq, const MapGrid& gr, const MapConstants& k, const MixLimit& mix, HLine& h) {
  TW_AT();
  Real alpha = 0.25;
  TW_AT();
  // f and g * D (D <= DBL_MAX / 1000) raise nothing; then one product.
  Real f = k.LD / 42.6 - 0.29;
  h.UMH = f * sq(k.g * fq.D);
  TW_AT();
  h.UGSH25 = alpha_gas_at_mix(alpha, k.U0, h.UMH);
  TW_AT();
  h.ULSH25 = h.UMH - h.UGSH25;
  TW_AT();
  h.UGSHE = h.UGSH25;
  h.ULSHE = h.ULSH25;
  TW_AT();
  alpha = 0.52;
  TW_AT();
  h.UGSH52 = alpha_gas_at_mix(alpha, k.U0, h.UMH);
  TW_AT();
  h.ULSH52 = h.UMH - h.UGSH52;
  TW_AT();
  if (mix.UGSE < h.UGSH25) {  // equality keeps the 0.25 line
    h.UGSHE = h.UGSH52;
    h.ULSHE = h.ULSH52;
  }
  TW_AT();
  Real ULS = gr.ULSmin;
  TW_AT();
  require_end('H', ULS, gr.rL, h.ULSHE);
  put_title('H');
  do {
    TW_AT();
    Real UGS = h.UMH - ULS;
    TW_AT();
    put_pair(UGS, ULS);
    TW_AT();
    ULS = ULS * gr.rL;
    TW_AT();
  } while (ULS < h.ULSHE);
  TW_AT();
  put_pair(h.UGSHE, h.ULSHE);
  TW_AT();
  put_separator();
}

void curve_J(const MapGrid& gr, const GMeetings& gm) {
  TW_AT();
  Real ULS = gr.ULSmin;
  TW_AT();
  require_end_bound('J', ULS, gr.rL, gr.ULSmax);
  put_title('J');
  for (;;) {
    TW_AT();
    Real UGS = gm.UGSJ;
    TW_AT();
    put_pair(UGS, ULS);
    TW_AT();
    ULS = ULS * gr.rL;
    TW_AT();
    if (gr.rL * gr.ULSmax <= ULS) break;
  }
  TW_AT();
  put_separator();
}

}  // namespace tw
