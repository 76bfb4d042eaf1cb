// Tests of the ML and MAP person scorers: worked cases, and estimates and
// standard errors against independent maximisations in R.
#include "diagnostics/pabili.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "diagnostics/diagnostics_test_support.h"
#include "model/pfuncab.h"

namespace pellam::test {
namespace {

class PabiliTest : public ScoreTest {
 protected:
  std::vector<double> TH, SE;
  std::vector<int32_t> BOUND;
  // Scores the table; returns nothing, fills TH, SE and BOUND.
  void score(bool map) {
    const std::size_t n = rows.size();
    TH.assign(n * 3, -9.0);
    SE.assign(n * 3, -9.0);
    BOUND.assign(n, -9);
    score_patterns(map, IY, X, TH, SE, BOUND);
  }
  double theta(std::size_t p) const { return TH[p - 1]; }
  double se(std::size_t p) const { return SE[p - 1]; }
};

std::vector<Item3> same(int n, Item3 it) { return std::vector<Item3>(std::size_t(n), it); }

// Worked cases, one row each: the group's mean and SD, the items, the
// pattern, the method, and the estimate and standard error wanted (SE < 0:
// not checked; NaN: none, as for an estimate where the likelihood has no
// curvature).
TEST_F(PabiliTest, WorkedCases) {
  struct Case {
    const char* what;
    bool map;
    double mu, sigma;
    int n;
    Item3 item;
    int32_t response;  // every item answered so (999 missing)
    double theta, se, tol;
  };
  const Case kCases[] = {
      {"ML all correct", false, 0.0, 1.0, 5, {1.2, 0.3, 0.0}, 1, 4.0, -1, 1e-9},
      {"ML all wrong", false, 0.0, 1.0, 5, {1.2, 0.3, 0.0}, 0, -4.0, -1, 1e-9},
      {"ML all correct, mean 0.5", false, 0.5, 1.0, 5, {1.2, 0.3, 0.0}, 1, 4.5, -1, 1e-9},
      {"MAP sigma 1", true, 0.0, 1.0, 10, {1.0, 0.0, 0.0}, 1, 1.6335, 0.6500, 5e-5},
      {"MAP sigma 2", true, 0.0, 2.0, 10, {1.0, 0.0, 0.0}, 1, 2.6470, 1.0734, 5e-5},
      {"MAP all missing", true, 0.3, 2.0, 4, {1.0, 0.0, 0.0}, 999, 0.3, 2.0, 1e-12},
      {"ML all missing", false, 0.3, 2.0, 4, {1.0, 0.0, 0.0}, 999, 0.3, NAN, 1e-12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetUp();
    model({{c.mu, c.sigma, same(c.n, c.item)}});
    std::vector<int32_t> r(std::size_t(c.n), c.response);
    r.push_back(3);
    rows = {r};
    finish();
    NTOTAL = 3;
    score(c.map);
    EXPECT_NEAR(theta(1), c.theta, c.tol);
    if (c.se >= 0) {
      EXPECT_NEAR(se(1), c.se, c.tol);
    }
    // All correct (wrong) under ML: the likelihood still rises at the upper
    // (lower) end, which is a bound without a standard error.
    const int32_t side = c.map || c.response == 999 ? 0 : c.response == 1 ? 1 : -1;
    EXPECT_EQ(BOUND[0], side);
    EXPECT_EQ(std::isnan(se(1)), side != 0 || std::isnan(c.se));
    EXPECT_EQ(TH[1], 1.0);  // frequency / NTOTAL
    const bool singular = rt::contents(UNIT_LISTING).find(
                              " IN ITERATION #  0,MATRIX HESSIAN  MAY BE SINGULAR.") !=
                          std::string::npos;
    EXPECT_EQ(singular, !c.map && c.response == 999);
    TearDown();
  }
}

// Column D+2: exp(-f); MAP's objective holds the prior term.
TEST_F(PabiliTest, LikelihoodColumn) {
  model({{0.0, 1.0, same(6, {1.0, 0.2, 0.0})}});
  rows = {{1, 0, 1, 1, 0, 0, 1}};
  finish();
  score(false);
  double f = 0.0;
  const int32_t u[6] = {1, 0, 1, 1, 0, 0};
  for (int32_t j = 0; j < 6; ++j) {
    const double p = 1.0 / (1.0 + std::exp(-(theta(1) - 0.2)));
    f -= std::log(u[j] ? p : 1.0 - p);
  }
  EXPECT_NEAR(TH[2], std::exp(-f), 1e-12);
  score(true);
  double fm = 0.0;
  for (int32_t j = 0; j < 6; ++j) {
    const double p = 1.0 / (1.0 + std::exp(-(theta(1) - 0.2)));
    fm -= std::log(u[j] ? p : 1.0 - p);
  }
  fm += theta(1) * theta(1) / 2.0;
  EXPECT_NEAR(TH[2], std::exp(-fm), 1e-12);
}

// Two groups with the same items: the all-correct pattern stops at each
// group's bound, an interior pattern has the same estimate in both.
TEST_F(PabiliTest, GroupMeansMoveOnlyTheBounds) {
  const auto items = same(5, {1.0, -0.2, 0.0});
  model({{0.0, 1.0, items}, {0.5, 1.0, items}});
  rows = {{1, 1, 1, 1, 1, 1}, {1, 0, 1, 0, 0, 1}, {1, 1, 1, 1, 1, 1}, {1, 0, 1, 0, 0, 1}};
  finish({2, 2});
  score(false);
  EXPECT_NEAR(theta(1), 4.0, 1e-9);
  EXPECT_NEAR(theta(3), 4.5, 1e-9);
  EXPECT_NEAR(theta(2), theta(4), 1e-5);
  EXPECT_GT(se(2), 0.0);
}

// Runaway estimates (a near-Guttman 2PL fit whose slopes ran off to 26 ..
// 63): the all-correct and all-wrong patterns' likelihood rises up to the
// ends of the range, though their probabilities are 1 to double precision
// well inside it, where the solver stops on its gradient tolerance (the
// all-correct pattern ended at 3.25 with an s.e. of 9.2E6, the all-wrong
// one at -4 unmarked with an s.e. of 1E9): each is the end of the range,
// marked, with no s.e. Under MAP the prior gives both a maximum inside;
// an interior Guttman pattern keeps its maximum inside, under ML too.
TEST_F(PabiliTest, RunawayEstimatesReachTheEnds) {
  const double a[8] = {26.244, 47.975, 50.610, 56.826, 63.038, 47.893, 40.043, 26.028};
  const double B[8] = {43.794, 41.614, 28.192, -0.139, -23.027, -29.354, -47.025, -46.002};
  std::vector<Item3> items;
  for (int j = 0; j < 8; ++j) items.push_back({a[j], -B[j], 0.0});
  for (const bool map : {false, true}) {
    SCOPED_TRACE(map ? "MAP" : "ML");
    SetUp();
    model({{0.0, 1.0, items}});
    rows = {{1, 1, 1, 1, 1, 1, 1, 1, 4}, {0, 0, 0, 0, 0, 0, 0, 0, 2}, {1, 1, 1, 1, 1, 0, 0, 0, 3}};
    finish();
    NTOTAL = 9;
    score(map);
    for (std::size_t p = 1; p <= 2; ++p) {
      const int32_t side = map ? 0 : p == 1 ? 1 : -1;
      EXPECT_EQ(BOUND[p - 1], side) << p;
      if (map) {
        EXPECT_LT(std::fabs(theta(p)), 4.0) << p;
        EXPECT_GT(se(p), 0.0) << p;
      } else {
        EXPECT_EQ(theta(p), 4.0 * side) << p;
        EXPECT_TRUE(std::isnan(se(p))) << p;
      }
    }
    EXPECT_EQ(BOUND[2], 0);
    EXPECT_TRUE(theta(3) > 0.0 && theta(3) < 0.6) << theta(3);
    EXPECT_TRUE(std::isfinite(se(3)) && se(3) > 0.0);
    TearDown();
  }
}

// Rasch items with eRm's difficulties: the estimate of every interior raw
// score is eRm's person parameter.
TEST_F(PabiliTest, RaschScoresMatchErm) {
  const auto ref = reference_lines("scores_ref.txt");
  std::vector<Item3> items;
  std::vector<std::pair<double, double>> want;
  for (const auto& l : ref) {
    if (l[0] == "rasch_item") items.push_back({1.0, std::stod(l[2]), 0.0});
    if (l[0] == "rasch") want.emplace_back(std::stod(l[2]), std::stod(l[3]));
  }
  ASSERT_EQ(items.size(), 8u);
  ASSERT_EQ(want.size(), 7u);
  model({{0.0, 1.0, items}});
  for (int32_t r = 1; r <= 7; ++r) {
    std::vector<int32_t> row(8, 0);
    for (int32_t j = 0; j < r; ++j) row[std::size_t((j * 3) % 8)] = 1;  // any r items
    row.push_back(1);
    rows.push_back(row);
  }
  finish();
  score(false);
  for (std::size_t r = 1; r <= 7; ++r) {
    EXPECT_NEAR(theta(r), want[r - 1].first, 1e-4) << r;
    EXPECT_NEAR(se(r), want[r - 1].second, 5e-4 * want[r - 1].second) << r;
  }
}

// Correlated traits: MAP's prior is the normal density of the traits'
// covariance matrix Sigma (as the likelihood weights the grid), so the mode
// is where the gradient of log L - theta' Sigma^-1 theta / 2 vanishes and
// the SEs are those of the inverse of its negative Hessian (both by
// central differences here); ML, without a prior, gives the same scores
// whatever the correlation.
TEST_F(PabiliTest, CorrelatedPrior) {
  struct Case {
    const char* what;
    double V1, C, V2;
  };
  const Case kCases[] = {{"correlation +0.6", 1.0, 0.6, 1.0},
                         {"correlation -0.4, variances 2.25 and 0.64", 2.25, -0.48, 0.64}};
  const std::vector<std::vector<int32_t>> patterns = {{1, 0, 1, 1}, {0, 0, 1, 0}, {1, 999, 1, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetUp();
    correlated_pair(c.V1, c.C, c.V2);
    rows.clear();
    for (auto r : patterns) {
      r.push_back(1);
      rows.push_back(r);
    }
    finish();
    const std::size_t n = rows.size();
    TH.assign(n * 4, -9.0);
    SE.assign(n * 4, -9.0);
    score_patterns(true, IY, X, TH, SE);
    const double det = c.V1 * c.V2 - c.C * c.C;
    for (std::size_t p = 0; p < n; ++p) {
      const auto lp = [&](double t1, double t2) {
        const std::vector<double> th = {t1, t2};
        double f = -(c.V2 * t1 * t1 - 2 * c.C * t1 * t2 + c.V1 * t2 * t2) / (2 * det);
        for (int32_t j = 1; j <= 4; ++j)
          if (patterns[p][std::size_t(j - 1)] < 998)
            f += std::log(PFUNCAB(j, X, patterns[p][std::size_t(j - 1)], th));
        return f;
      };
      const double t1 = TH[p], t2 = TH[n + p], h = 1e-4;
      EXPECT_NEAR((lp(t1 + h, t2) - lp(t1 - h, t2)) / (2 * h), 0.0, 1e-4) << p;
      EXPECT_NEAR((lp(t1, t2 + h) - lp(t1, t2 - h)) / (2 * h), 0.0, 1e-4) << p;
      const double h11 = (lp(t1 + h, t2) - 2 * lp(t1, t2) + lp(t1 - h, t2)) / (h * h);
      const double h22 = (lp(t1, t2 + h) - 2 * lp(t1, t2) + lp(t1, t2 - h)) / (h * h);
      const double h12 =
          (lp(t1 + h, t2 + h) - lp(t1 + h, t2 - h) - lp(t1 - h, t2 + h) + lp(t1 - h, t2 - h)) /
          (4 * h * h);
      const double hdet = h11 * h22 - h12 * h12;
      EXPECT_NEAR(SE[p], std::sqrt(-h22 / hdet), 1e-5) << p;
      EXPECT_NEAR(SE[n + p], std::sqrt(-h11 / hdet), 1e-5) << p;
    }
    // ML: the same figures with the traits uncorrelated.
    score_patterns(false, IY, X, TH, SE);
    const std::vector<double> correlated = TH;
    X[std::size_t(PATTERN_MATRIX.RPATMX[1] - 1)] = 0.0;
    score_patterns(false, IY, X, TH, SE);
    EXPECT_EQ(TH, correlated);
    TearDown();
  }
}

// 2PL and 3PL items, two groups with item rows of their own (group 2 mean
// 0.5, SD 1 or 2), patterns with missing responses: ML and MAP estimates
// and standard errors against R's optimize and numDeriv.
TEST_F(PabiliTest, TwoGroupScoresMatchR) {
  const auto ref = reference_lines("scores_ref.txt");
  const std::vector<std::vector<int32_t>> pats = {{1, 0, 1, 0, 0, 1},   {1, 1, 0, 1, 0, 0},
                                                  {0, 1, 1, 1, 1, 0},   {1, 1, 1, 0, 999, 0},
                                                  {999, 0, 1, 1, 0, 1}, {1, 0, 0, 0, 1, 1}};
  struct Fixture {
    const char* name;
    std::vector<Item3> g1, g2;
  };
  const Fixture fixtures[] = {
      {"2pl",
       {{0.8, -1.0, 0}, {1.2, -0.3, 0}, {1.5, 0.2, 0}, {0.6, 0.5, 0}, {1.0, 1.1, 0}, {2.0, 0.0, 0}},
       {{0.9, -0.8, 0}, {1.1, -0.2, 0}, {1.4, 0.3, 0}, {0.7, 0.4, 0}, {1.0, 1.0, 0}, {1.8, 0.1, 0}}},
      {"3pl",
       {{1.0, -1.0, 0.1},
        {1.3, -0.3, 0.2},
        {1.6, 0.2, 0.15},
        {0.9, 0.5, 0.25},
        {1.2, 1.1, 0.1},
        {1.8, 0.0, 0.2}},
       {{1.1, -0.9, 0.12},
        {1.2, -0.2, 0.18},
        {1.5, 0.3, 0.15},
        {1.0, 0.6, 0.2},
        {1.1, 1.0, 0.1},
        {1.7, 0.1, 0.22}}},
  };
  int checked = 0;
  for (const Fixture& fx : fixtures)
    for (const bool map : {false, true})
      for (const double s2 : {1.0, 2.0}) {
        SCOPED_TRACE(std::string(fx.name) + (map ? " MAP" : " ML") + " sigma " +
                     std::to_string(s2));
        SetUp();
        model({{0.0, 1.0, fx.g1}, {0.5, s2, fx.g2}});
        for (int g = 0; g < 2; ++g)
          for (auto p : pats) {
            p.push_back(1);
            rows.push_back(p);
          }
        finish({6, 6});
        score(map);
        for (const auto& l : ref) {
          if (l[0] != "score" || l[1] != fx.name || l[2] != (map ? "MAP" : "ML") ||
              std::stod(l[3]) != s2)
            continue;
          const std::size_t p = std::stoul(l[4]);
          EXPECT_NEAR(theta(p), std::stod(l[5]), 1e-4) << p;
          EXPECT_NEAR(se(p), std::stod(l[6]), 5e-4 * std::stod(l[6])) << p;
          ++checked;
        }
        TearDown();
      }
  EXPECT_EQ(checked, 2 * 2 * 2 * 12);
}

// mirt's ML scores at fixed parameters (tests/gen/diagnostics_ml_bounds_ref.R):
// a graded test of six five-category items whose patterns 555553, 111113
// and 255555 have their maximum inside the range although the solver from
// the mean reaches an end of it; and a 2PL test (LSAT6) whose pattern 00001 has its maximum at
// -4.356, beyond the range. Inside: mirt's estimate and s.e.; beyond (mirt
// infinite, or beyond -4): the end of the range, marked, with no s.e.
TEST_F(PabiliTest, MaximumInsideTheRangeOrBound) {
  struct Want {
    std::string pattern;
    double theta, se;
  };
  const auto ref = reference_lines("ml_bounds_ref.txt");
  const auto wanted = [&](const char* model) {
    std::vector<Want> w;
    for (const auto& l : ref)
      if (l[1] == model) w.push_back({l[2], std::stod(l[3]), l[4] == "NA" ? NAN : std::stod(l[4])});
    return w;
  };
  // Each wanted pattern a row of weight 1, scored, then checked.
  const auto score_and_check = [&](const std::vector<Want>& want) {
    for (const Want& w : want) {
      std::vector<int32_t> r;
      for (const char ch : w.pattern) r.push_back(ch - '0');
      r.push_back(1);
      rows.push_back(r);
    }
    finish();
    score(false);
    for (std::size_t p = 1; p <= want.size(); ++p) {
      const Want& w = want[p - 1];
      SCOPED_TRACE(w.pattern);
      if (std::isfinite(w.theta) && std::fabs(w.theta) < 4.0) {
        EXPECT_EQ(BOUND[p - 1], 0);
        EXPECT_NEAR(theta(p), w.theta, 1e-3);
        EXPECT_NEAR(se(p), w.se, 1e-3);
      } else {
        EXPECT_EQ(BOUND[p - 1], w.theta > 0 ? 1 : -1);
        EXPECT_EQ(theta(p), w.theta > 0 ? 4.0 : -4.0);
        EXPECT_TRUE(std::isnan(se(p)));
      }
    }
  };
  {
    const std::vector<Want> want = wanted("graded");
    ASSERT_EQ(want.size(), 6u);
    graded_six_items();
    score_and_check(want);
  }
  {
    TearDown();
    SetUp();
    const std::vector<Want> want = wanted("2pl");
    ASSERT_EQ(want.size(), 4u);
    rows.clear();
    const double a[5] = {0.826, 0.723, 0.891, 0.688, 0.657};
    const double B[5] = {2.773, 0.990, 0.249, 1.285, 2.053};
    std::vector<Item3> items;
    for (int j = 0; j < 5; ++j) items.push_back({a[j], -B[j], 0.0});
    model({{0.0, 1.0, items}});
    score_and_check(want);
  }
}

}  // namespace
}  // namespace pellam::test
