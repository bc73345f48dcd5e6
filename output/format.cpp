/*
 * Compiles a parenthesized format text into a flat list of edits, then drives that list over typed
 * items to build output records. format_compile runs Parser once and records a fault instead of
 * stopping. format_write refuses a failed Format at its destination, then walks the edits with a
 * Writer. The Writer holds one record and hands each finished record to a unit, the console, a
 * text buffer or a callback. Repeat counts are expanded at compile time, so the writer only sees
 * single edits. When the list ends with items still left, the record is closed and the list starts
 * again from its first edit.
 */
#include "output/format.h"

#include <cstring>

#include "numeric/text.h"
#include "output/digits.h"
#include "output/fileio.h"

namespace tw {

namespace {

// Widths, digit counts, positions and scale factors above this are refused
// when the text is read; the record limit catches what is still too wide.
constexpr int kMaxNumber = 32767;

// Only ASCII lowercase is changed, so descriptor letters match in either case and every other
// character passes through.
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Reads a format text once into the edit list. Blanks outside literals are
// ignored everywhere, inside numbers too.
struct Parser {
  // The text need not end in a NUL: every read of t is guarded by i < len.
  const char* t;
  std::size_t len;
  std::size_t i;
  Format* f;

  // Returns false so that a caller can write `return fail(...)`. Every caller returns on false, so
  // the first fault recorded is the one kept.
  bool fail(FormatFault fault) {
    f->fault = fault;
    return false;
  }
  void skip() {
    while (i < len && t[i] == ' ') ++i;
  }
  // Each repeated copy counts toward kMaxEdits, so "99I3" uses 99 slots.
  bool add(Edit::Kind kind, int a, int b) {
    if (f->count >= kMaxEdits) return fail(FormatFault::TooLong);
    f->edits[f->count++] = Edit{kind, a, b};
    return true;
  }
  // An unsigned number, or none. *bad is set for one beyond kMaxNumber.
  bool number(int* out, bool* bad) {
    // Blanks are skipped between digits too, so "1 2X" reads as 12.
    skip();
    bool any = false;
    int v = 0;
    while (i < len && t[i] >= '0' && t[i] <= '9') {
      // Digits stop accumulating once v passes the limit, so v stays below 327680 and cannot
      // overflow. The flag still reports the excess.
      if (v <= kMaxNumber) v = v * 10 + (t[i] - '0');
      any = true;
      ++i;
      skip();
    }
    if (v > kMaxNumber) *bad = true;
    // With no digits, *out is left as it was, so a caller's default survives; the A edit relies on
    // this for its -1.
    if (any) *out = v;
    return any;
  }
  // The number must be present and within the limit; 0 is accepted here, and callers that cannot
  // take 0 test for it themselves.
  bool required(int* out) {
    bool bad = false;
    if (!number(out, &bad) || bad) return fail(FormatFault::Syntax);
    return true;
  }
  // Characters go into the shared pool, and the edit keeps their start and length. 'it''s' stores
  // four characters. A text that ends before the closing apostrophe is a syntax fault.
  bool literal() {
    ++i;  // the opening apostrophe
    int start = f->pool_len;
    for (;;) {
      if (i >= len) return fail(FormatFault::Syntax);
      char c = t[i++];
      if (c == '\'') {
        if (i < len && t[i] == '\'') {
          ++i;  // a doubled apostrophe stands for one
        } else {
          break;
        }
      }
      if (f->pool_len >= kMaxPool) return fail(FormatFault::TooLong);
      f->pool[f->pool_len++] = c;
    }
    return add(Edit::Literal, start, f->pool_len - start);
  }
  bool repeated(Edit::Kind kind, int r, int a, int b) {
    for (int n = 0; n < r; ++n)
      if (!add(kind, a, b)) return false;
    return true;
  }

