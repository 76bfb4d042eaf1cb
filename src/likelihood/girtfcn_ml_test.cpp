// Tests of the multilevel likelihood GIRTFCN_ML and its gradient: a hand
// computation of the latent value and the correlated weights, the refusal
// of a model that is not multilevel, the table walk against the plain sum
// of the model kernel at every point (and against the point-by-point walk
// that large grids take), and the gradients against central differences.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/mldata.h"
#include "likelihood/girtgdn.h"
#include "likelihood/kernel_test_support.h"
#include "model/item_terms.h"

namespace pellam {
extern int64_t ML_TABLE_LIMIT;  // girtfcn_ml.cpp
}

namespace pellam::test {
namespace {

class GirtfcnMlTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    reset_mldata_words();
  }
  void TearDown() override {
    KernelTest::TearDown();
    reset_mldata_words();
  }
  // Two coefficients (intercept B1 and the slope B2 of the level-1
  // covariate in COV column 1), two level-2 terms each (G(d,1) and the
  // effect G(d,2) of the level-2 covariate in COV column 2); scales: A(1)
  // fixed at 1, A(2) free; the level-2 correlation from CORR_CODE.
  void two_coefficients(int32_t corr_code) {
    MLRCOM.MLFLAG = 1;
    MLRCOM.MLSIZE1 = 2;
    MLRCOM.MLSIZE2 = 2;
    const double g[2][2] = {{0.2, 0.5}, {0.6, -0.4}};
    for (int32_t d = 1; d <= 2; ++d)
      for (int32_t k = 1; k <= 2; ++k) PATTERN_MATRIX.at(500 + d, k) = param(g[d - 1][k - 1]);
    PATTERN_MATRIX.RPATMX[0] = -1;
    PATTERN_MATRIX.RPATMX[1] = corr_code;
    PATTERN_MATRIX.RPATMX[2] = param(1.1);
    D1CODE = param(0.8);
  }

  // Items of the given model codes, then NB = 1 (T = B1 + D1 e) or the two
  // coefficients above; ROWS cases in clusters of CLUSTER (one level-2
  // covariate value each) whose level-1 covariate takes two values in runs,
  // so that some consecutive cases share their latent grid and others not.
  void model(int32_t NB, std::initializer_list<int32_t> types, int32_t nrows, int32_t cluster) {
    items(1, types);
    first_population = int32_t(X.size()) + 1;
    if (NB == 2) {
      two_coefficients(param(0.3));
    } else {
      MLRCOM.MLFLAG = 1;
      MLRCOM.MLSIZE1 = 1;
      MLRCOM.MLSIZE2 = 2;
      PATTERN_MATRIX.at(501, 1) = param(0.2);
      PATTERN_MATRIX.at(501, 2) = param(0.5);
      PATTERN_MATRIX.RPATMX[0] = param(0.9);
      D1CODE = param(0.8);
    }
    // The level-1 covariate in column 1 (NB = 2), the level-2 one in column NB.
    random_rows(nrows, NB, [](int32_t) { return 0.0; });
    for (int32_t p = 0; p < nrows; ++p) {
      if (NB == 2) COV[std::size_t(p)] = (p / 2) % 2 == 0 ? -1.0 : 0.5;
      COV[std::size_t((NB - 1) * nrows + p)] = 0.4 * double(p / cluster) - 0.7;
    }
  }
  int32_t first_population = 0;  // code of the first population parameter

  // The slope of item J.
  double& slope(int32_t j) { return X[std::size_t(PATTERN_MATRIX.at(j, RUNOPT.MAXCAT + 3) - 1)]; }

