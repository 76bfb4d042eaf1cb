// Tests of the correlated-normal and Ramsay-curve likelihoods and gradients:
// the likelihoods against a brute-force sum written here (own density, own
// grid loops, the kernel PFUNC), the table-driven and kernel forms against
// each other, the gradients against central differences of their F, and a
// correlation matrix that is not positive definite.
#include "likelihood/latent_weights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "core/units.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/likelihood_test_support.h"
#include "likelihood/makefarray.h"
#include "model/pfunc.h"
#include "model/qmultiiter.h"
#include "model/rcurve.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

constexpr double kGradRel = 1e-6;

class LatentDensityTest : public LikelihoodTest {
 protected:
  std::mt19937_64 rng{4711};
  ProbArray fa, ga;

  void SetUp() override {
    LikelihoodTest::SetUp();
    rows.clear();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    LikelihoodTest::TearDown();
  }
  // A fresh model within one test.
  void restart() {
    TearDown();
    SetUp();
    fa = ProbArray{};
    ga = ProbArray{};
  }

  // Items of the given model codes on D dimensions, MAXCAT 3, every slot
  // but the lower asymptote of other than 3PL items free; NROWS random pattern rows, about one response in
  // eight missing, frequencies 1..4.
  void model(int32_t D, std::initializer_list<int32_t> types, int32_t nrows, int32_t groups = 1) {
    layout(3, D, int32_t(types.size()), groups);
    for (int32_t g = 1; g <= groups; ++g) {
      int32_t j = 0;
      for (const int32_t t : types) {
        ++j;
        RandomItem r = random_item(rng, t, 3, D);
        // Slopes shared out over the dimensions, so that no probability
        // reaches the floor at the corners of the grid.
        for (int32_t d = 1; d <= D; ++d) r.slots[std::size_t(3 + 1 + d)] /= D;
        item(j, r.type, r.K);
        for (int32_t s = 1; s <= 2 * 3 + D + 3; ++s)
          if (s != 1 || t == 13) put((g - 1) * DATDES.IVB + j, s, r.slots[std::size_t(s - 1)]);
      }
    }
    std::uniform_real_distribution<double> U(0.0, 1.0);
    for (int32_t p = 0; p < nrows; ++p) {
      std::vector<int32_t> row;
      for (int32_t j = 1; j <= DATDES.IVB; ++j)
        row.push_back(U(rng) < 0.125 ? 999
                                     : int32_t(U(rng) * ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]));
      row.push_back(1 + int32_t(U(rng) * 4));
      rows.push_back(row);
    }
  }
  // Correlated dimensions: unit diagonal, each off-diagonal entry a new
  // free parameter of the value given (row by row).
  void correlations(const std::vector<double>& r) {
    FACINF.VARFORM = 1;
    const int32_t D = FACINF.FACTORS;
    auto it = r.begin();
    for (int32_t i = 1; i <= D; ++i)
      for (int32_t j = 1; j <= i; ++j) {
        int32_t& code = PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + j - 1)];
        if (i == j) {
          code = -1;
        } else {
          X.push_back(*it++);
          code = int32_t(X.size());
        }
      }
  }
  // A Ramsay curve of order BSP over K coefficients, new free parameters.
  void ramsay(int32_t bsp, std::initializer_list<double> beta) {
    MLRCOM.BSP = bsp;
    MLRCOM.KNOTS = int32_t(beta.size());
    int32_t i = 0;
    for (const double b : beta) {
      X.push_back(b);
      MLRCOM.IKNOTS[std::size_t(i++)] = int32_t(X.size());
    }
  }
  double F_M() {
    if (fa.v.empty()) size_arrays(fa, ga);
    MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
    double F = 0.0;
    GIRTFCN_M(PARVAL.NFRCE, X, F, IY, fa);
    return F;
  }
  double F_C() {
    double F = 0.0;
    GIRTFCNC(PARVAL.NFRCE, X, F, IY);
    return F;
  }
  double F_RC() {
    double F = 0.0;
    GIRTFCNRC(PARVAL.NFRCE, X, F, IY);
    return F;
  }
  std::vector<double> G_M() {
    if (fa.v.empty()) size_arrays(fa, ga);
    MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
    MAKEGARRAY(PARVAL.NFRCE, X, IY, ga);
    std::vector<double> G(X.size(), 0.0);
    GIRTGDN_M(PARVAL.NFRCE, X, G, IY, fa, ga);
    return G;
  }

  // The scale that brings the weights weight(theta) to the sum of the
  // product weights over the grid.
  template <class Weight>
  double weight_scale(Weight weight) {
    const int32_t D = FACINF.FACTORS, Q = RUNOPT.NQUAD;
    int64_t NP = 1;
    for (int32_t d = 0; d < D; ++d) NP *= Q;
    double want = 0.0, have = 0.0;
    for (int64_t l = 0; l < NP; ++l) {
      std::vector<int32_t> k(static_cast<std::size_t>(D));
      std::vector<double> x(static_cast<std::size_t>(D));
      int64_t rest = l;
      for (int32_t d = 0; d < D; ++d) {
        k[std::size_t(d)] = int32_t(rest % Q) + 1;
        rest /= Q;
        x[std::size_t(d)] = QUADGR.QNODE[std::size_t(k[std::size_t(d)] - 1)];
      }
      want += product_weight(k);
      have += weight(k, x);
    }
    return want / have;
  }

  // Brute force: F = -sum_p f_p log sum over the grid (nested loops, last
  // dimension outermost) of weight(theta) x prod PFUNC.
  template <class Weight>
  double brute_force(Weight weight) {
    const int32_t D = FACINF.FACTORS, Q = RUNOPT.NQUAD, IVB = DATDES.IVB, n = DATDES.NNN;
    int64_t NP = 1;
    for (int32_t d = 0; d < D; ++d) NP *= Q;
    double F = 0.0;
    for (int32_t p = 0; p < n; ++p) {
      double L = 0.0;
      for (int64_t l = 0; l < NP; ++l) {
        std::vector<int32_t> k(static_cast<std::size_t>(D));
        std::vector<double> x(static_cast<std::size_t>(D));
        int64_t rest = l;
        for (int32_t d = 0; d < D; ++d) {
          k[std::size_t(d)] = int32_t(rest % Q) + 1;
          rest /= Q;
          x[std::size_t(d)] = QUADGR.QNODE[std::size_t(k[std::size_t(d)] - 1)];
        }
        double t = weight(k, x);
        for (int32_t j = 1; j <= IVB; ++j) {
          const int32_t y = IY[std::size_t(j - 1) * std::size_t(n) + std::size_t(p)];
          if (y >= 998 || PARMAP.IUSE[std::size_t(j - 1)] != 1) continue;
          t *= PFUNC(j, X, y, k);
        }
        L += t;
      }
      F -= std::log(L) * IY[std::size_t(IVB) * std::size_t(n) + std::size_t(p)];
    }
    return F;
  }
  // The N(0, R) density at x from R's own inverse and determinant (Gauss-
  // Jordan on the full matrix), divided by the standard normal densities.
  double correlated_factor(const std::vector<double>& x) {
    const int32_t D = FACINF.FACTORS;
    std::vector<double> A(std::size_t(D * D)), I(std::size_t(D * D), 0.0);
    for (int32_t i = 0; i < D; ++i) {
      I[std::size_t(i * D + i)] = 1.0;
      for (int32_t j = 0; j < D; ++j) {
        const int32_t a = std::max(i, j) + 1, b = std::min(i, j) + 1;
        const int32_t code = PATTERN_MATRIX.RPATMX[std::size_t(a * (a - 1) / 2 + b - 1)];
        A[std::size_t(i * D + j)] = code == -1 ? 1.0 : code == 0 ? 0.0 : X[std::size_t(code - 1)];
      }
    }
    double det = 1.0;
    for (int32_t c = 0; c < D; ++c) {
      const double piv = A[std::size_t(c * D + c)];
      det *= piv;
      for (int32_t j = 0; j < D; ++j) {
        A[std::size_t(c * D + j)] /= piv;
        I[std::size_t(c * D + j)] /= piv;
      }
      for (int32_t r = 0; r < D; ++r) {
        if (r == c) continue;
        const double m = A[std::size_t(r * D + c)];
        for (int32_t j = 0; j < D; ++j) {
          A[std::size_t(r * D + j)] -= m * A[std::size_t(c * D + j)];
          I[std::size_t(r * D + j)] -= m * I[std::size_t(c * D + j)];
        }
      }
    }
    double q = 0.0, xx = 0.0;
    for (int32_t i = 0; i < D; ++i) {
      xx += x[std::size_t(i)] * x[std::size_t(i)];
      for (int32_t j = 0; j < D; ++j)
        q += x[std::size_t(i)] * I[std::size_t(i * D + j)] * x[std::size_t(j)];
    }
    return std::exp(-0.5 * (q - xx)) / std::sqrt(det);
  }
  double product_weight(const std::vector<int32_t>& k) {
    double w = 1.0;
    for (const int32_t q : k) w *= QUADGR.QWGT[std::size_t(q - 1)];
    return w;
  }

  // Every item-parameter entry (below FIRST_POP) of G against central
  // differences of F; the population entries from FIRST_POP on are 0.
  template <class Fn>
  void check_gradient(const std::vector<double>& G, Fn f, std::size_t first_pop) {
    // Away from the floor: every probability of an item in use above it.
    const int64_t NP = grid_points(RUNOPT.NQUAD, FACINF.FACTORS);
    std::vector<int32_t> k(static_cast<std::size_t>(FACINF.FACTORS));
    for (int32_t r = 1; r <= DATDES.IVB * GRPCOM.NGRP; ++r) {
      if (PARMAP.IUSE[std::size_t(r - 1)] != 1) continue;
      const int32_t j = (r - 1) % DATDES.IVB + 1;
      for (int32_t c = 0; c < ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]; ++c)
        for (int64_t l = 1; l <= NP; ++l) {
          QMULTIITER(int32_t(l), k);
          ASSERT_GT(PFUNC(r, X, c, k), 0.0011) << "row " << r << " point " << l;
        }
    }
    for (std::size_t i = 0; i < first_pop; ++i) {
      const double want = difference(f, i);
      EXPECT_NEAR(G[i], want, kGradRel * std::max(1.0, std::fabs(want))) << "entry " << i + 1;
    }
    for (std::size_t i = first_pop; i < X.size(); ++i) EXPECT_EQ(G[i], 0.0) << "entry " << i + 1;
  }
};

