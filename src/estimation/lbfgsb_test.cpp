// Tests of the direct driver: its stop does not depend on the number of
// cases; a line-search point at which the likelihood has no value (latent
// correlations that form no positive definite matrix) is given the value of
// failed_trial_value, and the solver shortens the step instead of stopping.
#include "estimation/lbfgsb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "estimation/end_point/verdict.h"
#include "estimation/xtoxd.h"
#include "likelihood/girtfcn.h"
#include "likelihood/likelihood_test_support.h"
#include "likelihood/makefarray.h"
#include "likelihood/prob_arrays.h"
#include "optim/setulb.h"
#include "optim/taskword.h"
#include "runtime/rt.h"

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

TEST(OptimizerGradient, ChainRuleThroughTheCovariance) {
  // Two dimensions, the covariance c = L / sqrt(1 + L^2) sqrt(V) (code 1,
  // optimizer entry L) and the variance V of F2 (code 2): the optimizer
  // gradient is (g_c dc/dL, g_V + g_c dc/dV).
  reset_option_blocks();
  reset_model_records();
  FACINF.FACTORS = 2;
  FACINF.VARFORM = -1;
  GRPCOM.NGRP = 1;
  PARVAL.NFRCE = 2;
  PARVAL.FRCE[1] = 2.25;
  auto& R = PATTERN_MATRIX.RPATMX;
  R[0] = -1, R[1] = 1, R[2] = 2;
  std::vector<double> X(2);
  OptimizerSpace space;
  optimizer_space(X, space);
  ASSERT_EQ(space.latent.size(), 2u);
  EXPECT_EQ(space.NBD[1], 1);  // the variance stays positive
  const double Lv = 0.7, V = 2.25, gc = 0.3, gV = -1.1;
  const std::vector<double> opt = {Lv, V}, Gm = {gc, gV};
  std::vector<double> G(2);
  optimizer_gradient(space, opt, Gm, G);
  const double s = 1.0 + Lv * Lv;
  EXPECT_NEAR(G[0], gc * std::sqrt(V) / (s * std::sqrt(s)), 1e-9);
  EXPECT_NEAR(G[1], gV + gc * Lv / std::sqrt(s) / (2.0 * std::sqrt(V)), 1e-9);
  reset_option_blocks();
  reset_model_records();
}

// Going on from a model vector (GO_ON): the optimizer vector is the one
// that XTOXD maps back to it, the latent covariances through the factor
// entries of their correlations. Three dimensions, every correlation free
// (codes 1 to 3), the variances free (code 4), 1, and fixed at 4.
TEST(OptimizerSpace, GoingOnMapsTheModelVectorBack) {
  reset_option_blocks();
  reset_model_records();
  FACINF.FACTORS = 3;
  FACINF.VARFORM = -1;
  GRPCOM.NGRP = 1;
  PARVAL.NFRCE = 4;
  PARVAL.FXCE[0] = 4.0;
  auto& R = PATTERN_MATRIX.RPATMX;
  R[0] = 4, R[1] = 1, R[2] = -1, R[3] = 2, R[4] = 3, R[5] = -2;
  // V = (2.25, 1, 4); correlations 0.6 (2,1), -0.3 (3,1), 0.5 (3,2).
  const std::vector<double> model = {0.6 * 1.5, -0.3 * 1.5 * 2.0, 0.5 * 2.0, 2.25};
  std::vector<double> X = model, back(4);
  OptimizerSpace space;
  GO_ON = true;
  optimizer_space(X, space);
  GO_ON = false;
  XTOXD(space.OPT, back);
  for (std::size_t i = 0; i < model.size(); ++i) EXPECT_NEAR(back[i], model[i], 1e-12) << i + 1;
  EXPECT_EQ(X, model);
  reset_option_blocks();
  reset_model_records();
}

