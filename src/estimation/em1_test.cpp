// Tests of the one-dimensional EM estimation and of its place in the MML
// driver: EM reaches the optimum of the direct method, the start values and
// the stop tests, missing responses, fixed items, the EM check.
#include "estimation/em1.h"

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
#include "estimation/em_look_test_support.h"
#include "estimation/em_m.h"
#include "estimation/em_population.h"
#include "estimation/em_q.h"
#include "estimation/end_point/verdict.h"
#include "estimation/gmmlirt.h"
#include "estimation/lbfgsb.h"
#include "estimation/report_test_support.h"
#include "likelihood/girtfcn.h"
#include "likelihood/likelihood_test_support.h"
#include "likelihood/makefarray.h"
#include "likelihood/pattern_walk.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

class Em1Test : public LikelihoodTest {
 protected:
  std::vector<double> x, fval = {-5.0, -5.0};
  int32_t NITER = -1;

  void SetUp() override {
    LikelihoodTest::SetUp();
    rows.clear();
    rt::open_memory(UNIT_LISTING);
    grid(21, 4.0);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    LikelihoodTest::TearDown();
  }

  // Five 2PL items (slots b_1 and a_1 free); every one of the 32 patterns,
  // its frequency the rounded expectation of 1000 persons under a 2PL model
  // with normal trait.
  void two_pl() {
    layout(2, 1, 5);
    const double b[] = {-1.0, -0.3, 0.2, 0.8, 1.5}, a[] = {0.8, 1.2, 1.0, 1.6, 0.7};
    for (int32_t j = 1; j <= 5; ++j) {
      item(j, 12, 2);
      put(j, 3, 0.0);
      put(j, 5, 1.0);
    }
    for (int32_t p = 0; p < 32; ++p) {
      std::vector<int32_t> row;
      const double L = marginal([&](double t) {
        double l = 1.0;
        for (int32_t j = 0; j < 5; ++j) {
          const double P = 1.0 / (1.0 + std::exp(-a[j] * t - b[j]));
          l *= (p >> j) & 1 ? P : 1.0 - P;
        }
        return l;
      });
      for (int32_t j = 0; j < 5; ++j) row.push_back((p >> j) & 1);
      row.push_back(int32_t(std::lround(1000.0 * L)) + 1);
      rows.push_back(row);
    }
  }
  // two_pl() on two traits: items 1-3 on the first, 4-5 on the second.
  void two_pl_on_two_traits() {
    two_pl();
    FACINF.FACTORS = 2;
    for (int32_t j = 4; j <= 5; ++j) {
      PATTERN_MATRIX.at(j, 6) = PATTERN_MATRIX.at(j, 5);
      PATTERN_MATRIX.at(j, 5) = 0;
    }
  }
  // Three graded items of four categories (thresholds in slots 3..5, slope
  // in slot 7); 64 patterns with frequencies of a graded model.
  void graded_items() {
    layout(4, 1, 3);
    for (int32_t j = 1; j <= 3; ++j) {
      item(j, 4, 4);
      put(j, 3, 0.0);
      put(j, 4, 0.0);
      put(j, 5, 0.0);
      put(j, 7, 1.0);
    }
    const double a[] = {1.0, 1.5, 0.8};
    const double thr[3][3] = {{-1.0, 0.0, 1.2}, {-0.5, 0.4, 1.0}, {-1.5, -0.2, 0.6}};
    for (int32_t p = 0; p < 64; ++p) {
      const int32_t y[3] = {p % 4, (p / 4) % 4, p / 16};
      const double L = marginal([&](double t) {
        double l = 1.0;
        for (int32_t j = 0; j < 3; ++j) {
          const auto star = [&](int32_t k) {
            return k == 0 ? 1.0 : k == 4 ? 0.0 : 1.0 / (1.0 + std::exp(-a[j] * t + thr[j][k - 1]));
          };
          l *= star(y[j]) - star(y[j] + 1);
        }
        return l;
      });
      rows.push_back({y[0], y[1], y[2], int32_t(std::lround(800.0 * L)) + 1});
    }
  }
  void run_em1() {
    finish();
    x.assign(X.size(), 0.0);
    testing::internal::CaptureStdout();
    EM1(x, fval, NITER, IY, {});
    window = lines_of(testing::internal::GetCapturedStdout());
  }
  std::vector<std::string> window;
};

// -2 log L of the direct L-BFGS-B estimation on the same data.
double direct_minimum(std::vector<double> x, const std::vector<int32_t>& IY) {
  std::vector<double> fv(2);
  int32_t n = 0;
  TECOPT.ITENOR = 1000;
  testing::internal::CaptureStdout();
  LBFGSB(x, fv, n, IY, {});
  testing::internal::GetCapturedStdout();
  return fv[1];
}

TEST_F(Em1Test, ReachesTheDirectOptimum) {
  for (const bool grm : {false, true}) {
    SetUp();
    grm ? graded_items() : two_pl();
    TECOPT.CONVCR = 1.0e-6f;
    TECOPT.ITENOR = 2000;
    run_em1();
    ASSERT_GT(NITER, 3) << grm;
    EXPECT_LT(NITER, 2000) << grm;
    EXPECT_EQ(fval[1], 2.0 * fval[0]);
    const double direct = direct_minimum(x, IY);
    EXPECT_NEAR(fval[1], direct, 0.01) << grm;
    // FVAL is the likelihood of the returned estimates.
    double F = 0.0;
    GIRTFCN1(PARVAL.NFRCE, x, F, IY);
    EXPECT_EQ(F, fval[0]);
    if (grm)  // thresholds stay ordered
      for (int32_t j = 0; j < 3; ++j) {
        EXPECT_GT(x[std::size_t(4 * j + 1)], x[std::size_t(4 * j)]);
        EXPECT_GT(x[std::size_t(4 * j + 2)], x[std::size_t(4 * j + 1)]);
      }
    EXPECT_EQ(window.back(), " End of Estimation using EM");
    TearDown();
  }
}

TEST_F(Em1Test, NoCycleAtIterationLimitZero) {
  graded_items();
  TECOPT.ITENOR = 0;
  CTLCOM.print_level = 2;
  run_em1();
  EXPECT_EQ(NITER, 0);
  ASSERT_EQ(window.size(), 1u);
  EXPECT_EQ(window[0], " End of Estimation using EM");
  // Start values 0.5, graded thresholds 0.5 apart.
  const std::vector<double> start = {0.5, 1.0, 1.5, 0.5, 0.5, 1.0, 1.5, 0.5, 0.5, 1.0, 1.5, 0.5};
  EXPECT_EQ(x, start);
  double F = 0.0;
  GIRTFCN1(PARVAL.NFRCE, x, F, IY);
  EXPECT_EQ(fval[0], F);
  EXPECT_EQ(fval[1], 2.0 * F);
  char want[64];
  std::snprintf(want, sizeof want, " EM1 DLOG LIKELI = %15.5f\n", 2.0 * F);
  EXPECT_NE(rt::contents(UNIT_LISTING).find(want), std::string::npos);
}

