// Tests of ADAPT.
#include "MCEM/adapt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MCEM/dmvnorm.h"

namespace pellam {
namespace {

// AdaptFunction is a plain function pointer and the integrands cannot capture state, so they count
// their evaluations here. Each test resets the counter before the call it measures.
int calls = 0;

// A degree-7 polynomial.
double poly7(int32_t, std::span<const double> z, std::span<const double>, std::span<const double>,
             std::span<const double>, std::span<const double>) {
  ++calls;
  // Both x^7 and x^2 y^4 z have total degree 7, the highest the rule integrates exactly; the
  // second also exercises points that move several coordinates at once.
  return 1.0 + std::pow(z[0], 7) + z[0] * z[0] * std::pow(z[1], 4) * z[2] + 3.0 * z[1] * z[2];
}

// The N(P1, P2) density, P2 3 x 3 by columns.
double density(int32_t n, std::span<const double> z, std::span<const double> mu,
               std::span<const double> sigma, std::span<const double>, std::span<const double>) {
  ++calls;
  double d = 0;
  DMVNORM(n, z, mu, sigma, d);
  return d;
}

TEST(ADAPT, RefusesWithoutEvaluating) {
  struct Case {
    int32_t ndim, minpts, maxpts;
  };
  // Each case trips one refusal. The third offers 33 - 1 = 32 evaluations in three dimensions, one
  // short of a single rule.
  const Case cases[] = {
      {1, 0, 100000},                                    // one dimension
      {101, 0, 100000},                                  // 101 dimensions
      {3, 0, int32_t(adapt_rule_points(3)) - 1},         // below one rule
      {3, 500, 400},                                     // MAXPTS below MINPTS
  };
  std::vector<double> a(101, 0.0), b(101, 1.0), work(10000);
  for (const auto& c : cases) {
    calls = 0;
    // ifail and relerr start at values a refusal does not return, so the checks show that ADAPT
    // really set them.
    int32_t minpts = c.minpts, ifail = -1;
    double relerr = 0, finest = -5;
    ADAPT(c.ndim, a, b, minpts, c.maxpts, poly7, 1e-6, 0.0, {}, {}, {}, {}, relerr, 10000, work,
          finest, ifail);
    EXPECT_EQ(ifail, 3) << c.ndim;
    EXPECT_EQ(relerr, 1.0);
    EXPECT_EQ(minpts, 0);
    EXPECT_EQ(calls, 0);
  }
}

TEST(ADAPT, OneRuleIntegratesDegreeSevenExactly) {
  // over [0,1] x [-1,2] x [0.5,1.5]
  const std::vector<double> a = {0.0, -1.0, 0.5}, b = {1.0, 2.0, 1.5};
  std::vector<double> work(1000);
  // MAXPTS is exactly one rule, 33 evaluations, so the result comes from the undivided box.
  const int32_t rule = int32_t(adapt_rule_points(3));
  int32_t minpts = 0, ifail = -1;
  double relerr = 0, finest = 0;
  calls = 0;
  ADAPT(3, a, b, minpts, rule, poly7, 1e-12, 0.0, {}, {}, {}, {}, relerr, 1000, work, finest,
        ifail);
  // volume 3; x^7: 1/8 * 3 * 1; x^2 y^4 z: 1/3 * 33/5 * 1; 3yz: 3 * 1.5 * 1
  const double exact = 3.0 + 3.0 / 8.0 + 33.0 / 15.0 + 4.5;
  // The exact value is 3 + 0.375 + 2.2 + 4.5 = 10.075.
  EXPECT_NEAR(finest, exact, 1e-12 * exact);
  EXPECT_EQ(calls, rule);
  EXPECT_EQ(minpts, rule);
  // The degree-5 rule does not reproduce this polynomial, so the error estimate stays above EPS
  // although the integral itself is exact to rounding.
  EXPECT_EQ(ifail, 1);  // a subdivision would pass MAXPTS
}

TEST(ADAPT, NormalBoxAsMvtnorm) {
  // from tests/gen/mcem_mvnorm.R
  const std::vector<double> mu = {0.2, -0.1, 0.3};
  const std::vector<double> S = {1, 0.3, 0.2, 0.3, 1.5, -0.4, 0.2, -0.4, 0.8};
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/MCEM/mvnorm.txt");
  ASSERT_TRUE(in);
  std::vector<double> a(3), b(3);
  // The negative start value shows up in the assertion below if the data file holds no box line.
  double want = -1;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string kind;
    s >> kind;
    if (kind == "box") s >> a[0] >> a[1] >> a[2] >> b[0] >> b[1] >> b[2] >> want;
  }
  ASSERT_GT(want, 0);
  const double eps = 1e-5;
  std::vector<double> work(20000);
  int32_t minpts = 0, ifail = -1;
  const int32_t maxpts = 200000;
  double relerr = 0, finest = 0;
  calls = 0;
  ADAPT(3, a, b, minpts, maxpts, density, eps, 0.0, mu, S, {}, {}, relerr, 20000, work, finest,
        ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_LT(relerr, eps);
  // RELERR is only ADAPT's own estimate; this compares the integral with the reference value to
  // the same relative tolerance.
  EXPECT_NEAR(finest, want, eps * want);
  EXPECT_LE(calls, maxpts);
  // The reported count must agree with the calls the integrand actually saw.
  EXPECT_EQ(calls, minpts);
  // a small work array ends with IFAIL 2
  int32_t m2 = 0;
  // LENWRK of 28 limits the run to three 9-word records although work is longer. Those take 33 +
  // 2*66 = 165 evaluations, far below MAXPTS, so storage runs out first. m2 is a fresh 0 because
  // minpts now holds the count used.
  ADAPT(3, a, b, m2, maxpts, density, 1e-12, 0.0, mu, S, {}, {}, relerr, 1 + 3 * 9, work, finest,
        ifail);
  EXPECT_EQ(ifail, 2);
}

}  // namespace
}  // namespace pellam
