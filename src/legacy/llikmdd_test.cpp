// Tests of the older multidimensional likelihood and its two gradients.
#include "legacy/llikmdd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "legacy/legacy_test_support.h"
#include "legacy/loglik.h"

namespace pellam::test {
namespace {

class LlikmddTest : public LegacyTest {
 protected:
  const std::vector<std::vector<int32_t>> kRows = {
      {1, 1, 0, 1, 3}, {0, 0, 0, 0, 5}, {1, 2, 1, 999, 2}, {0, 1, 1, 1, 4},
      {1, 1, 1, 1, 1}, {0, 999, 0, 1, 2}, {1, 0, 0, 1, 1}};
  double llik() {
    double F = 0.0;
    LLIKMDD(PARVAL.NFRCE, X, F);
    return F;
  }
  // Four items on two dimensions, Q nodes of -3..3: b codes 1..4, the
  // dimension-1 slopes 5..8, the dimension-2 slopes of items 2..4 9..11
  // (item 1 none: code 0), the lower asymptotes 12..15 when THREE.
  void two_dimensions(int32_t Q, bool three) {
    dichotomous(4, 2);
    grid(Q, 3.0);
    for (int32_t j = 1; j <= 4; ++j) put(j, 3, -0.6 + 0.4 * j);
    for (int32_t j = 1; j <= 4; ++j) put(j, slot_a(1), 0.6 + 0.2 * j);
    for (int32_t j = 2; j <= 4; ++j) put(j, slot_a(2), 0.9 - 0.15 * j);
    if (three)
      for (int32_t j = 1; j <= 4; ++j) put(j, 1, 0.05 + 0.04 * j);
    rows = kRows;
    write_patterns();
  }
};

TEST_F(LlikmddTest, GradientsMatchCentralDifferences) {
  for (const bool three : {false, true}) {
    SetUp();
    two_dimensions(5, three);
    std::vector<double> G(X.size()), GM(X.size());
    LGRADMDD(PARVAL.NFRCE, X, G);
    for (std::size_t i = 0; i < X.size(); ++i) {
      const double want = difference([&] { return llik(); }, i);
      EXPECT_NEAR(G[i], want, 1e-4 * std::fabs(want) + 1e-7) << "LGRADMDD entry " << i + 1;
    }
    // The loading numbers of the one-slope-code layout are the codes above:
    // item j's slope code k3 = 4 + j, its loading on dimension 2 k3 + 3.
    LGRADNMUT(PARVAL.NFRCE, X, GM);
    for (std::size_t i = 0; i < X.size(); ++i)
      EXPECT_TRUE(close_rel(GM[i], difference([&] { return llik(); }, i)))
          << "LGRADNMUT entry " << i + 1 << ": " << GM[i];
    EXPECT_EQ(listing(), "");
    TearDown();
  }
}

TEST_F(LlikmddTest, CommonSlopePerDimension) {
  RUNOPT.JNPARA = 1;
  two_dimensions(3, false);
  std::vector<double> G(X.size());
  LGRADNMUT(PARVAL.NFRCE, X, G);
  for (int32_t j = 6; j <= 8; ++j) EXPECT_EQ(G[std::size_t(j - 1)], G[4]);
  for (int32_t m = 10; m <= 11; ++m) EXPECT_EQ(G[std::size_t(m - 1)], G[8]);
}

TEST_F(LlikmddTest, OneDimensionEqualsTheOneDimensionalLikelihood) {
  dichotomous(4, 0);  // FACTORS 0 counts as 1
  grid(7, 3.0);
  for (int32_t j = 1; j <= 4; ++j) {
    put(j, 1, 0.1 + 0.03 * j);
    put(j, 3, -0.7 + 0.35 * j);
    put(j, slot_a(1), 0.8 + 0.2 * j);
  }
  rows = kRows;
  write_patterns();
  double F1 = 0.0;
  LOGLIK(PARVAL.NFRCE, X, F1);
  EXPECT_NEAR(llik(), F1, 1e-12 * F1);
}

TEST_F(LlikmddTest, PointsWalkLastDimensionFastest) {
  two_dimensions(3, false);
  rows = {kRows[0]};
  write_patterns();
  CTLCOM.print_level = 3;
  llik();
  std::string want;
  for (int32_t q1 = 1; q1 <= 3; ++q1)
    for (int32_t q2 = 1; q2 <= 3; ++q2)
      want += rt::format("(' Q INDEX=',8I4)", {q1, q2}) + "\n";
  const std::string out = listing();
  std::string got;
  for (std::size_t at = 0; (at = out.find(" Q INDEX=", at)) != std::string::npos;) {
    const std::size_t end = out.find('\n', at);
    got += out.substr(at, end + 1 - at);
    at = end;
  }
  EXPECT_EQ(got, want);
}

TEST_F(LlikmddTest, LoadingNumbersOutsideTheParametersAreRefused) {
  two_dimensions(3, false);
  PARVAL.NFRCE = 9;  // the loadings of items 3 and 4 on dimension 2 (10, 11) fall outside
  std::vector<double> G(11, -7.0);
  LGRADNMUT(PARVAL.NFRCE, X, G);
  EXPECT_EQ(G[9], -7.0);
  EXPECT_EQ(G[10], -7.0);
  EXPECT_TRUE(std::isfinite(G[8]));
  const std::string out = listing();
  EXPECT_EQ(count(out, "*** ERROR *** LGRADNMUT: LOADING NUMBER"), 2) << out;
  EXPECT_NE(out.find("LOADING NUMBER    10 OF ITEM   3 ON DIMENSION  2 IS OUTSIDE 1 ..    9"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace pellam::test
