// Tests of DPPDET and DPPDI.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "numerics/dppdet.h"
#include "numerics/dppdi.h"
#include "numerics/dppfa.h"
#include "numerics/packsym.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class DppdetTest : public ::testing::Test {
 protected:
  void SetUp() override { rt::open_memory(UNIT_LISTING); }
  void TearDown() override { rt::close(UNIT_LISTING); }
};

// Covers a case with an exact answer, the identity, and one that needs a tolerance: 4 * 3 - 2 * 2
// = 8, reached through square roots that are not exact.
TEST_F(DppdetTest, DeterminantAndLog) {
  std::vector<double> a(15), w(15);
  IDENTY(a, 5);
  double det = -1, logdet = -1;
  int32_t info = -5;
  DPPDET(a, 5, "UNIT", w, det, logdet, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(det, 1.0);
  EXPECT_EQ(logdet, 0.0);
  std::vector<double> detw(2);
  // DPPDET used w as work space, so it is filled again. The identity is its own Cholesky factor
  // and can go to DPPDI without DPPFA.
  IDENTY(w, 5);
  DPPDI(w, 5, detw, 10);
  EXPECT_EQ(detw, (std::vector<double>{1, 0}));

  const std::vector<double> b = {4, 2, 3};
  std::vector<double> w2(3);
  DPPDET(b, 2, "B", w2, det, logdet, info);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(det, 8.0, 1e-14);
  EXPECT_NEAR(logdet, std::log(8.0), 1e-14);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
}

TEST_F(DppdetTest, Failures) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> a;
    int32_t info;
    const char* listing;
  };
  // The first matrix fails in the factorisation, since 1 - 4 = -3, and is listed. The others pass
  // DPPFA and are stopped by the range test without a message; 1e200 twice gives a determinant of
  // 1e400.
  const Case cases[] = {
      {{1, 2, 1}, 2, "\n MATRIX FACTCOV  MAY NOT BE POSITIVE DEFINITE.\n"},
      {{1e200, 0, 1e200}, -1, ""},  // exponent beyond 77
      {{nan, 0, 1}, -1, ""},        // a NaN must not hang the scaling
      {{1, nan, 1}, -1, ""},
      {{inf, 0, 1}, -1, ""},
  };
  for (const auto& c : cases) {
    rt::open_memory(UNIT_LISTING);
    std::vector<double> w(3);
    double det = -1, logdet = -1;
    int32_t info = 0;
    DPPDET(c.a, 2, "FACTCOV", w, det, logdet, info);
    EXPECT_EQ(info, c.info) << c.a[0];
    EXPECT_EQ(det, 0.0);
    // LOGDET tells the two failures apart: 0 after a failed factorisation, -EXPLIM for a
    // determinant out of range.
    EXPECT_EQ(logdet, c.info > 0 ? 0.0 : -MATHCN.EXPLIM);
    EXPECT_EQ(rt::contents(UNIT_LISTING), c.listing);
  }
}

TEST_F(DppdetTest, DppdiInverse) {
  const std::vector<double> a = {4, 2, 5, 0.4, 1, 3};
  auto r = a;
  int32_t info = -1;
  DPPFA(r, 3, info);
  ASSERT_EQ(info, 0);
  std::vector<double> det(2);
  // Job 11 asks for both determinant and inverse, and the inverse overwrites the factor.
  DPPDI(r, 3, det, 11);
  // r now holds the packed inverse
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double s = 0;
      // IDSYMM gives a position counted from 1 for either order of the indices, so full rows and
      // columns can be read from the packed triangle.
      for (int k = 1; k <= 3; ++k) s += a[IDSYMM(i, k) - 1] * r[IDSYMM(k, j) - 1];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
    }
  // Expansion along the first row: 56 - 11.2 + 0 = 44.8, which DPPDI should return as about 4.48
  // and exponent 1.
  const double d = 4 * (5 * 3 - 1) - 2 * (2 * 3 - 0.4) + 0.4 * (2 - 5 * 0.4);
  EXPECT_NEAR(det[0] * std::pow(10.0, det[1]), d, 1e-12);
  EXPECT_GE(det[0], 1.0);
  EXPECT_LT(det[0], 10.0);
}

}  // namespace
}  // namespace pellam
