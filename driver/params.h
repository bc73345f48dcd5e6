// The two parameter sets at their defaults, and the working quantities taken
// from them; the storage itself is the run state (state/run_state.h).
#pragma once

#include "state/run_state.h"

namespace tw {

// Both sets back at their defaults, every quantity zero.
void state_reset();

// The working quantities taken from each set once its menu has returned.
void take_fluid(const ParamSet& fluid, Fluid& q);
void take_map(const ParamSet& params, MapGrid& gr);

}  // namespace tw
