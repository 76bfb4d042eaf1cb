// Tests of the EM cycle over the product grid with a latent density: the
// correlated and Ramsay-curve variants reach a stationary point of the
// marginal likelihood, the correlation factor, the checks of the cycle and
// the refusals before it.
#include "estimation/em_population.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "estimation/em.h"
#include "estimation/em_m.h"
#include "estimation/end_point/probes.h"
#include "estimation/end_point/verdict.h"
#include "estimation/report_test_support.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/latent_weights.h"
#include "likelihood/likelihood_test_support.h"
#include "likelihood/makefarray.h"
#include "model/qmultiiter.h"
#include "model/rcurve.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

class EmDensityTest : public LikelihoodTest {
 protected:
  std::vector<double> x, fval = {-5.0, -5.0};
  int32_t NITER = -1;
  std::vector<std::string> window;

  void SetUp() override {
    LikelihoodTest::SetUp();
    rows.clear();
    rt::open_memory(UNIT_LISTING);
    grid(11, 4.0);
    TECOPT.ITENOR = 500;
    TECOPT.CONVCR = 1.0e-7f;
    TECOPT.CMETHOD = 2;
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    LikelihoodTest::TearDown();
  }
  void restart() {
    TearDown();
    SetUp();
  }

  // Six 2PL items, 1-3 on the first dimension and 4-6 on the second (D = 2),
  // or all on the one dimension (D = 1); every one of the 64 patterns, its
  // frequency the rounded expectation of 3000 persons whose traits have
  // correlation R (D = 2) or follow a skewed two-part normal mixture
  // (D = 1). Slot codes: b_1 then a_d of each item.
  void six_items(int32_t D, double R) {
    layout(2, D, 6);
    const double b[] = {-0.8, 0.1, 0.9, -0.4, 0.5, 1.2}, a[] = {1.2, 0.9, 1.5, 1.1, 1.4, 0.8};
    for (int32_t j = 1; j <= 6; ++j) {
      item(j, 12, 2);
      put(j, 3, 0.0);
      put(j, D == 2 && j > 3 ? 6 : 5, 1.0);
    }
    const int32_t Q = 41;
    for (int32_t p = 0; p < 64; ++p) {
      double L = 0.0;
      for (int32_t q1 = 0; q1 < Q; ++q1)
        for (int32_t q2 = 0; q2 < (D == 2 ? Q : 1); ++q2) {
          const double t1 = -5.0 + 0.25 * q1, t2 = -5.0 + 0.25 * q2;
          double w;
          if (D == 2) {
            const double z = (t1 * t1 - 2 * R * t1 * t2 + t2 * t2) / (1 - R * R);
            w = std::exp(-z / 2) / (2 * std::numbers::pi * std::sqrt(1 - R * R)) * 0.0625;
          } else {
            const auto phi = [](double t, double m, double s) {
              return std::exp(-(t - m) * (t - m) / (2 * s * s)) / (s * std::sqrt(2 * std::numbers::pi));
            };
            w = (0.7 * phi(t1, -0.4, 0.8) + 0.3 * phi(t1, 0.9, 0.6)) * 0.25;
          }
          double l = 1.0;
          for (int32_t j = 0; j < 6; ++j) {
            const double t = D == 2 && j >= 3 ? t2 : t1;
            const double P = 1.0 / (1.0 + std::exp(-a[j] * t - b[j]));
            l *= (p >> j) & 1 ? P : 1.0 - P;
          }
          L += w * l;
        }
      std::vector<int32_t> row;
      for (int32_t j = 0; j < 6; ++j) row.push_back((p >> j) & 1);
      row.push_back(int32_t(std::lround(3000.0 * L)) + 1);
      rows.push_back(row);
    }
  }
  // D = 2, correlation (2,1) a free parameter.
  int32_t free_correlation() {
    FACINF.VARFORM = 1;
    PATTERN_MATRIX.RPATMX[0] = -1;
    PATTERN_MATRIX.RPATMX[2] = -1;
    X.push_back(0.0);
    PATTERN_MATRIX.RPATMX[1] = int32_t(X.size());
    return int32_t(X.size());
  }
  // A cubic Ramsay curve of five coefficients, free parameters after the rest.
  void ramsay_curve() {
    MLRCOM.BSP = 3;
    MLRCOM.KNOTS = 5;
    for (int32_t k = 0; k < 5; ++k) {
      X.push_back(0.0);
      MLRCOM.IKNOTS[std::size_t(k)] = int32_t(X.size());
    }
  }
  bool run() {
    finish();
    x.assign(X.size(), 0.0);
    testing::internal::CaptureStdout();
    const bool done = run_em(x, fval, NITER, IY, {});
    window = lines_of(testing::internal::GetCapturedStdout());
    return done;
  }
  double fcnc(const std::vector<double>& v) {
    double F = 0.0;
    GIRTFCNC(PARVAL.NFRCE, v, F, IY);
    return F;
  }
  double fcnrc(const std::vector<double>& v) {
    double F = 0.0;
    GIRTFCNRC(PARVAL.NFRCE, v, F, IY);
    return F;
  }
  // Central differences of F at v in every entry from FROM on: all small at
  // a stationary point.
  template <class Fn>
  void expect_stationary(std::vector<double> v, Fn f, double tol, std::size_t from = 0) {
    for (std::size_t i = from; i < v.size(); ++i) {
      const double v0 = v[i], h = 1e-4;
      v[i] = v0 + h;
      const double fp = f(v);
      v[i] = v0 - h;
      const double fm = f(v);
      v[i] = v0;
      EXPECT_NEAR((fp - fm) / (2 * h), 0.0, tol) << "entry " << i + 1;
    }
  }
  // The product grid of the EM cycle for the present NQUAD and FACTORS, its
  // points in their number order; BASE the product weights, also the
  // grid's weights.
  EmGrid product_grid_of(std::vector<double>& base) {
    EmGrid e;
    e.D = FACINF.FACTORS;
    e.points = grid_points(RUNOPT.NQUAD, e.D);
    std::vector<int32_t> k(static_cast<std::size_t>(e.D));
    base.clear();
    for (int64_t p = 1; p <= e.points; ++p) {
      QMULTIITER(int32_t(p), k);
      double w = 1.0;
      for (const int32_t q : k) {
        e.theta.push_back(QUADGR.QNODE[std::size_t(q - 1)]);
        w *= QUADGR.QWGT[std::size_t(q - 1)];
      }
      base.push_back(w);
    }
    e.weight = base;
    return e;
  }
  // -2 log L of each cycle line.
  std::vector<double> cycle_values() {
    std::vector<double> out;
    for (const std::string& l : window)
      if (l.find("-2*Marginal Loglikelihood:") != std::string::npos)
        out.push_back(std::stod(l.substr(l.rfind(':') + 1)));
    return out;
  }
};