TEST_F(Em1Test, ConvergenceMethods) {
  struct Case {
    int32_t cmethod;
    float convcr;
    const char* label;
  };
  const Case cases[] = {
      {2, 0.0f, " -2*Marginal Loglikelihood:"},  // CONVCR 0: tolerance 0.001
      {3, 0.05f, " L2-Norm of MML's Gradient:"},    {1, 0.01f, "Maximum Free Parameter Change:"},
      {0, 0.01f, "Maximum Free Parameter Change:"}, {4, 0.01f, "Maximum Free Parameter Change:"},
  };
  for (const Case& c : cases) {
    SetUp();
    two_pl();
    TECOPT.CMETHOD = c.cmethod;
    TECOPT.CONVCR = c.convcr;
    TECOPT.ITENOR = 3000;
    run_em1();
    ASSERT_LT(NITER, 3000) << c.cmethod;
    ASSERT_EQ(window.size(), std::size_t(NITER) + 1) << c.cmethod;
    const double tol = c.convcr > 0 ? double(c.convcr) : double(0.001f);
    double last = 0.0, before = 0.0;
    for (int32_t n = 1; n <= NITER; ++n) {
      const std::string& l = window[std::size_t(n - 1)];
      char head[32];
      std::snprintf(head, sizeof head, "Iteration:%4d", n);
      ASSERT_EQ(l.substr(0, 14), head);
      ASSERT_EQ(l.substr(14, std::strlen(c.label)), c.label);
      ASSERT_EQ(l.size(), 14 + std::strlen(c.label) + 15);
      before = last;
      last = std::stod(l.substr(14 + std::strlen(c.label)));
    }
    if (c.cmethod == 2) {
      // Stops on the change of F (half the change of the printed -2 log L).
      EXPECT_LE(std::fabs(last - before) / 2.0, tol + 1e-3);
      EXPECT_EQ(last, std::round(fval[1] * 1000.0) / 1000.0);
    } else {
      EXPECT_LE(last, tol + 5e-4) << c.cmethod;
    }
    TearDown();
  }
}

TEST_F(Em1Test, FirstChangeIsMeasuredFromTheVectorPassedIn) {
  two_pl();
  TECOPT.CMETHOD = 1;
  TECOPT.ITENOR = 1;
  finish();
  x.assign(X.size(), 40.0);
  testing::internal::CaptureStdout();
  EM1(x, fval, NITER, IY, {});
  const auto w = lines_of(testing::internal::GetCapturedStdout());
  ASSERT_EQ(w.size(), 2u);
  // Every estimate is far below 40: the change printed is about 40 minus
  // the smallest estimate.
  double smallest = 1e9;
  for (const double v : x) smallest = std::min(smallest, v);
  EXPECT_NEAR(std::stod(w[0].substr(44)), 40.0 - smallest, 1e-3);
}

TEST_F(Em1Test, MissingPatternAndFixedItemChangeNothing) {
  // A pattern without any response has the same posterior everywhere and
  // adds to no count: the estimates are those without it. Item 5 fixed
  // entirely is left as it is and adds no output.
  two_pl();
  fix(5, 3, 0);
  fix(5, 5, -1);
  X.resize(8);
  TECOPT.CONVCR = 1.0e-5f;
  run_em1();
  const std::vector<double> without = x;
  const int32_t cycles = NITER;
  const std::size_t lines = window.size();
  SetUp();
  two_pl();
  fix(5, 3, 0);
  fix(5, 5, -1);
  X.resize(8);
  TECOPT.CONVCR = 1.0e-5f;
  rows.push_back({999, 999, 999, 999, 999, 17});
  const double F_without = fval[0];
  run_em1();
  EXPECT_EQ(NITER, cycles);
  EXPECT_EQ(window.size(), lines);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], without[i], 1e-12);
  // Its likelihood is the sum of the weights, counted 17 times.
  double sum = 0.0;
  for (int32_t q = 0; q < RUNOPT.NQUAD; ++q) sum += QUADGR.QWGT[std::size_t(q)];
  EXPECT_NEAR(fval[0] - F_without, -17.0 * std::log(sum), 1e-9);
  // The item without free slots keeps its fixed values, and its M-step
  // writes nothing: the window has the cycle lines and the closing line
  // only, the listing nothing.
  EXPECT_EQ(window.size(), std::size_t(NITER) + 1);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
  EXPECT_EQ(PATTERN_MATRIX.at(5, 3), 0);
  EXPECT_EQ(PATTERN_MATRIX.at(5, 5), -1);
}

TEST_F(Em1Test, GridBeyondFiftyNodes) {
  // The probability table holds the run's nodes: 61 of them here. The
  // likelihood reported is that of the returned estimates on all 61.
  grid(61, 5.0);
  two_pl();
  TECOPT.ITENOR = 3;
  run_em1();
  EXPECT_EQ(NITER, 3);
  double F = 0.0;
  GIRTFCN1(PARVAL.NFRCE, x, F, IY);
  EXPECT_TRUE(std::isfinite(F));
  EXPECT_EQ(fval[0], F);
}

TEST_F(Em1Test, ProductGridNoCycleAtIterationLimitZero) {
  // Two independent dimensions, no cycle: the start values and F there on
  // the product grid; only the closing line.
  grid(11, 4.0);
  two_pl_on_two_traits();
  TECOPT.ITENOR = 0;
  finish();
  x.assign(X.size(), 0.0);
  testing::internal::CaptureStdout();
  EM_M(x, fval, NITER, IY, {});
  window = lines_of(testing::internal::GetCapturedStdout());
  EXPECT_EQ(NITER, 0);
  ASSERT_EQ(window.size(), 1u);
  EXPECT_EQ(window[0], " End of Estimation using EM");
  EXPECT_EQ(x, std::vector<double>(x.size(), 0.5));
  ProbArray fa, ga;
  size_arrays(fa, ga);
  MAKEFARRAY(PARVAL.NFRCE, x, IY, fa);
  double F = 0.0;
  GIRTFCN_M(PARVAL.NFRCE, x, F, IY, fa);
  EXPECT_EQ(fval[0], F);
  EXPECT_EQ(fval[1], 2.0 * F);
}

// EM leaves its end point's likelihood for the end-point test (which then
// does not walk it again): the model vector and the F of its last E-step,
// GIRTFCNALL's at that point to the bit, on one dimension (EM1) and on
// two (EM_M).
TEST_F(Em1Test, LeavesTheLikelihoodOfItsEndPoint) {
  for (const int32_t dims : {1, 2}) {
    SCOPED_TRACE(dims);
    SetUp();
    grid(11, 4.0);
    if (dims == 2)
      two_pl_on_two_traits();
    else
      two_pl();
    TECOPT.ITENOR = 200;
    finish();
    x.assign(X.size(), 0.0);
    END_POINT_WALK = EndPointWalk{};
    testing::internal::CaptureStdout();
    ASSERT_TRUE(run_em(x, fval, NITER, IY, {}));
    testing::internal::GetCapturedStdout();
    ASSERT_GT(NITER, 1);
    const std::size_t n = std::size_t(PARVAL.NFRCE);
    EXPECT_EQ(END_POINT_WALK.X, std::vector<double>(x.begin(), x.begin() + std::ptrdiff_t(n)));
    EXPECT_TRUE(END_POINT_WALK.G.empty());
    EXPECT_EQ(END_POINT_WALK.iy, IY.data());
    ProbArray fa, ga;
    size_arrays(fa, ga);
    MAKEFARRAY(PARVAL.NFRCE, x, IY, fa);
    double F = 0.0;
    GIRTFCNALL(PARVAL.NFRCE, x, F, IY, {}, fa);
    EXPECT_EQ(END_POINT_WALK.F, F);
    EXPECT_EQ(fval[0], F);
    END_POINT_WALK = EndPointWalk{};
  }
}

