// Tests of the chain diagnostics that no run calls.
#include "mcmc/cgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/fmrg.h"

namespace pellam {
namespace {

// Batch 1 holds 1, 2, 4 (mean 7/3, variance 7/3) and batch 2 holds 3, 5, 9 (mean 17/3, variance
// 28/3). That gives VB = 50/9 and VW = 35/6, so the expected ratio is 2/3 + 20/21, about 1.619.
TEST(Cgr, FormulaOnTwoBatchesOfThree) {
  // One chain along index 3 of a 1 x 1 x 7 array, the first value skipped.
  const std::vector<double> A = {99, 1, 2, 4, 3, 5, 9};
  std::vector<double> out(1, -1);
  CGR(A, 1, 1, 7, 1, 2, out, 3);
  const double m1 = 7.0 / 3, m2 = 17.0 / 3;
  const double w1 = (1 + 4 + 16 - 3 * m1 * m1) / 2, w2 = (9 + 25 + 81 - 3 * m2 * m2) / 2;
  const double VB = (m1 * m1 + m2 * m2 - (m1 + m2) * (m1 + m2) / 2) / 1, VW = (w1 + w2) / 2;
  EXPECT_NEAR(out[0], 2.0 / 3 + VB / VW, 1e-14);
  // The same chain along index 1 and 2 of other shapes.
  std::vector<double> o2(1, -1);
  // The same seven values are read in the same order whichever index the chain runs along, so the
  // results must match exactly and no tolerance is given.
  CGR(A, 7, 1, 1, 1, 2, o2, 1);
  EXPECT_EQ(o2[0], out[0]);
  CGR(A, 1, 7, 1, 1, 2, o2, 2);
  EXPECT_EQ(o2[0], out[0]);
  // Batches of one value, or one batch: no ratio, OUT as it was.
  std::vector<double> keep(1, -5);
  // Six batches of one value leave no spread within a batch, and one batch leaves none between
  // batches, so either call would divide by zero.
  CGR(A, 1, 1, 7, 1, 6, keep, 3);
  CGR(A, 1, 1, 7, 1, 1, keep, 3);
  EXPECT_EQ(keep[0], -5);
}

TEST(Cgr, IndependentDrawsGiveOne) {
  reset_fmrg();
  double seed = 8675309;
  FMRGI(0, seed);
  std::vector<double> z(100000);
  RANDN(100000, z);
  std::vector<double> out(1);
  CGR(z, 100000, 1, 1, 0, 10, out, 1);
  // With 10 batches of 10000 independent draws, VB is about VW / 10000, so the ratio is near
  // 0.9999 + 0.0001.
  EXPECT_NEAR(out[0], 1.0, 0.001);
  reset_fmrg();
}

TEST(Bayedev, AgreesWithRAndLeavesOutCertainIterations) {
  reset_option_blocks();
  reset_model_records();
  // The factor columns of PATTERN_MATRIX start after MAXCAT + 2, so a MAXCAT of 2 puts factor 1 in
  // column 5, which is filled below.
  RUNOPT.MAXCAT = 2;
  const int32_t N = 5, J = 3, T = 6, B = 2;
  for (int32_t j = 1; j <= J; ++j) PATTERN_MATRIX.at(j, 5) = j;  // free slopes on factor 1
  std::vector<double> TH(std::size_t(N * T)), A(std::size_t(J * T)), Bt(std::size_t(J * T));
  for (int32_t t = 1; t <= T; ++t) {
    for (int32_t i = 1; i <= N; ++i) TH[std::size_t((t - 1) * N + i - 1)] = std::sin(i + 0.5 * t);
    for (int32_t j = 1; j <= J; ++j) {
      // Iteration 4 gets slopes of 50, so slope times ability reaches about 48 in size and some
      // response probabilities round to 0 or 1.
      A[std::size_t((t - 1) * J + j - 1)] = t == 4 ? 50.0 : 1 + 0.1 * j + 0.05 * t;
      Bt[std::size_t((t - 1) * J + j - 1)] = 0.3 * j - 0.2 * t;
    }
  }
  std::vector<int32_t> Y(std::size_t(N * J));
  for (int32_t j = 1; j <= J; ++j)
    for (int32_t i = 1; i <= N; ++i) Y[std::size_t((j - 1) * N + i - 1)] = (i + j) % 2;
  std::vector<double> THM(5), AM(3, 1.0), BM(3);
  for (int32_t i = 1; i <= N; ++i) THM[std::size_t(i - 1)] = 0.1 * i;
  for (int32_t j = 1; j <= J; ++j) BM[std::size_t(j - 1)] = 0.2 * j;
  std::vector<double> out(4);
  BAYEDEV(TH, A, Bt, Y, THM, AM, BM, out, N, 1, J, T, 0, B);
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/mcmc/bayedev.txt");
  for (std::size_t k = 0; k < 4; ++k) {
    double want = 0;
    ASSERT_TRUE(in >> want);
    EXPECT_NEAR(out[k], want, 1e-12 * std::fabs(want)) << k;
  }
  // The options and the pattern matrix are global, so they are put back for the tests that follow.
  reset_model_records();
  reset_option_blocks();
}

}  // namespace
}  // namespace pellam
