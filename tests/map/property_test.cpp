// Over random sound parameter sets, the real program's files against the
// physics, each relation computed here from the parameter set alone:
// - the rise velocity U0 = 1.53 (g (rhoL - rhoG) sigma / rhoL^2)^(1/4);
// - E's pairs lie on the line of gas fraction 0.25 and G's on that of 0.52,
//   ULS = UGS (1 - a) / a - (1 - a)^1.5 U0;
// - F's pairs on UGS + ULS = UMT, UMT^1.12 = 3.0 (sigma / rhoL)^0.1 D^0.48
//   (g (rhoL - rhoG) / rhoL)^(1/2) / nuL^0.08;
// - J's pairs on UGS = 3.1 ((rhoL - rhoG) g sigma)^(1/4) / rhoG^(1/2);
// - H's pairs on UGS + ULS = UMH = (L / D / 42.6 - 0.29) (g D)^(1/2), its
//   end on the 0.25 line exactly when E's end lies at or beyond H's meeting
//   with that line, on the 0.52 line otherwise;
// - each meeting point on both of its curves;
// - larg=3 exactly when the diameter exceeds 3.78^2 ((rhoL - rhoG) sigma /
//   (rhoL^2 g))^(1/2).
// The loops make none of this true by themselves. The file's values have 7
// significant digits, so a relation holds within rounding when its residual
// is at most 5e-7 of the sum of its terms' magnitudes.
//
// And the file keeps its shape: blocks E, G, F, H, J in order, each a title,
// its pairs and two empty records; F ends where G begins; loop samples rise
// along the running velocity; J is a vertical line; a closing pair never
// falls back behind the last loop sample. Neighbouring loop samples differ
// by the grid ratio, at least 10^(1/200) = 1.0116 here, far more than the
// rounding, so they are compared strictly. A closing pair may lie just above
// the last sample and round to the same text, so it is compared as not lower.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

struct Pair {
  double g, l;  // gas, liquid superficial velocity
  std::string text;
};

struct Block {
  std::string title;
  std::vector<Pair> pairs;
};

std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Log-uniform in [lo, hi].
double logu(std::mt19937_64& rng, double lo, double hi) {
  std::uniform_real_distribution<double> u(std::log(lo), std::log(hi));
  return std::exp(u(rng));
}

struct Params {
  double fluid[7];  // rhoG, rhoL, muG, muL, sigma, D in mm, Ltube
  double map[6];    // UGSmin, UGSmax, ULSmin, ULSmax, nG, nL
  std::string input;
};

// Every third set has its diameter within 3 % of the larg limit, so that a
// small change of that limit shows.
Params answers(std::mt19937_64& rng, bool near_larg_limit) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Params p;
  double rhoL = logu(rng, 50, 3000);
  double rhoG = rhoL * logu(rng, 1e-5, 0.95);
  double fluid[7] = {rhoG, rhoL, logu(rng, 1e-6, 1e-3), logu(rng, 1e-4, 1), logu(rng, 1e-3, 0.5),
                     logu(rng, 1, 500), logu(rng, 0.05, 50)};
  if (near_larg_limit) {
    const double limit = 3.78 * 3.78 * std::sqrt((rhoL - rhoG) * fluid[4] / (rhoL * rhoL * 9.81));
    fluid[5] = 1000.0 * limit * logu(rng, 0.97, 1.03);
  }
  double ugs = logu(rng, 1e-3, 10), uls = logu(rng, 1e-4, 1);
  auto per_decade = [&] {
    double n = 1 + unit(rng) * 199;
    return unit(rng) < 0.5 ? std::floor(n) : n;
  };
  double map[6] = {ugs, ugs * logu(rng, 1.01, 1e4), uls, uls * logu(rng, 1.01, 1e4), per_decade(),
                   per_decade()};
  for (int i = 0; i < 7; ++i) {
    p.fluid[i] = fluid[i];
    p.input += std::to_string(i + 1) + "," + num(fluid[i]) + "\n";
  }
  p.input += "0,0\n";
  for (int i = 0; i < 6; ++i) {
    p.map[i] = map[i];
    p.input += std::to_string(i + 1) + "," + num(map[i]) + "\n";
  }
  p.input += "0,0\n";
  return p;
}

// The map's relations, from the parameter set alone.
struct Physics {
  double U0, UMT, UGSJ, UMH, UGSE, UGSH25, D, larg_limit;

