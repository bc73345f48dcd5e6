// WebAssembly has neither floating-point traps nor flags, and wasi-libc's
// <fenv.h> names no flag: the tests that turn traps on, or want no flag
// raised, find nothing to turn on and no flag there.
#pragma once

#include <fenv.h>

#ifndef FE_INVALID
#define FE_INVALID 0
#define FE_DIVBYZERO 0
#define FE_OVERFLOW 0
#endif

inline int feenableexcept(int) { return 0; }
inline int fedisableexcept(int) { return 0; }