TEST_F(Em1Test, IndependentDimensionsReachTheDirectOptimum) {
  // Items 1-3 on the first dimension, 4-5 on the second.
  grid(11, 4.0);
  two_pl_on_two_traits();
  TECOPT.CONVCR = 1.0e-6f;
  TECOPT.ITENOR = 2000;
  finish();
  x.assign(X.size(), 0.0);
  testing::internal::CaptureStdout();
  EM_M(x, fval, NITER, IY, {});
  window = lines_of(testing::internal::GetCapturedStdout());
  ASSERT_GT(NITER, 3);
  EXPECT_LT(NITER, 2000);
  EXPECT_EQ(window.back(), " End of Estimation using EM");
  EXPECT_NEAR(fval[1], direct_minimum(x, IY), 0.01);
}

TEST_F(Em1Test, ALookReadsEachIterationAtItsPointAndEndsWhereItSays) {
  // A look from other starts (ITERATION_VALUES, ITERATION_STOP) reads
  // -log L after each iteration of the stop test by the likelihood (on
  // two traits after each cycle), the
  // likelihood at the point it is handed, and ends the cycles where it
  // says, at that point and value; the iterations up to there are those of
  // a run it never stops. On one dimension (EM1) and two (EM_M).
  for (const int32_t dims : {1, 2}) {
    SCOPED_TRACE(dims);
    SetUp();
    if (dims == 2) {
      grid(11, 4.0);
      two_pl_on_two_traits();
    } else {
      two_pl();
    }
    TECOPT.CMETHOD = 2;
    TECOPT.CONVCR = 1.0e-6f;
    TECOPT.ITENOR = 2000;
    finish();
    const auto run = [&](const IterationStop* stop, std::vector<double>& values) {
      x.assign(X.size(), 0.0);
      ITERATION_VALUES = &values;
      ITERATION_STOP = stop;
      testing::internal::CaptureStdout();
      if (dims == 1)
        EM1(x, fval, NITER, IY, {});
      else
        EM_M(x, fval, NITER, IY, {});
      testing::internal::GetCapturedStdout();
      ITERATION_STOP = nullptr;
      ITERATION_VALUES = nullptr;
    };
    const auto F_at = [&](std::vector<double> at) {
      double F = 0.0;
      if (dims == 1) {
        GIRTFCN1(PARVAL.NFRCE, at, F, IY);
      } else {
        ProbArray fa, ga;
        size_arrays(fa, ga);
        MAKEFARRAY(PARVAL.NFRCE, at, IY, fa);
        GIRTFCN_M(PARVAL.NFRCE, at, F, IY, fa);
      }
      return F;
    };
    std::vector<double> whole;
    run(nullptr, whole);
    const int32_t whole_cycles = NITER;
    ASSERT_GT(whole.size(), 4u);
    // On two traits every cycle hands its value over, an extrapolated
    // iteration's first cycle too.
    if (dims == 2) {
      EXPECT_EQ(whole.size(), std::size_t(whole_cycles));
    }
    EXPECT_EQ(whole.back(), fval[0]);

    ThirdIterationLook look(std::size_t(PARVAL.NFRCE));
    run(&look.stop, look.values);
    EXPECT_LT(NITER, whole_cycles);
    EXPECT_EQ(fval[1], 2.0 * fval[0]);
    look.expect_ended_at_third(whole, x, fval[0], F_at);
    TearDown();
  }
}

TEST_F(Em1Test, RefusedVariantsRunNoCycle) {
  struct Case {
    const char* line;
    void (*set)();
  };
  const Case cases[] = {
      {" EM_M estimation: a Ramsay curve needs a single latent dimension!",
       [] { FACINF.FACTORS = 2, MLRCOM.BSP = 3; }},
      {" EM_M estimation: latent correlations must be all free when any is estimated!",
       [] {
         FACINF.FACTORS = 3, FACINF.VARFORM = 1;
         PATTERN_MATRIX.RPATMX[1] = 11;  // (2,1) free, (3,1) and (3,2) fixed
       }},
      {" EM_M estimation: the latent correlation matrix is not positive definite!",
       [] {
         FACINF.FACTORS = 2, FACINF.VARFORM = 2;
         PATTERN_MATRIX.RPATMX[0] = PATTERN_MATRIX.RPATMX[2] = -1;
         PATTERN_MATRIX.RPATMX[1] = -2;  // fixed at 1.3
         PARVAL.FXCE[0] = 1.3;
       }},
      {" EMQ estimation (adaptive quadrature) is not available in this version!",
       [] { NCOVT = 1, TECOPT.ADAPTIVE = 1; }},
      {" Correlated or Ramsay Curve Model doesn't support covariates!",
       [] { NCOVT = 1, FACINF.VARFORM = 2; }},
  };
  for (const Case& c : cases) {
    SetUp();
    two_pl();
    finish();
    c.set();
    x.assign(X.size(), 7.0);
    fval = {-5.0, -5.0};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(run_em(x, fval, NITER, IY, {})) << c.line;
    const auto w = lines_of(testing::internal::GetCapturedStdout());
    ASSERT_EQ(w.size(), 1u) << c.line;
    EXPECT_EQ(w[0], c.line);
    EXPECT_EQ(fval[0], -5.0);
    EXPECT_EQ(x, std::vector<double>(x.size(), 7.0));
    TearDown();
  }
}

TEST_F(Em1Test, PatternUnlikelyEverywhereKeepsItsPosterior) {
  // 110 fixed items whose wrong answer has probability 0.001 at every node,
  // and one free item. A pattern wrong on all 110 has a likelihood below
  // the smallest double at every node; its posterior is that of the free
  // item alone, as when the 110 answers are missing.
  std::vector<double> with_fixed;
  for (const int32_t fixed_answer : {0, 999}) {
    SetUp();
    layout(2, 1, 111);
    PARVAL.FXCE[0] = -20.0;  // b_1: a right answer has probability 1
    for (int32_t j = 1; j <= 111; ++j) item(j, 12, 2);
    for (int32_t j = 1; j <= 110; ++j) fix(j, 3, -2), fix(j, 5, 0);
    put(111, 3, 0.0);
    put(111, 5, 1.0);
    const int32_t counts[3][2] = {{1, 30}, {1, 50}, {0, 20}};  // {item 111, frequency}
    for (const auto& c : counts) {
      std::vector<int32_t> row(110, 1);
      row.push_back(c[0]);
      row.push_back(c[1]);
      rows.push_back(row);
    }
    std::vector<int32_t> row(110, fixed_answer);
    row.push_back(0);
    row.push_back(15);
    rows.push_back(row);
    TECOPT.CONVCR = 1.0e-7f;
    run_em1();
    ASSERT_GT(NITER, 1);
    for (const double v : x) ASSERT_TRUE(std::isfinite(v));
    if (fixed_answer == 0) {
      with_fixed = x;
    } else {
      EXPECT_NEAR(x[0], with_fixed[0], 1e-9);
      EXPECT_NEAR(x[1], with_fixed[1], 1e-9);
    }
    TearDown();
  }
}

