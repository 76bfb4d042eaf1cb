// Tests of the EM estimation of models with covariates: the quantities of
// its tabulated cycle against the plain per-point formulas, it reaches the
// optimum of the direct method, its start values without a cycle, the
// window lines of its stop tests, the effects it leaves alone, and its
// place in the MML driver.
#include "estimation/em_cov.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "estimation/em.h"
#include "estimation/em1.h"
#include "estimation/em_look_test_support.h"
#include "estimation/end_point/verdict.h"
#include "estimation/gmmlirt.h"
#include "estimation/lbfgsb.h"
#include "estimation/report_test_support.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/likelihood_test_support.h"
#include "model/item_terms.h"
#include "model/pfuncsc.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

class EmCovTest : public LikelihoodTest {
 protected:
  std::vector<double> x, fval = {-5.0, -5.0}, cov;
  int32_t NITER = -1;
  std::vector<std::string> window;

  void SetUp() override {
    LikelihoodTest::SetUp();
    rows.clear();
    cov.clear();
    grid(21, 4.0);
    GRPCOM.SDCD[0] = -1;  // the latent trait standard normal
  }

  // Five 2PL items (b_1, a_1 free) and one item covariate x in {0, 1} whose
  // effect is free on items 1-3 and absent from items 4-5; every pattern of
  // each value of x, the frequency the rounded expectation of 500 persons.
  void item_covariate() {
    layout(2, 1, 5);
    for (int32_t j = 1; j <= 5; ++j) {
      item(j, 12, 2);
      put(j, 3, 0.0);
      put(j, 5, 1.0);
    }
    for (int32_t j = 1; j <= 3; ++j) {
      X.push_back(0.0);
      ITEM_CATEGORY_TABLE.at(j, 3) = int32_t(X.size());
    }
    COVCOM.NICOVT = 1;
    NCOVT = 1;
    const double b[] = {-1.0, -0.3, 0.2, 0.8, 1.5}, a[] = {0.8, 1.2, 1.0, 1.6, 0.7};
    const double beta[] = {0.6, -0.4, 0.8, 0.0, 0.0};
    for (const int32_t xv : {0, 1})
      for (int32_t p = 0; p < 32; ++p) {
        const double L = marginal([&](double t) {
          double l = 1.0;
          for (int32_t j = 0; j < 5; ++j) {
            const double P = 1.0 / (1.0 + std::exp(-a[j] * t - b[j] - beta[j] * xv));
            l *= (p >> j) & 1 ? P : 1.0 - P;
          }
          return l;
        });
        std::vector<int32_t> row;
        for (int32_t j = 0; j < 5; ++j) row.push_back((p >> j) & 1);
        row.push_back(int32_t(std::lround(500.0 * L)) + 1);
        rows.push_back(row);
        cov.push_back(xv);
      }
  }
  // Three graded items of four categories and one group covariate of three
  // levels (variable 5): the effects of levels 1 and 2 free on every item.
  void group_covariate() {
    layout(4, 1, 3);
    for (int32_t j = 1; j <= 3; ++j) {
      item(j, 4, 4);
      put(j, 3, 0.0);
      put(j, 4, 0.0);
      put(j, 5, 0.0);
      put(j, 7, 1.0);
      for (int32_t l = 1; l <= 2; ++l) {
        X.push_back(0.0);
        COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)] =
            int32_t(X.size());
      }
    }
    COVCOM.NGCOVT = 1;
    COVCOM.GCOVT[0] = 3005;
    NCOVT = 1;
    const double a[] = {1.0, 1.5, 0.8};
    const double thr[3][3] = {{-1.0, 0.0, 1.2}, {-0.5, 0.4, 1.0}, {-1.5, -0.2, 0.6}};
    const double delta[3] = {0.5, -0.4, 0.0};
    for (int32_t level = 1; level <= 3; ++level)
      for (int32_t p = 0; p < 64; ++p) {
        const int32_t y[3] = {p % 4, (p / 4) % 4, p / 16};
        const double L = marginal([&](double t) {
          double l = 1.0;
          for (int32_t j = 0; j < 3; ++j) {
            const auto star = [&](int32_t k) {
              return k == 0   ? 1.0
                     : k == 4 ? 0.0
                              : 1.0 / (1.0 + std::exp(-a[j] * t + thr[j][k - 1] -
                                                      delta[level - 1] * (j + 1) / 2.0));
            };
            l *= star(y[j]) - star(y[j] + 1);
          }
          return l;
        });
        rows.push_back({y[0], y[1], y[2], int32_t(std::lround(400.0 * L)) + 1});
        cov.push_back(level);
      }
  }
  // A subject covariate on the item-covariate set: its effect, shared by
  // every item's slope, with values -1, 0, 1 by pattern.
  void add_subject_covariate(std::vector<double>& cv) {
    COVCOM.NSCOVT = 1;
    X.push_back(0.0);
    COVCOM.SCCODE[0] = int32_t(X.size());
    NCOVT = 2;
    const std::size_t n = cv.size();
    for (std::size_t i = 0; i < n; ++i) cv.push_back(double(i % 3) - 1.0);
  }
  void run_em() {
    finish();
    x.assign(X.size(), 0.0);
    testing::internal::CaptureStdout();
    EM(x, fval, NITER, IY, cov);
    window = lines_of(testing::internal::GetCapturedStdout());
  }
  double likelihood(const std::vector<double>& at) {
    double F = 0.0;
    GIRTFCN(PARVAL.NFRCE, at, F, IY, cov);
    return F;
  }
};

