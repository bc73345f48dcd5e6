// The field edits: each lays one item into its field of w characters,
// right-aligned after blanks, or fills the field with asterisks when the
// text does not fit. The reals' digits come from the decimal layer.
#include "format/edits.h"

#include <bit>
#include <cstring>

#include "decimal/decimal.h"
#include "numeric/text.h"

namespace tw {

namespace {

// ---------------------------------------------------------------------------
// Laying text into a field

void stars(char* out, int w) { std::memset(out, '*', std::size_t(w)); }

// Blanks before a text of tl characters (tl <= w) right-aligned in a field
// of w; returns where the text goes. A short field is blanked whole with two
// overlapping stores, cheaper than a call for so few: write the text after.
inline char* blanks_before(char* out, int w, int tl) {
  assert(tl <= w);
  if (w >= 8 && w <= 16) {
    std::memcpy(out, "        ", 8);
    std::memcpy(out + w - 8, "        ", 8);
  } else {
    std::memset(out, ' ', std::size_t(w - tl));
  }
  return out + (w - tl);
}

// The same, or asterisks over the whole field and nullptr when the text
// does not fit.
inline char* right_align(char* out, int w, int tl) {
  if (tl > w) {
    stars(out, w);
    return nullptr;
  }
  return blanks_before(out, w, tl);
}

// The digits of a digit string, zeros past its end.
char digit_at(const DecDigits& dd, int i) { return i < dd.n ? dd.d[i] : '0'; }

char* put_digits(char* p, const DecDigits& dd, int from, int count) {
  for (int j = 0; j < count; ++j) *p++ = digit_at(dd, from + j);
  return p;
}

// ---------------------------------------------------------------------------
// The exponent form

// The texts "E-99" to "E+99", one four-character store each.
struct ExponentTexts {
  char c[4 * 199];
  constexpr ExponentTexts() : c{} {
    for (int x = -99; x <= 99; ++x) {
      int mag = x < 0 ? -x : x;
      char* p = c + 4 * (x + 99);
      p[0] = 'E';
      p[1] = x < 0 ? '-' : '+';
      p[2] = char('0' + mag / 10);
      p[3] = char('0' + mag % 10);
    }
  }
};
constexpr ExponentTexts kExponents;

// The exponent part: E, sign and two digits, or sign and three digits.
[[gnu::always_inline]] inline void put_exponent(char* p, int expo) {
  if (unsigned(expo + 99) <= 198) {
    std::memcpy(p, kExponents.c + 4 * (expo + 99), 4);
    return;
  }
  p[0] = expo < 0 ? '-' : '+';
  to_text_fixed(std::uint64_t(expo < 0 ? -expo : expo), p + 1, 3);
}

}  // namespace

void e_field_exact(char* out, int w, int d, int k, double v) {
  // Outside these bounds the form cannot show the value at all.
  if (k < -d || k > d + 1) {
    stars(out, w);
    return;
  }
  DecDigits dd = decimal_digits(v);
  int n_sig = k > 0 ? d + 1 : d + k;
  round_digits(dd, n_sig);
  int expo = dd.zero ? 0 : dd.x - k;
  bool minus = dd.neg && dd.n > 0;
  int lead = k > 0 ? k : 0;
  int zeros = k < 0 ? -k : 0;
  int after = k > 0 ? d - k + 1 : d + k;
  int mag = expo < 0 ? -expo : expo;
  int tl = int(minus) + lead + 1 + zeros + after + 4;
  // A four-digit exponent has no form: asterisks, as for a narrow field.
  char* p = right_align(out, w, mag > 999 ? w + 1 : tl);
  if (p == nullptr) return;
  if (minus) *p++ = '-';
  p = put_digits(p, dd, 0, lead);
  *p++ = '.';
  std::memset(p, '0', std::size_t(zeros));
  p += zeros;
  p = put_digits(p, dd, lead, after);
  put_exponent(p, expo);
}

namespace {

// The pair record's form, 1pEw.6: seven significant digits, one before the
// point. r in [10^6, 10^7) is |v| rounded as the general lines round it
// (to 17 digits by the 18th, then to 7), times 10^(6 - expo).
struct Seven {
  std::uint32_t r;
  int expo;
};

[[gnu::always_inline]] inline Seven seven_digits(double v) {
  Digits18 t = digits18(v);
  Seven s{std::uint32_t(round_to<7>(t.d18)), t.x - 1};
  if (s.r == 10000000u) {  // a carry out of the first digit
    s.r = 1000000u;
    ++s.expo;
  }
  return s;
}

// A double's exponent never needs four digits, so the text is 12
// characters, and the sign.
[[gnu::always_inline]] inline void put_seven(char* out, int w, bool minus, Seven s) {
  char* p;
  if (w >= 13 && w <= 16) {
    // Room for the sign either way: the blanks, then the sign over one.
    p = blanks_before(out, w, 12);
    p[-1] = minus ? '-' : ' ';
  } else {
    p = right_align(out, w, int(minus) + 12);
    if (p == nullptr) return;
    if (minus) *p++ = '-';
  }
  // "0ddddddd", then its first digit before the point: "d.dddddd".
  std::uint64_t t = eight_digits(s.r);
  t = (t & ~std::uint64_t(0xffff)) | ((t >> 8) & 0xff) | (std::uint64_t('.') << 8);
  store_chars(p, t);
  put_exponent(p + 8, s.expo);
}

inline bool is_zero(std::uint64_t bits) { return (bits << 1) == 0; }

}  // namespace

void e_field(char* out, int w, int d, int k, double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  int n_sig = k > 0 ? d + 1 : d + k;
  if (k < -d || k > d + 1 || n_sig < 1 || n_sig > 16 || is_zero(bits)) {
    e_field_exact(out, w, d, k, v);
    return;
  }
  if (k == 1 && n_sig == 7) {
    put_seven(out, w, (bits >> 63) != 0, seven_digits(v));
    return;
  }
  Digits18 t = digits18(v);
  std::uint64_t r = round_to_n(t.d18, n_sig);
  int x = t.x;
  std::uint64_t top = pow10_u64(n_sig);
  if (r == top) {  // a carry out of the first digit, at 17 or at n
    r = top / 10;
    ++x;
  }
  int expo = x - k;
  int mag = expo < 0 ? -expo : expo;
  bool minus = (bits >> 63) != 0;
  int lead = k > 0 ? k : 0;
  int zeros = k < 0 ? -k : 0;
  int after = n_sig - lead;
  int tl = int(minus) + lead + 1 + zeros + after + 4;
  // A four-digit exponent has no form: asterisks, as for a narrow field.
  char* p = right_align(out, w, mag > 999 ? w + 1 : tl);
  if (p == nullptr) return;
  if (minus) *p++ = '-';
  if (k == 1) {
    // The digits one place on, then the first one moved before the point.
    to_text_fixed(r, p + 1, n_sig);
    p[0] = p[1];
    p[1] = '.';
    p += n_sig + 1;
  } else {
    char tmp[16];
    to_text_fixed(r, tmp, n_sig);
    std::memcpy(p, tmp, std::size_t(lead));
    p += lead;
    *p++ = '.';
    std::memset(p, '0', std::size_t(zeros));
    p += zeros;
    std::memcpy(p, tmp + lead, std::size_t(after));
    p += after;
  }
  put_exponent(p, expo);
}

void e_field_pair(char* out, int w, int d, int k, double a, double b) {
  std::uint64_t ba = std::bit_cast<std::uint64_t>(a);
  std::uint64_t bb = std::bit_cast<std::uint64_t>(b);
  if (k == 1 && d == 6 && !is_zero(ba) && !is_zero(bb)) {
    // Both digit strings first: two independent chains of multiplies that
    // the processor overlaps.
    Seven sa = seven_digits(a);
    Seven sb = seven_digits(b);
    put_seven(out, w, (ba >> 63) != 0, sa);
    put_seven(out + w, w, (bb >> 63) != 0, sb);
    return;
  }
  e_field(out, w, d, k, a);
  e_field(out + w, w, d, k, b);
}


// ---------------------------------------------------------------------------
// The fixed-point, integer and text forms

void f_field(char* out, int w, int d, int k, double v) {
  DecDigits dd = decimal_digits(v);
  int ip = dd.zero ? 0 : dd.x + k;  // integer digits
  if (ip < -d) {
    // Below a tenth of the last place: no sign, no digit.
    char* p = right_align(out, w, 1 + d);
    if (p == nullptr) return;
    *p++ = '.';
    std::memset(p, '0', std::size_t(d));
    return;
  }
  int x0 = dd.x;
  round_digits(dd, ip + d);
  ip += dd.x - x0;  // a carry adds an integer digit
  bool minus = dd.neg && dd.n > 0;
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

void i_field(char* out, int w, std::int32_t v) {
  char tmp[21];
  int tl = to_text_signed(v, tmp);
  char* p = right_align(out, w, tl);
  if (p != nullptr) std::memcpy(p, tmp, std::size_t(tl));
}

void a_field(char* out, int w, const char* s, int len) {
  if (len >= w) {
    if (w > 0) std::memcpy(out, s, std::size_t(w));
    return;
  }
  char* p = blanks_before(out, w, len);
  if (len > 0) std::memcpy(p, s, std::size_t(len));
}

}  // namespace tw
