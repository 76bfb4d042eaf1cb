// Tests of INVMATRIX.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/invmatrix.h"

namespace pellam {
namespace {

// Checks small integer matrices first, comparing inverse, status and console text exactly, then a
// symmetric 3 x 3 matrix through the product of A and its inverse. Exact comparison works in the
// first test because the values met on the way are representable in float.
TEST(INVMATRIX, ExchangesAndSingularity) {
  struct Case {
    std::vector<double> a;  // by columns
    int32_t n, ier;
    std::vector<double> inv;
  };
  const Case cases[] = {
      {{0, 1, 1, 0}, 2, 0, {0, 1, 1, 0}},
      {{0, 0, 1, 0, 1, 0, 1, 0, 0}, 3, 0, {0, 0, 1, 0, 1, 0, 1, 0, 0}},
      {{0, 0, 1, 2}, 2, -1, {0, 0, 0, 0}},  // zero first column
      {{1, 2, 2, 4}, 2, -1, {0, 0, 0, 0}},  // singular after elimination
  };
  for (const auto& c : cases) {
    // The starting values 9 and 5 differ from the expected results, so an output left unwritten
    // fails.
    std::vector<double> inv(c.a.size(), 9.0);
    int32_t ier = 5;
    testing::internal::CaptureStdout();
    INVMATRIX(c.a, inv, c.n, ier);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ier, c.ier);
    EXPECT_EQ(inv, c.inv);
    EXPECT_EQ(out, c.ier == 0 ? "" : " Matrix is non - invertible\n");
  }
}

TEST(INVMATRIX, SinglePrecisionAccuracy) {
  const std::vector<double> a = {4, 1, 0.5, 1, 3, 0.2, 0.5, 0.2, 2};
  std::vector<double> inv(9);
  int32_t ier = -1;
  INVMATRIX(a, inv, 3, ier);
  ASSERT_EQ(ier, 0);
  // about seven significant digits, not more
  double worst = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      // Both arrays are by columns, so s is element (i, j) of the product.
      for (int k = 0; k < 3; ++k) s += a[k * 3 + i] * inv[j * 3 + k];
      worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
    }
  EXPECT_LT(worst, 1e-6);
  // The lower bound would fail if the work were done in double precision, which leaves a residual
  // near 1E-16.
  EXPECT_GT(worst, 1e-12);
}

}  // namespace
}  // namespace pellam