TEST_F(EmDensityTest, CorrelationFactorRoundTrip) {
  // The factor of the current correlations maps back to them.
  layout(2, 3, 1);
  FACINF.VARFORM = 1;
  const double r[] = {0.4, -0.3, 0.25};
  X = {9.0, r[0], r[1], r[2]};
  PATTERN_MATRIX.RPATMX = {};
  PATTERN_MATRIX.RPATMX[0] = PATTERN_MATRIX.RPATMX[2] = PATTERN_MATRIX.RPATMX[5] = -1;
  PATTERN_MATRIX.RPATMX[1] = 2;
  PATTERN_MATRIX.RPATMX[3] = 3;
  PATTERN_MATRIX.RPATMX[4] = 4;
  std::vector<double> l;
  std::vector<int32_t> FMAP;
  ASSERT_EQ(em_correlation_factor(X, l, FMAP), 3);
  // l(2,1) = r21 / sqrt(1 - r21^2).
  EXPECT_NEAR(l[0], r[0] / std::sqrt(1 - r[0] * r[0]), 1e-15);
  std::vector<double> Y(4, 7.0);
  EMCORRXTOXD(l, Y, FMAP);
  EXPECT_EQ(Y[0], 7.0);
  for (int32_t i = 1; i < 4; ++i) EXPECT_NEAR(Y[std::size_t(i)], r[i - 1], 1e-14);
}

