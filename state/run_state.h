// Everything the run keeps from start to end, in one place: the two
// parameter sets the menus edit, and the working quantities that the map and
// its files read. Defined in run_state.cpp; the defaults and the taking of
// quantities from the sets are the driver's (driver/params.h).
#pragma once

#include <cstdint>

namespace tw {

inline constexpr int kTextLen = 40;
inline constexpr int kMaxEntries = 7;

// One menu's worth of entries: a title, a label and a value per entry, and
// the edit the values are shown with.
struct ParamSet {
  char title[kTextLen];                // blank-filled
  char labels[kMaxEntries][kTextLen];  // blank-filled, each with its unit
  double values[kMaxEntries];          // in the labels' units
  const char* desc;                    // edit of the values ("1pe12.3")
  int desc_len;
};

struct State {
  ParamSet fluid;   // fluid properties and tube geometry
  ParamSet params;  // extent and density of the map
  std::int32_t count;  // entry count handed to the menu, set before each call

  // Taken from the fluid set.
  double rhoG;   // gas density, kg/m3
  double rhoL;   // liquid density, kg/m3
  double muG;    // gas dynamic viscosity, Pa s
  double muL;    // liquid dynamic viscosity, Pa s
  double nuL;    // liquid kinematic viscosity, m2/s
  double sigma;  // gas-liquid surface tension, N/m
  double D;      // tube diameter, m (entered in mm)
  double Ltube;  // tube length, m

  // Taken from the map set. Velocities are superficial ones, in m/s.
  double UGSmin, UGSmax;  // gas velocity range, m/s
  double ULSmin, ULSmax;  // liquid velocity range, m/s
  double nG, nL;          // grid points per decade, gas and liquid
  double rG, rL;          // grid step factors, 10 to the power 1/n

  // Map constants and shared quantities.
  double g;      // gravity, m/s2
  double LD;     // tube length over diameter, no unit
  double U0;     // bubble rise velocity, m/s
  double alpha;  // gas volume fraction of the line at hand, no unit
  double UMT;    // mixture velocity limit, m/s
  double UGSE, ULSE;  // where curve E meets the mixture limit, m/s

  // Meeting points of the curves, m/s.
  double UGSFG, ULSFG;    // G meets the mixture limit
  double UGSJ, ULSGJ;     // J's gas velocity; G meets J
  double UMH;             // mixture velocity of line H
  double UGSH25, ULSH25;  // H meets the 0.25 line
  double UGSH52, ULSH52;  // H meets the 0.52 line
  double UGSHE, ULSHE;    // H's end: one of the two above

  // The running point of the sampling loops, m/s.
  double UGS, ULS;
};

extern State st;

}  // namespace tw