TEST_F(Em1Test, StopTestLikelihoodIsTheLikelihoodAtTheResult) {
  // The stop test's F is GIRTFCN1's at the returned X, bit for bit, with one
  // diagnosis line per cycle: also with an item not in use, missing
  // responses, a response past an item's categories and a row whose every
  // term underflows (110 fixed items answered wrong at probability 0.001).
  for (const int32_t cycles : {1, 2, 5}) {
    SCOPED_TRACE(cycles);
    SetUp();
    layout(3, 1, 114);
    PARVAL.FXCE[0] = -20.0;
    for (int32_t j = 1; j <= 114; ++j) item(j, 12, 2);
    for (int32_t j = 1; j <= 110; ++j) fix(j, 3, -2), fix(j, 6, 0);
    item(112, 4, 3);
    put(112, 3, 0.0);
    put(112, 4, 0.0);
    put(112, 6, 1.0);
    for (const int32_t j : {111, 113, 114}) {
      put(j, 3, 0.0);
      put(j, 6, 1.0);
    }
    const int32_t tail[][5] = {{1, 2, 0, 1, 30}, {0, 1, 2, 0, 25}, {999, 0, 1, 1, 20},
                               {1, 999, 0, 999, 15}, {0, 0, 1, 0, 10}};
    for (int32_t r = 0; r < 6; ++r) {
      std::vector<int32_t> row(110, r == 5 ? 0 : 1);
      const int32_t* t = tail[std::min(r, 4)];
      row.insert(row.end(), t, t + 5);
      rows.push_back(row);
    }
    finish();
    PARMAP.IUSE[113] = 0;
    TECOPT.CMETHOD = 2;
    TECOPT.CONVCR = 1.0e-9f;
    TECOPT.ITENOR = cycles;
    CTLCOM.print_level = 2;
    x.assign(X.size(), 0.0);
    testing::internal::CaptureStdout();
    EM1(x, fval, NITER, IY, {});
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(NITER, cycles);
    const std::string listing = rt::contents(UNIT_LISTING);
    int32_t lines = 0;
    for (std::size_t at = listing.find("<GIRTFCN1>"); at != std::string::npos;
         at = listing.find("<GIRTFCN1>", at + 1))
      ++lines;
    EXPECT_EQ(lines, cycles);
    CTLCOM.print_level = 0;
    double F = 0.0;
    GIRTFCN1(PARVAL.NFRCE, x, F, IY);
    EXPECT_TRUE(std::isfinite(F));
    EXPECT_EQ(fval[0], F);
    TearDown();
  }
}

TEST_F(Em1Test, ProductGridStopTestLikelihoodIsTheLikelihoodAtTheResult) {
  // EM over two independent dimensions: the stop test's F is GIRTFCN_M's
  // over farray at the returned X, bit for bit, with one diagnosis line per
  // cycle: also with an item not in use, missing responses, a response past
  // an item's categories, a row whose every term underflows (110 fixed
  // items answered at a probability below the floor 0.001) and a row with
  // three such answers. The same with the change of the parameters as the
  // stop test: the extrapolated cycles take F with every E-step there too
  // (the plain ones computed it once, at the end).
  for (const int32_t method : {2, 1})
    for (const int32_t cycles : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << method << " " << cycles);
      SetUp();
      grid(7, 4.0);
      layout(3, 2, 114);
      PARVAL.FXCE[0] = -20.0;
      for (int32_t j = 1; j <= 114; ++j) item(j, 12, 2);
      for (int32_t j = 1; j <= 110; ++j) fix(j, 3, -2), fix(j, 6, 0);
      item(112, 4, 3);
      put(112, 3, 0.0);
      put(112, 4, 0.0);
      put(112, 6, 1.0);
      put(111, 3, 0.0);
      put(111, 6, 1.0);
      for (const int32_t j : {113, 114}) {
        put(j, 3, 0.0);
        put(j, 7, 1.0);
      }
      const int32_t tail[][5] = {{1, 2, 0, 1, 30}, {0, 1, 2, 0, 25}, {999, 0, 1, 1, 20},
                                 {1, 999, 0, 999, 15}, {0, 0, 1, 0, 10}};
      for (int32_t r = 0; r < 7; ++r) {
        // Row 6 (the last) meets the floor in three items only.
        std::vector<int32_t> row(110, r == 5 || r == 6 ? 0 : 1);
        if (r == 6) std::fill(row.begin(), row.begin() + 3, 1);
        const int32_t* t = tail[std::min(r, 4)];
        row.insert(row.end(), t, t + 5);
        rows.push_back(row);
      }
      finish();
      PARMAP.IUSE[113] = 0;
      TECOPT.CMETHOD = method;
      TECOPT.CONVCR = 1.0e-9f;
      TECOPT.ITENOR = cycles;
      CTLCOM.print_level = 2;
      x.assign(X.size(), 0.0);
      testing::internal::CaptureStdout();
      EM_M(x, fval, NITER, IY, {});
      testing::internal::GetCapturedStdout();
      ASSERT_EQ(NITER, cycles);
      const std::string listing = rt::contents(UNIT_LISTING);
      int32_t lines = 0;
      for (std::size_t at = listing.find(" 1 log likelihood="); at != std::string::npos;
           at = listing.find(" 1 log likelihood=", at + 1))
        ++lines;
      EXPECT_EQ(lines, cycles);
      CTLCOM.print_level = 0;
      ProbArray fa, ga;
      size_arrays(fa, ga);
      MAKEFARRAY(PARVAL.NFRCE, x, IY, fa);
      double F = 0.0;
      GIRTFCN_M(PARVAL.NFRCE, x, F, IY, fa);
      EXPECT_TRUE(std::isfinite(F));
      EXPECT_EQ(fval[0], F);
      TearDown();
    }
}

TEST_F(Em1Test, CorrelationsFromTheFactorEntries) {
  // Three dimensions, factor entries a, b, c at positions 1, 2, 3 and the
  // correlation codes 5, 6, 7.
  FACINF.FACTORS = 3;
  FACINF.VARFORM = 1;
  PATTERN_MATRIX.RPATMX[1] = 5;  // (2,1)
  PATTERN_MATRIX.RPATMX[3] = 6;  // (3,1)
  PATTERN_MATRIX.RPATMX[4] = 7;  // (3,2)
  std::vector<int32_t> FMAP(9, 0);
  FMAP[1] = 1;  // (2,1)
  FMAP[2] = 2;  // (3,1)
  FMAP[5] = 3;  // (3,2)
  const double a = 0.3, b = -0.6, c = 1.1;
  std::vector<double> out(7, 9.0);
  EMCORRXTOXD(std::vector<double>{a, b, c}, out, FMAP);
  EXPECT_NEAR(out[4], a / std::sqrt(1 + a * a), 1e-15);
  EXPECT_NEAR(out[5], b / std::sqrt(1 + b * b + c * c), 1e-15);
  EXPECT_NEAR(out[6], (c + a * b) / std::sqrt((1 + a * a) * (1 + b * b + c * c)), 1e-15);
  EXPECT_EQ(out[0], 9.0);
  FACINF.VARFORM = 0;  // independent dimensions: nothing to set
  std::vector<double> Y(7, 9.0);
  EMCORRXTOXD(std::vector<double>{a, b, c}, Y, FMAP);
  EXPECT_EQ(Y, std::vector<double>(7, 9.0));
}

