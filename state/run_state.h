// Everything the run keeps from start to end, in one place: the two
// parameter sets the menus edit, and the quantities the map and its files
// read. Defined in run_state.cpp. The driver hands each group, by name, to
// the steps that read or set it (driver/twophmap.cpp); nothing below is read
// behind a caller's back. The defaults and the taking of quantities from the
// sets are the driver's (driver/params.h).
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

// Taken from the fluid set.
struct Fluid {
  double rhoG;   // gas density, kg/m3
  double rhoL;   // liquid density, kg/m3
  double muG;    // gas dynamic viscosity, Pa s
  double muL;    // liquid dynamic viscosity, Pa s
  double nuL;    // liquid kinematic viscosity, m2/s
  double sigma;  // gas-liquid surface tension, N/m
  double D;      // tube diameter, m (entered in mm)
  double Ltube;  // tube length, m
};

// Taken from the map set: the extent of the map and its grids. Velocities
// are superficial ones, in m/s.
struct MapGrid {
  double UGSmin, UGSmax;  // gas velocity range, m/s
  double ULSmin, ULSmax;  // liquid velocity range, m/s
  double nG, nL;          // grid points per decade, gas and liquid
  double rG, rL;          // grid step factors, 10 to the power 1/n
};

// The first map constants, set before the larg record.
struct MapConstants {
  double g;   // gravity, m/s2
  double LD;  // tube length over diameter, no unit
  double U0;  // bubble rise velocity, m/s
};

// The mixture velocity limit and where the 0.25 line (curve E) meets it.
struct MixLimit {
  double UMT;         // mixture velocity limit, m/s
  double UGSE, ULSE;  // E's end, m/s
};

// Where the 0.52 line (curve G) meets F and J, and J's gas velocity: G sets
// them, F and J read them. m/s.
struct GMeetings {
  double UGSFG, ULSFG;  // G meets the mixture limit
  double UGSJ, ULSGJ;   // J's gas velocity; G meets J
};

// Line H and its ends on the 0.25 and 0.52 lines; no later step reads them.
// m/s.
struct HLine {
  double UMH;             // mixture velocity of line H
  double UGSH25, ULSH25;  // H meets the 0.25 line
  double UGSH52, ULSH52;  // H meets the 0.52 line
  double UGSHE, ULSHE;    // H's end: one of the two above
};

struct State {
  ParamSet fluid;   // fluid properties and tube geometry
  ParamSet params;  // extent and density of the map
  std::int32_t count;  // entry count handed to the menu, set before each call

  Fluid fq;
  MapGrid grid;
  MapConstants k;
  MixLimit mix;
  GMeetings gm;
  HLine h;
};

extern State st;

}  // namespace tw
