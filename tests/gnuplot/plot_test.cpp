// End to end with the real gnuplot: the program's fixed command reaches the
// wgnuplot.exe launcher through /bin/sh, and the plot script draws the map.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/gnuplot/picture.h"
#include "tests/support.h"

namespace {

const std::string kSource = TWOPHMAP_SOURCE_DIR;
const std::string kMessage = "Gnuplot script launch was not successful :";

#define REQUIRE_GNUPLOT() TW_REQUIRE_GNUPLOT("end-to-end plot not checked")

// The run that tools/run.sh makes: the plot script in the working
// directory, the launcher first on PATH, no COMSPEC and no display; in the
// C locale, which is not UTF-8, so that the launcher must mend it for the
// UTF-8 script (gnuplot would warn otherwise).
twt::RunResult run_map(const twt::TempDir& dir, const std::string& input,
                       const std::string& path_prefix = kSource + "/gnuplot",
                       bool with_script = true) {
  if (with_script) dir.write("TWOPHMAP.plt", twt::read_file(kSource + "/gnuplot/TWOPHMAP.plt"));
  const char* path = std::getenv("PATH");
  twt::RunOptions o;
  o.dir = dir.path;
  o.input = input;
  o.env = {{"PATH", path_prefix + ":" + (path ? path : "/usr/bin:/bin")}, {"LC_ALL", "C"}};
  o.unset_env = {"COMSPEC", "DISPLAY", "WAYLAND_DISPLAY", "TWOPHMAP_WINDOW"};
  return twt::run(o);
}

unsigned be32(const std::string& s, std::size_t at) {
  unsigned v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

void expect_png(const std::string& png) {
  ASSERT_GT(png.size(), 10000u) << "too small for a drawn map";
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(png, 16), 960u);  // width
  EXPECT_EQ(be32(png, 20), 720u);  // height
}

// The curves as the script draws them: the start of their title and their
// colour; E only where the tube is wide enough for bubbly flow.
struct Curve {
  const char* title;
  const char* colour;
  bool wide_only;
};
const Curve kCurves[] = {{"E : ", "#1f77b4", true},
                         {"F : ", "#2ca02c", false},
                         {"G : ", "#d62728", false},
                         {"H : ", "#9467bd", false},
                         {"J : ", "#ff7f0e", false}};

struct Ranges {
  double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
};

Ranges ranges_of(const std::string& plp) {
  Ranges r;
  for (std::size_t at = 0; at < plp.size();) {
    std::size_t end = plp.find('\n', at);
    std::string l = plp.substr(at, end - at);
    std::sscanf(l.c_str(), " set xrange[%lf:%lf]", &r.xlo, &r.xhi);
    std::sscanf(l.c_str(), " set yrange[%lf:%lf]", &r.ylo, &r.yhi);
    at = end == std::string::npos ? plp.size() : end + 1;
  }
  return r;
}

// What the two pictures must show: the curves that are drawn, each with its
// title and colour, and none of the others; the axes' ranges of
// TWOPHMAP.plp; the region names, each inside its own region by the
// pattern rules, and no slug flow where the map leaves it no room.
void expect_map(const twt::TempDir& dir, int larg, bool slug = true) {
  const std::string text = dir.read("TWOPHMAP.svg");
  const twp::Svg svg = twp::parse_svg(text);
  for (const auto& c : kCurves) {
    SCOPED_TRACE(c.title);
    const bool drawn = !c.wide_only || larg == 3;
    const twp::Group* g = svg.group(c.title);
    EXPECT_EQ(g != nullptr, drawn);
    const std::string colour = twp::svg_rgb(c.colour);
    if (g != nullptr) {
      // The legend's sample and the curve itself.
      int paths = 0;
      for (const auto& s : g->strokes) paths += s == colour;
      // A tube too short for slug flow has H left of the map: only its
      // legend sample is drawn.
      EXPECT_GE(paths, slug || c.title[0] != 'H' ? 2 : 1) << "curve not drawn in " << colour;
    }
    if (!drawn) {
      EXPECT_EQ(text.find(colour), std::string::npos) << "an undrawn curve's colour is in the SVG";
    }
  }
  const Ranges r = ranges_of(dir.read("TWOPHMAP.plp"));
  EXPECT_TRUE(svg.logx && svg.logy);
  EXPECT_NEAR(svg.axis_xmin / r.xlo, 1, 1e-9);
  EXPECT_NEAR(svg.axis_xmax / r.xhi, 1, 1e-9);
  EXPECT_NEAR(svg.axis_ymin / r.ylo, 1, 1e-9);
  EXPECT_NEAR(svg.axis_ymax / r.yhi, 1, 1e-9);
  // The region names, inside the plot and inside their regions.
  const twp::Bounds b = twp::bounds_of(dir.read("TWOPHMAP.out"), dir.read("TWOPHMAP.plp"));
  ASSERT_TRUE(b.ok);
  const struct {
    const char* name;
    const char* pattern;
    bool shown;
  } regions[] = {{"Bulles dispersées", "bulles dispersées", true},
                 {"Bouchons", "bouchons", slug},
                 {"Agité", "agité", true},
                 {"(churn)", "agité", true},
                 {"Annulaire", "annulaire", true},
                 {"Bulles", "bulles", larg == 3}};
  for (const auto& r : regions) {
    bool found = false;
    for (const auto& t : svg.texts) {
      if (t.text != r.name) continue;
      found = true;
      EXPECT_TRUE(t.x > svg.xmin && t.x < svg.xmax && t.y > svg.ytop && t.y < svg.ybot) << r.name;
      const double x = svg.data_x(t.x), y = svg.data_y(t.y);
      EXPECT_EQ(twp::pattern(b, x, y), r.pattern) << r.name << " at U_GS " << x << ", U_LS " << y;
    }
    EXPECT_EQ(found, r.shown) << r.name;
  }
#ifdef TW_HAVE_LIBPNG
  // The PNG shows the same curves: each drawn one's colour, no other's.
  const twp::Pixels px = twp::read_png(dir.read("TWOPHMAP.png"));
  ASSERT_EQ(px.width, 960u);
  for (const auto& c : kCurves) {
    const bool drawn = !c.wide_only || larg == 3;
    if (drawn) {
      EXPECT_GE(px.count(c.colour), slug || c.title[0] != 'H' ? 100u : 1u) << c.title << " not in the PNG";
    } else {
      EXPECT_EQ(px.count(c.colour), 0u) << c.title << " in the PNG";
    }
  }
#elif defined(TW_PNG_READ_NATIVELY)
  std::printf("note: cross build: the PNG's pixels are read by the native tests\n");
#else
  const char* ci = std::getenv("CI");
  if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << "libpng is missing (CI must install libpng-dev)";
  std::printf("note: built without libpng: the PNG's pixels are not checked\n");
#endif
}

TEST(Plot, DefaultAndWideTubeMaps) {
  REQUIRE_GNUPLOT();
  twt::TempDir narrow, wide;
  auto a = run_map(narrow, "0,0\n0,0\n");
  auto b = run_map(wide, "6,40\n0,0\n0,0\n");
  for (const auto* r : {&a, &b}) {
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->out.find(kMessage), std::string::npos) << r->out;
  }
  const std::string svg_line = "TWOPHMAP.svg : la même carte, en dessin vectoriel\n";
  EXPECT_EQ(a.err, "TWOPHMAP.png : carte tracée (larg=1)\n" + svg_line);
  EXPECT_EQ(b.err, "TWOPHMAP.png : carte tracée (larg=3)\n" + svg_line);
  ASSERT_TRUE(narrow.exists("TWOPHMAP.png"));
  ASSERT_TRUE(wide.exists("TWOPHMAP.png"));
  const std::string pa = narrow.read("TWOPHMAP.png"), pb = wide.read("TWOPHMAP.png");
  expect_png(pa);
  expect_png(pb);
  {
    SCOPED_TRACE("narrow tube");
    expect_map(narrow, 1);
  }
  {
    SCOPED_TRACE("wide tube");
    expect_map(wide, 3);
  }
}

