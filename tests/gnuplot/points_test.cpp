// Operating points on the map, with the real gnuplot: TWOPHMAP.pts is read
// by the plot script, each point gets the flow pattern of the rule below,
// computed here again from the program's own files, and the list lands in
// TWOPHMAP.reg.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gnuplot/picture.h"
#include "tests/support.h"

namespace {

const std::string kSource = TWOPHMAP_SOURCE_DIR;
const std::string kScript = kSource + "/gnuplot/TWOPHMAP.plt";

#define REQUIRE_GNUPLOT() TW_REQUIRE_GNUPLOT("operating points not checked")

// A whole run as a user makes it: the plot script in the working directory,
// the launcher on PATH, no display; in the C locale, which the launcher must
// mend for the UTF-8 script.
twt::RunResult run_map(const twt::TempDir& dir, const std::string& input) {
  dir.write("TWOPHMAP.plt", twt::read_file(kScript));
  const char* path = std::getenv("PATH");
  twt::RunOptions o;
  o.dir = dir.path;
  o.input = input;
  o.env = {{"PATH", kSource + "/gnuplot:" + TWOPHMAP_POINTS_DIR + ":" + (path ? path : "/usr/bin:/bin")},
           {"LC_ALL", "C"}};
  o.unset_env = {"COMSPEC", "DISPLAY", "WAYLAND_DISPLAY", "TWOPHMAP_WINDOW"};
  return twt::run(o);
}

std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> out;
  std::istringstream in(bytes);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

using twp::Bounds;
using twp::pattern;
using twp::xfrac;

Bounds bounds_of(const twt::TempDir& dir) {
  const Bounds b = twp::bounds_of(dir.read("TWOPHMAP.out"), dir.read("TWOPHMAP.plp"));
  EXPECT_TRUE(b.ok) << "TWOPHMAP.out does not hold five blocks";
  return b;
}

// A label in the right part of the map (beyond 70 % of its width) stands
// left of its point, anchored at its end.
bool label_on_left(const Bounds& b, double x) { return std::log(x / b.xlo) / std::log(b.xhi / b.xlo) > 0.7; }

std::size_t chars(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

struct Point {
  double x, y;
  std::string label;
};

std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The line of TWOPHMAP.reg that the point must get.
std::string reg_line(const Bounds& b, const Point& p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%14.6E%14.6E  ", p.x, p.y);
  bool on = p.x >= b.xlo && p.x <= b.xhi && p.y >= b.ylo && p.y <= b.yhi;
  std::string col = pattern(b, p.x, p.y) + (on ? "" : ", hors carte");
  std::string line = buf + col;
  if (!p.label.empty()) line += std::string(31 - chars(col), ' ') + p.label;
  return line;
}

const char kDrawn[] = "TWOPHMAP.png : carte tracée";
const char kSvgLine[] = "TWOPHMAP.svg : la même carte, en dessin vectoriel\n";

// The marker colour of each pattern.
std::string marker_colour(const std::string& pattern) {
  if (pattern == "bulles dispersées") return "#17becf";
  if (pattern == "bulles") return "#8c564b";
  if (pattern == "bouchons") return "#e377c2";
  if (pattern == "agité") return "#000000";
  return "#bcbd22";  // annulaire
}

bool on_map(const Bounds& b, const Point& p) {
  return p.x >= b.xlo && p.x <= b.xhi && p.y >= b.ylo && p.y <= b.yhi;
}

// The SVG shows each point on the map as a marker of its pattern's colour
// within a pixel of its place, its label beside it (right of the marker,
// left of it in the right part of the map) unless labels are off, each
// pattern of those points in the legend with its colour, and nothing for
// the points off the map.
void expect_points_drawn(const twt::TempDir& dir, const Bounds& b, const std::vector<Point>& ps,
                         bool labels = true) {
  const twp::Svg svg = twp::parse_svg(dir.read("TWOPHMAP.svg"));
  std::vector<twp::Marker> markers;
  for (const auto& g : svg.groups) {
    if (g.title.rfind("gnuplot_plot_", 0) == 0)  // untitled: the markers
      markers.insert(markers.end(), g.markers.begin(), g.markers.end());
  }
  const std::vector<twp::Text>& texts = svg.texts;
  std::size_t drawn = 0, labelled = 0;
  std::vector<std::string> patterns;
  for (const auto& p : ps) {
    if (!on_map(b, p)) continue;
    ++drawn;
    const std::string pat = pattern(b, p.x, p.y);
    patterns.push_back(pat);
    const double x = svg.px(p.x), y = svg.py(p.y);
    bool found = false;
    for (const auto& m : markers)
      found = found || (std::fabs(m.x - x) <= 1 && std::fabs(m.y - y) <= 1 && m.colour == twp::svg_rgb(marker_colour(pat)));
    EXPECT_TRUE(found) << "no " << pat << " marker at (" << x << ", " << y << ") for " << p.x << " " << p.y;
    if (p.label.empty() || !labels) continue;
    ++labelled;
    found = false;
    for (const auto& t : texts) {
      const double dx = t.x - x;
      const bool beside = label_on_left(b, p.x) ? t.anchor == "end" && dx < -2 && dx > -15
                                                : t.anchor == "start" && dx > 2 && dx < 15;
      found = found || (t.text == p.label && beside && std::fabs(t.y - y) <= 6);
    }
    EXPECT_TRUE(found) << "label " << p.label << " not beside its marker, "
                       << (label_on_left(b, p.x) ? "anchored at its end" : "anchored at its start");
  }
  EXPECT_EQ(markers.size(), drawn) << "markers for points off the map, or missing";
  std::size_t label_texts = 0;
  for (const auto& t : texts) {
    for (const auto& p : ps) {
      if (!p.label.empty() && t.text == p.label) {
        ++label_texts;
        break;
      }
    }
  }
  EXPECT_EQ(label_texts, labelled);
  for (const char* pat : {"bulles dispersées", "bulles", "bouchons", "agité", "annulaire"}) {
    const twp::Group* g = svg.group(pat, true);
    bool used = false;
    for (const auto& q : patterns) used = used || q == pat;
    EXPECT_EQ(g != nullptr, used) << "legend entry " << pat;
    if (g != nullptr && used) {
      ASSERT_FALSE(g->markers.empty()) << pat;
      EXPECT_EQ(g->markers[0].colour, twp::svg_rgb(marker_colour(pat))) << pat;
    }
  }
}

// Points around every line of the map, on each line exactly, outside the
// ranges on all four sides and on their edges, which are still on the map.
// A point is built on a line so that the script's arithmetic lands on it
// exactly, as this test's does.
std::vector<Point> probe_points(const Bounds& b) {
  std::vector<Point> p = {
      {0.1, 0.01, "bas gauche"},       {0.5, 0.5, "milieu"},
      {0.3, 3, "haut gauche"},         {3, 0.05, "centre droit"},
      {50, 1, "droite"},               {0.05, 0.2, "gauche"},
      {0.001, 0.1, "trop à gauche"},   {500, 0.1, "trop à droite"},
      {1, 1e-4, "trop bas"},           {1, 50, "trop haut"},
      {b.xhi, 1, "au bord droit"},     {b.xlo, b.ylo, "au coin"},
  };
  p.push_back({b.ugsj, 1.0, "sur J"});
  double x = 0.1, y = b.umt - x;
  for (int i = 0; i < 100 && x + y != b.umt; ++i) x += 0.01, y = b.umt - x;
  p.push_back({x, y, "sur F"});
  p.push_back({xfrac(b, 0.52, 5.0), 5.0, "sur G"});
  y = 0.01, x = b.umh - y;
  for (int i = 0; i < 100 && x + y != b.umh; ++i) y += 0.001, x = b.umh - y;
  p.push_back({x, y, "sur H"});
  p.push_back({xfrac(b, 0.25, 0.01), 0.01, "sur E"});
  return p;
}

std::string pts_text(const std::vector<Point>& ps) {
  std::string s;
  for (const auto& p : ps) s += num(p.x) + " " + num(p.y) + " " + p.label + "\n";
  return s;
}

TEST(Points, PatternsFollowTheRuleOnBothMaps) {
  REQUIRE_GNUPLOT();
  struct Case {
    const char* name;
    const char* input;
    int larg;
  } cases[] = {{"narrow tube", "0,0\n0,0\n", 1}, {"wide tube", "6,40\n0,0\n0,0\n", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The boundaries first, from a run without points.
    twt::TempDir first;
    ASSERT_EQ(run_map(first, c.input).status, 0);
    Bounds b = bounds_of(first);
    ASSERT_EQ(b.larg, c.larg);
    std::vector<Point> ps = probe_points(b);

    twt::TempDir dir;
    const std::string text = pts_text(ps);
    dir.write("TWOPHMAP.pts", text);
    auto r = run_map(dir, c.input);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(kDrawn), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("TWOPHMAP.pts"), text) << "the points file was changed";
    ASSERT_TRUE(dir.exists("TWOPHMAP.reg"));
    auto reg = lines_of(dir.read("TWOPHMAP.reg"));
    ASSERT_EQ(reg.size(), ps.size()) << dir.read("TWOPHMAP.reg");
    for (std::size_t i = 0; i < ps.size(); ++i) EXPECT_EQ(reg[i], reg_line(b, ps[i])) << "point " << ps[i].label;
    // The console: the count and the first ten.
    std::string console = "Points de fonctionnement (TWOPHMAP.reg) : " + std::to_string(ps.size()) + "\n";
    for (std::size_t i = 0; i < 10; ++i) console += reg[i] + "\n";
    console += "... et " + std::to_string(ps.size() - 10) + " autres, tous dans TWOPHMAP.reg\n";
    EXPECT_EQ(r.err, console + kDrawn + " (larg=" + std::to_string(c.larg) + ")\n" + kSvgLine);
    expect_points_drawn(dir, b, ps);
    // The first rule that holds wins, so a point on a line takes the
    // pattern its inequality gives.
    const std::vector<std::pair<std::string, std::string>> on_lines = {
        {"sur J", "annulaire"}, {"sur F", "bulles dispersées"}, {"sur G", "agité"},
        {"sur H", "agité"}, {"sur E", "bouchons"}};
    for (const auto& [label, want] : on_lines) {
      for (std::size_t i = 0; i < ps.size(); ++i) {
        if (ps[i].label == label) {
          EXPECT_NE(reg[i].find("  " + want + " "), std::string::npos) << reg[i];
        }
      }
    }
    for (std::size_t i = 0; i < ps.size(); ++i) {
      bool out = ps[i].label.rfind("trop ", 0) == 0;
      EXPECT_EQ(reg[i].find(", hors carte") != std::string::npos, out) << reg[i];
    }
    // Every pattern of the map is reached.
    for (const char* want : {"annulaire", "bulles dispersées", "bouchons", "agité"})
      EXPECT_NE(dir.read("TWOPHMAP.reg").find(want), std::string::npos) << want;
    if (c.larg == 3) {
      EXPECT_NE(dir.read("TWOPHMAP.reg").find("  bulles  "), std::string::npos);
    }
  }
}

TEST(Points, LinesAreReadAsWritten) {
  REQUIRE_GNUPLOT();
  twt::TempDir dir;
  // A byte-order mark, CR LF and LF endings, comments, blank lines, labels
  // with accents, inner blanks, tabs and characters that gnuplot would
  // otherwise take as markup or quotes, NUL bytes; no line end at the end.
  dir.write("TWOPHMAP.pts",
            "\xEF\xBB\xBF# points d'essai\r\n"
            "0.1 0.01\r\n"
            "\r\n"
            "   \t\n"
            "  0.5\t0.5   Pompe  n° 2 — été \t \n"
            "# 1 1 commentaire\n"
            "1,5 0.1 virgule décimale\n"
            "0.5\n"
            "0.5 0.2x suffixe\n"
            "abc 1\n"
            "1e999 1 trop grand\n"
            "0 1 zéro\n"
            "0.5 -1 négatif\n"
            "3e-1 3E+0 a_b^c{d} \"cité\" @x #3\n"
            "010 0.1 pas octal\n"
            "0.2 0.2 x<y & z^2 @a_b\n"
            + std::string("0.4 0.4 a\0b\n\0\n", 13) +
            "0.6 0.6 après NUL");
  auto r = run_map(dir, "0,0\n0,0\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find(kDrawn), std::string::npos) << r.err;
  Bounds b = bounds_of(dir);
  std::vector<std::pair<int, Point>> kept = {
      {2, {0.1, 0.01, ""}},
      {5, {0.5, 0.5, "Pompe  n° 2 — été"}},
      {14, {0.3, 3, "a_b^c{d} \"cité\" @x #3"}},
      {15, {10, 0.1, "pas octal"}},
      {16, {0.2, 0.2, "x<y & z^2 @a_b"}},
      {17, {0.4, 0.4, "ab"}},  // NUL bytes are dropped
      {19, {0.6, 0.6, "après NUL"}},
  };
  std::vector<std::pair<int, const char*>> skipped = {
      {7, "ligne illisible, ignorée"},         {8, "ligne illisible, ignorée"},
      {9, "ligne illisible, ignorée"},         {10, "ligne illisible, ignorée"},
      {11, "ligne illisible, ignorée"},        {12, "vitesse nulle ou négative, point ignoré"},
      {13, "vitesse nulle ou négative, point ignoré"},
  };
  std::vector<std::string> want;
  std::size_t s = 0, k = 0;
  for (int line = 1; line <= 19; ++line) {
    if (s < skipped.size() && skipped[s].first == line) {
      std::string msg = "TWOPHMAP.pts, ligne " + std::to_string(line) + " : " + skipped[s++].second;
      EXPECT_NE(r.err.find(msg + "\n"), std::string::npos) << msg << "\n" << r.err;
      want.push_back("# " + msg);
    } else if (k < kept.size() && kept[k].first == line) {
      want.push_back(reg_line(b, kept[k++].second));
    }
  }
  EXPECT_EQ(lines_of(dir.read("TWOPHMAP.reg")), want);
  EXPECT_NE(r.err.find("Points de fonctionnement (TWOPHMAP.reg) : 7\n"), std::string::npos);
  std::vector<Point> drawn;
  for (const auto& k : kept) drawn.push_back(k.second);
  expect_points_drawn(dir, b, drawn);
}

// Every form of a number, as a gas velocity and as a liquid one: read with
// its value, or refused with the line's message.
TEST(Points, NumberForms) {
  REQUIRE_GNUPLOT();
  enum Verdict { kRead, kNotPositive, kUnreadable };
  struct Form {
    const char* text;
    Verdict verdict;
    double value;
  } forms[] = {
      {"0.5", kRead, 0.5},         {".5", kRead, 0.5},           {"5.", kRead, 5},
      {"+0.5", kRead, 0.5},        {"-0.5", kNotPositive, 0},    {"1.5e-3", kRead, 1.5e-3},
      {"1.5E-3", kRead, 1.5e-3},   {"2.5e+1", kRead, 25},        {"1e5", kRead, 1e5},
      {"1E+05", kRead, 1e5},       {"3e0", kRead, 3},            {".5e1", kRead, 5},
      {"5.e-1", kRead, 0.5},       {"-.5E-1", kNotPositive, 0},  {"010", kRead, 10},
      {"0010.50", kRead, 10.5},    {"1e-999", kNotPositive, 0},  {"0", kNotPositive, 0},
      {"-0", kNotPositive, 0},     {"1,5", kUnreadable, 0},      {"inf", kUnreadable, 0},
      {"nan", kUnreadable, 0},     {"Inf", kUnreadable, 0},      {"NaN", kUnreadable, 0},
      {"infinity", kUnreadable, 0}, {"1e999", kUnreadable, 0},   {"-1e999", kUnreadable, 0},
      {"1e", kUnreadable, 0},      {"1e+", kUnreadable, 0},      {"e5", kUnreadable, 0},
      {".", kUnreadable, 0},       {"+", kUnreadable, 0},        {"-", kUnreadable, 0},
      {"+-1", kUnreadable, 0},     {"1.5.2", kUnreadable, 0},    {"1..5", kUnreadable, 0},
      {"0x10", kUnreadable, 0},    {"1e5.5", kUnreadable, 0},    {"1d5", kUnreadable, 0},
      {"1_000", kUnreadable, 0},   {"½", kUnreadable, 0},        {".e1", kUnreadable, 0},
      {"5e-", kUnreadable, 0},     {"1e+-5", kUnreadable, 0},    {"١", kUnreadable, 0},
  };
  twt::TempDir first;
  ASSERT_EQ(run_map(first, "0,0\n0,0\n").status, 0);
  const Bounds b = bounds_of(first);
  // One line with the form as U_GS, one with it as U_LS.
  std::string text;
  std::vector<std::string> want;
  int line = 0;
  for (const auto& f : forms) {
    for (int as_liquid = 0; as_liquid < 2; ++as_liquid) {
      const std::string label = std::string("L") + std::to_string(++line);
      text += as_liquid ? "0.5 " + std::string(f.text) + " " + label + "\n"
                        : std::string(f.text) + " 0.5 " + label + "\n";
      const std::string at = "# TWOPHMAP.pts, ligne " + std::to_string(line) + " : ";
      if (f.verdict == kUnreadable) {
        want.push_back(at + "ligne illisible, ignorée");
      } else if (f.verdict == kNotPositive) {
        want.push_back(at + "vitesse nulle ou négative, point ignoré");
      } else {
        const Point p = as_liquid ? Point{0.5, f.value, label} : Point{f.value, 0.5, label};
        want.push_back(reg_line(b, p));
      }
    }
  }
  twt::TempDir dir;
  dir.write("TWOPHMAP.pts", text);
  auto r = run_map(dir, "0,0\n0,0\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find(kSvgLine), std::string::npos) << r.err;
  const auto reg = lines_of(dir.read("TWOPHMAP.reg"));
  ASSERT_EQ(reg.size(), want.size()) << dir.read("TWOPHMAP.reg");
  for (std::size_t i = 0; i < reg.size(); ++i)
    EXPECT_EQ(reg[i], want[i]) << "form " << forms[i / 2].text << (i % 2 ? " as U_LS" : " as U_GS");
}

// A line "#labels=off" (any case, blanks around "=") leaves the labels out
// and keeps the markers; the last such line wins; any other comment is a
// comment.
TEST(Points, LabelsLine) {
  REQUIRE_GNUPLOT();
  twt::TempDir first;
  ASSERT_EQ(run_map(first, "0,0\n0,0\n").status, 0);
  const Bounds b = bounds_of(first);
  const std::vector<Point> ps = {
      {0.5, 0.5, "Pompe 2"}, {50, 1, "droite"}, {0.1, 0.01, ""}, {30, 5, "dit \"à droite\""}, {0.05, 5, "l'\"x\" d'ici"}};
  struct Case {
    const char* lines;
    bool labels;
  } cases[] = {
      {"", true},
      {"#labels=off\n", false},
      {"  #LABELS = Off \t\n", false},
      {"#Labels\t=\toff\r\n", false},
      {"#labels=off\n#labels=on\n", true},
      {"#labels=on\n#labels=OFF\n", false},
      {"# labels=off\n", true},
      {"#labels=offf\n", true},
      {"#labels off\n", true},
      {"#étiquettes=off\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    twt::TempDir dir;
    std::string text = c.lines;
    for (const auto& p : ps) text += num(p.x) + " " + num(p.y) + " " + p.label + "\n";
    dir.write("TWOPHMAP.pts", text);
    auto r = run_map(dir, "0,0\n0,0\n");
    EXPECT_EQ(r.status, 0);
    // The list is the same either way.
    std::vector<std::string> want;
    for (const auto& p : ps) want.push_back(reg_line(b, p));
    EXPECT_EQ(lines_of(dir.read("TWOPHMAP.reg")), want);
    expect_points_drawn(dir, b, ps, c.labels);
  }
}

// Thousands of points: all listed in TWOPHMAP.reg and drawn; the console
// shows the first ten of the points and of the lines left out, and counts.
TEST(Points, ThousandsOfPoints) {
  REQUIRE_GNUPLOT();
  twt::TempDir first;
  ASSERT_EQ(run_map(first, "0,0\n0,0\n").status, 0);
  const Bounds b = bounds_of(first);
  std::vector<Point> ps;
  std::string text = "# essai\n";
  std::vector<std::string> want, bad;
  unsigned seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFF; };
  for (int i = 0; i < 3000; ++i) {
    const int line = static_cast<int>(ps.size() + bad.size()) + 2;
    if (i % 200 == 7) {
      text += "1,5 0.1 virgule\n";
      bad.push_back("TWOPHMAP.pts, ligne " + std::to_string(line) + " : ligne illisible, ignorée");
      want.push_back("# " + bad.back());
      continue;
    }
    // Over the whole map and a little beyond it.
    const double x = 0.01 * std::pow(10.0, 4.6 * next() / 65535.0);
    const double y = 0.001 * std::pow(10.0, 4.6 * next() / 65535.0);
    ps.push_back({x, y, i % 10 == 0 ? "P" + std::to_string(i) : ""});
    text += num(x) + " " + num(y) + " " + ps.back().label + "\n";
    want.push_back(reg_line(b, ps.back()));
  }
  twt::TempDir dir;
  dir.write("TWOPHMAP.pts", text);
  auto r = run_map(dir, "0,0\n0,0\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(lines_of(dir.read("TWOPHMAP.reg")), want);
  std::string console;
  for (std::size_t i = 0; i < 10; ++i) console += bad[i] + "\n";
  console += "TWOPHMAP.pts : " + std::to_string(bad.size()) +
             " lignes ignorées en tout, toutes notées dans TWOPHMAP.reg\n";
  console += "Points de fonctionnement (TWOPHMAP.reg) : " + std::to_string(ps.size()) + "\n";
  for (std::size_t i = 0; i < 10; ++i) console += reg_line(b, ps[i]) + "\n";
  console += "... et " + std::to_string(ps.size() - 10) + " autres, tous dans TWOPHMAP.reg\n";
  EXPECT_EQ(r.err, console + kDrawn + " (larg=1)\n" + kSvgLine);
  expect_points_drawn(dir, b, ps);
}

// Without points, or with none on the map, the picture is the plain map and
// nothing is said about points.
TEST(Points, NoPointsDrawTheMapAsBefore) {
  REQUIRE_GNUPLOT();
  twt::TempDir none, empty, outside, inside;
  empty.write("TWOPHMAP.pts", "");
  outside.write("TWOPHMAP.pts", "500 1 loin\n0.001 0.1\n");
  inside.write("TWOPHMAP.pts", "0.5 0.5 dedans\n");
  for (const auto* d : {&none, &empty, &outside, &inside})
    ASSERT_EQ(run_map(*d, "0,0\n0,0\n").status, 0);
  const std::string plain = none.read("TWOPHMAP.png");
  ASSERT_GT(plain.size(), 10000u);
  EXPECT_EQ(empty.read("TWOPHMAP.png"), plain);
  EXPECT_EQ(outside.read("TWOPHMAP.png"), plain);
  EXPECT_NE(inside.read("TWOPHMAP.png"), plain);
  for (const auto* d : {&none, &empty}) {
    auto r = run_map(*d, "0,0\n0,0\n");
    EXPECT_EQ(r.err, std::string(kDrawn) + " (larg=1)\n" + kSvgLine);
    EXPECT_FALSE(d->exists("TWOPHMAP.reg"));
  }
  // The launcher tells the script that there is no file: none is made.
  EXPECT_FALSE(none.exists("TWOPHMAP.pts"));
  EXPECT_EQ(empty.read("TWOPHMAP.pts"), "");
}

// gnuplot run by hand, without the launcher: the script draws the points
// as the launcher left them last, or none, saying so, when it never ran
// here; it leaves the points file alone.
TEST(Points, ScriptAloneDrawsWhatTheLauncherLeft) {
  REQUIRE_GNUPLOT();
  auto gnuplot_alone = [](const twt::TempDir& d) {
    twt::ChildOptions o;
    o.dir = d.path;
    return twt::run_child(
        [] {
          setenv("LC_ALL", "C.UTF-8", 1);
          execlp("gnuplot", "gnuplot", "-e", "window=0", "TWOPHMAP.plt", static_cast<char*>(nullptr));
        },
        o);
  };
  const std::string drawn = std::string(kDrawn) + " (larg=1)\n" + kSvgLine;
  twt::TempDir plain;
  ASSERT_EQ(run_map(plain, "0,0\n0,0\n").status, 0);
  {
    SCOPED_TRACE("never launched here");
    twt::TempDir d;
    for (const char* f : {"TWOPHMAP.out", "TWOPHMAP.plp", "TWOPHMAP.plt"}) d.write(f, plain.read(f));
    d.write("TWOPHMAP.pts", "0.5 0.5 P\n");
    auto r = gnuplot_alone(d);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "TWOPHMAP.plt : points de fonctionnement non tracés (lancez la carte par wgnuplot.exe)\n" +
                         drawn);
    EXPECT_EQ(d.read("TWOPHMAP.png"), plain.read("TWOPHMAP.png"));
    EXPECT_EQ(d.read("TWOPHMAP.pts"), "0.5 0.5 P\n");
    EXPECT_FALSE(d.exists("TWOPHMAP.reg"));
  }
  {
    SCOPED_TRACE("after the launcher");
    twt::TempDir d;
    d.write("TWOPHMAP.pts", "0.5 0.5 P\n50 1 \"Q\"\n");
    ASSERT_EQ(run_map(d, "0,0\n0,0\n").status, 0);
    const std::string png = d.read("TWOPHMAP.png");
    EXPECT_NE(png, plain.read("TWOPHMAP.png"));
    auto r = gnuplot_alone(d);
    EXPECT_EQ(r.err, drawn);
    EXPECT_EQ(d.read("TWOPHMAP.png"), png);
    // The points file gone, the launcher's next run leaves no points to draw.
    ASSERT_EQ(unlink(d.file("TWOPHMAP.pts").c_str()), 0);
    ASSERT_EQ(run_map(d, "0,0\n0,0\n").status, 0);
    EXPECT_EQ(d.read("TWOPHMAP.png"), plain.read("TWOPHMAP.png"));
    r = gnuplot_alone(d);
    EXPECT_EQ(r.err, drawn);
    EXPECT_EQ(d.read("TWOPHMAP.png"), plain.read("TWOPHMAP.png"));
    EXPECT_FALSE(d.exists("TWOPHMAP.pts"));
  }
}

// A points file that cannot be read costs a message, never the map; one
// that cannot be written is read and left as it was. Run as an
// unprivileged user, since file modes refuse nothing to root.
TEST(Points, UnreadableFileStillGivesTheMap) {
  REQUIRE_GNUPLOT();
  twt::TempDir first;
  ASSERT_EQ(run_map(first, "0,0\n0,0\n").status, 0);
  struct Case {
    mode_t mode;
    bool listed;
  } cases[] = {{0000, false}, {0444, true}};
  const char* path = std::getenv("PATH");
  static std::string launch_path;
  launch_path = kSource + "/gnuplot:" + TWOPHMAP_POINTS_DIR + ":" + (path ? path : "/usr/bin:/bin");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    twt::TempDir d;
    for (const char* f : {"TWOPHMAP.out", "TWOPHMAP.plp", "TWOPHMAP.plt"}) d.write(f, first.read(f));
    d.write("TWOPHMAP.pts", "0.5 0.5 P\n");
    chmod(d.file("TWOPHMAP.pts").c_str(), c.mode);
    chmod(d.path.c_str(), 0777);
    twt::ChildOptions o;
    o.dir = d.path;
    o.as_nobody = true;
    auto r = twt::run_child(
        [] {
          setenv("PATH", launch_path.c_str(), 1);
          unsetenv("DISPLAY");
          unsetenv("WAYLAND_DISPLAY");
          execlp("wgnuplot.exe", "wgnuplot.exe", "TWOPHMAP.plt", static_cast<char*>(nullptr));
        },
        o);
    TW_SKIP_IF_CANNOT_DROP(r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(kDrawn), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("TWOPHMAP.pts : lecture impossible") != std::string::npos, !c.listed) << r.err;
    EXPECT_EQ(d.exists("TWOPHMAP.reg"), c.listed) << r.err;
    chmod(d.file("TWOPHMAP.pts").c_str(), 0644);
    EXPECT_EQ(d.read("TWOPHMAP.pts"), "0.5 0.5 P\n");
  }
}

// The script must run on the Windows gnuplot too: no shell anywhere.
TEST(Points, ScriptCallsNoShell) {
  std::ifstream in(kScript);
  ASSERT_TRUE(in) << kScript;
  int n = 0;
  for (std::string code; std::getline(in, code);) {
    ++n;
    if (std::regex_search(code, std::regex(R"(^\s*#)"))) continue;
    const std::string& l = code;
    EXPECT_EQ(code.find("system"), std::string::npos) << "line " << n << ": " << l;
    EXPECT_EQ(code.find('`'), std::string::npos) << "line " << n << ": " << l;
    EXPECT_FALSE(std::regex_search(code, std::regex(R"((^|;)\s*!)"))) << "line " << n << ": " << l;
    EXPECT_FALSE(std::regex_search(code, std::regex(R"(["']\s*<)"))) << "line " << n << ": " << l;
  }
}

}  // namespace
