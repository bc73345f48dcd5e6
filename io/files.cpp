// File units and the console stream: records to bytes.
#include "io/files.h"

#include <cstring>

namespace tw {

namespace {

constexpr std::size_t kConsolePiece = 132;

// A file that has grown past kGrowAfter bytes goes out in pieces of
// kBigBuffer: a large map costs a few hundred writes, not tens of thousands,
// while a small file is written out exactly as it always was.
constexpr int kBigBuffer = 64 * 1024;
constexpr long long kGrowAfter = 32 * 1024;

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
  // a piece at a time, so it holds one more record and its CR LF.
  char buf[kBigBuffer + kMaxRecord + 2];
  int fill;
  int piece;           // bytes per write-out: kUnitBuffer, then kBigBuffer
  long long written_out;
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

// The record of len characters at buf + fill joins the buffer; whole
// pieces are written out, the rest moves to the front. A refused
// write-out drops the buffer.
os::Err commit(Unit& u, std::size_t len, bool left_open) {
  int fill = u.fill + static_cast<int>(len);
  if (!left_open) {
    u.buf[fill++] = '\r';
    u.buf[fill++] = '\n';
  }
  if (fill < u.piece) {
    u.fill = fill;
    return os::Err::None;
  }
  int done = 0;
  while (fill - done >= u.piece) {
    os::Err e = write_piece(u, u.buf + done, u.piece);
    if (e != os::Err::None) {
      u.fill = 0;
      return e;
    }
    done += u.piece;
    u.written_out += u.piece;
    if (u.written_out >= kGrowAfter) u.piece = kBigBuffer;
  }
  u.fill = fill - done;
  std::memmove(u.buf, u.buf + done, static_cast<std::size_t>(u.fill));
  return os::Err::None;
}

os::Err unit_end(Sink& s, std::size_t len, bool left_open) {
  Unit* u = static_cast<Unit*>(static_cast<UnitSink*>(s.ctx)->u);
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
    e = files_console_put({out, n + k});
    if (e != os::Err::None) break;
    from += k;
    out = rec + from;
    n = 0;
  } while (from < len);
  g_con.pending = true;
  g_con.open = left_open;
  return e;
}

struct Opened {
  os::Handle h = os::kNoHandle;
  bool created = false;    // the file did not exist and was made empty
  bool regular = false;    // a plain file: cutting it makes sense
  bool can_write = false;  // opened read-write or write-only
  os::Err err = os::Err::None;        // set when h is kNoHandle
  os::Err write_err = os::Err::None;  // why writing was refused, when !can_write
};

// Opens an existing file read-write, else read-only, else write-only, or
// creates it; a directory is refused.
Opened open_policy(const char* name) {
  Opened r;
  // A file that appears between our open and our create is opened again.
  os::Err last_err = os::Err::None;
  for (int attempt = 0; attempt < 4; ++attempt) {
    static const os::Access modes[3] = {os::Access::ReadWrite, os::Access::Read, os::Access::Write};
    os::Handle h = os::kNoHandle;
    os::Access mode = os::Access::ReadWrite;
    os::Err first_err = os::Err::None, write_err = os::Err::None;
    bool missing = false;
    for (os::Access m : modes) {
      os::Err e = os::Err::None;
      h = os::open_existing(name, m, &e, &missing);
      if (h != os::kNoHandle) { mode = m; break; }
      if (missing) break;
      if (first_err == os::Err::None) first_err = e;
      if (m == os::Access::ReadWrite) write_err = e;
    }
    bool through_link = false;
    if (h == os::kNoHandle && missing) {
      os::Err e = os::Err::None;
      bool exists = false;
      h = os::create_new(name, &e, &exists);
      if (h == os::kNoHandle && exists) {
        // Something stands under the name though no file could be opened:
        // a file made meanwhile, or a symbolic link to nothing, which names
        // no file yet; then the file it points to is created.
        h = os::open_through_link(name, &e);
        if (h == os::kNoHandle) {
          last_err = e;
          continue;
        }
        through_link = true;
      }
      if (h == os::kNoHandle) {
        r.err = e;
        return r;
      }
      r.created = true;
      mode = os::Access::ReadWrite;
    }
    if (h == os::kNoHandle) {
      // Some systems refuse every open of a directory rather than say so.
      r.err = os::is_directory(name) ? os::Err::IsDir : first_err;
      return r;
    }
    long long size = 0;
    os::Err e = os::Err::None;
    os::FileKind kind = os::file_kind(h, &size, &e);
    if (e != os::Err::None || kind == os::FileKind::Directory) {
      os::close_file(h);
      r.err = e != os::Err::None ? e : os::Err::IsDir;
      return r;
    }
    // Through a link we cannot tell our create from a file made meanwhile;
    // one with contents is an existing file, to be cut at the first write.
    if (through_link && (kind != os::FileKind::Regular || size != 0)) r.created = false;
    r.h = h;
    r.regular = kind == os::FileKind::Regular;
    r.can_write = mode != os::Access::Read;
    r.write_err = r.can_write ? os::Err::None : write_err;
    if (r.write_err == os::Err::None && !r.can_write) r.write_err = os::Err::Access;
    return r;
  }
  r.err = last_err != os::Err::None ? last_err : os::Err::Other;
  return r;
}

}  // namespace

