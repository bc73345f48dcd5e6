#include "plotfiles/runner.h"

#include <cstddef>

#include "os/os.h"

namespace tw {

namespace {

constexpr std::size_t kMaxCommand = 1024;
constexpr std::size_t kMaxInterpreter = 260;

}  // namespace

int run_command(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() > kMaxCommand) return -1;

  char command[kMaxCommand + 1];
  text.copy(command, text.size());
  command[text.size()] = '\0';

  // One byte more than the longest name we accept, so that a name that is
  // too long is seen as such rather than cut.
  char comspec[kMaxInterpreter + 2];
  std::size_t comspec_len = 0;
  bool set = os::get_env("COMSPEC", comspec, sizeof comspec, &comspec_len);
  if (set && comspec_len > kMaxInterpreter) return -1;
  // Without COMSPEC the layer runs "cmd.exe" (or, where there is none, the
  // platform's own shell): a null name says so.
  const char* interpreter = (set && comspec_len > 0) ? comspec : nullptr;

  return os::run_command(interpreter, command);
}

}  // namespace tw