TEST_F(EmDensityTest, CorrelatedEmReachesAStationaryPoint) {
  // A grid fine enough for the correlated density: on a coarse one the
  // weights of a nearly singular matrix sum to more than 1.
  grid(21, 4.0);
  six_items(2, 0.5);
  const int32_t rc = free_correlation();
  ASSERT_TRUE(run());
  EXPECT_EQ(window.back(), " End of Estimation using EM");
  ASSERT_GT(NITER, 3);
  EXPECT_LT(NITER, 500);
  // The default start 0.5 of the factor entry is the correlation 0.447;
  // the estimate lies near the generating 0.5.
  EXPECT_NEAR(x[std::size_t(rc - 1)], 0.5, 0.08);
  EXPECT_NEAR(fval[0], fcnc(x), 1e-9 * fval[0]);
  EXPECT_EQ(fval[1], 2 * fval[0]);
  // Every entry, items and correlation, at a stationary point of GIRTFCNC.
  expect_stationary(x, [&](const std::vector<double>& v) { return fcnc(v); }, 2e-2);
  // -2 log L never rises from cycle to cycle.
  const auto v = cycle_values();
  ASSERT_EQ(v.size(), std::size_t(NITER));
  for (std::size_t i = 1; i < v.size(); ++i) EXPECT_LE(v[i], v[i - 1] + 1e-3) << "cycle " << i + 1;
}

// Three dimensions on a 7-point grid, every correlation free (codes 1-3):
// the grid of the EM cycle, its product weights, and counts at the points.
class CorrelationStepTest : public EmDensityTest {
 protected:
  EmGrid g;
  std::vector<double> base;
  void SetUp() override {
    EmDensityTest::SetUp();
    grid(7, 3.0);
    layout(2, 3, 1);
    FACINF.VARFORM = 1;
    PATTERN_MATRIX.RPATMX = {};
    PATTERN_MATRIX.RPATMX[0] = PATTERN_MATRIX.RPATMX[2] = PATTERN_MATRIX.RPATMX[5] = -1;
    PATTERN_MATRIX.RPATMX[1] = 1;
    PATTERN_MATRIX.RPATMX[3] = 2;
    PATTERN_MATRIX.RPATMX[4] = 3;
    g = product_grid_of(base);
  }
  // The weights of the cycle for the correlations R (21, 31, 32), as the
  // likelihood forms them.
  std::vector<double> weights(const std::vector<double>& R) {
    std::vector<double> W(base.size());
    EXPECT_TRUE(em_cycle_weights(R, base, W));
    return W;
  }
};

TEST_F(CorrelationStepTest, ObjectiveIsTheDensityShareOfTheCompleteLikelihood) {
  // Counts of no particular shape: the objective moves as -sum n log W of
  // the likelihood's own weights, and its gradient is that of its value.
  std::vector<double> n(base.size());
  for (std::size_t p = 0; p < n.size(); ++p) n[p] = 1000.0 * base[p] * (1.3 + std::sin(0.7 * p));
  const std::vector<std::vector<double>> R = {{0.3, -0.2, 0.5}, {0.6, 0.1, 0.2}};
  std::vector<std::vector<double>> l(2);
  std::vector<int32_t> FMAP;
  for (int32_t i = 0; i < 2; ++i) ASSERT_EQ(em_correlation_factor(R[i], l[i], FMAP), 3);
  CorrelationObjective f(FMAP, g, base, n);
  std::vector<double> G(3), unused(3);
  const double f0 = f(l[0], G), f1 = f(l[1], unused);
  const std::vector<double> W0 = weights(R[0]), W1 = weights(R[1]);
  double want = 0.0;
  for (std::size_t p = 0; p < n.size(); ++p) want -= n[p] * (std::log(W1[p]) - std::log(W0[p]));
  EXPECT_NEAR(f1 - f0, want, 1e-9 * std::fabs(want));
  for (std::size_t i = 0; i < 3; ++i) {
    std::vector<double> lp = l[0], lm = l[0];
    lp[i] += 1e-5;
    lm[i] -= 1e-5;
    const double d = (f(lp, unused) - f(lm, unused)) / 2e-5;
    EXPECT_NEAR(G[i], d, 1e-6 * std::max(1.0, std::fabs(d))) << "entry " << i + 1;
  }
}

