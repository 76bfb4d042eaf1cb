// Tests of the line search by function values and its interpolation.
#include "optim/psqp_linesearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace pellam {
namespace {

// The search with the SQP solver's settings on phi(r), slope PO at 0; returns
// the trial steps, leaves the outcome in iters.
std::vector<double> search(const std::function<double(double)>& phi, double po, int32_t& iters,
                           double rmin = 1e-10, double rmax = 1e10, int32_t nit = 2,
                           int32_t kit = 1) {
  double r = 0, rp = 0, fo = phi(0), f = fo, fp = 0, pp = 0;
  int32_t kd = 1, ld = 1, nred = 0, maxst = 0, isys = 0;
  std::vector<double> trials;
  for (;;) {
    PS0L02(r, 0.0, rp, f, fo, fp, po, pp, -1e60, 1e60, rmin, rmax, 1e-4, kd, ld, nit, kit, nred, 20,
           maxst, 0, 1, iters, 5, 1, isys);
    if (isys == 0 || trials.size() > 100) break;
    EXPECT_EQ(kd, 0);
    EXPECT_EQ(ld, -1);
    trials.push_back(r);
    f = phi(r);
  }
  return trials;
}

TEST(PS0L02, SolverSettings) {
  int32_t iters = 9;
  // Not a descent direction: at once, R = 0.
  EXPECT_TRUE(search([](double) { return 1.0; }, 0.0, iters).empty());
  EXPECT_EQ(iters, -2);
  // Enough decrease at the unit step: one evaluation.
  auto t = search([](double r) { return 1 - r; }, -1.0, iters);
  EXPECT_EQ(t, (std::vector<double>{1.0}));
  EXPECT_EQ(iters, 5);
  // No decrease: halving, then the midpoint of the larger part.
  t = search([](double r) { return r > 0.3 ? 2.0 : 1 - r; }, -1.0, iters);
  EXPECT_EQ(t, (std::vector<double>{1.0, 0.5, 0.25}));
  EXPECT_EQ(iters, 5);
  // Some decrease but too little: the step doubles up to RMAX.
  t = search([](double r) { return r < 5 ? 1 - 1e-6 * r : 1 - 0.5 * r; }, -1.0, iters, 1e-10, 6);
  EXPECT_EQ(t, (std::vector<double>{1.0, 2.0, 4.0, 6.0}));
  EXPECT_EQ(iters, 7);
  // Never a decrease: twenty reductions, then -1.
  t = search([](double r) { return 1 + r; }, -1.0, iters);
  EXPECT_EQ(t.size(), 21u);
  EXPECT_EQ(t.back(), std::ldexp(1.0, -20));
  EXPECT_EQ(iters, -1);
  // The same with RMIN reached outside a restart iteration: 0.
  t = search([](double r) { return 1 + r; }, -1.0, iters, 0.1);
  EXPECT_EQ(t.back(), 0.0625);
  EXPECT_EQ(iters, 0);
}

TEST(PNINT3, InterpolationTypes) {
  double r = -1;
  int32_t merr = 9;
  PNINT3(0, 0, 1, 0, 1, 1, 2, 1, 0.5, r, 2, 1, merr);
  EXPECT_EQ(merr, 2);
  PNINT3(0, 1, 1, 1, 1, 1, 2, 1, -1, r, 2, 1, merr);
  EXPECT_EQ(merr, 3);
  // Quadratic through f(0) = 1, f'(0) = -1 and f(1) = 1: minimum at 0.5.
  PNINT3(0, 0, 1, 0, 1, 1, 1, 1, -1, r, 2, 2, merr);
  EXPECT_EQ(merr, 0);
  EXPECT_EQ(r, 0.5);
  // A quadratic step outside the bracket falls back to halving the larger
  // part: f(1) far below the line gives AU >= 1.
  PNINT3(0, 0, 1, 0, 1, 1, -5, 1, -1, r, 2, 2, merr);
  EXPECT_EQ(r, 0.5);
  // Extrapolation: type 1 doubles.
  PNINT3(0, 0, 1, 0, 1, 1, 0.5, 1, -1, r, 1, 1, merr);
  EXPECT_EQ(r, 2.0);
  double alf = -1;
  PNSTEP(2, 1, 0, 1, alf);  // alf^2 = 3
  EXPECT_DOUBLE_EQ(alf, std::sqrt(3.0));
  PNSTEP(2, 1, -1, 1, alf);  // alf^2 - 2 alf = 3
  EXPECT_DOUBLE_EQ(alf, 3.0);
  PNSTEP(1, 2, 1, 1, alf);
  EXPECT_EQ(alf, 0.0);
}

TEST(PNINT1, ModelsSafeguardsAndFallbacks) {
  struct Case {
    const char* what;
    double rl, ru, fl, fu, pl, pu;
    int32_t mode, mtyp;
    double r;
    int32_t merr;
  };
  // f = (t - 0.3)^2 on [0, 1]: every model but the fifth is exact.
  const double q[4] = {0.09, 0.49, -0.6, 1.4};
  // Extrapolation on f = (t - 3)^2 from [0, 1].
  const double e[4] = {9.0, 4.0, -6.0, -4.0};
  const Case cases[] = {
      {"cubic", 0, 1, q[0], q[1], q[2], q[3], 2, 4, 0.3, 0},
      {"secant", 0, 1, q[0], q[1], q[2], q[3], 2, 3, 0.3, 0},
      {"quadratic", 0, 1, q[0], q[1], q[2], q[3], 2, 2, 0.3, 0},
      {"halving", 0, 1, q[0], q[1], q[2], q[3], 2, 1, 0.5, 0},
      // Slope (t - 0.25)^3: its cube root is linear, zero at 0.25.
      {"cube of a linear slope", 0, 1, 0, 0, -0.015625, 0.421875, 2, 5, 0.25, 0},
      {"cubic extrapolation", 0, 1, e[0], e[1], e[2], e[3], 1, 4, 3.0, 0},
      {"secant extrapolation", 0, 1, e[0], e[1], e[2], e[3], 1, 3, 3.0, 0},
      {"quadratic extrapolation", 0, 1, e[0], e[1], e[2], e[3], 1, 2, 3.0, 0},
      {"fourfold extrapolation", 0, 1, e[0], e[1], e[2], e[3], 1, 1, 4.0, 0},
      // Minimum of (t - 5000)^2: extrapolation held at 1000 RU.
      {"extrapolation cap", 0, 1, 25e6, 24990001, -1e4, -9998, 1, 3, 1000.0, 0},
      // Minimum of (t - 0.01)^2 on [0, 1]: held at a tenth of the bracket.
      {"inner tenth", 0, 1, 1e-4, 0.9801, -0.02, 1.98, 2, 3, 0.1, 0},
      // Slopes falling and a concave quadratic: types 3 and 2 fail, halving.
      {"fallback", 0, 1, 0, -1, -1, -2, 2, 3, 0.5, 0},
      {"shifted bracket", 2, 4, 1, 1, -1, 1, 2, 3, 3.0, 0},
      {"not a descent", 0, 1, 0, 0, 0, 1, 2, 3, -7, 2},
      {"empty bracket", 1, 1, 0, 0, -1, 1, 2, 3, -7, 3},
  };
  for (const Case& c : cases) {
    double r = -7;
    int32_t merr = 9;
    PNINT1(c.rl, c.ru, c.fl, c.fu, c.pl, c.pu, r, c.mode, c.mtyp, merr);
    EXPECT_EQ(merr, c.merr) << c.what;
    EXPECT_NEAR(r, c.r, 1e-12 * std::max(1.0, std::abs(c.r))) << c.what;
  }
}

// The search with values and slopes on phi, its derivative dphi; returns
// the trial steps, leaves the outcome in iters and the reductions in nred.
std::vector<double> search1(const std::function<double(double)>& phi,
                            const std::function<double(double)>& dphi, int32_t kters, double tolp,
                            int32_t mes, int32_t& iters, int32_t& nred, double rmax = 1e10,
                            int32_t* maxst_out = nullptr) {
  double r = 0, rp = 0, fo = phi(0), f = fo, fp = 0, po = dphi(0), p = po, pp = 0;
  int32_t kd = 0, ld = 1, maxst = 0, isys = 0;
  nred = 0;
  std::vector<double> trials;
  for (;;) {
    PS1L01(r, rp, f, fo, fp, p, po, pp, -1e60, 1e60, 1e-10, rmax, 1e-4, tolp, kd, ld, 2, 1, nred,
           20, maxst, 0, 1, iters, kters, mes, isys);
    if (isys == 0 || trials.size() > 100) break;
    EXPECT_EQ(kd, 1);
    EXPECT_EQ(ld, -1);
    trials.push_back(r);
    f = phi(r);
    p = dphi(r);
  }
  if (maxst_out) *maxst_out = maxst;
  return trials;
}

TEST(PS1L01, AcceptanceBracketAndLimits) {
  const auto q3 = [](double r) { return (r - 0.3) * (r - 0.3); };
  const auto dq3 = [](double r) { return 2 * (r - 0.3); };
  const auto q30 = [](double r) { return (r - 3) * (r - 3); };
  const auto dq30 = [](double r) { return 2 * (r - 3); };
  int32_t iters = 9, nred = 0;
  // Not a descent direction: at once.
  EXPECT_TRUE(search1([](double r) { return r; }, [](double) { return 1.0; }, 5, 0.9, 4, iters,
                      nred)
                  .empty());
  EXPECT_EQ(iters, -2);
  // Unit step too long: the cubic of both ends finds the minimum.
  auto t = search1(q3, dq3, 5, 0.9, 4, iters, nred);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_DOUBLE_EQ(t[1], 0.3);
  EXPECT_EQ(iters, 5);
  EXPECT_EQ(nred, 1);
  // Strong curvature test met at the unit step (|P| = 4 <= 0.9 * 6).
  t = search1(q30, dq30, 2, 0.9, 4, iters, nred);
  EXPECT_EQ(t, (std::vector<double>{1.0}));
  EXPECT_EQ(iters, 2);
  // Not met (4 > 0.5 * 6): extrapolation to the minimum, one step back.
  t = search1(q30, dq30, 2, 0.5, 4, iters, nred);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_DOUBLE_EQ(t[1], 3.0);
  EXPECT_EQ(iters, 2);
  EXPECT_EQ(nred, -1);
  // The weak test (KTERS 3) with P >= 0.1 PO fails at 1 (P = -4 < -0.6).
  t = search1(q30, dq30, 3, 0.1, 3, iters, nred);
  EXPECT_EQ(t.size(), 2u);
  EXPECT_EQ(iters, 2);
  // Extrapolation stopped at RMAX below the lower end: 7, MAXST 1.
  int32_t maxst = 0;
  t = search1(q30, dq30, 2, 0.1, 4, iters, nred, 2.0, &maxst);
  EXPECT_EQ(t, (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(iters, 7);
  EXPECT_EQ(maxst, 1);
  // KTERS 6: the first trial ends the search.
  t = search1(q30, dq30, 6, 0.1, 4, iters, nred);
  EXPECT_EQ(t.size(), 1u);
  EXPECT_EQ(iters, 6);
  // A slope that lies: never a decrease, twenty halvings, then -1.
  t = search1([](double r) { return 1 + r; }, [](double) { return -1.0; }, 5, 0.9, 1, iters,
              nred);
  EXPECT_EQ(t.size(), 21u);
  EXPECT_EQ(t.back(), std::ldexp(1.0, -20));
  EXPECT_EQ(iters, -1);
}

TEST(PS0G01, RadiusControl) {
  struct Case {
    const char* what;
    double f, fo, po, pp, snorm, xdel;
    int32_t mes, nred;
    double xdel_out;
    int32_t iters, nred_out;
  };
  // XMAX 10, BET1 0.1, BET2 0.5, GAM 2, EPS4 0.25, EPS5 0.75, MRED 3.
  const Case cases[] = {
      {"good step on the boundary grows", 0, 1, -1, -1, 1, 1, 1, 2, 2.0, 1, 0},
      {"good step inside keeps", 0, 1, -1, -1, 0.5, 1, 1, 0, 1.0, 1, 0},
      {"growth capped at XMAX", 0, 1, -1, -1, 8, 8, 1, 0, 10.0, 1, 0},
      {"fair step keeps", 0.5, 1, -1, -1, 1, 1, 1, 0, 1.0, 1, 0},
      {"poor step: fixed factor", 0.9, 1, -1, -1, 1, 1, 1, 0, 0.1, 1, 0},
      {"no decrease: halved, repeated", 1.5, 1, -1, -1, 1, 1, 2, 0, 0.5, 0, 1},
      {"quadratic estimate", 1.5, 1, -1, -1, 1, 1, 3, 0, 1.0 / 3.0, 0, 1},
      {"quadratic estimate held at BET1", 100, 1, -1, -1, 2, 2, 3, 0, 0.2, 0, 1},
      {"no quadratic minimum: BET2", -0.5, 1, -1, -15, 1, 1, 3, 0, 0.5, 1, 0},
      {"reductions exhausted", 2, 1, -1, -1, 1, 1, 2, 2, 0.5, -1, 3},
      {"no predicted decrease", 0, 1, -1, 0, 1, 1, 2, 1, 1.0, -2, 1},
  };
  for (const Case& c : cases) {
    double xdel = c.xdel;
    int32_t nred = c.nred, iters = 9;
    PS0G01(c.f, c.fo, c.po, c.pp, c.snorm, xdel, 10, 0.1, 0.5, 2, 0.25, 0.75, c.mes, nred, 3,
           iters);
    EXPECT_DOUBLE_EQ(xdel, c.xdel_out) << c.what;
    EXPECT_EQ(iters, c.iters) << c.what;
    EXPECT_EQ(nred, c.nred_out) << c.what;
  }
}

}  // namespace
}  // namespace pellam
