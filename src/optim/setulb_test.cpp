// Tests of the bound-constrained solver's entry and main loop: input errors,
// start point, stopping, failures, printed reports and a table of test
// problems run by reverse communication with checks at every request.
#include "optim/setulb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "optim/prnlb.h"
#include "optim/taskword.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

using FG = std::function<void(const std::vector<double>&, double&, std::vector<double>&)>;

// ---------------------------------------------------------------- problems

// Extended Rosenbrock: sum over pairs of 100(x2 - x1^2)^2 + (1 - x1)^2.
void rosen(const std::vector<double>& x, double& f, std::vector<double>& g) {
  f = 0.0;
  // Variables are taken in pairs, so with an odd count the last one adds nothing to F and its
  // gradient entry is left as it was. At (-1.2, 1) t is -0.44, F is 19.36 + 4.84 = 24.2 and the
  // gradient is (-215.6, -88).
  for (std::size_t i = 0; i + 1 < x.size(); i += 2) {
    double t = x[i + 1] - x[i] * x[i];
    f += 100.0 * t * t + (1.0 - x[i]) * (1.0 - x[i]);
    g[i] = -400.0 * x[i] * t - 2.0 * (1.0 - x[i]);
    g[i + 1] = 200.0 * t;
  }
}

// The 25-variable chain problem with alternating bounds:
// 4 * (0.25 (x1 - 1)^2 + sum_{i>=2} (x_i - x_{i-1}^2)^2).
void chain(const std::vector<double>& x, double& f, std::vector<double>& g) {
  std::size_t n = x.size();
  // Needs at least two variables. t1 carries the residual x[i+1] - x[i]^2 along the chain so that
  // it is computed once for the two gradient entries that use it.
  double t1 = x[1] - x[0] * x[0];
  f = 0.25 * (x[0] - 1.0) * (x[0] - 1.0);
  g[0] = 2.0 * (x[0] - 1.0) - 16.0 * x[0] * t1;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    // An inner variable appears in two residuals: linearly in the previous one (t2) and squared in
    // the next (t1). With all x at 3 both residuals are -6, which gives 8 * -6 - 16 * 3 * -6 =
    // 240.
    double t2 = t1;
    t1 = x[i + 1] - x[i] * x[i];
    g[i] = 8.0 * t2 - 16.0 * x[i] * t1;
  }
  g[n - 1] = 8.0 * t1;
  for (std::size_t i = 1; i < n; ++i) {
    double t = x[i] - x[i - 1] * x[i - 1];
    f += t * t;
  }
  // The factor 4 is applied here to F alone; the coefficients 2, 8 and 16 in the gradient lines
  // above already contain it. At the all-3 start F is 4 * (1 + 24 * 36) = 3460.
  f *= 4.0;
}

// Hock-Schittkowski 45: 2 - x1 x2 x3 x4 x5 / 120 on 0 <= x_i <= i.
void hs45(const std::vector<double>& x, double& f, std::vector<double>& g) {
  double p = 1.0;
  for (double v : x) p *= v;
  f = 2.0 - p / 120.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // The product of the other variables is formed afresh instead of dividing p by x[i], because
    // the lower bounds are 0 and a variable sitting there would give 0/0.
    double q = 1.0;
    for (std::size_t j = 0; j < x.size(); ++j)
      if (j != i) q *= x[j];
    g[i] = -q / 120.0;
  }
}

// Hock-Schittkowski 110: sum ln^2(x_i - 2) + ln^2(10 - x_i) - (prod x_i)^0.2.
void hs110(const std::vector<double>& x, double& f, std::vector<double>& g) {
  // The logarithms are finite just for 2 < x_i < 10. The bounds 2.001 and 9.999 set in problem()
  // keep that true, so a request outside the box could show up as a NaN here.
  double p = 1.0, s = 0.0;
  for (double v : x) {
    p *= v;
    s += std::log(v - 2.0) * std::log(v - 2.0) + std::log(10.0 - v) * std::log(10.0 - v);
  }
  double p2 = std::pow(p, 0.2);
  f = s - p2;
  for (std::size_t i = 0; i < x.size(); ++i)
    g[i] = 2.0 * std::log(x[i] - 2.0) / (x[i] - 2.0) - 2.0 * std::log(10.0 - x[i]) / (10.0 - x[i]) -
           0.2 * p2 / x[i];
}

