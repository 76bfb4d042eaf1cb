// Tests of MULNOR and BIVNOR.
#include "factor/mulnor.h"
#include "factor/reftable_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/normal.h"

namespace pellam {
namespace {

using testref::fields;
using testref::nums;

// One row of the table below. The limits and correlations may be left shorter than the call needs,
// or empty, because the test pads them with zeros before it calls MULNOR.
struct Call {
  const char* what;
  int32_t n;
  double eps;
  std::vector<int32_t> inf;
  std::vector<double> lower, upper, sigma;
  int32_t want_fault;
  double want_prob;  // NaN: not checked
};

TEST(MULNOR, FaultsAndClosedForms) {
  const double nan = std::nan("");
  // The first row follows from 1/4 + asin(r) / (2 pi): asin(0.5) = pi/6 gives 1/4 + 1/12 = 1/3. A
  // fault above 100 is 100 plus the number of a variable whose limits are reversed, so with
  // variables 1 and 3 both reversed the expected 103 names the later one. The row that breaks both
  // the order limit and the EPS limit expects 3, which fixes which of the two is reported.
  const Call cases[] = {
      {"orthant, r = 0.5", 2, 1e-4, {1, 1}, {0, 0}, {0, 0}, {0.5}, 0, 1.0 / 3.0},
      {"EPS at 1E-8", 2, 1e-8, {1, 1}, {0, 0}, {0, 0}, {0.5}, 2, nan},
      {"order 8", 8, 1e-4, {1, 1, 1, 1, 1, 1, 1, 1}, {}, {}, {}, 3, nan},
      {"order 8 and EPS 1E-8", 8, 1e-8, {1, 1, 1, 1, 1, 1, 1, 1}, {}, {}, {}, 3, nan},
      {"upper below lower", 2, 1e-4, {2, 2}, {0, 1}, {1, 0.5}, {0.2}, 102, nan},
      {"last such variable", 3, 1e-4, {2, 0, 2}, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}, 103, nan},
      {"|r| > 1", 2, 1e-4, {1, 1}, {0, 0}, {0, 0}, {1.2}, 4, nan},
      {"singular order 3", 3, 1e-4, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 4, nan},
      {"EPS too big", 2, 50.0, {1, 1}, {0, 0}, {0, 0}, {0.2}, 1, nan},
      {"integration budget",
       4,
       3e-8,
       {2, 2, 2, 2},
       {-1.3, -0.7, -3.1, -1.1},
       {1.3, 0.45, 3.1, 1.7},
       {0.99999997 * 0.99999997, 0.99999997, 0.99999997, 0.999, 0.999, 0.999},
       5,
       0.0},
      {"order 1, LOWER = UPPER", 1, 1e-4, {2}, {0.3}, {0.3}, {}, 0, 0.0},
      {"order 1, interval",
       1,
       1e-4,
       {2},
       {-1},
       {1},
       {},
       0,
       ALNORM(1.0, false) - ALNORM(-1.0, false)},
      {"upper at -4.3287", 2, 1e-4, {1, 1}, {0, 0}, {-4.3287, 1}, {0.3}, 0, 0.0},
      {"upper far below", 2, 1e-4, {1, 1}, {0, 0}, {0.5, -6}, {0.3}, 0, 0.0},
  };
  for (const Call& c : cases) {
    // The starting values lie outside what a successful call can give: no probability is -7 and no
    // row expects fault -1, so an output that was never written shows up.
    double prob = -7.0, bound = -7.0;
    int32_t ifault = -1;
    std::vector<double> lo = c.lower, up = c.upper, sg = c.sigma;
    // Eight limits and 28 = 8 * 7 / 2 correlations cover the largest order in the table, so even
    // the order 8 rows pass full-length arrays.
    lo.resize(8, 0.0);
    up.resize(8, 0.0);
    sg.resize(28, 0.0);
    MULNOR(up, lo, sg, c.eps, c.n, c.inf, prob, bound, ifault);
    EXPECT_EQ(ifault, c.want_fault) << c.what;
    if (!std::isnan(c.want_prob)) {
      EXPECT_NEAR(prob, c.want_prob, 1e-12) << c.what;
    }
    // Faults 2 and 3 must leave PROB as the caller had it. The other faults are not held to this
    // here.
    if (c.want_fault == 2 || c.want_fault == 3) {
      EXPECT_EQ(prob, -7.0) << c.what;
    }
  }
}

// The order-3 integration against a closed form: the orthant of an
// exchangeable matrix, P(all <= 0) = 1/8 + 3 asin(r) / (4 pi).
TEST(MULNOR, OrthantOfOrderThree) {
  // An exchangeable order 3 matrix is positive definite only for r above -1/2, so -0.4 lies near
  // the lower end and 0.95 near the singular upper end. As a check on the formula, r = 0.5 would
  // give 1/8 + 1/8 = 1/4.
  for (double r : {-0.4, 0.2, 0.7, 0.95}) {
    const std::vector<double> lo(3, 0.0), up(3, 0.0), sg(3, r);
    const std::vector<int32_t> inf(3, 1);
    double prob = 0, bound = 0;
    int32_t ifault = -1;
    MULNOR(up, lo, sg, 1e-6, 3, inf, prob, bound, ifault);
    ASSERT_EQ(ifault, 0) << r;
    const double want = 0.125 + 3.0 * std::asin(r) / (4.0 * std::numbers::pi);
    // The true error is held to the bound MULNOR reports, and the next check holds that bound to
    // the requested EPS. Together they limit the true error to 1e-6.
    EXPECT_LE(std::fabs(prob - want), bound) << r;
    EXPECT_LE(bound, 1e-6) << r;
  }
}

// Orders 3 to 7 against mvtnorm's pmvnorm (Genz-Bretz, abseps 1E-7) from
// tests/gen/factor_polyc.R: |PROB - reference| <= BOUND + its error.
TEST(MULNOR, HigherOrdersAgainstR) {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/factor/mulnor_ref.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = fields(line);
    // The six fields are order and EPS, the limit codes, lower limits, upper limits, correlations,
    // and the reference value with its own error.
    ASSERT_EQ(f.size(), 6u);
    const auto head = nums(f[0]);
    const int32_t n = int32_t(head[0]);
    const double eps = head[1];
    std::vector<int32_t> inf;
    for (double x : nums(f[1])) inf.push_back(int32_t(x));
    const auto lo = nums(f[2]), up = nums(f[3]), sg = nums(f[4]), ref = nums(f[5]);
    double prob = 0, bound = 0;
    int32_t ifault = -1;
    MULNOR(up, lo, sg, eps, n, inf, prob, bound, ifault);
    ASSERT_EQ(ifault, 0) << line;
    EXPECT_LE(std::fabs(prob - ref[0]), bound + ref[1]) << line;
    EXPECT_LE(bound, eps) << line;
    ++cases;
  }
  // The count makes a truncated or emptied data file fail instead of passing with no comparisons.
  EXPECT_EQ(cases, 13);
}

