// The last step of every run: what is still open is written out and closed,
// an owed console line break is written, and the process exits. Refusals
// met here are let go: a normal end checks its closes before it comes here.
#pragma once

namespace tw {

[[noreturn]] void finish_run(int status);

}  // namespace tw
