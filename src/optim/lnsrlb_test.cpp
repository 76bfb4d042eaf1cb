// Tests of the line search of the bound-constrained solver.
#include "optim/lnsrlb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "optim/taskword.h"

namespace pellam {
namespace {

// What DCSRCH must find unchanged between two calls of the same search: the task word and its two
// work arrays, of exactly the lengths it indexes (2 and 13).
struct Search {
  std::string task;
  int32_t ikeep[2] = {};
  double dkeep[13] = {};
};

// On a function with constant slope the curvature test never holds: the
// steps grow by four times the last increment until STPMAX ends the search.
TEST(DCSRCH, ConstantSlopeExtrapolatesToStpmax) {
  // With GTOL 0.9 the curvature test needs |G| <= 0.9 * 2 = 1.8, while |G| stays 2, so only the
  // STPMAX test can end the search.
  const double slope = -2.0, f0 = 7.0, stpmax = 1.0e10;
  Search s;
  set_word(s.task, "START");
  double stp = 1.0;
  DCSRCH(f0, slope, stp, 1e-3, 0.9, 0.1, 0.0, stpmax, s.task, s.ikeep, s.dkeep);
  ASSERT_EQ(word_text(s.task), "FG");
  std::vector<double> steps;
  // The cap of 30 trials keeps a search that fails to stop from looping for good; the count is
  // checked exactly below.
  while (word_is(s.task, "FG") && steps.size() < 30) {
    steps.push_back(stp);
    DCSRCH(f0 + slope * stp, slope, stp, 1e-3, 0.9, 0.1, 0.0, stpmax, s.task, s.ikeep, s.dkeep);
  }
  EXPECT_EQ(word_text(s.task), "WARNING: STP = STPMAX");
  // Seventeen steps stay below STPMAX, the last being (4^17 - 1)/3 = 5726623061. The next would be
  // 22906492245 and is cut to 1e10, which makes the eighteenth trial.
  ASSERT_EQ(steps.size(), 18u);
  double want = 1.0, inc = 1.0;
  // Exact comparison is sound here because these steps are integers far below 2^53, so the
  // extrapolation STP + 4 * (STP - SBEST) is computed without rounding.
  for (std::size_t k = 0; k < 17; ++k) {
    EXPECT_EQ(steps[k], want) << k;  // 1, 5, 21, 85, ... = (4^(k+1) - 1)/3
    inc *= 4.0;
    want += inc;
  }
  EXPECT_EQ(steps[17], stpmax);
  EXPECT_EQ(stp, stpmax);
}

// DCSRCH runs through its start checks without stopping, and each failing one overwrites LSTASK.
// With STP 3, STPMIN -1 and STPMAX 2 the text for STP > STPMAX is written first and then replaced
// by the one for STPMIN.
TEST(DCSRCH, InputChecksAtStartLastFailingCheckStands) {
  struct Case {
    double g, stp, ftol, gtol, xtol, stpmin, stpmax;
    const char* want;
  };
  const Case kCases[] = {
      {-1, 0.5, 1e-3, 0.9, 0.1, 1.0, 2.0, "ERROR: STP .LT. STPMIN"},
      {-1, 3.0, 1e-3, 0.9, 0.1, 0.0, 2.0, "ERROR: STP .GT. STPMAX"},
      {0.0, 1.0, 1e-3, 0.9, 0.1, 0.0, 2.0, "ERROR: INITIAL G .GE. ZERO"},
      {-1, 1.0, -1.0, 0.9, 0.1, 0.0, 2.0, "ERROR: FTOL .LT. ZERO"},
      {-1, 1.0, 1e-3, -0.9, 0.1, 0.0, 2.0, "ERROR: GTOL .LT. ZERO"},
      {-1, 1.0, 1e-3, 0.9, -0.1, 0.0, 2.0, "ERROR: XTOL .LT. ZERO"},
      {-1, 3.0, 1e-3, 0.9, 0.1, -1.0, 2.0, "ERROR: STPMIN .LT. ZERO"},  // also STP > STPMAX
      {-1, 1.0, 1e-3, 0.9, 0.1, 2.0, 1.0, "ERROR: STPMAX .LT. STPMIN"},
  };
  for (const Case& c : kCases) {
    Search s;
    set_word(s.task, "START");
    // A marker value: a start that passes the checks would store G here, so finding 99 afterwards
    // shows that DCSRCH returned before writing its state.
    s.dkeep[0] = 99.0;
    double stp = c.stp;
    DCSRCH(1.0, c.g, stp, c.ftol, c.gtol, c.xtol, c.stpmin, c.stpmax, s.task, s.ikeep, s.dkeep);
    EXPECT_EQ(word_text(s.task), c.want);
    EXPECT_EQ(s.dkeep[0], 99.0);  // state not written
    EXPECT_EQ(stp, c.stp);
  }
}

// phi(s) = (s - 2)^2 from phi'(0) = -4: the first trial already satisfies
// both conditions when it is close enough to the minimiser.
TEST(DCSRCH, AcceptsAndBracketsOnAQuadratic) {
  struct Case {
    double stp0;
    int max_trials;
  };
  // Acceptance needs |phi'| <= 3.6. Step 2 has slope 0 and passes at once. Step 0.1 has slope
  // -3.8; interpolation points to 2 but is limited to 0.1 + 4 * 0.1 = 0.5, where slope -3 passes.
  // Step 30 raises the value from 4 to 784, which brackets the minimiser and sends the next step
  // to 2.
  for (Case c : {Case{2.0, 1}, Case{0.1, 6}, Case{30.0, 6}}) {
    Search s;
    set_word(s.task, "START");
    double stp = c.stp0;
    DCSRCH(4.0, -4.0, stp, 1e-3, 0.9, 0.1, 0.0, 1e10, s.task, s.ikeep, s.dkeep);
    int trials = 0;
    while (word_is(s.task, "FG") && trials < 20) {
      ++trials;
      DCSRCH((stp - 2) * (stp - 2), 2 * (stp - 2), stp, 1e-3, 0.9, 0.1, 0.0, 1e10, s.task, s.ikeep,
             s.dkeep);
    }
    EXPECT_EQ(word_text(s.task), "CONVERGENCE") << c.stp0;
    EXPECT_LE(trials, c.max_trials) << c.stp0;
    EXPECT_LE(std::abs(2 * (stp - 2)), 0.9 * 4.0);
  }
}

// Holds every argument of LNSRLB, so that repeated call()s continue one search as the solver
// would. nfg starts at 1, standing for the evaluation at the start point.
struct Ls {
  int32_t n;
  std::vector<double> l, u, x, g, dir, gbase, xbase, xcand;
  std::vector<int32_t> nbd;
  double f = 1.0, fbase = 0, dg = 0, dg0 = 0, stp = 0, dirnrm = 0, dirsq = 0, tstep = 0, stpmax = 0;
  int32_t ntrial = 0, nback = 0, nfg = 1, info = 0;
  std::string task, lstask;
  int32_t ikeep[2] = {};
  double dkeep[13] = {};
  void call(int32_t iter, bool allbox, bool hasbnd) {
    LNSRLB(n, l, u, nbd, x, f, fbase, dg, dg0, g, dir, gbase, xbase, xcand, stp, dirnrm, dirsq,
           tstep, stpmax, iter, ntrial, nback, nfg, info, task, allbox, hasbnd, lstask, ikeep,
           dkeep);
  }
};

// Builds DIR as xcand - x, which keeps the rule that the unit step reaches XCAND. The task word
// must not begin with "FG_LN", or LNSRLB would skip the setup of a new search; xbase and gbase
// need their full length because that setup copies into them.
Ls make_ls(std::vector<double> x, std::vector<double> xcand, std::vector<double> g,
           std::vector<int32_t> nbd, std::vector<double> l, std::vector<double> u) {
  Ls s;
  s.n = static_cast<int32_t>(x.size());
  s.x = x;
  s.xcand = xcand;
  s.g = g;
  s.nbd = nbd;
  s.l = l;
  s.u = u;
  for (std::size_t i = 0; i < x.size(); ++i) s.dir.push_back(xcand[i] - x[i]);
  s.gbase.assign(x.size(), 0.0);
  s.xbase.assign(x.size(), 0.0);
  set_word(s.task, "FG_START");
  return s;
}

// STPMAX is 1e10 without bounds, 1 in iteration 0 with bounds, and otherwise the distance to the
// nearest bound ahead, here 1.5 / 3 = 0.5. The first step is 1 / |DIR| = 0.2 in iteration 0 unless
// all variables are boxed, else 1.
TEST(LNSRLB, FirstStepAndLargestStep) {
  struct Case {
    const char* what;
    int32_t iter;
    bool allbox, hasbnd;
    std::vector<int32_t> nbd;
    double stpmax, stp;
  };
  // DIR = (3, 4), |DIR| = 5; upper bound of x1 at 1.5 (reached at step 0.5).
  const Case kCases[] = {
      {"no bounds, first iteration", 0, false, false, {0, 0}, 1e10, 0.2},
      {"some bounds, first iteration", 0, false, true, {3, 0}, 1.0, 0.2},
      {"all boxed, first iteration", 0, true, true, {2, 2}, 1.0, 1.0},
      {"later iteration", 2, false, false, {0, 0}, 1e10, 1.0},
      {"later iteration, bound ahead", 2, false, true, {3, 0}, 0.5, 1.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Ls s = make_ls({0.0, 0.0}, {3.0, 4.0}, {-1.0, -1.0}, c.nbd, {-9, -9}, {1.5, 9});
    s.call(c.iter, c.allbox, c.hasbnd);
    EXPECT_EQ(s.dirsq, 25.0);
    EXPECT_EQ(s.stpmax, c.stpmax);
    if (c.stp > c.stpmax) {
      // The unit step beyond STPMAX is refused by the search: a failure.
      EXPECT_EQ(s.info, -10);
      EXPECT_EQ(word_text(s.task), "FG_START");
      EXPECT_EQ(s.nfg, 1);
      EXPECT_EQ(s.x, (std::vector<double>{0.0, 0.0}));
      continue;
    }
    EXPECT_EQ(s.stp, c.stp);
    EXPECT_EQ(word_text(s.task), "FG_LNSRCH");
    EXPECT_EQ(s.nfg, 2);
    EXPECT_EQ(s.nback, 0);
    if (c.stp == 1.0) {
      EXPECT_EQ(s.x, s.xcand);  // copied, not recomputed
    }
    EXPECT_EQ(s.xbase, (std::vector<double>{0.0, 0.0}));
  }
}

// G'DIR is 2 for the first direction and 0 for the second; both fail the test DG >= 0, which
// returns before X or the evaluation counter is touched.
TEST(LNSRLB, UphillOrZeroDirectionIsRefusedWithoutATrialPoint) {
  for (std::vector<double> xcand : {std::vector<double>{1.0, 1.0}, std::vector<double>{0.0, 0.0}}) {
    Ls s = make_ls({0.0, 0.0}, xcand, {1.0, 1.0}, {0, 0}, {0, 0}, {0, 0});
    s.call(3, false, false);
    EXPECT_EQ(s.info, -4);
    EXPECT_EQ(word_text(s.task), "FG_START");
    EXPECT_EQ(s.x, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(s.nfg, 1);
  }
}

TEST(LNSRLB, AtALowerBoundPointingOutwardTheLargestStepIsZero) {
  // x1 sits on its lower bound and DIR(1) < 0.
  Ls s = make_ls({0.0, 0.0}, {-1.0, 1.0}, {1.0, -1.0}, {1, 0}, {0.0, 0.0}, {0, 0});
  // G'DIR is -2, so the descent check passes. The refusal comes from DCSRCH, since the unit step
  // exceeds a STPMAX of 0.
  s.call(4, false, true);
  EXPECT_EQ(s.stpmax, 0.0);
  EXPECT_EQ(s.info, -10);
}

TEST(LNSRLB, AcceptedStepEndsWithNewX) {
  // f = |x|^2 from (1, 1) towards the minimiser (0, 0).
  Ls s = make_ls({1.0, 1.0}, {0.0, 0.0}, {2.0, 2.0}, {0, 0}, {0, 0}, {0, 0});
  s.f = 2.0;
  s.call(1, false, false);
  ASSERT_EQ(word_text(s.task), "FG_LNSRCH");
  s.f = s.x[0] * s.x[0] + s.x[1] * s.x[1];
  s.g = {2 * s.x[0], 2 * s.x[1]};
  // TASK now begins with "FG_LN", so this call keeps FBASE and the counters and only judges the
  // new F and G. At (0, 0) the slope is 0 and the step is accepted.
  s.call(1, false, false);
  EXPECT_EQ(word_text(s.task), "NEW_X");
  EXPECT_EQ(s.nfg, 2);
  EXPECT_EQ(s.nback, 0);
  EXPECT_EQ(s.fbase, 2.0);
  EXPECT_EQ(s.tstep, std::sqrt(2.0));
}

TEST(DCSTEP, CasesOfTheSafeguardedStep) {
  struct Case {
    const char* what;
    double sbest, fbest, gbest, stp, f, g;
    bool bracketed_in;
    double slo, shi;
    bool bracketed;
    double sbest_out, send_out;
  };
  // Values of phi(s) = (s - 1)^2 with derivative 2(s - 1).
  const Case kCases[] = {
      {"higher value", 0.0, 1.0, -2.0, 3.0, 4.0, 4.0, false, 0.0, 12.0, true, 0.0, 3.0},
      {"lower value, opposite slope", 0.0, 1.0, -2.0, 1.5, 0.25, 1.0, false, 0.0, 6.0, true, 1.5,
       0.0},
      {"lower value, flatter slope", 0.0, 1.0, -2.0, 0.5, 0.25, -1.0, false, 0.55, 2.0, false, 0.5,
       0.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The other end starts out equal to the best point, as at the start of a search. A higher
    // value replaces only this end; a slope of opposite sign moves the old best point here.
    double sbest = c.sbest, fbest = c.fbest, gbest = c.gbest, send = 0.0, fend = 1.0, gend = -2.0;
    double stp = c.stp;
    bool br = c.bracketed_in;
    DCSTEP(sbest, fbest, gbest, send, fend, gend, stp, c.f, c.g, br, c.slo, c.shi);
    EXPECT_EQ(br, c.bracketed);
    EXPECT_EQ(sbest, c.sbest_out);
    EXPECT_EQ(send, c.send_out);
    // The cubic through two points of a quadratic finds its minimiser.
    EXPECT_NEAR(stp, 1.0, 1e-12);
  }
}

}  // namespace
}  // namespace pellam
