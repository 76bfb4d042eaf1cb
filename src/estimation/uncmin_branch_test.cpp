// Tests of the UNCMIN estimation branch: packing with sign correction, the
// estimates and standard errors of a quadratic criterion with a known
// covariance, the listing by print level, a Hessian whose inverse has a
// negative diagonal, the work-space check and the minimiser's refusal.
#include "estimation/uncmin_branch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"
#include "optim/uncmin_steps.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

using Vec = std::vector<double>;

struct Branch : ::testing::Test {
  void SetUp() override {
    reset_option_blocks();
    reset_model_records();
    reset_hookst_saved();
    IRTEND = IrtEnd{};
    RUN_LEN = 0;
    rt::open_memory(UNIT_LISTING);
    TECOPT.NEWTON = 3;
    TECOPT.ITENOR = 100;
  }
  void TearDown() override { rt::close(UNIT_LISTING); }
  std::string listing() { return rt::contents(UNIT_LISTING); }
};

// F = 2.5 + 0.5 (x - m)' A (x - m), A = [[4, 1, 0], [1, 3, 0.5], [0, 0.5, 2]].
const Vec kM = {0.5, -1.0, 2.0};
const double kA[3][3] = {{4, 1, 0}, {1, 3, 0.5}, {0, 0.5, 2}};
void quad(std::span<const double> x, double& f) {
  f = 2.5;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) f += 0.5 * (x[i] - kM[i]) * kA[i][j] * (x[j] - kM[j]);
}
void quad_g(std::span<const double> x, std::span<double> g) {
  for (int i = 0; i < 3; ++i) {
    g[i] = 0;
    for (int j = 0; j < 3; ++j) g[i] += kA[i][j] * (x[j] - kM[j]);
  }
}
auto kF = [](int32_t, std::span<const double> x, double& f) { quad(x, f); };
auto kG = [](int32_t, std::span<const double> x, std::span<double> g) { quad_g(x, g); };

TEST(MVDAT3, PacksTheUpperTriangleAndCorrectsSigns) {
  // diagonals of rows 2 and 3 negative; H by columns, upper triangle used
  Vec H = {1, 99, 99, 2, -3, 99, 4, 5, -6}, P(6), W;
  MVDAT3(H, P, W, 3);
  // P(1,1) 1 keeps; P(2,1) 2 and P(3,1) 4 change; P(3,2) 5 twice, keeps;
  // P(2,2) and P(3,3) become positive
  EXPECT_EQ(P, (Vec{1, -2, 3, -4, 5, 6}));
}

TEST_F(Branch, EstimatesAndStandardErrorsOfAKnownQuadratic) {
  // inverse of A: the covariance; SE = sqrt of its diagonal
  const double det = 4 * (3 * 2 - 0.25) - 1 * (1 * 2 - 0);
  const Vec se_want = {std::sqrt((3 * 2 - 0.25) / det), std::sqrt((4 * 2 - 0) / det),
                       std::sqrt((4 * 3 - 1) / det)};
  for (int32_t igradn : {0, 1}) {
    TECOPT.IGRADN = igradn;
    Vec x = {0, 0, 0}, fval(2), se(3);
    int32_t niter = -1;
    EXPECT_EQ(uncmin_estimate(3, 3, x, fval, niter, se, 2000000, 1, kF, kG), 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(x[i], kM[i], 1e-5) << igradn;
      EXPECT_NEAR(se[i], se_want[i], 1e-4 * se_want[i]) << igradn;
    }
    EXPECT_NEAR(fval[0], 2.5, 1e-10);
    EXPECT_EQ(fval[1], 2 * fval[0]);
    EXPECT_GT(niter, 0);
    EXPECT_EQ(listing(), "");  // print level 0
  }
}

TEST_F(Branch, ListingByPrintLevel) {
  struct Case {
    int32_t level;
    std::vector<const char*> present, absent;
  };
  const Case kCases[] = {
      {1,
       {"\n PARAMETER ESTIMATES  XD\n", "\n PARAMETER ESTIMATES XPLS\n", "\n GRADIENTS\n",
        "\n STANDARD ERRORS\n", "RESULT - Iterate"},
       {"HESSIAN  MATRIX", "IERROR=", "hookst"}},
      {2, {"\nHESSIAN  MATRIX\n    0.4000E+01\n    0.1000E+01    0.3000E+01\n", "hookdr"},
       {"IERROR="}},
      {3, {"\nIERROR=   0 DETERMINANT=", "\nINV HES  MATRIX\n"}, {}},
  };
  for (const Case& c : kCases) {
    rt::open_memory(UNIT_LISTING);
    CTLCOM.print_level = c.level;
    TECOPT.IGRADN = 1;
    Vec x = {0, 0, 0}, fval(2), se(3);
    int32_t niter = 0;
    uncmin_estimate(3, 3, x, fval, niter, se, 2000000, 1, kF, kG);
    std::string s = listing();
    for (const char* p : c.present) EXPECT_NE(s.find(p), std::string::npos) << c.level << p;
    for (const char* a : c.absent) EXPECT_EQ(s.find(a), std::string::npos) << c.level << a;
  }
}