  // -sum_p log L_p as the plain sum over every point of the grid: the
  // latent value, the model kernel's probability of every present item
  // there, and the weights prod QWGT times the N(0, CORRM) factor of the
  // random parts, scaled to the product weights' sum.
  double plain_sum() {
    const int32_t NB = MLRCOM.MLSIZE1, Q = RUNOPT.NQUAD, NROW = DATDES.NNN;
    const auto value = [&](int32_t code, double none) {
      return code > 0 || code < -1 ? code_value(code, X) : none;
    };
    const double D1 = value(D1CODE, 1.0);
    double A[2], G[2][2];
    for (int32_t d = 1; d <= NB; ++d) {
      A[d - 1] = value(PATTERN_MATRIX.RPATMX[std::size_t(d * (d + 1) / 2 - 1)], 1.0);
      for (int32_t k = 1; k <= 2; ++k)
        G[d - 1][k - 1] = code_value(PATTERN_MATRIX.at(500 + d, k), X);
    }
    const double r = NB == 2 ? code_value(PATTERN_MATRIX.RPATMX[1], X) : 0.0;
    const auto factor = [&](double u1, double u2) {
      if (NB == 1) return 1.0;
      const double det = 1.0 - r * r;
      const double quad = (u1 * u1 - 2 * r * u1 * u2 + u2 * u2) / det;
      return std::exp(-0.5 * (quad - u1 * u1 - u2 * u2)) / std::sqrt(det);
    };
    const int32_t Q2 = NB == 2 ? Q : 1;
    const auto node = [](int32_t q) { return QUADGR.QNODE[std::size_t(q)]; };
    const auto wgt = [](int32_t q) { return QUADGR.QWGT[std::size_t(q)]; };
    double product_sum = 0.0, weighted_sum = 0.0;
    for (int32_t q1 = 0; q1 < Q; ++q1)
      for (int32_t q2 = 0; q2 < Q2; ++q2)
        for (int32_t q3 = 0; q3 < Q; ++q3) {
          const double w = wgt(q1) * (NB == 2 ? wgt(q2) : 1.0) * wgt(q3);
          product_sum += w;
          weighted_sum += w * factor(node(q1), node(q2));
        }
    std::vector<ItemTerms> it(std::size_t(DATDES.IVB));
    for (int32_t j = 1; j <= DATDES.IVB; ++j) resolve_item(j, X, it[std::size_t(j - 1)]);
    double F = 0.0;
    for (int32_t p = 0; p < NROW; ++p) {
      const double x = NB == 2 ? COV[std::size_t(p)] : 0.0;
      const double w2 = COV[std::size_t((NB - 1) * NROW + p)];
      double L = 0.0;
      for (int32_t q1 = 0; q1 < Q; ++q1)
        for (int32_t q2 = 0; q2 < Q2; ++q2)
          for (int32_t q3 = 0; q3 < Q; ++q3) {
            const double B1 = G[0][1] * w2 + G[0][0] + A[0] * node(q1);
            const double B2 = NB == 2 ? G[1][1] * w2 + G[1][0] + A[1] * node(q2) : 0.0;
            const double T = B1 + B2 * x + D1 * node(q3);
            double t = wgt(q1) * (NB == 2 ? wgt(q2) : 1.0) * wgt(q3) *
                       factor(node(q1), node(q2)) * product_sum / weighted_sum;
            for (int32_t j = 1; j <= DATDES.IVB; ++j) {
              const int32_t y = IY[std::size_t(j - 1) * std::size_t(NROW) + std::size_t(p)];
              if (y < 998) t *= item_prob(it[std::size_t(j - 1)], &T, y);
            }
            L += t;
          }
      F -= std::log(L);
    }
    return F;
  }

  double ml_F() {
    double F = 0.0;
    GIRTFCN_ML(PARVAL.NFRCE, X, F, IY, COV);
    return F;
  }
  std::vector<double> ml_G() {
    std::vector<double> G(X.size(), 0.0);
    GIRTGDN_ML(PARVAL.NFRCE, X, G, IY, COV);
    return G;
  }
};

// Restores the table walk's limit after a test that lowers it.
struct TableLimit {
  int64_t saved = ML_TABLE_LIMIT;
  ~TableLimit() { ML_TABLE_LIMIT = saved; }
};

