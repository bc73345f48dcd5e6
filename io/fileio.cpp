// The statement layer: each statement does its work in the file layer and
// turns a refusal into the report.
#include "io/fileio.h"

#include <cassert>
#include <cstring>

#include "numeric/text.h"
#include "io/ending.h"
#include "report/failure.h"
#include "io/files.h"

namespace tw {

namespace {

struct TextSink {
  char* text;
  int text_len;
  bool done;
};

os::Err text_end(Sink& s, std::size_t len, bool) {
  TextSink& t = *static_cast<TextSink*>(s.ctx);
  if (!t.done && t.text != nullptr && t.text_len > 0) {
    int keep = static_cast<int>(len) < t.text_len ? static_cast<int>(len) : t.text_len;
    std::memcpy(t.text, s.rec, static_cast<std::size_t>(keep));
    std::memset(t.text + keep, ' ', static_cast<std::size_t>(t.text_len - keep));
  }
  t.done = true;
  return os::Err::None;
}

// The report's name for a unit; one with no file behind it goes by its
// number.
[[noreturn]] void unit_refused(Stmt stmt, int unit, os::Err e) {
  int len = 0;
  const char* name = files_name(unit, &len);
  if (files_connected(unit)) fail_file(stmt, {name, std::size_t(len)}, e);
  char num[21];
  fail_file(stmt, {num, std::size_t(to_text_signed(unit, num))}, e);
}

// The console's name in a report.
[[noreturn]] void console_refused(os::Err e) { fail_file(Stmt::Write, "CON", e); }

void console_outcome(const Outcome& o) {
  if (o.faulted()) fail_format(o.fault(), "CON");
  if (o.err() != os::Err::None) console_refused(o.err());
}

void internal_outcome(const Outcome& o) {
  if (o.faulted()) fail_format(o.fault(), "internal");
}

void console_put(const char* p, std::size_t n) {
  os::Err e = files_console_put({p, n});
  if (e != os::Err::None) console_refused(e);
}

}  // namespace

void unit_open(int unit, std::string_view name) {
  if (files_connected(unit)) unit_close(unit);
  int shown = 0;
  os::Err e = files_connect(unit, name.data(), static_cast<int>(name.size()), &shown);
  if (e != os::Err::None) fail_file(Stmt::Open, name.substr(0, std::size_t(shown)), e);
}

void unit_close(int unit) {
  if (!files_connected(unit)) return;
  // The unit is gone before the report, so the end of the run that follows
  // never meets it again.
  char name[kMaxName + 1];
  int len = 0;
  const char* n = files_name(unit, &len);
  std::memcpy(name, n, static_cast<std::size_t>(len));
  os::Err e = files_disconnect(unit);
  if (e != os::Err::None) fail_file(Stmt::Close, {name, std::size_t(len)}, e);
}

// A write first reports a flag still pending (where the flags are read):
// the statement that raised it comes before the record.
void write_unit(int unit, const Format& f, const Item* items, int n) {
  fp_check();
  UnitSink us;
  files_unit_sink(us, unit);
  Outcome o = format_run(us.s, f, items, n);
  if (o.faulted()) {
    int len = 0;
    const char* name = files_name(unit, &len);
    fail_format(o.fault(), {name, std::size_t(len)});
  }
  if (o.err() != os::Err::None) unit_refused(Stmt::Write, unit, o.err());
}

void write_console(const Format& f, const Item* items, int n) {
  fp_check();
  Sink s = files_console_sink();
  console_outcome(format_run(s, f, items, n));
}

void write_text(char* text, int text_len, const Format& f, const Item* items, int n) {
  fp_check();
  TextSink t{text, text_len, false};
  Sink s{g_scratch, text_end, &t};
  internal_outcome(format_run(s, f, items, n));
}

bool console_shared() { return files_console_shared(); }

bool console_input() { return files_console_input(); }

long console_fetch(char* buf, std::size_t n) { return files_console_fetch(buf, n); }

void console_read_start() {
  os::Err e = files_console_read_start();
  if (e != os::Err::None) console_refused(e);
}

void console_line_end_consumed() { files_console_line_end_consumed(); }

void stop_with_message(const char* text) {
  // One write: an owed line break, the text, its line end.
  char out[2 + kMaxStopText + 2];
  std::size_t n = 0;
  if (files_console_pending()) {
    out[n++] = '\r';
    out[n++] = '\n';
  }
  std::size_t len = 0;
  while (text && text[len]) ++len;
  assert(len <= kMaxStopText);
  for (std::size_t i = 0; i < len; ++i) out[n++] = text[i];
  out[n++] = '\r';
  out[n++] = '\n';
  console_put(out, n);
  end_run(0);
}

void end_run(int status) {
  // A refusal at a normal end is reported, and the run ends with 1.
  for (int i = 0; i < kMaxUnits; ++i) {
    int unit = 0;
    if (files_unit_at(i, &unit)) unit_close(unit);
  }
  if (os::Err e = files_console_break(); e != os::Err::None) console_refused(e);
  finish_run(status);
}

void fileio_reset() {
  files_reset();
  failure_on_end(finish_run);
}

}  // namespace tw