// Adaptive quadrature: the cycles stop on the change of F, and the estimates
// come near the direct optimum (the moved grid is a device of the cycle, the
// check and FVAL use the fixed grid).
TEST_F(Em1Test, AdaptiveQuadratureNearsTheDirectOptimum) {
  for (const bool grm : {false, true}) {
    SetUp();
    grm ? graded_items() : two_pl();
    GRPCOM.SDCD[0] = -1;  // the latent trait standard normal
    TECOPT.ITENOR = 500;
    finish();
    x.assign(X.size(), 0.0);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(EMQ(x, fval, NITER, IY, {}));
    window = lines_of(testing::internal::GetCapturedStdout());
    ASSERT_GT(NITER, 2) << grm;
    EXPECT_LT(NITER, 500) << grm;
    ASSERT_EQ(window.size(), std::size_t(NITER) + 1) << grm;
    EXPECT_EQ(window.back(), " End of Estimation using EM");
    double F = 0.0;
    GIRTFCN(PARVAL.NFRCE, x, F, IY, {});
    EXPECT_EQ(fval[0], F);
    EXPECT_EQ(fval[1], 2.0 * F);
    char want[64];
    std::snprintf(want, sizeof want, "Iteration:%4d -2*Marginal Loglikelihood:%15.3f", NITER,
                  2.0 * F);
    EXPECT_EQ(window[window.size() - 2], want) << grm;
    // The last two checks differ by at most 0.001 in F.
    double before = 0.0;
    ASSERT_EQ(std::sscanf(window[window.size() - 3].c_str() + 42, "%lf", &before), 1)
        << window[window.size() - 3];
    EXPECT_LE(std::fabs(before - 2.0 * F), 0.0031) << grm;
    EXPECT_NEAR(fval[1], direct_minimum(x, IY), 0.05) << grm;
    TearDown();
  }
}

TEST_F(Em1Test, AdaptiveQuadratureWithoutCycleOrWithSingularCovariance) {
  // ITENOR = 0: no cycle, F at the start values.
  graded_items();
  GRPCOM.SDCD[0] = -1;
  TECOPT.ITENOR = 0;
  finish();
  x.assign(X.size(), 0.0);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(EMQ(x, fval, NITER, IY, {}));
  auto w = lines_of(testing::internal::GetCapturedStdout());
  EXPECT_EQ(NITER, 0);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], " End of Estimation using EM");
  const std::vector<double> start = {0.5, 1.0, 1.5, 0.5, 0.5, 1.0, 1.5, 0.5, 0.5, 1.0, 1.5, 0.5};
  EXPECT_EQ(x, start);
  double F = 0.0;
  GIRTFCN(PARVAL.NFRCE, x, F, IY, {});
  EXPECT_EQ(fval[0], F);
  // One node: the posterior covariance is 0 and cannot move the grid.
  TECOPT.ITENOR = 10;
  grid(1, 0.0);
  QUADGR.QNODE[0] = 0.0, QUADGR.QWGT[0] = 1.0;
  x.assign(X.size(), 7.0);
  fval = {-5.0, -5.0};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(EMQ(x, fval, NITER, IY, {}));
  w = lines_of(testing::internal::GetCapturedStdout());
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], " EMQ estimation: the latent covariance matrix is not positive definite!");
  EXPECT_EQ(x, std::vector<double>(x.size(), 7.0));
  EXPECT_EQ(fval[0], -5.0);
  EXPECT_EQ(NITER, 0);
}

class EmDriverTest : public Em1Test {
 protected:
  std::vector<double> work = std::vector<double>(1000, 0.0);
  std::vector<int32_t> indx = {1, 2, 3, 4, 5};
  std::string labels = std::string(160, ' ');
  void SetUp() override {
    Em1Test::SetUp();
    TECOPT.NEWTON = 2;
  }
  void run_driver() {
    finish();
    x.assign(X.size(), 0.0);
    testing::internal::CaptureStdout();
    GMMLIRT(labels, indx, IY, x, work, {}, fval, {});
    window = lines_of(testing::internal::GetCapturedStdout());
  }
};

TEST_F(EmDriverTest, RunsEm1AndTheClosingSteps) {
  two_pl();
  CTLCOM.print_level = 2;
  run_driver();
  ASSERT_GE(window.size(), 4u);
  EXPECT_EQ(window[0], " General MML Model Check Passed!");
  EXPECT_EQ(window[1], " General EM Method Check Passed!");
  EXPECT_EQ(window.back(), " End of Estimation using EM");
  EXPECT_EQ(estimate_reports(), 1);
  EXPECT_EQ(reported_niter(), int32_t(window.size()) - 3);
  char want[64];
  std::snprintf(want, sizeof want, " em log likelihood=%14.4f\n", fval[1]);
  EXPECT_NE(rt::contents(UNIT_LISTING).find(want), std::string::npos);
}

TEST_F(EmDriverTest, RefusesBeforeAnyCycle) {
  struct Case {
    const char* line;
    const char* last;
    void (*set)();
  };
  const Case cases[] = {
      {" EM ESTIMATES NO PARAMETERS SHARED BY ITEMS (1PL, RATING SCALE, EQUAL PARAMETERS): USE "
       "OPT=1, 3 OR 7",
       " General EM Method Check Failed! Exit!",
       [] { PATTERN_MATRIX.at(2, 5) = PATTERN_MATRIX.at(1, 5); }},
      {" EMQ estimation: the latent covariance matrix is not positive definite!", nullptr,
       [] {
         FACINF.FACTORS = 2, TECOPT.ADAPTIVE = 1, RUNOPT.NQUAD = 1;
         QUADGR.QNODE[0] = 0.0, QUADGR.QWGT[0] = 1.0;
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    two_pl();
    c.set();
    fval = {-5.0, -5.0};
    run_driver();
    // The constraint refusal comes from the EM check, the others after it
    // has passed.
    const std::size_t at = c.last ? 1 : 2;
    ASSERT_GE(window.size(), at + (c.last ? 2 : 1)) << c.line;
    EXPECT_EQ(window[at - 1],
              c.last ? " General MML Model Check Passed!" : " General EM Method Check Passed!");
    EXPECT_EQ(window[at], c.line);
    if (c.last) {
      EXPECT_EQ(window[at + 1], c.last);
    }
    EXPECT_EQ(fval[0], -5.0);
    EXPECT_EQ(estimate_reports(), 0);
    TearDown();
  }
}

TEST_F(EmDriverTest, CorrelatedDimensionsByEveryMethod) {
  // Items 1-3 on the first dimension, 4-5 on the second, their correlation
  // free (by MO=FU, VARFORM 1, or by a statement of its own, VARFORM -1):
  // L-BFGS-B, sequential quadratic programming, the unconstrained minimiser
  // and EM each estimate it, inside (-1, 1), with the reported F the
  // likelihood at the estimates.
  std::vector<double> m2ll;
  for (const int32_t varform : {1, -1})
  for (const int32_t newton : {1, 7, 3, 2}) {
    SetUp();
    two_pl_on_two_traits();
    FACINF.VARFORM = varform;
    PATTERN_MATRIX.RPATMX[0] = PATTERN_MATRIX.RPATMX[2] = -1;
    X.push_back(0.0);
    PATTERN_MATRIX.RPATMX[1] = int32_t(X.size());
    TECOPT.NEWTON = newton;
    TECOPT.ITENOR = 500;
    TECOPT.CONVCR = 1.0e-6f;
    run_driver();
    ASSERT_GE(window.size(), 1u);  // the unconstrained minimiser writes no lines of its own
    EXPECT_EQ(window[0], " General MML Model Check Passed!") << newton;
    EXPECT_EQ(estimate_reports(), 1) << newton;
    EXPECT_GT(x.back(), 0.0) << newton;
    EXPECT_LT(x.back(), 1.0) << newton;
    double F = 0.0;
    GIRTFCNC(PARVAL.NFRCE, x, F, IY);
    EXPECT_NEAR(fval[0], F, 1e-6 * std::fabs(F)) << newton;
    m2ll.push_back(fval[1]);
    TearDown();
  }
  // This small set puts r near 1, where the likelihood is flat: the methods
  // agree on -2 log L within 0.1 here (tests/e2e/mml_correlated compares
  // them on a realistic set).
  for (std::size_t i = 1; i < m2ll.size(); ++i) EXPECT_NEAR(m2ll[i], m2ll[0], 0.1) << i;
}

}  // namespace
}  // namespace pellam::test

