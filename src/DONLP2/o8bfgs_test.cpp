// Tests of the quasi-Newton restart, Lagrangian gradient and update.
#include "DONLP2/o8bfgs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "DONLP2/o8_test_support.h"

namespace pellam {
namespace {

class O8BFGSTest : public O8Test {
 protected:
  std::mt19937 gen{4242};

  // B v with B = R^T R from QNMAT.
  static std::vector<double> bmul(const std::vector<double>& v) {
    const int32_t n = O8.N;
    std::vector<double> rv(n + 1, 0.0), out(n + 1, 0.0);
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t k = i; k <= n; ++k) rv[i] += O8.QNMAT(i, k) * v[k];
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t k = 1; k <= i; ++k) out[i] += O8.QNMAT(k, i) * rv[k];
    return out;
  }
  static double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (int32_t i = 1; i <= O8.N; ++i) s += a[i] * b[i];
    return s;
  }
  // Step s and gradient difference y (GRADLAGOLD = 0).
  static void step(const std::vector<double>& s, const std::vector<double>& y) {
    for (int32_t i = 1; i <= O8.N; ++i) {
      O8.STEPX[i] = s[i];
      O8.GRADLAGOLD[i] = 0.0;
      O8.GRADLAGNEW[i] = y[i];
    }
  }
  std::vector<double> random_vec(int32_t n) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n + 1, 0.0);
    for (int32_t i = 1; i <= n; ++i) v[i] = u(gen);
    return v;
  }
};

TEST_F(O8BFGSTest, DampedUpdateWithoutRestrictions) {
  problem(4, 0, 0);
  O8.ITERNO = 3;
  random_upper(O8.QNMAT, 4, gen);
  const std::vector<double> s = random_vec(4);
  const std::vector<double> bs = bmul(s);
  const double sbs = dot(s, bs);
  // y = w + c s with w orthogonal to s, so that y's = 0.1 s'Bs.
  std::vector<double> y = random_vec(4);
  const double ss = dot(s, s), ws = dot(y, s);
  for (int32_t i = 1; i <= 4; ++i) y[i] += (0.1 * sbs - ws) / ss * s[i];
  step(s, y);
  O8BFGS();
  const double theta = 0.8 / 0.9;
  EXPECT_EQ(O8.ITERINFO(3, 27), 3.0);
  EXPECT_NEAR(O8.ITERINFO(3, 29), theta, 1e-14);
  EXPECT_NEAR(O8.ITERINFO(3, 28), 0.2, 1e-13);
  // B s is the damped difference theta y + (1 - theta) B0 s.
  const std::vector<double> b1s = bmul(s);
  for (int32_t i = 1; i <= 4; ++i) EXPECT_NEAR(b1s[i], theta * y[i] + (1.0 - theta) * bs[i], 1e-10);
}

TEST_F(O8BFGSTest, ZeroDifferenceAndSingularFactor) {
  problem(3, 0, 1);
  O8.ITERNO = 2;
  O8.SILENT = false;
  CTLCOM.print_level = 2;
  random_upper(O8.QNMAT, 3, gen);
  const O8Mat r0 = O8.QNMAT;
  step(random_vec(3), std::vector<double>(4, 0.0));
  O8.ITERINFO(2, 27) = 5.0;
  O8BFGS();
  EXPECT_EQ(O8.QNMAT.a, r0.a);
  EXPECT_EQ(O8.ITERINFO(2, 27), 0.0);
  EXPECT_NE(msg().find("NO UPDATE SINCE DG=0"), std::string::npos) << msg();

  // A zero on the diagonal: condition estimate 1e292, restart with
  // QNSCALE * I.
  O8.QNMAT(2, 2) = 0.0;
  O8.QNSCALE = 2.5;
  step(random_vec(3), random_vec(3));
  O8BFGS();
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(O8.QNMAT(i, j), i == j ? 2.5 : 0.0);
  EXPECT_EQ(O8.ITERINFO(2, 27), -1.0);
  EXPECT_EQ(O8.ITERINFO(2, 14), 1.0);
}

