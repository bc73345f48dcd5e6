// File units and the console stream: records to bytes, and the end of a run.
#include "output/fileio.h"

#include <cstring>

#include "numeric/text.h"
#include "output/failure.h"
#include "output/os.h"

namespace tw {

namespace {

constexpr int kMaxUnits = 4;
constexpr int kMaxName = 260;
constexpr std::size_t kConsolePiece = 132;

struct Unit {
  bool used;
  int number;
  char name[kMaxName + 1];
  int name_len;
  os::Handle h;
  bool written;    // cut already, or created by the open
  bool can_write;
  bool regular;
  os::Err write_err;  // why a read-only open refused writing
  // Records are built in place after the fill; the buffer is written out
  // kUnitBuffer bytes at a time, so it holds one more record and its CR LF.
  char buf[kUnitBuffer + kMaxRecord + 2];
  int fill;
};

Unit g_units[kMaxUnits];

struct Console {
  bool pending;  // a line break is owed
  bool open;     // the last write ended with the no-advance edit
  bool dead;     // standard output refused a write: nothing more goes there
  int mode;      // -1 undecided, 0 split, 1 shared
  int in_mode;   // -1 undecided, 0 standard input is no console, 1 it is
};

Console g_con = {false, false, false, -1, -1};

// Where console records are built: the line start goes just before the
// record's second character, so a record is written with no copy.
constexpr int kLineStartMax = 6;
char g_con_buf[kLineStartMax + kMaxRecord];

// Records for an unconnected unit, a text or a caller's function.
char g_scratch[kMaxRecord];

Unit* find_unit(int number) {
  for (Unit& u : g_units)
    if (u.used && u.number == number) return &u;
  return nullptr;
}

void release(Unit& u) {
  u.used = false;
  u.fill = 0;
}

// Writes n buffered bytes out; the caller drops the buffer on refusal.
os::Err write_piece(Unit& u, const char* p, int n) {
  if (!u.can_write) return u.write_err == os::Err::None ? os::Err::Access : u.write_err;
  std::size_t acc = 0;
  return os::write_all(u.h, p, static_cast<std::size_t>(n), &acc);
}

// Writes the buffer out; on refusal the buffer is dropped and the reason
// returned, leaving the report to the caller.
os::Err write_out(Unit& u) {
  if (u.fill == 0) return os::Err::None;
  os::Err e = write_piece(u, u.buf, u.fill);
  u.fill = 0;
  return e;
}

// Writes out, closes and releases; the unit is gone before any report, so
// the end of the run that follows never meets it again.
void close_unit(Unit& u, bool quiet) {
  os::Err e = write_out(u);
  os::Err c = os::close_file(u.h);
  if (e == os::Err::None) e = c;
  char name[kMaxName + 1];
  int len = u.name_len;
  for (int i = 0; i < len; ++i) name[i] = u.name[i];
  release(u);
  if (e != os::Err::None && !quiet) fail_file(Stmt::Close, name, len, e);
}

// The record of len characters at buf + fill joins the buffer; whole
// kUnitBuffer pieces are written out, the rest moves to the front.
os::Err commit(Unit& u, std::size_t len, bool left_open) {
  int fill = u.fill + static_cast<int>(len);
  if (!left_open) {
    u.buf[fill++] = '\r';
    u.buf[fill++] = '\n';
  }
  if (fill < kUnitBuffer) {
    u.fill = fill;
    return os::Err::None;
  }
  int done = 0;
  while (fill - done >= kUnitBuffer) {
    os::Err e = write_piece(u, u.buf + done, kUnitBuffer);
    if (e != os::Err::None) {
      u.fill = 0;
      return e;
    }
    done += kUnitBuffer;
  }
  u.fill = fill - done;
  std::memmove(u.buf, u.buf + done, static_cast<std::size_t>(u.fill));
  return os::Err::None;
}

bool shared() {
  if (g_con.mode < 0) {
    bool s = os::is_char_device(os::std_handle(os::Std::In)) &&
             os::is_char_device(os::std_handle(os::Std::Out));
    g_con.mode = s ? 1 : 0;
  }
  return g_con.mode == 1;
}

bool input_is_console() {
  if (g_con.in_mode < 0) g_con.in_mode = os::is_char_device(os::std_handle(os::Std::In)) ? 1 : 0;
  return g_con.in_mode == 1;
}

// One write to standard output; a refusal ends the run, and nothing more
// is written there afterwards.
os::Err con_write(const char* p, std::size_t n) {
  if (g_con.dead || n == 0) return os::Err::None;
  std::size_t acc = 0;
  os::Err e = os::write_all(os::std_handle(os::Std::Out), p, n, &acc);
  if (e != os::Err::None) g_con.dead = true;
  return e;
}

// The same, where a refusal ends the run (unless a report is under way).
void con_write_or_fail(const char* p, std::size_t n) {
  os::Err e = con_write(p, n);
  if (e != os::Err::None && !in_failure()) fail_file(Stmt::Write, "CON", 3, e);
}

// How a console line starts, by the record's first character.
int line_start(char first, bool pending, char* out) {
  int n = 0;
  auto put = [&](char c) { out[n++] = c; };
  switch (first) {
    case '0':
      if (pending) { put('\r'); put('\n'); }
      put('\r'); put('\n');
      break;
    case '1':
      put('\r'); put('\n'); put('\f'); put('\r'); put(' '); put('\r');
      break;
    case '+':
      put('\r');
      break;
    default:  // blank and any other character
      if (pending) { put('\r'); put('\n'); }
      break;
  }
  return n;
}

}  // namespace

void unit_open(int unit, const char* name, int name_len) {
  if (Unit* old = find_unit(unit)) close_unit(*old, false);
  if (name_len < 0) name_len = 0;
  if (name_len > kMaxName) fail_file(Stmt::Open, name, name_len, os::Err::NameTooLong);
  for (int i = 0; i < name_len; ++i)
    if (name[i] == '\0') fail_file(Stmt::Open, name, i, os::Err::BadName);
  Unit* u = nullptr;
  for (Unit& c : g_units)
    if (!c.used) { u = &c; break; }
  if (!u) fail_file(Stmt::Open, name, name_len, os::Err::TooMany);
  for (int i = 0; i < name_len; ++i) u->name[i] = name[i];
  u->name[name_len] = '\0';
  u->name_len = name_len;
  os::OpenResult r = os::open_file(u->name);
  if (r.h == os::kNoHandle) fail_file(Stmt::Open, name, name_len, r.err);
  u->used = true;
  u->number = unit;
  u->h = r.h;
  u->written = r.created;
  u->can_write = r.can_write;
  u->regular = r.regular;
  u->write_err = r.write_err;
  u->fill = 0;
}

void unit_close(int unit) {
  if (Unit* u = find_unit(unit)) close_unit(*u, false);
}

const char* unit_name(int unit, int* len) {
  if (Unit* u = find_unit(unit)) {
    *len = u->name_len;
    return u->name;
  }
  *len = 0;
  return "";
}

namespace {

// A unit's sink: records are built straight in the unit's buffer.
struct UnitSink {
  Sink s;
  int unit;
  Unit* u;
};

os::Err unit_end(Sink& s, std::size_t len, bool left_open) {
  UnitSink& us = *static_cast<UnitSink*>(s.ctx);
  Unit* u = us.u;
  if (!u) return os::Err::BadHandle;
  if (!u->written) {
    // The old contents go with the first record; a device is never cut,
    // and a file opened for reading only fails at its write-out instead.
    if (u->regular && u->can_write) {
      os::Err e = os::truncate_file(u->h);
      if (e != os::Err::None) return e;
    }
    u->written = true;
  }
  os::Err e = commit(*u, len, left_open);
  s.rec = u->buf + u->fill;
  return e;
}

UnitSink unit_sink(int unit) {
  UnitSink us{Sink{g_scratch, unit_end, nullptr}, unit, find_unit(unit)};
  if (us.u) us.s.rec = us.u->buf + us.u->fill;
  return us;
}

// The report's name for a unit; one with no file behind it goes by its
// number.
void unit_refused(int unit, os::Err e) {
  if (Unit* u = find_unit(unit)) fail_file(Stmt::Write, u->name, u->name_len, e);
  char name[21];
  int n = 0;
  unsigned v = unit < 0 ? 0u - static_cast<unsigned>(unit) : static_cast<unsigned>(unit);
  if (unit < 0) name[n++] = '-';
  n += to_text(v, name + n);
  fail_file(Stmt::Write, name, n, e);
}

os::Err console_end(Sink& s, std::size_t len, bool left_open) {
  char* rec = s.rec;
  if (len == 0) {
    rec[0] = ' ';
    len = 1;
  }
  char* out = rec;
  std::size_t n = 0, from = 0;
  if (!g_con.open) {
    char start[kLineStartMax];
    n = static_cast<std::size_t>(line_start(rec[0], g_con.pending, start));
    out = rec + 1 - n;
    std::memcpy(out, start, n);
    from = 1;
  }
  // Pieces of at most 132 characters, all on the same line.
  os::Err e = os::Err::None;
  do {
    std::size_t k = len - from < kConsolePiece ? len - from : kConsolePiece;
    e = con_write(out, n + k);
    if (e != os::Err::None) break;
    from += k;
    out = rec + from;
    n = 0;
  } while (from < len);
  g_con.pending = true;
  g_con.open = left_open;
  return e;
}

Sink console_sink() { return Sink{g_con_buf + kLineStartMax, console_end, nullptr}; }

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

struct CallSink {
  RecordSink fn;
  void* ctx;
};

os::Err call_end(Sink& s, std::size_t len, bool left_open) {
  CallSink& c = *static_cast<CallSink*>(s.ctx);
  if (c.fn) c.fn(c.ctx, s.rec, len, left_open);
  return os::Err::None;
}

[[noreturn]] void format_refused(FormatFault f, const char* name, int len) { fail_format(f, name, len); }

void console_outcome(const Outcome& o) {
  if (o.faulted) format_refused(o.fault, "CON", 3);
  if (o.err != os::Err::None) fail_file(Stmt::Write, "CON", 3, o.err);
}

void internal_outcome(const Outcome& o) {
  if (o.faulted) format_refused(o.fault, "internal", 8);
}

}  // namespace

void write_unit(int unit, const Format& f, const Item* items, int n) {
  UnitSink us = unit_sink(unit);
  us.s.ctx = &us;
  Outcome o = format_run(us.s, f, items, n);
  if (o.faulted) {
    int len = 0;
    const char* name = unit_name(unit, &len);
    format_refused(o.fault, name, len);
  }
  if (o.err != os::Err::None) unit_refused(unit, o.err);
}

void write_console(const Format& f, const Item* items, int n) {
  Sink s = console_sink();
  console_outcome(format_run(s, f, items, n));
}

void write_text(char* text, int text_len, const Format& f, const Item* items, int n) {
  TextSink t{text, text_len, false};
  Sink s{g_scratch, text_end, &t};
  internal_outcome(format_run(s, f, items, n));
}

void format_write(const Dest& d, const Format& f, const Item* items, int n) {
  switch (d.kind) {
    case Dest::Unit: write_unit(d.unit, f, items, n); return;
    case Dest::Console: write_console(f, items, n); return;
    case Dest::Text: write_text(d.text, d.text_len, f, items, n); return;
    case Dest::Callback: {
      CallSink c{d.sink, d.ctx};
      Sink s{g_scratch, call_end, &c};
      internal_outcome(format_run(s, f, items, n));
      return;
    }
  }
}

void unit_record(int unit, const char* rec, std::size_t len, bool left_open) {
  UnitSink us = unit_sink(unit);
  us.s.ctx = &us;
  // A longer record goes in pieces, each but the last leaving the line open.
  for (;;) {
    std::size_t k = len < kMaxRecord ? len : kMaxRecord;
    std::memmove(us.s.rec, rec, k);
    os::Err e = us.s.end(us.s, k, k < len || left_open);
    if (e != os::Err::None) unit_refused(unit, e);
    rec += k;
    len -= k;
    if (len == 0) return;
  }
}

void console_record(const char* rec, std::size_t len, bool left_open) {
  Sink s = console_sink();
  for (;;) {
    std::size_t k = len < kMaxRecord ? len : kMaxRecord;
    std::memmove(s.rec, rec, k);
    os::Err e = s.end(s, k, k < len || left_open);
    if (e != os::Err::None) fail_file(Stmt::Write, "CON", 3, e);
    rec += k;
    len -= k;
    if (len == 0) return;
  }
}

bool console_shared() { return shared(); }

bool console_input() { return input_is_console(); }

long console_fetch(char* buf, std::size_t n) {
  os::Err e = os::Err::None;
  long r = os::read_some(os::std_handle(os::Std::In), buf, n, &e);
  return r < 0 ? -1 : r;
}

void console_read_start() {
  if (!shared()) return;
  if (g_con.pending && !g_con.open) con_write_or_fail("\r\n", 2);
  g_con.open = false;
}

void console_line_end_consumed() {
  if (shared()) g_con.pending = false;
}

void stop_with_message(const char* text) {
  char out[160];
  std::size_t n = 0;
  if (g_con.pending) {
    out[n++] = '\r';
    out[n++] = '\n';
  }
  std::size_t len = 0;
  while (text && text[len]) ++len;
  if (n + len + 2 <= sizeof out) {
    for (std::size_t i = 0; i < len; ++i) out[n++] = text[i];
    out[n++] = '\r';
    out[n++] = '\n';
    con_write_or_fail(out, n);
  } else {
    con_write_or_fail(out, n);
    con_write_or_fail(text, len);
    con_write_or_fail("\r\n", 2);
  }
  end_run(0);
}

void end_run(int status) {
  // A refusal here at a normal end is reported (and the run ends with 1);
  // during a failure's end every further refusal is silent.
  for (Unit& u : g_units)
    if (u.used) close_unit(u, in_failure());
  if (g_con.pending) con_write_or_fail("\r\n", 2);
  os::exit_process(status);
}

void fileio_reset() {
  // Handles left by an earlier run in this process are let go unwritten.
  for (Unit& u : g_units) {
    if (u.used) os::close_file(u.h);
    release(u);
  }
  g_con = Console{false, false, false, -1, -1};
  shared();
  input_is_console();
}

}  // namespace tw
