// Tests of the gradient entry and the analytic gradients: every entry
// against central differences of the matching likelihood.
#include "likelihood/girtgdn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "likelihood/girtfcn.h"
#include "likelihood/likelihood_test_support.h"
#include "likelihood/makefarray.h"

namespace pellam::test {
namespace {

constexpr double kGradRel = 1e-6;

class GirtgdnTest : public LikelihoodTest {
 protected:
  std::mt19937_64 rng{20261212};

  // Items of the given model codes with every slot free (values of
  // random_item), MAXCAT 3, D dimensions, one item per code; rows drawn at
  // random, about one response in eight missing.
  void random_model(int32_t D, std::initializer_list<int32_t> types, int32_t nrows,
                    int32_t groups = 1) {
    layout(3, D, int32_t(types.size()), groups);
    for (int32_t g = 1; g <= groups; ++g) {
      int32_t j = 0;
      for (const int32_t t : types) {
        ++j;
        RandomItem r = random_item(rng, t, 3, D);
        if (t == 4) {
          r.K = 3;
          std::sort(r.slots.begin() + 2, r.slots.begin() + 4);  // ordered boundaries
        }
        item(j, r.type, r.K);
        const int32_t row = (g - 1) * DATDES.IVB + j;
        for (int32_t s = 1; s <= 2 * 3 + D + 3; ++s) {
          // Only the slots the family reads are free; a lower asymptote of
          // the dichotomous items only.
          const bool used = s == 1 ? (t == 13) : true;
          if (used) put(row, s, r.slots[std::size_t(s - 1)]);
        }
      }
    }
    std::uniform_real_distribution<double> U(0.0, 1.0);
    for (int32_t p = 0; p < nrows; ++p) {
      std::vector<int32_t> row;
      for (int32_t j = 1; j <= DATDES.IVB; ++j) {
        const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
        row.push_back(U(rng) < 0.125 ? 999 : int32_t(U(rng) * K));
      }
      row.push_back(1 + int32_t(U(rng) * 4));
      rows.push_back(row);
    }
  }
  void expect_close(double got, double want, double rel, std::size_t i) {
    EXPECT_NEAR(got, want, rel * std::max(1.0, std::fabs(want))) << "entry " << i + 1;
  }
};

TEST_F(GirtgdnTest, OneDimensionMatchesCentralDifferences) {
  grid(9, 2.0);
  random_model(1, {13, 12, 4, 2, 5, 3}, 25);
  // Two slots that share one code: the slopes of items 2 and 3.
  PATTERN_MATRIX.at(3, 6) = PATTERN_MATRIX.at(2, 6);
  finish();
  PARMAP.IUSE[5] = 0;  // item 6 out of use
  std::vector<double> G(X.size(), 7.0);
  GIRTGDN1(PARVAL.NFRCE, X, G, IY);
  // Away from the floor: every tabulated probability above it.
  for (int32_t j = 1; j <= DATDES.IVB; ++j)
    for (int32_t k = 1; k <= ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]; ++k)
      for (int32_t q = 1; q <= 9; ++q) ASSERT_GT(PRBONE.p1(j, k, q), 0.0011);
  const auto F = [&] {
    double f = 0.0;
    GIRTFCN1(PARVAL.NFRCE, X, f, IY);
    return f;
  };
  for (std::size_t i = 0; i < X.size(); ++i) expect_close(G[i], difference(F, i), kGradRel, i);
  EXPECT_GT(std::fabs(G[std::size_t(PATTERN_MATRIX.at(2, 6) - 1)]), 1e-3);
  // Entries of item 6 and the unused slope code of item 3 receive nothing.
  EXPECT_EQ(G[std::size_t(PATTERN_MATRIX.at(6, 3) - 1)], 0.0);
}

// Steep items whose probabilities run far into both tails at the grid
// points (below 1e-5, and a dichotomous one above 1 - 1e-5): the gradient is
// that of the model's own likelihood, every factor's derivative counted, and
// matches central differences of F in every entry.
TEST_F(GirtgdnTest, SteepItemsMatchCentralDifferencesInTheTails) {
  grid(9, 2.0);
  layout(3, 1, 5);
  item(1, 12, 2);  // 2PL: a 4 theta + 6
  put(1, 3, -6.0);
  put(1, 6, 4.0);
  item(2, 13, 2);  // 3PL: c 0.2, 3 theta + 6
  put(2, 1, 0.2);
  put(2, 3, -6.0);
  put(2, 6, 3.0);
  item(3, 4, 3);  // graded, slope 5, boundaries -3 and 3
  put(3, 3, -3.0);
  put(3, 4, 3.0);
  put(3, 6, 5.0);
  item(4, 2, 3);  // partial credit, slope 4
  put(4, 3, -2.0);
  put(4, 4, 0.0);
  put(4, 6, 4.0);
  item(5, 5, 3);  // nominal, category slopes 4 and 9
  put(5, 3, 0.0);
  put(5, 4, -2.0);
  put(5, 8, 4.0);
  put(5, 9, 9.0);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  for (int32_t p = 0; p < 30; ++p) {
    std::vector<int32_t> row;
    for (int32_t j = 1; j <= 5; ++j)
      row.push_back(int32_t(U(rng) * ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]));
    row.push_back(1 + int32_t(U(rng) * 4));
    rows.push_back(row);
  }
  finish();
  std::vector<double> G(X.size(), 7.0);
  GIRTGDN1(PARVAL.NFRCE, X, G, IY);
  // The tails are reached: probabilities far below 0.001 and a dichotomous
  // one within 1e-5 of 1, none held at the guard.
  double lowest = 1.0, highest = 0.0;
  for (int32_t j = 1; j <= DATDES.IVB; ++j)
    for (int32_t k = 1; k <= ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]; ++k)
      for (int32_t q = 1; q <= 9; ++q) {
        lowest = std::min(lowest, PRBONE.p1(j, k, q));
        if (j == 1) highest = std::max(highest, PRBONE.p1(j, k, q));
      }
  ASSERT_LT(lowest, 1e-5);
  ASSERT_GT(lowest, PROB_TINY);
  ASSERT_GT(highest, 1.0 - 1e-5);
  const auto F = [&] {
    double f = 0.0;
    GIRTFCN1(PARVAL.NFRCE, X, f, IY);
    return f;
  };
  for (std::size_t i = 0; i < X.size(); ++i) expect_close(G[i], difference(F, i), kGradRel, i);
}