TEST_F(CorrelationStepTest, StepGivesBackTheCorrelationsOfTheCounts) {
  // Counts spread as the grid density of R: the M-step, from any start,
  // ends at R, whatever weights the cycle held.
  const std::vector<double> R = {0.45, -0.3, 0.6};
  std::vector<double> n = weights(R);
  for (double& v : n) v *= 2500.0;
  for (const std::vector<double>& start :
       {std::vector<double>{0.0, 0.0, 0.0}, std::vector<double>{-0.5, 0.4, 0.1}}) {
    std::vector<double> X = start;
    g.weight = weights(start);
    CorrelationSums sums;
    sums.start(X, g, base);
    ASSERT_EQ(sums.K, 3);
    for (std::size_t p = 0; p < n.size(); ++p) sums.vsum[p] = n[p] / g.weight[p];
    CorrelationStep step;
    em_correlation_mstep(X, g, base, sums, step);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(X[i], R[i], 1e-9) << "entry " << i + 1;
  }
}

TEST_F(EmDensityTest, NewtonStepIsTheMarginalLikelihoodsAlongTheEmStep) {
  // Six items at their generating values, the correlation 0.2 against the
  // data's 0.5, on a grid where no probability reaches a floor: the E-step's
  // sums give the slope and curvature of the marginal likelihood along the
  // EM step (Fisher's and Louis' identities), so that alpha is the Newton
  // step of GIRTFCNC's -log L along it, here several EM steps long.
  grid(13, 3.0);
  six_items(2, 0.5);
  const double b[] = {-0.8, 0.1, 0.9, -0.4, 0.5, 1.2}, a[] = {1.2, 0.9, 1.5, 1.1, 1.4, 0.8};
  for (int32_t j = 1; j <= 6; ++j) {
    X[std::size_t(PATTERN_MATRIX.at(j, 3) - 1)] = -b[j - 1];
    X[std::size_t(PATTERN_MATRIX.at(j, j > 3 ? 6 : 5) - 1)] = a[j - 1];
  }
  const int32_t rc = free_correlation();
  X[std::size_t(rc - 1)] = 0.2;
  finish();
  std::vector<double> base;
  EmGrid g = product_grid_of(base);
  ASSERT_TRUE(em_cycle_weights(X, base, g.weight));
  // The E-step: v(p) = f L(p) / sum_p L(p) W(p) of every pattern.
  tabulate_kernel(X, g.points, false);
  ProbArray& f = KERNEL_TABLES.f;
  CorrelationSums sums;
  sums.start(X, g, base);
  ASSERT_EQ(sums.K, 1);
  std::vector<double> v(std::size_t(g.points));
  for (const std::vector<int32_t>& row : rows) {
    double sum = 0.0;
    for (int64_t p = 1; p <= g.points; ++p) {
      double L = 1.0;
      for (int32_t j = 1; j <= 6; ++j) L *= f.f(j, row[std::size_t(j - 1)] + 1, p);
      ASSERT_GT(L, 0.0);
      v[std::size_t(p - 1)] = L;
      sum += L * g.weight[std::size_t(p - 1)];
    }
    for (double& x : v) x *= row[6] / sum;
    sums.add(v.data(), row[6]);
  }
  std::vector<double> Y = X;
  CorrelationStep step;
  step.radius = 2.0;  // the trust region's largest: the Newton step within it
  em_correlation_mstep(Y, g, base, sums, step);
  EXPECT_GT(Y[std::size_t(rc - 1)], 0.2);
  // -log L along the EM step's way (asinh(l) in a line), by differences.
  const auto phi = [&](double t) {
    std::vector<double> Z = X;
    em_correlation_point(step, t, Z);
    return fcnc(Z);
  };
  const double h = 1e-3, f0 = phi(0.0), fp = phi(h), fm = phi(-h);
  const double newton = -((fp - fm) / (2 * h)) / ((fp - 2 * f0 + fm) / (h * h));
  EXPECT_GT(newton, 2.0);
  EXPECT_NEAR(step.alpha, newton, 1e-4 * newton);
  // From the first cycle's trust region (0.25 of asinh(l)) the step stops
  // at its edge.
  CorrelationStep first;
  Y = X;
  em_correlation_mstep(Y, g, base, sums, first);
  const double dz = std::asinh(first.l1[0]) - std::asinh(first.l0[0]);
  EXPECT_NEAR(first.alpha, std::min(newton, 0.25 / std::fabs(dz)), 1e-4 * newton);
}

