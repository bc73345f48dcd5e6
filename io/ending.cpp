/*
 * Flushes and closes every connected unit, writes any owed console line break, then exits with the
 * given status.
 */
#include "io/ending.h"

#include "io/files.h"
#include "os/os.h"

namespace tw {

void finish_run(int status) {
  for (int i = 0; i < kMaxUnits; ++i) {
    int unit = 0;
    if (files_unit_at(i, &unit)) files_disconnect(unit);
  }
  files_console_break();
  os::exit_process(status);
}

}  // namespace tw