// A test function with its start point and bounds. The nbd codes are 0 for no bound, 1 for lower,
// 2 for both and 3 for upper. The four vectors must have equal length, since Solver takes n from
// x0 and passes the others on as they are.
struct Problem {
  std::string name;
  FG fg;
  std::vector<double> x0, l, u;
  std::vector<int32_t> nbd;
};

Problem make(std::string name, FG fg, std::vector<double> x0) {
  // The size must be read before x0 is moved into the result, since the bound vectors are sized
  // from it. Code 0 makes every variable unbounded, so the zeros in l and u have no effect until a
  // caller changes nbd.
  std::size_t n = x0.size();
  return {std::move(name),
          std::move(fg),
          std::move(x0),
          std::vector<double>(n, 0.0),
          std::vector<double>(n, 0.0),
          std::vector<int32_t>(n, 0)};
}

std::vector<double> alternate(int n, double a, double b) {
  std::vector<double> x(n);
  // Even zero-based positions get a, so alternate(4, -1.2, 1.0) is -1.2, 1, -1.2, 1, which repeats
  // the usual two-variable start for each Rosenbrock pair.
  for (int i = 0; i < n; ++i) x[i] = i % 2 == 0 ? a : b;
  return x;
}

Problem problem(const std::string& name) {
  if (name == "rosenbrock") return make(name, rosen, {-1.2, 1.0});
  if (name == "extended_rosenbrock_1000") return make(name, rosen, alternate(1000, -1.2, 1.0));
  if (name == "chain25") {
    Problem p = make(name, chain, std::vector<double>(25, 3.0));
    for (int i = 0; i < 25; ++i) {
      p.nbd[i] = 2;
      // Zero-based even positions are the odd-numbered variables x1, x3 and so on. They may not go
      // below 1, while their neighbours have a lower bound of -100 that is far from the start at
      // 3.
      p.l[i] = i % 2 == 0 ? 1.0 : -100.0;
      p.u[i] = 100.0;
    }
    return p;
  }
  if (name == "hs2" || name == "hs2_right") {
    // The sign of the first start value decides which of two local minima the run reaches. The
    // second start value, 1.0, lies below its lower bound 1.5, so these problems also exercise the
    // projection of the start point.
    Problem p = make(name, rosen, {name == "hs2" ? -2.0 : 2.0, 1.0});
    p.nbd[1] = 1;
    p.l[1] = 1.5;
    return p;
  }
  if (name == "hs45") {
    // The start value 2 exceeds the first variable's upper bound of 1, so the first evaluation
    // takes place at a projected point. The lower bounds stay at the 0 that make() put there.
    Problem p = make(name, hs45, std::vector<double>(5, 2.0));
    for (int i = 0; i < 5; ++i) {
      p.nbd[i] = 2;
      p.u[i] = i + 1;
    }
    return p;
  }
  if (name == "hs110") {
    Problem p = make(name, hs110, std::vector<double>(10, 9.0));
    for (int i = 0; i < 10; ++i) {
      p.nbd[i] = 2;
      p.l[i] = 2.001;
      p.u[i] = 9.999;
    }
    return p;
  }
  if (name == "rosenbrock_fixed") {
    Problem p = make(name, rosen, {-1.2, 0.5});
    p.nbd[1] = 2;
    // Equal bounds with code 2 fix the second variable, which leaves a search in the first
    // variable alone.
    p.l[1] = p.u[1] = 0.5;
    return p;
  }
  // An unknown name fails the calling test but still returns a valid two-variable problem, so the
  // caller can go on without a special case.
  ADD_FAILURE() << "no problem " << name;
  return make(name, rosen, {0.0, 0.0});
}

// ---------------------------------------------------------------- driver

struct Solver {
  // n must be declared before the vectors: members are initialised in declaration order, and g and
  // iwork take their sizes from it.
  int32_t n, m;
  std::vector<double> x, l, u, g, work;
  std::vector<int32_t> nbd, iwork;
  double f = 0.0;
  std::string task, lstask;
  bool lstate[4] = {};
  // Progress between calls lives in these arrays together with task, lstask, lstate and the work
  // arrays, so one Solver object must serve a whole run and must not be shared by two runs in
  // progress.
  std::vector<int32_t> istate = std::vector<int32_t>(44, 0);
  std::vector<double> dstate = std::vector<double>(29, 0.0);

