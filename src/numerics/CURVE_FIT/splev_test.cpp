#include "numerics/CURVE_FIT/splev.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellam {
namespace {

// A cubic with one interior knot at 2 on [0, 4]: coefficients 0..4 give
// the spline sum of c(i) B(i); the B-splines sum to 1, so c = 1 gives 1.
const std::vector<float> kT = {0, 0, 0, 0, 2, 4, 4, 4, 4};

TEST(Splev, EvaluatesClampsAndRefuses) {
  const std::vector<float> ones = {1, 1, 1, 1, 1, 0, 0, 0, 0};
  const std::vector<float> x = {-1.0f, 0.0f, 0.5f, 2.0f, 3.99f, 4.0f, 9.0f};
  std::vector<float> y(x.size(), -7.0f);
  int32_t ier = -1;
  SPLEV(kT, 9, ones, 3, x, y, static_cast<int32_t>(x.size()), ier);
  EXPECT_EQ(ier, 0);
  for (float v : y) EXPECT_NEAR(v, 1.0f, 1e-6f);
  // Greville abscissae as coefficients reproduce the identity: the clamped
  // points take the value at the nearer end of [t(k+1), t(n-k)].
  const std::vector<float> greville = {0.0f, 2.0f / 3, 2.0f, 10.0f / 3, 4.0f, 0, 0, 0, 0};
  SPLEV(kT, 9, greville, 3, x, y, static_cast<int32_t>(x.size()), ier);
  const float want[] = {0.0f, 0.0f, 0.5f, 2.0f, 3.99f, 4.0f, 4.0f};
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(y[i], want[i], 2e-6f) << x[i];
  // One point.
  std::vector<float> one = {1.5f}, y1 = {0};
  SPLEV(kT, 9, greville, 3, one, y1, 1, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_NEAR(y1[0], 1.5f, 2e-6f);
  // m = 0 and decreasing points: error 10, nothing set.
  y1[0] = -3.0f;
  SPLEV(kT, 9, greville, 3, one, y1, 0, ier);
  EXPECT_EQ(ier, 10);
  EXPECT_EQ(y1[0], -3.0f);
  const std::vector<float> down = {1.0f, 0.5f};
  std::vector<float> y2 = {-3.0f, -3.0f};
  SPLEV(kT, 9, greville, 3, down, y2, 2, ier);
  EXPECT_EQ(ier, 10);
  EXPECT_EQ(y2[0], -3.0f);
}

}  // namespace
}  // namespace pellam