namespace pellam::test {
namespace {

TEST(EmKernel, RunsGiveThePointByPointProductsAndCounts) {
  // Products over a pattern's codes taken several points at once are the
  // products point by point in code order, bit for bit; the counts of the
  // codes below M land under their item, point and category, and a code
  // past M counts nowhere. Point counts below, at and past one chunk and
  // one block of four vectors, by the kernels of two lanes and (where the
  // processor has them) of four.
  const int32_t NITEM = 3, C = 3, M = 2;
  for (const int32_t lanes : {2, 4})
    for (const int64_t NP : {1, 8, 15, 21, 37}) {
      SCOPED_TRACE(NP);
      SCOPED_TRACE(lanes);
      WALK_SCRATCH.lanes = lanes;
      const int64_t NPP = em_padded(NP);
      ASSERT_EQ(NPP % EM_CHUNK, 0);
      ASSERT_GE(NPP, NP);
      const std::size_t npp = std::size_t(NPP), ncell = std::size_t(NITEM * C);
      std::vector<double> e(ncell * npp, 1.0), l(ncell * npp, 1.0);
      for (std::size_t c = 0; c < ncell; ++c)
        for (std::size_t g = 0; g < std::size_t(NP); ++g) {
          e[c * npp + g] =
              0.1 + 0.8 * std::sin(double(3 * c + 7 * g + 1)) * std::sin(double(c + g));
          l[c * npp + g] = 0.3 + 0.1 / double(c + g + 1);
        }
      const std::vector<uint32_t> codes = {2, 3, 7, 1};  // items 3, 1, 2 (cat 2), 2
      std::vector<double> w(npp), t(npp), w2(npp);
      em_products(int32_t(codes.size()), codes.data(), e.data(), l.data(), NPP, w.data(), t.data());
      em_products(int32_t(codes.size()), codes.data(), e.data(), nullptr, NPP, w2.data(), nullptr);
      for (std::size_t g = 0; g < std::size_t(NP); ++g) {
        double pw = 1.0, pt = 1.0;
        for (const uint32_t c : codes) {
          pw *= e[c * npp + g];
          pt *= l[c * npp + g];
        }
        EXPECT_EQ(w[g], pw) << g;
        EXPECT_EQ(w2[g], pw) << g;
        EXPECT_EQ(t[g], pt) << g;
      }
      std::vector<double> v(npp, 0.0), r(ncell * npp, 0.0);
      for (std::size_t g = 0; g < std::size_t(NP); ++g) v[g] = 0.5 + double(g);
      em_add_counts(int32_t(codes.size()), codes.data(), NITEM, M, v.data(), NPP, r.data());
      em_add_counts(int32_t(codes.size()), codes.data(), NITEM, M, v.data(), NPP, r.data());
      std::vector<double> R(std::size_t(NITEM) * std::size_t(NP) * std::size_t(M), -1.0);
      em_counts_by_item(r, NITEM, M, NP, NPP, R);
      for (int32_t j = 1; j <= NITEM; ++j)
        for (int32_t y = 0; y < M; ++y)
          for (std::size_t g = 0; g < std::size_t(NP); ++g) {
            const uint32_t code = uint32_t(y * NITEM + j - 1);
            const bool present = std::find(codes.begin(), codes.end(), code) != codes.end();
            EXPECT_EQ(R[std::size_t(j - 1) * std::size_t(NP) * M + g * M + std::size_t(y)],
                      present ? 2.0 * v[g] : 0.0)
                << j << " " << y << " " << g;
          }
    }
  WALK_SCRATCH.lanes = 0;
}

TEST(EmKernel, RowProductsArePointByPointProducts) {
  // Products over rows given by pointers, several points at once, are the
  // products point by point in row order, bit for bit, for point counts
  // below and past a vector and a block of four, by either kernel.
  for (const int32_t lanes : {2, 4})
    for (const int64_t NP : {1, 3, 8, 15, 17, 37}) {
      SCOPED_TRACE(NP);
      SCOPED_TRACE(lanes);
      WALK_SCRATCH.lanes = lanes;
      const std::size_t np = std::size_t(NP);
      std::vector<double> table(5 * np);
      for (std::size_t k = 0; k < table.size(); ++k)
        table[k] = 0.1 + 0.8 * std::sin(double(7 * k + 3)) * std::sin(double(k + 1));
      const std::vector<const double*> rows = {&table[2 * np], &table[0], &table[4 * np],
                                               &table[np]};
      std::vector<double> w(np + 1, -1.0);
      em_row_products(int32_t(rows.size()), rows.data(), NP, w.data());
      for (std::size_t g = 0; g < np; ++g) {
        double want = 1.0;
        for (const double* r : rows) want *= r[g];
        EXPECT_EQ(w[g], want) << g;
      }
      EXPECT_EQ(w[np], -1.0);  // nothing written past the points
    }
  WALK_SCRATCH.lanes = 0;
}

TEST(EmKernel, PosteriorCountsAreThePointByPointQuotientsTimesTheFrequency) {
  // w[g] / sum * nu bit for bit at every point by either kernel, nothing
  // written past the points.
  for (const int32_t lanes : {2, 4})
    for (const int64_t NP : {1, 3, 4, 5, 9, 225}) {
      SCOPED_TRACE(NP);
      SCOPED_TRACE(lanes);
      WALK_SCRATCH.lanes = lanes;
      const std::size_t np = std::size_t(NP);
      std::vector<double> w(np), v(np + 1, -1.0);
      for (std::size_t g = 0; g < np; ++g) w[g] = 1.0e-3 * std::exp(std::sin(double(11 * g + 3)));
      const double sum = 0.37123456789, nu = 7.0;
      em_posterior_counts(NP, w.data(), sum, nu, v.data());
      for (std::size_t g = 0; g < np; ++g) EXPECT_EQ(v[g], w[g] / sum * nu) << g;
      EXPECT_EQ(v[np], -1.0);
    }
  WALK_SCRATCH.lanes = 0;
}

TEST(EmKernel, ScoreSumIsTheSumOfProductsAndAddsThePointsToVsum) {
  // sum_g v[g] s[g] to rounding (against a sum in long double, whose terms
  // of both signs cancel in part), the same figure bit for bit by either
  // kernel; vsum[g] += v[g] exactly at every point and nowhere past them,
  // nothing where vsum is null. Point counts below, at and past eight.
  for (const int64_t NP : {1, 7, 8, 9, 16, 21, 37, 225}) {
    SCOPED_TRACE(NP);
    const std::size_t np = std::size_t(NP);
    std::vector<double> v(np), s(np), base(np + 1);
    long double want = 0.0L;
    for (std::size_t g = 0; g < np; ++g) {
      v[g] = 0.01 + std::fabs(std::sin(double(5 * g + 2)));
      s[g] = std::cos(double(3 * g + 1)) * (1.0 + double(g) / 7.0);
      base[g] = 0.25 * double(g) - 3.0;
      want += (long double)v[g] * (long double)s[g];
    }
    base[np] = -1.0;
    double scale = 0.0;
    for (std::size_t g = 0; g < np; ++g) scale += std::fabs(v[g] * s[g]);
    double first = 0.0;
    for (const int32_t lanes : {2, 4}) {
      SCOPED_TRACE(lanes);
      WALK_SCRATCH.lanes = lanes;
      std::vector<double> vsum = base;
      const double got = em_score_sum(NP, v.data(), s.data(), vsum.data());
      EXPECT_NEAR(got, double(want), 1.0e-15 * scale);
      if (lanes == 2) first = got;
      EXPECT_EQ(got, first);
      for (std::size_t g = 0; g < np; ++g) EXPECT_EQ(vsum[g], base[g] + v[g]) << g;
      EXPECT_EQ(vsum[np], -1.0);
      EXPECT_EQ(em_score_sum(NP, v.data(), s.data(), nullptr), got);
    }
    WALK_SCRATCH.lanes = 0;
  }
}

TEST(EmKernel, PatternCodesKeepItemOrderAndDropNonCategories) {
  // Rows by columns: three items, three rows; 998/999 missing, -1 and a
  // code at C no category.
  const std::vector<int32_t> IY = {0, 2, 999, /*item 2*/ 1, -1, 0, /*item 3*/ 3, 1, 998,
                                   /*frequencies*/ 5, 6, 7};
  EmPatterns P;
  em_pattern_codes(IY, 3, 3, 3, P);
  EXPECT_EQ(P.start, (rt::LargeVector<uint32_t>{0, 2, 4, 5}));
  EXPECT_EQ(P.code, (rt::LargeVector<uint32_t>{0, 4, 6, 5, 1}));
}

}  // namespace
}  // namespace pellam::test

