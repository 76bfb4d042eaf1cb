// Tests of DSOLV.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/dsolv.h"
#include "numerics/packsym.h"

namespace pellam {
namespace {

TEST(DSOLV, SweepRegressionAndCholesky) {
  // mode 1: minus the inverse
  std::vector<double> a = {4, 2, 3}, d(2), w(2);
  int32_t ier = -1;
  DSOLV(a, d, w, 1e-8f, 1, ier, 2);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(d, (std::vector<double>{4, 3}));
  const std::vector<double> minus_inv = {-0.375, 0.25, -0.5};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], minus_inv[k], 1e-15);

  // mode 2: y = 1 + 2 x1 - x2 exactly; cross products of (x1, x2, y)
  const double x1[] = {1, 2, 3, 4}, x2[] = {1, 0, 2, 1};
  double s[3][3] = {};
  for (int r = 0; r < 4; ++r) {
    const double v[3] = {x1[r], x2[r], 2 * x1[r] - x2[r]};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s[i][j] += v[i] * v[j];
  }
  std::vector<double> m = {s[0][0], s[1][0], s[1][1], s[2][0], s[2][1], s[2][2]}, w3(3);
  DSOLV(m, d, w3, 1e-8f, 2, ier, 2);
  EXPECT_EQ(ier, 0);
  EXPECT_NEAR(m[3], 2.0, 1e-13);
  EXPECT_NEAR(m[4], -1.0, 1e-13);
  EXPECT_NEAR(m[5], 0.0, 1e-12);  // residual

  // mode 3: L with LL' = A
  const std::vector<double> a3 = {4, 2, 5, 0.4, 1, 3};
  auto l = a3;
  std::vector<double> d3(3), w4(3);
  DSOLV(l, d3, w4, 0.0f, 3, ier, 3);
  EXPECT_EQ(ier, 0);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= i; ++j) {
      double t = 0;
      for (int k = 1; k <= j; ++k) t += l[IDSYMM(i, k) - 1] * l[IDSYMM(j, k) - 1];
      EXPECT_NEAR(t, a3[IDSYMM(i, j) - 1], 1e-14);
    }
}

TEST(DSOLV, Failures) {
  struct Case { std::vector<double> a; int32_t mode; };
  const Case cases[] = {
      {{1, 1, 1}, 1},      // second pivot 0, not above TOL*1
      {{-1, 0, 1}, 1},     // negative first pivot
      {{1, 2, 1}, 3},      // Cholesky: negative pivot reported, not NaN
      {{0, 0, 1}, 3},
  };
  for (const auto& c : cases) {
    auto a = c.a;
    std::vector<double> d(2), w(2);
    int32_t ier = 0;
    DSOLV(a, d, w, 1e-8f, c.mode, ier, 2);
    EXPECT_EQ(ier, 1) << c.mode;
    for (double v : a) EXPECT_FALSE(std::isnan(v));
  }
}

}  // namespace
}  // namespace pellam