TEST_F(GirtfcnMlTest, AgainstAHandComputation) {
  const double node[3] = {-1.2, 0.1, 1.3}, wgt[3] = {0.3, 0.45, 0.25};
  RUNOPT.NQUAD = 3;
  for (int q = 0; q < 3; ++q) {
    QUADGR.QNODE[std::size_t(q)] = node[q];
    QUADGR.QWGT[std::size_t(q)] = wgt[q];
  }
  layout(2, 1, 2);
  const double a[2] = {1.1, 0.6}, b[2] = {0.2, -0.5};
  for (int32_t j = 1; j <= 2; ++j) {
    item(j, 1, 2);
    put(j, 3, b[j - 1]);
    put(j, 5, a[j - 1]);
  }
  PARVAL.FXCE[0] = 0.3;  // code -2
  two_coefficients(-2);
  // Case 1 has frequency 5 and still counts once.
  rows = {{1, 0, 5}, {0, 999, 1}, {1, 1, 1}};
  COV = {0.5, -1.0, 2.0, /* level 2 */ 1.0, 0.3, -0.6};
  finish();

  double G[2][2];
  for (int32_t d = 1; d <= 2; ++d)
    for (int32_t k = 1; k <= 2; ++k)
      G[d - 1][k - 1] = X[std::size_t(PATTERN_MATRIX.at(500 + d, k) - 1)];
  const double A[2] = {1.0, X[std::size_t(PATTERN_MATRIX.RPATMX[2] - 1)]},
               D1 = X[std::size_t(D1CODE - 1)];
  // CORRM = [[1, .3], [.3, 1]] (the diagonal codes are the scales A(d), the
  // parts themselves standard normal): the weights' correlated factor is the
  // N(0, CORRM) density over the product of standard normal ones, the
  // weights then scaled to the product weights' sum.
  const double r11 = 1.0, r21 = 0.3, r22 = 1.0, det = r11 * r22 - r21 * r21;
  const double i11 = r22 / det, i21 = -r21 / det, i22 = r11 / det;
  const auto factor = [&](double u1, double u2) {
    const double quad = i11 * u1 * u1 + 2 * i21 * u1 * u2 + i22 * u2 * u2;
    return std::exp(-0.5 * (quad - u1 * u1 - u2 * u2)) / std::sqrt(det);
  };
  double product_sum = 0.0, weighted_sum = 0.0;
  for (int q1 = 0; q1 < 3; ++q1)
    for (int q2 = 0; q2 < 3; ++q2)
      for (int q3 = 0; q3 < 3; ++q3) {
        product_sum += wgt[q1] * wgt[q2] * wgt[q3];
        weighted_sum += wgt[q1] * wgt[q2] * wgt[q3] * factor(node[q1], node[q2]);
      }
  const double scale = product_sum / weighted_sum;
  double want = 0.0;
  for (int32_t p = 0; p < 3; ++p) {
    const double x = COV[std::size_t(p)], w = COV[std::size_t(3 + p)];
    double L = 0.0;
    for (int q1 = 0; q1 < 3; ++q1)
      for (int q2 = 0; q2 < 3; ++q2)
        for (int q3 = 0; q3 < 3; ++q3) {
          const double u1 = node[q1], u2 = node[q2], e = node[q3];
          const double B1 = G[0][1] * w + G[0][0] + A[0] * u1;
          const double B2 = G[1][1] * w + G[1][0] + A[1] * u2;
          const double T = B1 + B2 * x + D1 * e;
          const double mndf = factor(u1, u2) * scale;
          double t = 1.0;
          for (int32_t j = 0; j < 2; ++j) {
            const int32_t y = rows[std::size_t(p)][std::size_t(j)];
            if (y >= 998) continue;
            // Each category's logistic probability computed directly.
            const double x = a[j] * T - b[j];
            t *= y == 1 ? 1.0 / (1.0 + std::exp(-x)) : 1.0 / (1.0 + std::exp(x));
          }
          L += t * wgt[q1] * wgt[q2] * wgt[q3] * mndf;
        }
    want -= std::log(L);
  }
  double F = 0.0;
  GIRTFCN_ML(PARVAL.NFRCE, X, F, IY, COV);
  EXPECT_NEAR(F, want, 1e-12 * std::fabs(want));
  EXPECT_NEAR(entry_F(), want, 1e-12 * std::fabs(want));
  EXPECT_EQ(CORCOM.CORRM[1], 0.3);
  EXPECT_NEAR(CORCOM.determinant, det, 1e-15);

  // A model that is not multilevel: the message, F and G unchanged.
  MLRCOM.MLFLAG = 0;
  testing::internal::CaptureStdout();
  double F2 = 7.0;
  GIRTFCN_ML(PARVAL.NFRCE, X, F2, IY, COV);
  std::vector<double> G2(X.size(), 2.0);
  GIRTGDN_ML(PARVAL.NFRCE, X, G2, IY, COV);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(F2, 7.0);
  EXPECT_EQ(G2, std::vector<double>(X.size(), 2.0));
  EXPECT_EQ(out,
            " MODEL SPECIFICATION ERROR: NOT MULTI-LEVEL MODEL\n"
            " MODEL SPECIFICATION ERROR: NOT MULTI-LEVEL MODEL\n");
}

