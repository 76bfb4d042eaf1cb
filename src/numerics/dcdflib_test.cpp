/*
 * Checks the normal-distribution routines three ways: fixed machine constants and failure
 * statuses, a round trip through the driver, and reference rows computed with R. The round trip
 * has an order: P and Q are computed first, then X, MEAN and SD are zeroed in turn and recovered
 * from the rest. The R comparisons take ratios, so a tiny tail value is held to the same number of
 * digits as a central one.
 */
#include "numerics/dcdflib.h"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/distributions_ref_test.h"

namespace pellam {
namespace {

// Cody's approximations: about 16 digits in the central range, relative
// accuracy near 1e-15 in the tails.
constexpr double kCumnorRel = 2e-15;
constexpr double kQuantileRel = 1e-13;

TEST(Dcdflib, MachineConstants) {
  EXPECT_EQ(SPMPAR(1), 2.220446049250313e-16);
  EXPECT_EQ(SPMPAR(2), 2.2250738585072014e-308);
  EXPECT_EQ(SPMPAR(3), 1.7976931348623157e+308);
  const int32_t want[10] = {2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(IPMPAR(i), want[i - 1]) << i;
  // Horner's rule works from the last coefficient: 1 + 2 * (-2 + 2 * 0.5) = -1, equal to 1 - 4 +
  // 2.
  const double a[3] = {1.0, -2.0, 0.5};
  EXPECT_EQ(DEVLPL(a, 3, 2.0), 1.0 - 4.0 + 2.0);
}

TEST(Dcdflib, CdfnorStatusPairs) {
  struct Case {
    int32_t which;
    double p, q, x, mean, sd;
    int32_t status;
    double bound;
  };
  // Range failures come before the sum check: P = 1.5 with Q = 0.5 gives -2, not 3. In the last
  // case P and Q are outputs of WHICH 1, so their zeros are accepted and only SD is reported.
  const Case cases[] = {
      {5, 0.5, 0.5, 0, 0, 1, -1, 4.0}, {0, 0.5, 0.5, 0, 0, 1, -1, 1.0},
      {2, 0.3, 0.6, 0, 0, 1, 3, 1.0},  {2, 0.0, 1.0, 0, 0, 1, -2, 0.0},
      {3, 1.5, 0.5, 0, 0, 1, -2, 1.0}, {2, 0.5, -0.1, 0, 0, 1, -3, 0.0},
      {2, 0.5, 0.5, 0, 0, 0, -6, 0.0}, {1, 0.0, 0.0, 1, 0, -1, -6, 0.0},
  };
  for (const auto& c : cases) {
    double p = c.p, q = c.q, x = c.x, mean = c.mean, sd = c.sd, bound = -99;
    int32_t status = 99;
    CDFNOR(c.which, p, q, x, mean, sd, status, bound);
    EXPECT_EQ(status, c.status) << c.which << " " << c.p << " " << c.q;
    EXPECT_EQ(bound, c.bound) << c.which << " " << c.p << " " << c.q;
    // Outputs untouched on failure.
    EXPECT_EQ(p, c.p);
    EXPECT_EQ(q, c.q);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(mean, c.mean);
    EXPECT_EQ(sd, c.sd);
  }
}

TEST(Dcdflib, CdfnorComputesEachUnknown) {
  double p = 0, q = 0, x = 13.0, mean = 10.0, sd = 2.0, bound = 0;
  int32_t status = -99;
  CDFNOR(1, p, q, x, mean, sd, status, bound);
  EXPECT_EQ(status, 0);
  double r, cc;
  // (13 - 10) / 2 is exactly 1.5, so the driver must match CUMNOR to the last bit.
  CUMNOR(1.5, r, cc);
  EXPECT_EQ(p, r);
  EXPECT_EQ(q, cc);
  const double p0 = p, q0 = q;
  x = 0;
  CDFNOR(2, p, q, x, mean, sd, status, bound);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(x, 13.0, 1e-12);
  mean = 0;
  CDFNOR(3, p, q, x, mean, sd, status, bound);
  EXPECT_NEAR(mean, 10.0, 1e-12);
  sd = 0;
  CDFNOR(4, p, q, x, mean, sd, status, bound);
  EXPECT_NEAR(sd, 2.0, 1e-12);
  EXPECT_EQ(p, p0);
  EXPECT_EQ(q, q0);
}

TEST(Dcdflib, CumnorAgreesWithR) {
  const auto lower = testref::distribution_rows("pnorm_lower");
  const auto upper = testref::distribution_rows("pnorm_upper");
  ASSERT_EQ(lower.size(), upper.size());
  ASSERT_FALSE(lower.empty());
  for (size_t i = 0; i < lower.size(); ++i) {
    const double x = lower[i].args[0];
    double res, ccum;
    CUMNOR(x, res, ccum);
    for (auto [got, want] : {std::pair{res, lower[i].value}, std::pair{ccum, upper[i].value}}) {
      if (want < 2.2250738585072014e-308) {
        EXPECT_EQ(got, 0.0) << x;  // below the smallest normal number
      } else {
        // An absolute tolerance would accept almost anything in the far tails.
        EXPECT_NEAR(got / want, 1.0, kCumnorRel) << x;
      }
    }
  }
}

TEST(Dcdflib, QuantilesAgreeWithR) {
  const auto rows = testref::distribution_rows("qnorm");
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    const double p = r.args[0];
    if (p < 1e-250) continue;
    // The median has quantile 0, which cannot be a divisor, so it gets an absolute check.
    if (r.value == 0.0) {
      EXPECT_NEAR(DINVNR(p, 1.0 - p), 0.0, 1e-15);
      continue;
    }
    EXPECT_NEAR(DINVNR(p, 1.0 - p) / r.value, 1.0, kQuantileRel) << p;
    // The start value alone is a rough quantile (about 3 digits).
    if (p > 1e-20 && p < 1 - 1e-10) {
      EXPECT_NEAR(STVALN(p) / r.value, 1.0, 3e-3) << p;
    }
  }
  EXPECT_TRUE(std::isnan(STVALN(0.0)));
}

}  // namespace
}  // namespace pellam
