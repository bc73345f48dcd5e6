/*
 * Works only on text and numbers. out_line and plp_line collect OutScan and PlpScan one line at a
 * time, and bounds_of combines them into Bounds. pattern_of, on_map and label_side place a point
 * against those Bounds. split_byte, split_end, line_text and next_line cut TWOPHMAP.pts into
 * lines, read_line sorts each line into a Kind, and reg_point and reg_skipped format its
 * TWOPHMAP.reg line. All state lives in the caller's structs, so each one must be fed its file in
 * order.
 */
#include "points/points.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tw::points {
namespace {

// pow(0.75, 1.5) and pow(1 - 0.52, 1.5) as the C library gives them here
// (correctly rounded): written out so that no platform's pow can move a
// point across E or G.
constexpr double kPow075 = 0x1.4c8dc2e42398p-1;
constexpr double kPow048 = 0x1.5488f8b8765e3p-2;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// What separates the velocities and the label.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::size_t blank_at(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (is_blank(s[i])) return i;
  return std::string_view::npos;
}

// Equal to a lower-case ASCII word, whatever the case of s.
bool is_word(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Reads a number that number_ok accepted (so it fits kMaxLine), as the
// C library does.
double to_double(std::string_view s) {
  // The caller must pass at most kMaxLine bytes; the added NUL is what lets strtod stop at the end
  // of the view.
  char buf[kMaxLine + 1];
  std::memcpy(buf, s.data(), s.size());
  buf[s.size()] = '\0';
  return std::strtod(buf, nullptr);
}

// A number at the start of s, with what follows; false when none.
bool leading_number(std::string_view s, double* v, std::size_t* used) {
  // At most 63 bytes are copied, so the text is terminated for strtod. used counts any leading
  // blanks strtod skipped: " 1.5 2" gives v = 1.5 and used = 4, leaving " 2" for a second call.
  char buf[64];
  std::size_t n = s.size() < sizeof buf - 1 ? s.size() : sizeof buf - 1;
  std::memcpy(buf, s.data(), n);
  buf[n] = '\0';
  char* end = nullptr;
  *v = std::strtod(buf, &end);
  *used = static_cast<std::size_t>(end - buf);
  return *used > 0;
}

// The factor a/(1-a) is 1/3 for a = 0.25 and 0.52/0.48 for a = 0.52.
double xfrac(const Bounds& b, double pow15, double a, double y) { return (pow15 * b.u0 + y) * (a / (1 - a)); }

}  // namespace

void out_line(OutScan& s, std::string_view line) {
  line = trim(line);
  if (line.empty()) {
    // Two empty lines in a row move to the next block (E 0, G 1, F 2, H 3, J 4). A third empty
    // line does nothing, because only the count reaching exactly 2 advances the block.
    if (++s.blanks == 2) ++s.block;
    return;
  }
  s.blanks = 0;
  double x, y;
  std::size_t used, used2;
  // A line that does not start with a number is ignored, but it has already reset blanks, so it
  // still breaks up a run of empty lines.
  if (!leading_number(line, &x, &used)) return;
  const bool two = leading_number(line.substr(used), &y, &used2);
  switch (s.block) {
    case 0:  // E
      // The first E point sets e_max whatever its value; after that only a larger x replaces it.
      // Block 1 (G) and any later blocks are not gathered.
      s.e_max = s.e_n++ == 0 || x > s.e_max ? x : s.e_max;
      break;
    case 2:  // F
      // F and H need both numbers; bounds_of later averages the U_GS + U_LS sums.
      if (two) s.f_sum += x + y, ++s.f_n;
      break;
    case 3:  // H
      if (two) s.h_sum += x + y, ++s.h_n;
      break;
    case 4:  // J
      s.j_min = s.j_n++ == 0 || x < s.j_min ? x : s.j_min;
      break;
    default:
      break;
  }
}

void plp_line(PlpScan& s, std::string_view line) {
  // Parses "key lo:hi", where the colon must follow lo at once. For example, " set xrange[
  // 1.000E-02: 1.000E+02]" gives lo = 0.01 and hi = 100.
  auto range = [&line](std::string_view key, double* lo, double* hi) {
    std::size_t at = line.find(key);
    if (at == std::string_view::npos) return false;
    std::string_view rest = line.substr(at + key.size());
    std::size_t used;
    if (!leading_number(rest, lo, &used) || used >= rest.size() || rest[used] != ':') return false;
    return leading_number(rest.substr(used + 1), hi, &used);
  };
  if (range("xrange[", &s.xlo, &s.xhi)) s.x = true;
  if (range("yrange[", &s.ylo, &s.yhi)) s.y = true;
  std::size_t at = line.find("larg=");
  if (at != std::string_view::npos) {
    double v;
    std::size_t used;
    // The value is truncated to an int, so "larg=3" gives 3.
    if (leading_number(line.substr(at + 5), &v, &used)) s.larg = static_cast<int>(v);
  }
}