// The cycle by covariate classes and node tables against PFUNCSC and PGRADSC
// at every pattern, point and item: the posterior, the likelihood of the
// same pass (GIRTFCN's, bit for bit), every item's M-step objective with its
// derivative by every slot, and the subject M-step's objective and
// derivative. Missing responses leave items out; item 1 is steep (slope 200)
// with an item-covariate effect of -800, so that its node factor overflows
// where the predictor itself is moderate, and its probabilities reach the
// floor and the cap.
TEST_F(EmCovTest, CycleQuantitiesEqualThePlainFormulas) {
  // kOwnTraits: two traits, items 2 and 4 without a slope on the second (the
  // subject term joins only the slopes an item has).
  enum Model { kItemSubject, kGradedGroup, kTwoDims, kDichGroup, kOwnTraits };
  for (const Model model : {kItemSubject, kGradedGroup, kTwoDims, kDichGroup, kOwnTraits}) {
    SetUp();
    if (model == kGradedGroup) {
      group_covariate();
    } else {
      item_covariate();
    }
    if (model == kTwoDims || model == kOwnTraits) {
      FACINF.FACTORS = 2;
      grid(7, 3.0);
      for (int32_t j = 1; j <= 5; ++j)
        if (model == kTwoDims || j % 2 == 1) put(j, 6, 0.3 + 0.2 * j);
    }
    if (model == kItemSubject || model == kTwoDims || model == kOwnTraits)
      add_subject_covariate(cov);
    if (model == kDichGroup) {
      COVCOM.NGCOVT = 1;
      COVCOM.GCOVT[0] = 3007;
      NCOVT = 2;
      for (int32_t j = 1; j <= 2; ++j)
        for (int32_t l = 1; l <= 2; ++l) {
          X.push_back(0.25 * l - 0.4 * j);
          COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)] =
              int32_t(X.size());
        }
      const std::size_t n = cov.size();
      for (std::size_t i = 0; i < n; ++i) cov.push_back(double(i % 4));  // level 0 selects none
    }
    const int32_t NI = DATDES.IVB;
    for (std::size_t p = 0; p < rows.size(); p += 5) rows[p][p % std::size_t(NI)] = 999;
    rows[1].assign(std::size_t(NI), 999);
    rows[1].push_back(3);
    finish();
    // Distinct values everywhere; item 1 steep.
    for (std::size_t k = 0; k < X.size(); ++k) X[k] += 0.1 * double(int32_t(k % 5) - 2);
    if (model != kGradedGroup) {
      X[std::size_t(PATTERN_MATRIX.at(1, 5) - 1)] = 200.0;
      X[std::size_t(ITEM_CATEGORY_TABLE.at(1, 3) - 1)] = -800.0;
    } else {
      X[std::size_t(PATTERN_MATRIX.at(1, 7) - 1)] = 60.0;
    }
    const std::vector<double> x0 = X;

    // The plain formulas, point by point in walk order.
    const int32_t Q = RUNOPT.NQUAD, D = FACINF.FACTORS;
    const int32_t NG = D == 1 ? Q : Q * Q, NP = DATDES.NNN;
    const std::vector<double>& cv = cov;
    const std::size_t NC = std::size_t(NCOVT);
    const std::vector<double> blank(NC, 0.0);
    std::vector<std::vector<double>> crow(std::size_t(NP), blank);
    for (int32_t i = 0; i < NP; ++i)
      for (std::size_t k = 0; k < NC; ++k)
        crow[std::size_t(i)][k] = cv[k * std::size_t(NP) + std::size_t(i)];
    std::vector<std::vector<int32_t>> pts;
    for (int32_t g = 0; g < NG; ++g)
      pts.push_back(D == 1 ? std::vector<int32_t>{g + 1} : std::vector<int32_t>{g % Q + 1, g / Q + 1});
    const auto row_of = [&](int32_t i) -> const std::vector<double>& { return crow[std::size_t(i)]; };
    const auto point = [&](int32_t g) -> const std::vector<int32_t>& { return pts[std::size_t(g)]; };
    const auto resp = [&](int32_t i, int32_t j) {
      return IY[std::size_t(j - 1) * std::size_t(NP) + std::size_t(i)];
    };
    const auto freq = [&](int32_t i) { return double(resp(i, NI + 1)); };
    std::vector<double> W(std::size_t(NP) * std::size_t(NG));
    std::vector<double> WT(std::size_t(NG), 1.0);
    for (int32_t g = 0; g < NG; ++g)
      for (const int32_t k : point(g)) WT[std::size_t(g)] *= QUADGR.QWGT[std::size_t(k - 1)];
    for (int32_t i = 0; i < NP; ++i) {
      double sum = 0.0;
      for (int32_t g = 0; g < NG; ++g) {
        double w = 1.0;
        for (int32_t j = 1; j <= NI; ++j)
          if (resp(i, j) < 998) w *= PFUNCSC(j, x0, resp(i, j), row_of(i), point(g));
        W[std::size_t(i * NG + g)] = w;
        sum += w * WT[std::size_t(g)];
      }
      for (int32_t g = 0; g < NG; ++g) W[std::size_t(i * NG + g)] /= sum;
    }
    const int32_t R = 2 * RUNOPT.MAXCAT + D + 3;
    const int32_t T = R + COVCOM.NICOVT + COVCOM.NSCOVT +
                      (COVCOM.NGCOVT == 1 ? COVCOM.GCOVT[0] / 1000 - 1 : 0);
    // -sum PW ln P over item J (or all items, J = 0) into f, and its
    // derivatives by the slots S into d.
    const auto plain = [&](int32_t J, const std::vector<int32_t>& S, double& f,
                           std::vector<double>& d) {
      f = 0.0;
      d.assign(S.size(), 0.0);
      for (int32_t i = 0; i < NP; ++i)
        for (int32_t g = 0; g < NG; ++g) {
          const double pw = W[std::size_t(i * NG + g)] * WT[std::size_t(g)] * freq(i);
          for (int32_t j = 1; j <= NI; ++j) {
            if ((J != 0 && j != J) || resp(i, j) >= 998) continue;
            const double p = PFUNCSC(j, x0, resp(i, j), row_of(i), point(g));
            f -= std::log(p) * pw;
            if (held_constant(p)) continue;
            for (std::size_t n = 0; n < S.size(); ++n)
              d[n] -= pw * PGRADSC(j, S[n], x0, resp(i, j), row_of(i), point(g)) / p;
          }
        }
    };

    EmCovQuantities q;
    em_cov_quantities(x0, IY, cov, 1, q);
    ASSERT_EQ(q.W.size(), W.size()) << model;
    for (std::size_t k = 0; k < W.size(); ++k) EXPECT_NEAR(q.W[k], W[k], 1e-10 * W[k]) << model;
    EXPECT_TRUE(q.fused) << model;
    EXPECT_EQ(q.F, likelihood(x0)) << model;
    for (int32_t J = 1; J <= NI; ++J) {
      em_cov_quantities(x0, IY, cov, J, q);
      ASSERT_EQ(q.raw.size(), std::size_t(T) + 1) << model;
      std::vector<int32_t> slots;
      for (int32_t s = 1; s <= T; ++s) slots.push_back(s);
      double f = 0.0;
      std::vector<double> d;
      plain(J, slots, f, d);
      for (int32_t s = 1; s <= T; ++s)
        EXPECT_NEAR(q.raw[std::size_t(s)], d[std::size_t(s - 1)],
                    1e-9 * (1.0 + std::fabs(d[std::size_t(s - 1)])))
            << model << " item " << J << " slot " << s;
      EXPECT_NEAR(q.f_item, f, 1e-10 * std::fabs(f)) << model << " item " << J;
    }
    if (COVCOM.NSCOVT > 0) {
      double f = 0.0;
      std::vector<double> d;
      plain(0, {R + COVCOM.NICOVT + 1}, f, d);
      EXPECT_NEAR(q.f_subject, f, 1e-10 * std::fabs(f)) << model;
      EXPECT_NEAR(q.d_subject, d[0], 1e-9 * (1.0 + std::fabs(d[0]))) << model;
      EXPECT_NEAR(q.f_subject_rows, f, 1e-10 * std::fabs(f)) << model;
      EXPECT_NEAR(q.d_subject_rows, d[0], 1e-9 * (1.0 + std::fabs(d[0]))) << model;
    }
    TearDown();
  }
}

