// Operating points on the map: the rules that give a point its flow
// pattern, from the boundaries taken back from TWOPHMAP.out and
// TWOPHMAP.plp, and the reading of the lines of TWOPHMAP.pts. No file and
// no system call here: points_run.cpp feeds these from the files.
#pragma once

#include <cstddef>
#include <string_view>

namespace tw::points {

// The boundaries of the map: U_GS at the end of E, U_MT (mean U_GS + U_LS
// along F), U_0 (back from the end of E), U_GSJ (least U_GS of J), U_MH
// (mean U_GS + U_LS along H), the plot ranges and larg.
struct Bounds {
  double ugse = 0, umt = 0, u0 = 0, ugsj = 0, umh = 0;
  double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
  int larg = 1;
};

// TWOPHMAP.out taken line by line (line ends cut off): the blocks E, G, F,
// H, J, two empty lines apart; a line that is not two numbers counts for
// nothing, as for gnuplot's data reader.
struct OutScan {
  int block = 0, blanks = 0;
  double e_max = 0, f_sum = 0, h_sum = 0, j_min = 0;
  long long e_n = 0, f_n = 0, h_n = 0, j_n = 0;
};
void out_line(OutScan& s, std::string_view line);

// TWOPHMAP.plp likewise: the two ranges and larg.
struct PlpScan {
  bool x = false, y = false;
  double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
  int larg = 1;
};
void plp_line(PlpScan& s, std::string_view line);

// The boundaries; false when a block or a range is missing.
bool bounds_of(const OutScan& out, const PlpScan& plp, Bounds* b);

// Patterns by number, in the order of the legend.
enum Pattern { kDispersed = 1, kBubbly, kSlug, kChurn, kAnnular };
inline constexpr int kPatterns = 5;
std::string_view pattern_name(int pattern);

// The first rule that holds wins: annular right of J, dispersed bubbles
// above F and left of G, bubbles left of E in a wide tube, slugs left of
// H, churn otherwise.
int pattern_of(const Bounds& b, double ugs, double uls);
// Within the plot ranges, edges included.
bool on_map(const Bounds& b, double ugs, double uls);
// Where a label goes: 1 right of its point, 2 left of it (in the right
// part of the map).
int label_side(const Bounds& b, double ugs);

// Lines of TWOPHMAP.pts, byte by byte: NUL bytes dropped, a byte-order mark
// at the start dropped, the blanks at both ends of a line (and its CR) cut.
// A line keeps at most kMaxLine bytes of its text; a longer one is marked.
inline constexpr std::size_t kMaxLine = 4096;
struct LineSplitter {
  char text[kMaxLine];
  std::size_t len = 0, end = 0;  // bytes kept; end of the last non-blank one
  bool too_long = false;
  unsigned long long number = 1;  // of the line being read
  int bom = 0;                    // bytes of a byte-order mark seen (line 1)
  bool bom_open = true;
};
// Adds a byte; true when it ended a line, which line_text() then gives
// until the next call.
bool split_byte(LineSplitter& s, char c);
// At the end of the input: true when a last line had no line end.
bool split_end(LineSplitter& s);
std::string_view line_text(const LineSplitter& s);
// Forgets the line given, ready for the next.
void next_line(LineSplitter& s);

// What a line is.
enum class Kind {
  Blank,        // nothing but blanks
  Comment,      // starts with #
  LabelsOn,     // "#labels=on", any case, blanks around =
  LabelsOff,    // "#labels=off"
  Point,        // two velocities above zero, and a label (maybe empty)
  Unreadable,   // not two numbers, or one too large for a double
  NotPositive,  // a velocity zero or below
  TooLong,      // over kMaxLine bytes
};
struct Line {
  Kind kind = Kind::Blank;
  double ugs = 0, uls = 0;
  std::string_view label;
};
// too_long: the line did not fit (its text is only the start of it).
Line read_line(std::string_view text, bool too_long);

// A velocity as written: an optional sign, digits with an optional
// fraction (at least one digit), an optional exponent.
bool number_ok(std::string_view s);

// Characters of UTF-8 text (bytes that do not continue a character).
std::size_t utf8_chars(std::string_view s);

// A line of TWOPHMAP.reg, without its line end, into out (cap bytes);
// its length, or 0 when it does not fit.
std::size_t reg_point(char* out, std::size_t cap, const Bounds& b, double ugs, double uls,
                      std::string_view label);
std::size_t reg_skipped(char* out, std::size_t cap, unsigned long long line, Kind kind);
// The message of a line left out (a reg line without its "# ").
std::size_t skipped_message(char* out, std::size_t cap, unsigned long long line, Kind kind);

}  // namespace tw::points
