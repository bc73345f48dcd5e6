// Runs a command line through the command interpreter and waits for it.
#pragma once

#include <string_view>

namespace tw {

// The interpreter's exit code, or -1 when it could not be started.
int run_command(std::string_view text);

}  // namespace tw