char g_scratch[kMaxRecord];

os::Err files_connect(int unit, const char* name, int name_len, int* shown_len) {
  if (name_len < 0) name_len = 0;
  *shown_len = name_len;
  if (name_len > kMaxName) return os::Err::NameTooLong;
  for (int i = 0; i < name_len; ++i)
    if (name[i] == '\0') {
      *shown_len = i;
      return os::Err::BadName;
    }
  Unit* u = nullptr;
  for (Unit& c : g_units)
    if (!c.used) { u = &c; break; }
  if (!u) return os::Err::TooMany;
  for (int i = 0; i < name_len; ++i) u->name[i] = name[i];
  u->name[name_len] = '\0';
  u->name_len = name_len;
  Opened r = open_policy(u->name);
  if (r.h == os::kNoHandle) return r.err;
  u->used = true;
  u->number = unit;
  u->h = r.h;
  u->written = r.created;
  u->can_write = r.can_write;
  u->regular = r.regular;
  u->write_err = r.write_err;
  u->fill = 0;
  u->piece = kUnitBuffer;
  u->written_out = 0;
  return os::Err::None;
}

os::Err files_disconnect(int unit) {
  Unit* u = find_unit(unit);
  if (!u) return os::Err::None;
  os::Err e = os::Err::None;
  if (u->fill > 0) e = write_piece(*u, u->buf, u->fill);
  os::Err c = os::close_file(u->h);
  release(*u);
  return e != os::Err::None ? e : c;
}

bool files_connected(int unit) { return find_unit(unit) != nullptr; }

bool files_unit_at(int i, int* unit) {
  if (i < 0 || i >= kMaxUnits || !g_units[i].used) return false;
  *unit = g_units[i].number;
  return true;
}

const char* files_name(int unit, int* len) {
  if (Unit* u = find_unit(unit)) {
    *len = u->name_len;
    return u->name;
  }
  *len = 0;
  return "";
}

void files_unit_sink(UnitSink& us, int unit) {
  Unit* u = find_unit(unit);
  us.u = u;
  us.s = Sink{u ? u->buf + u->fill : g_scratch, unit_end, &us};
}

Sink files_console_sink() { return Sink{g_con_buf + kLineStartMax, console_end, nullptr}; }

os::Err files_console_put(std::string_view bytes) {
  if (g_con.dead || bytes.empty()) return os::Err::None;
  std::size_t acc = 0;
  os::Err e = os::write_all(os::std_handle(os::Std::Out), bytes.data(), bytes.size(), &acc);
  if (e != os::Err::None) g_con.dead = true;
  return e;
}

os::Err files_console_break() {
  if (!g_con.pending) return os::Err::None;
  // Paid once, even when refused: the run is ending.
  g_con.pending = false;
  return files_console_put("\r\n");
}

bool files_console_pending() { return g_con.pending; }

bool files_console_shared() { return shared(); }

bool files_console_input() { return input_is_console(); }

long files_console_fetch(char* buf, std::size_t n) {
  os::Err e = os::Err::None;
  long r = os::read_some(os::std_handle(os::Std::In), buf, n, &e);
  return r < 0 ? -1 : r;
}

os::Err files_console_read_start() {
  if (!shared()) return os::Err::None;
  os::Err e = os::Err::None;
  if (g_con.pending && !g_con.open) e = files_console_put("\r\n");
  g_con.open = false;
  return e;
}

void files_console_line_end_consumed() {
  if (shared()) g_con.pending = false;
}

void files_reset() {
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
