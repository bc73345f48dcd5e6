// The statements of the program on its files and console: open, write and
// close of a unit, console writes and reads, the stop and the end of the
// run. Each hands the work to the file layer (files.h) and turns a refusal
// into the failure report.
#pragma once

#include <cstddef>
#include <string_view>

#include "report/failure.h"
#include "format/format.h"

namespace tw {

// Files by unit number. An existing file is left untouched until its first
// record is written; then it is cut and rewritten.
void unit_open(int unit, std::string_view name);
void unit_close(int unit);

// Formatted writes. A refusal, of the format or of the system, ends the run
// with its report.
void write_unit(int unit, const Format& f, const Item* items, int n);
void write_console(const Format& f, const Item* items, int n);
// A text variable keeps the first record of the write, filled out with blanks.
void write_text(char* text, int text_len, const Format& f, const Item* items, int n);

// Console input side, for the free-form reader. Shared means standard input
// and standard output are both character devices: one console both ways.
bool console_shared();
// Standard input alone is a character device: the typed-line rules of the
// reader (line length, Ctrl-Z) follow it, whatever standard output is.
bool console_input();
// Up to n bytes of standard input; 0 at its end, -1 when refused.
long console_fetch(char* buf, std::size_t n);
void console_read_start();
void console_line_end_consumed();

// The stop with a message ("Retour DOS"), of at most kMaxStopText
// characters: exit status 0.
inline constexpr std::size_t kMaxStopText = 156;
[[noreturn]] void stop_with_message(const char* text);
// The end of every run: units written out and closed, an owed line break.
[[noreturn]] void end_run(int status);

// Start of a run: decides the console mode; forgets every unit.
void fileio_reset();

}  // namespace tw