  Solver(const Problem& p, int32_t m_)
      : n(static_cast<int32_t>(p.x0.size())),
        m(m_),
        x(p.x0),
        l(p.l),
        u(p.u),
        g(n, 0.0),
        work(setulb_work_size(n, m_)),
        nbd(p.nbd),
        iwork(3 * static_cast<std::size_t>(n)) {
    // START marks the next call as the beginning of a run. Later calls leave task as the solver
    // returned it, unless a test overwrites it with a stop word.
    set_word(task, "START");
  }
  // Makes one step of the reverse communication. On return task says what is wanted: values of F
  // and G at x, notice of a new iterate, or the end of the run.
  void call(double factr, double pgtol, int32_t prtlev) {
    SETULB(n, m, x, l, u, nbd, f, g, factr, pgtol, work, iwork, task, prtlev, lstask, lstate,
           istate, dstate);
  }
  // Zero-based index 29 is ISTATE(30) in the solver's one-based numbering; the two accessors below
  // are shifted in the same way.
  int32_t iter() const { return istate[29]; }
  int32_t nfg() const { return istate[33]; }
  int32_t info() const { return istate[34]; }
};

// What is left of a run once its Solver is gone. requests is counted by the driver, independently
// of nfg, which the solver counts itself, so a test can compare the two.
struct Outcome {
  std::string task;
  std::vector<double> x;
  double f = 0.0;
  int32_t iter = 0, nfg = 0, info = 0, requests = 0;
  std::vector<std::string> violations;  // what went wrong at a request
};

// Runs P to its end by reverse communication; at every request checks that X
// lies in the box and that fixed variables keep their value, and at every
// NEW_X that F did not increase.
Outcome solve(const Problem& p, double factr = 1e7, double pgtol = 1e-5, int32_t prtlev = -1,
              int32_t m = 5) {
  Solver s(p, m);
  Outcome r;
  // Infinity lets the monotonicity check pass until the first evaluation supplies a real value.
  double fprev = std::numeric_limits<double>::infinity();
  // The cap turns a solver that never finishes into a failed test: the loop runs out and task
  // still holds a request instead of a final message.
  for (int calls = 0; calls < 100000; ++calls) {
    s.call(factr, pgtol, prtlev);
    // The prefix covers the first request, FG_START, as well as the later ones made during line
    // searches.
    if (word_starts(s.task, "FG")) {
      ++r.requests;
      for (int32_t i = 0; i < s.n; ++i) {
        // Codes 1 and 2 have a lower bound, 2 and 3 an upper one. The comparisons have no
        // tolerance, so a point that rounding pushes past a bound by one unit in the last place is
        // recorded.
        bool low = (s.nbd[i] == 1 || s.nbd[i] == 2) && s.x[i] < s.l[i];
        bool up = (s.nbd[i] == 2 || s.nbd[i] == 3) && s.x[i] > s.u[i];
        std::ostringstream what;
        if (low || up) what << "x" << i + 1 << " outside the box at request " << r.requests;
        if (s.nbd[i] == 2 && s.l[i] == s.u[i] && s.x[i] != s.l[i])
          what << "fixed x" << i + 1 << " moved";
        // Problems are collected, not reported at once, so the caller decides how to fail. A fixed
        // variable that left its box gives one entry holding both texts.
        if (!what.str().empty()) r.violations.push_back(what.str());
      }
      p.fg(s.x, s.f, s.g);
      // Just the starting value becomes the baseline here. Trial points of a line search may have
      // a higher F than the last iterate, so their values must not enter the comparison.
      if (word_starts(s.task, "FG_ST")) fprev = s.f;
    } else if (word_starts(s.task, "NEW_X")) {
      // An equal F is accepted, because near the optimum a step may change x without changing F in
      // double precision.
      if (s.f > fprev) {
        std::ostringstream what;
        what << "F increased at iteration " << s.iter();
        r.violations.push_back(what.str());
      }
      fprev = s.f;
    } else {
      break;
    }
  }
  r.task = std::string(word_text(s.task));
  r.x = s.x;
  r.f = s.f;
  r.iter = s.iter();
  r.nfg = s.nfg();
  r.info = s.info();
  return r;
}

// ---------------------------------------------------------------- R figures

struct RFigure {
  std::string problem;
  int n = 0;
  double f = 0.0;
  int fcount = 0;
  std::string message;
  std::vector<double> x;
};

