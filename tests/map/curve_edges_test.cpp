// The curves at their equality edges, through the real program. Each value
// below was found by stepping the program's own arithmetic one unit in the
// last place at a time; the table pins it in hex and checks the block both
// at the edge and with that value moved by one unit, where the other side of
// the comparison must show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

using Recs = std::vector<std::string>;

struct Set {
  int menu;  // 1: fluid properties, 2: map parameters
  int entry;
  double value;
};

// The pairs of one block of the curve data file.
Recs block_pairs(const std::string& bytes, char letter) {
  Recs recs = twt::records(bytes);
  Recs out;
  std::string title = std::string("Transtion ") + letter;
  std::size_t i = 0;
  while (i < recs.size() && recs[i] != title) ++i;
  for (++i; i < recs.size() && !recs[i].empty(); ++i) out.push_back(recs[i]);
  return out;
}

Recs run_with(const std::vector<Set>& sets, char letter) {
  std::string answers[2];
  for (const Set& s : sets) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d,%.17g\n", s.entry, s.value);
    answers[s.menu - 1] += buf;
  }
  twt::TempDir dir;
  twt::RunResult r = twt::run({.dir = dir.path,
                               .input = answers[0] + "0,0\n" + answers[1] + "0,0\n",
                               .env = {{"COMSPEC", "/bin/true"}}});
  EXPECT_EQ(r.status, 0) << r.err;
  return block_pairs(dir.read("TWOPHMAP.out"), letter);
}

struct Side {
  std::size_t pairs;  // 0: not checked
  int at;             // this pair (-1: the last one)
  const char* text;   // reads this
};

struct Edge {
  const char* name;
  std::vector<Set> sets;
  double toward;  // the last value of sets is moved one unit toward this
  char block;
  Side at_edge, moved;
};

// Defaults: rL = 0x1.1f3c99f6bc436p+0, ULSE = 0x1.43bb3b19b7556p+0,
// ULSGJ = 0x1.ac26531f97c66p+3, UGSFG = 0x1.e55bac371590ap-1.
const Edge kEdges[] = {
    // A sample equal to its loop's stop ends the loop unwritten.
    {"E: ULSmin * rL == ULSE", {{2, 3, 0x1.2086a093a7e08p+0}}, 0.0, 'E',
     {2, -1, "  4.755113E-01  1.264576E+00"}, {3, -1, "  4.755113E-01  1.264576E+00"}},
    {"G: ULSmin * rL == ULSGJ", {{2, 3, 0x1.7d96bd5df647bp+3}}, 0.0, 'G',
     {3, -1, "  1.458448E+01  1.337968E+01"}, {4, -1, "  1.458448E+01  1.337968E+01"}},
    {"F: UGSmin * rG == UGSFG", {{2, 1, 0x1.b0936b7cc1d56p-1}}, 0.0, 'F',
     {2, -1, "  9.479650E-01  7.921220E-01"}, {3, -1, "  9.479650E-01  7.921220E-01"}},
    // With a 2.6 m tube, ULSHE = 0x1.8461003f5d07ap-1.
    {"H: ULSmin * rL == ULSHE", {{1, 7, 2.6}, {2, 3, 0x1.5a24a019462cdp-1}}, 0.0, 'H',
     {2, -1, "  3.068370E-01  7.585526E-01"}, {3, -1, "  3.068370E-01  7.585526E-01"}},
    // The bound is rL * ULSmax = rL * 20.
    {"J: ULSmin * rL * rL == rL * ULSmax", {{2, 3, 0x1.1d3346dfc466fp+4}}, 0.0, 'J',
     {2, -1, "  1.458448E+01  2.000000E+01"}, {3, -1, "  1.458448E+01  2.244037E+01"}},
    // G writes only samples strictly above ULSE: its second pair is the
    // first sample written after the opening pair.
    {"G: ULSmin == ULSE", {{2, 3, 0x1.43bb3b19b7556p+0}}, 10.0, 'G',
     {0, 1, "  1.626950E+00  1.418877E+00"}, {0, 1, "  1.459790E+00  1.264576E+00"}},
    // UMH == UMT, so UGSH25 == UGSE: H keeps the 0.25 line; a liquid
    // viscosity one unit larger lowers UMT below UMH and moves H's end to
    // the 0.52 line.
    {"H: UGSE == UGSH25", {{1, 7, 0x1.0342dc27e78b6p+2}, {1, 4, 0x1.0624dd2f1a9fap-10}}, 1.0, 'H',
     {0, -1, "  4.755113E-01  1.264576E+00"}, {0, -1, "  9.479650E-01  7.921220E-01"}},
    // End points at zero, then just below it, in tubes a few microns wide.
    {"E: ULSE == 0", {{1, 6, 0x1.ef8a62890291ap-8}}, 0.0, 'E',
     {2, -1, "  5.398612E-02  0.000000E+00"}, {2, -1, "  5.398612E-02 -1.387779E-17"}},
    {"F: ULSFG == 0", {{1, 6, 0x1.967bf2aeab139p-6}}, 0.0, 'F',
     {0, -1, "  8.983290E-02  0.000000E+00"}, {0, -1, "  8.983290E-02 -2.775558E-17"}},
    // ULSGJ <= 0 needs rhoG above about 31.6 |rhoL|. With a positive rhoL
    // the gas is then denser than the liquid and U0 fails first, so only a
    // negative liquid density gets there (with a negative viscosity and
    // surface tension, which keep every power's base positive).
    {"G: ULSGJ == 0",
     {{1, 2, -1.0}, {1, 4, -0.001}, {1, 5, -0.072}, {1, 1, 0x1.fa1283931236cp+4}}, 0.0, 'G',
     {2, -1, "  1.207726E+00  0.000000E+00"}, {2, -1, "  1.207726E+00  2.220446E-16"}},
};

TEST(CurveEdges, EachSideOfTheComparison) {
  for (const Edge& e : kEdges) {
    SCOPED_TRACE(e.name);
    std::vector<Set> moved = e.sets;
    moved.back().value = std::nextafter(moved.back().value, e.toward);
    for (auto [sets, want] : {std::pair{e.sets, e.at_edge}, std::pair{moved, e.moved}}) {
      Recs pairs = run_with(sets, e.block);
      if (want.pairs != 0) {
        EXPECT_EQ(pairs.size(), want.pairs);
      }
      std::size_t i = want.at < 0 ? pairs.size() - 1 : std::size_t(want.at);
      ASSERT_LT(i, pairs.size());
      EXPECT_EQ(pairs[i], want.text);
    }
  }
}

}  // namespace