TEST_F(GirtgdnTest, GeneralFormOverTablesAgrees) {
  // One dimension: the general form over farray and garray gives the fast
  // path's values; two dimensions: central differences.
  grid(7, 2.0);
  random_model(1, {12, 4, 2}, 15);
  finish();
  ProbArray fa, ga;
  size_arrays(fa, ga);
  MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
  MAKEGARRAY(PARVAL.NFRCE, X, IY, ga);
  std::vector<double> G1(X.size()), Gm(X.size(), 0.0);
  GIRTGDN1(PARVAL.NFRCE, X, G1, IY);
  GIRTGDN_M(PARVAL.NFRCE, X, Gm, IY, fa, ga);
  for (std::size_t i = 0; i < X.size(); ++i) EXPECT_NEAR(Gm[i], G1[i], 1e-12 * std::fabs(G1[i]));

  SetUp();
  rows.clear();
  grid(5, 1.5);
  random_model(2, {12, 4, 2}, 15);
  finish();
  size_arrays(fa, ga);
  std::vector<double> G(X.size(), 0.0);
  MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
  MAKEGARRAY(PARVAL.NFRCE, X, IY, ga);
  GIRTGDNALL(PARVAL.NFRCE, X, G, IY, {}, fa, ga);
  const auto F = [&] {
    double f = 0.0;
    MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
    GIRTFCNALL(PARVAL.NFRCE, X, f, IY, {}, fa);
    return f;
  };
  for (std::size_t i = 0; i < X.size(); ++i) expect_close(G[i], difference(F, i), kGradRel, i);
}

