#include "model/rcurve.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/units.h"
#include "model/model_test_support.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

using namespace test;

const double c6 = double(1.0F / 6.0F), c23 = double(2.0F / 3.0F);

class RcurveTest : public ModelTest {
 protected:
  std::vector<double> x;  // the points

  // N equally spaced points on lo .. hi.
  void points(int32_t n, double lo, double hi) {
    x.resize(std::size_t(n));
    for (int32_t i = 0; i < n; ++i) x[std::size_t(i)] = lo + i * ((hi - lo) / (n - 1));
  }
  // A curve of order BSP with the coefficients given, entries 1.. of X.
  void curve(int32_t bsp, const std::vector<double>& beta) {
    MLRCOM.BSP = bsp;
    MLRCOM.KNOTS = int32_t(beta.size());
    X = beta;
    for (std::size_t i = 0; i < beta.size(); ++i) MLRCOM.IKNOTS[i] = int32_t(i + 1);
  }
  double trapezoid(const std::vector<double>& g) const {
    double A = 0.0;
    for (std::size_t i = 0; i + 1 < x.size(); ++i) A += (g[i] + g[i + 1]) / 2 * (x[i + 1] - x[i]);
    return A;
  }
};

TEST_F(RcurveTest, ZeroCoefficientsGiveAFlatInterior) {
  points(15, -4.0, 4.0);
  for (int32_t bsp : {2, 3}) {
    curve(bsp, std::vector<double>(6, 0.0));
    std::vector<double> g(15, -1.0);
    RCURVE(X, 15, x, g);
    EXPECT_EQ(g[0], 0.0);
    EXPECT_EQ(g[14], 0.0);
    for (int32_t i = 2; i < 14; ++i) EXPECT_EQ(g[std::size_t(i)], g[1]);
    const double h = 8.0 / 14.0;
    EXPECT_NEAR(g[1], 1.0 / (13.0 * h), 1e-15);
  }
}

TEST_F(RcurveTest, DensityFollowsTheSpline) {
  // g is 0 at the ends, integrates to 1, and between interior neighbours
  // grows by the exponential of the trapezoid of the spline values.
  points(21, -3.0, 3.5);
  for (int32_t bsp : {2, 3}) {
    curve(bsp, {0.4, -0.3, 1.1, 0.2, -0.8, 0.5, 0.0});
    std::vector<double> g(21), s(21);
    ASSERT_TRUE(rcurve_spline(X, 21, x, s));
    RCURVE(X, 21, x, g);
    EXPECT_EQ(g[0], 0.0);
    EXPECT_EQ(g[20], 0.0);
    EXPECT_NEAR(trapezoid(g), 1.0, 1e-14);
    for (std::size_t i = 1; i + 2 < 21; ++i)
      EXPECT_NEAR(std::log(g[i + 1] / g[i]), (s[i] + s[i + 1]) / 2 * (x[i + 1] - x[i]), 1e-13);
  }
}

TEST_F(RcurveTest, CoefficientsFarOutKeepADensity) {
  // Coefficients whose integral passes the exponent's range (a curve that
  // has run far out): the density is still 0 at the ends, integrates to 1
  // and follows the spline between interior neighbours, its weight where
  // the integral is largest and none where it lies far below (not NaN from
  // an overflow, nor 0 everywhere from an underflow).
  points(15, -4.0, 4.0);
  for (const double scale : {800.0, -800.0}) {
    SCOPED_TRACE(scale);
    curve(2, {0.3 * scale, -scale, 0.6 * scale, 0.2 * scale, -0.4 * scale});
    std::vector<double> g(15), s(15);
    ASSERT_TRUE(rcurve_spline(X, 15, x, s));
    RCURVE(X, 15, x, g);
    EXPECT_EQ(g[0], 0.0);
    EXPECT_EQ(g[14], 0.0);
    EXPECT_NEAR(trapezoid(g), 1.0, 1e-12);
    for (std::size_t i = 1; i + 2 < 15; ++i) {
      if (!(g[i] > 1e-200 && g[i + 1] > 1e-200)) continue;
      EXPECT_NEAR(std::log(g[i + 1] / g[i]), (s[i] + s[i + 1]) / 2 * (x[i + 1] - x[i]),
                  1e-9 * scale * scale);
    }
  }
}

