#include "numerics/normal.h"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/distributions_ref_test.h"

namespace pellam {
namespace {

// Hart's rational form keeps about 14 significant digits of the tail area
// up to 3, fewer beyond (2.6E-9 relative at 7); the continued fraction from
// 8.0 on is good to about 1E-8. AS 241 carries about 16 digits.
constexpr double kTailRel = 1e-13;
constexpr double kFarTailRel = 1e-8;
constexpr double kQuantileRel = 1e-14;

TEST(Normal, DensitiesAndUnderflowGuard) {
  EXPECT_NEAR(SDNOR(0.0), 0.39894228040143, 1e-14);
  EXPECT_NEAR(SDNOR(18.64) / 1.42e-76, 1.0, 0.01);
  EXPECT_EQ(SDNOR(18.65), 0.0);  // exponent below -174.65
  EXPECT_EQ(SDNOR(-18.65), 0.0);
  EXPECT_NEAR(PHI(0.0, std::log(2.0)), 0.19947114020072, 1e-14);
  EXPECT_EQ(PHI(0.0, 175.0), 0.0);
  EXPECT_NEAR(Z2(0.0, 0.0, 0.0), 0.15915494309190, 1e-14);
  EXPECT_EQ(Z2(1.0, 1.0, 1.0), 0.0);
  EXPECT_EQ(Z2(0.0, 0.0, -1.5), 0.0);
  // Against the closed form at a correlated point.
  const double x = 0.7, y = -0.4, r = 0.6, d = 1 - r * r;
  const double want =
      std::exp(-(x * x + y * y - 2 * x * y * r) / (2 * d)) / (2 * M_PI * std::sqrt(d));
  EXPECT_NEAR(Z2(x, y, r) / want, 1.0, 1e-14);
  EXPECT_EQ(Z2(20.0, -20.0, 0.5), 0.0);
}

TEST(Normal, AlnormPinnedValues) {
  EXPECT_NEAR(ALNORM(1.96, true), 0.024997895148220, 1e-15);
  EXPECT_EQ(ALNORM(-1.96, false), ALNORM(1.96, true));
  EXPECT_EQ(ALNORM(0.0, true), 0.5);
  EXPECT_EQ(ALNORM(9.0, false), 1.0);
  EXPECT_EQ(ALNORM(-9.0, true), 1.0);
  EXPECT_EQ(ALNORM(40.0, true), 0.0);
  const double sub = ALNORM(38.0, true);
  EXPECT_GT(sub, 0.0);
  EXPECT_LT(sub, 2.2250738585072014e-308);  // subnormal
  EXPECT_NEAR(sub / 2.885e-316, 1.0, 1e-3);
  // 8.0 goes to the continued fraction, 7.99 to the rational form.
  EXPECT_NEAR(ALNORM(8.0, true) / 6.2209605e-16, 1.0, 1e-7);
  EXPECT_NEAR(ALNORM(7.99, true) / 6.7469377e-16, 1.0, 1e-7);
  // The lower area below 8.2 is still formed as 1 - Q.
  EXPECT_EQ(ALNORM(8.1, false), 1.0 - ALNORM(8.1, true));
}

TEST(Normal, AlnormAgreesWithR) {
  const auto upper = testref::distribution_rows("pnorm_upper");
  const auto lower = testref::distribution_rows("pnorm_lower");
  ASSERT_FALSE(upper.empty());
  for (const auto* rows : {&upper, &lower}) {
    const bool up = rows == &upper;
    for (const auto& r : *rows) {
      const double x = r.args[0];
      const double got = ALNORM(x, up);
      // Areas that ALNORM sets to 0 or 1 by its thresholds.
      const double z = std::fabs(x);
      const bool small_side = (x > 0) == up;
      if (z > 38.46 && small_side) {
        EXPECT_EQ(got, 0.0) << x;
      } else if (z > 8.2 && !small_side) {
        EXPECT_EQ(got, 1.0) << x;
      } else {
        const double tol = (z <= 3.0 || !small_side) ? kTailRel : kFarTailRel;
        EXPECT_NEAR(got / r.value, 1.0, tol) << (up ? "upper " : "lower ") << x;
      }
    }
  }
}

TEST(Normal, GauinvEndsAndR) {
  EXPECT_EQ(GAUINV(0.0), -12.962359334796863);
  EXPECT_EQ(GAUINV(1.0), 12.962359334796863);
  EXPECT_EQ(GAUINV(-0.5), GAUINV(0.0));
  EXPECT_EQ(GAUINV(1.5), GAUINV(1.0));
  EXPECT_NEAR(GAUINV(0.975), 1.959963984540, 1e-12);
  EXPECT_EQ(GAUINV(0.5), 0.0);
  const auto rows = testref::distribution_rows("qnorm");
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    if (r.args[0] < 1e-38 || r.value == 0.0) continue;  // the floor; the centre (pinned above)
    EXPECT_NEAR(GAUINV(r.args[0]) / r.value, 1.0, kQuantileRel) << r.args[0];
  }
}

TEST(Normal, DerfcRangeAndAccuracy) {
  for (double x : {0.0, 0.3, 1.0, 2.5, 5.0}) EXPECT_NEAR(DERFC(x), std::erfc(x), 1.5e-7) << x;
  EXPECT_EQ(DERFC(13.3), 0.0);
  EXPECT_EQ(DERFC(-1.0), 0.0);
}

}  // namespace
}  // namespace pellam
