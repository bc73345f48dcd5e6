// The map constants and the five transition curves, written to unit 6. Each
// step reads only what it is given and sets only what it is handed to set;
// the running point of a curve is its own. The driver calls them in this
// order, each curve after the steps whose results it reads.
#pragma once

#include "state/run_state.h"

namespace tw {

void map_constants_g_ld_u0(const Fluid& fq, MapConstants& k);
void map_constants_shared(const Fluid& fq, const MapConstants& k, MixLimit& mix);
void curve_E(const MapGrid& gr, const MapConstants& k, const MixLimit& mix);
void curve_G(const Fluid& fq, const MapGrid& gr, const MapConstants& k, const MixLimit& mix, GMeetings& gm);
void curve_F(const MapGrid& gr, const MixLimit& mix, const GMeetings& gm);
void curve_H(const Fluid& fq, const MapGrid& gr, const MapConstants& k, const MixLimit& mix, HLine& h);
void curve_J(const MapGrid& gr, const GMeetings& gm);

}  // namespace tw