TEST_F(RcurveTest, SplineWeightsOfTheCoefficients) {
  // Five points on four coefficients: knots fall on points 1 and 5, and
  // points 2 .. 4 lie at u = 0.75, 0.5, 0.25 of the three intervals.
  points(5, 0.0, 3.0);
  x = {0.0, 0.75, 1.5, 2.25, 3.0};
  const double b2 = 2.0, b3 = -3.0, b4 = 5.0, b5 = 7.0;  // beta(1) = beta(6) = 0
  curve(3, {b2, b3, b4, b5});
  std::vector<double> s(5);
  ASSERT_TRUE(rcurve_spline(X, 5, x, s));
  // On the first knot (u = 0): beta(1), beta(2), beta(3) by c6, c23, c6,
  // beta(4) by 0.
  EXPECT_EQ(s[0], 0.0 * c6 + b2 * c23 + b3 * c6 + b4 * 0.0);
  // Half way: 1/48, 23/48, 23/48, 1/48.
  EXPECT_NEAR(s[2], (b2 + 23 * b3 + 23 * b4 + b5) / 48, 1e-6);
  // Quadratic: 1/2, 1/2, 0 on the knot; 1/8, 3/4, 1/8 half way.
  MLRCOM.BSP = 2;
  ASSERT_TRUE(rcurve_spline(X, 5, x, s));
  EXPECT_EQ(s[0], 0.0 * 0.5 + b2 * 0.5 + b3 * 0.0);
  EXPECT_DOUBLE_EQ(s[2], b2 / 8 + 3 * b3 / 4 + b4 / 8);

  // A last point that rounding puts just past the last interior knot: the
  // pointer reads the zero coefficients beyond it.
  x = {-0.71, 0.0, 0.84};
  curve(3, {1.5, -2.0});
  ASSERT_TRUE(rcurve_spline(X, 3, x, s));
  EXPECT_NEAR(s[2], 1.5 / 6 - 2.0 * 2 / 3, 1e-7);
}

TEST_F(RcurveTest, UnusableSettings) {
  points(5, -1.0, 1.0);
  const std::vector<double> before = {9, 8, 7, 6, 5};
  std::vector<double> g = before;
  // An order other than 2 or 3: the window line, g untouched.
  curve(5, {0.0, 0.0, 0.0});
  testing::internal::CaptureStdout();
  RCURVE(X, 5, x, g);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Error! BSP should be 2 or 3.\n");
  EXPECT_EQ(g, before);
  // Fewer than two coefficients, or fewer than two points: nothing.
  curve(3, {0.5});
  RCURVE(X, 5, x, g);
  EXPECT_EQ(g, before);
  curve(3, {0.5, 0.5});
  RCURVE(X, 1, x, g);
  EXPECT_EQ(g, before);

  // The check before estimation refuses fewer than two coefficients.
  rt::open_memory(UNIT_LISTING);
  struct Case {
    int32_t bsp, knots, status;
  };
  const Case cases[] = {{3, 1, 1}, {2, 0, 1}, {3, -4, 1}, {3, 2, 0}, {2, 50, 0}, {0, 0, 0}};
  std::string want;
  for (const Case& c : cases) {
    MLRCOM.BSP = c.bsp;
    MLRCOM.KNOTS = c.knots;
    EXPECT_EQ(rcurve_settings_check(), c.status) << c.bsp << " " << c.knots;
    if (c.status == 1) want += " NUMBER OF KNOTS LESS THAN 2, ABORTED\n";
  }
  EXPECT_EQ(rt::contents(UNIT_LISTING), want);
  rt::close(UNIT_LISTING);
}

