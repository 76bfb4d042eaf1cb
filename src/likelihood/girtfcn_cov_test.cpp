// Tests of the covariate likelihood GIRTFCN and its gradient GIRTGDN: the
// table-driven form without covariates, a hand computation with covariates,
// and central differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "likelihood/girtgdn.h"
#include "likelihood/kernel_test_support.h"

namespace pellam::test {
namespace {

using GirtfcnCovTest = KernelTest;

TEST_F(GirtfcnCovTest, WithoutCovariatesEqualsTheTableForm) {
  // One and two dimensions, one group with mean code 0 and SD code -1; then
  // two groups, the second on its own free scale.
  struct Case {
    int32_t D, groups;
  };
  for (const Case c : {Case{1, 1}, Case{2, 1}, Case{1, 2}}) {
    SetUp();
    rows.clear();
    grid(7, 2.0);
    items(c.D, {13, 2, 4, 5, 3}, c.groups);
    if (c.groups == 2) {
      GRPCOM.MEANCD[1] = param(0.3);
      GRPCOM.SDCD[1] = param(1.4);
    }
    random_rows(24);
    finish(c.groups == 2 ? std::vector<int32_t>{11, 13} : std::vector<int32_t>{});
    PARMAP.IUSE[1] = 0;  // item 2 of group 1 out of use
    tables();
    double Fm = 0.0, F = 0.0;
    GIRTFCN_M(PARVAL.NFRCE, X, Fm, IY, fa);
    const std::vector<double> node0(QUADGR.QNODE.begin(), QUADGR.QNODE.end());
    GIRTFCN(PARVAL.NFRCE, X, F, IY, COV);
    EXPECT_NEAR(F, Fm, 1e-13 * std::fabs(Fm)) << c.D << " dimensions, " << c.groups << " groups";
    EXPECT_EQ(std::vector<double>(QUADGR.QNODE.begin(), QUADGR.QNODE.end()), node0);
    if (c.groups == 2) continue;  // GIRTGDN_M leaves the group scale to the entry
    std::vector<double> Gm(X.size(), 0.0), G(X.size(), 5.0);
    GIRTGDN_M(PARVAL.NFRCE, X, Gm, IY, fa, ga);
    GIRTGDN(PARVAL.NFRCE, X, G, IY, COV);
    for (std::size_t i = 0; i < X.size(); ++i)
      EXPECT_NEAR(G[i], Gm[i], 1e-11 * std::max(1.0, std::fabs(Gm[i]))) << "entry " << i + 1;
  }
}

TEST_F(GirtfcnCovTest, CovariatesAgainstAHandComputation) {
  // Two 2PL items on three nodes; item covariate x with effects beta_j,
  // subject covariate w with effect gamma: P_j = 1/(1 + exp(-((a_j + gamma
  // w) theta - b_j + beta_j x))).
  const double node[3] = {-1.0, 0.2, 1.5}, wgt[3] = {0.25, 0.5, 0.25};
  RUNOPT.NQUAD = 3;
  for (int q = 0; q < 3; ++q) {
    QUADGR.QNODE[std::size_t(q)] = node[q];
    QUADGR.QWGT[std::size_t(q)] = wgt[q];
  }
  layout(2, 1, 2);
  const double a[2] = {1.2, 0.7}, b[2] = {-0.3, 0.8}, beta[2] = {0.4, -0.6}, gamma = 0.35;
  for (int32_t j = 1; j <= 2; ++j) {
    item(j, 1, 2);
    put(j, 3, b[j - 1]);
    put(j, 2 + 2 + 1, a[j - 1]);
  }
  ITEM_CATEGORY_TABLE.at(1, 3) = param(beta[0]);
  ITEM_CATEGORY_TABLE.at(2, 3) = param(beta[1]);
  COVCOM.SCCODE[0] = param(gamma);
  COVCOM.NICOVT = COVCOM.NSCOVT = 1;
  NCOVT = 2;
  rows = {{1, 0, 5}, {0, 999, 1}, {1, 1, 2}};
  COV = {0.5, -1.0, 2.0, /* w */ 1.5, 0.0, -0.7};
  finish();
  double want = 0.0;
  for (int32_t p = 0; p < 3; ++p) {
    const double x = COV[std::size_t(p)], w = COV[std::size_t(3 + p)];
    double L = 0.0;
    for (int q = 0; q < 3; ++q) {
      double t = 1.0;
      for (int32_t j = 0; j < 2; ++j) {
        const int32_t y = rows[std::size_t(p)][std::size_t(j)];
        if (y >= 998) continue;
        const double P =
            1.0 / (1.0 + std::exp(-((a[j] + gamma * w) * node[q] - b[j] + beta[j] * x)));
        t *= y == 1 ? P : 1.0 - P;
      }
      L += t * wgt[q];
    }
    want -= rows[std::size_t(p)][2] * std::log(L);
  }
  double F = 0.0;
  GIRTFCN(PARVAL.NFRCE, X, F, IY, COV);
  EXPECT_NEAR(F, want, 1e-13 * std::fabs(want));
  // Through the entry too: one group with covariates.
  EXPECT_NEAR(entry_F(), want, 1e-13 * std::fabs(want));
}

TEST_F(GirtfcnCovTest, GradientMatchesCentralDifferences) {
  // One dimension, one group: item, subject and group covariates (three
  // levels of the group covariate: two effects per item), shared codes.
  grid(7, 1.5);
  items(1, {13, 12, 2, 4, 5, 3});
  COVCOM.NICOVT = 2;
  COVCOM.NSCOVT = 1;
  COVCOM.NGCOVT = 1;
  COVCOM.GCOVT[0] = 3005;
  NCOVT = 4;
  for (int32_t j = 1; j <= DATDES.IVB; ++j) {
    ITEM_CATEGORY_TABLE.at(j, 3) = param(0.3 * U(rng) - 0.15);
    ITEM_CATEGORY_TABLE.at(j, 4) = j == 4 ? ITEM_CATEGORY_TABLE.at(1, 4) : param(0.2 * U(rng));
    for (int32_t l = 1; l <= 2; ++l)
      COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)] =
          param(0.4 * U(rng) - 0.2);
  }
  COVCOM.SCCODE[0] = param(0.15);
  random_rows(30, 4,
              [&](int32_t c) { return c == 4 ? double(int32_t(U(rng) * 4)) : U(rng) * 2 - 1; });
  finish();
  PARMAP.IUSE[4] = 0;
  ASSERT_GT(lowest_probability(), 0.0011);  // away from the floor
  std::vector<double> G(X.size(), 3.0);
  GIRTGDN(PARVAL.NFRCE, X, G, IY, COV);
  expect_gradient(G, [&] {
    double F = 0.0;
    GIRTFCN(PARVAL.NFRCE, X, F, IY, COV);
    return F;
  });
  // The effects of the unused item 5 get nothing; the subject effect does.
  EXPECT_EQ(G[std::size_t(ITEM_CATEGORY_TABLE.at(5, 3) - 1)], 0.0);
  EXPECT_GT(std::fabs(G[std::size_t(COVCOM.SCCODE[0] - 1)]), 1e-3);