// Columns are problem, n, F, evaluation count, one that is skipped, message and an optional point.
// Commas separate the columns, so the coordinates of the point are separated by semicolons. A
// missing file gives an empty table, which the size check in the test below catches.
std::vector<RFigure> read_r_table() {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/optim/lbfgsb_r.csv");
  std::vector<RFigure> out;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> col;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, ',')) col.push_back(c);
    // Rows with fewer than six columns, such as blank lines, are passed over. A row that ends in a
    // comma with no point after it still yields six columns, and x then stays empty.
    if (col.size() < 6) continue;
    RFigure r;
    r.problem = col[0];
    r.n = std::stoi(col[1]);
    r.f = std::stod(col[2]);
    r.fcount = std::stoi(col[3]);
    r.message = col[5];
    if (col.size() > 6) {
      std::stringstream xs(col[6]);
      while (std::getline(xs, c, ';')) r.x.push_back(std::stod(c));
    }
    out.push_back(r);
  }
  return out;
}

// ---------------------------------------------------------------- tests

// Known optima; TOL is absolute on F.
struct Known {
  const char* problem;
  double fstar;
  double ftol;
  std::vector<double> xstar;  // empty: not checked
  double xtol;
};

TEST(SETULB, TestProblemsReachKnownOptimaInsideTheBox) {
  // An empty xstar leaves the point unchecked, as for chain25. A tolerance of 0 demands exact
  // equality, which hs45 can meet because its optimum lies on the upper bounds.
  const Known kKnown[] = {
      {"rosenbrock", 0.0, 1e-8, {1.0, 1.0}, 1e-3},
      {"extended_rosenbrock_1000", 0.0, 1e-8, std::vector<double>(1000, 1.0), 1e-3},
      {"chain25", 0.0, 1e-6, {}, 0.0},
      // From (-2, 1) the path ends in the local minimum with x1 < 0, as R's does.
      {"hs2", 4.941229317989186, 1e-7, {-1.2210262421075571, 1.5}, 1e-5},
      {"hs2_right", 0.0504261879, 1e-9, {1.2243707487, 1.5}, 1e-5},
      {"hs45", 1.0, 1e-12, {1.0, 2.0, 3.0, 4.0, 5.0}, 0.0},
      {"hs110", -45.77847, 1e-5, std::vector<double>(10, 9.35026583), 1e-5},
      {"rosenbrock_fixed", 2.8995374374324889, 1e-9, {-0.69845641029774219, 0.5}, 1e-5},
  };
  for (const Known& k : kKnown) {
    SCOPED_TRACE(k.problem);
    Problem p = problem(k.problem);
    Outcome r = solve(p);
    // The prefix accepts either reason for convergence, since which test fires first is not the
    // concern here.
    EXPECT_TRUE(word_starts(r.task, "CONVERGENCE")) << r.task;
    for (const std::string& v : r.violations) ADD_FAILURE() << v;
    EXPECT_NEAR(r.f, k.fstar, k.ftol);
    for (std::size_t i = 0; i < k.xstar.size(); ++i) EXPECT_NEAR(r.x[i], k.xstar[i], k.xtol) << i;
  }
}

TEST(SETULB, VariablesOnTheirBoundsAtTheOptimumAreExactlyThere) {
  Outcome hs2 = solve(problem("hs2_right"));
  // Exact comparison on purpose: a variable stopped by a bound must receive the bound's own value,
  // not the rounded result of a step towards it.
  EXPECT_EQ(hs2.x[1], 1.5);
  Outcome hs45r = solve(problem("hs45"));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(hs45r.x[i], i + 1.0);
}