  // The text must open with '(' and close with ')', followed only by blanks. Commas are skipped as
  // separators, so "(I5I3)" is also accepted.
  bool parse() {
    skip();
    if (i >= len || t[i] != '(') return fail(FormatFault::Syntax);
    ++i;
    for (;;) {
      skip();
      if (i >= len) return fail(FormatFault::Syntax);
      char c = t[i];
      if (c == ')') {
        ++i;
        skip();
        return i >= len ? true : fail(FormatFault::Syntax);
      }
      if (c == ',') {
        ++i;
        continue;
      }
      if (c == '\'') {
        if (!literal()) return false;
        continue;
      }
      // A backslash and a dollar both add the same no-advance edit.
      if (c == '\\' || c == '$') {
        ++i;
        if (!add(Edit::NoAdvance, 0, 0)) return false;
        continue;
      }
      // A sign is only valid before P and needs digits: "-2P" gives scale -2, while "+P" and "-3X"
      // are refused.
      bool sign = false;
      bool neg = false;
      if (c == '+' || c == '-') {
        sign = true;
        neg = c == '-';
        ++i;
      }
      int num = 0;
      bool bad = false;
      bool has_num = number(&num, &bad);
      // Running out of text right after a number or sign leaves a descriptor without its letter.
      if (bad || (sign && !has_num) || i >= len) return fail(FormatFault::Syntax);
      c = t[i];
      char u = upper(c);
      if (u == 'P') {
        ++i;
        if (!has_num) return fail(FormatFault::Syntax);
        if (!add(Edit::Scale, neg ? -num : num, 0)) return false;
        continue;
      }
      if (sign) return fail(FormatFault::Syntax);
      // For X the number counts positions: "3X" moves 3, "X" moves 1, and "0X" moves none.
      int r = has_num ? num : 1;
      if (c == '/') {
        ++i;
        // "2/" ends two records; "0/" is refused.
        if (r == 0) return fail(FormatFault::Syntax);
        if (!repeated(Edit::Slash, r, 0, 0)) return false;
        continue;
      }
      ++i;
      switch (u) {
        case 'X':
          if (!add(Edit::X, r, 0)) return false;
          break;
        case 'T': {
          int pos = 0;
          // T takes no leading number and needs a position from 1 after it: "T10" is accepted,
          // "5T" and "T0" are not.
          if (has_num || !required(&pos) || pos == 0) return fail(FormatFault::Syntax);
          if (!add(Edit::T, pos, 0)) return false;
          break;
        }
        case 'E':
        case 'F': {
          int w = 0;
          int d = 0;
          // Both w and d are required, with a period between them. "2F8.3" adds two F edits of
          // width 8 with 3 digits; d may be 0.
          if (r == 0 || !required(&w)) return fail(FormatFault::Syntax);
          skip();
          if (i >= len || t[i] != '.') return fail(FormatFault::Syntax);
          ++i;
          // required has already recorded the fault.
          if (!required(&d)) return false;
          if (!repeated(u == 'E' ? Edit::E : Edit::F, r, w, d)) return false;
          break;
        }
        case 'I': {
          int w = 0;
          if (r == 0 || !required(&w)) return fail(FormatFault::Syntax);
          if (!repeated(Edit::I, r, w, 0)) return false;
          break;
        }
        case 'A': {
          // -1 survives when no width follows, and means the item's own length at write time.
          int w = -1;
          bool wbad = false;
          if (r == 0 || (number(&w, &wbad) && wbad)) return fail(FormatFault::Syntax);
          if (!repeated(Edit::A, r, w, 0)) return false;
          break;
        }
        default:
          return fail(FormatFault::Syntax);
      }
    }
  }
};

// Reports the fault under the destination's label: the unit's own name, "CON" for the console,
// "internal" for the rest.
[[noreturn]] void fail_at(const Dest& d, FormatFault fault) {
  switch (d.kind) {
    case Dest::Unit: {
      int n = 0;
      const char* name = unit_name(d.unit, &n);
      fail_format(fault, name, n);
    }
    case Dest::Console:
      fail_format(fault, "CON", 3);
    default:
      fail_format(fault, "internal", 8);
  }
}

// The record being built. Positions past the last character written are
// pending blanks: they appear only when something is written after them.
struct Writer {
  const Dest* dest;
  int len;   // characters in the record
  // Clamped to kMaxRecord + 1 rather than kMaxRecord, so that any later place(), even of width 0,
  // fails the room test.
  int pos;   // current position, from 0; at most kMaxRecord + 1
  // A Text destination keeps only its first record; later records are dropped.
  bool text_done;
  char rec[kMaxRecord];