  // Two groups and two dimensions with item covariates and a subject
  // covariate: the effects of an item are shared by its rows in both
  // groups, and the subject effect, which joins the slope of each
  // dimension, moves every predictor by the sum of the nodes.
  SetUp();
  rows.clear();
  grid(5, 1.0);
  items(2, {12, 2, 4}, 2);
  GRPCOM.MEANCD[1] = param(-0.2);
  GRPCOM.SDCD[1] = param(1.1);
  COVCOM.NICOVT = 1;
  COVCOM.NSCOVT = 1;
  NCOVT = 2;
  for (int32_t j = 1; j <= DATDES.IVB; ++j) ITEM_CATEGORY_TABLE.at(j, 3) = param(0.5 * U(rng));
  COVCOM.SCCODE[0] = param(0.2);
  random_rows(20, 2, [&](int32_t) { return U(rng) * 2 - 1; });
  finish({9, 11});
  ASSERT_GT(lowest_probability(), 0.0011);
  std::vector<double> G2(X.size(), 3.0);
  GIRTGDN(PARVAL.NFRCE, X, G2, IY, COV);
  const auto F2 = [&] {
    double F = 0.0;
    GIRTFCN(PARVAL.NFRCE, X, F, IY, COV);
    return F;
  };
  // The group scale is the entry's to difference; GIRTGDN leaves it 0.
  expect_gradient(G2, F2, kGradTol,
                  {std::size_t(GRPCOM.MEANCD[1] - 1), std::size_t(GRPCOM.SDCD[1] - 1)});
  EXPECT_EQ(G2[std::size_t(GRPCOM.MEANCD[1] - 1)], 0.0);

