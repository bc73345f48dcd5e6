/*
 * Runs the operating-points step. run reads the boundaries back from TWOPHMAP.out and
 * TWOPHMAP.plp, then feeds TWOPHMAP.pts byte by byte through a LineSplitter into take_line. Every
 * non-blank line is written to TWOPHMAP.reg. A point on the map becomes a row of TWOPHMAP.ptd and,
 * if its label holds a quote or a backslash, a set label command in TWOPHMAP.ptg, whose tail
 * carries the counts. Files are written through the buffered Writer globals, and the first kShown
 * points and skipped lines also go to standard error.
 */
#include "points/points_run.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "os/os.h"
#include "points/points.h"

namespace tw::points {
namespace {

constexpr const char* kPts = "TWOPHMAP.pts";
constexpr const char* kReg = "TWOPHMAP.reg";
constexpr const char* kDraw = "TWOPHMAP.ptd";
constexpr const char* kDrawScript = "TWOPHMAP.ptg";
constexpr std::size_t kShown = 10;  // lines of each kind shown on the console
// Room for a kept line of kMaxLine bytes plus the two numbers, the pattern name and padding.
constexpr std::size_t kRegLine = kMaxLine + 128;

// Write errors on standard error are not checked.
void say(std::string_view line) {
  const os::Handle h = os::std_handle(os::Std::Err);
  os::write_all(h, line.data(), line.size(), nullptr);
  os::write_all(h, "\n", 1, nullptr);
}

// A file written through a buffer of our own; a refusal is kept and the
// rest is dropped.
struct Writer {
  os::Handle h = os::kNoHandle;
  bool failed = false;
  std::size_t n = 0;
  char buf[1 << 16];
};

bool create(Writer& w, const char* name) {
  os::Err err = os::Err::None;
  w.h = os::open_through_link(name, &err);
  w.n = 0;
  // A handle that cannot be truncated counts as failed, so nothing is written over an earlier
  // file's contents.
  w.failed = w.h == os::kNoHandle || os::truncate_file(w.h) != os::Err::None;
  return !w.failed;
}

void flush(Writer& w) {
  // After a failure the buffer is still emptied but nothing more is written.
  if (!w.failed && w.n > 0) w.failed = os::write_all(w.h, w.buf, w.n, nullptr) != os::Err::None;
  w.n = 0;
}

void put(Writer& w, std::string_view s) {
  while (!s.empty() && !w.failed) {
    // Flushes when the buffer is full; if that flush fails, the loop stops and the rest of s is
    // dropped.
    if (w.n == sizeof w.buf) flush(w);
    std::size_t k = s.size() < sizeof w.buf - w.n ? s.size() : sizeof w.buf - w.n;
    std::memcpy(w.buf + w.n, s.data(), k);
    w.n += k;
    s.remove_prefix(k);
  }
}

void putf(Writer& w, const char* format, double x, double y) {
  char b[80];
  int n = std::snprintf(b, sizeof b, format, x, y);
  // Two %.17g numbers take at most about 50 bytes, well under 80.
  put(w, std::string_view(b, static_cast<std::size_t>(n)));
}

// True when everything reached the file.
bool finish(Writer& w) {
  flush(w);
  // A failed close counts as a failure. Clearing h stops a second finish from closing the handle
  // again.
  if (w.h != os::kNoHandle && os::close_file(w.h) != os::Err::None) w.failed = true;
  w.h = os::kNoHandle;
  return !w.failed;
}

// Feeds a file's lines (cut at LF, a CR before it dropped, at most line_cap
// bytes kept) to each_line; false when it cannot be read.
char g_read[1 << 16];
// Lines of TWOPHMAP.out and TWOPHMAP.plp keep only their first 256 bytes, and the rest is dropped.
char g_short[256];
template <typename F>
bool each_line(const char* name, F each_line) {
  os::Err err = os::Err::None;
  bool missing = false;
  os::Handle h = os::open_existing(name, os::Access::Read, &err, &missing);
  if (h == os::kNoHandle) return false;
  long long size = 0;
  // A directory counts as unreadable.
  bool ok = os::file_kind(h, &size, &err) != os::FileKind::Directory;
  std::size_t len = 0;
  // read_some returns 0 at the end of the file and a negative count on error.
  for (long got; ok && (got = os::read_some(h, g_read, sizeof g_read, &err)) != 0;) {
    if (got < 0) {
      ok = false;
      break;
    }
    for (long i = 0; i < got; ++i) {
      const char c = g_read[i];
      if (c == '\n') {
        each_line(std::string_view(g_short, len));
        len = 0;
      } else if (len < sizeof g_short) {
        g_short[len++] = c;
      }
    }
  }
  // A last line without an LF is still passed on.
  if (ok && len > 0) each_line(std::string_view(g_short, len));
  os::close_file(h);
  return ok;
}

bool read_bounds(Bounds* b) {
  OutScan out;
  PlpScan plp;
  // TWOPHMAP.plp is read only if TWOPHMAP.out was, and bounds_of runs only after both.
  return each_line("TWOPHMAP.out", [&out](std::string_view l) { out_line(out, l); }) &&
         each_line("TWOPHMAP.plp", [&plp](std::string_view l) { plp_line(plp, l); }) && bounds_of(out, plp, b);
}

// The 64 KiB buffers are globals rather than locals.
Writer g_reg, g_draw, g_script;
LineSplitter g_lines;
char g_line[kRegLine];
char g_shown[kShown][kRegLine];
std::size_t g_shown_len[kShown];

// What the plot script reads besides the points: the labels that the data
// file cannot hold, then the counts.
struct Tally {
  // Indexed by Pattern, 1 to 5; [0] is unused.
  long long on_map[kPatterns + 1] = {};
  // [1] and [2] count labels left in the data file; [3] also numbers the set label commands.
  long long sides[4] = {};  // labels in the data file by side; [3] set one by one
  bool labels = true;
  unsigned long long points = 0, skipped = 0;
  bool any_line = false;
  bool listed = false;  // TWOPHMAP.reg could be made
};

// Gives gnuplot the labels flag, the points per pattern and the label counts, so it must come
// after the last point.
void script_tail(Writer& w, const Tally& t) {
  char b[256];
  int n = std::snprintf(b, sizeof b,
                        "ptslabels = %d\narray ptscount[5] = [%lld, %lld, %lld, %lld, %lld]\n"
                        "array ptssides[3] = [%lld, %lld, %lld]\n",
                        t.labels ? 1 : 0, t.on_map[1], t.on_map[2], t.on_map[3], t.on_map[4], t.on_map[5],
                        t.sides[1], t.sides[2], t.sides[3]);
  put(w, std::string_view(b, static_cast<std::size_t>(n)));
}

constexpr std::string_view kScriptHead =
    "# The operating points of TWOPHMAP.pts for TWOPHMAP.plt, written by\n"
    "# twophmap-points: the labels that hold a quote or a backslash, each set on\n"
    "# its own (anchored as the macros ptsleft and ptsright say), then the\n"
    "# counts. The points on the map are in TWOPHMAP.ptd.\n";
constexpr std::string_view kDrawHead = "# U_GS U_LS pattern side label (side 0: none, or set in TWOPHMAP.ptg)\n";

// A point on the map: its row of TWOPHMAP.ptd, its label.
void draw_point(Tally& t, const Bounds& b, const Line& l) {
  const int pattern = pattern_of(b, l.ugs, l.uls);
  ++t.on_map[pattern];
  int side = l.label.empty() ? 0 : label_side(b, l.ugs);
  // The data file's strings stand in double quotes, where gnuplot's
  // versions differ on backslashes: such labels are set one by one.
  const bool alone = side > 0 && l.label.find_first_of("\"\\") != std::string_view::npos;
  char b2[64];
  putf(g_draw, "%.17g %.17g", l.ugs, l.uls);
  // A label set on its own gets side 0 and an empty string here, so gnuplot does not draw it a
  // second time.
  int n = std::snprintf(b2, sizeof b2, " %d %d \"", pattern, alone ? 0 : side);
  put(g_draw, std::string_view(b2, static_cast<std::size_t>(n)));
  if (!alone) put(g_draw, l.label);
  put(g_draw, "\"\n");
  if (side == 0) return;
  if (!alone) {
    ++t.sides[side];
    return;
  }
  // In single quotes only a quote is special, written twice.
  n = std::snprintf(b2, sizeof b2, "set label %lld '", 100 + ++t.sides[3]);
  put(g_script, std::string_view(b2, static_cast<std::size_t>(n)));
  for (std::string_view rest = l.label; !rest.empty();) {
    std::size_t q = rest.find('\'');
    put(g_script, rest.substr(0, q));
    if (q == std::string_view::npos) break;
    put(g_script, "''");
    rest.remove_prefix(q + 1);
  }
  putf(g_script, "' at %.17g, %.17g", l.ugs, l.uls);
  // Side 1 uses the ptsleft macro and side 2 the ptsright macro.
  put(g_script, side == 1 ? " @ptsleft\n" : " @ptsright\n");
}

void take_line(Tally& t, const Bounds& b, std::string_view text, bool too_long, unsigned long long number) {
  const Line l = read_line(text, too_long);
  // Blank lines never create TWOPHMAP.reg.
  if (l.kind == Kind::Blank) return;
  if (!t.any_line) {
    t.any_line = true;
    // TWOPHMAP.reg is created at the first non-blank line, even if that line is only a comment.
    t.listed = create(g_reg, kReg);
    if (!t.listed) say("TWOPHMAP.reg : écriture impossible, la liste des points n'est pas écrite");
  }
  std::size_t n = 0;
  switch (l.kind) {
    case Kind::LabelsOn:
    case Kind::LabelsOff:
      t.labels = l.kind == Kind::LabelsOn;
      // The last #labels line wins, because script_tail writes the flag once at the end.
      // Directives and comments are not listed in TWOPHMAP.reg.
      return;
    case Kind::Comment:
    case Kind::Blank:
      return;
    case Kind::Point:
      n = reg_point(g_line, sizeof g_line, b, l.ugs, l.uls, l.label);
      if (t.points < kShown) {
        // Only the first kShown points are kept for the console.
        std::memcpy(g_shown[t.points], g_line, n);
        g_shown_len[t.points] = n;
      }
      ++t.points;
      // A point off the map is listed in TWOPHMAP.reg but not drawn.
      if (on_map(b, l.ugs, l.uls)) draw_point(t, b, l);
      break;
    default:
      n = reg_skipped(g_line, sizeof g_line, number, l.kind);
      // The console gets the message without its "# ", for the first kShown skipped lines only.
      if (++t.skipped <= kShown && n > 2) say(std::string_view(g_line + 2, n - 2));
      break;
  }
  // When TWOPHMAP.reg could not be made, its Writer is marked failed and these puts write nothing.
  put(g_reg, std::string_view(g_line, n));
  put(g_reg, "\n");
}

// No points file: an earlier run's drawing instructions are emptied, so
// that gnuplot run by hand draws no points that are gone.
int no_points() {
  os::Err err = os::Err::None;
  bool missing = false;
  os::Handle h = os::open_existing(kDrawScript, os::Access::Read, &err, &missing);
  if (h == os::kNoHandle) return 0;
  os::close_file(h);
  Tally none;
  bool ok = create(g_script, kDrawScript);
  put(g_script, kScriptHead);
  script_tail(g_script, none);
  ok = finish(g_script) && ok;
  // Any failure in either file makes the result 1.
  ok = create(g_draw, kDraw) && finish(g_draw) && ok;
  if (!ok) say("TWOPHMAP.ptg : écriture impossible");
  return ok ? 0 : 1;
}

}  // namespace

int run() {
  os::Err err = os::Err::None;
  bool missing = false;
  os::Handle pts = os::open_existing(kPts, os::Access::Read, &err, &missing);
  // A missing file is treated differently from one that cannot be read.
  if (pts == os::kNoHandle && missing) return no_points();
  long long size = 0;
  if (pts == os::kNoHandle || os::file_kind(pts, &size, &err) == os::FileKind::Directory) {
    if (pts != os::kNoHandle) os::close_file(pts);
    say("TWOPHMAP.pts : lecture impossible, les points ne sont pas tracés");
    return 1;
  }
  Bounds b;
  // The boundaries are read before any output is created, so a failure here leaves earlier
  // TWOPHMAP.ptd and TWOPHMAP.ptg as they were.
  if (!read_bounds(&b)) {
    os::close_file(pts);
    say("TWOPHMAP.pts : TWOPHMAP.out ou TWOPHMAP.plp illisible, les points ne sont pas tracés");
    return 1;
  }
  bool drawn = create(g_draw, kDraw);
  // Both files are created even if the first fails; drawn stays true only if both succeeded.
  drawn = create(g_script, kDrawScript) && drawn;
  put(g_draw, kDrawHead);
  put(g_script, kScriptHead);

  Tally t;
  bool read_ok = true;
  for (long got; (got = os::read_some(pts, g_read, sizeof g_read, &err)) != 0;) {
    if (got < 0) {
      read_ok = false;
      break;
    }
    for (long i = 0; i < got; ++i) {
      if (split_byte(g_lines, g_read[i])) {
        take_line(t, b, line_text(g_lines), g_lines.too_long, g_lines.number);
        // next_line must come after take_line, because line_text points into the splitter's own
        // buffer.
        next_line(g_lines);
      }
    }
  }
  os::close_file(pts);
  // A last line without a line end is taken here.
  if (split_end(g_lines)) take_line(t, b, line_text(g_lines), g_lines.too_long, g_lines.number);

  // Warns only if TWOPHMAP.reg was created and later failed; a failed creation was already
  // reported.
  if (t.any_line && !finish(g_reg) && t.listed) say("TWOPHMAP.reg : écriture impossible, la liste des points est incomplète");
  if (!read_ok) say("TWOPHMAP.pts : lecture interrompue, les points lus jusque-là seuls sont pris");
  // The console gets the first lines and the counts; TWOPHMAP.reg has all.
  char b2[160];
  // The total is printed only when the console showed fewer skipped lines than there were.
  if (t.skipped > kShown) {
    std::snprintf(b2, sizeof b2, "TWOPHMAP.pts : %llu lignes ignorées en tout, toutes notées dans TWOPHMAP.reg",
                  t.skipped);
    say(b2);
  }
  if (t.points > 0) {
    std::snprintf(b2, sizeof b2, "Points de fonctionnement (TWOPHMAP.reg) : %llu", t.points);
    say(b2);
    for (std::size_t k = 0; k < kShown && k < t.points; ++k) say(std::string_view(g_shown[k], g_shown_len[k]));
    if (t.points > kShown) {
      std::snprintf(b2, sizeof b2, "... et %llu autres, tous dans TWOPHMAP.reg", t.points - kShown);
      say(b2);
    }
  }
  // The tail is written last, so it holds the final counts.
  script_tail(g_script, t);
  drawn = finish(g_draw) && drawn;
  drawn = finish(g_script) && drawn;
  // Returns 1 if either drawing file failed.
  if (!drawn) {
    say("TWOPHMAP.ptg : écriture impossible, les points ne sont pas tracés");
    return 1;
  }
  return 0;
}

}  // namespace tw::points