// The optimizer space of a fresh start of one group of D correlated
// dimensions, RPATMX's first entries R and the start values FRCE by code:
// X the model vector's starts, BACK XTOXD of the optimizer vector.
template <std::size_t K>
OptimizerSpace latent_space(int32_t D, const std::array<int32_t, K>& R,
                            const std::vector<double>& frce, std::vector<double>& X,
                            std::vector<double>& back) {
  reset_option_blocks();
  reset_model_records();
  FACINF.FACTORS = D;
  FACINF.VARFORM = -1;
  GRPCOM.NGRP = 1;
  PARVAL.NFRCE = int32_t(frce.size());
  std::copy(R.begin(), R.end(), PATTERN_MATRIX.RPATMX.begin());
  std::copy(frce.begin(), frce.end(), PARVAL.FRCE.begin());
  X.assign(frce.size(), 0.0);
  back.assign(frce.size(), 0.0);
  OptimizerSpace space;
  optimizer_space(X, space);
  XTOXD(space.OPT, back);
  return space;
}

// Starting afresh: the latent covariances start where their VARIANCES
// statements put them (FRCE), through the factor entries that XTOXD maps to
// them, whichever correlations are free; where the starts and the
// variances' starts make no covariance matrix, the solver's own start (0.2)
// stands. Three dimensions; codes 1 to 3 the free correlations among
// (2,1), (3,1), (3,2), then the free variances.
TEST(OptimizerSpace, CovariancesStartWhereTheirStatementsPutThem) {
  struct Case {
    const char* what;
    std::array<int32_t, 6> R;  // RPATMX (1,1) (2,1) (2,2) (3,1) (3,2) (3,3)
    std::vector<double> frce;  // start values by code
    bool taken;
  };
  const Case kCases[] = {
      {"every correlation free", {-1, 1, -1, 2, 3, -1}, {0.5, -0.3, 0.2}, true},
      {"(3,1) fixed at 0", {-1, 1, -1, 0, 2, -1}, {0.6, -0.7}, true},
      {"(3,2) fixed at 0", {-1, 1, -1, 2, 0, -1}, {0.5, 0.2}, true},
      {"variances free, 2.25 and 4", {3, 1, -1, 0, 0, 2}, {0.9, 4.0, 2.25}, true},
      {"default starts of free variances: a correlation of 1",
       {2, 1, 3, 0, 0, -1},
       {0.5, 0.5, 0.5},
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<double> X, back;
    const OptimizerSpace space = latent_space(3, c.R, c.frce, X, back);
    for (const int32_t p : {2, 4, 5}) {
      const int32_t u = c.R[std::size_t(p - 1)];
      if (u < 1) continue;
      const std::size_t i = std::size_t(u - 1);
      if (c.taken) {
        EXPECT_NEAR(back[i], c.frce[i], 1e-12) << "code " << u;
        EXPECT_EQ(X[i], c.frce[i]) << "code " << u;
      } else {
        EXPECT_EQ(space.OPT[i], 0.2) << "code " << u;
      }
    }
  }
  reset_option_blocks();
  reset_model_records();
}

// Starts at the edge of their range move off it: a correlation beyond
// START_CORRELATION in size (below 1) starts there, of its sign, a
// covariance by the variances' starts; a variance starts within
// [START_VARIANCE_LOW, START_VARIANCE_HIGH]; a correlation of 1 or more
// makes no covariance matrix and leaves the solver's own start (0.2).
// Two dimensions: code 1 the covariance, then the free variances.
TEST(OptimizerSpace, StartsAtTheEdgeOfTheirRangeMoveOffIt) {
  struct Case {
    const char* what;
    std::array<int32_t, 3> R;    // RPATMX (1,1) (2,1) (2,2)
    std::vector<double> frce;    // start values by code
    std::vector<double> model;   // the model vector's starts
  };
  const double r = START_CORRELATION;
  const Case kCases[] = {
      {"a correlation of 0.999", {-1, 1, -1}, {0.999}, {r}},
      {"a correlation of -0.995", {-1, 1, -1}, {-0.995}, {-r}},
      {"a correlation of 0.6 stays", {-1, 1, -1}, {0.6}, {0.6}},
      {"variances of 1E6 and 1E-3", {2, 1, 3}, {0.5, 1.0e6, 1.0e-3},
       {0.5, START_VARIANCE_HIGH, START_VARIANCE_LOW}},
      {"a covariance of correlation 0.999 on variances 4 and 0.25", {2, 1, 3},
       {0.999, 4.0, 0.25}, {r, 4.0, 0.25}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const int32_t N = int32_t(c.frce.size());
    std::vector<double> X, back;
    latent_space(2, c.R, c.frce, X, back);
    for (std::size_t i = 0; i < std::size_t(N); ++i) {
      EXPECT_NEAR(X[i], c.model[i], 1e-12) << "code " << i + 1;
      EXPECT_NEAR(back[i], c.model[i], 1e-12) << "code " << i + 1;
    }
  }
  // A correlation of 1: the solver's own start.
  std::vector<double> X, back;
  EXPECT_EQ(latent_space(2, std::array<int32_t, 3>{-1, 1, -1}, {1.0}, X, back).OPT[0], 0.2);
  reset_option_blocks();
  reset_model_records();
}

// A start moved off the edge of its range is noted on the listing, once in
// a run for each element however often an estimator starts from it; a
// start that stays, or a correlation of 1 that leaves the solver's own
// start, draws no note. Two dimensions: code 1 the covariance, then the
// free variances.
TEST(OptimizerSpace, MovedStartsAreNotedOnce) {
  struct Case {
    const char* what;
    std::array<int32_t, 3> R;  // RPATMX (1,1) (2,1) (2,2)
    std::vector<double> frce;  // start values by code
    std::vector<std::string> notes;  // the first line of each note
  };
  const Case kCases[] = {
      {"a correlation of 0.999",
       {-1, 1, -1},
       {0.999},
       {" *** NOTE *** THE START OF F1,F2 (0.999) IS MOVED TO 0.900:"}},
      {"a correlation of -0.995",
       {-1, 1, -1},
       {-0.995},
       {" *** NOTE *** THE START OF F1,F2 (-0.995) IS MOVED TO -0.900:"}},
      {"a correlation of 0.6 stays", {-1, 1, -1}, {0.6}, {}},
      {"a correlation of 1 (the solver's own start)", {-1, 1, -1}, {1.0}, {}},
      {"variances of 1E6 and 1E-3",
       {2, 1, 3},
       {0.5, 1.0e6, 1.0e-3},
       {" *** NOTE *** THE START OF F1 (1E+06) IS MOVED TO 10.000:",
        " *** NOTE *** THE START OF F2 (0.001) IS MOVED TO 0.100:"}},
      {"variances of 2 and 3 stay", {2, 1, 3}, {0.5, 2.0, 3.0}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    reset_option_blocks();
    reset_model_records();
    reset_moved_start_notes();
    rt::open_memory(UNIT_LISTING);
    FACINF.FACTORS = 2;
    FACINF.VARFORM = -1;
    GRPCOM.NGRP = 1;
    const int32_t N = int32_t(c.frce.size());
    PARVAL.NFRCE = N;
    std::copy(c.R.begin(), c.R.end(), PATTERN_MATRIX.RPATMX.begin());
    std::copy(c.frce.begin(), c.frce.end(), PARVAL.FRCE.begin());
    for (int start = 0; start < 2; ++start) {  // a second start notes nothing more
      std::vector<double> X(std::size_t(N), 0.0);
      OptimizerSpace space;
      optimizer_space(X, space);
    }
    std::vector<std::string> notes;
    std::istringstream listing(rt::contents(UNIT_LISTING));
    for (std::string line; std::getline(listing, line);)
      if (line.find("*** NOTE ***") != std::string::npos) notes.push_back(line);
    EXPECT_EQ(notes, c.notes);
    rt::close(UNIT_LISTING);
  }
  reset_option_blocks();
  reset_model_records();
  reset_moved_start_notes();
}

TEST(FailedTrialPoint, ValueLiesAboveTheBaseByThePromisedDecrease) {
  const std::vector<double> g = {-2.0, 1.0}, base = {1.0, 1.0};
  EXPECT_DOUBLE_EQ(failed_trial_value(10.0, g, base, std::vector<double>{1.5, 0.5}), 11.5);
  // A step too short to promise anything still fails the decrease test.
  EXPECT_DOUBLE_EQ(failed_trial_value(-200.0, g, base, base), -200.0 + 2.0e-6);
}

// Four 2PL items and a graded item of four categories (bounded threshold
// increments); every one of the 64 patterns, its frequency the rounded
// expectation of 1000 persons times CASES / 1000.
class LbfgsbTest : public LikelihoodTest {
 protected:
  struct Fit {
    int32_t NITER = 0;
    std::vector<double> X;
    double F = 0.0, W = 0.0, largest_gradient = -1.0;
    int32_t converged = -1;
  };

  void SetUp() override {
    LikelihoodTest::SetUp();
    rt::open_memory(UNIT_LISTING);
    grid(15, 4.0);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    LikelihoodTest::TearDown();
  }

  Fit fit(int32_t per_thousand, int32_t limit = 1000, bool by_value = false,
          std::vector<double>* values = nullptr, const IterationStop* stop = nullptr) {
    SetUp();
    layout(4, 1, 5);
    for (int32_t j = 1; j <= 4; ++j) {
      item(j, 12, 2);
      put(j, 3, 0.0);
      put(j, 7, 1.0);
    }
    item(5, 4, 4);
    for (int32_t s = 3; s <= 5; ++s) put(5, s, 0.0);
    put(5, 7, 1.0);
    const double a[] = {0.8, 1.4, 1.0, 1.8, 1.2}, b[] = {-1.0, -0.2, 0.5, 1.2};
    const double thr[] = {-1.2, 0.1, 1.0};
    rows.clear();
    Fit out;
    for (int32_t p = 0; p < 64; ++p) {
      const int32_t y5 = p / 16;
      const double L = marginal([&](double t) {
        double l = 1.0;
        for (int32_t j = 0; j < 4; ++j) {
          const double P = 1.0 / (1.0 + std::exp(-a[j] * t - b[j]));
          l *= (p >> j) & 1 ? P : 1.0 - P;
        }
        const auto star = [&](int32_t k) {
          return k == 0 ? 1.0 : k == 4 ? 0.0 : 1.0 / (1.0 + std::exp(-a[4] * t + thr[k - 1]));
        };
        return l * (star(y5) - star(y5 + 1));
      });
      const int32_t f = (int32_t(std::lround(1000.0 * L)) + 1) * per_thousand;
      rows.push_back({p & 1, (p >> 1) & 1, (p >> 2) & 1, (p >> 3) & 1, y5, f});
      out.W += f;
    }
    finish();
    out.X.assign(X.size(), 0.0);
    std::vector<double> fval(2, 0.0);
    TECOPT.ITENOR = limit;
    LAST_TRIAL_BY_VALUE = by_value;
    ITERATION_VALUES = values;
    ITERATION_STOP = stop;
    testing::internal::CaptureStdout();
    LBFGSB(out.X, fval, out.NITER, IY, {});
    LAST_TRIAL_BY_VALUE = false;
    ITERATION_VALUES = nullptr;
    ITERATION_STOP = nullptr;
    std::istringstream window(testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(window, line);)
      if (line.rfind(" Largest gradient entry:", 0) == 0)
        out.largest_gradient = std::stod(line.substr(24));
    out.F = fval[0];
    out.converged = SOLVER_END.converged;
    return out;
  }
};

// The same data with every frequency multiplied by 10 and by 100: the
// solver's tests take the mean of -log L per case, so each run stops after
// the same iterations at the same estimates, with F and the largest gradient
// entry in proportion to the number of cases. A stop rule on the gradient
// or on F as they stand would run far longer on the larger tables (or stop
// sooner on the smaller). Multiplied by 1000 (a million cases) the gradient
// bound of half the verdict's tolerance takes over from PGTOL: the run may
// take an iteration more, ends within that bound and at the same estimates
// within a ten-thousandth.
TEST_F(LbfgsbTest, TheStopDoesNotDependOnTheNumberOfCases) {
  const Fit one = fit(1);
  ASSERT_EQ(one.converged, 1);
  ASSERT_GT(one.NITER, 5);
  EXPECT_LT(one.largest_gradient / one.W, 1.0e-4);
  for (const int32_t k : {10, 100}) {
    const Fit big = fit(k);
    EXPECT_EQ(big.converged, 1) << k;
    EXPECT_EQ(big.NITER, one.NITER) << k;
    ASSERT_EQ(big.X.size(), one.X.size());
    for (std::size_t i = 0; i < one.X.size(); ++i) EXPECT_NEAR(big.X[i], one.X[i], 1e-9) << k;
    EXPECT_NEAR(big.F / k, one.F, 1e-9 * one.F) << k;
    EXPECT_NEAR(big.largest_gradient / k, one.largest_gradient, 1e-3 * one.largest_gradient)
        << k;
  }
  const Fit million = fit(1000);
  EXPECT_EQ(million.converged, 1);
  EXPECT_LE(million.NITER, one.NITER + 3);
  EXPECT_LE(million.largest_gradient, 0.5 * GRADIENT_TOLERANCE * std::sqrt(million.W));
  ASSERT_EQ(million.X.size(), one.X.size());
  for (std::size_t i = 0; i < one.X.size(); ++i) EXPECT_NEAR(million.X[i], one.X[i], 1e-4) << i;
}

// The last iteration's first trial by its value alone (the quick look
// from another start): the iterations before it are the run's own, and
// the run ends at that trial, below the iterate before, with -log L
// there: the value of a walk of F at the point it hands back.
TEST_F(LbfgsbTest, TheLastTrialByItsValueEndsBelowTheIterateBefore) {
  std::vector<double> full;
  fit(1, 6, false, &full);
  ASSERT_EQ(full.size(), 6u);
  for (const int32_t k : {2, 3, 4, 5}) {
    SCOPED_TRACE(k);
    std::vector<double> got;
    const Fit look = fit(1, k, true, &got);
    ASSERT_EQ(got.size(), std::size_t(k));
    for (int32_t i = 0; i + 1 < k; ++i) EXPECT_EQ(got[std::size_t(i)], full[std::size_t(i)]);
    EXPECT_LT(got.back(), got[std::size_t(k - 2)]);
    EXPECT_EQ(look.F, got.back());
    double f = 0.0;
    ProbArray farray;
    ASSERT_TRUE(size_prob_array(farray, 0, DATDES.IVB, 0, RUNOPT.MAXCAT,
                                grid_points(RUNOPT.NQUAD, FACINF.FACTORS)));
    std::vector<double> x = look.X;
    MAKEFARRAY(PARVAL.NFRCE, x, IY, farray);
    GIRTFCNALL(PARVAL.NFRCE, x, f, IY, {}, farray);
    EXPECT_NEAR(f, look.F, 1.0e-9 * std::abs(f));
  }
}

// A stop asked after an iteration (the re-fit about an item held gentle
// that stays far above the end point, the look from the default starts
// that reaches the end point): the run ends there, its iterations those of
// the whole run, at the iterate whose value and model vector the stop
// read, and says no convergence.
TEST_F(LbfgsbTest, AStopAskedAfterAnIterationEndsTheRunThere) {
  std::vector<double> full;
  const Fit whole = fit(1, 1000, false, &full);
  ASSERT_EQ(whole.converged, 1);
  ASSERT_GT(full.size(), 4u);
  int32_t asked = 0;
  std::vector<double> seen;
  const IterationStop stop = [&](std::span<const double> v, std::span<const double> x) {
    ++asked;
    seen.assign(x.begin(), x.end());
    return v.size() >= 3;
  };
  std::vector<double> got;
  const Fit cut = fit(1, 1000, false, &got, &stop);
  EXPECT_EQ(asked, 3);
  ASSERT_EQ(got.size(), 3u);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], full[i]);
  EXPECT_EQ(cut.NITER, 3);
  EXPECT_EQ(cut.F, got.back());
  EXPECT_EQ(cut.converged, 0);
  ASSERT_EQ(seen.size(), std::size_t(PARVAL.NFRCE));
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], cut.X[i]) << i;
}

}  // namespace
}  // namespace pellam::test
