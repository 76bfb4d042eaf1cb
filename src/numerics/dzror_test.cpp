#include "numerics/dzror.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace pellam {
namespace {

struct Result {
  int32_t status = 99;
  double xlo = 0, xhi = 0;
  bool qleft = false, qhi = false;
  int calls = 0;
};

// Drives one search of F over [LO, HI] by reverse communication.
Result solve(const std::function<double(double)>& f, double lo, double hi, double abstol,
             double reltol) {
  DSTZR(lo, hi, abstol, reltol);
  Result r;
  r.status = 0;
  double x = 0, fx = 0;
  for (;;) {
    DZROR(r.status, x, fx, r.xlo, r.xhi, r.qleft, r.qhi);
    if (r.status != 1) return r;
    if (++r.calls > 1000) return r;
    fx = f(x);
  }
}

class Dzror : public ::testing::Test {
 protected:
  void SetUp() override { reset_dzror(); }
  void TearDown() override { reset_dzror(); }
};

TEST_F(Dzror, FindsBracketedZeros) {
  struct Case {
    const char* what;
    std::function<double(double)> f;
    double lo, hi, root;
  };
  const Case cases[] = {
      {"x^3 - 2", [](double x) { return x * x * x - 2.0; }, 0.0, 5.0, std::cbrt(2.0)},
      {"cos x - x", [](double x) { return std::cos(x) - x; }, 0.0, 1.0, 0.7390851332151607},
      {"exp x - 10", [](double x) { return std::exp(x) - 10.0; }, 0.0, 5.0, std::log(10.0)},
      {"1 - x, decreasing", [](double x) { return 1.0 - x; }, 0.0, 3.0, 1.0},
      {"zero at the left end", [](double x) { return x; }, 0.0, 1.0, 0.0},
      {"zero at the right end", [](double x) { return x - 2.0; }, -1.0, 2.0, 2.0},
      {"interval given high to low", [](double x) { return x * x - 2.0; }, 3.0, 0.0,
       std::sqrt(2.0)},
      // A jump through zero with no zero: the search closes on the jump.
      {"step at 1/3", [](double x) { return x < 1.0 / 3.0 ? -1.0 : 1.0; }, 0.0, 1.0, 1.0 / 3.0},
      {"steep x^9 - 1e-9", [](double x) { return std::pow(x, 9) - 1e-9; }, 0.0, 4.0, 0.1},
  };
  for (const auto& c : cases) {
    for (double tol : {1e-6, 1e-12}) {
      const Result r = solve(c.f, c.lo, c.hi, tol, tol);
      ASSERT_EQ(r.status, 0) << c.what;
      EXPECT_LT(r.calls, 200) << c.what;
      // XLO and XHI close on the zero from either side within the tolerance.
      EXPECT_LE(std::fabs(r.xlo - r.xhi),
                2 * 0.5 * std::fmax(tol, tol * std::fabs(r.xlo)) * 1.0000001)
          << c.what;
      EXPECT_LE(std::min(r.xlo, r.xhi), c.root + 1e-15) << c.what;
      EXPECT_GE(std::max(r.xlo, r.xhi), c.root - 1e-15) << c.what;
      EXPECT_NEAR(r.xlo, c.root, std::fmax(tol, tol * std::fabs(c.root))) << c.what;
    }
  }
  // Much faster than bisection on a smooth function.
  EXPECT_LT(solve([](double x) { return x * x * x - 2.0; }, 0.0, 5.0, 1e-12, 1e-12).calls, 20);
}

TEST_F(Dzror, NoSignChangeFails) {
  struct Case {
    std::function<double(double)> f;
    double lo, hi;
    bool qleft, qhi;
  };
  const Case cases[] = {
      {[](double x) { return x * x + 1.0; }, -1.0, 2.0, true, true},    // f(lo) < f(hi) > 0
      {[](double x) { return x * x + 1.0; }, -3.0, 0.5, false, true},   // nearer zero at hi
      {[](double x) { return -x * x - 1.0; }, -1.0, 2.0, true, false},  // both negative
      {[](double x) { return -x * x - 1.0; }, -3.0, 0.5, false, false},
  };
  for (const auto& c : cases) {
    const Result r = solve(c.f, c.lo, c.hi, 1e-10, 1e-10);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.calls, 2);  // both ends, nothing more
    EXPECT_EQ(r.qleft, c.qleft) << c.lo;
    EXPECT_EQ(r.qhi, c.qhi) << c.lo;
  }
  // A failed search leaves nothing pending: the next search starts afresh.
  const Result r = solve([](double x) { return x - 0.25; }, 0.0, 1.0, 1e-12, 0.0);
  EXPECT_EQ(r.status, 0);
  EXPECT_NEAR(r.xlo, 0.25, 1e-12);
}

TEST_F(Dzror, ProtocolOfTheCalls) {
  // The first two values asked for are the two ends, in that order; a
  // call with STATUS 1 and nothing awaited starts a search too.
  DSTZR(1.0, 4.0, 1e-8, 0.0);
  int32_t status = 1;
  double x = 0, xlo = 0, xhi = 0;
  bool qleft = false, qhi = false;
  DZROR(status, x, 0.0, xlo, xhi, qleft, qhi);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(x, 1.0);
  DZROR(status, x, 1.0 - 2.0, xlo, xhi, qleft, qhi);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(x, 4.0);
  // Then every point asked for lies inside the starting interval.
  double fx = 16.0 - 2.0;
  int calls = 0;
  while (true) {
    DZROR(status, x, fx, xlo, xhi, qleft, qhi);
    if (status != 1) break;
    ASSERT_GE(x, 1.0);
    ASSERT_LE(x, 4.0);
    fx = x * x - 2.0;
    ASSERT_LT(++calls, 200);
  }
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(xlo, std::sqrt(2.0), 1e-8);
}

}  // namespace
}  // namespace pellam
