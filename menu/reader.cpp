// The free-form read: one answer into a list of targets. Input is fetched
// in pieces of at most 132 bytes and whatever a request leaves unread is
// kept for the next one.
#include "menu/reader.h"

#include <bit>
#include <cstdint>
#include <string_view>

#include "decimal/decimal.h"
#include "io/fileio.h"

namespace tw {

namespace {

constexpr char kCtrlZ = 26;

// ---------------------------------------------------------------------------
// Input pieces

struct Input {
  char buf[kReadPiece + 1];  // room for the line feed added to a short piece
  int len;
  int pos;
  int got;          // bytes of this piece as read (no added line feed)
  long before;      // bytes of the pieces before this one
  bool need_check;  // console: the line starting at pos is not checked yet
  bool after_lf;    // the last byte taken was a line feed, or none was taken
  bool ended;       // the end of input was met: nothing more is ever read
};

constexpr Input kFresh = {{}, 0, 0, 0, 0, true, true, false};
Input g_in = kFresh;
bool g_console = false;  // standard input is a console: typed-line rules
bool g_shared = false;   // and standard output too: a failure drops the line

enum class Got { Char, Eof, Fail, Overlong };

// A piece that is the end of input. From a file: Ctrl-Z third byte from
// its end. A typed line: Ctrl-Z just before its line end (Windows sends
// "^Z\r\n", a POSIX terminal "^Z\n"); the line goes with it.
bool ends_input(const char* b, int n) {
  if (!g_console) return n >= 3 && b[n - 3] == kCtrlZ;
  if (b[n - 1] != '\n') return false;
  int e = n - 1;
  if (e > 0 && b[e - 1] == '\r') --e;
  return e > 0 && b[e - 1] == kCtrlZ;
}

Got fetch() {
  if (g_in.ended) return Got::Eof;
  g_in.before += g_in.got;
  g_in.pos = 0;
  g_in.len = 0;
  g_in.got = 0;
  long r = console_fetch(g_in.buf, kReadPiece);
  if (r < 0) return Got::Fail;
  if (r > kReadPiece) r = kReadPiece;
  int n = static_cast<int>(r);
  if (n == 0 || ends_input(g_in.buf, n)) {
    g_in.ended = true;
    return Got::Eof;
  }
  g_in.len = g_in.got = n;
  if (n < kReadPiece && g_in.buf[n - 1] != '\n') g_in.buf[g_in.len++] = '\n';
  g_in.need_check = true;
  return Got::Char;
}

// Drops everything up to and including the next line feed, fetching as
// needed; continuation pieces of the line are not checked as lines.
Got skip_past_lf() {
  for (;;) {
    if (g_in.pos >= g_in.len) {
      Got g = fetch();
      if (g != Got::Char) return g;
    }
    char c = g_in.buf[g_in.pos++];
    if (c == '\n') {
      g_in.after_lf = true;
      g_in.need_check = true;
      return Got::Char;
    }
    g_in.after_lf = false;
  }
}

// A console line must fit the buffer: at most 130 characters before its
// line end.
Got check_console_line() {
  g_in.need_check = false;
  int e = g_in.pos;
  while (e < g_in.len && g_in.buf[e] != '\r' && g_in.buf[e] != '\n') ++e;
  if (e == g_in.len) {
    // A whole piece without a line end: the line did not fit. A line that
    // starts inside a piece goes on in the next one and is checked there.
    return g_in.pos == 0 ? Got::Overlong : Got::Char;
  }
  if (e - g_in.pos > kMaxConsoleLine) return Got::Overlong;
  return Got::Char;
}

// An over-long line that was refused is not read again: what of it was
// fetched goes. The rest, still in the console, comes as the next input.
void drop_refused_line() {
  while (g_in.pos < g_in.len && g_in.buf[g_in.pos] != '\n') ++g_in.pos;
  g_in.after_lf = g_in.pos < g_in.len;
  if (g_in.after_lf) ++g_in.pos;
  g_in.need_check = true;
}

Got next(char* c) {
  if (g_in.pos >= g_in.len) {
    Got g = fetch();
    if (g != Got::Char) return g;
  }
  if (g_console && g_in.need_check) {
    Got g = check_console_line();
    if (g != Got::Char) return g;
  }
  *c = g_in.buf[g_in.pos++];
  g_in.after_lf = *c == '\n';
  if (g_in.after_lf) g_in.need_check = true;
  return Got::Char;
}

// ---------------------------------------------------------------------------
// Integer conversion

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------
// One request

struct Request {
  char last_sep;  // ',', ' ' or '/'
  int repeat;     // further targets that take the current value again
  char text[kMaxValueText];
  int text_len;
  bool too_long;  // the value had more than kMaxValueText characters
  bool line_end;  // the last value scanned was ended by a line end
};

enum class Scan { Value, Eof, Fail, Overlong };

Scan from_got(Got g) {
  return g == Got::Eof ? Scan::Eof : g == Got::Overlong ? Scan::Overlong : Scan::Fail;
}

// A complex or quoted value: skipped up to its closing character, which may
// be on a later line; then a failure for the targets we have.
Scan skip_delimited(char open) {
  char close = open == '(' ? ')' : open;
  for (;;) {
    char c;
    Got g = next(&c);
    if (g != Got::Char) return from_got(g);
    if (c == '\n') console_line_end_consumed();
    if (c == close) return Scan::Fail;
  }
}

Scan scan_value(Request& q) {
  q.text_len = 0;
  q.too_long = false;
  for (;;) {
    char c;
    Got g = next(&c);
    if (g != Got::Char) return from_got(g);
    bool empty = q.text_len == 0;
    switch (c) {
      case '\r':
      case '\n': {
        // The rest of the line goes; the line end then acts as a blank.
        if (c == '\r') {
          Got s = skip_past_lf();
          if (s != Got::Char) return from_got(s);
        }
        console_line_end_consumed();
        if (empty && q.repeat == 0) break;
        q.last_sep = ' ';
        q.line_end = true;
        return Scan::Value;
      }
      case ' ':
      case '\t':
        if (empty && q.repeat == 0) break;
        q.last_sep = ' ';
        q.line_end = false;
        return Scan::Value;
      case ',':
        if (empty && q.last_sep == ' ' && q.repeat == 0) {
          q.last_sep = ',';
          break;
        }
        q.last_sep = ',';
        q.line_end = false;
        return Scan::Value;
      case '/':
        q.last_sep = '/';
        q.line_end = false;
        return Scan::Value;
      case '*': {
        std::int32_t r = 0;
        // A count below 1, a minus sign included, is refused: such a count
        // would hand the next value to every remaining target.
        if (empty || q.too_long || q.repeat > 0) return Scan::Fail;
        if (!convert_int(q.text, q.text_len, &r) || r < 1) return Scan::Fail;
        q.repeat = r - 1;
        q.text_len = 0;
        break;
      }
      case '(':
      case '\'':
      case '"':
        if (empty) return skip_delimited(c);
        [[fallthrough]];
      default:
        if (q.text_len < kMaxValueText)
          q.text[q.text_len++] = c;
        else
          q.too_long = true;
        break;
    }
  }
}

bool assign(const Target& t, const Request& q) {
  if (q.too_long) return false;
  if (t.kind == Target::Int) {
    std::int32_t v;
    if (!convert_int(q.text, q.text_len, &v)) return false;
    *static_cast<std::int32_t*>(t.p) = v;
  } else {
    double v;
    if (!convert_real(q.text, q.text_len, &v)) return false;
    *static_cast<double*>(t.p) = v;
  }
  return true;
}

// After a failure a shared console loses the rest of the current line; a
// line whose end has been taken already is not the current one any more.
// The end of input met on the way is the outcome, as anywhere else.
ReadOutcome failed(Scan why) {
  if (g_shared) {
    if ((why == Scan::Overlong || !g_in.after_lf) && skip_past_lf() == Got::Eof)
      return ReadOutcome::EndOfInput;
  } else if (why == Scan::Overlong) {
    drop_refused_line();
  }
  return ReadOutcome::Failed;
}

}  // namespace

bool convert_int(const char* s, int len, std::int32_t* out) {
  // The one value whose magnitude is not an int32: taken as it is.
  constexpr std::string_view kMin = "-2147483648";
  if (std::string_view(s, std::size_t(len < 0 ? 0 : len)) == kMin) {
    *out = INT32_MIN;
    return true;
  }
  int i = 0;
  bool neg = false;
  if (len > 0 && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    i = 1;
  }
  std::uint64_t v = 0;
  std::uint64_t base = 10;
  bool hash = false;
  int digits = 0;
  for (; i < len; ++i) {
    char c = s[i];
    if (c == '#') {
      if (hash) return false;
      hash = true;
      if (digits == 0) v = 16;
      if (v < 2 || v > 36) return false;
      base = v;
      v = 0;
      digits = 0;
      continue;
    }
    int d = digit_value(c);
    if (d < 0 || static_cast<std::uint64_t>(d) >= base) return false;
    v = v * base + static_cast<std::uint64_t>(d);
    if (v > 0xFFFFFFFFu) return false;
    ++digits;
  }
  if (hash && digits == 0) return false;  // "16#" names no number
  std::uint32_t pattern;
  if (base == 10) {
    if (v > 2147483647u) return false;
    pattern = static_cast<std::uint32_t>(v);
  } else {
    pattern = static_cast<std::uint32_t>(v);  // any 32-bit pattern
  }
  if (neg) pattern = 0u - pattern;
  *out = std::bit_cast<std::int32_t>(pattern);
  return true;
}

bool convert_real(const char* s, int len, double* out) {
  int i = 0;
  bool neg = false;
  if (i < len && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';

  // Mantissa: keep at most 24 significant digits.
  constexpr int kSig = 24;
  static_assert(kSig <= kMaxDecimalDigits);
  char sig[kSig];
  int nsig = 0, before_point = 0, leading_zeros = 0, digits = 0;
  bool point = false, nonzero = false;
  for (; i < len; ++i) {
    char c = s[i];
    if (is_digit(c)) {
      ++digits;
      if (!point) ++before_point;
      if (!nonzero && c == '0') {
        ++leading_zeros;
        continue;
      }
      nonzero = true;
      if (nsig < kSig) sig[nsig++] = c;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;

  // Exponent: a letter E, e, D or d with an optional sign, or a bare sign.
  int exp = 0;
  if (i < len) {
    char c = s[i];
    bool esign = false;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++i;
      if (i < len && (s[i] == '+' || s[i] == '-')) esign = s[i++] == '-';
    } else if (c == '+' || c == '-') {
      esign = c == '-';
      ++i;
    } else {
      return false;
    }
    int edigits = 0;
    for (; i < len && is_digit(s[i]); ++i, ++edigits)
      if (exp < 100000) exp = exp * 10 + (s[i] - '0');
    if (edigits == 0 || i != len) return false;
    if (esign) exp = -exp;
  }

  // The value is 0.d1d2... times 10^x.
  return decimal_to_double(sig, nsig, before_point - leading_zeros + exp, neg, out);
}

ReadOutcome free_read(const Target* targets, int n) {
  // Once the input has ended, nothing more is read from it.
  if (g_in.ended) return ReadOutcome::EndOfInput;
  g_console = console_input();
  g_shared = console_shared();
  console_read_start();
  Request q;
  q.last_sep = ',';
  q.repeat = 0;
  q.text_len = 0;
  q.too_long = false;
  q.line_end = false;
  for (int t = 0; t < n; ++t) {
    if (q.last_sep == '/' && q.repeat == 0) continue;
    if (q.repeat > 0) {
      --q.repeat;
    } else {
      Scan s = scan_value(q);
      if (s == Scan::Eof) return ReadOutcome::EndOfInput;
      if (s != Scan::Value) return failed(s);
    }
    if (q.text_len == 0 && !q.too_long) continue;  // null: the target keeps its value
    if (!assign(targets[t], q)) return failed(Scan::Fail);
  }
  // Whatever else the line holds is not for this request.
  if (!q.line_end) {
    if (skip_past_lf() == Got::Eof) return ReadOutcome::EndOfInput;
    console_line_end_consumed();
  }
  return ReadOutcome::Completed;
}

void reader_reset() { g_in = kFresh; }

long reader_taken() { return g_in.before + (g_in.pos < g_in.got ? g_in.pos : g_in.got); }

}  // namespace tw