TEST_F(LatentDensityTest, CorrelatedLikelihoodsAgainstBruteForce) {
  // D = 2 and D = 3: GIRTFCNC and GIRTFCN_M against the brute-force sum with
  // the density computed here, and against each other.
  struct Case {
    int32_t D, Q;
    std::vector<double> r;
  };
  for (const Case& c : {Case{2, 7, {0.45}}, Case{3, 5, {0.3, -0.2, 0.5}}}) {
    restart();
    grid(c.Q, 2.0);
    model(c.D, {12, 4, 2, 5, 13}, 12);
    rows.push_back({999, 999, 999, 999, 999, 3});  // all missing
    correlations(c.r);
    finish();
    // The weights of the correlated normal, scaled to the product weights'
    // sum.
    const auto weight = [&](const std::vector<int32_t>& k, const std::vector<double>& x) {
      return product_weight(k) * correlated_factor(x);
    };
    const double scale = weight_scale(weight);
    EXPECT_GT(std::fabs(scale - 1.0), 1e-4) << "D " << c.D;  // the scaling matters here
    const double want =
        brute_force([&](const std::vector<int32_t>& k, const std::vector<double>& x) {
          return weight(k, x) * scale;
        });
    const double Fc = F_C();
    EXPECT_NEAR(Fc, want, 1e-12 * std::fabs(want)) << "D " << c.D;
    EXPECT_NEAR(F_M(), Fc, 1e-14 * std::fabs(Fc)) << "D " << c.D;
    EXPECT_EQ(CORCOM.IER, 0);
  }
}