bool bounds_of(const OutScan& out, const PlpScan& plp, Bounds* b) {
  // On false, *b is left untouched.
  if (out.e_n == 0 || out.f_n == 0 || out.h_n == 0 || out.j_n == 0 || !plp.x || !plp.y) return false;
  b->ugse = out.e_max;
  b->umt = out.f_sum / static_cast<double>(out.f_n);
  b->umh = out.h_sum / static_cast<double>(out.h_n);
  b->ugsj = out.j_min;
  // The bubble rise velocity back from the end of E (gas fraction 0.25).
  b->u0 = (4.0 * b->ugse - b->umt) / kPow075;
  b->xlo = plp.xlo;
  b->xhi = plp.xhi;
  b->ylo = plp.ylo;
  b->yhi = plp.yhi;
  b->larg = plp.larg;
  return true;
}

std::string_view pattern_name(int pattern) {
  switch (pattern) {
    // The default covers kAnnular and any other number.
    case kDispersed: return "bulles dispersées";
    case kBubbly: return "bulles";
    case kSlug: return "bouchons";
    case kChurn: return "agité";
    default: return "annulaire";
  }
}

// The order of the tests decides the result. With ugsj = 10 and umt = 1, x = 12 is annular
// whatever y is, while x = 0.2, y = 2 passes the dispersed sum test (2.2 ≥ 1) and is dispersed
// only if x is also left of G.
int pattern_of(const Bounds& b, double x, double y) {
  if (x >= b.ugsj) return kAnnular;
  if (x + y >= b.umt && x < xfrac(b, kPow048, 0.52, y)) return kDispersed;
  // Bubbles are possible only when larg is 3.
  if (b.larg == 3 && x < xfrac(b, kPow075, 0.25, y)) return kBubbly;
  if (x + y < b.umh) return kSlug;
  return kChurn;
}

bool on_map(const Bounds& b, double x, double y) {
  auto between = [](double v, double lo, double hi) {
    // A range written high to low is accepted too.
    return lo <= hi ? v >= lo && v <= hi : v >= hi && v <= lo;
  };
  return between(x, b.xlo, b.xhi) && between(y, b.ylo, b.yhi);
}

int label_side(const Bounds& b, double x) {
  // at is x's place on a logarithmic axis, from 0 to 1. With xlo = 0.01 and xhi = 100, x = 10
  // gives 0.75, so side 2, and x = 1 gives 0.5, so side 1. A non-positive or empty range gives
  // side 1.
  const double at = b.xlo > 0 && b.xhi > 0 && b.xlo != b.xhi
                        ? (std::log(x) - std::log(b.xlo)) / (std::log(b.xhi) - std::log(b.xlo))
                        : 0;
  return at > 0.7 ? 2 : 1;
}

// bom_open starts true, so only the first bytes of the input can be taken as a mark. Replayed
// bytes arrive with bom_open already false, so the recursion stops after one level.
bool split_byte(LineSplitter& s, char c) {
  static constexpr char kBom[] = "\xEF\xBB\xBF";
  if (c == '\0') return false;
  if (c == '\n') {
    if (s.bom_open) {  // a line that held only the start of a mark
      s.bom_open = false;
      // A first line that held only part of the mark keeps those bytes as text.
      for (int i = 0; i < s.bom; ++i) split_byte(s, kBom[i]);
    }
    return true;
  }
  if (s.bom_open) {
    if (c == kBom[s.bom]) {
      // A full three-byte mark is dropped and nothing of it is kept.
      if (++s.bom == 3) s.bom_open = false;
      return false;
    }
    // A byte that breaks the mark puts the matched bytes back as text, ahead of itself.
    s.bom_open = false;
    for (int i = 0; i < s.bom; ++i) split_byte(s, kBom[i]);
  }
  // Leading blanks are never stored. end marks the last non-blank byte, which cuts the trailing
  // blanks and the CR.
  if (s.len == 0 && is_space(c)) return false;
  if (s.len < kMaxLine) {
    s.text[s.len++] = c;
    if (!is_space(c)) s.end = s.len;
  } else if (!is_space(c)) {
    // Blanks past the limit are dropped silently; only a non-blank byte marks the line too long.
    s.too_long = true;
  }
  return false;
}

bool split_end(LineSplitter& s) {
  if (s.bom_open) {
    s.bom_open = false;
    for (int i = 0; i < s.bom; ++i) split_byte(s, "\xEF\xBB\xBF"[i]);
  }
  // A last line without a line end counts only if it kept a byte or overflowed.
  return s.len > 0 || s.too_long;
}

std::string_view line_text(const LineSplitter& s) { return std::string_view(s.text, s.end); }

