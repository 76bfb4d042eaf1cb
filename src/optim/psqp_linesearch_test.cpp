// Tests of the line search by function values and its interpolation.
#include "optim/psqp_linesearch.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pellam