TEST_F(EmDensityTest, CorrelatedGradientCheckDifferencesTheFactor) {
  // CMETHOD 3: the norm printed after the first cycle is that of GIRTGDNC
  // with the correlation entry the central difference in the factor entry.
  six_items(2, 0.5);
  const int32_t rc = free_correlation();
  TECOPT.CMETHOD = 3;
  TECOPT.ITENOR = 1;
  ASSERT_TRUE(run());
  ASSERT_EQ(NITER, 1);
  std::vector<double> G(x.size());
  GIRTGDNC(PARVAL.NFRCE, x, G, IY);
  const double r = x[std::size_t(rc - 1)], l = r / std::sqrt(1 - r * r), h = double(1.0e-3f);
  std::vector<double> xp = x, xm = x;
  const double lp = l + h, lm = l - h;
  xp[std::size_t(rc - 1)] = lp / std::sqrt(1 + lp * lp);
  xm[std::size_t(rc - 1)] = lm / std::sqrt(1 + lm * lm);
  G[std::size_t(rc - 1)] = (fcnc(xp) - fcnc(xm)) / (2 * h);
  double norm = 0.0;
  for (const double g : G) norm += g * g;
  char want[64];
  std::snprintf(want, sizeof want, "Iteration:   1 L2-Norm of MML's Gradient:%15.3f",
                std::sqrt(norm));
  ASSERT_GE(window.size(), 2u);
  EXPECT_EQ(window[window.size() - 2], want);
}

TEST_F(EmDensityTest, RamsayCurveEmAndTheStandardisedScale) {
  six_items(1, 0.0);
  // The curve's location and scale trade off against the items', so the
  // cycles crawl: 200 of them, each lowering -2 log L.
  TECOPT.ITENOR = 200;
  const std::size_t items = X.size();
  ramsay_curve();
  ASSERT_TRUE(run());
  EXPECT_EQ(window.back(), " End of Estimation using EM");
  ASSERT_GT(NITER, 3);
  const auto v = cycle_values();
  ASSERT_EQ(v.size(), std::size_t(NITER));
  for (std::size_t i = 1; i < v.size(); ++i) EXPECT_LE(v[i], v[i - 1] + 1e-3) << "cycle " << i + 1;
  EXPECT_LT(v.back(), v.front() - 1.0);
  // The items come back on the scale of the standardised curve: undoing
  // theta = mean + sd z gives the estimates on the curve's own scale, at
  // which F is the value returned; the coefficients there minimise F: their
  // M-step closes each cycle and its solver sees F from its start value, so
  // that its relative-reduction test does not end it while slopes of 0.05
  // remain (as a test against the level of F did).
  const int32_t Q = RUNOPT.NQUAD;
  std::vector<double> g(static_cast<std::size_t>(Q)), z(g.size()), gz(g.size());
  const std::span<const double> nodes(QUADGR.QNODE.data(), std::size_t(Q));
  RCURVE(x, Q, nodes, g);
  double mean = 0.0, sd = 1.0;
  RCNORM(Q, nodes, g, mean, sd, z, gz);
  EXPECT_GT(std::fabs(mean) + std::fabs(sd - 1.0), 1e-3);
  std::vector<double> own = x;
  for (int32_t j = 1; j <= 6; ++j) {
    const std::size_t b = std::size_t(PATTERN_MATRIX.at(j, 3) - 1);
    const std::size_t a = std::size_t(PATTERN_MATRIX.at(j, 5) - 1);
    own[a] = x[a] / sd;
    own[b] = x[b] + own[a] * mean;
  }
  EXPECT_NEAR(fcnrc(own), fval[0], 1e-9 * fval[0]);
  expect_stationary(own, [&](const std::vector<double>& w) { return fcnrc(w); }, 5e-3, items);
}

