// Tests of the SQP estimation branch on the likelihoods that its objective
// chooses among: with covariates (GIRTFCN) and with correlated dimensions
// (GIRTFCNC); the one-dimensional form runs through the MML driver's tests.
#include "estimation/irt_psqp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "likelihood/girtgdn.h"
#include "likelihood/kernel_test_support.h"
#include "optim/psqp.h"

namespace pellam::test {
namespace {

class IrtPsqpTest : public KernelTest {
 protected:
  // Solves from the model's values as start values; the window lines.
  std::vector<std::string> solve(std::vector<double>& x, std::vector<double>& fval) {
    RUNOPT.STATPRES = 1;
    std::copy(X.begin(), X.end(), PARVAL.FRCE.begin());
    TECOPT.ITENOR = 300;
    x.assign(X.size(), -9.0);
    fval.assign(2, -9.0);
    int32_t niter = -1;
    testing::internal::CaptureStdout();
    IRT_PSQP(x, fval, niter, IY, COV);
    std::istringstream out(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string l; std::getline(out, l);) lines.push_back(l);
    EXPECT_EQ(niter, SQPSTA.NIT);
    return lines;
  }
};

// The objective and gradient reach the likelihood of the model at hand: the
// solve ends regularly at a point where that likelihood's own gradient
// vanishes, with F its value there, below the start.
TEST_F(IrtPsqpTest, ReachesCovariateAndCorrelatedLikelihoods) {
  enum class Kind { covariates, correlated };
  for (const Kind kind : {Kind::covariates, Kind::correlated}) {
    SetUp();
    rows.clear();
    COV.clear();
    grid(7, 2.5);
    const bool corr = kind == Kind::correlated;
    items(corr ? 2 : 1, {12, 2, 12, 2}, 1);
    if (corr) {
      FACINF.VARFORM = 1;
      PATTERN_MATRIX.RPATMX[0] = PATTERN_MATRIX.RPATMX[2] = -1;
      PARVAL.FXCE[0] = 0.3;
      PATTERN_MATRIX.RPATMX[1] = -2;  // a fixed correlation 0.3
      random_rows(40);
    } else {
      COVCOM.NICOVT = 1;
      COVCOM.NSCOVT = 1;
      ITEM_CATEGORY_TABLE.at(1, 3) = param(0.2);
      COVCOM.SCCODE[0] = param(0.1);
      NCOVT = 2;
      random_rows(40, NCOVT, [&](int32_t) { return U(rng) * 2 - 1; });
    }
    finish();
    const auto F = [&](const std::vector<double>& at) {
      double f = 0.0;
      if (corr) {
        GIRTFCNC(PARVAL.NFRCE, at, f, IY);
      } else {
        GIRTFCN(PARVAL.NFRCE, at, f, IY, COV);
      }
      return f;
    };
    const double start = F(X);
    std::vector<double> x, fval;
    const auto lines = solve(x, fval);
    const char* what = corr ? "correlated" : "covariates";
    ASSERT_FALSE(lines.empty()) << what;
    EXPECT_EQ(lines.back().substr(29), "    NSUCC =    1") << what;
    EXPECT_EQ(fval[0], F(x)) << what;
    EXPECT_EQ(fval[1], 2.0 * fval[0]) << what;
    EXPECT_LT(fval[0], start - 1e-3) << what;
    EXPECT_GT(SQPSTA.NIT, 2) << what;
    std::vector<double> g(x.size(), 7.0);
    if (corr) {
      GIRTGDNC(PARVAL.NFRCE, x, g, IY);
    } else {
      GIRTGDN(PARVAL.NFRCE, x, g, IY, COV);
    }
    for (std::size_t i = 0; i < g.size(); ++i)
      EXPECT_LT(std::fabs(g[i]), 1e-3 * std::max(1.0, std::fabs(fval[0]))) << what << " " << i;
  }
}

// Correlated dimensions with a free correlation: the objective's gradient
// is its own in every entry, the correlation's included.
TEST_F(IrtPsqpTest, GradientOfTheCorrelatedObjective) {
  grid(7, 2.5);
  items(2, {12, 2, 12, 2}, 1);
  FACINF.VARFORM = 1;
  PATTERN_MATRIX.RPATMX[0] = PATTERN_MATRIX.RPATMX[2] = -1;
  const int32_t r = PATTERN_MATRIX.RPATMX[1] = param(0.4);
  random_rows(30);
  finish();
  std::vector<double> G(X.size(), 7.0);
  DOBJ(PARVAL.NFRCE, X, G, IY, COV);
  expect_gradient(G, [&] {
    double f = 0.0;
    OBJ(PARVAL.NFRCE, X, f, IY, COV);
    return f;
  });
  EXPECT_GT(std::fabs(G[std::size_t(r - 1)]), 1e-3);
}

// Two groups, the second with its own item rows and a free mean and SD: the
// objective is the likelihood over both groups, and the solve ends where
// its central differences vanish in every entry, the group scale included.
// (It ends there on a failed search rather than on the gradient tolerance
// 1e-6 of the solver's defaults, so NSUCC is not asked for.)
TEST_F(IrtPsqpTest, SeveralGroupsEstimateEveryGroupsParameters) {
  grid(9, 3.0);
  items(1, {12, 2, 12, 2}, 2);
  const int32_t mean = GRPCOM.MEANCD[1] = param(0.1);
  const int32_t sd = GRPCOM.SDCD[1] = param(1.1);
  random_rows(60);
  finish({30, 30});
  const auto F = [&] {
    double f = 0.0;
    GIRTFCN(PARVAL.NFRCE, X, f, IY, COV);
    return f;
  };
  const double start = F();
  std::vector<double> x, fval;
  const auto lines = solve(x, fval);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, 8), " NITER =");
  X = x;
  EXPECT_NEAR(fval[0], F(), 1e-12 * std::fabs(fval[0]));
  EXPECT_LT(fval[0], start - 1e-3);
  EXPECT_NE(x[std::size_t(mean - 1)], 0.1);
  EXPECT_NE(x[std::size_t(sd - 1)], 1.1);
  for (std::size_t i = 0; i < X.size(); ++i)
    EXPECT_LT(std::fabs(difference(F, i)), 2e-3 * std::max(1.0, std::fabs(fval[0]))) << i;
}

}  // namespace
}  // namespace pellam::test
