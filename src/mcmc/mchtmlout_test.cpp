// Tests of the hand-on of MCMC estimates to the logistic metric.
#include "mcmc/mchtmlout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "likelihood/girtfcn.h"
#include "mcmc/mcmc_test_support.h"

namespace pellam {
namespace {

class HandOnTest : public test::McmcTest {
 protected:
  std::vector<double> est, sd, mcse;
  std::vector<char> labels;
  std::vector<int32_t> indx;
  const double f = MCMC_LOGISTIC_FACTOR;

  void SetUp() override {
    McmcTest::SetUp();
    reset_mchtmlout();
    RUNOPT.NQUAD = 15;
    const double h = 8.0 / 14;
    for (int32_t k = 0; k < 15; ++k) {
      const double x = -4.0 + k * h;
      QUADGR.QNODE[std::size_t(k)] = x;
      QUADGR.QWGT[std::size_t(k)] = std::exp(-x * x / 2) / 2.5066282749176025 * h;
    }
    PARVAL.DSCALE = 1.0;
  }
  void TearDown() override {
    reset_mchtmlout();
    McmcTest::TearDown();
  }
  void finish(int32_t cases) {
    N = cases;
    NTOTAL = N;
    Y.assign(std::size_t(N * (J + 1)), 1);
    for (int32_t i = 0; i < N; ++i)
      for (int32_t j = 0; j < J; ++j) Y[std::size_t(j * N + i)] = (i + j) % 2;
    DATDES.NNN = N;
    GRPCOM.NGRP = 1;
    GRPCOM.NPATG[0] = N;
    labels.assign(std::size_t(32 * J), ' ');
    indx.clear();
    for (int32_t j = 1; j <= J; ++j) indx.push_back(j);
    est = X;
    est.resize(100, 0.0);
    sd.assign(100, 0.1);
    mcse.assign(100, 0.01);
    PARVAL.NFRCE = int32_t(X.size());
  }
  void hand_on() {
    rt::open_memory(UNIT_LISTING);
    MCHTMLOUT(est, sd, mcse, indx, labels, Y);
  }
};

TEST_F(HandOnTest, FreeCodesConvertedOnceWithTheirSds) {
  model(2, 1, 2);
  X = {0.5, 0.0, 1.2, 1.0};  // codes: b1 1, a1 2, b2 3, a2 4
  PATTERN_MATRIX.at(1, 3) = 1, PATTERN_MATRIX.at(1, 5) = 2;
  PATTERN_MATRIX.at(2, 3) = 3, PATTERN_MATRIX.at(2, 5) = 4;
  X = {0.5, 1.2, -0.3, 0.9};
  finish(30);
  hand_on();
  EXPECT_EQ(est[0], 0.5 * f);
  EXPECT_EQ(est[1], 1.2 * f);
  EXPECT_EQ(sd[0], 0.1 * f);
  EXPECT_EQ(mcse[1], 0.01 * f);
  // The listing's -2 log L is twice the likelihood at the converted values.
  double F = 0;
  std::vector<double> cov(static_cast<std::size_t>(N));
  GIRTFCN(PARVAL.NFRCE, est, F, Y, cov);
  char fit[80];
  std::snprintf(fit, sizeof fit, "-2 LOG LIKELIHOOD FUNCTION %14.3f", 2 * F);
  EXPECT_NE(rt::contents(UNIT_LISTING).find(fit), std::string::npos) << fit;
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(PARMAP.renumber[std::size_t(k - 1)], k);
}

TEST_F(HandOnTest, CommonSlopeFixedValuesAndGuessing) {
  model(3, 1, 1);  // one common slope code for the three items
  const int32_t common = PATTERN_MATRIX.at(1, 5);
  // Item 2: slope fixed at 1; item 3: threshold fixed at FXCE(3) = 0.5 and
  // a guessing code, item 1 a threshold fixed at FXCE(2).
  PATTERN_MATRIX.at(2, 5) = -1;
  PATTERN_MATRIX.at(3, 3) = -4;
  PATTERN_MATRIX.at(1, 3) = -3;
  PARVAL.FXCE[1] = 0.25, PARVAL.FXCE[2] = 0.5;
  X.push_back(0.2);
  PATTERN_MATRIX.at(3, 1) = int32_t(X.size());
  finish(30);
  est[std::size_t(common - 1)] = 1.0;
  hand_on();
  EXPECT_EQ(est[std::size_t(common - 1)], f);
  EXPECT_EQ(PATTERN_MATRIX.at(2, 5), -2);
  EXPECT_EQ(PARVAL.FXCE[0], f);
  EXPECT_EQ(PATTERN_MATRIX.at(3, 3), -5);
  EXPECT_EQ(PARVAL.FXCE[3], 0.5 * f);
  EXPECT_EQ(PARVAL.FXCE[3], 0.8500000238418579);
  EXPECT_EQ(PATTERN_MATRIX.at(1, 3), -4);
  EXPECT_EQ(PARVAL.FXCE[2], 0.25 * f);
  // The guessing slot passes unchanged.
  EXPECT_EQ(PATTERN_MATRIX.at(3, 1), int32_t(X.size()));
  EXPECT_EQ(est[X.size() - 1], 0.2);
  // A later replication converts from the same codes and values again.
  est[std::size_t(common - 1)] = 1.0;
  hand_on();
  EXPECT_EQ(PATTERN_MATRIX.at(2, 5), -2);
  EXPECT_EQ(PARVAL.FXCE[0], f);
  EXPECT_EQ(PARVAL.FXCE[3], 0.5 * f);
  EXPECT_EQ(PATTERN_MATRIX.at(3, 3), -5);
}

TEST_F(HandOnTest, TwoFactorRaschOverReplications) {
  const std::vector<int32_t> fac = {1, 1, 2, 2};
  model(4, 2, 4, fac);
  finish(30);
  for (int rep = 0; rep < 2; ++rep) {
    hand_on();
    const std::string out = rt::contents(UNIT_LISTING);
    // The factor-2 slopes of items 3 and 4 show 1.7 in the table.
    for (const int32_t item : {3, 4}) {
      const std::string row = "       " + std::to_string(item) + "  ";
      const std::size_t at = out.find(row);
      ASSERT_NE(at, std::string::npos) << rep;
      const std::string line = out.substr(at, out.find('\n', at) - at);
      EXPECT_NE(line.find("     1.700"), std::string::npos) << rep << " " << line;
    }
    // The Rasch slots of factor 1 go back to fixed at 1; FXCE(1) keeps 1.7
    // for the converted factor-2 slots.
    EXPECT_EQ(PATTERN_MATRIX.at(1, 5), -1);
    EXPECT_EQ(PATTERN_MATRIX.at(3, 6), -2);
    EXPECT_EQ(PARVAL.FXCE[0], f);
  }
}

}  // namespace
}  // namespace pellam