  // Dichotomous items only, one dimension, two groups (the pass that takes
  // such rows whole): every kind of covariate, free lower asymptotes, 15
  // nodes (not a multiple of the vector length).
  SetUp();
  rows.clear();
  grid(15, 1.5);
  items(1, {13, 12, 12, 13, 12, 12, 12}, 2);
  GRPCOM.MEANCD[1] = param(0.3);
  GRPCOM.SDCD[1] = param(0.9);
  COVCOM.NICOVT = 1;
  COVCOM.NSCOVT = 1;
  COVCOM.NGCOVT = 1;
  COVCOM.GCOVT[0] = 3005;
  NCOVT = 3;
  for (int32_t j = 1; j <= DATDES.IVB; ++j) {
    ITEM_CATEGORY_TABLE.at(j, 3) = param(0.4 * U(rng) - 0.2);
    for (int32_t l = 1; l <= 2; ++l)
      COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)] =
          param(0.4 * U(rng) - 0.2);
  }
  COVCOM.SCCODE[0] = param(0.2);
  random_rows(40, 3, [&](int32_t c) {
    return c == 3 ? double(int32_t(U(rng) * 4)) : c == 2 ? double(U(rng) < 0.5) : U(rng) * 2 - 1;
  });
  finish({21, 19});
  ASSERT_GT(lowest_probability(), 0.0011);
  std::vector<double> G3(X.size(), 3.0);
  GIRTGDN(PARVAL.NFRCE, X, G3, IY, COV);
  expect_gradient(G3, F2, kGradTol,
                  {std::size_t(GRPCOM.MEANCD[1] - 1), std::size_t(GRPCOM.SDCD[1] - 1)});
}