// A short tube leaves slug flow no room: churn reaches from the left, and
// the map names no slug flow.
TEST(Plot, ShortTubeShowsNoSlugFlow) {
  REQUIRE_GNUPLOT();
  twt::TempDir dir;
  auto r = run_map(dir, "7,0.3\n0,0\n0,0\n");
  EXPECT_EQ(r.status, 0);
  expect_map(dir, 1, false);
}

// Other ranges reach the picture as they are in TWOPHMAP.plp.
TEST(Plot, RangesFollowTheSettings) {
  REQUIRE_GNUPLOT();
  twt::TempDir dir;
  auto r = run_map(dir, "0,0\n1,0.05\n2,50\n3,0.01\n4,5\n0,0\n");
  EXPECT_EQ(r.status, 0);
  expect_map(dir, 1);
}

TEST(Plot, FailuresComeBackAsTheMessage) {
  REQUIRE_GNUPLOT();
  {
    // gnuplot runs but finds no plot script, neither here nor beside the
    // launcher: its own exit code, 1.
    twt::TempDir dir, bin;
    twt::write_file(bin.file("wgnuplot.exe"), twt::read_file(kSource + "/gnuplot/wgnuplot.exe"));
    ASSERT_EQ(chmod(bin.file("wgnuplot.exe").c_str(), 0755), 0);
    auto r = run_map(dir, "0,0\n0,0\n", bin.path, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(kMessage + "  1\r\n"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("TWOPHMAP.png"));
  }
  {
    // No launcher on PATH: the shell's "not found", 127.
    twt::TempDir dir, empty;
    auto r = run_map(dir, "0,0\n0,0\n", empty.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(kMessage + "127\r\n"), std::string::npos) << r.out;
  }
}

// Without a script in the working directory the launcher takes the one
// beside it (in the source tree) or in ../share/twophmap (installed), also
// when reached through a symbolic link; a script of the user's own wins.
TEST(Plot, LauncherFindsTheScript) {
  REQUIRE_GNUPLOT();
  twt::TempDir linked;
  ASSERT_EQ(symlink((kSource + "/gnuplot/wgnuplot.exe").c_str(), linked.file("wgnuplot.exe").c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
    bool own_script;
  } cases[] = {
      {"beside the launcher", kSource + "/gnuplot", false},
      {"through a link", linked.path, false},
      {"own script", kSource + "/gnuplot", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    twt::TempDir dir;
    if (c.own_script) dir.write("TWOPHMAP.plt", "set print \"mine.txt\"\nprint \"my own\"\n");
    auto r = run_map(dir, "0,0\n0,0\n", c.path, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find(kMessage), std::string::npos) << r.out;
    if (c.own_script) {
      EXPECT_EQ(dir.read("mine.txt"), "my own\n");
      EXPECT_FALSE(dir.exists("TWOPHMAP.png"));
    } else {
      ASSERT_TRUE(dir.exists("TWOPHMAP.png"));
      expect_png(dir.read("TWOPHMAP.png"));
    }
  }
}

}  // namespace
