// Tests of the end-point verdict: the fault each test of the point finds
// (an item answered in one category, an observed category held at the
// floor everywhere, a gradient entry above tolerance, none at a maximum
// found by the unconstrained minimiser), and how settle_convergence
// combines it with the solver's own stop.
#include "estimation/convergence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "estimation/uncmin_branch.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/kernel_test_support.h"

namespace pellam::test {
namespace {

class ConvergenceTest : public KernelTest {
 protected:
  // Three items (a graded one of three categories and two 2PL) on one
  // dimension, 60 random pattern rows.
  void model() {
    grid(11, 4.0);
    items(1, {4, 12, 12}, 1);
    random_rows(60);
    finish();
  }
  // The maximum of the likelihood, by the unconstrained minimiser.
  void maximise() {
    size_arrays(fa, ga);
    auto fcn = [&](int32_t n, std::span<const double> x, double& f) {
      MAKEFARRAY(n, x, IY, fa);
      GIRTFCNALL(n, x, f, IY, COV, fa);
    };
    auto grd = [&](int32_t n, std::span<const double> x, std::span<double> g) {
      std::vector<double> xx(x.begin(), x.end());
      MAKEFARRAY(n, xx, IY, fa);
      MAKEGARRAY(n, xx, IY, ga);
      GIRTGDNALL(n, xx, g, IY, COV, fa, ga);
    };
    std::vector<double> fval(2), se(X.size());
    int32_t niter = 0;
    TECOPT.ITENOR = 500;
    TECOPT.IGRADN = 1;
    TECOPT.NEWTON = 3;
    ASSERT_EQ(uncmin_estimate(PARVAL.NFRCE, DATDES.IVB, X, fval, niter, se, 2000000, 1, fcn, grd,
                              false),
              0);
  }
  // The code of slot S of item row R.
  int32_t code(int32_t r, int32_t s) { return PATTERN_MATRIX.at(r, s); }
};

// Each kind of point gives its fault and a reason that names it.
TEST_F(ConvergenceTest, NamesTheFaultOfThePoint) {
  struct Case {
    const char* name;
    PointFault want;
    const char* reason;
  };
  const Case kCases[] = {
      {"maximum", PointFault::none, ""},
      {"one category", PointFault::one_category,
       "ITEM 2 IS ANSWERED IN ONE CATEGORY ONLY: ITS LIKELIHOOD HAS NO MAXIMUM"},
      {"floor", PointFault::floor,
       "CATEGORY 2 OF ITEM 1 IS HELD AT THE PROBABILITY FLOOR: THE LIKELIHOOD IS FLAT THERE"},
      {"gradient", PointFault::gradient, "THE GRADIENT ENTRY OF PARAMETER "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    rows.clear();
    X.clear();
    model();
    const std::string name = c.name;
    if (name == "one category") {
      for (std::size_t p = 0; p < rows.size(); ++p) rows[p][1] = 1;
      finish();
    }
    maximise();
    if (name == "floor") {
      // The graded item's two thresholds equal: its middle category
      // (observed) has probability 0 at every node.
      X[std::size_t(code(1, 3) - 1)] = 0.5;
      X[std::size_t(code(1, 4) - 1)] = 0.5;
    }
    if (name == "gradient") X[std::size_t(code(2, 3) - 1)] += 0.5;
    const PointCheck got = maximum_check(X, IY, COV);
    EXPECT_EQ(got.fault, c.want) << got.reason;
    EXPECT_EQ(got.reason.substr(0, std::string(c.reason).size()), c.reason);
    if (c.want == PointFault::none) {
      EXPECT_GT(got.gmax, 0.0);
      double cases = 0.0;
      for (const auto& r : rows) cases += r.back();
      EXPECT_LE(got.gmax, GRADIENT_TOLERANCE * std::sqrt(cases));
    }
  }
}

// The verdict: a failed point overrides a claimed convergence or a search
// without descent; a point that passes turns a search without descent
// into convergence; a limit or an error keeps the solver's own reason.
TEST_F(ConvergenceTest, SettlesTheSolverVerdict) {
  struct Case {
    bool at_maximum;
    SolverEnd solver;
    int32_t converged;
    const char* reason;
  };
  const Case kCases[] = {
      {true, {1, "", 0}, 1, ""},
      {true, {0, "LINE SEARCH FAILED (TERMINATION CODE -6)", 1}, 1, ""},
      {true, {0, "ITERATION LIMIT REACHED", 0}, 0, "ITERATION LIMIT REACHED"},
      {false, {1, "", 0}, 0, "THE GRADIENT ENTRY OF PARAMETER "},
      {false, {0, "LINE SEARCH FAILED (TERMINATION CODE -6)", 1}, 0,
       "THE GRADIENT ENTRY OF PARAMETER "},
      {false, {0, "ITERATION LIMIT REACHED", 0}, 0, "ITERATION LIMIT REACHED"},
  };
  model();
  maximise();
  const std::vector<double> top = X;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.solver.reason + (c.at_maximum ? " at the maximum" : " away from it"));
    X = top;
    if (!c.at_maximum) X[std::size_t(code(3, 3) - 1)] -= 0.5;
    SOLVER_END = c.solver;
    settle_convergence(X, IY, COV);
    EXPECT_EQ(SOLVER_END.converged, c.converged);
    EXPECT_EQ(SOLVER_END.reason.substr(0, std::string(c.reason).size()), c.reason);
    if (c.converged == 1) {
      EXPECT_TRUE(SOLVER_END.reason.empty());
    }
  }
}

}  // namespace
}  // namespace pellam::test