TEST_F(GirtfcnCovTest, EqualsTheKernelAtEveryPoint) {
  // The walk builds dichotomous probabilities from node, row and item
  // tables: the same likelihood as the kernel up to rounding, with every
  // kind of covariate, several dimensions and groups, lower asymptotes, and
  // slopes so steep that table factors overflow and underflow.
  struct Case {
    const char* what;
    int32_t D, groups;
    std::vector<int32_t> types;
    int32_t ni, ns, levels;  // item and subject covariates, group-covariate levels
    double steep;            // slope of item 1 (0: as drawn)
    // (item, trait) slopes fixed at 0: the subject term does not join them;
    // with these the gradient is checked too
    std::vector<std::pair<int32_t, int32_t>> zero = {};
  };
  const Case kCases[] = {
      {"every covariate", 1, 1, {13, 12, 2, 4, 5, 3, 12}, 2, 1, 3, 0.0},
      {"two dimensions, two groups", 2, 2, {12, 13, 3, 5, 12}, 1, 1, 0, 0.0},
      {"steep items", 1, 1, {12, 13, 12, 2}, 1, 1, 0, 500.0},
      // Every row takes the pass for dichotomous items in one dimension.
      {"dichotomous items, every covariate", 1, 2, {13, 12, 12, 13, 12, 12}, 2, 1, 3, 0.0},
      {"dichotomous items, steep", 1, 1, {12, 13, 12, 12}, 1, 1, 0, 40.0},
      {"two traits, items on one of them", 2, 1, {12, 13, 2, 4, 12}, 1, 1, 0, 0.0,
       {{1, 2}, {2, 1}, {3, 2}, {4, 1}}},
      {"one trait, a slope fixed at 0", 1, 1, {12, 12, 13, 12}, 0, 1, 0, 0.0, {{2, 1}}},
  };
  // -log L summed over the rows with the model kernel called at every
  // point, item and row (PFUNCSC), each group on its rescaled nodes.
  const auto kernel_F = [&] {
    const int32_t D = FACINF.FACTORS, NROW = DATDES.NNN, IVB = DATDES.IVB;
    const int64_t NP = grid_points(RUNOPT.NQUAD, D);
    double F = 0.0;
    for_each_row([&](int32_t g, int32_t p, const std::vector<double>& cv) {
      double L = 0.0;
      for (int64_t l = 1; l <= NP; ++l) {
        std::vector<int32_t> idx(std::size_t(D), 1);
        QMULTIITER(int32_t(l), idx);
        double term = 1.0;
        for (const int32_t q : idx) term *= QUADGR.QWGT[std::size_t(q - 1)];
        for (int32_t j = 1; j <= IVB; ++j) {
          const int32_t r = (g - 1) * IVB + j;
          const int32_t y = IY[std::size_t(j - 1) * std::size_t(NROW) + std::size_t(p)];
          if (PARMAP.IUSE[std::size_t(r - 1)] != 1 || y >= 998) continue;
          term *= PFUNCSC(r, X, y, cv, idx);
        }
        L += term;
      }
      F -= IY[std::size_t(IVB) * std::size_t(NROW) + std::size_t(p)] * std::log(L);
    });
    return F;
  };
  for (const Case& c : kCases) {
    SetUp();
    rows.clear();
    grid(7, 1.5);
    items(c.D, c.types, c.groups);
    if (c.groups == 2) {
      GRPCOM.MEANCD[1] = param(0.4);
      GRPCOM.SDCD[1] = param(0.8);
    }
    if (c.steep > 0.0) {
      X[std::size_t(PATTERN_MATRIX.at(1, 3 + 2 + 1) - 1)] = c.steep;
      X[std::size_t(PATTERN_MATRIX.at(3, 3 + 2 + 1) - 1)] = -0.5 * c.steep;
    }
    for (const auto& [j, d] : c.zero) PATTERN_MATRIX.at(j, 3 + 2 + d) = 0;
    COVCOM.NICOVT = c.ni;
    COVCOM.NSCOVT = c.ns;
    NCOVT = c.ni + c.ns;
    for (int32_t j = 1; j <= DATDES.IVB; ++j)
      for (int32_t r = 1; r <= c.ni; ++r)
        ITEM_CATEGORY_TABLE.at(j, 2 + r) =
            param(j == 1 && c.steep > 0.0 ? 800.0 : 0.6 * U(rng) - 0.3);
    if (c.ns > 0) COVCOM.SCCODE[0] = param(0.3);
    if (c.levels > 0) {
      COVCOM.NGCOVT = 1;
      COVCOM.GCOVT[0] = 1000 * (c.levels + 1) + 5;
      NCOVT += 1;
      for (int32_t j = 1; j <= DATDES.IVB; ++j)
        for (int32_t l = 1; l < c.levels; ++l)
          COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)] =
              param(0.4 * U(rng) - 0.2);
    }
    const int32_t gcol = c.ni + c.ns + 1;
    random_rows(24, NCOVT, [&](int32_t col) {
      return col == gcol ? double(int32_t(U(rng) * c.levels)) : U(rng) * 2 - 1;
    });
    finish(c.groups == 2 ? std::vector<int32_t>{11, 13} : std::vector<int32_t>{});
    double F = 0.0;
    GIRTFCN(PARVAL.NFRCE, X, F, IY, COV);
    const double want = kernel_F();
    EXPECT_NEAR(F, want, 1e-12 * std::fabs(want)) << c.what;
    if (c.steep == 0.0 && c.zero.empty()) continue;  // gradients: GradientMatchesCentralDifferences
    std::vector<double> G(X.size(), 3.0);
    GIRTGDN(PARVAL.NFRCE, X, G, IY, COV);
    expect_gradient(G, [&] {
      double f = 0.0;
      GIRTFCN(PARVAL.NFRCE, X, f, IY, COV);
      return f;
    });
  }
}