  explicit Physics(const Params& p) {
    const double g = 9.81;
    const double rhoG = p.fluid[0], rhoL = p.fluid[1], muL = p.fluid[3], sigma = p.fluid[4];
    const double Ltube = p.fluid[6];
    D = p.fluid[5] / 1000.0;
    const double drho = rhoL - rhoG, nuL = muL / rhoL;
    U0 = 1.53 * std::pow(g * drho * sigma / (rhoL * rhoL), 0.25);
    UMT = std::pow(3.0 * std::pow(sigma / rhoL, 0.1) * std::pow(D, 0.48) * std::sqrt(g * drho / rhoL) /
                       std::pow(nuL, 0.08),
                   1.0 / 1.12);
    UGSJ = 3.1 * std::pow(drho * g * sigma, 0.25) / std::sqrt(rhoG);
    UMH = (Ltube / D / 42.6 - 0.29) * std::sqrt(g * D);
    // Where the 0.25 line meets UGS + ULS = UMT (E's end) and = UMH.
    UGSE = 0.25 * (std::pow(0.75, 1.5) * U0 + UMT);
    UGSH25 = 0.25 * (std::pow(0.75, 1.5) * U0 + UMH);
    larg_limit = 3.78 * 3.78 * std::sqrt(drho * sigma / (rhoL * rhoL * g));
  }
};

// A relation's residual against the sum of its terms' magnitudes.
struct Relation {
  double residual, scale;
  bool holds() const { return std::fabs(residual) <= 5e-7 * scale; }
};

std::ostream& operator<<(std::ostream& os, const Relation& r) {
  return os << "residual " << r.residual << " against " << r.scale << " (" << r.residual / r.scale << ")";
}

// ULS = UGS (1 - a) / a - (1 - a)^1.5 U0.
Relation on_fraction(const Pair& q, double a, const Physics& ph) {
  const double slope = q.g * (1 - a) / a, rise = std::pow(1 - a, 1.5) * ph.U0;
  return {q.l - slope + rise, std::fabs(q.l) + std::fabs(slope) + std::fabs(rise)};
}

// UGS + ULS = sum.
Relation on_mixture(const Pair& q, double sum) {
  return {q.g + q.l - sum, std::fabs(q.g) + std::fabs(q.l) + std::fabs(sum)};
}

Relation on_vertical(const Pair& q, double ugs) { return {q.g - ugs, std::fabs(q.g) + std::fabs(ugs)}; }

// Whether a and b are apart by more than the rounding of the file, so that a
// comparison of the two is decided.
bool clear_of(double a, double b) { return std::fabs(a - b) > 1e-6 * (std::fabs(a) + std::fabs(b)); }

// Splits the curve file at its records; the caller checks the layout.
std::vector<Block> blocks_of(const std::string& bytes, std::string* fault) {
  std::vector<std::string> recs = twt::records(bytes);
  std::vector<Block> out;
  std::size_t i = 0;
  while (i < recs.size()) {
    Block b;
    b.title = recs[i++];
    while (i < recs.size() && !recs[i].empty() && recs[i] != "<no CRLF>") {
      const std::string& r = recs[i++];
      if (r.size() != 28) {
        *fault = "pair record of " + std::to_string(r.size()) + " characters: " + r;
        return out;
      }
      b.pairs.push_back({std::strtod(r.substr(0, 14).c_str(), nullptr),
                         std::strtod(r.substr(14).c_str(), nullptr), r});
    }
    if (!(i + 1 < recs.size() && recs[i].empty() && recs[i + 1].empty())) {
      *fault = "block " + b.title + " lacks its two empty records";
      return out;
    }
    i += 2;
    out.push_back(b);
  }
  return out;
}

double running(const Pair& p, bool gas) { return gas ? p.g : p.l; }

class Property : public ::testing::Test {
 protected:
  // Checks a relation on a pair of a block, saying which.
  void expect(const Relation& r, const Block& b, std::size_t k, const char* what) {
    EXPECT_TRUE(r.holds()) << b.title << " pair " << k << " (" << b.pairs[k].text << ") " << what << ": " << r;
  }
};