TEST_F(EmCovTest, ReachesTheDirectOptimum) {
  for (const int32_t model : {0, 1, 2}) {
    const bool grm = model == 1;
    SetUp();
    grm ? group_covariate() : item_covariate();
    if (model == 2) add_subject_covariate(cov);
    TECOPT.CONVCR = 1.0e-6f;
    TECOPT.ITENOR = 2000;
    run_em();
    ASSERT_GT(NITER, 3) << grm;
    EXPECT_LT(NITER, 2000) << grm;
    EXPECT_EQ(window.back(), " End of Estimation using EM");
    EXPECT_EQ(fval[0], likelihood(x));
    EXPECT_EQ(fval[1], 2.0 * fval[0]);
    // The effects moved away from their start.
    const std::size_t effect = grm ? 4 : model == 2 ? x.size() - 1 : 12;
    EXPECT_GT(std::fabs(x[effect] - 0.5), 0.05) << model;
    std::vector<double> fv(2), direct = x;
    int32_t n = 0;
    TECOPT.ITENOR = 1000;
    testing::internal::CaptureStdout();
    LBFGSB(direct, fv, n, IY, cov);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(fval[1], fv[1], 0.01) << model;
    if (model == 2) {
      EXPECT_NEAR(x.back(), direct.back(), 0.01);
    }
    TearDown();
  }
}