TEST_F(LatentDensityTest, IdentityCorrelationGivesTheIndependentLikelihood) {
  grid(6, 2.0);
  model(2, {12, 4, 2}, 15);
  correlations({0.0});
  finish();
  const double Fcorr = F_M();
  EXPECT_EQ(F_C(), Fcorr);
  FACINF.VARFORM = 0;
  EXPECT_EQ(F_M(), Fcorr);

  // One dimension with VARFORM != 0: the 1 x 1 matrix is filled from its
  // code, whatever CORCOM held before.
  restart();
  grid(9, 2.5);
  model(1, {12, 4}, 10);
  finish();
  const double F0 = F_M();
  FACINF.VARFORM = 1;
  PATTERN_MATRIX.RPATMX[0] = -1;
  CORCOM.inverse[0] = 0.25;
  CORCOM.determinant = 4.0;
  EXPECT_EQ(F_M(), F0);
  EXPECT_EQ(CORCOM.determinant, 1.0);
}

TEST_F(LatentDensityTest, GridWalkRunsTheFirstDimensionFastest) {
  grid(3, 1.0);
  model(2, {12}, 2);
  correlations({0.2});
  finish();
  F_C();
  // Linear numbers count the last dimension fastest: (i1, i2) is 1 + 3(i1-1)
  // + (i2-1). The walk goes (1,1), (2,1), (3,1), (1,2), ...
  const std::vector<int64_t> want = {1, 4, 7, 2, 5, 8, 3, 6, 9};
  ASSERT_GE(GRID_SCRATCH.order.size(), want.size());
  EXPECT_EQ(std::vector<int64_t>(GRID_SCRATCH.order.begin(), GRID_SCRATCH.order.begin() + 9), want);
}