TEST_F(Branch, AHessianNotPositiveDefiniteGivesNoStandardErrors) {
  // At a stationary start: F = 0.5 (x1^2 + x2^2) + 2 x1 x2, whose Hessian
  // [[1, 2], [2, 1]] is indefinite (its inverse has a negative diagonal and
  // a positive one); F = x1^2 - x2^2, whose diagonal is not positive (the
  // sign correction would make it positive definite). Neither gives any
  // standard error, not even the one of a positive variance.
  const std::function<void(int32_t, std::span<const double>, double&)> kFs[] = {
      [](int32_t, std::span<const double> x, double& v) {
        v = 0.5 * (x[0] * x[0] + x[1] * x[1]) + 2 * x[0] * x[1];
      },
      [](int32_t, std::span<const double> x, double& v) { v = x[0] * x[0] - x[1] * x[1]; },
  };
  for (const auto& f : kFs) {
    rt::open_memory(UNIT_LISTING);
    Vec x = {0, 0}, fval(2), se(2, -1.0);
    int32_t niter = -1;
    EXPECT_EQ(uncmin_estimate(2, 2, x, fval, niter, se, 2000000, 1, f, kG), 0);
    for (double v : se) EXPECT_TRUE(std::isnan(v)) << v;
    EXPECT_NE(listing().find(" NOTE: THE HESSIAN IS NOT POSITIVE DEFINITE: NO STANDARD "
                             "ERRORS"),
              std::string::npos)
        << listing();
  }
}

// The inversion's line names the iterations that led to the point, in
// full beyond three digits.
TEST_F(Branch, TheHessianLineNamesTheIterations) {
  const UncFcn f = [](int32_t, std::span<const double> x, double& v) {
    v = 0.5 * (x[0] * x[0] + x[1] * x[1]) + 2 * x[0] * x[1];
  };
  const struct {
    int32_t iter;
    const char* line;
  } cases[] = {
      {23, "\n IN ITERATION # 23,MATRIX HESSIAN  MAY NOT BE POSITIVE DEFINITE\n"},
      {1024, "\n IN ITERATION #1024,MATRIX HESSIAN  MAY NOT BE POSITIVE DEFINITE\n"},
  };
  for (const auto& c : cases) {
    rt::open_memory(UNIT_LISTING);
    Vec x = {0, 0}, se(2, -1.0);
    EXPECT_EQ(uncmin_errors(2, x, 0.0, f, se, 12, false, c.iter), 1);
    EXPECT_NE(listing().find(c.line), std::string::npos) << c.iter << listing();
  }
}

TEST_F(Branch, WorkSpaceIsCheckedFirst) {
  // N = 3 needs 3*9 + 69 = 96 words from the start of the segment
  EXPECT_EQ(uncmin_words(3), 96);
  int calls = 0;
  auto f = [&](int32_t, std::span<const double> x, double& v) {
    ++calls;
    quad(x, v);
  };
  Vec x = {0, 0, 0}, fval = {7, 7}, se(3, -1.0);
  int32_t niter = -1;
  EXPECT_EQ(uncmin_estimate(3, 3, x, fval, niter, se, 1000095, 1000001, f, kG), 1);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(x, Vec(3, 0.0));
  EXPECT_EQ(fval, (Vec{7, 7}));
  EXPECT_EQ(RUNOPT.ERRCODE, 6);
  EXPECT_NE(listing().find("1000095 INTEGER WORDS OF MEMORY WERE ALLOCATED.  1000096 WORDS"),
            std::string::npos)
      << listing();
  rt::open_memory(UNIT_LISTING);
  RUNOPT.ERRCODE = 0;
  EXPECT_EQ(uncmin_estimate(3, 3, x, fval, niter, se, 1000095, 1000000, f, kG), 0);
}

TEST_F(Branch, NothingFreeIsEvaluatedOnce) {
  int calls = 0;
  auto f = [&](int32_t n, std::span<const double>, double& v) {
    ++calls;
    v = 4.0 + n;
  };
  Vec x, fval(2), se;
  int32_t niter = -1;
  EXPECT_EQ(uncmin_estimate(0, 3, x, fval, niter, se, 2000000, 1, f, kG), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(fval, (Vec{4.0, 8.0}));
  EXPECT_EQ(niter, 0);
}

TEST_F(Branch, FailedGradientCheckKeepsTheStart) {
  TECOPT.IGRADN = 1;
  auto bad = [](int32_t, std::span<const double> x, std::span<double> g) {
    quad_g(x, g);
    g[2] += 10.0;
  };
  Vec x = {0, 0, 0}, fval(2), se(3, -1.0);
  int32_t niter = -1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(uncmin_estimate(3, 3, x, fval, niter, se, 2000000, 1, kF, bad), 2);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(x, Vec(3, 0.0));
  double f0 = 0;
  quad(x, f0);
  EXPECT_EQ(fval, (Vec{f0, 2 * f0}));
  EXPECT_EQ(niter, 0);
  for (double v : se) EXPECT_TRUE(std::isnan(v)) << v;
  EXPECT_NE(listing().find("MSG= -21"), std::string::npos) << listing();
}

}  // namespace
}  // namespace pellam
