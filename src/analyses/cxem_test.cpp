// cxem_test.cpp: the latent class EM, its expected frequencies and fit
// statistics.
#include "analyses/cxem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/expecto.h"
#include "core/units.h"
#include "estimation/em_accel.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

std::string data_path(const std::string& name) {
  return std::string(PELLAM_SOURCE_DIR) + "/tests/data/analyses/" + name;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A pattern table built from rows of responses (one row a pattern), the
// frequency of each row, and continuous values.
struct Table {
  LatentClassLayout lay;
  std::vector<int32_t> IY;
  std::vector<double> Y;
};

Table make_table(const std::vector<std::vector<int32_t>>& rows, const std::vector<int32_t>& freq,
                 const std::vector<double>& y = {}) {
  Table t;
  const int n = int(rows.size()), m = int(rows[0].size());
  t.lay.NPAT = n;
  t.lay.IVB = m;
  t.IY.assign(std::size_t(n) * std::size_t(m + 1), 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) t.IY[std::size_t(i + n * j)] = rows[std::size_t(i)][std::size_t(j)];
    t.IY[std::size_t(i + n * m)] = freq[std::size_t(i)];
    t.lay.N += freq[std::size_t(i)];
  }
  t.Y = y;
  return t;
}

// The mixed set (lc_mixed.dat, tests/gen/latent_class_ref.R): 240 rows of
// four binary items (9 a missing response, read as 998), two
// four-category ordinal items, the frequency and one continuous variable.
Table mixed_set() {
  std::ifstream in(data_path("lc_mixed.dat"));
  std::vector<std::vector<int32_t>> rows;
  std::vector<int32_t> freq;
  std::vector<double> y;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::vector<int32_t> r(6);
    int32_t f = 0;
    double v = 0.0;
    for (int32_t& x : r) s >> x;
    s >> f >> v;
    for (int j = 0; j < 4; ++j)
      if (r[std::size_t(j)] == 9) r[std::size_t(j)] = 998;
    rows.push_back(r);
    freq.push_back(f);
    y.push_back(v);
  }
  Table t = make_table(rows, freq, y);
  t.lay.MAXCAT = 4;
  return t;
}

// The binary set (lc_binary.dat): eight items and the frequency a row.
Table binary_set() {
  std::ifstream in(data_path("lc_binary.dat"));
  std::vector<std::vector<int32_t>> rows;
  std::vector<int32_t> freq;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::vector<int32_t> r(8);
    for (int32_t& x : r) s >> x;
    int32_t f = 0;
    s >> f;
    rows.push_back(r);
    freq.push_back(f);
  }
  return make_table(rows, freq);
}

class LatentClass : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::open_memory(UNIT_LISTING);
    reset_alfrnd_saved();
  }
  void TearDown() override {
    rt::close(UNIT_LISTING, false);
    EM_ACCELERATE = true;
  }
};

TEST_F(LatentClass, GeneratorStreamIsExactIntegerArithmetic) {
  std::vector<double> u(1000);
  ALFRND(1000, u);
  EXPECT_EQ(u[0], 0.8889224953018129);
  EXPECT_EQ(u[0], 1908946523.0 * std::ldexp(1.0, -31));
  int64_t s = 3563456;
  for (double v : u) {
    s = (16807 * s) % 2147483647;
    ASSERT_EQ(v, double(s) * std::ldexp(1.0, -31));
  }
  // The seed word goes on between calls and starts again after the reset.
  std::vector<double> w(1);
  ALFRND(1, w);
  s = (16807 * s) % 2147483647;
  EXPECT_EQ(w[0], double(s) * std::ldexp(1.0, -31));
  reset_alfrnd_saved();
  ALFRND(1, w);
  EXPECT_EQ(w[0], u[0]);
}