// BIVNOR is an upper tail probability, P(X > H, Y > K). At R = 1 only the larger limit matters,
// hence ALNORM(0.3, true). At R = -1 the event is H < X < -K, which is empty for 0.3 and 0.2 and
// gives 0. The last check fixes the result for |R| above 1 as 0.
TEST(BIVNOR, ClosedForms) {
  for (double h : {-2.5, -0.4, 0.0, 1.3})
    for (double k : {-1.1, 0.0, 0.6, 3.0})
      EXPECT_EQ(BIVNOR(h, k, 0.0), ALNORM(h, true) * ALNORM(k, true)) << h << " " << k;
  for (double r : {-0.999, -0.6, -0.1, 0.25, 0.8, 0.999})
    EXPECT_NEAR(BIVNOR(0, 0, r), 0.25 + std::asin(r) / (2 * std::numbers::pi), 1e-15) << r;
  EXPECT_EQ(BIVNOR(0.3, -0.2, 1.0), ALNORM(0.3, true));
  EXPECT_NEAR(BIVNOR(-0.3, -0.2, -1.0), ALNORM(-0.3, true) + ALNORM(-0.2, true) - 1.0, 1e-15);
  EXPECT_EQ(BIVNOR(0.3, 0.2, -1.0), 0.0);
  EXPECT_EQ(BIVNOR(0.3, 0.2, 1.5), 0.0);
}

// A grid of (H, K, R), mixed signs, H = K and |R| up to 0.999, against
// pbivnorm (tests/gen/factor_polyc.R).
TEST(BIVNOR, GridAgainstPbivnorm) {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/factor/bivnor_ref.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto v = nums(line);
    EXPECT_NEAR(BIVNOR(v[0], v[1], v[2]), v[3], 1e-7) << line;
    ++cases;
  }
  EXPECT_EQ(cases, 392);
}

}  // namespace
}  // namespace pellam
