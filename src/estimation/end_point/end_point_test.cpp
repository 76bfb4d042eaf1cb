// Tests of the end-point verdict: the fault each test of the point finds
// (an item answered in one category, a gradient entry above tolerance,
// none at a maximum
// found by the unconstrained minimiser), how settle_convergence
// combines it with the solver's own stop, and how an estimator goes on
// from a lower point.
#include "estimation/end_point/verdict.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/mldata.h"
#include "estimation/end_point/probes.h"
#include "estimation/end_point/products.h"
#include "estimation/end_point/setup.h"
#include "estimation/uncmin_branch.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/kernel_test_support.h"
#include "likelihood/pattern_walk.h"
#include "likelihood/prob_arrays.h"
#include "model/model_test_support.h"

namespace pellam::test {
namespace {

class ConvergenceTest : public KernelTest {
 protected:
  // Three items (a graded one of three categories and two 2PL) on one
  // dimension, 60 pattern rows drawn from a normal trait (about one
  // response in eight missing, frequencies 1..4): the likelihood has its
  // maximum inside the range. (Rows drawn at random, with no trait behind
  // them, fit the graded item so steep that its likelihood still rises as
  // its boundaries grow steeper at the nodes they pass: no maximum.)
  void model() {
    grid(11, 4.0);
    items(1, {4, 12, 12}, 1);
    std::normal_distribution<double> normal;
    for (int32_t p = 0; p < 60; ++p) {
      const double t = normal(rng);
      const auto draw = [&](double a, double b) { return U(rng) < 1.0 / (1.0 + std::exp(-(a * t - b))); };
      const int32_t graded = int32_t(draw(1.5, -0.6)) + int32_t(draw(1.5, 0.6));
      std::vector<int32_t> row = {graded, draw(1.2, 0.3) ? 1 : 0, draw(0.9, -0.4) ? 1 : 0};
      for (int32_t& y : row)
        if (U(rng) < 0.125) y = 999;
      row.push_back(1 + int32_t(U(rng) * 4));
      rows.push_back(row);
    }
    finish();
  }
  // The maximum of the likelihood, by the unconstrained minimiser; with
  // HELD, that parameter kept at its value in X.
  void maximise(int32_t held = 0) {
    size_arrays(fa, ga);
    const double pinned = held >= 1 ? X[std::size_t(held - 1)] : 0.0;
    const auto at = [&](std::span<const double> x) {
      std::vector<double> xx(x.begin(), x.end());
      if (held >= 1) xx[std::size_t(held - 1)] = pinned;
      return xx;
    };
    auto fcn = [&](int32_t n, std::span<const double> x, double& f) {
      const std::vector<double> xx = at(x);
      MAKEFARRAY(n, xx, IY, fa);
      GIRTFCNALL(n, xx, f, IY, COV, fa);
    };
    auto grd = [&](int32_t n, std::span<const double> x, std::span<double> g) {
      std::vector<double> xx = at(x);
      MAKEFARRAY(n, xx, IY, fa);
      MAKEGARRAY(n, xx, IY, ga);
      GIRTGDNALL(n, xx, g, IY, COV, fa, ga);
      if (held >= 1) g[std::size_t(held - 1)] = 0.0;
    };
    std::vector<double> fval(2), se(X.size());
    int32_t niter = 0;
    TECOPT.ITENOR = 500;
    TECOPT.IGRADN = 1;
    TECOPT.NEWTON = 3;
    ASSERT_EQ(
        uncmin_estimate(PARVAL.NFRCE, DATDES.IVB, X, fval, niter, se, 2000000, 1, fcn, grd, false),
        0);
    if (held >= 1) X[std::size_t(held - 1)] = pinned;
  }
  // -log L at x, as the probes take it.
  ProbeValue value() {
    size_arrays(fa, ga);
    return [this](std::span<const double> x) {
      double F = 0.0;
      MAKEFARRAY(PARVAL.NFRCE, x, IY, fa);
      GIRTFCNALL(PARVAL.NFRCE, x, F, IY, COV, fa);
      return F;
    };
  }
  // The gradient of -log L at X.
  std::vector<double> gradient() {
    std::vector<double> G(X.size(), 0.0);
    tables();
    GIRTGDNALL(PARVAL.NFRCE, X, G, IY, COV, fa, ga);
    return G;
  }
  double tolerance() const {
    double cases = 0.0;
    for (const auto& r : rows) cases += r.back();
    return GRADIENT_TOLERANCE * std::sqrt(cases);
  }
  // The code of slot S of item row R.
  int32_t code(int32_t r, int32_t s) { return PATTERN_MATRIX.at(r, s); }
  // Rows of the 16 patterns of four binary items on the grid, each with its
  // expected frequency among CASES (rounded; patterns expected below half a
  // case left out); P(t, P4) gives the four items' probabilities at node t.
  template <class Probabilities>
  void expected_rows(double cases, Probabilities P) {
    for (int32_t pattern = 0; pattern < 16; ++pattern) {
      std::vector<int32_t> row;
      for (int32_t j = 0; j < 4; ++j) row.push_back((pattern >> j) & 1);
      double p = 0.0;
      for (int32_t q = 0; q < RUNOPT.NQUAD; ++q) {
        double Pj[4];
        P(QUADGR.QNODE[std::size_t(q)], Pj);
        double l = QUADGR.QWGT[std::size_t(q)];
        for (int32_t j = 0; j < 4; ++j) l *= row[std::size_t(j)] == 1 ? Pj[j] : 1.0 - Pj[j];
        p += l;
      }
      row.push_back(int32_t(std::lround(cases * p)));
      if (row.back() > 0) rows.push_back(row);
    }
    finish();
  }
};

// Each kind of point gives its fault and a reason that names it.
double logistic(double z) { return 1.0 / (1.0 + std::exp(-z)); }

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
    if (name == "gradient") X[std::size_t(code(2, 3) - 1)] += 0.5;
    const PointCheck got = maximum_check(X, IY, COV);
    EXPECT_EQ(got.fault, c.want) << got.reason;
    EXPECT_EQ(got.reason.substr(0, std::string(c.reason).size()), c.reason);
    if (c.want == PointFault::none) {
      EXPECT_GT(got.gmax, 0.0);
      EXPECT_LE(got.gmax, tolerance());
      EXPECT_EQ(got.note, "");
    }
  }
}

// The intercept that carries a category no case of a group gives: a graded
// item's first or last threshold (not a middle one, held at the least
// gap), a partial credit or nominal item's B_k, a rating scale item's shared
// thresholds where no item gives the category; none where an equality
// with an item that gives it pins the intercept, or where it is fixed.
class EmptyCategoryTest : public ModelTest {
 protected:
  // Two items of family TYPE and four categories on one trait in GROUPS
  // groups, each intercept and slope free (a rating scale's thresholds
  // shared, the last fixed); every category given in every group but
  // those of MISSING: {item, group, category from 0}.
  std::vector<EmptyCategory> run(int32_t type, int32_t groups,
                                 const std::vector<std::array<int32_t, 3>>& missing,
                                 const std::function<void()>& shape = nullptr) {
    layout(4, 1, 2, groups);
    for (int32_t j = 1; j <= 2; ++j) item(j, type, 4);
    for (int32_t g = 1; g <= groups; ++g)
      for (int32_t j = 1; j <= 2; ++j) {
        const int32_t r = (g - 1) * 2 + j;
        for (int32_t k = 1; k <= 3; ++k) {
          if (type == 3 && k == 3) fix(r, k + 2, 0);
          else if (type == 3 && (j > 1 || g > 1)) fix(r, k + 2, PATTERN_MATRIX.at(1, k + 2));
          else put(r, k + 2, 0.0);
        }
        put(r, type == 5 ? 8 : 7, 1.0);
      }
    if (shape) shape();
    PARVAL.NFRCE = int32_t(X.size());
    const auto gone = [&](int32_t j, int32_t g, int32_t c) {
      for (const auto& m : missing)
        if (m[0] == j && m[1] == g && m[2] == c) return true;
      return false;
    };
    // Each group's rows: the four categories of item 1 against those of
    // item 2, leaving out a category no case gives.
    std::vector<std::array<int32_t, 2>> rows;
    for (int32_t g = 1; g <= groups; ++g) {
      int32_t n = 0;
      for (int32_t a = 0; a < 4; ++a)
        for (int32_t b = 0; b < 4; ++b) {
          if (gone(1, g, a) || gone(2, g, b)) continue;
          rows.push_back({a, b});
          ++n;
        }
      GRPCOM.NPATG[std::size_t(g - 1)] = n;
    }
    const int32_t NPAT = int32_t(rows.size());
    DATDES.NNN = NPAT;
    IY.assign(std::size_t(NPAT) * 3, 2);
    for (int32_t p = 0; p < NPAT; ++p)
      for (int32_t j = 0; j < 2; ++j) IY[std::size_t(j * NPAT + p)] = rows[std::size_t(p)][std::size_t(j)];
    return runaway_intercepts(IY, NPAT, 2, PARVAL.NFRCE);
  }
  std::vector<int32_t> IY;
};

