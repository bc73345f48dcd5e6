// Where a formatted write puts its records. The formatter builds each record
// in place, in the window the sink lends it, and hands it over at its end;
// it never learns what is behind the window.
#pragma once

#include <cstddef>

#include "os/os.h"

namespace tw {

inline constexpr int kMaxRecord = 2048;

struct Sink {
  // Room for kMaxRecord characters; valid until the next end().
  char* rec;
  // Takes the record's first len characters. open: the write ended with the
  // no-advance edit, so the record's line is left open. A refusal comes back
  // as the system's reason, and the write stops there.
  os::Err (*end)(Sink& s, std::size_t len, bool open);
  void* ctx;
};

}  // namespace tw