TEST_F(EmCovTest, NoCycleAtIterationLimitZero) {
  group_covariate();
  TECOPT.ITENOR = 0;
  run_em();
  EXPECT_EQ(NITER, 0);
  ASSERT_EQ(window.size(), 1u);
  EXPECT_EQ(window[0], " End of Estimation using EM");
  // Start values 0.5, graded thresholds 0.5 apart, the effects 0.5.
  const std::vector<double> item = {0.5, 1.0, 1.5, 0.5, 0.5, 0.5};
  std::vector<double> start;
  for (int32_t j = 0; j < 3; ++j) start.insert(start.end(), item.begin(), item.end());
  EXPECT_EQ(x, start);
  EXPECT_EQ(fval[0], likelihood(start));
  EXPECT_EQ(fval[1], 2.0 * fval[0]);
}

TEST_F(EmCovTest, WindowLinesOfTheStopTests) {
  struct Case {
    int32_t cmethod;
    const char* label;
  };
  const Case cases[] = {{2, " -2*Marginal Loglikelihood:"},
                        {3, " L2-Norm of MML's Gradient:"},
                        {1, "Maximum Free Parameter Change:"}};
  for (const Case& c : cases) {
    SetUp();
    item_covariate();
    TECOPT.CMETHOD = c.cmethod;
    TECOPT.ITENOR = 2;
    run_em();
    ASSERT_EQ(NITER, 2) << c.cmethod;
    ASSERT_EQ(window.size(), 3u) << c.cmethod;
    for (int32_t n = 1; n <= 2; ++n) {
      const std::string& l = window[std::size_t(n - 1)];
      char head[32];
      std::snprintf(head, sizeof head, "Iteration:%4d", n);
      EXPECT_EQ(l.substr(0, 14), head);
      EXPECT_EQ(l.substr(14, std::strlen(c.label)), c.label);
      EXPECT_EQ(l.size(), 14 + std::strlen(c.label) + 15);
    }
    // The last line's value is that of the returned estimates.
    double want = 0.0;
    if (c.cmethod == 2) want = 2.0 * likelihood(x);
    if (c.cmethod == 3) {
      std::vector<double> G(x.size());
      GIRTGDN(PARVAL.NFRCE, x, G, IY, cov);
      want = em_gradient_norm(G);
    }
    if (c.cmethod != 1) {
      char tail[16];
      std::snprintf(tail, sizeof tail, "%15.3f", want);
      EXPECT_EQ(window[1].substr(14 + std::strlen(c.label)), tail) << c.cmethod;
    }
    EXPECT_EQ(fval[0], likelihood(x));
    TearDown();
  }
}