TEST_F(EmptyCategoryTest, NamesTheInterceptThatCarriesIt) {
  struct Case {
    const char* name;
    int32_t type, groups;
    std::vector<std::array<int32_t, 3>> missing;
    int32_t item, group, category, intercept;  // item 0: none
  };
  const Case kCases[] = {
      {"graded, highest", 4, 1, {{2, 1, 3}}, 2, 1, 4, 3},
      {"graded, lowest", 4, 1, {{2, 1, 0}}, 2, 1, 1, 1},
      {"graded, middle: a bound", 4, 1, {{2, 1, 1}}, 0, 0, 0, 0},
      {"partial credit, middle", 2, 1, {{2, 1, 2}}, 2, 1, 3, 2},
      {"partial credit, lowest", 2, 1, {{1, 1, 0}}, 1, 1, 1, 1},
      {"nominal, highest", 5, 1, {{1, 1, 3}}, 1, 1, 4, 3},
      {"rating scale, one item's highest", 3, 1, {{2, 1, 3}}, 0, 0, 0, 0},
      {"rating scale, every item's middle", 3, 1, {{1, 1, 1}, {2, 1, 1}}, 1, 1, 2, 1},
      {"rating scale, every item's highest", 3, 1, {{1, 1, 3}, {2, 1, 3}}, 1, 1, 4, 2},
      {"graded, group 2's highest", 4, 2, {{2, 2, 3}}, 2, 2, 4, 3},
      {"graded, a group's highest made equal", 4, 2, {{2, 2, 3}}, 0, 0, 0, 0},
      {"graded, highest fixed", 4, 1, {{2, 1, 3}}, 0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::string name = c.name;
    const std::vector<EmptyCategory> got = run(c.type, c.groups, c.missing, [&] {
      // Group 2's last threshold of item 2 is group 1's; item 2's is fixed.
      if (name == "graded, a group's highest made equal")
        PATTERN_MATRIX.at(4, 5) = PATTERN_MATRIX.at(2, 5);
      if (name == "graded, highest fixed") PATTERN_MATRIX.at(2, 5) = 0;
    });
    if (c.item == 0) {
      EXPECT_TRUE(got.empty()) << runaway_reason(got.front());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    const EmptyCategory& e = got.front();
    EXPECT_EQ(e.item, c.item);
    EXPECT_EQ(e.group, c.group);
    EXPECT_EQ(e.category, c.category);
    EXPECT_EQ(e.intercept, c.intercept);
    const int32_t row = (c.group - 1) * 2 + c.item;
    EXPECT_EQ(e.parameter, PATTERN_MATRIX.at(row, c.intercept + 2));
    const std::string where = c.groups > 1 ? " OF GROUP " + std::to_string(c.group) : "";
    EXPECT_EQ(runaway_reason(e),
              "CATEGORY " + std::to_string(c.category) + " OF ITEM " + std::to_string(c.item) +
                  " IS GIVEN BY NO CASE" + where + ": ITS INTERCEPT B_" + std::to_string(c.intercept) +
                  " (PARAMETER " + std::to_string(e.parameter) +
                  ") RUNS OFF, THE LIKELIHOOD HAS NO MAXIMUM");
  }
}

// The parameters that only items answered in one category carry: an
// item's own slots, not a slope it shares with an item answered in two
// categories; none where no item is answered so, or where every free
// parameter is such an item's (nothing else settles).
TEST_F(ConvergenceTest, TheParametersOfItemsAnsweredAlike) {
  struct Case {
    const char* name;
    std::vector<int32_t> alike;  // items (1-based) every row answers 1
    bool shared_slope;           // item 3's slope is item 2's
  };
  const Case kCases[] = {
      {"none alike", {}, false},
      {"item 2 alike", {2}, false},
      {"item 2 alike, its slope shared", {2}, true},
      {"every item alike", {1, 2, 3}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    rows.clear();
    X.clear();
    model();
    for (auto& r : rows)
      for (const int32_t j : c.alike) r[std::size_t(j - 1)] = 1;
    finish();
    if (c.shared_slope) PATTERN_MATRIX.at(3, 6) = code(2, 6);
    const int32_t N = PARVAL.NFRCE;
    const std::vector<char> got = one_category_parameters(IY, DATDES.NNN, DATDES.IVB, N);
    if (c.alike.size() != 1) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), std::size_t(N));
    std::vector<char> want(std::size_t(N), 0);
    for (int32_t slot = 1; slot <= regular_slots(); ++slot)
      if (code(2, slot) >= 1 && code(2, slot) <= N) want[std::size_t(code(2, slot) - 1)] = 1;
    if (c.shared_slope) want[std::size_t(code(2, 6) - 1)] = 0;
    EXPECT_EQ(got, want);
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
      {true, {1, "", 0, ""}, 1, ""},
      {true, {0, "LINE SEARCH FAILED (TERMINATION CODE -6)", 1, ""}, 1, ""},
      {true, {0, "ITERATION LIMIT REACHED", 0, ""}, 0, "ITERATION LIMIT REACHED"},
      {false, {1, "", 0, ""}, 0, "THE GRADIENT ENTRY OF PARAMETER "},
      {false,
       {0, "LINE SEARCH FAILED (TERMINATION CODE -6)", 1, ""},
       0,
       "THE GRADIENT ENTRY OF PARAMETER "},
      {false, {0, "ITERATION LIMIT REACHED", 0, ""}, 0, "ITERATION LIMIT REACHED"},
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

// Going on from the end point (go_on_from_end_point): from a point off the
// maximum the estimator starts anew from the probes' lower point, and the
// verdict is that of its new end point; not when ITER is spent, at most
// GO_ON_ROUNDS times when it keeps ending off the maximum, and false when
// its new end point cannot be judged. NITER counts every pass.
TEST_F(ConvergenceTest, GoesOnFromTheLowerPointWithinItsLimits) {
  struct Case {
    const char* name;
    int32_t spent;   // NITER before, of a LIMIT of 100
    bool mends;      // the new start ends at the maximum (else off it again)
    bool judged;     // what the start returns
    int32_t starts;  // starts made
    bool result;
    int32_t converged;
  };
  const Case kCases[] = {
      {"mended", 30, true, true, 1, true, 1},
      {"iterations spent", 100, true, true, 0, true, 0},
      {"never mended", 30, false, true, GO_ON_ROUNDS, true, 0},
      {"not finite", 30, true, false, 1, false, 0},
  };
  model();
  maximise();
  const std::vector<double> top = X;
  std::vector<double> off = top;
  off[std::size_t(code(2, 3) - 1)] += 0.5;
  const auto F = [&](std::span<const double> x) {
    std::vector<double> xx(x.begin(), x.end());
    double f = 0.0;
    MAKEFARRAY(PARVAL.NFRCE, xx, IY, fa);
    GIRTFCNALL(PARVAL.NFRCE, xx, f, IY, COV, fa);
    return f;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    X = off;
    SOLVER_END = SolverEnd{1, "", 0, ""};
    int32_t NITER = c.spent, starts = 0;
    const GoOnStart start = [&](bool lower, int32_t left, int32_t& iterations) {
      ++starts;
      EXPECT_TRUE(lower);
      EXPECT_EQ(left, 100 - NITER);
      EXPECT_LT(F(X), F(off) - 0.5 * PROBE_TOLERANCE);
      X = c.mends ? top : off;
      SOLVER_END.converged = 1;
      iterations = 7;
      return c.judged;
    };
    EXPECT_EQ(go_on_from_end_point(X, NITER, 100, IY, COV, 0, start), c.result);
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(NITER, c.spent + 7 * c.starts);
    if (c.result) {
      EXPECT_EQ(SOLVER_END.converged, c.converged) << SOLVER_END.reason;
    }
  }
}

// A new start from a probe's lower point that strays to a point higher
// than an end point tested before: the run ends at the best end point
// tested, with its verdict (and its F for the estimator's record); a start
// that ends lower is kept.
TEST_F(ConvergenceTest, EndsAtTheBestEndPointWhereAStartStrays) {
  model();
  maximise();
  const std::vector<double> top = X;
  std::vector<double> off = top, far = top;
  const std::size_t b = std::size_t(code(2, 3) - 1);
  off[b] += 0.5;
  far[b] += 1.5;
  const auto F = [&](std::span<const double> x) {
    std::vector<double> xx(x.begin(), x.end());
    double f = 0.0;
    MAKEFARRAY(PARVAL.NFRCE, xx, IY, fa);
    GIRTFCNALL(PARVAL.NFRCE, xx, f, IY, COV, fa);
    return f;
  };
  ASSERT_GT(F(far), F(off) + PROBE_TOLERANCE);
  SOLVER_END = SolverEnd{1, "", 0, ""};
  settle_convergence(off, IY, COV);
  const std::string off_reason = SOLVER_END.reason;
  ASSERT_FALSE(off_reason.empty());
  struct Case {
    const char* name;
    const std::vector<double>* to;  // where every start ends
    const std::vector<double>* end;
    bool moved;
  };
  const Case kCases[] = {{"strays", &far, &off, true}, {"mends", &top, &top, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    X = off;
    SOLVER_END = SolverEnd{1, "", 0, ""};
    int32_t NITER = 10, starts = 0;
    const GoOnStart start = [&](bool, int32_t, int32_t& iterations) {
      ++starts;
      X = *c.to;
      SOLVER_END = SolverEnd{1, "", 0, ""};
      iterations = 5;
      return true;
    };
    GoOnRecord record;
    EXPECT_TRUE(go_on_from_end_point(X, NITER, 100, IY, COV, 0, start, record));
    EXPECT_GE(starts, 1);
    EXPECT_EQ(NITER, 10 + 5 * starts);
    EXPECT_EQ(X, *c.end);
    EXPECT_EQ(record.moved, c.moved);
    if (c.moved) {
      // The verdict of the end point gone back to.
      EXPECT_EQ(SOLVER_END.converged, 0);
      EXPECT_EQ(SOLVER_END.reason, off_reason);
      EXPECT_NEAR(record.value, F(off), 1e-9 * std::abs(F(off)));
    } else {
      EXPECT_EQ(SOLVER_END.converged, 1) << SOLVER_END.reason;
    }
  }
}

// Going on from an end point whose gradient fails where no probe finds a
// point lower by the tolerance: the probes' lower point, nearer the
// maximum, is where the estimator starts (its own stop rule, stricter:
// LOWER false), where it may go on from its end point at all.
TEST_F(ConvergenceTest, GoesOnFromTheEndPointNearerTheMaximum) {
  model();
  maximise();
  const std::vector<double> top = X;
  // An intercept off its maximum by so little that -2 log L rises by less
  // than the tolerance while its gradient entry exceeds the verdict's.
  const std::size_t b = std::size_t(code(2, 3) - 1);
  X[b] += 0.012;
  ASSERT_GT(std::abs(gradient()[b]), tolerance());
  const std::vector<double> off = X;
  const auto F = [&](std::span<const double> x) {
    std::vector<double> xx(x.begin(), x.end());
    double f = 0.0;
    MAKEFARRAY(PARVAL.NFRCE, xx, IY, fa);
    GIRTFCNALL(PARVAL.NFRCE, xx, f, IY, COV, fa);
    return f;
  };
  ASSERT_LT(F(off) - F(top), 0.5 * PROBE_TOLERANCE);
  const PointCheck check = maximum_check(X, IY, COV);
  EXPECT_EQ(check.fault, PointFault::gradient) << check.reason;
  EXPECT_TRUE(check.better.empty());
  ASSERT_EQ(check.nearer.size(), X.size());
  EXPECT_LT(F(check.nearer), F(off));
  for (const int32_t from_end_point : {0, 1}) {
    SCOPED_TRACE(from_end_point);
    X = off;
    SOLVER_END = SolverEnd{1, "", 0, ""};
    int32_t NITER = 10, starts = 0;
    const GoOnStart start = [&](bool lower, int32_t, int32_t& iterations) {
      ++starts;
      EXPECT_FALSE(lower);
      EXPECT_EQ(X, check.nearer);
      X = top;
      iterations = 3;
      return true;
    };
    EXPECT_TRUE(go_on_from_end_point(X, NITER, 100, IY, COV, from_end_point, start));
    EXPECT_EQ(starts, from_end_point);
    EXPECT_EQ(SOLVER_END.converged, from_end_point) << SOLVER_END.reason;
  }
}

// A solver stopped by its limit (or an error) keeps its reason, unless the
// data give the truer one: an item answered in one category, or a slope
// that runs off (five identical items, 48 cases answering all of them and
// 252 none, at slope 15 between two nodes). Such a point is no start to go
// on from.
TEST_F(ConvergenceTest, TheDataGiveTheTruerReason) {
  for (const bool one_category : {true, false}) {
    SCOPED_TRACE(one_category ? "one category" : "slope");
    SetUp();
    rows.clear();
    X.clear();
    grid(11, 4.0);
    items(1, {12, 12, 12, 12, 12}, 1);
    rows = {{1, 1, 1, 1, 1, 48}, {0, 0, 0, 0, 0, 252}};
    if (one_category)
      for (auto& row : rows) row[2] = 1;
    finish();
    for (int32_t j = 1; j <= 5; ++j) {
      X[std::size_t(code(j, 6) - 1)] = 15.0;
      X[std::size_t(code(j, 3) - 1)] = 0.9 * 15.0;
    }
    SOLVER_END = SolverEnd{0, "ITERATION LIMIT REACHED", 0, ""};
    const PointCheck check = settle_convergence(X, IY, COV);
    EXPECT_EQ(SOLVER_END.converged, 0);
    const std::string want = one_category ? "ITEM 3 IS ANSWERED IN ONE CATEGORY ONLY"
                                          : "THE SLOPE OF ITEM ";
    EXPECT_EQ(SOLVER_END.reason.substr(0, want.size()), want);
    EXPECT_FALSE(may_go_on(check));
    const PointCheck point = maximum_check(X, IY, COV);
    EXPECT_TRUE(point.no_maximum);
    EXPECT_FALSE(may_go_on(point));
  }
}

// A lower asymptote held at the upper bound of its range, the other
// parameters at their maximum, where the likelihood rises into the range
// (the data have no guessing): the point fails as held at that bound, by
// the gradient alone and with the probes. (Where the gradient points out of
// the range the bound holds a maximum: case mml_no_maximum.)
TEST_F(ConvergenceTest, ABoundAgainstAnInwardGradientFails) {
  // 300 cases of three items (slopes 1.2, 1.5, 1.0), the second fitted
  // with a lower asymptote.
  grid(11, 4.0);
  items(1, {12, 13, 12}, 1);
  std::normal_distribution<double> normal;
  for (int32_t p = 0; p < 300; ++p) {
    const double t = normal(rng);
    std::vector<int32_t> row;
    for (const auto& [a, b] : {std::pair{1.2, 0.3}, {1.5, -0.8}, {1.0, 0.5}})
      row.push_back(U(rng) < 1.0 / (1.0 + std::exp(-(a * t - b))) ? 1 : 0);
    row.push_back(1);
    rows.push_back(row);
  }
  finish();
  const int32_t c = code(2, 1);
  ASSERT_GE(c, 1);
  const std::string held = "PARAMETER " + std::to_string(c) + " IS HELD AT A BOUND";
  X[std::size_t(c - 1)] = double(0.99f);
  maximise(c);
  ASSERT_GT(gradient()[std::size_t(c - 1)], tolerance());
  for (const bool probe : {false, true}) {
    const PointCheck got = maximum_check(X, IY, COV, probe);
    EXPECT_EQ(got.fault, PointFault::bound) << got.reason;
    EXPECT_EQ(got.reason.substr(0, held.size()), held);
  }
}

// A lower asymptote held at 0.99, the guard below the model's end 1, where
// the likelihood rises beyond it: the item's expected counts (10^6 cases)
// come from a curve that stays at 0.998 up to the trait's mean and is 1
// above it, which no asymptote below 0.99 fits. The point fails as held
// there (no going on: the maximum lies beyond the estimators' range).
TEST_F(ConvergenceTest, AGuardOfTheAsymptoteHoldsNoMaximum) {
  grid(11, 4.0);
  items(1, {12, 13, 12, 12}, 1);
  expected_rows(1.0e6, [&](double t, double* P) {
    P[0] = logistic(1.2 * t - 0.3);
    P[1] = t < 0.0 ? 0.998 : 1.0;
    P[2] = logistic(1.5 * t + 0.8);
    P[3] = logistic(t - 0.5);
  });
  const int32_t c = code(2, 1);
  ASSERT_GE(c, 1);
  X[std::size_t(c - 1)] = double(0.99f);
  maximise(c);
  ASSERT_LT(gradient()[std::size_t(c - 1)], -tolerance());
  const std::string held =
      "PARAMETER " + std::to_string(c) + " IS HELD AT THE UPPER END OF ITS RANGE";
  for (const bool probe : {false, true}) {
    const PointCheck got = maximum_check(X, IY, COV, probe);
    EXPECT_EQ(got.fault, PointFault::guard) << got.reason;
    EXPECT_EQ(got.reason.substr(0, held.size()), held);
    EXPECT_FALSE(may_go_on(got));
  }
}

// A 3PL item whose curve lies on its asymptote over the whole grid (its
// intercept 20 beyond its slope times the grid's end), the other items
// fitted about it: its gradient entries are all but 0, and every other
// test passes; moved back into the grid with its slope and asymptote
// re-fitted, -2 log L falls far, and the estimator goes on from there.
TEST_F(ConvergenceTest, AnItemCurveOnItsAsymptoteIsNoMaximum) {
  grid(11, 4.0);
  items(1, {12, 13, 12, 12}, 1);
  expected_rows(3000.0, [&](double t, double* P) {
    P[0] = logistic(1.2 * t - 0.3);
    P[1] = 0.2 + 0.8 * logistic(1.3 * t - 0.2);
    P[2] = logistic(1.5 * t + 0.8);
    P[3] = logistic(t - 0.5);
  });
  const int32_t b = code(2, 3), a = code(2, RUNOPT.MAXCAT + 3);
  ASSERT_GE(b, 1);
  ASSERT_GE(a, 1);
  X[std::size_t(b - 1)] = 20.0;
  X[std::size_t(a - 1)] = 1.0;
  maximise(b);
  const PointCheck got = maximum_check(X, IY, COV);
  EXPECT_EQ(got.fault, PointFault::plateau) << got.reason;
  EXPECT_NE(got.reason.find("THE CURVE OF ITEM 2 LIES ON ITS ASYMPTOTE OVER THE GRID"),
            std::string::npos)
      << got.reason;
  EXPECT_TRUE(may_go_on(got));
  ASSERT_EQ(got.better.size(), X.size());
  const ProbeValue value = this->value();
  EXPECT_LT(value(got.better), value(X) - 10.0);
  // Without the probes (the gradient alone) the point passes.
  EXPECT_EQ(maximum_check(X, IY, COV, false).fault, PointFault::none);
}

// The probe beyond the guard, on 3000 cases whose item 2 rises from a floor
// near 1 below the trait's mean (0.996: -2 log L still falls as the
// asymptote goes on from 0.99 towards 1 with the item's intercept and slope
// re-fitted; the point fails as held there) or from 0.95 (the likelihood
// rises no further beyond the guard).
TEST_F(ConvergenceTest, TheProbeBeyondTheGuardFindsTheLikelihoodRising) {
  struct Case {
    const char* name;
    double floor;
    bool rises;
  };
  const Case kCases[] = {{"floor 0.996", 0.996, true}, {"floor 0.95", 0.95, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    rows.clear();
    X.clear();
    grid(11, 4.0);
    items(1, {12, 13, 12, 12}, 1);
    expected_rows(3000.0, [&](double t, double* P) {
      P[0] = logistic(1.2 * t - 0.3);
      P[1] = c.floor + (1.0 - c.floor) * logistic(3.0 * (t - 1.0));
      P[2] = logistic(1.5 * t + 0.8);
      P[3] = logistic(t - 0.5);
    });
    const int32_t v = code(2, 1);
    ASSERT_GE(v, 1);
    X[std::size_t(v - 1)] = double(0.99f);
    maximise(v);
    const ProbeValue value = this->value();
    const ModelBound guard{v, 0, 0.0, ASYMPTOTE_LOW, ASYMPTOTE_HIGH, true};
    const ProbeResult beyond = probe_beyond_guard(X, value(X), guard, value);
    EXPECT_EQ(beyond.rising, c.rises) << beyond.gain;
    if (!c.rises) continue;
    EXPECT_GT(beyond.gain, 0.0);
    ASSERT_EQ(beyond.point.size(), X.size());
    EXPECT_GT(beyond.point[std::size_t(v - 1)], double(0.99f));
    const PointCheck got = maximum_check(X, IY, COV);
    EXPECT_EQ(got.fault, PointFault::guard) << got.reason;
    const std::string held =
        "PARAMETER " + std::to_string(v) + " IS HELD AT THE UPPER END OF ITS RANGE";
    EXPECT_EQ(got.reason.substr(0, held.size()), held);
  }
}

// Five identical items (48 cases answer all of them, 252 none): at slope 15
// and location 0.9, between the nodes 0.8 and 1.6 of an 11-point grid, an
// item made steeper at its location fits better (its slope runs off towards
// a step, without end); at slope 1 the items are not steep and are not
// probed.
TEST_F(ConvergenceTest, ASlopeThatRunsOffIsFound) {
  grid(11, 4.0);
  items(1, {12, 12, 12, 12, 12}, 1);
  rows = {{1, 1, 1, 1, 1, 48}, {0, 0, 0, 0, 0, 252}};
  finish();
  const ProbeValue value = this->value();
  for (const double a : {15.0, 1.0}) {
    SCOPED_TRACE(a);
    for (int32_t j = 1; j <= 5; ++j) {
      X[std::size_t(code(j, 6) - 1)] = a;
      X[std::size_t(code(j, 3) - 1)] = 0.9 * a;
    }
    const ProbeResult got = probe_steeper(X, value(X), value);
    if (a > 1.0) {
      EXPECT_GT(got.gain, 0.5 * PROBE_TOLERANCE);
      // Steep items: each of the three trials about the location and the
      // nodes on either side.
      EXPECT_EQ(got.evaluations, 9 * 5);
    } else {
      EXPECT_EQ(got.evaluations, 0);
    }
    // The same outcome where every item's trial of one factor goes to the
    // caller at once: a round per factor.
    int32_t rounds = 0;
    const ProbeValues values = [&](std::span<const std::vector<double>> at, std::span<double> F) {
      ++rounds;
      for (std::size_t t = 0; t < at.size(); ++t) F[t] = value(at[t]);
    };
    const ProbeResult together = probe_steeper(X, value(X), value, values);
    EXPECT_EQ(together.gain, got.gain);
    EXPECT_EQ(together.row, got.row);
    EXPECT_EQ(together.rising, got.rising);
    EXPECT_EQ(together.rising_rows, got.rising_rows);
    EXPECT_EQ(together.point, got.point);
    EXPECT_EQ(together.evaluations, got.evaluations);
    EXPECT_EQ(rounds, a > 1.0 ? 3 : 0);
  }
}

// A steep item whose -2 log L falls as it grows twice as steep and then
// rises again by a few bits of F (a step whose likelihood no longer
// changes with its slope: the unconstrained minimiser said CONVERGED at
// such a slope where the others said it runs off), against one whose rise
// is a maximum of finite slope. F is a function of item 1's slope alone;
// items 2-5 are gentle and not probed.
TEST_F(ConvergenceTest, ASlopeFlatBeyondAFallRunsOff) {
  grid(11, 4.0);
  items(1, {12, 12, 12, 12, 12}, 1);
  rows = {{1, 1, 1, 1, 1, 48}, {0, 0, 0, 0, 0, 252}};
  finish();
  for (int32_t j = 1; j <= 5; ++j) {
    X[std::size_t(code(j, 6) - 1)] = j == 1 ? 15.0 : 1.0;
    X[std::size_t(code(j, 3) - 1)] = j == 1 ? 13.5 : 0.0;
  }
  const std::size_t a = std::size_t(code(1, 6) - 1);
  struct Case {
    double rise;  // of F from twice to four times as steep
    bool runs_off;
  };
  for (const Case c : {Case{1.9e-8, true}, Case{1.0e-4, false}}) {
    SCOPED_TRACE(c.rise);
    const ProbeValue value = [&](std::span<const double> x) {
      const double slope = x[a];
      return slope < 20.0 ? 1000.0 : slope < 40.0 ? 1000.0 - 1.5e-5 : 1000.0 - 1.5e-5 + c.rise;
    };
    const ProbeResult got = probe_steeper(X, value(X), value);
    EXPECT_EQ(got.rising, c.runs_off);
    EXPECT_EQ(got.rising_rows, c.runs_off ? std::vector<int32_t>{1} : std::vector<int32_t>{});
  }
}

// Nominal items: K categories on one trait, category 0 the base; slot 3
// onwards the intercepts b_1..b_(K-1), slot 8 onwards the category slopes
// s_1..s_(K-1), every other slot fixed at 0 (eta_k = s_k T + b_k).
class NominalSlopeTest : public ConvergenceTest {
 protected:
  // J items of K categories at slopes S and intercepts B (one per
  // category from 1).
  void nominal(int32_t J, int32_t K, const std::vector<double>& S, const std::vector<double>& B) {
    grid(11, 4.0);
    layout(3, 1, J);
    for (int32_t j = 1; j <= J; ++j) {
      item(j, 5, K);
      for (int32_t k = 1; k < K; ++k) {
        put(j, 2 + k, B[std::size_t(k - 1)]);
        put(j, 7 + k, S[std::size_t(k - 1)]);
      }
    }
  }
  int32_t slope(int32_t j, int32_t k) { return code(j, 7 + k); }
  int32_t intercept(int32_t j, int32_t k) { return code(j, 2 + k); }
};

// Two-category nominal items on Guttman data (48 cases answering all five
// in category 1, 252 none) whose category slopes are steep between two
// nodes: the slopes run off together, as a 2PL item's; at slope 1 no item
// is steep and the probe evaluates nothing.
TEST_F(NominalSlopeTest, CategorySlopesThatRunOffTogetherAreFound) {
  nominal(5, 2, {15.0}, {-13.5});
  rows = {{1, 1, 1, 1, 1, 48}, {0, 0, 0, 0, 0, 252}};
  finish();
  const ProbeValue value = this->value();
  for (const double a : {15.0, 1.0}) {
    SCOPED_TRACE(a);
    for (int32_t j = 1; j <= 5; ++j) {
      X[std::size_t(slope(j, 1) - 1)] = a;
      X[std::size_t(intercept(j, 1) - 1)] = -0.9 * a;
    }
    const ProbeResult got = probe_steeper(X, value(X), value);
    if (a > 1.0) {
      EXPECT_GT(got.gain, 0.5 * PROBE_TOLERANCE);
      EXPECT_TRUE(got.rising);
      ASSERT_EQ(got.point.size(), X.size());
      // Steeper: the item's category slope grew.
      const std::size_t s = std::size_t(slope(got.row, 1) - 1);
      EXPECT_GT(got.point[s], X[s]);
    } else {
      EXPECT_EQ(got.evaluations, 0);
    }
  }
}

// Three-category items whose top category alone is separated (48 cases
// answer every item in category 2, the others 0 or 1 at random): the
// boundary between categories 1 and 2 is steep (slopes 0.3 and 15) and
// runs off alone, while the gentle boundary between 0 and 1 stays; the
// end-point test names the slope that runs off, and finds no maximum
// there.
TEST_F(NominalSlopeTest, OneBoundaryThatRunsOffAloneIsFound) {
  nominal(5, 3, {0.3, 15.0}, {0.0, -13.5});
  rows.push_back({2, 2, 2, 2, 2, 48});
  for (int32_t p = 0; p < 252; ++p) {
    std::vector<int32_t> row;
    for (int32_t j = 0; j < 5; ++j) row.push_back(U(rng) < 0.5 ? 1 : 0);
    row.push_back(1);
    rows.push_back(row);
  }
  finish();
  const ProbeValue value = this->value();
  const ProbeResult got = probe_steeper(X, value(X), value);
  EXPECT_GT(got.gain, 0.5 * PROBE_TOLERANCE);
  ASSERT_EQ(got.point.size(), X.size());
  // The steep boundary grew steeper: category 2's slope.
  const std::size_t s2 = std::size_t(slope(got.row, 2) - 1);
  EXPECT_GT(got.point[s2], X[s2]);
  // Where the minimiser stops along it (category 2's slopes at least 15),
  // the test names a category slope that runs off.
  maximise();
  for (int32_t j = 1; j <= 5; ++j) {
    double& s = X[std::size_t(slope(j, 2) - 1)];
    s = std::max(s, 15.0);
  }
  const PointCheck check = maximum_check(X, IY, COV);
  EXPECT_TRUE(check.no_maximum) << check.reason;
  EXPECT_NE(check.reason.find("THE SLOPE OF CATEGORY 2 OF ITEM"), std::string::npos)
      << check.reason;
  // Within a second estimation the point is probed only below the ceiling
  // (the run's end point): at it, nothing the stationary probes find could
  // be kept, and the test stops after the gradient's.
  PROBE_CEILING = check.value;
  const PointCheck at_ceiling = maximum_check(X, IY, COV);
  PROBE_CEILING = check.value + 1.0;
  const PointCheck below_ceiling = maximum_check(X, IY, COV);
  PROBE_CEILING = HUGE_VAL;
  EXPECT_EQ(at_ceiling.fault, PointFault::none) << at_ceiling.reason;
  EXPECT_FALSE(at_ceiling.no_maximum);
  EXPECT_EQ(below_ceiling.reason, check.reason);
}

// Nominal items of three categories drawn from moderate slopes (200
// cases): at the maximum no category slope runs off, the probe finds no
// steeper point, and the point passes.
TEST_F(NominalSlopeTest, ATrueMaximumIsNoRunaway) {
  nominal(4, 3, {0.8, 1.6}, {0.3, -0.2});
  std::normal_distribution<double> normal;
  const double s[2] = {0.8, 1.6}, b[2] = {0.3, -0.2};
  for (int32_t p = 0; p < 200; ++p) {
    const double t = normal(rng);
    std::vector<int32_t> row;
    for (int32_t j = 0; j < 4; ++j) {
      const double e1 = std::exp(s[0] * t + b[0]), e2 = std::exp(s[1] * t + b[1]);
      const double u = U(rng) * (1.0 + e1 + e2);
      row.push_back(u < 1.0 ? 0 : u < 1.0 + e1 ? 1 : 2);
    }
    row.push_back(1);
    rows.push_back(row);
  }
  finish();
  maximise();
  const ProbeValue value = this->value();
  const ProbeResult got = probe_steeper(X, value(X), value);
  EXPECT_LE(got.gain, 0.5 * PROBE_TOLERANCE);
  EXPECT_FALSE(got.rising);
  const PointCheck check = maximum_check(X, IY, COV);
  EXPECT_EQ(check.fault, PointFault::none) << check.reason;
  EXPECT_FALSE(check.no_maximum);
}

// The latent distribution's parameters on their plateaus: two traits of
// three 2PL items each (r 0.6), one trait whose variance is free (item 1's
// slope fixed at 1; V 0.5), and two groups of four items (group 2's SD
// free, 1.3, its items its own, item 1's slope fixed at 1), 400 cases a
// group drawn from them.
class PlateauTest : public ConvergenceTest {
 protected:
  enum class Kind { correlation, variance, sd };
  // The model of KIND at the values that drew its data; the code of its
  // correlation, variance or group 2's SD.
  int32_t build(Kind kind) {
    SetUp();
    rows.clear();
    X.clear();
    grid(10, 4.0);
    const bool two = kind == Kind::correlation, groups = kind == Kind::sd;
    const std::vector<double> a = {1.0, 1.3, 0.8, 1.1, 1.5, 0.9}, b = {-0.5, 0.3, 0.8, -0.2, 0.4, -0.9};
    const int32_t J = groups ? 4 : 6;
    layout(3, two ? 2 : 1, J, groups ? 2 : 1);
    for (int32_t j = 1; j <= J; ++j) {
      item(j, 12, 2);
      put(j, 3, b[std::size_t(j - 1)]);
      const int32_t d = two && j > 3 ? 2 : 1;
      if (kind == Kind::variance && j == 1)
        fix(j, 5 + d, -1);
      else
        put(j, 5 + d, a[std::size_t(j - 1)]);
      if (!groups) continue;
      // Group 2's items its own, item 1's slope fixed at 1.
      put(J + j, 3, b[std::size_t(j - 1)]);
      if (j == 1)
        fix(J + j, 6, -1);
      else
        put(J + j, 6, a[std::size_t(j - 1)]);
    }
    int32_t v = 0;
    if (kind == Kind::correlation) {
      FACINF.VARFORM = 1;
      PATTERN_MATRIX.RPATMX[0] = PATTERN_MATRIX.RPATMX[2] = -1;
      v = PATTERN_MATRIX.RPATMX[1] = param(0.6);
    } else if (kind == Kind::variance) {
      FACINF.VARFORM = 1;
      v = PATTERN_MATRIX.RPATMX[0] = param(0.5);
    } else {
      v = GRPCOM.SDCD[1] = param(1.3);
    }
    std::normal_distribution<double> normal;
    for (int32_t p = 0; p < (groups ? 800 : 400); ++p) {
      const double z = normal(rng);
      const double t1 = kind == Kind::variance ? std::sqrt(0.5) * z : p >= 400 ? 1.3 * z : z;
      const double t2 = 0.6 * z + 0.8 * normal(rng);
      std::vector<int32_t> row;
      for (int32_t j = 1; j <= J; ++j) {
        const double t = two && j > 3 ? t2 : t1;
        const double aj = (kind == Kind::variance || p >= 400) && j == 1 ? 1.0 : a[std::size_t(j - 1)];
        row.push_back(U(rng) < logistic(aj * t + b[std::size_t(j - 1)]) ? 1 : 0);
      }
      row.push_back(1);
      rows.push_back(row);
    }
    finish(groups ? std::vector<int32_t>{400, 400} : std::vector<int32_t>{});
    size_arrays(fa, ga);
    return v;
  }
  double F(std::span<const double> x) {
    double f = 0.0;
    MAKEFARRAY(PARVAL.NFRCE, x, IY, fa);
    GIRTFCNALL(PARVAL.NFRCE, x, f, IY, COV, fa);
    return f;
  }
};

// At the maximum no parameter lies on a plateau and the probe evaluates
// nothing. At r 0.999, V 1E6 or a group SD of 1E3, the others at their
// maximum there, the likelihood is all but flat in that parameter (the
// gradient passes), but moved towards its neutral value it lowers
// -2 log L: the point fails naming it, and the estimator may go on from
// the lower point. The trials: the region's edge, then a quarter, half and
// all of the way; the variance's and the SD's twice, the second time with
// the free slopes of its trait or group scaled along (they shrank to
// match the scale, and only the fixed slope of item 1 is a step: the
// scale moved alone flattens the others).
TEST_F(PlateauTest, APlateauOfTheLatentDistributionIsNoMaximum) {
  struct Case {
    const char* name;
    Kind kind;
    double plateau;
    const char* what;
    int32_t trials;
    const char* along;  // the end of the reason: what moved along (empty: nothing)
  };
  const Case kCases[] = {
      {"correlation 0.999", Kind::correlation, 0.999, ", A CORRELATION OF 0.999, ", 4, ""},
      {"variance 1E6", Kind::variance, 1.0e6, ", A VARIANCE OF 1E+06, ", 8,
       ", ITS TRAIT'S FREE SLOPES SCALED ALONG"},
      {"group SD 1E3", Kind::sd, 1.0e3, ", A GROUP STANDARD DEVIATION OF 1E+03, ", 8,
       ", ITS GROUP'S FREE SLOPES SCALED ALONG"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int32_t v = build(c.kind);
    int32_t evaluations = 0;
    const ProbeValue value = [&](std::span<const double> x) {
      ++evaluations;
      return F(x);
    };
    maximise();
    EXPECT_TRUE(plateau_parameters(X).empty());
    EXPECT_EQ(probe_plateau(X, F(X), value).evaluations, 0);
    EXPECT_EQ(evaluations, 0);
    const PointCheck top = maximum_check(X, IY, COV);
    EXPECT_EQ(top.fault, PointFault::none) << top.reason;

    X[std::size_t(v - 1)] = c.plateau;
    maximise(v);
    const PlateauFall fall = probe_plateau(X, F(X), value);
    EXPECT_EQ(fall.evaluations, c.trials);
    EXPECT_EQ(evaluations, c.trials);
    EXPECT_EQ(fall.parameter.code, v);
    const bool along = *c.along != '\0';
    EXPECT_EQ(fall.along, along);
    const PointCheck got = maximum_check(X, IY, COV);
    EXPECT_EQ(got.fault, PointFault::plateau) << got.reason;
    EXPECT_LE(got.gmax, tolerance());
    const std::string want = "PARAMETER " + std::to_string(v) + c.what +
                             "LIES WHERE THE LIKELIHOOD IS FLAT: -2 LOG L FALLS BY ";
    EXPECT_EQ(got.reason.substr(0, want.size()), want);
    EXPECT_TRUE(got.reason.ends_with(along ? c.along : "")) << got.reason;
    EXPECT_EQ(got.reason.find("SCALED ALONG") != std::string::npos, along);
    EXPECT_TRUE(may_go_on(got));
    EXPECT_EQ(got.better.size(), X.size());
    if (got.better.size() != X.size()) continue;
    EXPECT_LT(F(got.better), F(X) - 0.5 * PROBE_TOLERANCE);
    for (std::size_t i = 0; i < X.size() && !along; ++i)
      if (i != std::size_t(v - 1)) {
        EXPECT_EQ(got.better[i], X[i]) << "entry " << i + 1;
      }
  }
}

// The models of the exact products' test: every kind the likelihood entry
// evaluates.
enum class HessianModel {
  families,             // one group and dimension, every family, a shared slope, a row not in use
  two_dimensions,       // independent
  correlated,           // the correlation free
  correlated_near_one,  // the correlation free at 0.996, on a grid of 61 x 61 points
  correlated_near_minus_one,  // the same at -0.996
  correlated_variance,  // F2's variance and the covariance free
  latent_variance,      // one dimension whose variance is free
  groups,               // group 2's mean and SD free
  covariates,           // item and subject covariates
  subject_covariates,   // three subject covariates (two share an effect) on every family
  group_covariate,      // three levels
  groups_covariates,    // two groups with an item covariate
  multilevel,           // two coefficients, a level-2 correlation
  multilevel_one,       // the random intercept alone
  ramsay,               // a Ramsay curve of three coefficients
  extreme,              // steep items and rows whose terms leave the range of doubles
};

class HessianProductsTest : public ConvergenceTest {
 protected:
  void SetUp() override {
    ConvergenceTest::SetUp();
    reset_mldata_words();
  }
  void TearDown() override {
    ConvergenceTest::TearDown();
    reset_mldata_words();
  }
  void build(HessianModel m) {
    SetUp();
    rows.clear();
    COV.clear();
    X.clear();
    fa = ProbArray{};
    ga = ProbArray{};
    using M = HessianModel;
    const bool near_one = m == M::correlated_near_one || m == M::correlated_near_minus_one;
    walked_correlations = near_one;
    if (near_one)
      grid(61, 6.0);
    else
      grid(9, 3.0);
    const bool two = m == M::two_dimensions || m == M::correlated || m == M::correlated_variance ||
                     near_one;
    const bool groups = m == M::groups || m == M::groups_covariates;
    if (m == M::families)
      items(1, {12, 13, 4, 2, 5, 3, 12});
    else if (m == M::subject_covariates)
      items(1, {12, 13, 4, 2, 5, 3});
    else if (m == M::extreme)
      items(1, std::vector<int32_t>(60, 12));
    else
      items(two ? 2 : 1, {12, 2, 4, 12}, groups ? 2 : 1);
    const auto uniform = [&](int32_t) { return U(rng) * 2 - 1; };
    switch (m) {
      case M::families:
        random_rows(90);
        // Item 7's slope is item 1's; item 3 is not in use.
        break;
      case M::correlated:
      case M::correlated_near_one:
      case M::correlated_near_minus_one:
        FACINF.VARFORM = 1;
        PATTERN_MATRIX.RPATMX[0] = PATTERN_MATRIX.RPATMX[2] = -1;
        PATTERN_MATRIX.RPATMX[1] = param(m == M::correlated            ? 0.3
                                         : m == M::correlated_near_one ? 0.996
                                                                       : -0.996);
        random_rows(40);
        break;
      case M::correlated_variance:
        FACINF.VARFORM = -1;
        PATTERN_MATRIX.RPATMX[0] = -1;
        PATTERN_MATRIX.RPATMX[2] = param(1.6);
        PATTERN_MATRIX.RPATMX[1] = param(0.5);
        random_rows(40);
        break;
      case M::latent_variance:
        FACINF.VARFORM = 1;
        PATTERN_MATRIX.RPATMX[0] = param(1.4);
        random_rows(40);
        break;
      case M::covariates:
        COVCOM.NICOVT = 1;
        COVCOM.NSCOVT = 1;
        NCOVT = 2;
        for (int32_t j = 1; j <= DATDES.IVB; ++j) ITEM_CATEGORY_TABLE.at(j, 3) = param(0.3 * U(rng));
        COVCOM.SCCODE[0] = param(0.2);
        // Few distinct values: the rows fall into classes.
        random_rows(40, 2, [&](int32_t) { return double(int32_t(U(rng) * 3)) - 1.0; });
        break;
      case M::subject_covariates:
        COVCOM.NICOVT = 1;
        COVCOM.NSCOVT = 3;
        NCOVT = 4;
        for (int32_t j = 1; j <= DATDES.IVB; ++j) ITEM_CATEGORY_TABLE.at(j, 3) = param(0.3 * U(rng));
        COVCOM.SCCODE[0] = param(0.2);
        COVCOM.SCCODE[1] = param(-0.15);
        COVCOM.SCCODE[2] = COVCOM.SCCODE[0];
        random_rows(60, 4, [&](int32_t) { return double(int32_t(U(rng) * 3)) - 1.0; });
        break;
      case M::group_covariate:
        COVCOM.NGCOVT = 1;
        COVCOM.GCOVT[0] = 3005;
        NCOVT = 1;
        for (int32_t j = 1; j <= DATDES.IVB; ++j)
          for (int32_t l = 1; l <= 2; ++l)
            COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)] =
                param(0.4 * U(rng) - 0.2);
        random_rows(40, 1, [&](int32_t) { return double(int32_t(U(rng) * 3)); });
        break;
      case M::groups_covariates:
        COVCOM.NICOVT = 1;
        NCOVT = 1;
        for (int32_t j = 1; j <= DATDES.IVB; ++j) ITEM_CATEGORY_TABLE.at(j, 3) = param(0.3 * U(rng));
        random_rows(40, 1, [&](int32_t) { return double(int32_t(U(rng) * 2)); });
        break;
      case M::multilevel:
      case M::multilevel_one: {
        const int32_t NB = m == M::multilevel ? 2 : 1;
        MLRCOM.MLFLAG = 1;
        MLRCOM.MLSIZE1 = NB;
        MLRCOM.MLSIZE2 = 2;
        for (int32_t d = 1; d <= NB; ++d)
          for (int32_t k = 1; k <= 2; ++k)
            PATTERN_MATRIX.at(500 + d, k) = param(0.4 * U(rng) - 0.2);
        PATTERN_MATRIX.RPATMX[0] = param(0.9);
        if (NB == 2) {
          PATTERN_MATRIX.RPATMX[1] = param(0.3);
          PATTERN_MATRIX.RPATMX[2] = param(1.1);
        }
        D1CODE = param(0.7);
        // Clusters of four cases: a level-2 covariate per cluster, a
        // level-1 one of two values.
        random_rows(36, NB, uniform);
        for (int32_t p = 0; p < 36; ++p) {
          if (NB == 2) COV[std::size_t(p)] = p % 2 == 0 ? -1.0 : 0.5;
          COV[std::size_t((NB - 1) * 36 + p)] = 0.4 * double(p / 4) - 0.7;
        }
        for (auto& r : rows) r.back() = 1;
        break;
      }
      case M::extreme:
        // Sixty items of slope 8, every other one at -1.5 and at 1.5; rows
        // that answer the items below their level, from -3 to 3, one that
        // answers all, and one that answers only the hard ones (its terms
        // underflow at every point: it is summed on the log scale).
        for (int32_t j = 1; j <= 60; ++j) {
          X[std::size_t(code(j, 6) - 1)] = 8.0;
          X[std::size_t(code(j, 3) - 1)] = j % 2 == 0 ? 12.0 : -12.0;
        }
        random_rows(40);
        for (int32_t p = 0; p < 40; ++p)
          for (int32_t j = 0; j < 60; ++j) {
            const double level = -3.0 + 6.0 * p / 39.0, location = j % 2 == 1 ? 1.5 : -1.5;
            rows[std::size_t(p)][std::size_t(j)] =
                p == 0 ? 1 : p == 1 ? (j % 2 == 1 ? 1 : 0) : level > location ? 1 : 0;
          }
        break;
      case M::ramsay:
        MLRCOM.BSP = 2;
        MLRCOM.KNOTS = 3;
        for (int32_t k = 0; k < 3; ++k) MLRCOM.IKNOTS[std::size_t(k)] = param(0.3 * k - 0.2);
        random_rows(40);
        break;
      default:
        random_rows(40);
        break;
    }
    if (groups) {
      GRPCOM.MEANCD[1] = param(0.2);
      GRPCOM.SDCD[1] = param(1.1);
    }
    const int32_t n = int32_t(rows.size());
    finish(groups ? std::vector<int32_t>{n / 2, n - n / 2} : std::vector<int32_t>{n});
    if (m == M::families) {
      PATTERN_MATRIX.at(7, 6) = code(1, 6);
      PARMAP.IUSE[2] = 0;
    }
    if (NCOVT == 0 && MLRCOM.MLFLAG == 0) size_arrays(fa, ga);
  }
  // Whether parameter I (0-based) is carried by no item slot.
  bool population(std::size_t i) const {
    for (int32_t r = 1; r <= GRPCOM.NGRP * DATDES.IVB; ++r)
      for (int32_t s = 1; s <= regular_slots(); ++s)
        if (PATTERN_MATRIX.at(r, s) == int32_t(i) + 1) return false;
    return true;
  }
  // F and G at X as the end-point test takes them.
  double walk(std::vector<double>& G) {
    G.assign(X.size(), 0.0);
    if (!fa.v.empty()) {
      MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
      MAKEGARRAY(PARVAL.NFRCE, X, IY, ga);
    }
    double F = 0.0;
    std::vector<double> x = X;
    GIRTFCNGDNALL(PARVAL.NFRCE, x, F, G, IY, COV, fa, ga);
    return F;
  }
  // The gradient at X: analytic for the item parameters, central
  // differences of the likelihood for the others, extrapolated from steps
  // h and 2h (error of order h^4: near r = +-1 the h^2 error of one
  // difference reaches the tolerance). With WALKED_CORRELATIONS the
  // correlations' entries are the walk's own from the posterior counts
  // (CorrelationEntriesFromThePosteriorCounts checks them against
  // differences): near r = +-1 the rounding of differences of F, differenced
  // again along a direction, reaches the products' tolerance.
  bool walked_correlations = false;
  std::vector<double> reference_gradient() {
    std::vector<double> G;
    walk(G);
    const CorrelationCodes codes =
        walked_correlations ? analytic_correlation_codes(X.size()) : CorrelationCodes{};
    const auto walked = [&](std::size_t i) {
      return std::find(codes.code.begin(), codes.code.begin() + codes.n, int32_t(i) + 1) !=
             codes.code.begin() + codes.n;
    };
    for (std::size_t i = 0; i < X.size(); ++i)
      if (population(i) && !walked(i))
        G[i] = (4.0 * difference([&] { return entry_F(); }, i, 1.0e-5) -
                difference([&] { return entry_F(); }, i, 2.0e-5)) /
               3.0;
    return G;
  }
};

// The exact products of the curvature probe equal central differences of
// the gradient (analytic in the item parameters, differenced in the
// others) for every kind of model, with missing responses, a parameter
// shared by two items and an item row not in use, whether the rows'
// posterior weights are held or formed for each product; the tables'
// gradient and their F at another point are the likelihood's. The build
// checks its own F against the walk's and declines where they differ.
TEST_F(HessianProductsTest, MatchDifferencesOfTheGradient) {
  struct Case {
    const char* name;
    HessianModel model;
    int32_t differenced;  // parameters no slot carries
  };
  using M = HessianModel;
  const Case kCases[] = {
      {"every family", M::families, 0},
      {"two dimensions", M::two_dimensions, 0},
      {"correlated dimensions", M::correlated, 1},
      {"correlation 0.996, a fine grid", M::correlated_near_one, 1},
      {"correlation -0.996, a fine grid", M::correlated_near_minus_one, 1},
      {"correlated, a variance free", M::correlated_variance, 2},
      {"one dimension, its variance free", M::latent_variance, 1},
      {"two groups", M::groups, 2},
      {"item and subject covariates", M::covariates, 5},
      {"three subject covariates, every family", M::subject_covariates, 8},
      {"group covariate", M::group_covariate, 8},
      {"two groups, an item covariate", M::groups_covariates, 6},
      {"multilevel", M::multilevel, 8},
      {"multilevel, random intercept", M::multilevel_one, 4},
      {"Ramsay curve", M::ramsay, 3},
      {"rows beyond the range of doubles", M::extreme, 0},
  };
  int32_t held_served = 0;  // cases whose two-item point the held weights served
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    build(c.model);
    ASSERT_TRUE(HessianProducts::applies());
    std::vector<double> G;
    const double F = walk(G);
    HessianProducts hessian;
    ASSERT_TRUE(hessian.build(X, IY, COV, F, G));
    EXPECT_EQ(hessian.differenced_parameters(), c.differenced);
    // A likelihood the tables do not reproduce is declined.
    HessianProducts other;
    EXPECT_FALSE(other.build(X, IY, COV, F * (1.0 + 1.0e-6), G));
    // The tables' gradient, and their F a step away, are the likelihood's.
    {
      const std::vector<double> want = reference_gradient();
      for (std::size_t i = 0; i < X.size(); ++i)
        EXPECT_NEAR(hessian.gradient()[i], want[i], 1.0e-6 * std::max(1.0, std::abs(want[i])))
            << "gradient entry " << i + 1;
      const std::vector<double> x0 = X;
      for (std::size_t i = 0; i < X.size(); ++i) X[i] += 0.01 * (U(rng) - 0.5);
      const std::vector<double> x1 = X;
      const double f = entry_F();
      X = x0;
      double got = 0.0;
      ASSERT_TRUE(hessian.value(x1, got));
      EXPECT_NEAR(got, f, 1.0e-10 * std::abs(f));
      // One item's slope and intercept moved (the rows' posterior
      // weights and the item's ratios, where they serve).
      const int32_t a = code(2, 6), b = code(2, 3);
      X[std::size_t(a - 1)] *= 1.5;
      X[std::size_t(b - 1)] += 0.3;
      const std::vector<double> x2 = X;
      const double f2 = entry_F();
      X = x0;
      ASSERT_TRUE(hessian.value(x2, got));
      EXPECT_NEAR(got, f2, 1.0e-10 * std::abs(f2));
      ASSERT_TRUE(hessian.value(X, got, false));
      EXPECT_EQ(got, F);
    }
    // The same products where each forms the rows' posterior weights from
    // their terms.
    const std::size_t limit = POSTERIOR_LIMIT;
    POSTERIOR_LIMIT = 0;
    HessianProducts terms;
    ASSERT_TRUE(terms.build(X, IY, COV, F, G));
    POSTERIOR_LIMIT = limit;
    const std::size_t n = X.size();
    // Several points in one pass over the rows' terms: one item's
    // parameters moved (each of two ways; its items in at most
    // RATIO_BLOCKS classes) and every parameter moved are the
    // likelihood's, or left to the caller (NaN: more classes' items move,
    // or a parameter no slot carries); the tables' X gives F.
    {
      const std::vector<double> x0 = X;
      std::vector<std::vector<double>> points(4, x0);
      std::vector<double> want(4, F);
      const int32_t a = code(2, 6), b = code(2, 3);
      for (const std::size_t t : {std::size_t(0), std::size_t(1), std::size_t(3)}) {
        if (t == 3) {
          for (std::size_t i = 0; i < n; ++i) points[t][i] += 0.01;
        } else {
          points[t][std::size_t(a - 1)] *= t == 0 ? 1.5 : 0.6;
          points[t][std::size_t(b - 1)] += t == 0 ? 0.3 : -0.2;
        }
        X = points[t];
        want[t] = entry_F();
      }
      X = x0;
      std::vector<double> got(4, 0.0);
      terms.values(points, got);
      for (const std::size_t t : {std::size_t(0), std::size_t(1), std::size_t(3)}) {
        if (t < 3 && std::size_t(terms.classes()) <= RATIO_BLOCKS) {
          EXPECT_FALSE(std::isnan(got[t])) << "point " << t;
        }
        if (!std::isnan(got[t])) {
          EXPECT_NEAR(got[t], want[t], 1.0e-10 * std::abs(want[t])) << "point " << t;
        }
      }
      EXPECT_EQ(got[2], F);
      // The same points, and one that moves two items, where the rows'
      // posterior weights are held: in one pass over the rows each is
      // the ratio form's F of that point alone, to the bit.
      points.push_back(points[0]);
      const int32_t a3 = code(3, 6);
      points[4][std::size_t(a3 - 1)] *= 0.8;
      std::vector<double> held(points.size(), 0.0);
      hessian.values(points, held);
      for (std::size_t t = 0; t < points.size(); ++t) {
        double alone = 0.0;
        const bool served = hessian.value(points[t], alone, false);
        if (std::isnan(held[t])) {
          EXPECT_FALSE(served) << "point " << t;
          continue;
        }
        EXPECT_EQ(held[t], alone) << "point " << t;
        if (t < 2) {
          EXPECT_NEAR(held[t], want[t], 1.0e-10 * std::abs(want[t])) << "point " << t;
        }
        if (t == 4) ++held_served;
      }
    }
    std::vector<double> v(n), hv(n), hv2(n);
    {
      for (double& e : v) e = U(rng) - 0.5;
      hessian.product(v, hv);
      terms.product(v, hv2);
      for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(hv2[i], hv[i], 1.0e-12 * std::abs(hv[i]) + 1.0e-9);
      // Differences of the gradient along v, from steps h and 2h as above.
      constexpr double h = 1.0e-4;
      const std::vector<double> x0 = X;
      const auto along = [&](double t) {
        for (std::size_t i = 0; i < n; ++i) X[i] = x0[i] + t * v[i];
        std::vector<double> g = reference_gradient();
        X = x0;
        return g;
      };
      const std::vector<double> gp = along(h), gm = along(-h), gp2 = along(2.0 * h),
                                gm2 = along(-2.0 * h);
      double scale = 0.0;
      for (std::size_t i = 0; i < n; ++i) scale = std::max(scale, std::abs(hv[i]));
      ASSERT_GT(scale, 0.1);
      for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR(hv[i],
                    (4.0 * (gp[i] - gm[i]) / (2.0 * h) - (gp2[i] - gm2[i]) / (4.0 * h)) / 3.0,
                    1.0e-4 * scale)
            << "parameter " << i + 1;
    }
  }
  EXPECT_GT(held_served, 0);
}

// Pattern tables whose rows all count for nothing (F is 0): every
// frequency 0, or the rows in no group's range (the group's pattern count
// 0, as a model whose statements left it so gave; its rows have no class).
// The products' passes over the rows, with the rows' posterior weights
// held or formed for each product, read no row beyond the table (the pass
// that closes the last class's path ran on to a row past the last where
// no row had opened one) and give a product of 0.
TEST_F(HessianProductsTest, RowsThatCountForNothingGiveAZeroProduct) {
  for (const bool grouped : {true, false})
    for (const bool held : {true, false}) {
      SCOPED_TRACE(std::string(grouped ? "frequencies 0" : "rows in no group") +
                   (held ? ", posterior weights held" : ", posterior weights formed"));
      build(HessianModel::latent_variance);
      if (grouped) {
        const std::size_t freq = std::size_t(DATDES.IVB) * std::size_t(DATDES.NNN);
        for (std::size_t p = 0; p < std::size_t(DATDES.NNN); ++p) IY[freq + p] = 0;
      } else {
        GRPCOM.NPATG[0] = 0;
      }
      std::vector<double> G;
      const double F = walk(G);
      ASSERT_EQ(F, 0.0);
      const std::size_t limit = POSTERIOR_LIMIT;
      if (!held) POSTERIOR_LIMIT = 0;
      HessianProducts hessian;
      const bool built = hessian.build(X, IY, COV, F, G);
      POSTERIOR_LIMIT = limit;
      ASSERT_TRUE(built);
      std::vector<double> v(X.size(), 1.0), hv(X.size(), -1.0);
      hessian.product(v, hv);
      for (std::size_t i = 0; i < X.size(); ++i) EXPECT_EQ(hv[i], 0.0) << "parameter " << i + 1;
    }
}

// The row kernels of two lanes and of four (where the processor has them;
// these pass up to eight vectors of points at once) give the tables' F at
// other points, gradient and products bit for bit alike: on grids of 81
// points (two dimensions) and of 61 (one, a fine grid), the posterior
// weights held by the build, or formed from the terms by the first
// product (each row over its own vectors of points), which keeps them,
// the later ones reading them.
TEST_F(HessianProductsTest, KernelsOfTwoAndFourLanesGiveTheSameBits) {
  using M = HessianModel;
  const std::size_t limit = POSTERIOR_LIMIT;
  const int32_t before = PRODUCTS_BEFORE_HOLDING;
  for (const HessianModel m : {M::two_dimensions, M::correlated_near_one})
    for (const bool held : {true, false}) {
      SCOPED_TRACE(std::string(m == M::two_dimensions ? "81 points" : "61 points") +
                   (held ? ", posterior weights held" : ", posterior weights formed"));
      build(m);
      std::vector<double> G;
      const double F = walk(G);
      const std::size_t n = X.size();
      std::vector<std::vector<double>> v(3, std::vector<double>(n));
      for (auto& vk : v)
        for (double& e : vk) e = U(rng) - 0.5;
      std::vector<std::vector<double>> points(2, X);
      points[0][std::size_t(code(2, 6) - 1)] *= 1.5;
      points[1][std::size_t(code(3, 3) - 1)] -= 0.2;
      std::vector<double> got[2];
      for (const int32_t lanes : {2, 4}) {
        WALK_SCRATCH.lanes = lanes;
        PRODUCTS_BEFORE_HOLDING = 1;
        if (!held) POSTERIOR_LIMIT = 0;
        HessianProducts hessian;
        const bool built = hessian.build(X, IY, COV, F, G);
        POSTERIOR_LIMIT = limit;
        ASSERT_TRUE(built);
        std::vector<double>& all = got[lanes / 4];
        all.assign(hessian.gradient().begin(), hessian.gradient().end());
        std::vector<double> hv(n), f(points.size());
        for (const auto& vk : v) {
          hessian.product(vk, hv);
          all.insert(all.end(), hv.begin(), hv.end());
        }
        hessian.values(points, f);
        all.insert(all.end(), f.begin(), f.end());
      }
      WALK_SCRATCH.lanes = 0;
      PRODUCTS_BEFORE_HOLDING = before;
      ASSERT_EQ(got[0].size(), got[1].size());
      for (std::size_t i = 0; i < got[0].size(); ++i)
        EXPECT_EQ(std::memcmp(&got[0][i], &got[1][i], sizeof(double)), 0)
            << "value " << i << ": " << got[0][i] << " against " << got[1][i];
    }
}

// A pass over the rows keeps a row's products over its first items only as
// deep as the row walked after it shares them, and that row starts from
// there, passing over the rows that count for nothing: in threes of rows
// whose middle one has frequency 0, the last repeats the first's
// responses but the last while the middle one differs from the first
// item on, or the middle one repeats them while the last differs from the
// second item on; the rows give the table's F at X (the build's check)
// and elsewhere, one item moved (the pass over the rows' terms) or all.
TEST_F(HessianProductsTest, RowsShareProductsWithTheNextRowWalked) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "posterior weights held" : "posterior weights formed");
    build(HessianModel::two_dimensions);
    const std::size_t n = std::size_t(DATDES.NNN), items = std::size_t(DATDES.IVB);
    const auto y = [&](std::size_t j, std::size_t p) -> int32_t& { return IY[j * n + p]; };
    for (std::size_t p = 0; p + 2 < n; p += 3) {
      const bool last_alike = p % 2 == 0;
      y(0, p) = 0;
      y(1, p) = 0;
      for (std::size_t j = 0; j + 1 < items; ++j) y(j, last_alike ? p + 2 : p + 1) = y(j, p);
      if (last_alike) {
        y(0, p + 1) = 1;
      } else {
        y(0, p + 2) = 0;
        y(1, p + 2) = 1;
      }
      y(items, p + 1) = 0;
    }
    std::vector<double> G;
    const double F = walk(G);
    const std::size_t limit = POSTERIOR_LIMIT;
    if (!held) POSTERIOR_LIMIT = 0;
    HessianProducts hessian;
    const bool built = hessian.build(X, IY, COV, F, G);
    POSTERIOR_LIMIT = limit;
    ASSERT_TRUE(built);
    const std::vector<double> x0 = X;
    std::vector<std::vector<double>> points(2, x0);
    points[0][std::size_t(code(2, 6) - 1)] *= 1.5;
    points[0][std::size_t(code(2, 3) - 1)] += 0.3;
    for (double& e : points[1]) e += 0.01;
    std::vector<double> want(2), got(2), one(2);
    for (std::size_t t = 0; t < 2; ++t) {
      X = points[t];
      want[t] = entry_F();
    }
    X = x0;
    hessian.values(points, got);
    for (std::size_t t = 0; t < 2; ++t) {
      ASSERT_TRUE(hessian.value(points[t], one[t]));
      EXPECT_NEAR(one[t], want[t], 1.0e-10 * std::abs(want[t])) << "point " << t;
      if ((!held && t == 0) || !std::isnan(got[t])) {
        EXPECT_NEAR(got[t], want[t], 1.0e-10 * std::abs(want[t])) << "point " << t;
      }
    }
  }
}