TEST_F(EmDensityTest, RamsayCurveNearestTheNormal) {
  // The curve of least distance from the normal on the grid: the normal's
  // expected log weight under it, sum_q QWGT(q) log W(q) over the interior
  // nodes, is stationary in the coefficients and above that of the flat
  // curve it starts from, and its weights follow the normal's.
  six_items(1, 0.0);
  ramsay_curve();
  finish();
  const int32_t Q = RUNOPT.NQUAD;
  std::vector<double> W(static_cast<std::size_t>(Q));
  const auto expected_log = [&](const std::vector<double>& v) {
    ramsay_weights(v, W);
    double s = 0.0;
    for (int32_t q = 1; q + 1 < Q; ++q)
      s += QUADGR.QWGT[std::size_t(q)] * std::log(W[std::size_t(q)]);
    return s;
  };
  std::vector<double> v(X.size(), 0.0);
  const double flat = expected_log(v);
  ramsay_nearest_normal(v);
  const double near = expected_log(v);
  EXPECT_GT(near, flat + 0.1);
  for (int32_t k = 0; k < 5; ++k) {
    const std::size_t c = std::size_t(MLRCOM.IKNOTS[std::size_t(k)] - 1);
    for (const double step : {-1e-3, 1e-3}) {
      std::vector<double> w = v;
      w[c] += step;
      EXPECT_LE(expected_log(w), near + 1e-7) << "coefficient " << k + 1 << " step " << step;
    }
  }
  ramsay_weights(v, W);
  for (int32_t q = 3; q + 3 < Q; ++q)
    EXPECT_NEAR(W[std::size_t(q)], QUADGR.QWGT[std::size_t(q)], 0.1 * QUADGR.QWGT[std::size_t(q)])
        << "node " << q + 1;
}

TEST_F(EmDensityTest, CurveTakingTheWeightOffAPointIsNamed) {
  // A curve whose first coefficient is large leaves the first interior
  // node a few millionths of the weight. A lower point that takes still
  // more off it is named with that node; one that gives weight back, one
  // that is not lower and a model without a curve get no such reason.
  six_items(1, 0.0);
  ramsay_curve();
  finish();
  const std::size_t c0 = std::size_t(MLRCOM.IKNOTS[0] - 1);
  const auto at = [&](double coefficient, double slope) {
    std::vector<double> v(X.size(), 0.0);
    for (int32_t j = 1; j <= 6; ++j) v[std::size_t(PATTERN_MATRIX.at(j, 5) - 1)] = slope;
    v[c0] = coefficient;
    return v;
  };
  const std::vector<double> x = at(20.0, 2.0), lower = at(25.0, 0.6);
  ASSERT_LT(fcnrc(lower), fcnrc(x));
  std::vector<double> W(static_cast<std::size_t>(RUNOPT.NQUAD));
  ramsay_weights(x, W);
  double total = 0.0;
  for (const double w : W) total += w;
  ASSERT_LT(W[1], 1e-4 * total);
  char node[32];
  std::snprintf(node, sizeof node, "%.3G", QUADGR.QNODE[1]);
  const std::string reason = curve_takes_weight_off(x, lower, IY);
  EXPECT_EQ(reason.rfind(std::string("THE CURVE TAKES THE WEIGHT OFF THE POINT ") + node +
                             ": -2 LOG L FALLS BY ",
                         0),
            0u)
      << reason;
  EXPECT_NE(reason.find(" AS ITS WEIGHT FALLS FROM "), std::string::npos) << reason;
  EXPECT_EQ(curve_takes_weight_off(x, at(15.0, 0.6), IY), "");  // weight given back
  ASSERT_GT(fcnrc(at(25.0, 2.0)), fcnrc(at(20.0, 0.6)));
  EXPECT_EQ(curve_takes_weight_off(at(20.0, 0.6), at(25.0, 2.0), IY), "");  // not lower
  MLRCOM.BSP = 0;
  EXPECT_EQ(curve_takes_weight_off(x, lower, IY), "");
}