TEST_F(EmCovTest, AllMissingPatternChangesNoEstimate) {
  // A pattern without any response has the same posterior at every point
  // and enters no item's objective: the estimates and cycles are those
  // without it, its likelihood the sum of the weights.
  item_covariate();
  TECOPT.CONVCR = 1.0e-5f;
  run_em();
  const std::vector<double> without = x;
  const int32_t cycles = NITER;
  const double F_without = fval[0];
  SetUp();
  item_covariate();
  TECOPT.CONVCR = 1.0e-5f;
  rows.push_back({999, 999, 999, 999, 999, 9});
  cov.push_back(1.0);
  run_em();
  EXPECT_EQ(NITER, cycles);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], without[i], 1e-12);
  double sum = 0.0;
  for (int32_t q = 0; q < RUNOPT.NQUAD; ++q) sum += QUADGR.QWGT[std::size_t(q)];
  EXPECT_NEAR(fval[0] - F_without, -9.0 * std::log(sum), 1e-9);
}

TEST_F(EmCovTest, EffectsItDoesNotEstimateKeepTheirStart) {
  // A subject covariate's effect has its own M-step; with two group
  // covariates no group-level effect is re-estimated. The item parameters
  // move, and an item whose slots and effects are all fixed stays as it is.
  for (const bool two_groups : {false, true}) {
    SetUp();
    item_covariate();
    if (two_groups) {
      COVCOM.NGCOVT = 2;
      COVCOM.GCOVT[0] = 2006, COVCOM.GCOVT[1] = 2007;
      X.push_back(0.0);
      COVCOM.GCEFF[0] = int32_t(X.size());  // level 1, item 1
      NCOVT = 3;
      const std::size_t n = cov.size();
      for (std::size_t i = 0; i < n; ++i) cov.push_back(1.0);
      for (std::size_t i = 0; i < n; ++i) cov.push_back(i % 2 ? 1.0 : 2.0);
    } else {
      add_subject_covariate(cov);
    }
    fix(5, 3, -2);
    fix(5, 5, -1);
    PARVAL.FXCE[0] = 0.3;
    TECOPT.ITENOR = 5;
    run_em();
    EXPECT_EQ(NITER, 5);
    EXPECT_EQ(window.size(), 6u);
    if (two_groups) {
      EXPECT_EQ(x.back(), 0.5);
    } else {
      EXPECT_NE(x.back(), 0.5);
    }
    EXPECT_GT(std::fabs(x[0] - 0.5), 0.05);
    EXPECT_EQ(x[8], 0.5);  // item 5's former codes, now unused
    EXPECT_EQ(x[9], 0.5);
    TearDown();
  }
}

