// Fuzzing the free-form read. The first byte chooses the console mode and
// the target list, or asks for the conversion check against strtod; the
// second seeds how a file is cut into pieces; the rest is standard input
// (or the makings of a number).
//
// Besides traps and memory faults, every run checks where the reads leave
// the input: nothing is read past an end of input, the request that meets
// it and every later one end with it, and a completed or failed request
// stops where the rules put it.
#include <cerrno>
#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "menu/reader.h"
#include "report/failure.h"
#include "io/fileio.h"
#include "os/os_memory.h"

namespace {

constexpr int kTraps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
constexpr char kCtrlZ = 26;

void no_trap_raised() {
  if (std::fetestexcept(kTraps)) std::abort();
}

void check(bool ok) {
  if (!ok) std::abort();
}

// ---------------------------------------------------------------------------
// The pieces standard input is served in, as the OS layer hands them out.

struct Piece {
  std::size_t at, len;
};
constexpr std::size_t kMaxPieces = 1 << 16;
Piece g_pieces[kMaxPieces];
std::size_t g_npieces = 0;
bool g_overflow = false;  // too many pieces to follow: checks stop
const std::uint8_t* g_data = nullptr;
bool g_split = false;
std::uint32_t g_rng = 1;

std::uint32_t rnd() {
  g_rng ^= g_rng << 13;
  g_rng ^= g_rng >> 17;
  g_rng ^= g_rng << 5;
  return g_rng;
}

// A file is read in pieces of 1 to 132 bytes; now and then a piece is cut
// to end on a line end, or on Ctrl-Z and two bytes more, where the rules
// have their edges.
std::size_t serve(std::size_t at, std::size_t len) {
  std::size_t k = len;
  if (g_split && len > 0) {
    std::uint32_t r = rnd();
    k = 1 + r % tw::kReadPiece;
    const std::uint8_t* p = g_data + at;
    switch ((r >> 16) % 4) {
      case 0:
        for (std::size_t i = 0; i < len; ++i)
          if (p[i] == '\n' || p[i] == '\r') {
            k = i + 1;
            break;
          }
        break;
      case 1:
        for (std::size_t i = 0; i + 3 <= len; ++i)
          if (p[i] == kCtrlZ) {
            k = i + 3;
            break;
          }
        break;
      case 2:
        k = len;
        break;
      default:
        break;
    }
    if (k > len) k = len;
  }
  if (g_npieces < kMaxPieces)
    g_pieces[g_npieces++] = {at, k};
  else
    g_overflow = true;
  return k;
}

// The end of input as the rules give it: an empty read; from a file, Ctrl-Z
// third byte from a piece's end; from a terminal, a line whose last
// character before its line end is Ctrl-Z.
bool ends_input(const Piece& p, bool console) {
  const std::uint8_t* b = g_data + p.at;
  std::size_t n = p.len;
  if (n == 0) return true;
  if (!console) return n >= 3 && b[n - 3] == kCtrlZ;
  if (b[n - 1] != '\n') return false;
  std::size_t e = n - 1;
  if (e > 0 && b[e - 1] == '\r') --e;
  return e > 0 && b[e - 1] == kCtrlZ;
}

// Where the reader stands: the byte it took last, and whether it stands at
// the end of its piece.
struct Spot {
  int prev;  // -1: nothing taken
  bool piece_end;
  bool short_piece;  // the piece got a line feed added after it
};

struct Cursor {
  std::size_t i = 0;    // piece holding the last byte taken
  std::size_t cum = 0;  // bytes delivered before piece i
};

Spot spot(Cursor& c, long taken) {
  std::size_t t = static_cast<std::size_t>(taken);
  if (t == 0) return {-1, false, false};
  while (c.i < g_npieces && c.cum + g_pieces[c.i].len < t) c.cum += g_pieces[c.i++].len;
  check(c.i < g_npieces);
  const Piece& p = g_pieces[c.i];
  std::size_t off = t - c.cum;
  bool piece_end = off == p.len;
  bool short_piece = p.len < tw::kReadPiece && g_data[p.at + p.len - 1] != '\n';
  return {g_data[p.at + off - 1], piece_end, short_piece};
}

bool after_line_end(const Spot& s) { return s.prev == '\n' || (s.piece_end && s.short_piece); }

// After a failure on input that is not a shared console, the reader stands
// after what ended the failing value: a separator, the asterisk of a bad
// count, the closing character of a complex or quoted value; or after a
// refused typed line.
bool after_failure(const Spot& s, bool console) {
  switch (s.prev) {
    case ',': case ' ': case '\t': case '/': case '\n': case '*': case ')': case '\'': case '"':
      return true;
    default:
      return (s.piece_end && s.short_piece) || (console && s.piece_end);
  }
}

bool g_console = false, g_shared = false;
int g_layout = 0;

// Requests until the end of input, over one of four target lists; a run of
// its own, which the end of the run may cut short.
void reads_run() {
  const bool console = g_console, shared = g_shared;
  const int layout = g_layout;
  tw::failure_reset();
  tw::fileio_reset();
  tw::reader_reset();
  constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t eof_at = kNone;  // the piece that ended the input
  std::size_t delivered = 0;   // bytes of the pieces before it
  Cursor cur;
  long taken = 0;
  for (int k = 0; k < 10000; ++k) {
    std::int32_t i1 = 0, i2 = 0;
    double r1 = 0, r2 = 0, r3 = 0;
    tw::Target t[4];
    int n = 0;
    switch (layout) {
      case 0: t[0] = {tw::Target::Int, &i1}; t[1] = {tw::Target::Real, &r1}; n = 2; break;
      case 1: t[0] = {tw::Target::Real, &r1}; t[1] = {tw::Target::Int, &i1};
              t[2] = {tw::Target::Int, &i2}; n = 3; break;
      case 2: t[0] = {tw::Target::Int, &i1}; n = 1; break;
      default: t[0] = {tw::Target::Real, &r1}; t[1] = {tw::Target::Real, &r2};
               t[2] = {tw::Target::Real, &r3}; t[3] = {tw::Target::Int, &i2}; n = 4; break;
    }
    std::size_t first = g_npieces;
    std::feclearexcept(FE_ALL_EXCEPT);
    tw::ReadOutcome o = tw::free_read(t, n);
    no_trap_raised();
    if (g_overflow) return;
    for (std::size_t p = first; p < g_npieces && eof_at == kNone; ++p) {
      if (ends_input(g_pieces[p], console))
        eof_at = p;
      else
        delivered += g_pieces[p].len;
    }
    bool eof_now = eof_at != kNone && eof_at >= first;
    // Nothing is read past the end of input, and the request that met it
    // ends with it; no byte of the piece that ended it is taken.
    check(eof_at == kNone || g_npieces == eof_at + 1);
    check(eof_now == (o == tw::ReadOutcome::EndOfInput));
    // A request that completes or fails has taken at least one byte.
    long now = tw::reader_taken();
    check(now > taken || (o == tw::ReadOutcome::EndOfInput && now == taken));
    taken = now;
    if (eof_at != kNone) check(static_cast<std::size_t>(taken) <= delivered);
    if (o == tw::ReadOutcome::EndOfInput) {
      check(eof_at != kNone);
      // Every later request ends the same way, and reads nothing.
      for (int again = 0; again < 2; ++again) {
        check(tw::free_read(t, n) == tw::ReadOutcome::EndOfInput);
        check(g_npieces == eof_at + 1 && tw::reader_taken() == taken);
      }
      return;
    }
    Spot s = spot(cur, taken);
    check(s.prev >= 0);
    if (o == tw::ReadOutcome::Completed || shared)
      check(after_line_end(s));
    else
      check(after_failure(s, console));
  }
}

void reads(const std::uint8_t* data, std::size_t size, std::uint8_t seed, bool console, bool out_console,
           int layout) {
  tw::os_memory::streams_in_memory(data, size, console, console && out_console);
  tw::os_memory::set_piece_hook(serve);
  tw::os_memory::script({});
  g_data = data;
  g_split = !console;
  g_npieces = 0;
  g_overflow = false;
  g_rng = 0x9E3779B9u ^ (static_cast<std::uint32_t>(seed) * 0x01000193u);
  g_console = console;
  g_shared = console && out_console;
  g_layout = layout;
  tw::os_memory::run(reads_run);
}

// A number in one of the read's spellings, built from the bytes, next to
// the same number for strtod with every digit after the 24th significant
// one made 0.
void conversion(const std::uint8_t* d, std::size_t size) {
  if (size < 4) return;
  std::string text, ref;
  std::uint8_t f = d[0];
  if (f & 1) { text += '-'; ref += '-'; }
  else if (f & 2) text += '+';
  int ndig = 1 + d[1] % 60;
  int point = (f & 4) ? d[2] % (ndig + 1) : -1;
  int sig = 0;
  std::size_t at = 4;
  for (int k = 0; k < ndig; ++k) {
    if (k == point) { text += '.'; ref += '.'; }
    std::uint8_t b = at < size ? d[at++] : 0;
    char c = static_cast<char>('0' + b % 10);
    // Leading zeros now and then, to move the first significant digit.
    if ((b & 0x80) && sig == 0) c = '0';
    text += c;
    if (c != '0' || sig > 0) ++sig;
    ref += sig > 24 ? '0' : c;
  }
  if (point == ndig) { text += '.'; ref += '.'; }
  int e = static_cast<int>(d[3]) * 3 - 380;  // -380 .. 385
  if (f & 8) e = e * 1000;
  if (f & 0x30) {
    static const char kLetters[] = "EeDd";
    std::string digits = std::to_string(e < 0 ? -e : e);
    if ((f & 0x30) == 0x30) {
      // The bare-sign exponent.
      text += e < 0 ? '-' : '+';
    } else {
      text += kLetters[(f >> 6) & 3];
      if (e < 0) text += '-';
      else if (f & 0x40) text += '+';
    }
    text += digits;
    ref += "e" + std::to_string(e);
  }
  double got = 12.5;
  std::feclearexcept(FE_ALL_EXCEPT);
  bool ok = tw::convert_real(text.data(), static_cast<int>(text.size()), &got);
  no_trap_raised();
  errno = 0;
  double want = std::strtod(ref.c_str(), nullptr);
  bool overflow = errno == ERANGE && (want > 1.0 || want < -1.0);
  std::feclearexcept(FE_ALL_EXCEPT);
  if (ok == overflow) std::abort();
  if (ok && std::memcmp(&got, &want, sizeof got) != 0) std::abort();
  if (!ok && got != 12.5) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t ctl = data[0];
  if ((ctl & 0xF0) == 0xF0) {
    conversion(data + 1, size - 1);
    return 0;
  }
  if (size < 2) return 0;
  reads(data + 2, size - 2, data[1], ctl & 1, !(ctl & 8), (ctl >> 1) & 3);
  return 0;
}