// Random steps with and without restrictions: whenever the update stands,
// B stays positive definite and B s equals the difference used (y, the
// damped y or the modified y of the kind recorded in column 27).
TEST_F(O8BFGSTest, UpdatedMatrixMapsTheStepOnTheDifferenceUsed) {
  int kinds[4] = {};
  for (int trial = 0; trial < 60; ++trial) {
    const int32_t n = 3 + trial % 5, nres = trial % 3;
    problem(n, 0, nres);
    O8.ITERNO = 1 + trial;
    random_upper(O8.QNMAT, n, gen);
    for (int32_t j = 1; j <= nres; ++j) {
      const std::vector<double> g = random_vec(n);
      for (int32_t i = 1; i <= n; ++i) O8.GRADRES(i, j) = 3.0 * g[i];
      O8.GRADRESN[j] = std::max(1.0, 3.0 * std::sqrt(dot(g, g)));
      O8.ACTLIST[j] = j;
    }
    O8.ACTLIST[0] = nres;
    O8.DNORM = 0.3 + 0.1 * (trial % 7);
    const std::vector<double> s = random_vec(n);
    const std::vector<double> bs = bmul(s);
    std::vector<double> y = random_vec(n);
    if (trial % 4 == 0)  // negative curvature
      for (int32_t i = 1; i <= n; ++i) y[i] -= 2.0 * bs[i];
    step(s, y);
    O8BFGS();
    const double kind = O8.ITERINFO(O8.ITERNO, 27);
    if (kind == -1.0 || kind == 0.0) continue;
    ++kinds[static_cast<int>(kind)];
    std::vector<double> used = y;
    const double c28 = O8.ITERINFO(O8.ITERNO, 28), c29 = O8.ITERINFO(O8.ITERNO, 29);
    if (kind == 3.0)
      for (int32_t i = 1; i <= n; ++i) used[i] = c29 * y[i] + (1.0 - c29) * bs[i];
    if (kind == 1.0) {
      for (int32_t i = 1; i <= n; ++i) {
        double sum = c28 * s[i];
        for (int32_t j = 1; j <= nres; ++j) {
          double v = 0.0;
          for (int32_t k = 1; k <= n; ++k) v += O8.GRADRES(k, j) * s[k];
          sum += O8.GRADRES(i, j) * v / (O8.GRADRESN[j] * O8.GRADRESN[j]);
        }
        used[i] = y[i] + c29 * sum;
      }
      if (trial % 4 == 0) {
        EXPECT_GT(c29, 1.0);
      }
    }
    const std::vector<double> b1s = bmul(s);
    double scale = 0.0;
    for (int32_t i = 1; i <= n; ++i) scale = std::max(scale, std::fabs(used[i]));
    for (int32_t i = 1; i <= n; ++i)
      EXPECT_NEAR(b1s[i], used[i], 1e-10 * std::max(1.0, scale)) << trial << " kind " << kind;
    double dmin = 1e300, dmax = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      dmin = std::min(dmin, std::fabs(O8.QNMAT(i, i)));
      dmax = std::max(dmax, std::fabs(O8.QNMAT(i, i)));
    }
    EXPECT_GT(dmin * dmin, O8.RHO1 * dmax * dmax);
  }
  EXPECT_GT(kinds[1], 0);
  EXPECT_GT(kinds[2] + kinds[3], 0);
}

TEST_F(O8BFGSTest, LagrangianGradientTakesEqualitiesAndPositiveMultipliers) {
  problem(2, 1, 2);
  O8.SCF = 2.0;
  O8.GRADF[1] = 1.0, O8.GRADF[2] = -1.0;
  const double g[3][2] = {{1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}};
  for (int32_t j = 1; j <= 3; ++j)
    for (int32_t i = 1; i <= 2; ++i) O8.GRADRES(i, j) = g[j - 1][i - 1];
  O8.U[1] = -0.5;  // equality: taken whatever its sign
  O8.U[2] = 0.25;  // active inequality, positive: taken
  O8.U[3] = -4.0;  // active inequality, negative: left out
  O8.ACTLIST[0] = 3;
  O8.ACTLIST[1] = 1, O8.ACTLIST[2] = 2, O8.ACTLIST[3] = 3;
  std::vector<double> out(3, 0.0);
  O8EGPH(one1(out));
  EXPECT_EQ(out[1], 2.0 + 0.5);
  EXPECT_EQ(out[2], -2.0 - 0.25);
}

}  // namespace
}  // namespace pellam