TEST_F(GirtfcnCovTest, KeptRowShiftsGiveTheColdBitsAndFollowEveryChange) {
  // The walk keeps every row's exponentials of its item and group-covariate
  // shifts from one call to the next: the gradient after the likelihood at
  // the same parameters, and the likelihood again, give the bits of a call
  // that made them afresh; other effects or other covariate values (the
  // same sizes) are never answered from the kept values. The same for each
  // row's node factors of its subject covariate, also when the group's
  // nodes move. Two 2PL items on three nodes, an item covariate x with
  // effects beta_j, a subject covariate w with effect gamma, a group
  // covariate of three levels with effects delta_jl (levels 1 and 2), and
  // the group's mean free.
  const double node[3] = {-1.0, 0.2, 1.5}, wgt[3] = {0.25, 0.5, 0.25};
  RUNOPT.NQUAD = 3;
  for (int q = 0; q < 3; ++q) {
    QUADGR.QNODE[std::size_t(q)] = node[q];
    QUADGR.QWGT[std::size_t(q)] = wgt[q];
  }
  layout(2, 1, 2);
  const double a[2] = {1.2, 0.7}, b[2] = {-0.3, 0.8};
  for (int32_t j = 1; j <= 2; ++j) {
    item(j, 1, 2);
    put(j, 3, b[j - 1]);
    put(j, 2 + 2 + 1, a[j - 1]);
  }
  int32_t beta[2], delta[2][2];
  for (int32_t j = 1; j <= 2; ++j) {
    beta[j - 1] = ITEM_CATEGORY_TABLE.at(j, 3) = param(j == 1 ? 0.4 : -0.6);
    for (int32_t l = 1; l <= 2; ++l)
      delta[j - 1][l - 1] =
          COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)] =
              param(0.1 * l - 0.25 * j);
  }
  const int32_t gamma = COVCOM.SCCODE[0] = param(0.35);
  const int32_t mean = GRPCOM.MEANCD[0] = param(0.0);
  COVCOM.NICOVT = 1;
  COVCOM.NSCOVT = 1;
  COVCOM.NGCOVT = 1;
  COVCOM.GCOVT[0] = 3005;
  NCOVT = 3;
  rows = {{1, 0, 5}, {0, 999, 1}, {1, 1, 2}, {0, 1, 3}};
  COV = {0.5, -1.0, 2.0, 0.5, /* w */ 1.5, 0.0, -0.7, 1.5, /* level */ 1.0, 2.0, 0.0, 1.0};
  finish();
  const auto hand = [&](const std::vector<double>& x) {
    double F = 0.0;
    for (std::size_t p = 0; p < 4; ++p) {
      const int32_t l = int32_t(COV[8 + p]);
      const double slope = x[std::size_t(gamma - 1)] * COV[4 + p];
      double L = 0.0;
      for (int q = 0; q < 3; ++q) {
        double t = 1.0;
        for (std::size_t j = 0; j < 2; ++j) {
          const int32_t y = rows[p][j];
          if (y >= 998) continue;
          const double theta = node[q] + x[std::size_t(mean - 1)];
          double z = (a[j] + slope) * theta - b[j] + x[std::size_t(beta[j] - 1)] * COV[p];
          if (l >= 1 && l <= 2) z += x[std::size_t(delta[j][l - 1] - 1)];
          const double P = 1.0 / (1.0 + std::exp(-z));
          t *= y == 1 ? P : 1.0 - P;
        }
        L += t * wgt[q];
      }
      F -= rows[p][2] * std::log(L);
    }
    return F;
  };
  const auto F = [&](const std::vector<double>& x) {
    double f = 0.0;
    GIRTFCN(PARVAL.NFRCE, x, f, IY, COV);
    return f;
  };
  const auto G = [&](const std::vector<double>& x) {
    std::vector<double> g(x.size(), 7.0);
    GIRTGDN(PARVAL.NFRCE, x, g, IY, COV);
    return g;
  };
  const auto bits = [](double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
  };
  const auto gbits = [&](const std::vector<double>& g) {
    std::vector<uint64_t> u;
    for (const double v : g) u.push_back(bits(v));
    return u;
  };
  constexpr double tol = 1e-13;
  std::vector<double> Xo = X;  // other item and group effects
  for (std::size_t j = 0; j < 2; ++j) {
    Xo[std::size_t(beta[j] - 1)] += 0.3;
    Xo[std::size_t(delta[j][1] - 1)] -= 0.2;
  }
  EXPECT_NEAR(F(Xo), hand(Xo), tol * hand(Xo));
  const double Fcold = F(X);  // after other effects
  EXPECT_NEAR(Fcold, hand(X), tol * hand(X));
  const std::vector<double> Gwarm = G(X);  // after the likelihood at X
  EXPECT_EQ(bits(F(X)), bits(Fcold));
  EXPECT_NEAR(F(Xo), hand(Xo), tol * hand(Xo));
  EXPECT_EQ(gbits(G(X)), gbits(Gwarm));  // after other effects: made afresh
  EXPECT_NEAR(F(X), hand(X), tol * hand(X));

  // Another subject-covariate effect, then another group mean: every row's
  // node factors change.
  for (const int32_t code : {gamma, mean}) {
    std::vector<double> Xs = X;
    Xs[std::size_t(code - 1)] += 0.25;
    EXPECT_NEAR(F(Xs), hand(Xs), tol * hand(Xs)) << code;
    EXPECT_EQ(gbits(G(X)), gbits(Gwarm)) << code;
    EXPECT_EQ(bits(F(X)), bits(Fcold)) << code;
  }

  // Other covariate values and levels, the same sizes, the same X.
  COV = {-0.5, 1.5, 2.0, 0.25, /* w */ 1.5, -0.2, -0.7, 0.5, /* level */ 2.0, 1.0, 0.0, 3.0};
  const double Fnew = F(X);
  EXPECT_NEAR(Fnew, hand(X), tol * hand(X));
  EXPECT_NE(bits(Fnew), bits(Fcold));
  const std::vector<double> Gnew = G(X);
  F(Xo);
  EXPECT_EQ(gbits(G(X)), gbits(Gnew));
  EXPECT_NE(gbits(Gnew), gbits(Gwarm));
  EXPECT_EQ(bits(F(X)), bits(Fnew));
}

