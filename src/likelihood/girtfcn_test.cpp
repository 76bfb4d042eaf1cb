// Tests of the likelihood entry and the table-driven likelihoods.
#include "likelihood/girtfcn.h"

#include <gtest/gtest.h>

#include <cmath>

#include "likelihood/likelihood_test_support.h"
#include "likelihood/makefarray.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

using GirtfcnTest = LikelihoodTest;

// Two 2PL items (MAXCAT 2: slots c 1, b_1 3, a_1 5) whose probability of
// category 1 is 0.2, 0.5 and 0.8 at the nodes -1, 0, 1 (slope ln 4), with
// the weights 0.25, 0.5, 0.25.
TEST_F(GirtfcnTest, HandComputedFixture) {
  RUNOPT.NQUAD = 3;
  QUADGR.QNODE[0] = -1.0, QUADGR.QNODE[1] = 0.0, QUADGR.QNODE[2] = 1.0;
  QUADGR.QWGT[0] = 0.25, QUADGR.QWGT[1] = 0.5, QUADGR.QWGT[2] = 0.25;
  layout(2, 1, 2);
  for (int32_t j = 1; j <= 2; ++j) {
    item(j, 12, 2);
    put(j, 3, 0.0);
    put(j, 5, std::log(4.0));
  }
  rows = {{1, 1, 2}, {0, 999, 1}};
  finish();
  double F = 0.0;
  GIRTFCN1(PARVAL.NFRCE, X, F, IY);
  // -2 ln(0.25*0.04 + 0.5*0.25 + 0.25*0.64) - ln(0.25*0.8 + 0.5*0.5 + 0.25*0.2)
  EXPECT_NEAR(F, 3.1347070258445795, 1e-14);
  EXPECT_DOUBLE_EQ(PRBONE.p1(1, 2, 1), 0.2);
  // The same for every model code of a dichotomous item, 10 (no parameter
  // type named) included.
  for (const int32_t code : {1, 10, 11, 13}) {
    ITEM_CATEGORY_TABLE.JPTYPE[0] = ITEM_CATEGORY_TABLE.JPTYPE[1] = code;
    double Fc = 0.0;
    GIRTFCN1(PARVAL.NFRCE, X, Fc, IY);
    EXPECT_EQ(Fc, F) << code;
  }

  // The same through the entry, and through the general form over farray.
  double Fall = 0.0, Fm = 0.0;
  ProbArray fa, ga;
  size_arrays(fa, ga);
  GIRTFCNALL(PARVAL.NFRCE, X, Fall, IY, {}, fa);
  MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
  GIRTFCN_M(PARVAL.NFRCE, X, Fm, IY, fa);
  EXPECT_EQ(Fall, F);
  EXPECT_EQ(Fm, F);

  // An item row out of use contributes the factor 1, like a missing code;
  // a row of frequency 0 adds nothing.
  PARMAP.IUSE[1] = 0;
  rows = {{1, 0, 2}, {0, 1, 1}, {1, 1, 0}};
  const auto keep = PARMAP.IUSE;
  finish();
  PARMAP.IUSE = keep;
  GIRTFCN1(PARVAL.NFRCE, X, F, IY);
  EXPECT_NEAR(F, -2 * std::log(0.5) - std::log(0.5), 1e-14);
}

TEST_F(GirtfcnTest, UnderflowingRowStaysFinite) {
  // 150 items with probability 0.002 of category 1 at every node: the
  // plain sum of the row of all ones underflows to 0.
  const int32_t J = 150;
  grid(5, 2.0);
  layout(2, 1, J);
  const double b = -std::log(0.002 / 0.998);
  for (int32_t j = 1; j <= J; ++j) {
    item(j, 12, 2);
    put(j, 3, b);
    fix(j, 5, 0);
  }
  std::vector<int32_t> ones(std::size_t(J), 1);
  ones.push_back(3);
  rows = {ones};
  finish();
  double F = 0.0;
  GIRTFCN1(PARVAL.NFRCE, X, F, IY);
  double sumw = 0.0;
  for (int32_t q = 0; q < 5; ++q) sumw += QUADGR.QWGT[std::size_t(q)];
  const double p = PRBONE.p1(1, 2, 1);
  EXPECT_NEAR(F, -3.0 * (std::log(sumw) + J * std::log(p)), 1e-9 * std::fabs(F));
}

TEST_F(GirtfcnTest, EntryRefusesAndStops) {
  grid(3, 1.0);
  layout(2, 1, 1);
  item(1, 12, 2);
  put(1, 3, 0.0);
  put(1, 5, 1.0);
  rows = {{1, 1}, {0, 1}};
  finish({1, 1});
  ProbArray fa, ga;
  size_arrays(fa, ga);
  struct Case {
    int32_t varform, bsp;
    const char* line;
  };
  const Case cases[] = {
      {1, 0, " MultiGroup Model doesn't support correlation matrix now!\n"},
      {0, 2, " Ramsy Curve Method doesn't support correlation matrix now!\n"},
  };
  for (const Case& c : cases) {
    FACINF.VARFORM = c.varform;
    MLRCOM.BSP = c.bsp;
    double F = 0.0;
    testing::internal::CaptureStdout();
    GIRTFCNALL(PARVAL.NFRCE, X, F, IY, {}, fa);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(F, -1.0);
  }
  // A variant that is not available (a Ramsay curve on two dimensions) stops
  // the run instead of returning a value.
  FACINF.VARFORM = 0;
  FACINF.FACTORS = 2;
  MLRCOM.BSP = 2;
  GRPCOM.NGRP = 1;
  NCOVT = 1;
  double F = 0.0;
  EXPECT_THROW(GIRTFCNALL(PARVAL.NFRCE, X, F, IY, {}, fa), rt::Stop);
}

TEST_F(GirtfcnTest, GroupMeanAndSd) {
  GRPCOM.MEANCD[1] = -3;
  GRPCOM.SDCD[1] = 4;
  GRPCOM.MEANCD[2] = 0;
  GRPCOM.SDCD[2] = -1;
  PARVAL.FXCE[1] = 0.75;
  const std::vector<double> x = {1.0, 2.0, 3.0, 1.5};
  double m = 0.0, s = 0.0;
  GETMEANSD(x, 2, m, s);
  EXPECT_EQ(m, 0.75);
  EXPECT_EQ(s, 1.5);
  GETMEANSD(x, 3, m, s);
  EXPECT_EQ(m, 0.0);
  EXPECT_EQ(s, 1.0);
}

}  // namespace
}  // namespace pellam::test