// The trait distribution of each row, the person scores' prior: T = B1 +
// B2 x + D1 e with Bd = G(d,1) + G(d,2) w + A(d) u_d, so mean c_1 + c_2 x
// and variance A1^2 + 2 r A1 A2 x + A2^2 x^2 + D1^2; a model without random
// parts and with D1 fixed at 0 leaves a variance of 0 and no SD.
TEST_F(GirtfcnMlTest, TraitMomentsOfEachRow) {
  PARVAL.FXCE[0] = 0.3;  // code -2: the correlation of the random parts
  two_coefficients(-2);
  const std::vector<double> cov = {0.5, -1.0, 0.0, /* level 2 */ 1.0, 0.3, -0.6};
  DATDES.NNN = 3;
  std::vector<double> mean(3), sd(3);
  ASSERT_TRUE(multilevel_trait_moments(X, cov, 3, mean, sd));
  double G[2][2];
  for (int32_t d = 1; d <= 2; ++d)
    for (int32_t k = 1; k <= 2; ++k)
      G[d - 1][k - 1] = X[std::size_t(PATTERN_MATRIX.at(500 + d, k) - 1)];
  const double A2 = X[std::size_t(PATTERN_MATRIX.RPATMX[2] - 1)], D1 = X[std::size_t(D1CODE - 1)];
  for (int p = 0; p < 3; ++p) {
    const double x = cov[std::size_t(p)], w = cov[std::size_t(3 + p)];
    const double c1 = G[0][0] + G[0][1] * w, c2 = G[1][0] + G[1][1] * w;
    EXPECT_NEAR(mean[std::size_t(p)], c1 + c2 * x, 1e-14) << p;
    EXPECT_NEAR(sd[std::size_t(p)], std::sqrt(1.0 + 2 * 0.3 * A2 * x + A2 * A2 * x * x + D1 * D1),
                1e-14)
        << p;
  }
  // No random part, the residual fixed at 0.
  PATTERN_MATRIX.RPATMX[0] = 0;
  PATTERN_MATRIX.RPATMX[2] = 0;
  PARVAL.FXCE[1] = 0.0;
  D1CODE = -3;
  ASSERT_TRUE(multilevel_trait_moments(X, cov, 3, mean, sd));
  for (int p = 0; p < 3; ++p) EXPECT_TRUE(std::isnan(sd[std::size_t(p)])) << p;
  // Not multilevel: nothing.
  MLRCOM.MLFLAG = 0;
  EXPECT_FALSE(multilevel_trait_moments(X, cov, 3, mean, sd));
}

TEST_F(GirtfcnMlTest, FrequencyCountsOnceHereAndFullyInTheCovariateForm) {
  // One coefficient, no random scale beyond 1 and a residual of scale 1:
  // T = G11 + u + e. The same row with frequency 1 and 5 gives the same
  // GIRTFCN_ML; GIRTFCN weighs it five times.
  grid(5, 2.0);
  items(1, {12, 2});
  MLRCOM.MLFLAG = 1;
  MLRCOM.MLSIZE1 = 1;
  MLRCOM.MLSIZE2 = 1;
  PATTERN_MATRIX.at(501, 1) = param(0.3);
  PATTERN_MATRIX.RPATMX[0] = -1;
  D1CODE = -1;
  rows = {{1, 2, 1}};
  finish();
  double F1 = 0.0, F5 = 0.0;
  GIRTFCN_ML(PARVAL.NFRCE, X, F1, IY, COV);
  IY[2] = 5;
  GIRTFCN_ML(PARVAL.NFRCE, X, F5, IY, COV);
  EXPECT_EQ(F1, F5);
  double C1 = 0.0, C5 = 0.0;
  IY[2] = 1;
  GIRTFCN(PARVAL.NFRCE, X, C1, IY, COV);
  IY[2] = 5;
  GIRTFCN(PARVAL.NFRCE, X, C5, IY, COV);
  EXPECT_NEAR(C5, 5.0 * C1, 1e-13 * std::fabs(C5));
}

