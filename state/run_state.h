// Everything the run keeps from start to end, in one place: the two
// parameter sets the menus edit, and the quantities the map and its files
// read. Defined in run_state.cpp. The driver hands each group, by name, to
// the steps that read or set it (driver/twophmap.cpp); nothing below is read
// behind a caller's back. The defaults and the taking of quantities from the
// sets are the driver's (driver/params.h).
#pragma once

#include <cstdint>

#include "fpenv/real.h"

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

// The quantities below are Real (fpenv/real.h): plain doubles, or where the
// processor neither traps nor keeps flags, doubles whose operators note the
// flags themselves, so that the formulas read as their equations either way.

// Taken from the fluid set.
struct Fluid {
  Real rhoG;   // gas density, kg/m3
  Real rhoL;   // liquid density, kg/m3
  Real muG;    // gas dynamic viscosity, Pa s
  Real muL;    // liquid dynamic viscosity, Pa s
  Real nuL;    // liquid kinematic viscosity, m2/s
  Real sigma;  // gas-liquid surface tension, N/m
  Real D;      // tube diameter, m (entered in mm)
  Real Ltube;  // tube length, m
};

// Taken from the map set: the extent of the map and its grids. Velocities
// are superficial ones, in m/s.
struct MapGrid {
  Real UGSmin, UGSmax;  // gas velocity range, m/s
  Real ULSmin, ULSmax;  // liquid velocity range, m/s
  Real nG, nL;          // grid points per decade, gas and liquid
  Real rG, rL;          // grid step factors, 10 to the power 1/n
};

// The first map constants, set before the larg record.
struct MapConstants {
  Real g;   // gravity, m/s2
  Real LD;  // tube length over diameter, no unit
  Real U0;  // bubble rise velocity, m/s
};

// The mixture velocity limit and where the 0.25 line (curve E) meets it.
struct MixLimit {
  Real UMT;         // mixture velocity limit, m/s
  Real UGSE, ULSE;  // E's end, m/s
};

// Where the 0.52 line (curve G) meets F and J, and J's gas velocity: G sets
// them, F and J read them. m/s.
struct GMeetings {
  Real UGSFG, ULSFG;  // G meets the mixture limit
  Real UGSJ, ULSGJ;   // J's gas velocity; G meets J
};

// Line H and its ends on the 0.25 and 0.52 lines; no later step reads them.
// m/s.
struct HLine {
  Real UMH;             // mixture velocity of line H
  Real UGSH25, ULSH25;  // H meets the 0.25 line
  Real UGSH52, ULSH52;  // H meets the 0.52 line
  Real UGSHE, ULSHE;    // H's end: one of the two above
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