  // Blanks fill the gap between len and pos first, so moving back with T and writing overwrites
  // without losing text. From len 3 and pos 6, place(2) blanks positions 3 to 5 and returns rec+6,
  // leaving pos and len at 8.
  char* place(int w) {
    if (w > kMaxRecord - pos) fail_at(*dest, FormatFault::RecordTooLong);
    if (pos > len) std::memset(rec + len, ' ', std::size_t(pos - len));
    char* p = rec + pos;
    pos += w;
    if (pos > len) len = pos;
    return p;
  }
  // Takes a long so that pos plus a wide X cannot overflow int.
  void move_to(long p) { pos = int(p > kMaxRecord ? kMaxRecord + 1 : p); }

  // Only len characters are delivered, so pending blanks after the last write are dropped.
  // left_open is passed on to units, the console and callbacks.
  void end_record(bool left_open) {
    const Dest& d = *dest;
    std::size_t n = std::size_t(len);
    switch (d.kind) {
      case Dest::Unit:
        unit_record(d.unit, rec, n, left_open);
        break;
      case Dest::Console:
        console_record(rec, n, left_open);
        break;
      case Dest::Text:
        if (!text_done && d.text != nullptr && d.text_len > 0) {
          // The text buffer gets the record cut to text_len, or padded with blanks to it.
          int keep = len < d.text_len ? len : d.text_len;
          std::memcpy(d.text, rec, std::size_t(keep));
          std::memset(d.text + keep, ' ', std::size_t(d.text_len - keep));
        }
        text_done = true;
        break;
      case Dest::Callback:
        if (d.sink != nullptr) d.sink(d.ctx, rec, n, left_open);
        break;
    }
    len = 0;
    pos = 0;
  }
};

void stars(char* out, int w) { std::memset(out, '*', std::size_t(w)); }

// Blanks before a text of tl characters in a field of w; false on overflow.
char* right_align(char* out, int w, int tl) {
  if (tl > w) {
    stars(out, w);
    return nullptr;
  }
  std::memset(out, ' ', std::size_t(w - tl));
  return out + (w - tl);
}

// Places beyond the stored digits read as '0', so asking for more decimals than there are digits
// gives trailing zeros.
inline char digit_at(const DecDigits& dd, int i) { return i < dd.n ? dd.d[i] : '0'; }

char* put_digits(char* p, const DecDigits& dd, int from, int count) {
  for (int j = 0; j < count; ++j) *p++ = digit_at(dd, from + j);
  return p;
}

// k is the scale factor, which shifts the count of integer digits ip.
void edit_f(char* out, int w, int d, int k, double v) {
  DecDigits dd = decimal_digits(v);
  int ip = dd.zero ? 0 : dd.x + k;  // integer digits
  // When the value lies below the last shown place, the field gets "." and d zeros with no sign:
  // with d 2 it reads ".00".
  if (ip < -d) {
    // Below a tenth of the last place: no sign, no digit.
    char* p = right_align(out, w, 1 + d);
    if (p == nullptr) return;
    *p++ = '.';
    std::memset(p, '0', std::size_t(d));
    return;
  }
  int x0 = dd.x;
  // Rounds to ip + d digits. For 99.96 with d 1, the result rounds up to 100.0, and the carry
  // grows ip from 2 to 3.
  round_digits(dd, ip + d);
  ip += dd.x - x0;  // a carry adds an integer digit
  // The minus sign is written only when digits remain after rounding.
  bool minus = dd.neg && dd.n > 0;
  // Holds only when d is 0 and there are no integer digits; the field then shows "0.".
  bool lone_zero = ip == 0 && ip + d == 0;
  int tl = int(minus) + (ip > 0 ? ip : int(lone_zero)) + 1 + d;
  char* p = right_align(out, w, tl);
  if (p == nullptr) return;
  if (minus) *p++ = '-';
  if (ip > 0) {
    p = put_digits(p, dd, 0, ip);
    *p++ = '.';
    put_digits(p, dd, ip, d);
  } else {
    if (lone_zero) *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', std::size_t(-ip));
    p += -ip;
    put_digits(p, dd, 0, d + ip);
  }
}

void edit_i(char* out, int w, std::int32_t v) {
  bool neg = v < 0;
  // The magnitude is negated in unsigned arithmetic, so the most negative int32 becomes 2147483648
  // without overflow.
  std::uint32_t u = neg ? std::uint32_t(0) - std::uint32_t(v) : std::uint32_t(v);
  char tmp[20];
  int nd = to_text(u, tmp);
  // -42 in I5 gives "  -42"; in I2 it gives "**".
  char* p = right_align(out, w, int(neg) + nd);
  if (p == nullptr) return;
  if (neg) *p++ = '-';
  std::memcpy(p, tmp, std::size_t(nd));
}

}  // namespace

Format format_compile(const char* text, std::size_t len) {
  // Value-initialized, so count and pool_len start at 0.
  Format f{};
  Parser p{text, len, 0, &f};
  f.ok = p.parse();
  return f;
}

void format_write(const Dest& dest, const Format& f, const Item* items, int n) {
  if (!f.ok) fail_at(dest, f.fault);
  Writer w;
  w.dest = &dest;
  w.len = 0;
  w.pos = 0;
  w.text_done = false;
  int scale = 0;       // anew at every write, kept across reversion
  int next = 0;        // the next item
  bool no_advance = false;
  bool took = false;   // an item was used since the text was last started
  int e = 0;
  for (;;) {
    // The list restarts from its first edit; there are no inner groups to return to.
    if (e == f.count) {  // the closing parenthesis
      if (next >= n) break;
      // Items left that no edit of the text can take would revert forever.
      if (!took) fail_at(dest, FormatFault::WrongItem);
      w.end_record(false);
      e = 0;
      took = false;
      continue;
    }
    const Edit& ed = f.edits[e++];
    switch (ed.kind) {
      case Edit::Literal:
        std::memcpy(w.place(ed.b), f.pool + ed.a, std::size_t(ed.b));
        continue;
      case Edit::X:
        w.move_to(long(w.pos) + ed.a);
        continue;
      case Edit::T:
        w.move_to(long(ed.a) - 1);
        continue;
      case Edit::Slash:
        w.end_record(false);
        continue;
      case Edit::NoAdvance:
        // Takes effect only once every item is used. With "(I3,$,I3)" and one item, the $ is
        // reached after the item, so the last record is left open.
        if (next >= n) no_advance = true;
        continue;
      case Edit::Scale:
        scale = ed.a;
        continue;
      case Edit::E:
      case Edit::F:
      case Edit::I:
      case Edit::A:
        break;
    }
    // Edits after this one are not written: with "(I3,'a',I3,'b')" and one item, 'a' appears and
    // 'b' does not.
    if (next >= n) break;  // a data edit with nothing left to take
    const Item& it = items[next++];
    took = true;
    switch (ed.kind) {
      case Edit::E:
      case Edit::F:
        if (it.kind != Item::Real) fail_at(dest, FormatFault::WrongItem);
        if (ed.kind == Edit::E)
          e_field(w.place(ed.a), ed.a, ed.b, scale, it.r);
        else
          edit_f(w.place(ed.a), ed.a, ed.b, scale, it.r);
        break;
      case Edit::I:
        if (it.kind != Item::Int) fail_at(dest, FormatFault::WrongItem);
        edit_i(w.place(ed.a), ed.a, it.i);
        break;
      default: {  // A
        if (it.kind != Item::Text) fail_at(dest, FormatFault::WrongItem);
        // A null or non-positive length counts as empty text.
        int tl = it.len > 0 && it.s != nullptr ? it.len : 0;
        int fw = ed.a < 0 ? tl : ed.a;
        char* out = w.place(fw);
        // A longer text keeps its leftmost fw characters; a shorter one is right-aligned with
        // leading blanks. A5 with "ab" gives "   ab", and A2 with "abcd" gives "ab".
        if (tl >= fw) {
          if (fw > 0) std::memcpy(out, it.s, std::size_t(fw));
        } else {
          std::memset(out, ' ', std::size_t(fw - tl));
          if (tl > 0) std::memcpy(out + (fw - tl), it.s, std::size_t(tl));
        }
        break;
      }
    }
  }
  // The last record is always delivered, even when it is empty.
  w.end_record(no_advance);
}

}  // namespace tw