// R's optim uses a later edition of the same algorithm: the optimum agrees,
// the evaluation counts only roughly.
TEST(SETULB, AgreesWithROptim) {
  const double kFTol = 1e-6;       // absolute, on F
  const double kXTol = 1e-3;       // absolute, on each x_i (n <= 25)
  const double kCountSlack = 0.2;  // evaluations within 20% of R's
  std::vector<RFigure> table = read_r_table();
  // At least eight rows are required, so a missing or shortened table fails instead of letting the
  // loop pass with nothing compared.
  ASSERT_GE(table.size(), 8u);
  for (const RFigure& rf : table) {
    SCOPED_TRACE(rf.problem);
    Outcome r = solve(problem(rf.problem));
    // The relative part matters for larger values: at F = -45.78 it adds about 4.6e-7 to the fixed
    // 1e-6.
    EXPECT_NEAR(r.f, rf.f, kFTol + 1e-8 * std::abs(rf.f));
    // For chain25 the points are left out and the comparison rests on F, the evaluation count and
    // the message.
    if (rf.problem != "chain25") {
      ASSERT_EQ(r.x.size(), static_cast<std::size_t>(rf.n));
      for (std::size_t i = 0; i < rf.x.size(); ++i) EXPECT_NEAR(r.x[i], rf.x[i], kXTol) << i;
    }
    // With 50 evaluations in the table, a count from 40 to 60 passes.
    EXPECT_LE(std::abs(r.nfg - rf.fcount), kCountSlack * rf.fcount) << "R: " << rf.fcount;
    EXPECT_EQ(r.task, rf.message);
  }
}

// The arrays as a caller keeps them, filled with a pattern that shows
// whether the solver wrote them.
struct Filled : Solver {
  explicit Filled(const Problem& p, int32_t m_ = 5) : Solver(p, m_) {
    // Runs after the base constructor has zeroed the arrays. An entry that still holds -77 after a
    // call was not written by it.
    std::fill(istate.begin(), istate.end(), -77);
    std::fill(dstate.begin(), dstate.end(), -77.0);
  }
};

TEST(SETULB, InputErrorsEndBeforeAnyEvaluation) {
  struct Case {
    int32_t n, m;
    double factr;
    std::vector<int32_t> nbd;
    std::vector<double> l, u;
    const char* task;
    int32_t info, badindex;  // info/badindex -1: not set by the check
  };
  // The five-variable case has two faults, an invalid code at variable 3 and crossed bounds at
  // variable 5. The expected result is the later one, so the scan of the bounds must go on after
  // its first finding.
  const Case kCases[] = {
      {0, 5, 1e7, {}, {}, {}, "ERROR: N .LE. 0", 0, -1},
      {2, 0, 1e7, {0, 0}, {0, 0}, {0, 0}, "ERROR: M .LE. 0", 0, -1},
      {0, 0, 1e7, {}, {}, {}, "ERROR: M .LE. 0", 0, -1},  // the last check stands
      {2, 5, -1.0, {0, 0}, {0, 0}, {0, 0}, "ERROR: FACTR .LT. 0", 0, -1},
      {3, 5, 1e7, {0, 0, 4}, {0, 0, 0}, {0, 0, 0}, "ERROR: INVALID NBD", -6, 3},
      {3, 5, 1e7, {0, -1, 0}, {0, 0, 0}, {0, 0, 0}, "ERROR: INVALID NBD", -6, 2},
      {2, 5, 1e7, {2, 2}, {0, 2}, {1, 1}, "ERROR: NO FEASIBLE SOLUTION", -7, 2},
      {5,
       5,
       1e7,
       {0, 0, 7, 0, 2},
       {0, 0, 0, 0, 3},
       {0, 0, 0, 0, 1},
       "ERROR: NO FEASIBLE SOLUTION",
       -7,
       5},
      // Crossed bounds of codes 1 and 3 are not compared.
      {2, 5, 1e7, {1, 3}, {2, 2}, {1, 1}, "FG_START", 0, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.task);
    Problem p = make("errors", rosen, std::vector<double>(c.n, 0.5));
    p.nbd = c.nbd;
    p.l = c.l;
    p.u = c.u;
    Filled s(p, c.m);
    std::vector<int32_t> istate0 = s.istate;
    reset_mainlb_saved();
    s.call(c.factr, 1e-5, -1);
    EXPECT_EQ(word_text(s.task), c.task);
    // The returned word keeps its full fixed length; word_text gives the text that is compared
    // with the expected message.
    EXPECT_EQ(s.task.size(), TASKWORD_LEN);
    if (word_starts(c.task, "ERROR")) {
      // No evaluation was asked for and no saved state was written (the
      // segment positions ISTATE(1..20) are set before the checks).
      EXPECT_TRUE(std::equal(s.istate.begin() + 20, s.istate.end(), istate0.begin() + 20));
      if (c.n > 0 && c.m > 0) {
        // ISTATE(20) is the one-based start of the last segment of the work array. With m = 5 a
        // segment that starts at size - 4 ends exactly at size, so this ties the segment layout to
        // setulb_work_size.
        EXPECT_EQ(s.istate[19] + c.m - 1, setulb_work_size(c.n, c.m));
      }
      EXPECT_TRUE(
          std::all_of(s.dstate.begin(), s.dstate.end(), [](double v) { return v == -77.0; }));
      if (c.badindex > 0) {
        EXPECT_EQ(MAINLB_SAVED.BADINDEX, c.badindex);
      }
    }
  }
}