TEST_F(LatentDensityTest, RamsayCurveLikelihoods) {
  grid(11, 3.0);
  model(1, {12, 4, 2, 13}, 14);
  rows.push_back({999, 999, 999, 999, 2});
  ramsay(3, {0.4, -0.3, 0.8, 0.1});
  finish();
  std::vector<double> RC(11);
  RCURVE(X, 11, std::span<const double>(QUADGR.QNODE.data(), 11), RC);
  const auto weight = [&](const std::vector<int32_t>& k, const std::vector<double>& x) {
    // The normal density with the program's single-precision sqrt(2 pi).
    const double phi = std::exp(-0.5 * x[0] * x[0]) / 2.5066282749176025;
    return RC[std::size_t(k[0] - 1)] * QUADGR.QWGT[std::size_t(k[0] - 1)] / phi;
  };
  const double scale = weight_scale(weight);
  const double want = brute_force([&](const std::vector<int32_t>& k, const std::vector<double>& x) {
    return weight(k, x) * scale;
  });
  const double Frc = F_RC();
  EXPECT_NEAR(Frc, want, 1e-12 * std::fabs(want));
  EXPECT_EQ(GRID_SCRATCH.W[0], 0.0);
  EXPECT_EQ(GRID_SCRATCH.W[10], 0.0);
  for (int32_t q = 1; q < 10; ++q) EXPECT_GT(GRID_SCRATCH.W[std::size_t(q)], 0.0);
  EXPECT_EQ(F_M(), Frc);
  // The weights sum to the sum of the normal weights of the grid (the
  // curve's own trapezoid integral is 1).
  double sumW = 0.0, sumQ = 0.0;
  for (int32_t q = 0; q < 11; ++q) {
    sumW += GRID_SCRATCH.W[std::size_t(q)];
    sumQ += QUADGR.QWGT[std::size_t(q)];
  }
  EXPECT_NEAR(sumW, sumQ, 1e-12);
  EXPECT_NEAR(1.0 / scale, 1.0 / sumQ, 1e-12);
}

