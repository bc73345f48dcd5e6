#include "state/run_state.h"

namespace tw {

State st;

}  // namespace tw