TEST(SETULB, MachinePrecisionAndRelativeTolerance) {
  EXPECT_EQ(DPMEPS(), 2.220446049250313E-16);
  const struct {
    // The expected tolerance is FACTR times the machine precision, for example 1e7 * 2.22e-16 =
    // 2.22e-9, and it is compared without tolerance.
    double factr, reltol;
  } kCases[] = {{1.0E7, 2.220446049250313E-9}, {1.0E12, 2.220446049250313E-4}, {0.0, 0.0}};
  for (const auto& c : kCases) {
    Solver s(problem("rosenbrock"), 5);
    s.call(c.factr, 1e-5, -1);
    ASSERT_EQ(word_text(s.task), "FG_START");
    EXPECT_EQ(s.dstate[4], 2.220446049250313E-16);  // EPSMCH
    EXPECT_EQ(s.dstate[2], c.reltol);               // RELTOL
  }
}

TEST(SETULB, StartOutsideTheBoxIsProjectedBeforeTheFirstEvaluation) {
  Problem p = make("box", rosen, {-5.0, 9.0, 0.3, 7.0});
  // One variable for each case: -5 is raised to its lower bound -1, 9 is lowered to its upper
  // bound 2, 0.3 is already inside, and 7 goes to the single value 2 that its equal bounds allow.
  // The upper bound of the first and the lower bound of the second are not used.
  p.nbd = {1, 3, 2, 2};
  p.l = {-1.0, 0.0, 0.0, 2.0};
  p.u = {0.0, 2.0, 1.0, 2.0};
  Solver s(p, 5);
  s.call(1e7, 1e-5, -1);
  ASSERT_EQ(word_text(s.task), "FG_START");
  EXPECT_EQ(s.x, (std::vector<double>{-1.0, 2.0, 0.3, 2.0}));
  EXPECT_TRUE(s.lstate[0]);   // PROJECTED
  EXPECT_TRUE(s.lstate[1]);   // HASBND
  EXPECT_FALSE(s.lstate[2]);  // ALLBOX
  // Statuses: bounded 0, fixed (L = U) 3.
  EXPECT_EQ(std::vector<int32_t>(s.iwork.begin() + 4, s.iwork.begin() + 8),
            (std::vector<int32_t>{0, 0, 0, 3}));
  Outcome r = solve(p);
  EXPECT_TRUE(r.violations.empty());
  EXPECT_EQ(r.x[3], 2.0);
}

TEST(SETULB, StartAlreadyOptimalEndsAtIterationZero) {
  Problem p = problem("hs45");
  // Each gradient entry is negative here, so descent would push every variable beyond its upper
  // bound. The projected gradient is therefore zero and one evaluation is enough to stop.
  p.x0 = {1.0, 2.0, 3.0, 4.0, 5.0};
  Outcome r = solve(p);
  EXPECT_EQ(r.task, "CONVERGENCE: NORM OF PROJECTED GRADIENT <= PGTOL");
  EXPECT_EQ(r.iter, 0);
  EXPECT_EQ(r.nfg, 1);
  EXPECT_EQ(r.requests, 1);
}

TEST(SETULB, RelativeReductionStopsWithFactrZeroOnlyWithoutDecrease) {
  // FACTR 0: only a step that does not lower F stops the run by this test.
  Outcome r = solve(problem("rosenbrock"), 0.0, 0.0);
  EXPECT_TRUE(r.violations.empty());
  EXPECT_NEAR(r.f, 0.0, 1e-20);
  // Rounding decides whether the last step leaves F unchanged or the line search finds no
  // acceptable point, so both endings are accepted.
  EXPECT_TRUE(word_starts(r.task, "CONVERGENCE") || word_starts(r.task, "ABNORMAL")) << r.task;
}