TEST_F(LatentDensityTest, KernelGradientsMatchCentralDifferences) {
  // GIRTGDNC (D = 2, a slope shared by two items) and GIRTGDNRC: the item
  // entries are the derivatives of their F; correlations and spline
  // coefficients receive nothing.
  grid(6, 2.0);
  model(2, {13, 12, 4, 2, 5}, 14);
  PATTERN_MATRIX.at(3, 6) = PATTERN_MATRIX.at(2, 6);
  const std::size_t items = X.size();
  correlations({0.35});
  finish();
  PARMAP.IUSE[4] = 0;
  std::vector<double> G(X.size(), 5.0);
  GIRTGDNC(PARVAL.NFRCE, X, G, IY);
  check_gradient(G, [&] { return F_C(); }, items);
  EXPECT_NE(G[std::size_t(PATTERN_MATRIX.at(2, 6) - 1)], 0.0);
  EXPECT_EQ(G[std::size_t(PATTERN_MATRIX.at(5, 3) - 1)], 0.0);  // item 5 out of use

  restart();
  grid(13, 2.0);
  model(1, {13, 12, 4, 2, 5, 3}, 20);
  const std::size_t items1 = X.size();
  ramsay(2, {0.2, 0.5, -0.4});
  finish();
  G.assign(X.size(), 5.0);
  GIRTGDNRC(PARVAL.NFRCE, X, G, IY);
  check_gradient(G, [&] { return F_RC(); }, items1);
}

TEST_F(LatentDensityTest, TableGradientsWithDensitiesMatchCentralDifferences) {
  // GIRTGDN_M with correlated weights (D = 3), with a Ramsay curve, and over
  // two groups whose item rows share codes: central differences of
  // GIRTFCN_M; the kernel gradients give the same values.
  grid(5, 2.0);
  model(3, {12, 4, 2}, 10);
  const std::size_t items = X.size();
  correlations({0.3, 0.1, -0.25});
  finish();
  std::vector<double> G = G_M();
  check_gradient(G, [&] { return F_M(); }, items);
  std::vector<double> Gc(X.size());
  GIRTGDNC(PARVAL.NFRCE, X, Gc, IY);
  for (std::size_t i = 0; i < X.size(); ++i) EXPECT_NEAR(Gc[i], G[i], 1e-12 * std::fabs(G[i]) + 1e-14);

  restart();
  grid(9, 2.0);
  model(1, {12, 4, 2, 5}, 15);
  const std::size_t items1 = X.size();
  ramsay(3, {0.3, -0.6, 0.2, 0.4});
  finish();
  G = G_M();
  check_gradient(G, [&] { return F_M(); }, items1);

  restart();
  grid(7, 2.0);
  model(1, {12, 4}, 16, 2);
  // Group 2's items carry group 1's codes: every entry is the sum of both.
  // Group 2 sits on its own fixed scale.
  for (int32_t s = 1; s <= regular_slots(); ++s)
    for (int32_t j = 1; j <= 2; ++j) PATTERN_MATRIX.at(2 + j, s) = PATTERN_MATRIX.at(j, s);
  PARVAL.FXCE[0] = 0.5;
  PARVAL.FXCE[1] = 1.2;
  GRPCOM.MEANCD[0] = 0;
  GRPCOM.SDCD[0] = -1;
  GRPCOM.MEANCD[1] = -2;
  GRPCOM.SDCD[1] = -3;
  finish({9, 7});
  G = G_M();
  check_gradient(G, [&] { return F_M(); }, X.size() / 2);
}