void next_line(LineSplitter& s) {
  s.len = s.end = 0;
  s.too_long = false;
  ++s.number;
}

// For example, "1.5e-3", ".5" and "5." pass, while ".", "1e", "e5", "+", "inf" and "0x1" fail.
// This limits strtod to plain decimal forms.
bool number_ok(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  std::size_t e = s.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view x = s.substr(e + 1);
    if (!x.empty() && (x[0] == '+' || x[0] == '-')) x.remove_prefix(1);
    if (x.empty() || !all_digits(x)) return false;
    s = s.substr(0, e);
  }
  std::size_t dot = s.find('.');
  if (dot == std::string_view::npos) return !s.empty() && all_digits(s);
  return s.size() > 1 && all_digits(s.substr(0, dot)) && all_digits(s.substr(dot + 1));
}

Line read_line(std::string_view t, bool too_long) {
  Line r;
  if (t.empty() && !too_long) return r;
  if (!t.empty() && t[0] == '#') {
    r.kind = Kind::Comment;
    // An over-long comment is still a comment, not TooLong.
    if (too_long) return r;
    std::string_view d = t.substr(1);
    std::size_t eq = d.find('=');
    // "# labels=on", with a blank after #, is a plain comment. Blanks around the word and the =
    // are allowed.
    if (eq == std::string_view::npos || is_blank(d[0]) || !is_word(trim(d.substr(0, eq)), "labels")) return r;
    std::string_view v = trim(d.substr(eq + 1));
    if (is_word(v, "off")) r.kind = Kind::LabelsOff;
    if (is_word(v, "on")) r.kind = Kind::LabelsOn;
    return r;
  }
  if (too_long) {
    r.kind = Kind::TooLong;
    return r;
  }
  std::size_t p = blank_at(t);
  std::string_view a = t.substr(0, p);
  // Example: "0.1 2.5 test A" gives a = "0.1", b = "2.5" and the label "test A". A single field
  // leaves b empty, so the line is Unreadable.
  std::string_view rest = p == std::string_view::npos ? std::string_view() : trim(t.substr(p));
  p = blank_at(rest);
  std::string_view b = rest.substr(0, p);
  if (!number_ok(a) || !number_ok(b)) {
    r.kind = Kind::Unreadable;
    return r;
  }
  r.ugs = to_double(a);
  r.uls = to_double(b);
  // An overflow such as 1e400 reads as infinity and counts as Unreadable.
  if (!std::isfinite(r.ugs) || !std::isfinite(r.uls)) {
    r.kind = Kind::Unreadable;
  } else if (r.ugs <= 0 || r.uls <= 0) {
    r.kind = Kind::NotPositive;
  } else {
    r.kind = Kind::Point;
    if (p != std::string_view::npos) r.label = trim(rest.substr(p));
  }
  return r;
}

std::size_t utf8_chars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::size_t reg_point(char* out, std::size_t cap, const Bounds& b, double x, double y, std::string_view label) {
  const std::string_view name = pattern_name(pattern_of(b, x, y));
  const bool on = on_map(b, x, y);
  const std::string_view off = on ? "" : ", hors carte";
  // The pattern padded to 29 characters (accents count as one), then two
  // blanks and the label.
  const std::size_t pad = label.empty() ? 0 : 31 - utf8_chars(name) - utf8_chars(off);
  int n = std::snprintf(out, cap, "%14.6E%14.6E  %.*s%.*s%*s%.*s", x, y, static_cast<int>(name.size()),
                        name.data(), static_cast<int>(off.size()), off.data(), static_cast<int>(pad), "",
                        static_cast<int>(label.size()), label.data());
  // Truncated output gives 0 rather than a partial line.
  return n > 0 && static_cast<std::size_t>(n) < cap ? static_cast<std::size_t>(n) : 0;
}

std::size_t skipped_message(char* out, std::size_t cap, unsigned long long line, Kind kind) {
  const char* why = kind == Kind::NotPositive ? "vitesse nulle ou négative, point ignoré"
                    : kind == Kind::TooLong   ? "ligne trop longue, ignorée"
                                              : "ligne illisible, ignorée";
  int n = std::snprintf(out, cap, "TWOPHMAP.pts, ligne %llu : %s", line, why);
  return n > 0 && static_cast<std::size_t>(n) < cap ? static_cast<std::size_t>(n) : 0;
}

std::size_t reg_skipped(char* out, std::size_t cap, unsigned long long line, Kind kind) {
  // Room is needed for "# " and at least the terminating NUL.
  if (cap < 3) return 0;
  out[0] = '#';
  out[1] = ' ';
  std::size_t n = skipped_message(out + 2, cap - 2, line, kind);
  return n == 0 ? 0 : n + 2;
}

}  // namespace tw::points