// After K iterations of the quadratic bowl the objective turns into a trap
// for the line search: F rises with the distance from the K-th iterate while
// the reported gradient stays the one at that iterate, so no trial point is
// ever acceptable.
TEST(SETULB, FailedLineSearchRestartsOnceWithAnEmptyMemory) {
  const int kK = 3;
  // No function is passed because this test fills in F and G itself; solve() could not be used
  // with this problem.
  Problem p = make("trap", nullptr, {3.0, -2.0, 1.0});
  Solver s(p, 5);
  int newx = 0, requests_after = 0;
  std::vector<double> xk, gk;
  double fk = 0.0;
  int32_t nfgk = 0;
  for (int calls = 0; calls < 1000; ++calls) {
    s.call(1e7, 1e-10, -1);
    if (word_starts(s.task, "FG")) {
      // The first three iterations see the bowl x1^2 + 2 x2^2 + 3 x3^2, which gives the solver
      // correction pairs to store before the trap is set.
      if (newx < kK) {
        s.f = 0.0;
        for (int i = 0; i < 3; ++i) {
          s.f += (i + 1.0) * s.x[i] * s.x[i];
          s.g[i] = 2.0 * (i + 1.0) * s.x[i];
        }
      } else {
        ++requests_after;
        double d = 0.0;
        for (int i = 0; i < 3; ++i) d += (s.x[i] - xk[i]) * (s.x[i] - xk[i]);
        s.f = fk + std::sqrt(d);
        // The gradient stays the one at xk and still promises descent, while F exceeds fk at any
        // other point. The search therefore keeps shortening its step until its limit of trial
        // points is reached.
        s.g = gk;
      }
    } else if (word_starts(s.task, "NEW_X")) {
      if (++newx == kK) {
        xk = s.x;
        gk = s.g;
        fk = s.f;
        nfgk = s.nfg();
        // Without stored pairs there would be nothing to discard, and the restart could not be
        // told from a plain failure.
        ASSERT_GT(s.istate[27], 0);  // NPAIR: pairs in memory
      }
    } else {
      break;
    }
  }
  EXPECT_EQ(word_text(s.task), "ABNORMAL_TERMINATION_IN_LNSRCH");
  EXPECT_EQ(s.info(), -9);
  // The first search fails with the stored pairs, the memory is cleared, and the second search
  // fails from the same iterate. As there is nothing left to discard, the run ends there.
  EXPECT_EQ(requests_after, 40);  // two searches of 20 trial points
  EXPECT_EQ(s.nfg(), nfgk + 40);
  // The iteration whose searches failed is counted too, although it delivered no new iterate.
  EXPECT_EQ(s.iter(), kK + 1);
  EXPECT_EQ(s.istate[27], 0);  // the memory was emptied
  EXPECT_EQ(s.x, xk);          // back at the last iterate
  EXPECT_EQ(s.g, gk);
  EXPECT_EQ(s.f, fk);
}

TEST(SETULB, NotANumberEndsTheRunAtTheLastIterate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int at;     // the request whose values are spoiled (1: FG_START)
    bool in_f;  // spoil F, else G(2)
    double value;
  };
  // Request 1 spoils the starting values and requests 6 and 9 spoil values in the middle of a run,
  // in F and in G separately, since a check of one would not notice the other.
  const Case kCases[] = {{1, true, nan},  {1, false, nan}, {6, true, nan},
                         {6, false, nan}, {9, true, inf},  {9, false, -inf}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.at);
    Solver s(problem("hs2_right"), 5);
    int requests = 0, calls = 0;
    std::vector<double> xlast = s.x;
    for (; calls < 100; ++calls) {
      s.call(1e7, 1e-5, -1);
      if (word_starts(s.task, "FG")) {
        ++requests;
        rosen(s.x, s.f, s.g);
        // The conditional selects the variable itself, not a copy, so the assignment overwrites
        // either F or the second gradient entry after a normal evaluation.
        if (requests == c.at) (c.in_f ? s.f : s.g[1]) = c.value;
      } else if (word_starts(s.task, "NEW_X")) {
        xlast = s.x;
      } else {
        break;
      }
    }
    EXPECT_EQ(word_text(s.task), "ERROR: F OR G IS NAN OR INFINITE");
    EXPECT_EQ(requests, c.at);  // ended on the call after the spoiled values
    EXPECT_EQ(s.info(), -11);
    // After a failure at the first request there is no earlier iterate to return to, and x may
    // differ from xlast because the start (2, 1) is projected to (2, 1.5).
    if (c.at > 1) {
      EXPECT_EQ(s.x, xlast);
      EXPECT_TRUE(std::isfinite(s.f));
    }
  }
}