// Where the build does not hold the rows' posterior weights, the product
// after PRODUCTS_BEFORE_HOLDING keeps those it forms (where they fit in
// LATE_POSTERIOR_LIMIT; with none before, the build's pass keeps them)
// and the later ones read them: every product, formed, kept or read, is
// that of a build that held them, to rounding: on a grid of 9 points (the
// 16-point streams), of 81 (each row's own vectors of points), and with
// rows whose terms leave the range of doubles (formed from their
// logarithms).
TEST_F(HessianProductsTest, KeepThePosteriorWeightsAfterTheFirstProducts) {
  struct Case {
    const char* name;
    HessianModel model;
  };
  using M = HessianModel;
  const Case kCases[] = {
      {"one dimension, 9 points", M::latent_variance},
      {"two dimensions, 81 points", M::two_dimensions},
      {"rows beyond the range of doubles", M::extreme},
  };
  const std::size_t limit = POSTERIOR_LIMIT, late_limit = LATE_POSTERIOR_LIMIT;
  const int32_t before = PRODUCTS_BEFORE_HOLDING;
  for (const int32_t holding : {2, 0}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(holding) +
                   " products before keeping");
      PRODUCTS_BEFORE_HOLDING = holding;
      build(c.model);
      std::vector<double> G;
      const double F = walk(G);
      HessianProducts held;
      ASSERT_TRUE(held.build(X, IY, COV, F, G));
      POSTERIOR_LIMIT = 0;
      HessianProducts formed, capped;
      ASSERT_TRUE(formed.build(X, IY, COV, F, G));
      EXPECT_EQ(formed.posterior_held_late(), holding == 0);
      LATE_POSTERIOR_LIMIT = 64;  // (too few for the rows' points: the build's pass keeps none)
      ASSERT_TRUE(capped.build(X, IY, COV, F, G));
      LATE_POSTERIOR_LIMIT = late_limit;
      POSTERIOR_LIMIT = limit;
      const std::size_t n = X.size();
      std::vector<std::vector<double>> v(5, std::vector<double>(n));
      for (auto& vk : v)
        for (double& e : vk) e = U(rng) - 0.5;
      v[4] = v[0];
      std::vector<double> want(n), got(n), first(n), none(n);
      for (std::size_t k = 0; k < v.size(); ++k) {
        SCOPED_TRACE("product " + std::to_string(k + 1));
        held.product(v[k], want);
        formed.product(v[k], got);
        LATE_POSTERIOR_LIMIT = 0;  // (where they would not fit)
        capped.product(v[k], none);
        LATE_POSTERIOR_LIMIT = late_limit;
        if (k == 0) first = got;
        const bool late = k >= std::size_t(PRODUCTS_BEFORE_HOLDING);
        EXPECT_EQ(formed.posterior_held_late(), late);
        EXPECT_FALSE(held.posterior_held_late());
        EXPECT_FALSE(capped.posterior_held_late());
        for (std::size_t i = 0; i < n; ++i) {
          EXPECT_NEAR(got[i], want[i], 1.0e-12 * std::abs(want[i]) + 1.0e-9)
              << "parameter " << i + 1;
          EXPECT_NEAR(none[i], want[i], 1.0e-12 * std::abs(want[i]) + 1.0e-9)
              << "parameter " << i + 1;
        }
      }
      // The last vector is the first: the same product to rounding.
      for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR(got[i], first[i], 1.0e-12 * std::abs(first[i]) + 1.0e-9)
            << "parameter " << i + 1;
      // A new build forms them again (its pass keeps them where no product
      // comes first).
      POSTERIOR_LIMIT = 0;
      ASSERT_TRUE(formed.build(X, IY, COV, F, G));
      POSTERIOR_LIMIT = limit;
      EXPECT_EQ(formed.posterior_held_late(), holding == 0);
    }
  }
  PRODUCTS_BEFORE_HOLDING = before;
}

