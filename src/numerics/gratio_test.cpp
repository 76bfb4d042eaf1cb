#include "numerics/gratio.h"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/distributions_ref_test.h"
#include "numerics/normal.h"

namespace pellam {
namespace {

// SA01AD asks GRATIO for 6 digits (IND 1); IND 0 promises about 14, except
// in Temme's expansion for large a near x = a, whose error-function factor
// comes from ALNORM's far tail (about 1E-8, see normal_test.cpp).
constexpr double kSixDigits = 5e-6;
constexpr double kFourteenDigits = 1e-12;
constexpr double kTemmeTail = 1e-8;

double sa01ad(double x, int32_t n) {
  double p = -99;
  SA01AD(x, n, p);
  return p;
}

TEST(Sa01ad, ZeroBandAndFailures) {
  for (int32_t n : {-3, 0, 1, 7}) {
    EXPECT_EQ(sa01ad(0.0, n), 1.0) << n;
    EXPECT_EQ(sa01ad(-0.0005, n), 1.0) << n;
    EXPECT_EQ(sa01ad(-0.001, n), 1.0) << n;  // above the single-precision bound
    EXPECT_EQ(sa01ad(-0.0010000000474974513, n), -1.0) << n;
    EXPECT_EQ(sa01ad(-0.002, n), -1.0) << n;
  }
  EXPECT_EQ(sa01ad(3.0, -2), -1.0);
  EXPECT_EQ(sa01ad(3.0, 0), 0.0);
}

TEST(Sa01ad, ClosedForms) {
  // Two degrees of freedom: the integer finite sum with its one term.
  for (double x : {2.0, 2.5, 7.3, 20.0, 33.99}) EXPECT_EQ(sa01ad(x, 2), std::exp(-x / 2.0)) << x;
  // One degree of freedom through ALNORM.
  for (double x : {0.5, 1.0, 3.84, 40.0}) EXPECT_EQ(sa01ad(x, 1), 2.0 * ALNORM(std::sqrt(x), true));
  for (double x : {1e-6, 0.1, 0.49})
    EXPECT_EQ(sa01ad(x, 1), 0.5 + (0.5 - (2.0 * ALNORM(std::sqrt(x), false) - 1.0))) << x;
  // Very large N far from the mean: Wilson-Hilferty, or the limit rule.
  const double third = .333333333333333;
  const double v = (std::pow(1.41, third) - (1.0 - 1.0 / 90000.0)) * 300.0;
  EXPECT_NEAR(sa01ad(1.41 * 20000, 20000) / ALNORM(v, true), 1.0, 1e-12);
  EXPECT_EQ(sa01ad(1.5 * 20000, 20000), 0.0);
}

TEST(Sa01ad, AgreesWithR) {
  const auto rows = testref::distribution_rows("pchisq_upper");
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    const double x = r.args[0];
    const auto n = static_cast<int32_t>(r.args[1]);
    const double got = sa01ad(x, n);
    if (r.value < 1e-300) {
      EXPECT_LT(got, 1e-290) << x << " " << n;
    } else {
      EXPECT_NEAR(got / r.value, 1.0, kSixDigits) << x << " " << n;
    }
  }
}

TEST(Gratio, ArgumentChecksAndLimits) {
  struct Case {
    double a, x, ans, qans;
  };
  const Case cases[] = {
      {-1.0, 1.0, 2.0, -1.0}, {1.0, -1.0, 2.0, -1.0}, {0.0, 0.0, 2.0, -1.0},
      {0.0, 3.0, 1.0, 0.0},   {2.5, 0.0, 0.0, 1.0},
  };
  for (const auto& c : cases) {
    double ans = -9, qans = -9;
    GRATIO(c.a, c.x, ans, qans, 1);
    EXPECT_EQ(ans, c.ans) << c.a << " " << c.x;
    EXPECT_EQ(qans, c.qans) << c.a << " " << c.x;
  }
}

TEST(Gratio, FullAccuracyAgreesWithR) {
  const auto p = testref::distribution_rows("pgamma");
  const auto q = testref::distribution_rows("qgamma");
  ASSERT_EQ(p.size(), q.size());
  ASSERT_FALSE(p.empty());
  for (size_t i = 0; i < p.size(); ++i) {
    const double a = p[i].args[0], x = p[i].args[1];
    for (int32_t ind : {0, 1, 2}) {
      double ans, qans;
      GRATIO(a, x, ans, qans, ind);
      const bool temme = a >= 20.0 && std::fabs(1.0 - x / a) <= 0.4;
      const double tol = ind == 0   ? (temme ? kTemmeTail : kFourteenDigits)
                         : ind == 1 ? kSixDigits
                                    : 5e-3;
      // The smaller of the two is computed directly, the other as 1 minus it.
      if (p[i].value <= q[i].value) {
        if (p[i].value > 1e-300) {
          EXPECT_NEAR(ans / p[i].value, 1.0, tol) << a << " " << x << " " << ind;
        }
        EXPECT_NEAR(qans, q[i].value, tol) << a << " " << x << " " << ind;
      } else {
        if (q[i].value > 1e-300) {
          EXPECT_NEAR(qans / q[i].value, 1.0, tol) << a << " " << x << " " << ind;
        }
        EXPECT_NEAR(ans, p[i].value, tol) << a << " " << x << " " << ind;
      }
    }
  }
}

TEST(Gratio, AuxiliaryFunctions) {
  EXPECT_EQ(RLOG(1.0), 0.0);
  EXPECT_EQ(GAM1(0.0), 0.0);
  for (double x : {0.3, 0.61, 0.7, 0.81, 0.95, 1.05, 1.2, 1.5, 1.57, 2.0, 10.0}) {
    EXPECT_NEAR(RLOG(x), (x - 1.0) - std::log(x), 2e-15 + 1e-13 * std::fabs(RLOG(x))) << x;
  }
  for (double a : {-0.5, -0.2, 0.1, 0.4, 0.5, 0.6, 0.9, 1.0, 1.3, 1.5}) {
    EXPECT_NEAR(GAM1(a), 1.0 / std::tgamma(a + 1.0) - 1.0, 1e-14) << a;
  }
}

}  // namespace
}  // namespace pellam