// The mixed set of tests/gen/latent_class_ref.R: four binary items, two
// four-category ordinal items with missing responses, one continuous
// variable, three classes, from the program's starting posteriors. The EM
// follows an independent double-precision implementation iteration by
// iteration, to the single-precision products of the class terms.
TEST_F(LatentClass, MixedSetFollowsTheIndependentEm) {
  Table t = mixed_set();
  ASSERT_EQ(t.lay.NPAT, 240);
  t.lay.NCLASS = 3;
  t.lay.NCONT = 1;
  t.lay.OB = {1, 2, 3, 4};
  t.lay.O = {4005, 4006};
  t.lay.OX = {1};

  std::map<std::string, double> ref;
  std::vector<std::pair<double, double>> history;
  std::ifstream rin(data_path("lc_mixed_ref.txt"));
  for (std::string line; std::getline(rin, line);) {
    std::istringstream s(line);
    std::string key;
    s >> key;
    if (key == "iter") {
      int it = 0;
      double r = 0.0, l = 0.0;
      s >> it >> r >> l;
      history.emplace_back(r, l);
      continue;
    }
    std::string rest, part;
    double v = 0.0;
    std::vector<std::string> parts;
    while (s >> part) parts.push_back(part);
    v = std::stod(parts.back());
    parts.pop_back();
    for (const std::string& p : parts) key += " " + p;
    ref[key] = v;
  }
  ASSERT_EQ(int(history.size()), int(ref["iterations"]));

  LatentClassFit fit;
  size_fit(t.lay, fit);
  draw_start_posteriors(t.lay, fit);
  EXPECT_NEAR(fit.H[0] + fit.H[240] + fit.H[480], 1.0, 1e-15);  // rows normalised
  // The plain cycles, which the reference follows line by line (the
  // extrapolated ones: AcceleratedCyclesReachThePlainMaximum).
  EM_ACCELERATE = false;
  const double tol = double(float(ref["tol"]));
  ASSERT_EQ(CXEM(t.lay, t.IY, t.Y, fit, tol, int32_t(ref["limit"])), 0);
  EXPECT_TRUE(fit.converged);
  EXPECT_EQ(fit.iterations, int32_t(history.size()));

  // One history line per iteration, under the heading.
  const std::vector<std::string> listing = lines_of(rt::contents(UNIT_LISTING));
  std::vector<std::string> hist;
  bool after_heading = false;
  for (const std::string& l : listing) {
    if (l == "  ITER     PROP       LOGLIKELIHOOD") after_heading = true;
    else if (l.rfind("  ESTIMATION", 0) == 0) break;  // the verdict ends the history
    else if (after_heading && !l.empty()) hist.push_back(l);
  }
  // One verdict, converged, with its reason.
  const std::string text = rt::contents(UNIT_LISTING);
  EXPECT_NE(text.find("\n  ESTIMATION CONVERGED AT   46 ITERATIONS WITH A MAXIMUM OF   500\n"
                      "  THE RELATIVE CHANGE OF THE LOG-LIKELIHOOD"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("MAY NOT"), std::string::npos);
  ASSERT_EQ(hist.size(), history.size());
  for (std::size_t k = 0; k < hist.size(); ++k) {
    std::istringstream s(hist[k]);
    int it = 0;
    double r = 0.0, l = 0.0;
    s >> it >> r >> l;
    EXPECT_EQ(it, int(k + 1));
    EXPECT_NEAR(r, history[k].first, 1e-5 + 1e-6);  // printed to 5 decimals
    EXPECT_NEAR(l, history[k].second, 1e-5 * std::abs(history[k].second));
  }
  EXPECT_NEAR(fit.loglik, history.back().second, 1e-5 * std::abs(history.back().second));
  EXPECT_NEAR(fit.change, history.back().first, 1e-6);

  const auto near = [](double got, double want) {
    return std::abs(got - want) <= 1e-5 * std::max(std::abs(want), 1e-3);
  };
  for (int c = 0; c < 3; ++c) {
    EXPECT_PRED2(near, fit.ETA[std::size_t(c)], ref["eta " + std::to_string(c + 1)]);
    EXPECT_PRED2(near, fit.MEAN[std::size_t(c)], ref["mean " + std::to_string(c + 1)]);
    for (int j = 0; j < 4; ++j)
      EXPECT_PRED2(near, fit.PI[lc_pi(t.lay, j, c)],
                   ref["pi " + std::to_string(j + 1) + " " + std::to_string(c + 1)]);
    for (int k = 0; k < 2; ++k)
      for (int x = 0; x < 4; ++x)
        EXPECT_PRED2(near, fit.PROB[lc_ord(t.lay, k, x, c)],
                     ref["prob " + std::to_string(k + 1) + " " + std::to_string(x + 1) + " " +
                         std::to_string(c + 1)]);
  }
  EXPECT_PRED2(near, fit.VAR[0], ref["var"]);
  for (double p : fit.PI) EXPECT_TRUE(p >= 0.0 && p <= 1.0);
}

// A small binary table used by the cases below.
Table binary_table() {
  return make_table({{1, 1, 1}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}},
                    {30, 12, 9, 25, 7, 5, 6});
}