TEST_F(LatentDensityTest, CorrelationEntriesFromThePosteriorCounts) {
  // D = 3: r21 and r32 one code (an equality), r31 fixed. The gradient
  // entry, alone and with the likelihood in one walk, gives the shared
  // code's entry from the walk's posterior counts: central differences of
  // GIRTFCN_M to the item entries' tolerance, where a forward difference
  // errs by FDSTEP times the curvature.
  grid(5, 2.0);
  model(3, {12, 4, 2}, 14);
  FACINF.VARFORM = 1;
  for (const int32_t d : {1, 2, 3}) PATTERN_MATRIX.RPATMX[std::size_t(d * (d + 1) / 2 - 1)] = -1;
  X.push_back(0.35);
  const int32_t shared = int32_t(X.size());
  PATTERN_MATRIX.RPATMX[1] = PATTERN_MATRIX.RPATMX[4] = shared;
  PARVAL.FXCE[0] = -0.2;
  PATTERN_MATRIX.RPATMX[3] = -2;
  finish();
  const CorrelationCodes C = analytic_correlation_codes(X.size());
  ASSERT_EQ(C.n, 1);
  EXPECT_EQ(C.code[0], shared);
  const double want = difference([&] { return F_M(); }, std::size_t(shared - 1));
  size_arrays(fa, ga);
  MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
  MAKEGARRAY(PARVAL.NFRCE, X, IY, ga);
  std::vector<double> G(X.size(), 9.0), G1(X.size(), 9.0);
  GIRTGDNALL(PARVAL.NFRCE, X, G, IY, {}, fa, ga);
  double F = 0.0;
  GIRTFCNGDNALL(PARVAL.NFRCE, X, F, G1, IY, {}, fa, ga);
  EXPECT_NEAR(G[std::size_t(shared - 1)], want, kGradRel * std::max(1.0, std::fabs(want)));
  EXPECT_EQ(G1[std::size_t(shared - 1)], G[std::size_t(shared - 1)]);
  EXPECT_GT(std::fabs(want), 1e-3);

  // A code that also stands on the diagonal or in an item row is left to
  // the differences.
  PATTERN_MATRIX.RPATMX[2] = shared;
  EXPECT_EQ(analytic_correlation_codes(X.size()).n, 0);
  PATTERN_MATRIX.RPATMX[2] = -1;
  const int32_t slope = PATTERN_MATRIX.at(1, 3 + 2 + 1);
  PATTERN_MATRIX.at(1, 3 + 2 + 1) = Parmap::PARAMS;
  const int32_t renumbered = PARMAP.renumber[std::size_t(Parmap::PARAMS - 1)];
  PARMAP.renumber[std::size_t(Parmap::PARAMS - 1)] = shared;
  EXPECT_EQ(analytic_correlation_codes(X.size()).n, 0);
  PARMAP.renumber[std::size_t(Parmap::PARAMS - 1)] = renumbered;
  PATTERN_MATRIX.at(1, 3 + 2 + 1) = slope;
  // Nor a code beyond G.
  EXPECT_EQ(analytic_correlation_codes(std::size_t(shared - 1)).n, 0);

  // Weights of no positive sum leave G as it was.
  std::vector<double> Gz(X.size(), 9.0);
  const std::vector<double> W0(std::size_t(grid_points(RUNOPT.NQUAD, 3)), 0.0),
      post(W0.size(), 1.0);
  ASSERT_EQ(fill_corrm(X), 0);
  correlation_gradient(X, W0, post, C, Gz);
  EXPECT_EQ(Gz, std::vector<double>(X.size(), 9.0));
}