TEST_F(GirtgdnTest, TwoGroupsDifferenceTheirScale) {
  grid(7, 2.0);
  random_model(1, {12, 4}, 0, 2);
  // Group 2 has a free mean and SD; group 1 fixed at 0 and 1.
  GRPCOM.MEANCD[0] = 0;
  GRPCOM.SDCD[0] = -1;
  X.push_back(0.4);
  GRPCOM.MEANCD[1] = int32_t(X.size());
  X.push_back(1.3);
  GRPCOM.SDCD[1] = int32_t(X.size());
  std::uniform_real_distribution<double> U(0.0, 1.0);
  for (int32_t p = 0; p < 16; ++p)
    rows.push_back({int32_t(U(rng) * 2), int32_t(U(rng) * 3), 1 + p % 3});
  finish({8, 8});
  ProbArray fa, ga;
  size_arrays(fa, ga);
  MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
  MAKEGARRAY(PARVAL.NFRCE, X, IY, ga);
  const std::vector<double> X0 = X;
  std::vector<double> G(X.size(), 0.0);
  GIRTGDNALL(PARVAL.NFRCE, X, G, IY, {}, fa, ga);
  for (std::size_t i = 0; i < X.size(); ++i) EXPECT_EQ(X[i], (X0[i] + FDSTEP) - FDSTEP);
  X = X0;
  const auto F = [&] {
    double f = 0.0;
    MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
    GIRTFCNALL(PARVAL.NFRCE, X, f, IY, {}, fa);
    return f;
  };
  const std::size_t n = X.size();
  for (std::size_t i = 0; i + 2 < n; ++i) expect_close(G[i], difference(F, i), kGradRel, i);
  // The mean and SD by forward differences of step 1.0E-6.
  for (std::size_t i = n - 2; i < n; ++i) expect_close(G[i], difference(F, i), 2e-4, i);
}

TEST_F(GirtgdnTest, UnderflowingRowKeepsGradientFinite) {
  const int32_t J = 150;
  grid(5, 2.0);
  layout(2, 1, J);
  for (int32_t j = 1; j <= J; ++j) {
    item(j, 12, 2);
    put(j, 3, 5.0 + 0.005 * j);
    put(j, 5, 0.5);
  }
  std::vector<int32_t> ones(std::size_t(J), 1);
  ones.push_back(2);
  rows = {ones};
  finish();
  std::vector<double> G(X.size(), 0.0);
  GIRTGDN1(PARVAL.NFRCE, X, G, IY);
  const auto F = [&] {
    double f = 0.0;
    GIRTFCN1(PARVAL.NFRCE, X, f, IY);
    return f;
  };
  ASSERT_TRUE(std::isfinite(F()));
  for (std::size_t i = 0; i < X.size(); i += 37) {
    ASSERT_TRUE(std::isfinite(G[i]));
    expect_close(G[i], difference(F, i), kGradRel, i);
  }
}

}  // namespace
}  // namespace pellam::test

namespace pellam::test {
namespace {

TEST_F(GirtgdnTest, OneDimensionalTablesSizedFromTheRun) {
  // 61 nodes and a 12-category item: beyond the 50 nodes and 10 categories
  // the one-dimensional tables start with.
  grid(61, 4.0);
  layout(12, 1, 2);
  item(1, 2, 12);
  for (int32_t k = 1; k <= 11; ++k) put(1, k + 2, 0.1 * k - 0.6);
  put(1, 15, 0.8);
  item(2, 12, 2);
  put(2, 3, 0.2);
  put(2, 15, 1.1);
  rows = {{0, 1, 2}, {11, 0, 1}, {5, 999, 3}, {7, 1, 1}};
  finish();
  ProbArray fa, ga;
  size_arrays(fa, ga);
  MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
  MAKEGARRAY(PARVAL.NFRCE, X, IY, ga);
  double F1 = 0.0, Fm = 0.0;
  GIRTFCN1(PARVAL.NFRCE, X, F1, IY);
  GIRTFCN_M(PARVAL.NFRCE, X, Fm, IY, fa);
  EXPECT_EQ(F1, Fm);
  std::vector<double> G1(X.size()), Gm(X.size(), 0.0);
  GIRTGDN1(PARVAL.NFRCE, X, G1, IY);
  GIRTGDN_M(PARVAL.NFRCE, X, Gm, IY, fa, ga);
  for (std::size_t i = 0; i < X.size(); ++i) EXPECT_NEAR(Gm[i], G1[i], 1e-12 * std::fabs(G1[i]));
  EXPECT_GE(PRBONE.nodes, 61);
  EXPECT_GE(PRBONE.cats, 12);
}

}  // namespace
}  // namespace pellam::test