TEST_F(EmCovTest, ALookReadsEachIterationAtItsPointAndEndsWhereItSays) {
  // As EM1's and EM_M's: the look from other starts reads -log L at each
  // iteration's point and ends the cycles where it says, the iterations up
  // to there those of a run it never stops; with an item covariate, and a
  // subject covariate too.
  for (const bool subject : {false, true}) {
    SCOPED_TRACE(subject);
    SetUp();
    item_covariate();
    if (subject) add_subject_covariate(cov);
    TECOPT.CMETHOD = 2;
    TECOPT.CONVCR = 1.0e-6f;
    TECOPT.ITENOR = 2000;
    std::vector<double> whole;
    ITERATION_VALUES = &whole;
    run_em();
    ITERATION_VALUES = nullptr;
    const int32_t whole_cycles = NITER;
    ASSERT_GT(whole.size(), 4u);
    EXPECT_EQ(whole.back(), fval[0]);

    ThirdIterationLook look(std::size_t(PARVAL.NFRCE));
    ITERATION_VALUES = &look.values;
    ITERATION_STOP = &look.stop;
    run_em();
    ITERATION_STOP = nullptr;
    ITERATION_VALUES = nullptr;
    EXPECT_LT(NITER, whole_cycles);
    look.expect_ended_at_third(whole, x, fval[0],
                               [&](const std::vector<double>& at) { return likelihood(at); });
    TearDown();
  }
}

// EM with covariates leaves its end point's likelihood for the end-point
// test: the model vector and the F of its last E-step, GIRTFCNALL's there
// to the bit.
TEST_F(EmCovTest, LeavesTheLikelihoodOfItsEndPoint) {
  item_covariate();
  TECOPT.ITENOR = 200;
  finish();
  x.assign(X.size(), 0.0);
  END_POINT_WALK = EndPointWalk{};
  testing::internal::CaptureStdout();
  ASSERT_TRUE(pellam::run_em(x, fval, NITER, IY, cov));
  testing::internal::GetCapturedStdout();
  ASSERT_GT(NITER, 1);
  const std::size_t n = std::size_t(PARVAL.NFRCE);
  EXPECT_EQ(END_POINT_WALK.X, std::vector<double>(x.begin(), x.begin() + std::ptrdiff_t(n)));
  EXPECT_TRUE(END_POINT_WALK.G.empty());
  EXPECT_EQ(END_POINT_WALK.cov, cov.data());
  ProbArray fa;
  double F = 0.0;
  GIRTFCNALL(PARVAL.NFRCE, x, F, IY, cov, fa);
  EXPECT_EQ(END_POINT_WALK.F, F);
  END_POINT_WALK = EndPointWalk{};
}

// An item-covariate model by EM, L-BFGS-B, the unconstrained minimiser and
// sequential quadratic programming: each estimates it and reaches the same
// maximum.
TEST_F(EmCovTest, DriverEstimatesCovariateModelsByEveryMethod) {
  const std::vector<int32_t> indx = {1, 2, 3, 4, 5};
  std::string labels(160, ' ');
  std::vector<double> m2ll;
  for (const int32_t newton : {2, 1, 3, 7}) {
    SetUp();
    rt::open_memory(UNIT_LISTING);
    item_covariate();
    TECOPT.NEWTON = newton;
    TECOPT.ITENOR = 2000;
    TECOPT.CONVCR = 1.0e-7f;
    finish();
    x.assign(X.size(), 0.0);
    std::vector<double> work(4000, 0.0);
    testing::internal::CaptureStdout();
    const bool estimated = GMMLIRT(labels, indx, IY, x, work, {}, fval, cov);
    window = lines_of(testing::internal::GetCapturedStdout());
    ASSERT_GE(window.size(), 1u) << newton;
    EXPECT_TRUE(estimated) << newton;
    EXPECT_EQ(window[0], " General MML Model Check Passed!") << newton;
    EXPECT_EQ(estimate_reports(), 1) << newton;
    EXPECT_NEAR(fval[0], likelihood(x), 1e-9) << newton;
    m2ll.push_back(fval[1]);
    rt::close(UNIT_LISTING);
    TearDown();
  }
  for (std::size_t k = 1; k < m2ll.size(); ++k) EXPECT_NEAR(m2ll[k], m2ll[0], 0.01) << k;
}

}  // namespace
}  // namespace pellam::test