// The log-weights' exact derivatives in the correlations (the end-point
// test's products take them): against central differences of log W (and
// of those derivatives) for D = 3, r21 and r32 one code, r31 another, with
// the correlations moderate and with one near 1 on a fine grid, where the
// differences must take a step far below the distance to 1 (the matrix's
// determinant 0.01).
TEST_F(LatentDensityTest, LogWeightDerivativesInTheCorrelations) {
  struct Case {
    int32_t points;
    double range, shared, other, h;
  };
  const Case kCases[] = {{5, 2.0, 0.35, -0.2, 1.0e-5}, {25, 5.0, 0.7, 0.99, 1.0e-7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.points);
    restart();
    grid(c.points, c.range);
    model(3, {12, 4, 2}, 14);
    FACINF.VARFORM = 1;
    for (const int32_t d : {1, 2, 3}) PATTERN_MATRIX.RPATMX[std::size_t(d * (d + 1) / 2 - 1)] = -1;
    X.push_back(c.shared);
    const int32_t shared = int32_t(X.size());
    X.push_back(c.other);
    const int32_t other = int32_t(X.size());
    PATTERN_MATRIX.RPATMX[1] = PATTERN_MATRIX.RPATMX[4] = shared;
    PATTERN_MATRIX.RPATMX[3] = other;
    finish();
    const CorrelationCodes C = analytic_correlation_codes(X.size());
    ASSERT_EQ(C.n, 2);
    const std::size_t np = std::size_t(grid_points(RUNOPT.NQUAD, 3));
    const auto log_weights = [&](std::vector<double>& W) {
      product_grid(int64_t(np));
      W = GRID_SCRATCH.W;
      EXPECT_TRUE(density_weights(X, W));
      for (double& w : W) w = std::log(w);
    };
    const auto rho_at = [&](std::vector<double>& rho) {
      std::vector<double> W;
      log_weights(W);
      for (double& w : W) w = std::exp(w);
      rho.assign(2 * np, 0.0);
      EXPECT_TRUE(correlation_log_weight_derivatives(X, W, C, rho));
      return W;
    };
    std::vector<double> rho, up, down, N(np);
    const std::vector<double> W = rho_at(rho);
    for (std::size_t l = 0; l < np; ++l) N[l] = 0.5 + double(l % 7);
    std::vector<double> B(4, 0.0);
    ASSERT_TRUE(fill_corrm(X) == 0);
    ASSERT_TRUE(correlation_log_weight_curvature(X, W, N, C, B));
    for (int32_t c1 = 0; c1 < 2; ++c1) {
      const std::size_t i = std::size_t(C.code[std::size_t(c1)] - 1);
      const double x0 = X[i];
      X[i] = x0 + c.h;
      std::vector<double> rp, lp, lm;
      log_weights(lp);
      rho_at(rp);
      X[i] = x0 - c.h;
      std::vector<double> rm;
      log_weights(lm);
      rho_at(rm);
      X[i] = x0;
      double scale = 0.0, worst = 0.0;
      for (std::size_t l = 0; l < np; ++l) {
        if (!(W[l] > 1.0e-200)) continue;  // (log W of a subnormal W is coarse)
        const double want = (lp[l] - lm[l]) / (2.0 * c.h);
        scale = std::max(scale, std::fabs(want));
        worst = std::max(worst, std::fabs(rho[std::size_t(c1) * np + l] - want));
      }
      EXPECT_LT(worst, 1.0e-5 * scale) << "code " << i + 1;
      for (int32_t c2 = 0; c2 < 2; ++c2) {
        double want = 0.0;
        for (std::size_t l = 0; l < np; ++l)
          want += N[l] * (rp[std::size_t(c2) * np + l] - rm[std::size_t(c2) * np + l]) / (2.0 * c.h);
        EXPECT_NEAR(B[std::size_t(c1) * 2 + std::size_t(c2)], want, 1.0e-5 * std::fabs(want))
            << "codes " << i + 1 << ", " << C.code[std::size_t(c2)];
      }
    }
    EXPECT_NE(shared, other);
  }
}

TEST_F(LatentDensityTest, CorrelationMatrixNotPositiveDefiniteIsReported) {
  grid(5, 2.0);
  model(3, {12, 4}, 6);
  correlations({0.9, 0.9, -0.9});  // eigenvalue below 0
  finish();
  EXPECT_EQ(F_C(), HUGE_VAL);
  EXPECT_NE(CORCOM.IER, 0);
  EXPECT_NE(rt::contents(UNIT_LISTING).find("CORRM"),
            std::string::npos);
  EXPECT_EQ(F_M(), HUGE_VAL);
  std::vector<double> G(X.size(), 3.0);
  GIRTGDNC(PARVAL.NFRCE, X, G, IY);
  for (const double g : G) EXPECT_EQ(g, 0.0);
  G = G_M();
  for (const double g : G) EXPECT_EQ(g, 0.0);
  // A positive definite point afterwards is evaluated again.
  for (std::size_t i = X.size() - 3; i < X.size(); ++i) X[i] = 0.2;
  EXPECT_TRUE(std::isfinite(F_C()));
  EXPECT_EQ(CORCOM.IER, 0);
}

TEST_F(LatentDensityTest, DebugLines) {
  grid(5, 2.0);
  model(2, {12}, 3);
  correlations({0.1});
  finish();
  CTLCOM.print_level = 2;
  const double F = F_C();
  const std::string text = rt::contents(UNIT_LISTING);
  char want[64];
  std::snprintf(want, sizeof want, " 3 log likelihood=%15.5f", F);
  EXPECT_NE(text.find(want), std::string::npos) << text;

  restart();
  grid(7, 2.0);
  model(1, {12}, 3);
  ramsay(3, {0.1, 0.2});
  finish();
  CTLCOM.print_level = 2;
  const double F4 = F_RC();
  std::snprintf(want, sizeof want, " 4 log likelihood=%15.5f", F4);
  EXPECT_NE(rt::contents(UNIT_LISTING).find(want), std::string::npos);
}

}  // namespace
}  // namespace pellam::test