// The products' classes: rows share a class only where their items have
// the same probabilities at every point (the same group, and covariate
// values equal to the bit), numbered in the order of their first rows.
TEST(HessianModelSteps, RowsShareAClassOnlyWithEqualGroupAndCovariates) {
  using hessian_model::row_classes;
  const double nan = std::nan("");
  std::array<int32_t, 300> npatg{};
  npatg[0] = 3;
  npatg[1] = 3;
  struct Case {
    const char* name;
    int32_t mode, NGRP;
    bool every_row;
    std::vector<double> cov;  // one column
    std::vector<int32_t> want_row;
    int32_t want_classes;
  };
  const Case kCases[] = {
      {"two groups by their counts", 0, 2, false, {}, {0, 0, 0, 1, 1, 1}, 2},
      {"one group takes every row", 0, 1, true, {}, {0, 0, 0, 0, 0, 0}, 1},
      // Row 4 repeats row 1's value in the other group; NaN is one value,
      // -0 another than 0.
      {"covariates within groups",
       1,
       2,
       false,
       {1.0, nan, 1.0, 1.0, -0.0, 0.0},
       {0, 1, 0, 2, 3, 4},
       5},
      {"multilevel rows ignore the groups",
       2,
       2,
       false,
       {0.5, 0.5, 2.0, 0.5, 2.0, nan},
       {0, 0, 1, 0, 1, 2},
       3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int32_t ncov = c.cov.empty() ? 0 : 1;
    const hessian_model::RowClasses rc =
        row_classes(c.mode, 6, c.NGRP, npatg, c.every_row, ncov, c.cov);
    EXPECT_EQ(rc.row, c.want_row);
    ASSERT_EQ(int32_t(rc.classes.size()), c.want_classes);
    for (std::size_t p = 0; p < rc.row.size(); ++p) {
      const auto& [group, cv] = rc.classes[std::size_t(rc.row[p])];
      EXPECT_EQ(group, c.mode == 2 ? 1 : c.NGRP == 1 ? 1 : int32_t(p / 3) + 1) << "row " << p;
      if (ncov == 1) {
        const double want = c.cov[p];
        EXPECT_TRUE(std::isnan(want) ? std::isnan(cv[0])
                                     : cv[0] == want && std::signbit(cv[0]) == std::signbit(want))
            << "row " << p;
      }
    }
  }
}

// Each cell's count of rows, and each block's rows that miss its item,
// by either pass (block by block over a class's range of rows, or over
// the list of its class's rows): rows outside every class and rows of the
// other classes count nowhere, a code beyond the categories counts as
// missing.
TEST(HessianModelSteps, ResponseCountsByEitherPass) {
  constexpr int32_t NROW = 200;
  std::mt19937 rng(7);
  // Three classes interleaved, a few rows in none; class 0 and 2 hold
  // items of 2 and 4 categories, class 1 one item of 3.
  std::vector<int32_t> cls(NROW);
  for (int32_t& c : cls) c = int32_t(rng() % 4) - 1;
  std::vector<int32_t> iy(std::size_t(NROW) * 2);
  for (int32_t& y : iy) y = int32_t(rng() % 5) - (rng() % 7 == 0 ? 9 : 0);  // a few negative codes
  const int32_t* col0 = iy.data();
  const int32_t* col1 = iy.data() + NROW;
  const std::vector<hessian_model::BlockColumn> blocks = {
      {0, 2, 0, col0}, {0, 4, 2, col1}, {1, 3, 6, col0}, {2, 2, 9, col0}, {2, 4, 11, col1}};
  const int32_t ncells = 15;
  std::vector<int64_t> want(std::size_t(ncells) + blocks.size(), 0);
  for (std::size_t b = 0; b < blocks.size(); ++b)
    for (int32_t p = 0; p < NROW; ++p) {
      if (cls[std::size_t(p)] != blocks[b].c) continue;
      const int32_t y = blocks[b].column[p];
      ++want[y >= 0 && y < blocks[b].K ? std::size_t(blocks[b].cell0 + y)
                                       : std::size_t(ncells) + b];
    }
  EXPECT_EQ(hessian_model::response_counts(blocks, ncells, cls, 3, true), want);
  EXPECT_EQ(hessian_model::response_counts(blocks, ncells, cls, 3, false), want);
}

// The same counts where the classes are whole ranges of rows (one class,
// or classes one after another, some rows in none at the ends): each
// block's categories by a pass per category, up to 8 of them, and one of
// 9 by its tally.
TEST(HessianModelSteps, ResponseCountsOverWholeRanges) {
  constexpr int32_t NROW = 300;
  std::mt19937 rng(11);
  std::vector<int32_t> iy(std::size_t(NROW) * 2);
  for (int32_t& y : iy) y = int32_t(rng() % 10) - (rng() % 7 == 0 ? 12 : 0);
  const int32_t* col0 = iy.data();
  const int32_t* col1 = iy.data() + NROW;
  struct Case {
    const char* name;
    int32_t nclass;
  };
  for (const Case& c : {Case{"one class", 1}, Case{"three ranges", 3}}) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> cls(NROW, 0);
    if (c.nclass == 3)
      for (int32_t p = 0; p < NROW; ++p) cls[std::size_t(p)] = p < 5 || p >= 290 ? -1 : p / 100;
    std::vector<hessian_model::BlockColumn> blocks;
    int32_t ncells = 0;
    for (int32_t k = 0; k < c.nclass; ++k)
      for (const auto& [K, column] : {std::pair{2, col0}, std::pair{9, col1}, std::pair{5, col0}}) {
        blocks.push_back({k, K, ncells, column});
        ncells += K;
      }
    std::vector<int64_t> want(std::size_t(ncells) + blocks.size(), 0);
    for (std::size_t b = 0; b < blocks.size(); ++b)
      for (int32_t p = 0; p < NROW; ++p) {
        if (cls[std::size_t(p)] != blocks[b].c) continue;
        const int32_t y = blocks[b].column[p];
        ++want[y >= 0 && y < blocks[b].K ? std::size_t(blocks[b].cell0 + y)
                                         : std::size_t(ncells) + b];
      }
    EXPECT_EQ(hessian_model::response_counts(blocks, ncells, cls, c.nclass, true), want);
    EXPECT_EQ(hessian_model::response_counts(blocks, ncells, cls, c.nclass, false), want);
  }
}