TEST_F(GirtfcnMlTest, EntryGradientMatchesCentralDifferences) {
  // Item parameters analytically, D1, the level-2 terms and the scales by
  // forward differences; the free level-2 correlation is left to the
  // caller and stays 0. A narrow grid keeps every probability away from the
  // floor and the cap, where the kernel's derivatives are exact.
  grid(5, 1.0);
  items(1, {12, 2, 4, 13});
  const int32_t corr = param(0.25);
  two_coefficients(corr);
  // Two coefficients share one level-2 effect code: differenced once.
  PATTERN_MATRIX.at(502, 2) = PATTERN_MATRIX.at(501, 2);
  random_rows(12, 2, [&](int32_t) { return U(rng) * 2 - 1; });
  finish();
  PARMAP.IUSE[3] = 0;
  std::vector<double> G(X.size(), 4.0);
  GIRTGDNALL(PARVAL.NFRCE, X, G, IY, COV, fa, ga);
  EXPECT_EQ(G[std::size_t(corr - 1)], 0.0);
  const auto F = [&] { return entry_F(); };
  for (std::size_t i = 0; i < X.size(); ++i) {
    if (int32_t(i) + 1 == corr) continue;
    const bool population = int32_t(i) + 1 == D1CODE ||
                            int32_t(i) + 1 == PATTERN_MATRIX.RPATMX[2] ||
                            (int32_t(i) + 1 >= PATTERN_MATRIX.at(501, 1) &&
                             int32_t(i) + 1 <= PATTERN_MATRIX.at(502, 1));
    const double want = difference(F, i);
    // Forward differences carry an error of the order of the step.
    const double tol = population ? 2e-5 : kGradTol;
    EXPECT_NEAR(G[i], want, tol * std::max(1.0, std::fabs(want))) << "entry " << i + 1;
    if (population) {
      EXPECT_GT(std::fabs(G[i]), 1e-3) << "entry " << i + 1;
    }
  }
}

TEST_F(GirtfcnMlTest, TablesAgreeWithThePlainKernelSumAtEveryPoint) {
  // Dichotomous items with and without a lower asymptote, a graded and a
  // partial credit item (taken from the kernel), about one response in
  // eight missing; one item steep enough that its factors leave the table
  // range (its exponentials then come from its predictor), one whose
  // exponentials overflow outright (every point capped or floored). One
  // and two random parts; the point-by-point walk of large grids too.
  struct Case {
    int32_t NB;
    int32_t cluster;
    double steep;
  };
  const Case kCases[] = {{1, 4, 150.0}, {2, 3, 120.0}, {2, 1, 150.0}};
  TableLimit keep;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.NB);
    TearDown();
    SetUp();
    rows.clear();
    grid(7, 2.5);
    model(c.NB, {12, 13, 4, 2, 12, 12, 12}, 14, c.cluster);
    finish();
    slope(5) = c.steep;
    slope(6) = 400.0;
    const double want = plain_sum();
    ML_TABLE_LIMIT = keep.saved;
    const double F = ml_F();
    EXPECT_NEAR(F, want, 1e-12 * std::fabs(want));
    const std::vector<double> G = ml_G();
    ML_TABLE_LIMIT = 0;
    EXPECT_NEAR(ml_F(), want, 1e-12 * std::fabs(want));
    const std::vector<double> G0 = ml_G();
    for (std::size_t i = 0; i < X.size(); ++i)
      EXPECT_NEAR(G[i], G0[i], 1e-11 * std::max(1.0, std::fabs(G0[i]))) << "entry " << i + 1;
  }
}

TEST_F(GirtfcnMlTest, TableGradientMatchesCentralDifferences) {
  // Two random parts, clusters of three cases, every family's free slots
  // (a free lower asymptote on item 2), missing responses: each item
  // parameter's entry of GIRTGDN_ML against a central difference of
  // GIRTFCN_ML; the population entries stay 0 (the entry point differences
  // them).
  grid(5, 1.0);
  model(2, {12, 13, 4, 2, 12}, 12, 3);
  finish();
  const std::vector<double> G = ml_G();
  double largest = 0.0;
  for (std::size_t i = 0; i < X.size(); ++i) {
    const double want = difference([&] { return ml_F(); }, i);
    const bool item = int32_t(i) + 1 < first_population;
    if (!item) {
      EXPECT_EQ(G[i], 0.0) << "entry " << i + 1;
      continue;
    }
    EXPECT_NEAR(G[i], want, kGradTol * std::max(1.0, std::fabs(want))) << "entry " << i + 1;
    largest = std::max(largest, std::fabs(G[i]));
  }
  EXPECT_GT(largest, 0.1);
}

}  // namespace
}  // namespace pellam::test
