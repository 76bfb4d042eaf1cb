// Tests of the evaluation wrappers, numerical gradients and bloc mode.
#include "DONLP2/esf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DONLP2/o8_test_support.h"

namespace pellam {
namespace {

class ESFTest : public O8Test {
 protected:
  // Counts its own calls independently of the O8 counters and records the points and values seen,
  // which the tests use as a second witness.
  SmoothProblem p;
  // Four elements for three variables; element 0 is unused and must stay 0 in the exact vector
  // comparisons.
  std::vector<double> x = std::vector<double>(4, 0.0), grad = std::vector<double>(4, 0.0);

  // Scales (2, 0.5, 1.5) and the user's point (0.3, -0.7, 1.1).
  void SetUp() override {
    O8Test::SetUp();
    // Three variables, one equality and one inequality: the equality is k = 1, the inequality k =
    // 2.
    problem(3, 1, 1);
    O8.problem = &p;
    const double xsc[] = {2.0, 0.5, 1.5}, xu[] = {0.3, -0.7, 1.1};
    for (int32_t i = 1; i <= 3; ++i) {
      O8.XSC[i] = xsc[i - 1];
      // Divides by the scale so that the wrappers arrive at the user's point: -0.7 / 0.5 = -1.4 is
      // stored and scaled back to -0.7.
      x[i] = xu[i - 1] / xsc[i - 1];
    }
  }
  Vec1 X() { return one1(x); }
  Vec1 G() { return one1(grad); }
  // The analytic gradient with respect to the scaled variables.
  static std::vector<double> scaled(void (*d)(Vec1, Vec1)) {
    std::vector<double> xu{0.0, 0.3, -0.7, 1.1}, out(4, 0.0);
    d(one1(xu), one1(out));
    for (int32_t i = 1; i <= 3; ++i) out[i] *= O8.XSC[i];
    return out;
  }
};

TEST_F(ESFTest, UnitGradientNeedsNoEvaluation) {
  // Marks the inequality, k = 2, as one times variable 3.
  O8.UNITGRAD(1, 2) = 1, O8.UNITGRAD(2, 2) = 3, O8.UNITGRAD(3, 2) = 1;
  // Replaces the scale 1.5 from SetUp, so the expected entry is 1 * 2 = 2.
  O8.XSC[3] = 2.0;
  ESGRADG(1, X(), G());
  EXPECT_EQ(grad, (std::vector<double>{0.0, 0.0, 0.0, 2.0}));
  EXPECT_EQ(p.calls_grad + p.calls_g, 0);
  EXPECT_EQ(O8.NCGEVAL[2], 0);
}

TEST_F(ESFTest, AnalyticGradientsComeBackScaled) {
  ESGRADF(X(), G());
  EXPECT_EQ(grad, scaled(SmoothProblem::gradf));
  ESGRADH(1, X(), G());
  EXPECT_EQ(grad, scaled(SmoothProblem::gradh));
  ESGRADG(1, X(), G());
  EXPECT_EQ(grad, scaled(SmoothProblem::gradg));
  double v = 0.0;
  ESF(X(), v);
  // The expected value belongs to the user's point: 0.49 is the square of -0.7, not of the scaled
  // -1.4.
  EXPECT_DOUBLE_EQ(v, std::exp(0.15) + 0.3 * 0.49 + std::sin(1.1));
  EXPECT_EQ(O8.NFEVAL, 1);
  EXPECT_EQ(O8.NGFEVAL, 1);
  EXPECT_EQ(O8.NCGEVAL[1], 1);
  EXPECT_EQ(O8.NCGEVAL[2], 1);
}

// The three schemes against the analytic gradient, with the evaluations
// each one spends (DIFFTYPE 0 takes the sixth-order scheme).
TEST_F(ESFTest, DifferenceSchemesMatchTheAnalyticGradient) {
  struct Case {
    int32_t type;
    double tol;
    int32_t evals;  // value evaluations per gradient of three variables
  };
  // Forward spends one base value plus one per variable, 4 in total; central spends two per
  // variable, 6, and the sixth-order scheme six per variable, 18.
  const Case cases[] = {{1, 1e-5, 1 + 3}, {2, 1e-8, 2 * 3}, {3, 1e-10, 6 * 3}, {0, 1e-10, 6 * 3}};
  O8.ANAL = false;
  for (const Case& c : cases) {
    O8.DIFFTYPE = c.type;
    struct W {
      void (*d)(Vec1, Vec1);
      int which;
    };
    for (W w :
         {W{SmoothProblem::gradf, 0}, W{SmoothProblem::gradh, 1}, W{SmoothProblem::gradg, 2}}) {
      // The counters run on through all cases, so the cost of a single gradient is a difference
      // against these snapshots.
      const int32_t nf = O8.NFEVAL, nh = O8.NCEVAL[1], ng = O8.NCEVAL[2];
      if (w.which == 0) ESGRADF(X(), G());
      if (w.which == 1) ESGRADH(1, X(), G());
      if (w.which == 2) ESGRADG(1, X(), G());
      const std::vector<double> want = scaled(w.d);
      for (int32_t i = 1; i <= 3; ++i)
        EXPECT_NEAR(grad[i], want[i], c.tol * std::max(1.0, std::fabs(want[i])))
            << "type " << c.type << " function " << w.which << " component " << i;
      const int32_t spent = (O8.NFEVAL - nf) + (O8.NCEVAL[1] - nh) + (O8.NCEVAL[2] - ng);
      EXPECT_EQ(spent, c.evals) << c.type;
    }
    // Differencing must not be booked as gradient calls, neither for the objective nor for the
    // restrictions.
    EXPECT_EQ(O8.NGFEVAL, 0);
    EXPECT_EQ(O8.NCGEVAL[1] + O8.NCGEVAL[2], 0);
    // Exact comparison: each moved component has to be put back from its saved value, as
    // subtracting the step again could leave a rounding error.
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(O8.XEVAL[i], O8.XSC[i] * x[i]);
  }
}

TEST_F(ESFTest, StepsOfTheForwardAndCentralSchemes) {
  O8.ANAL = false;
  // Forward at t = -5: the step goes to t - h and the quotient divides by
  // the difference actually stored.
  O8.DIFFTYPE = 1;
  // Unit scales make X and XEVAL the same, so the steps can be checked directly against x.
  for (int32_t i = 1; i <= 3; ++i) O8.XSC[i] = 1.0;
  x[1] = -5.0, x[2] = 0.25, x[3] = 0.5;
  ESGRADF(X(), G());
  // One base evaluation and three moved ones; entry 1 is the one in which the first variable was
  // moved.
  ASSERT_EQ(p.x1_seen.size(), 4u);
  // 5e-9 + 1e-9 = 6e-9, far below the limit 0.01.
  const double h = std::min(0.01, 1e-9 * 5.0 + 1e-9);
  EXPECT_EQ(O8.DIFFSTEP, 0.1 * std::sqrt(1e-16));
  EXPECT_EQ(p.x1_seen[1], -5.0 - h);
  EXPECT_EQ(grad[1], (p.f_seen[1] - p.f_seen[0]) / ((-5.0 - h) - (-5.0)));

  // Central with EPSFCN 1e-16: DIFFSTEP = 0.1 * 1e-16^(1/3); the step is
  // DIFFSTEP at t = 0 and 0.01 at |t| = 1e6.
  O8.DIFFTYPE = 2;
  for (double t : {0.0, 1.0e6}) {
    p.x1_seen.clear();
    x[1] = t;
    ESGRADF(X(), G());
    EXPECT_NEAR(O8.DIFFSTEP, 4.6415888336127786e-7, 1e-20);
    // At 1e6 the formula would give about 0.46, so the limit of 0.01 applies.
    const double hc = t == 0.0 ? O8.DIFFSTEP : 0.01;
    EXPECT_EQ(p.x1_seen[0], t + hc);
    EXPECT_EQ(p.x1_seen[1], t - hc);
  }
}

TEST_F(ESFTest, BlocModeEvaluatesOncePerPointAndCountsLikeTheHooks) {
  // Without bloc mode.
  auto sweep = [&] {
    double v = 0.0;
    ESF(X(), v);
    ESH(1, X(), v);
    ESG(1, X(), v);
    ESGRADF(X(), G());
    ESGRADH(1, X(), G());
    ESGRADG(1, X(), G());
    return std::vector<int32_t>{O8.NFEVAL,    O8.NGFEVAL,    O8.NCEVAL[1],
                                O8.NCEVAL[2], O8.NCGEVAL[1], O8.NCGEVAL[2]};
  };
  // Reference counts from the hooks themselves; the same calls in bloc mode have to reproduce
  // them.
  const std::vector<int32_t> plain = sweep();
  O8.NFEVAL = O8.NGFEVAL = 0;
  O8.NCEVAL.assign(O8.NCEVAL.size(), 0);
  O8.NCGEVAL.assign(O8.NCGEVAL.size(), 0);
  // With bloc mode: values and gradients delivered at once.
  O8.BLOC = true;
  USER_EVAL(X(), 2);
  // The problem's own counter is not reset by EVAL_EXTERN, so it shows real evaluations even where
  // O8's counters do not.
  const int calls = p.calls_f;
  EXPECT_EQ(sweep(), plain);
  // Mode -1 twice at one point: one evaluation.
  O8.BLOCVALID = false;
  USER_EVAL(X(), -1);
  USER_EVAL(X(), -1);
  EXPECT_EQ(p.calls_f, calls + 1);
  // Moves one variable by 0.125 * 0.5 = 0.0625 in user units, which must make the buffer count as
  // outdated.
  x[2] += 0.125;
  USER_EVAL(X(), -1);
  EXPECT_EQ(p.calls_f, calls + 2);
  EXPECT_EQ(O8.BLOCVAL[0], SmoothProblem::f(one1(O8.XEVAL)));
}

// Modes 1 and 2 without analytic gradients difference the bloc values by
// the wrappers' schemes (DIFFTYPE 0 as the sixth-order one) and leave the
// values at the point.
TEST_F(ESFTest, BlocModeDifferencesLikeTheWrappers) {
  O8.ANAL = false;
  for (int32_t type : {1, 2, 3, 0}) {
    for (int32_t mode : {1, 2}) {
      O8.DIFFTYPE = type;
      O8.BLOC = false;
      // Reference gradients from the wrappers outside bloc mode, indexed like the columns of
      // BLOCGRAD: 0 objective, 1 equality, 2 inequality.
      std::vector<double> want[3];
      for (int k = 0; k < 3; ++k) {
        if (k == 0) ESGRADF(X(), G());
        if (k == 1) ESGRADH(1, X(), G());
        if (k == 2) ESGRADG(1, X(), G());
        want[k] = grad;
      }
      O8.BLOC = true;
      O8.BLOCVALID = false;
      // Mode 2 takes the values at the point as given for all but the forward scheme, so they are
      // supplied first; mode 1 fetches them itself.
      if (mode == 2) USER_EVAL(X(), -1);
      USER_EVAL(X(), mode);
      EXPECT_TRUE(O8.BLOCVALID);
      for (int k = 0; k < 3; ++k)
        for (int32_t i = 1; i <= 3; ++i)
          EXPECT_DOUBLE_EQ(O8.XSC[i] * O8.BLOCGRAD(i, k), want[k][i])
              << "type " << type << " mode " << mode << " function " << k;
      // The last differencing point must not remain in the buffer; the values at the unmoved point
      // have to be back.
      EXPECT_EQ(O8.BLOCVAL[0], SmoothProblem::f(one1(O8.XEVAL)));
      EXPECT_EQ(O8.BLOCVAL[2], SmoothProblem::g(one1(O8.XEVAL)));
    }
  }
}

TEST_F(ESFTest, InvalidBlocInformationAndModesStop) {
  O8.BLOC = true;
  O8.BLOCVALID = false;
  struct Case {
    int which;
    const char* text;
  };
  // The texts are compared in full, so their differing spellings are part of the expected result.
  // Entries 0 to 2 are the value wrappers, 3 to 5 the gradient wrappers, and 6 and 7 try the modes
  // 3 and -2 on either side of the accepted range -1 to 2.
  const Case cases[] = {
      {0, "DONLP2: BLOC-CALL, FUNCTION INFO INVALID"},
      {1, "DONLP2: BLOC-CALL WITH FUNCTONINFORMATION INVALID"},
      {2, "DONLP2: BLOC CALL WITH FUNCTION INFO INVALID"},
      {3, "DONLP2: BLOC CALL WITH FUNCTION INFO INVALID"},
      {4, "DONLP2: BLOC CALL WITH FUNCTION INFO INVALID"},
      {5, "DONLP2: BLOC CALL WITH FUNCTION INFO INVALID"},
      {6, "DONLP2: CALL OF USER_EVAL WITH UNDEFINED MODE"},
      {7, "DONLP2: CALL OF USER_EVAL WITH UNDEFINED MODE"},
  };
  for (const Case& c : cases) {
    double v = 0.0;
    try {
      switch (c.which) {
        case 0:
          ESF(X(), v);
          break;
        case 1:
          ESH(1, X(), v);
          break;
        case 2:
          ESG(1, X(), v);
          break;
        case 3:
          ESGRADF(X(), G());
          break;
        case 4:
          ESGRADH(1, X(), G());
          break;
        case 5:
          ESGRADG(1, X(), G());
          break;
        case 6:
          USER_EVAL(X(), 3);
          break;
        case 7:
          USER_EVAL(X(), -2);
          break;
      }
      ADD_FAILURE() << "no stop " << c.which;
    } catch (const rt::Stop& s) {
      EXPECT_EQ(s.status, 1);
      EXPECT_EQ(s.text, c.text);
    }
  }
  // Each stop has to come before the hooks are reached, so the problem must have seen no call at
  // all.
  EXPECT_EQ(p.calls_f + p.calls_g + p.calls_h + p.calls_grad, 0);
}

}  // namespace
}  // namespace pellam