// The probe along the gradient and the coordinates with large entries, on
// functions of two parameters with 100 cases (tolerance 0.1): a point of a
// smooth function whose entry is above the tolerance is found above a
// nearby point by more than PROBE_TOLERANCE (not a maximum); one less far
// above passes; so does a point at a step of F that the gradient points
// across, and a point whose entry points out of a bound.
TEST(ConvergenceProbe, FindsALowerPointOnlyWhereOneIs) {
  RUNOPT.NQUAD = 11;
  for (int32_t q = 0; q < 11; ++q) QUADGR.QNODE[std::size_t(q)] = -4.0 + 0.8 * q;
  struct Case {
    const char* name;
    double slope;  // dF/dx1 at the point; dF/dx2 is 0
    double step;   // the rise of F where x1 falls below 0
    double bound;  // a lower bound of x1 at 0 (when not 0: none)
    bool lower;
  };
  const Case kCases[] = {
      {"smooth, 4 of -2 log L below", 20.0, 0.0, 1.0, true},
      {"smooth, 0.0025 of -2 log L below", 0.5, 0.0, 1.0, false},
      {"at a step of 5", 20.0, 5.0, 1.0, false},
      {"at a bound", 20.0, 0.0, 0.0, false},
  };
  const double H = 100.0;  // curvature: 1 a case
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProbeValue value = [&](std::span<const double> x) {
      const double d = x[0];
      return c.slope * d + 0.5 * H * (d * d + x[1] * x[1]) + (d < 0.0 ? c.step : 0.0);
    };
    const std::vector<double> X0 = {0.0, 0.0}, G = {c.slope, 0.0};
    std::vector<ModelBound> bounds;
    if (c.bound == 0.0) bounds.push_back({1, 0, 0.0, 0.0, HUGE_VAL});
    const ProbeResult got = probe_directions(X0, value(X0), G, bounds, value, 100.0, 0.1);
    EXPECT_EQ(got.gain > 0.5 * PROBE_TOLERANCE, c.lower) << got.gain;
    if (c.lower) {
      EXPECT_NEAR(got.gain, c.slope * c.slope / (2.0 * H), 0.1 * got.gain);
    }
    EXPECT_LE(got.evaluations, 3 * 2);
  }
}