TEST_F(RcurveTest, StandardisedDensity) {
  // The normal density of mean 0.5 and SD 0.8 (1.3) on 81 points: the
  // trapezoid mean and SD recover them; the standardised density is the
  // interpolation of SD * g over the standardised points, zero outside them
  // and below 1e-6.
  points(81, -8.0, 8.0);
  for (double sdev : {0.8, 1.3}) {
    std::vector<double> g(81);
    for (std::size_t i = 0; i < 81; ++i) {
      const double t = (x[i] - 0.5) / sdev;
      g[i] = std::exp(-t * t / 2);
    }
    const double A = trapezoid(g);
    for (double& v : g) v /= A;
    const std::vector<double> g0 = g;
    std::vector<double> z(81), gz(81);
    double mean = 0.0, sd = 0.0;
    RCNORM(81, x, g, mean, sd, z, gz);
    EXPECT_NEAR(mean, 0.5, 2e-4);
    EXPECT_NEAR(sd, sdev, 2e-3);
    for (std::size_t i = 0; i < 81; ++i) {
      EXPECT_DOUBLE_EQ(z[i], (x[i] - mean) / sd);
      EXPECT_DOUBLE_EQ(gz[i], g0[i] * sd);
      double want = 0.0;
      for (std::size_t q = 1; q < 81; ++q)
        if (x[i] > z[q - 1] && x[i] <= z[q])
          want = gz[q - 1] + (gz[q] - gz[q - 1]) * (x[i] - z[q - 1]) / (z[q] - z[q - 1]);
      if (want < 1e-6) want = 0.0;
      EXPECT_NEAR(g[i], want, 1e-12) << sdev << " " << x[i];
      // Close to the standard normal density, up to the interpolation.
      EXPECT_NEAR(g[i], std::exp(-x[i] * x[i] / 2) / std::sqrt(2 * M_PI), 5e-3);
    }
    if (sdev > 1.0) {
      EXPECT_EQ(g[0], 0.0);
      EXPECT_EQ(g[80], 0.0);
    }
  }
  // Fewer than two points: mean 0, SD 1, nothing written.
  std::vector<double> g = {3.0}, z = {7.0}, gz = {7.0};
  double mean = -1.0, sd = -1.0;
  RCNORM(1, x, g, mean, sd, z, gz);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(sd, 1.0);
  EXPECT_EQ(g[0], 3.0);
  EXPECT_EQ(z[0], 7.0);
}

class XdrcnormTest : public ModelTest {
 protected:
  // Items of every kind with MAXCAT 3 (so slot 5 is b_3 and the slope is
  // slot 6): 2PL, 3PL, 1PL variant, plain dichotomous, partial credit,
  // rating scale, graded, nominal; every slot free.
  void items() {
    layout(3, 1, 8);
    const int32_t types[] = {12, 13, 11, 1, 2, 3, 4, 5};
    for (int32_t j = 1; j <= 8; ++j) {
      item(j, types[j - 1], types[j - 1] >= 11 || types[j - 1] == 1 ? 2 : 3);
      for (int32_t s = 1; s <= last_slot(); ++s) put(j, s, 0.1 * j + 0.01 * s);
    }
  }
  double at(int32_t j, int32_t s) const { return X[std::size_t(PATTERN_MATRIX.at(j, s) - 1)]; }
};