TEST_F(EmDensityTest, ACurveThatRunsOffIsFound) {
  // The probe of a curve that runs off. At EM's end point (the items on
  // the curve's own scale) on data of a trait with no mass below -1 (every
  // case drawn from 0.4 + 0.6 z, z a standard normal cut at -2.3), the
  // curve has taken the weight off the interior points below -1, and the
  // probe names the lightest, where the likelihood does not rise as the
  // weight falls further. At the maximum of data drawn from the model
  // itself with a curve that leaves the point -3.2 a millionth of the
  // weight (10^6 cases: about one there), the likelihood falls as that
  // weight falls, and no point is named; nor without a curve.
  six_items(1, 0.0);
  rows.clear();
  const double b[] = {-0.8, 0.1, 0.9, -0.4, 0.5, 1.2}, a[] = {1.2, 0.9, 1.5, 1.1, 1.4, 0.8};
  for (int32_t p = 0; p < 64; ++p) {
    double L = 0.0, mass = 0.0;
    for (double z = -2.3; z < 5.0; z += 0.01) {
      const double t = 0.4 + 0.6 * z, w = std::exp(-z * z / 2);
      double l = w;
      for (int32_t j = 0; j < 6; ++j) {
        const double P = 1.0 / (1.0 + std::exp(-a[j] * t - b[j]));
        l *= (p >> j) & 1 ? P : 1.0 - P;
      }
      L += l;
      mass += w;
    }
    std::vector<int32_t> row;
    for (int32_t j = 0; j < 6; ++j) row.push_back((p >> j) & 1);
    row.push_back(int32_t(std::lround(3000.0 * L / mass)) + 1);
    rows.push_back(row);
  }
  ramsay_curve();
  ASSERT_TRUE(run());
  rcurve_unstandardise(x);
  ProbArray fa, ga;
  size_arrays(fa, ga);
  MAKEFARRAY(PARVAL.NFRCE, x, IY, fa);
  const CurveRunOff off = probe_curve_off(x, fcnrc(x), IY, fa);
  const std::vector<double> shares = curve_log_shares(x);
  ASSERT_EQ(shares.size(), std::size_t(RUNOPT.NQUAD));
  ASSERT_GE(off.node, 2);
  EXPECT_LT(QUADGR.QNODE[std::size_t(off.node - 1)], -1.0);
  EXPECT_NEAR(off.from, shares[std::size_t(off.node - 1)], 1e-9 * std::abs(off.from));
  EXPECT_LT(off.from, std::log(1e-4));
  EXPECT_LT(off.to, off.from);
  EXPECT_GE(off.gain, 0.0);
  MLRCOM.BSP = 0;
  EXPECT_EQ(probe_curve_off(x, fcnrc(x), IY, fa).node, 0);
  MLRCOM.BSP = 3;

  // The model's own data: X the model's point, every frequency the
  // rounded expectation of 10^6 cases (one more).
  std::vector<double> v(X.size(), 0.0);
  for (int32_t j = 1; j <= 6; ++j) {
    v[std::size_t(PATTERN_MATRIX.at(j, 3) - 1)] = -b[j - 1];  // the item's z - b_1
    v[std::size_t(PATTERN_MATRIX.at(j, 5) - 1)] = a[j - 1];
  }
  v[std::size_t(MLRCOM.IKNOTS[0] - 1)] = 23.0;
  const int32_t Q = RUNOPT.NQUAD;
  std::vector<double> W(static_cast<std::size_t>(Q));
  ramsay_weights(v, W);
  ASSERT_LT(W[1], 1e-5);
  ASSERT_GT(W[1], 1e-7);
  rows.clear();
  for (int32_t p = 0; p < 64; ++p) {
    double L = 0.0;
    for (int32_t q = 0; q < Q; ++q) {
      double l = W[std::size_t(q)];
      for (int32_t j = 0; j < 6; ++j) {
        const double P = 1.0 / (1.0 + std::exp(-a[j] * QUADGR.QNODE[std::size_t(q)] - b[j]));
        l *= (p >> j) & 1 ? P : 1.0 - P;
      }
      L += l;
    }
    std::vector<int32_t> row;
    for (int32_t j = 0; j < 6; ++j) row.push_back((p >> j) & 1);
    row.push_back(int32_t(std::lround(1.0e6 * L)) + 1);
    rows.push_back(row);
  }
  finish();
  MAKEFARRAY(PARVAL.NFRCE, v, IY, fa);
  EXPECT_EQ(probe_curve_off(v, fcnrc(v), IY, fa).node, 0);
}

TEST_F(EmDensityTest, FixedCorrelationIsUsedWithoutItsMStep) {
  grid(21, 4.0);
  // VARFORM other than 1: the fixed correlation 0.5 weights the grid; the
  // items reach the stationary point of that likelihood and the
  // correlation stays.
  six_items(2, 0.5);
  FACINF.VARFORM = -1;
  PATTERN_MATRIX.RPATMX[0] = PATTERN_MATRIX.RPATMX[2] = -1;
  PATTERN_MATRIX.RPATMX[1] = -2;
  PARVAL.FXCE[0] = 0.5;
  ASSERT_TRUE(run());
  EXPECT_NEAR(fval[0], fcnc(x), 1e-9 * fval[0]);
  expect_stationary(x, [&](const std::vector<double>& v) { return fcnc(v); }, 2e-2);
  EXPECT_EQ(CORCOM.CORRM[1], 0.5);
}

}  // namespace
}  // namespace pellam::test