// The curvature probe's tests give it products and values, never a
// gradient walk.
const ProbeGradient NO_GRADIENT = [](std::span<const double>, std::span<double>) { return false; };

// F(x) = G'x + x'Hx/2 of a quadratic test function, H x by TIMES_H into HV.
ProbeValue quadratic_value(const std::vector<double>& G, ProbeProduct times_H,
                           std::vector<double>& Hv) {
  return [&G, times_H = std::move(times_H), &Hv](std::span<const double> x) {
    times_H(x, Hv);
    double f = 0.0;
    for (std::size_t i = 0; i < G.size(); ++i) f += G[i] * x[i] + 0.5 * x[i] * Hv[i];
    return f;
  };
}

// The Newton step of the curvature probe along a valley of little
// curvature, on a quadratic F of 60 parameters shaped as a Ramsay curve's
// fit: 58 item-like parameters of own curvatures 300 to 30000 and two
// curve-like ones of 3 and 2, all trading along one direction whose
// curvature, measured in each parameter's own scale, is a hundredth of the
// rest. The maximum lies 0.04 of -2 log L below X. Measured in the model's
// units the run finds a third of that gain; with the parameters' own
// curvatures the probe finds it.
TEST(ConvergenceProbe, MeasuresEachParameterInItsOwnCurvature) {
  RUNOPT.NQUAD = 11;
  for (int32_t q = 0; q < 11; ++q) QUADGR.QNODE[std::size_t(q)] = -4.0 + 0.8 * q;
  const std::size_t n = 60;
  std::vector<double> d(n), r(n), w(n);
  double ww = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double u = double(i) / double(n - 3);
    d[i] = i < n - 2 ? 300.0 * std::pow(100.0, u) : (i == n - 2 ? 3.0 : 2.0);
    r[i] = std::sqrt(d[i]);
    w[i] = 1.0 + 0.5 * std::sin(1.7 * double(i));
    ww += w[i] * w[i];
  }
  for (double& v : w) v /= std::sqrt(ww);
  // H = R (I - 0.99 w w') R, R = diag(sqrt(d)); the maximum at X + s,
  // s = 2 R^-1 w, gains 0.5 s'Hs = 0.02 of F.
  const auto times_H = [&](std::span<const double> v, std::span<double> out) {
    double dot = 0.0;
    for (std::size_t i = 0; i < n; ++i) dot += w[i] * r[i] * v[i];
    for (std::size_t i = 0; i < n; ++i) out[i] = r[i] * (r[i] * v[i] - 0.99 * w[i] * dot);
    return true;
  };
  std::vector<double> s(n), G(n), X(n, 0.0), Hv(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = 2.0 * w[i] / r[i];
  times_H(s, G);
  // Beside it, item-like entries far larger that gain little (0.001 of
  // F): the gradient of such a point, which the start of the run leans on.
  for (std::size_t i = 0; i < n; ++i)
    G[i] = -G[i] + (i < n - 2 ? 0.2 * std::sin(2.3 * double(i)) : 0.0);
  const ProbeValue value = quadratic_value(G, times_H, Hv);
  const ProbeResult bare = probe_curvature(X, 0.0, G, {}, value, NO_GRADIENT, times_H);
  const ProbeResult own = probe_curvature(X, 0.0, G, {}, value, NO_GRADIENT, times_H, {}, d);
  EXPECT_LT(bare.gain, 0.5 * own.gain);
  EXPECT_NEAR(own.gain, 0.02, 0.001);
  EXPECT_EQ(own.code, 2);
}