TEST_F(LatentClass, IterationLimitAndToleranceEdges) {
  Table t = binary_table();
  t.lay.NCLASS = 2;
  t.lay.OB = {1, 2, 3};
  LatentClassFit fit;
  size_fit(t.lay, fit);
  draw_start_posteriors(t.lay, fit);
  const std::vector<double> start = fit.H;
  // The plain cycles, each judged.
  EM_ACCELERATE = false;
  // A limit of 1: the starting step and one iteration, one history line.
  ASSERT_EQ(CXEM(t.lay, t.IY, t.Y, fit, 0.0, 1), 0);
  EXPECT_FALSE(fit.converged);
  EXPECT_EQ(fit.iterations, 1);
  const std::string text = rt::contents(UNIT_LISTING);
  EXPECT_NE(text.find("\n    1   "), std::string::npos);
  EXPECT_EQ(text.find("\n    2   "), std::string::npos);
  EXPECT_NE(text.find("\n  ESTIMATION MAY NOT CONVERG AT    1 ITERATIONS\n"
                      "  SOLVER STOPPED: ITERATION LIMIT REACHED; THE RELATIVE CHANGE OF THE "
                      "LOG-LIKELIHOOD"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("CONVERGED AT"), std::string::npos) << text;
  // A tolerance equal to that change stops there, converged.
  const double r = std::abs(fit.change);
  fit.H = start;
  ASSERT_EQ(CXEM(t.lay, t.IY, t.Y, fit, r, 50), 0);
  EXPECT_TRUE(fit.converged);
  EXPECT_EQ(fit.iterations, 1);
}

// An exact fit: the starting step already shows every pattern with
// certainty (log L 0), so the first iteration changes nothing and ends the
// fit as converged, without a NaN change.
TEST_F(LatentClass, ExactFitConvergesAtOnce) {
  struct Case {
    const char* what;
    Table t;
  };
  Case cases[] = {
      {"identical responses", make_table({{1, 0, 1}, {1, 0, 1}}, {40, 12})},
      {"one case", make_table({{0, 1, 1}}, {1})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    rt::open_memory(UNIT_LISTING);
    c.t.lay.NCLASS = 2;
    c.t.lay.OB = {1, 2, 3};
    LatentClassFit fit;
    size_fit(c.t.lay, fit);
    draw_start_posteriors(c.t.lay, fit);
    ASSERT_EQ(CXEM(c.t.lay, c.t.IY, c.t.Y, fit, 1.0e-6, 500), 0);
    EXPECT_TRUE(fit.converged);
    EXPECT_EQ(fit.iterations, 1);
    EXPECT_EQ(fit.change, 0.0);
    EXPECT_EQ(fit.loglik, 0.0);
    const std::string text = rt::contents(UNIT_LISTING);
    EXPECT_NE(text.find("\n    1        0.00000        0.00000\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("NaN"), std::string::npos) << text;
    EXPECT_EQ(text.find("MAY NOT"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  ESTIMATION CONVERGED AT    1 ITERATIONS WITH A MAXIMUM OF   500\n"),
              std::string::npos)
        << text;
  }
}

TEST_F(LatentClass, MissingEmptyClassAndUnderflow) {
  // A pattern with every response missing takes the proportions as its
  // posteriors and adds ln 1 = 0.
  Table t = make_table({{1, 1}, {0, 0}, {998, 998}}, {10, 10, 5});
  t.lay.NCLASS = 2;
  t.lay.OB = {1, 2};
  LatentClassFit fit;
  size_fit(t.lay, fit);
  for (int i = 0; i < 3; ++i) {
    fit.H[std::size_t(i)] = i == 0 ? 0.9 : 0.2;
    fit.H[std::size_t(i + 3)] = 1.0 - fit.H[std::size_t(i)];
  }
  ASSERT_EQ(PARAMET(t.lay, t.IY, t.Y, fit), 0);
  // Each item's probabilities are taken over the patterns that answered it.
  EXPECT_DOUBLE_EQ(fit.PI[0], 10 * 0.9 / (10 * 0.9 + 10 * 0.2));
  DISTRIB(t.lay, t.IY, t.Y, fit);
  EXPECT_DOUBLE_EQ(fit.L[2], fit.ETA[0] + fit.ETA[1]);
  EXPECT_NEAR(fit.H[2], fit.ETA[0], 1e-7);

  // A class with no posterior weight keeps its parameters.
  fit.PI[lc_pi(t.lay, 0, 1)] = 0.25;
  for (int i = 0; i < 3; ++i) {
    fit.H[std::size_t(i)] = 1.0;
    fit.H[std::size_t(i + 3)] = 0.0;
  }
  ASSERT_EQ(PARAMET(t.lay, t.IY, t.Y, fit), 0);
  EXPECT_EQ(fit.ETA[1], 0.0);
  EXPECT_EQ(fit.PI[lc_pi(t.lay, 0, 1)], 0.25);
  for (double v : fit.PI) EXPECT_TRUE(std::isfinite(v));

  // 400 binary items: the single-precision class products underflow, yet
  // the pattern enters the log-likelihood and gets posteriors summing to 1.
  std::vector<int32_t> row(400);
  for (int j = 0; j < 400; ++j) row[std::size_t(j)] = j % 3 == 0;
  Table u = make_table({row}, {1});
  u.lay.NCLASS = 2;
  for (int j = 1; j <= 400; ++j) u.lay.OB.push_back(j);
  LatentClassFit g;
  size_fit(u.lay, g);
  g.ETA = {0.4, 0.6};
  for (int j = 0; j < 400; ++j) {
    g.PI[lc_pi(u.lay, j, 0)] = 0.3;
    g.PI[lc_pi(u.lay, j, 1)] = 0.4;
  }
  DISTRIB(u.lay, u.IY, u.Y, g);
  double l1 = std::log(0.4), l2 = std::log(0.6);
  for (int j = 0; j < 400; ++j) {
    const bool one = j % 3 == 0;
    l1 += std::log(one ? 0.3 : 0.7);
    l2 += std::log(one ? 0.4 : 0.6);
  }
  const double top = std::max(l1, l2);
  const double want = top + std::log(std::exp(l1 - top) + std::exp(l2 - top));
  EXPECT_NEAR(g.loglik, want, 1e-9 * std::abs(want));
  EXPECT_NEAR(g.H[0] + g.H[1], 1.0, 1e-12);
  EXPECT_NEAR(g.H[0], std::exp(l1 - want), 1e-9);
}

TEST_F(LatentClass, ConstantContinuousVariableStopsTheFit) {
  Table t = make_table({{1}, {0}, {1}}, {1, 1, 1}, {2.0, 2.0, 2.0});
  t.lay.NCLASS = 2;
  t.lay.NCONT = 1;
  t.lay.OB = {1};
  t.lay.OX = {1};
  LatentClassFit fit;
  size_fit(t.lay, fit);
  draw_start_posteriors(t.lay, fit);
  EXPECT_EQ(CXEM(t.lay, t.IY, t.Y, fit, 1e-6, 10), 1);
  EXPECT_NE(rt::contents(UNIT_LISTING)
                .find(" *** ERROR *** CONTINUOUS VARIABLE    1 HAS NO VARIANCE WITHIN THE CLASSES"),
            std::string::npos);
  for (double v : fit.H) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(LatentClass, ExpectedFrequenciesAndFitStatistics) {
  // Every binary pattern of four items: the expected frequencies add to N.
  std::vector<std::vector<int32_t>> rows;
  for (int m = 0; m < 16; ++m) rows.push_back({m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1});
  Table t = make_table(rows, std::vector<int32_t>(16, 5));
  t.lay.NCLASS = 2;
  t.lay.OB = {1, 2, 3, 4};
  LatentClassFit fit;
  size_fit(t.lay, fit);
  fit.ETA = {0.35, 0.65};
  const double pis[8] = {0.9, 0.2, 0.7, 0.4, 0.15, 0.85, 0.5, 0.6};
  for (int k = 0; k < 8; ++k) fit.PI[std::size_t(k)] = pis[k];
  std::vector<double> E;
  EXPECTO(t.lay, t.IY, fit, E);
  double sum = 0.0;
  for (double e : E) sum += e;
  EXPECT_NEAR(sum, t.lay.N, 1e-10);
  std::vector<double> E2;
  EXPECT(t.lay, t.IY, fit, E2);
  EXPECT_EQ(E, E2);

  // Parameter counts and degrees of freedom.
  struct Case { int items, classes, n; int32_t p, df; };
  const Case cases[] = {{10, 2, 500, 21, 479}, {10, 1, 500, 10, 490}, {40, 3, 1000, 122, 878}};
  for (const Case& c : cases) {
    LatentClassLayout lay;
    lay.NCLASS = c.classes;
    lay.IVB = c.items;
    lay.N = c.n;
    LatentClassFit f;
    f.loglik = -100.0;
    const std::vector<int32_t> jitemc(std::size_t(c.items), 2);
    const LatentClassFitStatistics s = LCFIT(lay, f, jitemc, {}, {});
    EXPECT_EQ(s.parameters, c.p);
    EXPECT_EQ(s.degrees_of_freedom, c.df);
    EXPECT_DOUBLE_EQ(s.aic, 200.0 + 2.0 * c.p);
    EXPECT_DOUBLE_EQ(s.bic, 200.0 + std::log(double(c.n)) * c.p);
    EXPECT_EQ(s.schwarz, s.bic);
  }

  // The chi-square is the likelihood-ratio statistic over observed patterns.
  rt::open_memory(UNIT_LISTING);
  t.lay.IVB = 4;
  const std::vector<double> obs = {10, 0, 5}, exp = {8, 1, 6};
  const LatentClassFitStatistics s = LCFIT(t.lay, fit, std::vector<int32_t>(4, 2), obs, exp);
  EXPECT_DOUBLE_EQ(s.chi_square, 2 * (10 * std::log(10.0 / 8) + 5 * std::log(5.0 / 6)));
  const std::vector<std::string> l = lines_of(rt::contents(UNIT_LISTING));
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(l[1], "   FIT STATISTICS");
  EXPECT_EQ(l[3], "   Number of estimated parameters       9");
}

TEST_F(LatentClass, MarginsOfThreeItems) {
  Table t = make_table({{1, 1, 1}, {1, 0, 0}, {0, 1, 1}}, {4, 3, 2});
  t.lay.NCLASS = 1;
  t.lay.OB = {1, 2, 3};
  LatentClassFit fit;
  size_fit(t.lay, fit);
  fit.ETA = {1.0};
  fit.PI = {0.5, 0.6, 0.0};
  MARGIN(t.lay, t.IY, fit);
  const std::vector<std::string> l = lines_of(rt::contents(UNIT_LISTING));
  // (0,0) to items (2,1): observed 0, expected 9 * 0.5 * 0.4 = 1.8.
  EXPECT_EQ(l[6], "     2     1        0     1.80        -1.800             1.8000");
  // (1,1,1) to items (1,2,3): expected 0, so the last field is left out.
  EXPECT_EQ(l.back(), "     1     2     3         4.000");
}


// The extrapolated cycles against the plain ones over the kinds of the
// model (binary, ordinal and continuous variables, two to four classes,
// missing responses): the same maximum (log L within 0.005, or higher),
// the same verdict, fewer cycles; the proportions and each item's category
// probabilities within [0, 1] and summing to 1 at the end.
TEST_F(LatentClass, AcceleratedCyclesReachThePlainMaximum) {
  const Table mixed = mixed_set();
  const Table binary = binary_set();
  struct Case {
    const char* what;
    const Table* t;
    int classes;
    std::vector<int32_t> OB, O, OX;
    double tol;  // the analysis's default
  };
  const Case cases[] = {
      {"mixed, 3 classes", &mixed, 3, {1, 2, 3, 4}, {4005, 4006}, {1}, 1.0e-12},
      {"mixed, 2 classes", &mixed, 2, {1, 2, 3, 4}, {4005, 4006}, {1}, 1.0e-12},
      {"ordinal and continuous", &mixed, 2, {}, {4005, 4006}, {1}, 1.0e-12},
      {"binary, missing answers", &mixed, 3, {1, 2, 3, 4}, {}, {}, 1.0e-12},
      {"binary, 2 classes", &binary, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, 1.0e-12},
      {"binary, 3 classes", &binary, 3, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, 1.0e-12},
      {"binary, 4 classes", &binary, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, 1.0e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table t = *c.t;
    t.lay.NCLASS = c.classes;
    t.lay.OB = c.OB;
    t.lay.O = c.O;
    t.lay.OX = c.OX;
    t.lay.NCONT = int32_t(c.OX.size());
    LatentClassFit fit[2];
    for (int fast = 0; fast < 2; ++fast) {
      EM_ACCELERATE = fast == 1;
      rt::open_memory(UNIT_LISTING);
      size_fit(t.lay, fit[fast]);
      draw_start_posteriors(t.lay, fit[fast]);
      ASSERT_EQ(CXEM(t.lay, t.IY, t.Y, fit[fast], c.tol, 30000), 0);
    }
    const LatentClassFit& plain = fit[0];
    const LatentClassFit& fast = fit[1];
    EXPECT_GE(fast.loglik, plain.loglik - 0.005);
    EXPECT_EQ(fast.converged, plain.converged);
    EXPECT_TRUE(plain.converged);
    EXPECT_LT(fast.iterations, plain.iterations);
    double sum = 0.0;
    for (double e : fast.ETA) {
      EXPECT_TRUE(e >= 0.0 && e <= 1.0) << e;
      sum += e;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    for (double p : fast.PI) EXPECT_TRUE(p >= 0.0 && p <= 1.0) << p;
    for (int k = 0; k < t.lay.NPO(); ++k)
      for (int cl = 0; cl < c.classes; ++cl) {
        double s = 0.0;
        for (int x = 0; x < 4; ++x) {
          const double p = fast.PROB[lc_ord(t.lay, k, x, cl)];
          EXPECT_TRUE(p >= 0.0 && p <= 1.0) << p;
          s += p;
        }
        EXPECT_NEAR(s, 1.0, 1e-12);
        EXPECT_NEAR(fast.CUM[lc_ord(t.lay, k, 3, cl)], 1.0, 1e-12);
      }
    for (double v : fast.VAR) EXPECT_GT(v, 0.0);
    std::printf("%-26s plain %12.5f %5d   extrapolated %12.5f %5d\n", c.what, plain.loglik,
                plain.iterations, fast.loglik, fast.iterations);
  }
}

// A two-class binary set fitted by flexmix (tests/gen/latent_class_flexmix.R,
// best of 20 starts): the EM from the program's start reaches the same
// maximum, up to the order of the classes, and its fit block gives poLCA's
// figures on the same data (tests/gen/latent_class_polca.R).
TEST_F(LatentClass, BinarySetAgreesWithFlexmixAndPoLCA) {
  Table t = binary_set();
  ASSERT_EQ(t.lay.N, 1000.0);
  t.lay.NCLASS = 2;
  t.lay.OB = {1, 2, 3, 4, 5, 6, 7, 8};
  std::map<std::string, double> ref;
  std::ifstream rin(data_path("lc_binary_ref.txt"));
  for (std::string line; std::getline(rin, line);) {
    const std::size_t cut = line.rfind(' ');
    ref[line.substr(0, cut)] = std::stod(line.substr(cut + 1));
  }
  LatentClassFit fit;
  size_fit(t.lay, fit);
  draw_start_posteriors(t.lay, fit);
  ASSERT_EQ(CXEM(t.lay, t.IY, t.Y, fit, double(1.0e-6f), 1000), 0);
  EXPECT_TRUE(fit.converged);
  EXPECT_NEAR(fit.loglik, ref["loglik"], 0.01);
  // Match the classes by their first item.
  const bool swapped = std::abs(fit.PI[lc_pi(t.lay, 0, 0)] - ref["pi 1 1"]) >
                       std::abs(fit.PI[lc_pi(t.lay, 0, 0)] - ref["pi 1 2"]);
  for (int c = 0; c < 2; ++c) {
    const std::string rc = std::to_string((swapped ? 1 - c : c) + 1);
    EXPECT_NEAR(fit.ETA[std::size_t(c)], ref["eta " + rc], 0.005);
    for (int j = 0; j < 8; ++j)
      EXPECT_NEAR(fit.PI[lc_pi(t.lay, j, c)], ref["pi " + std::to_string(j + 1) + " " + rc], 0.005);
  }

  std::map<std::string, double> polca;
  std::ifstream pin(data_path("lc_polca_fit.txt"));
  for (std::string set, key; pin >> set;) {
    if (set[0] == '#') {
      std::getline(pin, key);
      continue;
    }
    double v = 0.0;
    pin >> key >> v;
    if (set == "binary") polca[key] = v;
  }
  ASSERT_EQ(polca.size(), 6u);
  std::vector<double> E, observed, expected;
  EXPECTO(t.lay, t.IY, fit, E);
  int32_t count = 0;
  COUNTWO1(t.lay, t.IY, E, count, observed, expected);
  const LatentClassFitStatistics s = LCFIT(t.lay, fit, std::vector<int32_t>(8, 2), observed, expected);
  EXPECT_EQ(s.parameters, int32_t(polca["params"]));
  EXPECT_EQ(s.degrees_of_freedom, int32_t(polca["df"]));
  // Figures on the scale of -2 l: the EM's stop leaves l within 0.01.
  EXPECT_NEAR(s.chi_square, polca["g2"], 0.02);
  EXPECT_NEAR(s.aic, polca["aic"], 0.02);
  EXPECT_NEAR(s.bic, polca["bic"], 0.02);
}

}  // namespace
}  // namespace pellam