TEST_F(GirtfcnCovTest, UnderflowingRowStaysFinite) {
  // 150 items far too hard for every node: each factor is below 1e-5,
  // every term underflows, and the row is summed on the log scale.
  grid(5, 1.0);
  layout(2, 1, 150);
  std::vector<int32_t> r;
  for (int32_t j = 1; j <= 150; ++j) {
    item(j, 1, 2);
    put(j, 3, 20.0);
    put(j, 5, 6.0);
    r.push_back(1);
  }
  COVCOM.NSCOVT = 1;
  COVCOM.SCCODE[0] = param(0.1);
  NCOVT = 1;
  r.push_back(2);
  rows = {r};
  COV = {0.5};
  finish();
  double F = 0.0;
  GIRTFCN(PARVAL.NFRCE, X, F, IY, COV);
  // log sum_q W_q P(theta_q)^150, P = 1/(1 + exp(-x)), x = (6 + 0.1 * 0.5)
  // theta - 20 (the subject covariate enters the slope), by its largest term.
  std::vector<double> lt;
  for (int32_t q = 0; q < 5; ++q) {
    const double x = (6.0 + 0.1 * 0.5) * QUADGR.QNODE[std::size_t(q)] - 20.0;
    lt.push_back(std::log(QUADGR.QWGT[std::size_t(q)]) - 150.0 * std::log1p(std::exp(-x)));
  }
  const double top = *std::max_element(lt.begin(), lt.end());
  double sum = 0.0;
  for (const double v : lt) sum += std::exp(v - top);
  EXPECT_LT(top, -708.0);  // every term underflows
  EXPECT_NEAR(F, -2.0 * (top + std::log(sum)), 1e-11 * F);
  std::vector<double> G(X.size());
  GIRTGDN(PARVAL.NFRCE, X, G, IY, COV);
  for (const double g : G) EXPECT_TRUE(std::isfinite(g));
  // The gradient walk's F, from the same row summed on the log scale.
  double F1 = 0.0;
  std::vector<double> G1(X.size());
  GIRTGDN(PARVAL.NFRCE, X, G1, IY, COV, &F1);
  EXPECT_EQ(F1, F);
  EXPECT_EQ(G1, G);
}

}  // namespace
}  // namespace pellam::test
