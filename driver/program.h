#pragma once

namespace tw {

// The console message after a launch whose result is not 0.
inline constexpr char kLaunchFailedFormat[] = "(' Gnuplot script launch was not successful :',i3)";

// The main sequence; ends the run itself and does not return.
[[noreturn]] void run_program();

}  // namespace tw
