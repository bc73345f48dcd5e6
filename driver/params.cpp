/*
 * Fills both parameter sets with their titles, labels, default values and edit descriptors, and
 * turns each set's values into the working quantities kept in the run state st. take_fluid and
 * take_map read values by fixed index, so the order of the labels here must match the order those
 * functions read. state_reset must run first, because it replaces all of st; after it, a menu may
 * change the values, and only then do the take_ functions read them.
 */
#include "driver/params.h"

#include <cstring>

#include "fpmath/mathfn.h"
#include "report/failure.h"

namespace tw {

namespace {

// A text filled out with blanks to the full field.
void put_text(char (&field)[kTextLen], const char* s) {
  // s must be a terminated string. Longer text is cut at kTextLen and no terminator is stored. For
  // example, "AB" fills the field as 'A', 'B' and then blanks.
  std::size_t n = std::strlen(s);
  std::memset(field, ' ', kTextLen);
  std::memcpy(field, s, n < kTextLen ? n : kTextLen);
}

}  // namespace

void state_reset() {
  // This assignment zeroes every quantity and count before the two sets are filled, so nothing
  // from an earlier run survives.
  st = State{};

  ParamSet& f = st.fluid;
  put_text(f.title, "CARTE D'ECOULEMENT DE TAITEL ET DUKLER");
  put_text(f.labels[0], "MASSE VOLUMIQUE OU GAZ en kg/m3");
  put_text(f.labels[1], "MASSE VOLUMIQUE OU LIQ. en kg/m3");
  put_text(f.labels[2], "VISCOSITE DYNAMIQUE DU GAZ en Pa s");
  put_text(f.labels[3], "VISCOSITE DYNAMIQUE DU LIQ. en Pa s");
  put_text(f.labels[4], "TENSION DE SURFACE G-L en N/m");
  put_text(f.labels[5], "DIAMETRE DU TUBE en mm");
  put_text(f.labels[6], "LONGUEUR OU TUBE en m");
  f.values[0] = 1.2;
  f.values[1] = 1000.0;
  f.values[2] = 1.812e-05;
  f.values[3] = 0.001;
  f.values[4] = 0.072;
  f.values[5] = 25.0;
  f.values[6] = 2.5;
  // The length is taken from the descriptor itself so that the two cannot disagree: "1pe12.3"
  // gives 7.
  f.desc = "1pe12.3";
  f.desc_len = int(std::strlen(f.desc));

  ParamSet& p = st.params;
  put_text(p.title, "PARAMETRES DE LA CARTE");
  put_text(p.labels[0], "VIT. superficielle GAZ. MINI en m/s");
  put_text(p.labels[1], "VIT. superficielle GAZ MAXI en m/s");
  put_text(p.labels[2], "VIT. superficielle LIQ. MINI en m/s");
  put_text(p.labels[3], "VIT. superficielle LIQ. MAXI en m/s");
  put_text(p.labels[4], "Nombre de points par decade (GAZ)");
  put_text(p.labels[5], "Nombre de points par decade (LIQ)");
  p.values[0] = 0.02;
  p.values[1] = 200.0;
  p.values[2] = 0.002;
  p.values[3] = 20.0;
  // These are 20 points per decade on each grid. The map benchmark writes its own counts over
  // these two after calling state_reset.
  p.values[4] = 20.0;
  p.values[5] = 20.0;
  p.desc = "f12.5";
  p.desc_len = int(std::strlen(p.desc));
}

void take_fluid(const ParamSet& fluid, Fluid& q) {
  const double* v = fluid.values;
  TW_AT();
  q.rhoG = v[0];
  TW_AT();
  q.rhoL = v[1];
  TW_AT();
  q.muG = v[2];
  TW_AT();
  q.muL = v[3];
  TW_AT();
  // The liquid kinematic viscosity at the defaults is 0.001 / 1000 = 1e-6.
  q.nuL = q.muL / q.rhoL;
  TW_AT();
  q.sigma = v[4];
  TW_AT();
  // The diameter is entered in mm and kept in m: the default 25 becomes 0.025.
  q.D = v[5] / 1000.0;
  TW_AT();
  q.Ltube = v[6];
}

void take_map(const ParamSet& params, MapGrid& gr) {
  const double* v = params.values;
  TW_AT();
  gr.UGSmin = v[0];
  TW_AT();
  gr.UGSmax = v[1];
  TW_AT();
  gr.ULSmin = v[2];
  TW_AT();
  gr.ULSmax = v[3];
  TW_AT();
  gr.nG = v[4];
  TW_AT();
  // rG and rL come from the point counts, so take_map must follow any change to values[4] and
  // values[5].
  gr.rG = pw(10.0, 1.0 / gr.nG);
  TW_AT();
  gr.nL = v[5];
  TW_AT();
  gr.rL = pw(10.0, 1.0 / gr.nL);
}

}  // namespace tw
