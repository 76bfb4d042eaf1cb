// Tests of the merit function, direction cut, step bound and step-size
// search, on hand-made states.
#include "DONLP2/o8unim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "DONLP2/o8_test_support.h"

namespace pellam {
namespace {

// f = sum (x_i - c_i)^2; inequalities g_j = b_j - x_1 (NH = 0). EF records
// the first coordinate of every point and sets FERR beyond x_1 = fail_above.
struct LineProblem : O8Problem {
  std::vector<double> c, b;
  std::vector<double> seen;
  double fail_above = std::numeric_limits<double>::infinity();
  void EF(Vec1 X, double& FX) override {
    O8.NFEVAL += 1;
    FX = 0.0;
    for (std::size_t i = 0; i < c.size(); ++i) FX += (X(i + 1) - c[i]) * (X(i + 1) - c[i]);
    seen.push_back(X(1));
    if (X(1) > fail_above) O8.FERR = true;
  }
  void EGRADF(Vec1, Vec1) override {}
  void EH(int32_t, Vec1, double&) override {}
  void EGRADH(int32_t, Vec1, Vec1) override {}
  void EG(int32_t I, Vec1 X, double& G) override {
    O8.NCEVAL[I] += 1;
    G = b[I - 1] - X(1);
    if (X(1) > fail_above) O8.CERR[I] = true;
  }
  void EGRADG(int32_t, Vec1, Vec1) override {}
};

class O8UNIMTest : public O8Test {
 protected:
  LineProblem p;
  // One variable at x0 moving along d, objective (x - c)^2, inequalities
  // b_j - x with weights w_j, everything else at the solver's defaults.
  void line(double x0, double d, double c, std::vector<double> b = {}, std::vector<double> w = {}) {
    const int32_t ng = static_cast<int32_t>(b.size());
    problem(1, 0, ng);
    O8.problem = &p;
    p.c = {c};
    p.b = b;
    O8.X[1] = x0;
    O8.D[1] = d;
    O8.FX = (x0 - c) * (x0 - c);
    O8.GRADF[1] = 2.0 * (x0 - c);
    O8.SCF = 1.0;
    O8.PSI = O8.UPSI = 0.0;
    for (int32_t j = 1; j <= ng; ++j) {
      O8.RESORDER[j] = j;
      O8.RESVAL[j] = b[j - 1] - x0;
      O8.GRADRES(1, j) = -1.0;
      O8.WEIGHT[j] = w[j - 1];
      O8.PSI += w[j - 1] * std::max(0.0, -O8.RESVAL[j]);
      O8.UPSI += std::max(0.0, -O8.RESVAL[j]);
    }
    O8.COSDIR = 0.0;
    O8.ITERNO = 1;
    O8CUTD();
    O8DIRD();
    O8SMAX();
  }
};

TEST_F(O8UNIMTest, CutZeroesComponentsLeavingABoundAndShortensLongDirections) {
  problem(3, 0, 0);
  O8.HASLOW[1] = true, O8.XLOW[1] = 0.0, O8.X[1] = 0.0;
  O8.HASUP[2] = true, O8.XUP[2] = 1.0, O8.X[2] = 1.0;
  O8.D[1] = -1.0, O8.DD[1] = -0.5;
  O8.D[2] = 2.0, O8.DD[2] = 0.75;
  O8.D[3] = 1.0, O8.DD[3] = -0.25;
  O8CUTD();
  EXPECT_EQ(O8.D[1], 0.0);
  EXPECT_EQ(O8.DD[1], 0.0);  // only the part toward the inside stays
  EXPECT_EQ(O8.D[2], 0.0);
  EXPECT_EQ(O8.DD[2], 0.0);
  EXPECT_EQ(O8.D[3], 1.0);
  EXPECT_EQ(O8.DD[3], -0.25);
  EXPECT_EQ(O8.DNORM, 1.0);
  O8.D[1] = -1.0, O8.DD[1] = 0.5;
  O8CUTD();
  EXPECT_EQ(O8.DD[1], 0.5);

  // |X| = 5: a D of length 48 is cut to 4 (5 + 1) = 24, DD by 1/4.
  problem(3, 0, 0);
  O8.X[1] = 3.0, O8.X[2] = 4.0;
  O8.D[3] = 48.0, O8.DD[3] = 8.0;
  O8.DPREV[3] = -2.0;
  O8CUTD();
  EXPECT_EQ(O8.XN, 5.0);
  EXPECT_EQ(O8.DSCAL, 0.5);
  EXPECT_EQ(O8.D[3], 24.0);
  EXPECT_EQ(O8.DD[3], 2.0);
  EXPECT_EQ(O8.DNORM, 24.0);
  EXPECT_EQ(O8.DNPREV, 2.0);
  EXPECT_EQ(O8.COSDIR, -1.0);
}

TEST_F(O8UNIMTest, LargestStepFromTheBounds) {
  problem(2, 0, 0);
  O8.D[1] = 1.0, O8.D[2] = -1.0;
  O8SMAX();
  EXPECT_EQ(O8.STEPMAX, 2048.0);
  O8.HASUP[1] = true, O8.XUP[1] = 1.0;
  O8.HASLOW[2] = true, O8.XLOW[2] = -10.0;
  O8SMAX();
  EXPECT_EQ(O8.STEPMAX, 10.0);  // the larger of the distances 1 and 10
  O8.XLOW[2] = -5000.0;
  O8SMAX();
  EXPECT_EQ(O8.STEPMAX, 2048.0);
}

TEST_F(O8UNIMTest, DirectionalDerivativeOfTheMerit) {
  // Objective slope 2 along D; equality rows at each side of zero and at
  // zero; an active violated inequality whose slope is capped.
  problem(1, 3, 2);
  O8.D[1] = 1.0;
  O8.GRADF[1] = 2.0;
  O8.SCF = 0.5;
  const double res[] = {-1.0, 0.0, 1.0, -0.1, 0.5};
  const double grad[] = {3.0, -3.0, 3.0, 4.0, 7.0};
  for (int32_t i = 1; i <= 5; ++i) {
    O8.RESVAL[i] = res[i - 1];
    O8.GRADRES(1, i) = grad[i - 1];
    O8.WEIGHT[i] = 2.0;
  }
  O8.ACTFLAG[4] = 1;  // violated, t = 8 capped at 0.1 * 2
  O8.ACTFLAG[5] = 0;  // inactive: no part
  O8DIRD();
  EXPECT_DOUBLE_EQ(O8.DIRDER, 1.0 - 6.0 + 6.0 + 6.0 - 0.2);
}

TEST_F(O8UNIMTest, UnboundedDirectionDoublesWhileTheMeritFalls) {
  line(0.0, 1.0, 10.0);
  EXPECT_EQ(O8.STEPMAX, 2048.0);
  O8UNIM(std::min(1.0, O8.STEPMAX));
  EXPECT_EQ(p.seen, (std::vector<double>{1.0, 2.0, 4.0, 8.0, 16.0}));
  EXPECT_EQ(O8.STEPRESULT, 1);
  EXPECT_EQ(O8.SIG, 8.0);
  EXPECT_EQ(O8.X[1], 8.0);
  EXPECT_EQ(O8.FX, 4.0);
  EXPECT_EQ(O8.FXPREV, 100.0);
  EXPECT_EQ(O8.XPREV[1], 0.0);
  EXPECT_EQ(O8.STEPX[1], 8.0);
  EXPECT_EQ(O8.SIGPREV, 8.0);
}

TEST_F(O8UNIMTest, FirstReductionHalvesExactly) {
  // (1 - 2.2 s)^2: the quadratic model asks for 0.556, the cap is 0.5.
  line(1.0, -2.2, 0.0);
  O8UNIM(1.0);
  EXPECT_EQ(O8.STEPRESULT, 1);
  EXPECT_EQ(O8.SIG, 0.5);
  ASSERT_EQ(p.seen.size(), 2u);
  EXPECT_EQ(O8.X[1], 1.0 - 0.5 * 2.2);
}

// A restriction b - x that changes sign: after the halving of the first
// trial, the second reduction goes to SIGCROSS = b when it lies between
// 0.25 and 0.5 of the step, else to the nearer bound.
TEST_F(O8UNIMTest, SignChangeOfARestrictionGuidesTheReduction) {
  struct Case {
    double b, third;
  };
  for (const Case& c : {Case{0.15, 0.15}, Case{0.05, 0.125}, Case{0.4, 0.25}}) {
    p.seen.clear();
    line(0.0, 1.0, 1.0, {c.b}, {100.0});
    O8UNIM(1.0);
    ASSERT_GE(p.seen.size(), 3u) << c.b;
    EXPECT_EQ(p.seen[0], 1.0);
    EXPECT_EQ(p.seen[1], 0.5);
    EXPECT_DOUBLE_EQ(p.seen[2], c.third) << c.b;
  }
}

TEST_F(O8UNIMTest, EvaluationErrorsShortenTheStep) {
  O8.SILENT = false;
  CTLCOM.print_level = 2;
  line(0.0, 1.0, 0.5);
  p.fail_above = 0.75;
  O8UNIM(1.0);
  EXPECT_EQ(p.seen, (std::vector<double>{1.0, 0.5}));
  EXPECT_EQ(O8.STEPRESULT, 1);
  EXPECT_EQ(O8.SIG, 0.5);
  EXPECT_NE(msg().find("REDUCE STEPSIZE DUE TO ERROR-INDICATOR SET"), std::string::npos);

  // Errors at every trial: 40 trials, then failure and message 24.
  rt::open_memory(20);
  p.seen.clear();
  line(0.0, 1.0, 0.5);
  p.fail_above = -1.0;
  O8UNIM(1.0);
  EXPECT_EQ(p.seen.size(), 40u);
  EXPECT_EQ(O8.STEPRESULT, -1);
  EXPECT_EQ(O8.SIG, 0.0);
  EXPECT_EQ(O8.X[1], 0.0);
  EXPECT_NE(msg().find("CURRENT POINT CANNOT BE CHANGED IN CURRENT"), std::string::npos);
}

// Near the solution (PHASE 2, no scale change in the last three
// iterations) a trial is measured against the worst merit of the last three
// iterations: a full step that raises the merit is taken.
TEST_F(O8UNIMTest, NonMonotoneTestNearTheSolution) {
  struct Case {
    int32_t phase, lastscfchg;
    bool full;
  };
  for (const Case& c : {Case{2, 1, true}, Case{0, 1, false}, Case{2, 2, false}}) {
    p.seen.clear();
    line(0.0, 1.0, 0.1);
    O8.PHASE = c.phase;
    O8.ITERNO = 5;
    O8.LASTSCFCHG = c.lastscfchg;
    O8.ITERINFO(3, 2) = 1.5, O8.ITERINFO(3, 4) = 0.5;  // merit 2 two steps back
    O8UNIM(1.0);
    EXPECT_EQ(O8.STEPRESULT, 1);
    EXPECT_EQ(O8.SIG == 1.0, c.full) << c.phase << " " << c.lastscfchg << " " << O8.SIG;
  }
}

TEST_F(O8UNIMTest, RestrictionEvaluationErrorShortensTheStep) {
  line(0.0, 1.0, 0.5, {2.0}, {1.0});
  p.fail_above = 0.75;
  O8UNIM(1.0);
  EXPECT_EQ(p.seen, (std::vector<double>{0.5}));  // the objective only at 0.5
  EXPECT_EQ(O8.STEPRESULT, 1);
  EXPECT_EQ(O8.X[1], 0.5);
  EXPECT_EQ(O8.RESVAL[1], 1.5);
}

TEST_F(O8UNIMTest, TrialBeyondTheInfeasibilityBoundIsRejectedUnevaluated) {
  // At s = 1 the restriction 0.0 - x is violated by 2 > TAU0 = 1: the
  // objective is not evaluated there and the inactive restriction enters
  // the hit list.
  line(0.0, 2.0, 3.0, {0.0}, {0.01});
  O8UNIM(1.0);
  ASSERT_FALSE(p.seen.empty());
  EXPECT_EQ(p.seen[0], 1.0);
  EXPECT_EQ(O8.NCEVAL[1], static_cast<int32_t>(p.seen.size()) + 1);
  EXPECT_GE(O8.HITLIST[0], 1);
  EXPECT_EQ(O8.HITLIST[1], 1);
}

}  // namespace
}  // namespace pellam
