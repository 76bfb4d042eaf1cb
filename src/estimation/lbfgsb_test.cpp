// Tests of the direct driver's failed trial points: a line-search point at
// which the likelihood has no value (latent correlations that form no
// positive definite matrix) is given the value of failed_trial_value, and
// the solver shortens the step instead of stopping.
#include "estimation/lbfgsb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "optim/setulb.h"
#include "optim/taskword.h"

namespace pellam::test {
namespace {

struct Outcome {
  std::string task;
  std::vector<double> x;
  int32_t iterations = 0;
};

// f = (x1 - 3)^2 + (x2 - 1)^2 from the origin; no value where x1 > 2.5.
// SUBSTITUTE: failed points inside a line search get failed_trial_value and
// the base gradient, as the driver does; otherwise F = +infinity.
Outcome minimise(bool substitute) {
  const int32_t n = 2, m = 5;
  std::vector<double> x = {0.0, 0.0}, l(2, 0.0), u(2, 0.0), g(2, 0.0);
  std::vector<int32_t> nbd(2, 0), iwork(6, 0);
  std::vector<double> work(std::size_t(setulb_work_size(n, m)), 0.0);
  std::string task, lstask;
  bool lstate[4] = {};
  int32_t istate[44] = {};
  double dstate[29] = {};
  std::vector<double> x_base, g_base;
  double f = 0.0, f_base = 0.0;
  bool have_base = false;
  Outcome out;
  set_word(task, "START");
  for (int32_t call = 0; call < 500; ++call) {
    SETULB(n, m, x, l, u, nbd, f, g, 1.0e7, 1.0e-8, work, iwork, task, -1, lstask, lstate, istate,
           dstate);
    if (word_starts(task, "FG")) {
      const bool at_start = word_starts(task, "FG_START");
      if (x[0] > 2.5) {
        if (substitute && have_base && !at_start) {
          f = failed_trial_value(f_base, g_base, x_base, x);
          g = g_base;
        } else {
          f = HUGE_VAL;
        }
        continue;
      }
      f = (x[0] - 3) * (x[0] - 3) + (x[1] - 1) * (x[1] - 1);
      g = {2 * (x[0] - 3), 2 * (x[1] - 1)};
      if (at_start) {
        x_base = x, g_base = g, f_base = f, have_base = true;
      }
      continue;
    }
    if (word_starts(task, "NEW_X")) {
      x_base = x, g_base = g, f_base = f, have_base = true;
      ++out.iterations;
      continue;
    }
    break;
  }
  out.task = task;
  out.x = x;
  return out;
}

TEST(FailedTrialPoint, TheSolverShortensTheStep) {
  // The steps toward the minimum (3, 1) cross x1 = 2.5; with the
  // substituted value every accepted point stays where the function has a
  // value, and the iterates converge to the edge.
  const Outcome with = minimise(true);
  EXPECT_EQ(with.task.rfind("ERROR", 0), std::string::npos) << with.task;
  EXPECT_LE(with.x[0], 2.5);
  EXPECT_GT(with.x[0], 2.49);
  EXPECT_GT(with.iterations, 1);
  // The infinite value alone ends the solver at its last iterate.
  const Outcome without = minimise(false);
  EXPECT_EQ(without.task.rfind("ERROR: F OR G IS NAN OR INFINITE", 0), 0u) << without.task;
  EXPECT_LT(without.x[0], with.x[0]);
}

TEST(FailedTrialPoint, ValueLiesAboveTheBaseByThePromisedDecrease) {
  const std::vector<double> g = {-2.0, 1.0}, base = {1.0, 1.0};
  EXPECT_DOUBLE_EQ(failed_trial_value(10.0, g, base, std::vector<double>{1.5, 0.5}), 11.5);
  // A step too short to promise anything still fails the decrease test.
  EXPECT_DOUBLE_EQ(failed_trial_value(-200.0, g, base, base), -200.0 + 2.0e-6);
}

}  // namespace
}  // namespace pellam::test