namespace pellam::test {
namespace {

TEST(EmFirstStep, RanksShareTheStretchOfEqualScores) {
  // Four items: two binary, one of three categories and one of a single
  // category, which is not scored. Rows by columns, frequencies last: mean
  // item scores 0, 0.5, 0.5 (another pattern), 1, none (all missing) and
  // 0.83 with frequency 0, which takes no stretch.
  ITEM_CATEGORY_TABLE.JITEMC[0] = 2;
  ITEM_CATEGORY_TABLE.JITEMC[1] = 2;
  ITEM_CATEGORY_TABLE.JITEMC[2] = 3;
  ITEM_CATEGORY_TABLE.JITEMC[3] = 1;
  const std::vector<int32_t> IY = {0, 1, 0,   1,  999, 1,   // item 1
                                   0, 0, 999, 1,  998, 1,   // item 2
                                   0, 1, 2,   2,  999, 1,   // item 3 (0, 0.5, 1 of its range)
                                   0, 0, 0,   0,  999, 0,   // item 4
                                   2, 3, 5,   10, 4,   0};  // frequencies
  std::vector<double> lo, hi;
  em_score_ranks(IY, 6, 4, lo, hi);
  // Cases 2, 3 + 5 and 10 of 20.
  const std::vector<double> want_lo = {0.0, 0.1, 0.1, 0.5, 0.0, 0.0};
  const std::vector<double> want_hi = {0.1, 0.5, 0.5, 1.0, 0.0, 0.0};
  ASSERT_EQ(lo.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(lo[i], want_lo[i]) << i;
    EXPECT_DOUBLE_EQ(hi[i], want_hi[i]) << i;
  }
}

TEST(EmFirstStep, PosteriorsOfTheStretchesAddUpToTheGridWeights) {
  // Five points with cumulative weights 0.1, 0.3, 0.7, 0.9, 1; stretches
  // that tile 0 .. 1 with their case shares: every point gets back its
  // weight, and each posterior sums to 1.
  const std::vector<double> w = {0.1, 0.2, 0.4, 0.2, 0.1};
  const std::vector<double> cum = {0.1, 0.3, 0.7, 0.9, 1.0};
  const double cuts[] = {0.0, 0.05, 0.3, 0.62, 0.95, 1.0};
  std::vector<double> got(5, 0.0), post(5);
  for (int s = 0; s < 5; ++s) {
    em_score_posterior(cuts[s], cuts[s + 1], cum, post.data());
    double sum = 0.0;
    for (std::size_t q = 0; q < 5; ++q) {
      EXPECT_GE(post[q], 0.0);
      sum += post[q];
      got[q] += post[q] * (cuts[s + 1] - cuts[s]);
    }
    EXPECT_NEAR(sum, 1.0, 1e-15) << s;
  }
  for (std::size_t q = 0; q < 5; ++q) EXPECT_NEAR(got[q], w[q], 1e-15) << q;
  // A stretch within one point's share lies all on it; the top 8 % of the
  // cases lie on the last two points in the ratio of their parts.
  em_score_posterior(0.31, 0.69, cum, post.data());
  EXPECT_EQ(post, (std::vector<double>{0.0, 0.0, 1.0, 0.0, 0.0}));
  em_score_posterior(0.88, 1.0, cum, post.data());
  EXPECT_NEAR(post[3], 0.02 / 0.12, 1e-15);
  EXPECT_NEAR(post[4], 0.1 / 0.12, 1e-15);
}

TEST(EmStopTest, CountsTheGainStillToComeAtTheRateOfTheLastCycles) {
  // Gains shrinking by 0.9 a cycle: the cycles to come still gain
  // 0.9 / 0.1 times the largest of the last three gains, so the test gives
  // no value within any criterion until those gains fall below 0.005 of
  // -2 log L, and then the last gain.
  EmLikelihoodTest t(0.001);
  double F = 100.0, gain = 0.01;
  EXPECT_EQ(t.value(F), HUGE_VAL);  // from no known F
  int stops = 0;
  for (int c = 2; c <= 80; ++c) {
    F -= gain;
    const double v = t.value(F);
    const double to_come = 2.0 * (gain / 0.81) * 0.9 / 0.1;
    if (c < 5 || to_come > 1.0001 * EM_GAINS_TO_COME) {
      EXPECT_EQ(v, HUGE_VAL) << c;  // fewer than three rates known, or more to come
    } else if (to_come < 0.9999 * EM_GAINS_TO_COME) {
      EXPECT_NEAR(v, gain, 1e-6 * gain) << c;
      ++stops;
    }
    gain *= 0.9;
  }
  EXPECT_GT(stops, 0);
  // Gains that halve: the last gain once the gains to come (at most the
  // largest of the last three) are below 0.005.
  EmLikelihoodTest h(0.001);
  for (const double f : {10.0, 9.996, 9.994, 9.993}) EXPECT_EQ(h.value(f), HUGE_VAL) << f;
  EXPECT_NEAR(h.value(9.9925), 0.0005, 1e-12);
  EXPECT_NEAR(h.value(9.99225), 0.00025, 1e-12);
  // Gains that do not shrink have no end in sight.
  EmLikelihoodTest u(0.001);
  for (const double f : {10.0, 9.9, 9.8, 9.7, 9.6, 9.45, 9.3}) EXPECT_EQ(u.value(f), HUGE_VAL) << f;
  // One cycle that gains little (an M-step that ended early) after gains
  // shrinking by 0.8 is not the end: the gains before it still count.
  EmLikelihoodTest s(0.001);
  for (const double f : {50.0, 40.0, 32.0, 25.6, 20.48}) s.value(f);
  EXPECT_EQ(s.value(20.48 - 1e-5), HUGE_VAL);
  // Cycles that no longer move F (gains, or losses to rounding, below a
  // thousandth of the tolerance) give the largest of those moves.
  EmLikelihoodTest r(0.001);
  for (const double f : {10.0, 9.0, 8.5, 8.5 - 2e-7, 8.5 + 3e-7}) r.value(f);
  EXPECT_NEAR(r.value(8.5 + 2e-7), 5e-7, 1e-15);
  // The points of extrapolated iterations: the gains to come from the last
  // gain at the largest of the last three rates, so that an iteration that
  // lands near the maximum ends the cycles once its gain is within the
  // criterion, where the plain test waits for the larger gains before it
  // to leave its window.
  EmLikelihoodTest e(0.001, true), p(0.001);
  for (const double f : {50.0, 40.0, 32.0, 25.6, 20.48}) {
    EXPECT_EQ(e.value(f), HUGE_VAL) << f;
    p.value(f);
  }
  EXPECT_NEAR(e.value(20.48 - 1e-4), 1e-4, 1e-9);
  EXPECT_EQ(p.value(20.48 - 1e-4), HUGE_VAL);
  // Its gain still counts at the rate: 0.002 at 0.8 leaves 0.016 to come.
  EmLikelihoodTest e2(0.001, true);
  for (const double f : {50.0, 40.0, 32.0, 25.6, 20.48}) e2.value(f);
  EXPECT_EQ(e2.value(20.48 - 0.002), HUGE_VAL);
}

TEST(EmStopTest, ExtrapolatedCyclesFromTheMaximumEndWhereThePlainCyclesEnd) {
  // A run that starts at the maximum (the end-point test going on from its
  // point): each cycle moves F by rounding alone. The plain test ends at
  // its fifth cycle, once three rates are known; the extrapolated test,
  // given each iteration's first cycle too (middle), ends there as well,
  // and not after five iterations (ten cycles). The first cycle's F of an
  // iteration past the first five iterations is no end by itself.
  const double noise[] = {0.0, 3e-12, -2e-12, 4e-12, -1e-12, 2e-12, -3e-12};
  EmLikelihoodTest p(0.0001), e(0.0001, true);
  int plain_end = 0, extrapolated_end = 0;
  for (int c = 1; c <= 7; ++c) {
    const double F = 5533.003 + noise[c - 1];
    if (plain_end == 0 && p.value(F) <= 0.0001) plain_end = c;
    const double v = c % 2 == 1 ? e.middle(F) : e.value(F);
    if (extrapolated_end == 0 && v <= 0.0001) extrapolated_end = c;
  }
  EXPECT_EQ(plain_end, 5);
  EXPECT_EQ(extrapolated_end, 5);
  // Past the first five iterations the iterations' own test decides.
  EmLikelihoodTest late(0.001, true);
  for (const double f : {50.0, 40.0, 32.0, 25.6, 20.48}) late.value(f);
  EXPECT_EQ(late.middle(20.48 - 1e-4), HUGE_VAL);
  // A plain test has no middle cycles.
  EXPECT_EQ(p.middle(5533.003), HUGE_VAL);
}

TEST(EmStopTest, ExtrapolatedGainsThatComeUnevenlyAreTakenThreeIterationsTogether) {
  // Gains that alternate, each pair a quarter of the pair before (0.004,
  // 0.001, 0.002, 0.0005, ...): every window of three rates holds a ratio
  // of 2, so the rate of the last three finds no end; the gains of three
  // iterations against those of the three before do, once the gains to
  // come at that rate are below 0.005 of -2 log L, and give the last gain.
  EmLikelihoodTest e(0.001, true, true), p(0.001), o(0.001, true);
  double F = 10.0, big = 0.004;
  std::vector<double> gains;
  EXPECT_EQ(e.value(F), HUGE_VAL);
  p.value(F);
  bool stopped = false;
  for (int c = 0; c < 40 && !stopped; ++c) {
    const double g = c % 2 == 0 ? big : big / 4.0;
    if (c % 2 == 1) big /= 2.0;
    F -= g;
    gains.push_back(g);
    const double v = e.value(F);
    EXPECT_EQ(p.value(F), HUGE_VAL) << c;  // the plain test: ratios of 4 among its three
    EXPECT_EQ(o.value(F), HUGE_VAL) << c;  // one trait's extrapolated test likewise
    double recent = 0.0, before = 0.0;
    const std::size_t n = gains.size();
    for (std::size_t k = 0; n >= 6 && k < 3; ++k) {
      recent += gains[n - 1 - k];
      before += gains[n - 4 - k];
    }
    const double r = n >= 6 ? recent / before : 1.0;
    const bool end = n >= 6 && 2.0 * recent * r / (1.0 - r) < EM_GAINS_TO_COME;
    if (end) {
      EXPECT_NEAR(v, g, 1e-15) << c;
      stopped = true;
    } else {
      EXPECT_EQ(v, HUGE_VAL) << c;
    }
  }
  EXPECT_TRUE(stopped);
}

TEST(EmStopTest, OneTraitsAlternatingGainsAreJudgedPhaseByPhase) {
  // Gains that alternate (a step taken whole, then one that fails), each
  // a half of the gain two iterations before, the small ones an eighth of
  // the large: every window of three rates holds a ratio of 4, so the
  // rate of the last three finds no end, and before the floor (1E-6) the
  // test went on. Each phase's rate is a half: the test ends once the
  // last two gains at the largest of the last four such rates would still
  // gain less than a fifth of 0.005 of -2 log L, and gives the last gain.
  EmLikelihoodTest o(0.001, true), p(0.001);
  double F = 10.0, big = 0.02;
  std::vector<double> gains;
  EXPECT_EQ(o.value(F), HUGE_VAL);
  p.value(F);
  int stopped = -1;
  for (int c = 0; c < 40 && stopped < 0; ++c) {
    const double g = c % 2 == 0 ? big : big / 8.0;
    if (c % 2 == 1) big /= 2.0;
    F -= g;
    gains.push_back(g);
    const double v = o.value(F);
    EXPECT_EQ(p.value(F), HUGE_VAL) << c;  // the plain test: ratios of 8 among its three
    const std::size_t n = gains.size();
    bool end = false;
    if (n >= 7) {
      double r = 0.0;
      for (std::size_t k = 0; k < 4; ++k) r = std::max(r, gains[n - 1 - k] / gains[n - 3 - k]);
      end = 2.0 * (gains[n - 1] + gains[n - 2]) * r / (1.0 - r) < 0.2 * EM_GAINS_TO_COME;
    }
    if (end) {
      EXPECT_NEAR(v, g, 1e-15) << c;
      stopped = c;
    } else {
      EXPECT_EQ(v, HUGE_VAL) << c;
    }
  }
  // Well above the floor: the gains there are some 1E-4.
  EXPECT_GT(stopped, 6);
  EXPECT_LT(stopped, 20);
}

}  // namespace
}  // namespace pellam::test
