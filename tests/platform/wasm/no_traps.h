// WebAssembly cannot trap on floating-point operations: the GNU calls that
// turn the traps on and off do nothing there.
#pragma once

inline int feenableexcept(int) { return 0; }
inline int fedisableexcept(int) { return 0; }