// The curvature probe's Newton step on a quadratic F of six parameters
// (curvatures 1 to 6 times C, exact products, the grid's spacing 0.8): a
// whole step shorter than a thousandth of that spacing whose predicted
// gain lies below NEGLIGIBLE is not walked (no evaluation, no point);
// a longer step, or one predicted to gain more, is walked whatever
// NEGLIGIBLE, and gains what the quadratic predicts.
TEST(ConvergenceProbe, WalksNoShortNewtonStepOfNegligibleGain) {
  RUNOPT.NQUAD = 11;
  for (int32_t q = 0; q < 11; ++q) QUADGR.QNODE[std::size_t(q)] = -4.0 + 0.8 * q;
  struct Case {
    const char* name;
    double C, g, negligible;  // curvature scale, gradient entries, NEGLIGIBLE
    bool walked;
  };
  // Step entries g / (k C), gain sum g^2 / (2 k C).
  const Case kCases[] = {
      {"short (1.2e-7), gain 1.2e-10", 1.0e4, 1.0e-3, 1.0e-4, false},
      {"short (1.2e-7), gain 1.2e-10, nothing negligible", 1.0e4, 1.0e-3, 0.0, true},
      {"short (1.2e-4), gain 1.2e-4", 1.0e4, 1.0, 1.0e-4, true},
      {"long (0.006), gain 3.1e-5", 1.0, 5.0e-3, 1.0e-4, true},
  };
  const std::size_t n = 6;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> X(n, 0.0), G(n, c.g), Hv(n);
    const auto times_H = [&](std::span<const double> v, std::span<double> out) {
      for (std::size_t i = 0; i < n; ++i) out[i] = c.C * double(i + 1) * v[i];
      return true;
    };
    const ProbeValue value = quadratic_value(G, times_H, Hv);
    double gain = 0.0;
    for (std::size_t i = 0; i < n; ++i) gain += c.g * c.g / (2.0 * c.C * double(i + 1));
    const ProbeResult got =
        probe_curvature(X, 0.0, G, {}, value, NO_GRADIENT, times_H, {}, {}, c.negligible);
    EXPECT_EQ(got.evaluations, c.walked ? 1 : 0);
    EXPECT_EQ(got.point.empty(), !c.walked);
    if (c.walked) {
      EXPECT_EQ(got.code, 2);
      EXPECT_NEAR(got.gain, gain, 1.0e-2 * gain);
    } else {
      EXPECT_EQ(got.gain, 0.0);
    }
  }
}

// The re-fit of a probe's entries, on F = 1000 + sum k (x - c)^2 / 2 over
// three of four entries (each of its steps costs 18 values for the
// differences): it walks no step whose predicted gain the rounding of F
// would hide (the search would halve it some 27 times to no end), nor one
// where F lies more than STAYS_ABOVE times that gain above the LEVEL its
// caller asks about; one within reach of LEVEL it walks to the minimum,
// and stops there.
TEST(ConvergenceProbe, TheRefitWalksOnlyStepsThatCanTellItsCaller) {
  struct Case {
    const char* name;
    double offset, level;  // of each entry from its minimum; LEVEL
    int32_t evaluations;
    bool moved;
  };
  const Case kCases[] = {
      {"at the minimum but for rounding", 1.0e-7, HUGE_VAL, 18, false},
      {"one away, 27 above the level", 1.0, 1000.0 - 25.5, 18, false},
      {"one away, the level within reach", 1.0, 1000.0 - 5.0, 37, true},
      {"one away, no level", 1.0, HUGE_VAL, 37, true},
  };
  const double k[3] = {1.0, 2.0, 0.5}, c[3] = {0.3, -1.2, 2.0};
  const int32_t codes[3] = {1, 2, 4};
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.name);
    int32_t evaluations = 0;
    const ProbeValue value = [&](std::span<const double> x) {
      ++evaluations;
      double f = 1000.0;
      for (int i = 0; i < 3; ++i) {
        const double e = x[std::size_t(codes[i] - 1)] - c[i];
        f += 0.5 * k[i] * e * e;
      }
      return f;
    };
    std::vector<double> X = {c[0] + t.offset, c[1] - t.offset, 7.0, c[2] + t.offset};
    const std::vector<double> start = X;
    double F = value(X);
    const double F_start = F;
    evaluations = 0;
    refit_entries(X, F, codes, value, 10, {}, t.level);
    EXPECT_EQ(evaluations, t.evaluations);
    EXPECT_EQ(X[2], 7.0);
    if (t.moved) {
      EXPECT_NEAR(F, 1000.0, 1.0e-6);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(X[std::size_t(codes[i] - 1)], c[i], 1.0e-3);
    } else {
      EXPECT_EQ(F, F_start);
      EXPECT_EQ(X, start);
    }
  }
}

// A descent whose falls shrink steadily ends where the rest of them cannot
// reach its target: the plateau probe's re-fit at a correlation's bound,
// 0.357 above the end point after falls of 0.45 of the one before, ends at
// its fourth step (it ran all 20); the re-fit of the verdict sweeps whose
// falls shrank unevenly through a slow stretch before it came below the
// end point runs on, and so does a descent whose target lies near.
TEST(ConvergenceProbe, ADescentWhoseFallsShrinkEndsShortOfAFarTarget) {
  struct Case {
    const char* name;
    double start;
    std::vector<double> gaps;  // above the target after each step
    int32_t ended;             // the step at which it ends; 0 none
  };
  const Case kCases[] = {
      {"a correlation held at its bound", 0.395830,
       {0.374205, 0.365253, 0.361155, 0.359233, 0.358322, 0.357887, 0.357678, 0.357576},
       4},
      {"a slow stretch, then below", 579.923,
       {541,   510.5, 506,   492.9, 484,   481.5, 478.9, 476.5, 474.9, 474.4, 459.4, 447.4,
        402.8, 341.5, 303.6, 229.9, 180.6, 167.7, 153.6, 140.6, 92.33, 67.19, 60.55, 57.04},
       0},
      {"a target near", 0.02, {0.01, 0.005, 0.0025, 0.00125, 0.000625, 0.0003125}, 0},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.name);
    ShrinkingFalls pace;
    int32_t ended = 0;
    double before = t.start;
    for (std::size_t i = 0; i < t.gaps.size() && ended == 0; ++i) {
      if (pace.out_of_reach(before - t.gaps[i], t.gaps[i])) ended = int32_t(i + 1);
      before = t.gaps[i];
    }
    EXPECT_EQ(ended, t.ended);
  }
}

// A step item's re-fit stops once it creeps far above the end point and
// not before: on a re-fit of a nominal run of 20 cases that crept on,
// 18 above, for 60 steps, its pace settles it at its 21st step; a re-fit
// of the verdict sweeps that went through a slow stretch 475 above (falls
// of 0.5 to 2.5 a step) before it fell by tens and came below the end
// point at its 48th step runs to there; a re-fit whose falls shrink near
// the end point runs on.
TEST(ConvergenceProbe, AStepItemsRefitStopsWhereItCreepsFarAbove) {
  struct Case {
    const char* name;
    double start;
    std::vector<double> gaps;  // above the end point after each step
    int32_t settled;           // the step at which the pace settles it; 0 none
  };
  const Case kCases[] = {
      {"creeping 18 above", 58.5006,
       {55.3924, 43.7145, 41.1607, 39.3697, 38.6317, 35.9969, 34.2562, 27.2195,
        24.6298, 21.2365, 21.0934, 20.2598, 18.2354, 18.0532, 18.0434, 18.0373,
        18.0005, 17.9741, 17.9525, 17.929,  17.9149, 17.8903, 17.8757, 17.8654},
       21},
      {"a slow stretch, then below", 579.923,
       {541,   510.5, 506,   492.9, 484,   481.5, 478.9, 476.5, 474.9, 474.4, 459.4, 447.4,
        402.8, 341.5, 303.6, 229.9, 180.6, 167.7, 153.6, 140.6, 92.33, 67.19, 60.55, 57.04,
        43.28, 39.64, 36.74, 35.59, 35.1,  34.67, 33.22, 32.53, 32.16, 30.5,  28.71, 27.6,
        27.58, 26.97, 26.27, 25.47, 24.62, 23.72, 21.79, 16.05, 5.523, 3.286, 1.149, -0.994},
       0},
      {"nearing the end point", 0.5,
       {0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.0078125, 0.00390625, 0.001953125,
        0.0009765625, 0.00048828125},
       0},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.name);
    RefitPace pace;
    int32_t settled = 0;
    double before = t.start;
    for (std::size_t i = 0; i < t.gaps.size() && settled == 0; ++i) {
      if (pace.settled_above(before - t.gaps[i], t.gaps[i])) settled = int32_t(i + 1);
      before = t.gaps[i];
    }
    EXPECT_EQ(settled, t.settled);
  }
}

// A step item's free re-fit ends once its moved intercepts came back to
// the end point's interval, and not while the item keeps its move: on the
// nominal run of 20 cases a free phase whose intercepts kept 0.012 of the
// move had 50 steps left, creeping to the end point; the re-fit of the
// verdict sweeps that came below the end point in its free phase kept 0.89
// of it; a move of its intercepts the other way, or of two codes of which
// one went back, is judged on their shift together.
TEST(ConvergenceProbe, AStepItemsFreeRefitEndsWhereItsItemWentBack) {
  struct Case {
    const char* name;
    std::vector<double> y;  // the re-fit's point (X is 0 in every code)
    std::vector<int32_t> moved;
    std::vector<double> shift;
    bool back;
  };
  const Case kCases[] = {
      {"kept 0.012 of the move", {0.5, 0.0119 * 0.5714, 3.0}, {2}, {0.5714}, true},
      {"kept 0.89 of it", {0.0, -0.89 * 0.3625}, {2}, {-0.3625}, false},
      {"beyond the end point", {-0.2, 1.0}, {1}, {0.5}, true},
      {"one of two codes back", {0.0, 0.4, 0.0}, {2, 3}, {0.4, 0.4}, false},
      {"both back", {0.0, 0.01, 0.02}, {2, 3}, {0.4, 0.4}, true},
      {"no shift", {0.0, 0.0}, {1}, {0.0}, false},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.name);
    const std::vector<double> X(t.y.size(), 0.0);
    EXPECT_EQ(moved_back(t.y, X, t.moved, t.shift), t.back);
  }
}

// The curvature probe's run stops before its ten steps once it has
// settled what it decides: on a quadratic F of 30 parameters whose
// curvatures, each in its own scale, spread over 0.7 to 1.3 but along one
// direction (about 0.5: a clear maximum with a small gradient), a few
// products give the Newton step's gain, exact ones or differences of the
// gradient (a walk each, where the tables do not serve), and with exact
// products the quadratic model's gradient at the step's point comes from
// the run without another product. Where that direction's curvature is
// negative (about -0.5: a saddle), the run goes on and the probe finds
// the fall along it.
TEST(ConvergenceProbe, TheRunStopsOnceItHasSettledWhatItDecides) {
  RUNOPT.NQUAD = 11;
  for (int32_t q = 0; q < 11; ++q) QUADGR.QNODE[std::size_t(q)] = -4.0 + 0.8 * q;
  const std::size_t n = 30;
  std::vector<double> d(n), r(n), e(n), w(n), G(n), X(n, 0.0), Hv(n);
  double ww = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    d[i] = 200.0 * (1.0 + double(i % 7));
    r[i] = std::sqrt(d[i]);
    e[i] = 1.0 + 0.3 * std::sin(0.7 * double(i));
    w[i] = 1.0 + 0.5 * std::cos(1.3 * double(i));
    ww += w[i] * w[i];
    G[i] = 0.3 * std::sin(2.1 * double(i) + 0.4);
  }
  for (double& v : w) v /= std::sqrt(ww);
  for (const bool exact_products : {true, false})
  for (const double c : {0.5, 1.5}) {
    SCOPED_TRACE(c);
    SCOPED_TRACE(exact_products ? "exact products" : "differences of the gradient");
    // H = R (E - c w w') R, R = diag(sqrt(d)), E = diag(e).
    int32_t products = 0;
    const auto times_H = [&](std::span<const double> v, std::span<double> out) {
      ++products;
      double dot = 0.0;
      for (std::size_t i = 0; i < n; ++i) dot += w[i] * r[i] * v[i];
      for (std::size_t i = 0; i < n; ++i) out[i] = r[i] * (e[i] * r[i] * v[i] - c * w[i] * dot);
      return true;
    };
    std::vector<double> hx(n);
    const ProbeValue value = [&](std::span<const double> x) {
      double dot = 0.0;
      for (std::size_t i = 0; i < n; ++i) dot += w[i] * r[i] * x[i];
      double f = 0.0;
      for (std::size_t i = 0; i < n; ++i)
        f += G[i] * x[i] + 0.5 * x[i] * r[i] * (e[i] * r[i] * x[i] - c * w[i] * dot);
      return f;
    };
    // The gradient G + H x, a walk each.
    int32_t walks = 0;
    const ProbeGradient gradient = [&](std::span<const double> x, std::span<double> g) {
      ++walks;
      times_H(x, g);
      for (std::size_t i = 0; i < n; ++i) g[i] += G[i];
      return true;
    };
    const ProbeResult got =
        exact_products ? probe_curvature(X, 0.0, G, {}, value, NO_GRADIENT, times_H, {}, d)
                       : probe_curvature(X, 0.0, G, {}, value, gradient, {}, {}, d);
    if (c < 1.0) {
      EXPECT_LT(exact_products ? products : walks, CURVATURE_STEPS);
      EXPECT_EQ(got.code, 2);
      // The Newton step's gain, 1/2 G' H^-1 G: H^-1 = R^-1 (E - c w w')^-1
      // R^-1, by Sherman and Morrison.
      double gg = 0.0, wg = 0.0, wew = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        gg += G[i] * G[i] / (d[i] * e[i]);
        wg += w[i] * G[i] / (r[i] * e[i]);
        wew += w[i] * w[i] / e[i];
      }
      const double exact = 0.5 * (gg + c * wg * wg / (1.0 - c * wew));
      EXPECT_NEAR(got.gain, exact, 0.02 * exact);
      if (!exact_products) continue;
      // The model's gradient at the step's point: G + H s.
      ASSERT_EQ(got.model_gradient.size(), n);
      std::vector<double> s(n);
      for (std::size_t i = 0; i < n; ++i) s[i] = got.point[i] - X[i];
      times_H(s, Hv);
      for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR(got.model_gradient[i], G[i] + Hv[i], 1.0e-6 * std::abs(G[i]) + 1.0e-9) << i;
    } else {
      EXPECT_EQ(got.code, 1);
      EXPECT_GT(got.gain, 0.5 * PROBE_TOLERANCE);
    }
  }
}

