// The file layer: units connected to files, and the console stream. Records
// arrive through sinks; every refusal comes back as the system's reason and
// nothing here reports or ends the run.
#pragma once

#include <cstddef>
#include <string_view>

#include "os/os.h"
#include "format/sink.h"

namespace tw {

inline constexpr int kUnitBuffer = 1024;
inline constexpr int kMaxUnits = 4;
inline constexpr int kMaxName = 260;

// Room for one record that nothing keeps whole: a unit with no file refuses
// it, a text variable keeps its start. One write at a time uses it.
extern char g_scratch[kMaxRecord];

// Connects a unit (not connected now) to the named file. An existing file is
// left untouched until its first record; then it is cut. On refusal
// *shown_len is how much of the name the report shows.
os::Err files_connect(int unit, const char* name, int name_len, int* shown_len);
// Writes the buffer out, closes the file and releases the unit, even when
// refused. No effect on a unit that is not connected.
os::Err files_disconnect(int unit);
bool files_connected(int unit);
// The unit connected in slot i (0 to kMaxUnits - 1), or false.
bool files_unit_at(int i, int* unit);
// The name a unit was opened on ("" when not connected).
const char* files_name(int unit, int* len);

// A unit's sink: records are built straight in its buffer. A unit with no
// file refuses its records (bad handle).
struct UnitSink {
  Sink s;
  void* u;
};
void files_unit_sink(UnitSink& us, int unit);

// The console's sink: the line start chosen by each record's first character,
// the record written in pieces of 132 characters.
Sink files_console_sink();
// Bytes to standard output as they are; refused once, silent afterwards.
os::Err files_console_put(std::string_view bytes);
// The line break still owed, if any.
os::Err files_console_break();
bool files_console_pending();

// Console input side: see fileio.h.
bool files_console_shared();
bool files_console_input();
long files_console_fetch(char* buf, std::size_t n);
os::Err files_console_read_start();
void files_console_line_end_consumed();

// Start of a run: decides the console mode; forgets every unit.
void files_reset();

}  // namespace tw