TEST(SETULB, CallerStopsWithStopAndStopCpu) {
  for (const char* word : {"STOP", "STOP: CPU"}) {
    SCOPED_TRACE(word);
    Solver s(problem("rosenbrock"), 5);
    std::vector<double> xnew;
    double fnew = 0.0;
    int newx = 0;
    for (int calls = 0; calls < 1000; ++calls) {
      s.call(1e7, 1e-5, -1);
      if (word_starts(s.task, "FG")) {
        rosen(s.x, s.f, s.g);
        // After two accepted iterates, the next request belongs to the third line search, so x
        // holds a trial point and not an iterate.
        if (newx == 2) {
          set_word(s.task, word);  // stop in the middle of a line search
          s.call(1e7, 1e-5, -1);
          break;
        }
      } else if (word_starts(s.task, "NEW_X")) {
        ++newx;
        xnew = s.x;
        fnew = s.f;
      }
    }
    EXPECT_EQ(word_text(s.task), word);
    // STOP: CPU brings back the last iterate and its F, whereas plain STOP leaves the trial point
    // in x. Both keep the caller's word in task.
    if (std::string_view(word) == "STOP: CPU") {
      EXPECT_EQ(s.x, xnew);
      EXPECT_EQ(s.f, fnew);
    } else {
      EXPECT_NE(s.x, xnew);
    }
  }
}

TEST(SETULB, PrintLevelMinusOneIsSilentAndLevelOneKeepsTheSummaryFile) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "pellam_setulb_test";
  // Clears what an interrupted earlier run may have left; an old iterate.dat would break the check
  // below that the silent run creates none.
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(rt::open(UNIT_LISTING, (dir / "run.lst").string(), rt::Status::Unknown), 0);

  testing::internal::CaptureStdout();
  Outcome quiet = solve(problem("hs45"), 1e7, 1e-5, -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(fs::exists(dir / "iterate.dat"));

  for (int run = 0; run < 2; ++run) {  // the second run writes the file again
    testing::internal::CaptureStdout();
    Outcome loud = solve(problem("hs45"), 1e7, 1e-5, 1);
    std::string out = testing::internal::GetCapturedStdout();
    // Printing must not influence the computation, so the points are compared exactly.
    EXPECT_EQ(loud.x, quiet.x);
    EXPECT_NE(out.find("RUNNING THE L-BFGS-B CODE"), std::string::npos);
    EXPECT_NE(out.find("CONVERGENCE: NORM OF PROJECTED GRADIENT <= PGTOL"), std::string::npos);
    EXPECT_NE(out.find("At iterate"), std::string::npos);
  }
  // Both units are closed before the file is read, so that buffered output has reached it, and
  // before the directory is removed.
  rt::close(UNIT_ITERATE);
  rt::close(UNIT_LISTING);
  std::ifstream in(dir / "iterate.dat");
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  EXPECT_EQ(s.find("RUNNING THE L-BFGS-B CODE"), 0u);
  // Searching from position 1 finds a second heading if there is one. A single heading after two
  // runs shows that the file was rewritten and not appended to.
  EXPECT_EQ(s.find("RUNNING THE L-BFGS-B CODE", 1), std::string::npos);
  EXPECT_NE(s.find("   it   nf  nint  nact  sub  itls  stepl    tstep     projg        f"),
            std::string::npos);
  EXPECT_NE(s.find("CONVERGENCE: NORM OF PROJECTED GRADIENT <= PGTOL"), std::string::npos);
  fs::remove_all(dir);
}

TEST(SETULB, InputErrorIsReportedAtPrintLevelZero) {
  Problem p = make("errors", rosen, {0.0, 0.0, 0.0});
  p.nbd = {0, 0, 9};
  Solver s(p, 5);
  testing::internal::CaptureStdout();
  s.call(1e7, 1e-5, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ERROR: INVALID NBD"), std::string::npos);
  // The text is looked for in two pieces so that the width in which the index is printed between
  // them does not matter.
  EXPECT_NE(out.find(" Input nbd("), std::string::npos);
  EXPECT_NE(out.find(") is invalid."), std::string::npos);
  // The legend of the final statistics must be absent, since no iteration took place.
  EXPECT_EQ(out.find("Tit   = total number of iterations"), std::string::npos);
}

}  // namespace
}  // namespace pellam