// Past its ten steps the curvature probe's run goes on while the Newton
// step's predicted gain lies between half the tolerance and the tolerance,
// and stops where that gain creeps: on a quadratic F of 60 parameters
// whose curvatures, each in its own scale, spread evenly in logarithm over
// a range (so that each step adds less of the Newton step), the gain
// CLOSE (in tolerances of F) of the exact Newton step's. Where it creeps
// well below the tolerance the run stops in far fewer than its forty
// steps with most of the gain; where its pace still reaches the tolerance
// it goes on, and the probe finds the fall beyond the tolerance.
TEST(ConvergenceProbe, TheRunStopsWhereTheGainCreepsBelowTheTolerance) {
  RUNOPT.NQUAD = 11;
  for (int32_t q = 0; q < 11; ++q) QUADGR.QNODE[std::size_t(q)] = -4.0 + 0.8 * q;
  struct Case {
    const char* name;
    double range;  // the largest curvature over the smallest, in the run's scale
    double close;  // the exact Newton step's gain, in tolerances of F
    int32_t most;  // products at most
  };
  const Case kCases[] = {
      {"creeps at 0.65 of the tolerance", 100.0, 0.65, 25},
      {"creeps past the tolerance", 1000.0, 1.02, 4 * CURVATURE_STEPS},
  };
  const double tau = 0.5 * PROBE_TOLERANCE;
  const std::size_t n = 60;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> d(n), e(n), G(n), X(n, 0.0);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      d[i] = 200.0 * (1.0 + double(i % 7));
      e[i] = std::pow(c.range, double(i) / double(n - 1)) / std::sqrt(c.range);
      sum += 1.0 / e[i];
    }
    // G = g sqrt(d): the exact gain 1/2 G' H^-1 G = 1/2 g^2 sum 1/e.
    const double g = std::sqrt(2.0 * c.close * tau / sum);
    for (std::size_t i = 0; i < n; ++i) G[i] = g * std::sqrt(d[i]);
    int32_t products = 0;
    const ProbeProduct times_H = [&](std::span<const double> v, std::span<double> out) {
      ++products;
      for (std::size_t i = 0; i < n; ++i) out[i] = d[i] * e[i] * v[i];
      return true;
    };
    const ProbeValue value = [&](std::span<const double> x) {
      double f = 0.0;
      for (std::size_t i = 0; i < n; ++i) f += G[i] * x[i] + 0.5 * d[i] * e[i] * x[i] * x[i];
      return f;
    };
    const ProbeResult got = probe_curvature(X, 0.0, G, {}, value, NO_GRADIENT, times_H, {}, d);
    EXPECT_GT(products, CURVATURE_STEPS);
    EXPECT_LE(products, c.most);
    EXPECT_EQ(got.code, 2);
    if (c.close < 1.0) {
      EXPECT_GT(got.gain, 0.95 * c.close * tau);
      EXPECT_LT(got.gain, c.close * tau);
    } else {
      EXPECT_GT(got.gain, tau);
    }
  }
}

// The long descent on a curved valley, F = 50 (x2 - x1^2)^2 + (1 - x1)^2
// (Rosenbrock's, halved): from (-1, 1), on the valley's floor, F falls by 4
// to the minimum at (1, 1), along a bend that steps of the grid's spacing
// do not follow; the descent from the exact Hessian reaches it. From the
// minimum nothing is gained, and with x1 held at a bound -1 the descent
// moves x2 alone.
TEST(ConvergenceProbe, ALongDescentFollowsACurvedValley) {
  RUNOPT.NQUAD = 11;
  for (int32_t q = 0; q < 11; ++q) QUADGR.QNODE[std::size_t(q)] = -4.0 + 0.8 * q;
  int32_t walks = 0;
  const ProbeValue value = [&](std::span<const double> x) {
    const double u = x[1] - x[0] * x[0], v = 1.0 - x[0];
    return 50.0 * u * u + v * v;
  };
  const auto gradient_at = [](std::span<const double> x, std::span<double> g) {
    const double u = x[1] - x[0] * x[0];
    g[0] = -200.0 * u * x[0] - 2.0 * (1.0 - x[0]);
    g[1] = 100.0 * u;
  };
  const ProbeGradient gradient = [&](std::span<const double> x, std::span<double> g) {
    ++walks;
    gradient_at(x, g);
    return true;
  };
  struct Case {
    const char* name;
    std::vector<double> X;
    std::vector<ModelBound> bounds;
    double gain;
    std::vector<double> to;
  };
  const Case kCases[] = {
      {"from the valley's floor", {-1.0, 1.0}, {}, 4.0, {1.0, 1.0}},
      {"at the minimum", {1.0, 1.0}, {}, 0.0, {1.0, 1.0}},
      {"x1 held at -1", {-1.0, 1.5}, {{1, 0, 0.0, -1.0, HUGE_VAL}}, 12.5, {-1.0, 1.0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> X = c.X;
    const double x1 = X[0], x2 = X[1];
    const ProbeProduct hessian = [&](std::span<const double> v, std::span<double> out) {
      const double h11 = -200.0 * (x2 - 3.0 * x1 * x1) + 2.0, h12 = -200.0 * x1, h22 = 100.0;
      out[0] = h11 * v[0] + h12 * v[1];
      out[1] = h12 * v[0] + h22 * v[1];
      return true;
    };
    std::vector<double> G(2);
    gradient_at(X, G);
    if (!c.bounds.empty()) G[0] = 0.0;  // held: pointing out of the range
    walks = 0;
    const ProbeResult got =
        probe_quasi_newton(X, value(X), G, c.bounds, value, gradient, hessian, 200, 1.0e-6);
    EXPECT_NEAR(got.gain, c.gain, 1.0e-4);
    EXPECT_LT(walks, 100);
    if (c.gain > 0.0) {
      ASSERT_EQ(got.point.size(), 2u);
      EXPECT_NEAR(got.point[0], c.to[0], 1.0e-3);
      EXPECT_NEAR(got.point[1], c.to[1], 1.0e-3);
    }
  }
}

// A figure of a reason from its logarithm: within the doubles the figure,
// below them the bound (no exponent a double cannot have).
TEST(ConvergenceProbe, ReasonFiguresOfTinyWeights) {
  EXPECT_EQ(reason_exp_number(-HUGE_VAL), "0");
  EXPECT_EQ(reason_exp_number(std::log(2.5e-5)), "2.5E-05");
  EXPECT_EQ(reason_exp_number(std::log(1.73e-300)), "1.73E-300");
  EXPECT_EQ(reason_exp_number(std::log(5.39) - 400.0 * std::log(10.0)), "BELOW 2.23E-308");
  EXPECT_EQ(reason_exp_number(-25034.0), "BELOW 2.23E-308");
}

// The bounds a point lies at: an asymptote at 0 (held), one near 0 and one
// inside the range (free), a standard deviation at its floor 0.01 (held),
// and two graded thresholds 0.01 apart (one direction) next to two apart
// by more (each its own).
TEST(ConvergenceProbe, DirectionsThatKeepTheBounds) {
  const std::vector<ModelBound> bounds = {{1, 0, 0.0, ASYMPTOTE_LOW, ASYMPTOTE_HIGH},
                                          {2, 0, 0.0, ASYMPTOTE_LOW, ASYMPTOTE_HIGH},
                                          {3, 0, 0.0, ASYMPTOTE_LOW, ASYMPTOTE_HIGH},
                                          {4, 0, 0.0, 0.01, HUGE_VAL},
                                          {6, 5, 0.0, 0.01, HUGE_VAL},
                                          {8, 7, 0.0, 0.01, HUGE_VAL}};
  const std::vector<double> X = {0.0, 0.0005, 0.2, 0.01, -0.5, -0.49, 0.3, 0.8, 1.5};
  EXPECT_EQ(free_directions(X, X.size(), bounds),
            (std::vector<int32_t>{0, 0, 1, 0, 2, 2, 3, 4, 5}));
  EXPECT_EQ(free_directions(X, X.size(), {}), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// The gradient of F = -log L projected on bounds that share entries:
// graded thresholds 0.01 apart in a row (a bound for each step, x_v - x_u
// at least 0.01), and one 0.01 from a fixed threshold. Each gradient is a
// combination of the bounds' inward normals with the multipliers given
// (the last entry, where there is one, free), so that the projection
// leaves only the free entry, or, where one multiplier is negative (the
// likelihood rises as that step opens), the least residual over the
// others, its bound among those that hold nothing. Projected one bound
// after another (the normals are not orthogonal) the first row kept an
// entry of -6.39 at the bounded maximum.
TEST(ConvergenceProbe, ProjectsTheGradientOnThresholdsHeldTogether) {
  struct Case {
    const char* name;
    std::vector<ModelBound> bounds;
    std::vector<double> X, G, want;
    std::vector<int32_t> held;
  };
  const ModelBound step12{2, 1, 0.0, 0.01, HUGE_VAL}, step23{3, 2, 0.0, 0.01, HUGE_VAL},
      step34{4, 3, 0.0, 0.01, HUGE_VAL};
  const double third = 1.0 / 3.0;
  const Case kCases[] = {
      // 13 (-1, 1, 0) + 12.78 (0, -1, 1), and a free entry
      {"two steps",
       {step12, step23},
       {0.0, 0.01, 0.02, 0.5},
       {-13.0, 0.22, 12.78, 0.3},
       {0.0, 0.0, 0.0, 0.3},
       {}},
      // multipliers 1, 2, 0.5
      {"three steps",
       {step12, step23, step34},
       {0.0, 0.01, 0.02, 0.03},
       {-1.0, -1.0, 1.5, 0.5},
       {0.0, 0.0, 0.0, 0.0},
       {}},
      // 0.01 above a fixed -0.5 (multiplier 2), the next step 3
      {"above a fixed one",
       {{1, 0, -0.5, 0.01, HUGE_VAL}, step12},
       {-0.49, -0.48},
       {-1.0, 3.0},
       {0.0, 0.0},
       {}},
      // 0.01 below a fixed 0.5 (multiplier 3, upper side), the step below 2
      {"below a fixed one",
       {{2, 0, 0.5, -HUGE_VAL, -0.01}, step12},
       {0.48, 0.49},
       {-2.0, -1.0},
       {0.0, 0.0},
       {}},
      // multipliers -1, 1, 2: the first step opens, the other two hold
      {"one step opens",
       {step12, step23, step34},
       {0.0, 0.01, 0.02, 0.03},
       {1.0, -2.0, -1.0, 2.0},
       {1.0, -third, -third, -third},
       {2, 1}},
  };
  HeldBounds work;
  for (const Case& c : kCases) {
    std::vector<double> G = c.G;
    std::vector<int32_t> held;
    std::vector<std::pair<int32_t, double>> beyond;
    project_on_bounds(c.X, c.bounds, G, held, beyond, nullptr, work);
    for (std::size_t i = 0; i < G.size(); ++i)
      EXPECT_NEAR(G[i], c.want[i], 1.0e-12) << c.name << " entry " << i + 1;
    EXPECT_EQ(held, c.held) << c.name;
    EXPECT_TRUE(beyond.empty()) << c.name;
  }
}

// Bounds that share entries hold a point where F rises as each opens, the
// others of its group kept: on F = G'(x - X) + |x - X|^2 / 2 that slope is
// its multiplier, positive in every row. Moving the two entries of one
// step apart alone closes the next step (the slope 2 l1 - l2 of the first
// row, -1), which refused such points.
TEST(ConvergenceProbe, ThresholdsHeldTogetherHoldWherePressedTogether) {
  struct Case {
    const char* name;
    std::vector<ModelBound> bounds;
    std::vector<double> X, G;
  };
  const ModelBound step12{2, 1, 0.0, 0.01, HUGE_VAL}, step23{3, 2, 0.0, 0.01, HUGE_VAL};
  const Case kCases[] = {
      {"two steps 1, 3", {step12, step23}, {0.0, 0.01, 0.02}, {-1.0, -2.0, 3.0}},
      {"two steps 3, 1", {step12, step23}, {0.0, 0.01, 0.02}, {-3.0, 2.0, 1.0}},
      {"three steps 1, 0.2, 1",
       {step12, step23, {4, 3, 0.0, 0.01, HUGE_VAL}},
       {0.0, 0.01, 0.02, 0.03},
       {-1.0, 0.8, -0.8, 1.0}},
      {"above a fixed one 1, 2",
       {{1, 0, -0.5, 0.01, HUGE_VAL}, step12},
       {-0.49, -0.48},
       {-1.0, 2.0}},
  };
  for (const Case& c : kCases) {
    const ProbeValue value = [&](std::span<const double> x) {
      double f = 0.0;
      for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = x[i] - c.X[i];
        f += c.G[i] * d + 0.5 * d * d;
      }
      return f;
    };
    EXPECT_TRUE(bounds_hold(c.X, 0.0, value, c.bounds)) << c.name;
  }
}

// Entries near a bound but not on it go onto it only where F does not rise
// there: asymptotes whose F falls towards 0 (first, third) or towards the
// upper end (fourth), not one whose F has its minimum just inside (second);
// entries far from the bounds, or on them, stay and cost no evaluation.
TEST(ConvergenceProbe, SnapsOntoABoundWhereTheLikelihoodGains) {
  const std::vector<ModelBound> bounds = {
      {1, 0, 0.0, ASYMPTOTE_LOW, ASYMPTOTE_HIGH}, {2, 0, 0.0, ASYMPTOTE_LOW, ASYMPTOTE_HIGH},
      {3, 0, 0.0, ASYMPTOTE_LOW, ASYMPTOTE_HIGH}, {4, 0, 0.0, ASYMPTOTE_LOW, ASYMPTOTE_HIGH},
      {5, 0, 0.0, ASYMPTOTE_LOW, ASYMPTOTE_HIGH}, {6, 0, 0.0, ASYMPTOTE_LOW, ASYMPTOTE_HIGH}};
  const std::vector<double> target = {-1.0, 0.0006, -0.2, 2.0, 0.3, 0.0};
  int32_t calls = 0;
  const ProbeValue value = [&](std::span<const double> x) {
    ++calls;
    double f = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) f += (x[i] - target[i]) * (x[i] - target[i]);
    return f;
  };
  std::vector<double> X = {0.0004, 0.0005, 0.0009, double(0.99f) - 0.0002, 0.3, 0.0};
  double F = value(X);
  calls = 0;
  EXPECT_TRUE(snap_to_bounds(X, bounds, value, F));
  EXPECT_EQ(X, (std::vector<double>{0.0, 0.0005, 0.0, double(0.99f), 0.3, 0.0}));
  EXPECT_EQ(F, value(X));
  EXPECT_EQ(calls, 4 + 1);
  EXPECT_FALSE(snap_to_bounds(X, bounds, value, F));
}
}  // namespace
}  // namespace pellam::test