TEST_F(Property, CurveFileOverRandomParameterSets) {
  std::mt19937_64 rng(20261211);
  twt::TempDir d;
  int ends_on[2] = {0, 0};  // H's end on the 0.25 line, on the 0.52 line
  int larg[2] = {0, 0};     // larg=1, larg=3
  for (int run = 0; run < 300; ++run) {
    const Params prm = answers(rng, run % 3 == 2);
    SCOPED_TRACE(prm.input);
    twt::RunResult r = twt::run({.dir = d.path, .input = prm.input, .env = {{"COMSPEC", "/bin/true"}}, .timeout_seconds = 60});
    ASSERT_FALSE(r.timed_out);
    // A sound set draws the whole map: no run may end in a run-time error.
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");
    std::string fault;
    std::vector<Block> bs = blocks_of(d.read("TWOPHMAP.out"), &fault);
    ASSERT_EQ(fault, "");
    ASSERT_EQ(bs.size(), 5u);
    const char* order = "EGFHJ";
    for (int b = 0; b < 5; ++b) ASSERT_EQ(bs[b].title, std::string("Transtion ") + order[b]);
    const Block &E = bs[0], &G = bs[1], &F = bs[2], &H = bs[3], &J = bs[4];
    ASSERT_GE(E.pairs.size(), 2u);  // one pass and the closing pair
    ASSERT_GE(G.pairs.size(), 2u);  // opening and closing pairs
    ASSERT_GE(F.pairs.size(), 2u);
    ASSERT_GE(H.pairs.size(), 2u);
    ASSERT_GE(J.pairs.size(), 1u);
    EXPECT_EQ(F.pairs.back().text, G.pairs.front().text);

    // The physics.
    const Physics ph(prm);
    for (std::size_t k = 0; k < E.pairs.size(); ++k) expect(on_fraction(E.pairs[k], 0.25, ph), E, k, "off the 0.25 line");
    expect(on_mixture(E.pairs.back(), ph.UMT), E, E.pairs.size() - 1, "end off UGS + ULS = UMT");
    for (std::size_t k = 0; k < G.pairs.size(); ++k) expect(on_fraction(G.pairs[k], 0.52, ph), G, k, "off the 0.52 line");
    expect(on_mixture(G.pairs.front(), ph.UMT), G, 0, "start off UGS + ULS = UMT");
    expect(on_vertical(G.pairs.back(), ph.UGSJ), G, G.pairs.size() - 1, "end off J");
    for (std::size_t k = 0; k < F.pairs.size(); ++k) expect(on_mixture(F.pairs[k], ph.UMT), F, k, "off UGS + ULS = UMT");
    for (std::size_t k = 0; k < H.pairs.size(); ++k) expect(on_mixture(H.pairs[k], ph.UMH), H, k, "off UGS + ULS = UMH");
    for (std::size_t k = 0; k < J.pairs.size(); ++k) expect(on_vertical(J.pairs[k], ph.UGSJ), J, k, "off UGS = UGSJ");
    if (clear_of(ph.UGSE, ph.UGSH25)) {
      const bool on25 = ph.UGSE >= ph.UGSH25;
      ++ends_on[on25 ? 0 : 1];
      expect(on_fraction(H.pairs.back(), on25 ? 0.25 : 0.52, ph), H, H.pairs.size() - 1,
             on25 ? "end off the 0.25 line" : "end off the 0.52 line");
    }
    std::vector<std::string> plp = twt::records(d.read("TWOPHMAP.plp"));
    ASSERT_EQ(plp.size(), 3u);
    if (clear_of(ph.D, ph.larg_limit)) {
      const bool wide = ph.D > ph.larg_limit;
      ++larg[wide ? 1 : 0];
      EXPECT_EQ(plp[2], wide ? " larg=3" : " larg=1") << "D " << ph.D << " against " << ph.larg_limit;
    }

    // The shape. Loop samples: [from, to) of each block, and its running
    // velocity.
    struct Loop {
      const Block* b;
      std::size_t from, to;
      bool gas;
      bool closing;
    };
    const Loop loops[] = {{&E, 0, E.pairs.size() - 1, false, true},
                          {&G, 1, G.pairs.size() - 1, false, true},
                          {&F, 0, F.pairs.size() - 1, true, true},
                          {&H, 0, H.pairs.size() - 1, false, true},
                          {&J, 0, J.pairs.size(), false, false}};
    for (const Loop& lp : loops) {
      const std::vector<Pair>& p = lp.b->pairs;
      for (std::size_t k = lp.from + 1; k < lp.to; ++k)
        EXPECT_LT(running(p[k - 1], lp.gas), running(p[k], lp.gas)) << lp.b->title << " " << p[k].text;
      // More than the one obligatory pass: the closing pair is not behind.
      if (lp.closing && lp.to >= lp.from + 2) {
        EXPECT_GE(running(p[lp.to], lp.gas), running(p[lp.to - 1], lp.gas)) << lp.b->title;
      }
    }
    for (const Pair& p : J.pairs) EXPECT_EQ(p.text.substr(0, 14), J.pairs[0].text.substr(0, 14));
    if (HasFailure()) return;  // one failing set tells enough
  }
  // The random sets take both branches of both decisions.
  EXPECT_GT(ends_on[0], 0);
  EXPECT_GT(ends_on[1], 0);
  EXPECT_GT(larg[0], 0);
  EXPECT_GT(larg[1], 0);
}

}  // namespace