TEST_F(XdrcnormTest, ConvertsEachFamily) {
  items();
  const std::vector<double> X0 = X;
  auto before = [&](int32_t j, int32_t s) { return X0[std::size_t(PATTERN_MATRIX.at(j, s) - 1)]; };
  // Mean 0 and SD 1 change nothing.
  XDRCNORM(X, 0.0, 1.0);
  EXPECT_EQ(X, X0);

  const double mean = 0.5, sd = 2.0;
  XDRCNORM(X, mean, sd);
  std::vector<double> want = X0;
  auto set = [&](int32_t j, int32_t s, double v) {
    want[std::size_t(PATTERN_MATRIX.at(j, s) - 1)] = v;
  };
  for (int32_t j : {1, 2}) {  // b_1 loses a_1 mean; a_1 (slot 6, not 5) times sd
    set(j, 3, before(j, 3) - before(j, 6) * mean);
    set(j, 6, before(j, 6) * sd);
  }
  // Partial credit: b_1 loses 0.5 a, b_2 loses 1.0 a.
  set(5, 3, before(5, 3) - 1 * before(5, 6) * mean);
  set(5, 4, before(5, 4) - 2 * before(5, 6) * mean);
  set(5, 6, before(5, 6) * sd);
  // Graded: every boundary loses a mean.
  set(7, 3, before(7, 3) - before(7, 6) * mean);
  set(7, 4, before(7, 4) - before(7, 6) * mean);
  set(7, 6, before(7, 6) * sd);
  // Nominal: b_k gains s_k mean (s_k in slot M + 4 + k); s_k times sd.
  for (int32_t k = 1; k <= 2; ++k) {
    set(8, k + 2, before(8, k + 2) + before(8, 7 + k) * mean);
    set(8, 7 + k, before(8, 7 + k) * sd);
  }
  EXPECT_EQ(X, want);
}

TEST_F(XdrcnormTest, SharedAndFixedParameters) {
  // Two 2PL items share one slope; a graded item's slope is fixed at 1 and
  // its first boundary at 0; a nominal item's category slope is fixed in
  // FXCE.
  layout(2, 1, 4);
  item(1, 12, 2);
  item(2, 12, 2);
  item(3, 4, 3);
  item(4, 5, 3);
  put(1, 3, -0.4);
  const int32_t a = put(1, 5, 1.5);
  put(2, 3, 0.6);
  fix(2, 5, a);
  fix(3, 3, 0);
  put(3, 4, 0.9);
  fix(3, 5, -1);
  put(4, 3, 0.2);
  put(4, 4, -0.1);
  PARVAL.FXCE[0] = 0.7;
  fix(4, 7, -2);  // s_1 = FXCE(1)
  put(4, 8, 1.2);
  const std::vector<double> X0 = X;
  XDRCNORM(X, 1.0, 3.0);
  const std::vector<double> want = {
      -0.4 - 1.5,  // item 1: b_1
      1.5 * 3.0,   // the shared slope, once
      0.6 - 1.5,   // item 2: b_1 with the slope as it was
      0.9 - 1.0,   // graded b_2 with the fixed slope 1; b_1 and a stay fixed
      0.2 + 0.7,   // nominal b_1 gains the fixed s_1
      -0.1 + 1.2,  // nominal b_2
      1.2 * 3.0,   // nominal s_2
  };
  EXPECT_EQ(X, want);
  EXPECT_EQ(PARVAL.FXCE[0], 0.7);
  xdrcnorm_inverse(X, 1.0, 3.0);
  for (std::size_t i = 0; i < X.size(); ++i) EXPECT_NEAR(X[i], X0[i], 1e-14) << i;
}

// The inverse takes every family back, free slopes and slopes fixed alike.
TEST_F(XdrcnormTest, TheInverseTakesEachFamilyBack) {
  items();
  const std::vector<double> X0 = X;
  for (const auto& [mean, sd] : {std::pair{0.5, 2.0}, {-1.3, 0.4}}) {
    XDRCNORM(X, mean, sd);
    xdrcnorm_inverse(X, mean, sd);
    for (std::size_t i = 0; i < X.size(); ++i) EXPECT_NEAR(X[i], X0[i], 1e-14) << i;
  }
}

}  // namespace
}  // namespace pellam
