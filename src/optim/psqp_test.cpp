// Tests of the SQP solver: defaults, bound handling, printed lines, the
// Hock-Schittkowski bound-constrained problems and the restart ends.
#include "optim/psqp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "optim/psqp_linesearch.h"

namespace pellam {
namespace {

using Fn = std::function<double(const std::vector<double>&)>;
using Gr = std::function<void(const std::vector<double>&, std::vector<double>&)>;

// Adapts plain vector functions to the solver's callbacks. Only the first NF entries of X are
// passed on, so a longer X does no harm. The functions are captured by value, so the problem stays
// usable after the arguments are gone. The constraint callbacks fail the test when called, because
// the problems here have bounds only.
SqpProblem problem(Fn f, Gr g) {
  SqpProblem p;
  p.OBJ = [f](int32_t NF, cdvec X, double& FF) { FF = f({X.begin(), X.begin() + NF}); };
  p.DOBJ = [g](int32_t NF, cdvec X, dvec GF) {
    std::vector<double> gv(NF);
    g({X.begin(), X.begin() + NF}, gv);
    std::copy(gv.begin(), gv.end(), GF.begin());
  };
  p.CON = [](int32_t, int32_t, cdvec, double&) { ADD_FAILURE() << "CON called"; };
  p.DCON = [](int32_t, int32_t, cdvec, dvec) { ADD_FAILURE() << "DCON called"; };
  return p;
}

// One solver run with its arrays, which PSQPN changes in place, so a test can read kinds, bounds,
// parameters and results afterwards. The zeros in ipar and rpar ask for the defaults.
struct SqpRun {
  std::vector<double> x;
  std::vector<int32_t> ix;
  std::vector<double> xl, xu;
  std::vector<int32_t> ipar = std::vector<int32_t>(6, 0);
  std::vector<double> rpar = std::vector<double>(5, 0.0);
  double f = 0, gmax = 0, cmax = 0;
  int32_t iterm = 0;
  // nb is a switch, not a count: nonzero passes all nf variables as bounded, 0 passes none. Arrays
  // left empty are filled with zeros first, so kind 0, no bound, is the default.
  void go(const SqpProblem& p, int32_t nb = 1, int32_t iprnt = 0) {
    const int32_t nf = static_cast<int32_t>(x.size());
    if (ix.empty()) ix.assign(nf, 0);
    if (xl.empty()) xl.assign(nf, 0.0);
    if (xu.empty()) xu.assign(nf, 0.0);
    std::vector<double> cf(1), cl, cu;
    std::vector<int32_t> ic;
    PSQPN(nf, nb ? nf : 0, 0, x, ix, xl, xu, cf, ic, cl, cu, ipar, rpar, f, gmax, cmax, iprnt,
          iterm, p);
  }
};

// A test problem with its start, bounds and known optimum. Kind 1 has a lower bound, 2 an upper, 3
// both and 0 none; bound entries a kind does not use are placeholders. An empty xstar leaves the
// minimiser unchecked.
struct HsCase {
  const char* name;
  std::vector<double> x0;
  std::vector<int32_t> ix;
  std::vector<double> xl, xu;
  Fn f;
  Gr g;
  double fstar;
  std::vector<double> xstar;
};

// The sum is 0 at (1, 1, 1, 1), where every term vanishes. The cross term cannot make it negative,
// since 19.8 is less than 2 * 10.1.
double wood(const std::vector<double>& x) {
  const double a = x[1] - x[0] * x[0], b = x[3] - x[2] * x[2];
  return 100 * a * a + (1 - x[0]) * (1 - x[0]) + 90 * b * b + (1 - x[2]) * (1 - x[2]) +
         10.1 * ((x[1] - 1) * (x[1] - 1) + (x[3] - 1) * (x[3] - 1)) +
         19.8 * (x[1] - 1) * (x[3] - 1);
}

std::vector<HsCase> hs_cases() {
  const double pi = std::numbers::pi;
  std::vector<HsCase> c;
  // No xstar is given because f is almost flat in x[0]: with x[1] = 0 an error of 0.1 there
  // changes f by only 1e-7, well inside the tolerance on f.
  c.push_back({"HS3",
               {10, 1},
               {0, 1},
               {0, 0},
               {0, 0},
               [](const auto& x) { return x[1] + 1e-5 * (x[1] - x[0]) * (x[1] - x[0]); },
               [](const auto& x, auto& g) {
                 g[0] = -2e-5 * (x[1] - x[0]);
                 g[1] = 1 + 2e-5 * (x[1] - x[0]);
               },
               0.0,
               {}});
  // At (1, 0) the gradient is (4, 1), so both variables are held by their lower bounds and f =
  // 8/3. The zero upper entries do not apply to kind 1.
  c.push_back({"HS4",
               {1.125, 0.125},
               {1, 1},
               {1, 0},
               {0, 0},
               [](const auto& x) { return std::pow(x[0] + 1, 3) / 3 + x[1]; },
               [](const auto& x, auto& g) {
                 g[0] = (x[0] + 1) * (x[0] + 1);
                 g[1] = 1;
               },
               8.0 / 3.0,
               {1, 0}});
  // The minimum lies inside the bounds: there x[0] - x[1] = 1 and the cosine of the sum is -0.5,
  // so the gradient is -0.5 + 2 - 1.5 = 0 and -0.5 - 2 + 2.5 = 0.
  c.push_back({"HS5",
               {0, 0},
               {3, 3},
               {-1.5, -3},
               {4, 3},
               [](const auto& x) {
                 return std::sin(x[0] + x[1]) + (x[0] - x[1]) * (x[0] - x[1]) - 1.5 * x[0] +
                        2.5 * x[1] + 1;
               },
               [](const auto& x, auto& g) {
                 const double c0 = std::cos(x[0] + x[1]), d = 2 * (x[0] - x[1]);
                 g[0] = c0 + d - 1.5;
                 g[1] = c0 - d + 2.5;
               },
               -1.9132229550,
               {-pi / 3 + 0.5, -pi / 3 - 0.5}});
  c.push_back({"HS38",
               {-3, -1, -3, -1},
               {3, 3, 3, 3},
               {-10, -10, -10, -10},
               {10, 10, 10, 10},
               wood,
               [](const auto& x, auto& g) {
                 // a and b are the same inner terms as in wood; the two must be changed together.
                 const double a = x[1] - x[0] * x[0], b = x[3] - x[2] * x[2];
                 g[0] = -400 * a * x[0] - 2 * (1 - x[0]);
                 g[1] = 200 * a + 20.2 * (x[1] - 1) + 19.8 * (x[3] - 1);
                 g[2] = -360 * b * x[2] - 2 * (1 - x[2]);
                 g[3] = 180 * b + 20.2 * (x[3] - 1) + 19.8 * (x[1] - 1);
               },
               0.0,
               {1, 1, 1, 1}});
  // The product is largest with every variable at its upper bound, 1 * 2 * 3 * 4 * 5 = 120, which
  // gives f = 2 - 1 = 1.
  c.push_back({"HS45",
               {2, 2, 2, 2, 2},
               {3, 3, 3, 3, 3},
               {0, 0, 0, 0, 0},
               {1, 2, 3, 4, 5},
               [](const auto& x) { return 2 - x[0] * x[1] * x[2] * x[3] * x[4] / 120; },
               [](const auto& x, auto& g) {
                 for (int i = 0; i < 5; ++i) {
                   double p = 1;
                   // The product is formed afresh without x[i] rather than divided by it, as the
                   // bounds allow x[i] = 0.
                   for (int j = 0; j < 5; ++j)
                     if (j != i) p *= x[j];
                   g[i] = -p / 120;
                 }
               },
               1.0,
               {1, 2, 3, 4, 5}});
  // HS110 written with log((x-2)^2) and log((x-10)^2), which stay defined
  // at trial points outside the bounds.
  c.push_back({"HS110", std::vector<double>(10, 9.0), std::vector<int32_t>(10, 3),
               std::vector<double>(10, 2.001), std::vector<double>(10, 9.999),
               [](const auto& x) {
                 double s = 0, p = 1;
                 for (double v : x) {
                   s += std::pow(std::log((v - 2) * (v - 2)) / 2, 2) +
                        std::pow(std::log((10 - v) * (10 - v)) / 2, 2);
                   p *= v;
                 }
                 // fabs keeps the fractional power real when a trial point makes the product
                 // negative.
                 return s - std::pow(std::fabs(p), 0.2);
               },
               [](const auto& x, auto& g) {
                 double p = 1;
                 for (double v : x) p *= v;
                 const double q = std::pow(std::fabs(p), 0.2);
                 for (size_t i = 0; i < x.size(); ++i) {
                   const double v = x[i];
                   // The derivative of log|10 - v| is 1/(v - 10), hence the reversed order in the
                   // second divisor. The last term, 0.2 q / v, holds for either sign of the
                   // product.
                   g[i] = 2 * std::log(std::fabs(v - 2)) / (v - 2) +
                          2 * std::log(std::fabs(10 - v)) / (v - 10) - 0.2 * q / v;
                 }
               },
               -45.77846971, std::vector<double>(10, 9.35025655)});
  return c;
}

// Every problem reaches its optimum with a regular end, inside its bounds.
TEST(PSQP, HockSchittkowskiBoundProblems) {
  for (const HsCase& c : hs_cases()) {
    SCOPED_TRACE(c.name);
    SqpRun r;
    r.x = c.x0;
    r.ix = c.ix;
    r.xl = c.xl;
    r.xu = c.xu;
    // Taken from the case, since the solver rewrites r.ix, for example to -5 for an active
    // equality.
    const std::vector<int32_t> kinds = c.ix;
    r.go(problem(c.f, c.g));
    EXPECT_GT(r.iterm, 0);
    EXPECT_LT(r.iterm, 9);
    // The tolerance is absolute up to |fstar| = 1 and relative above it; for HS110 it is about
    // 4.6e-5.
    EXPECT_NEAR(r.f, c.fstar, 1e-6 * std::max(1.0, std::fabs(c.fstar)));
    // Evaluating f again at r.x shows that the returned value and point belong together.
    EXPECT_NEAR(c.f(r.x), c.fstar, 1e-6 * std::max(1.0, std::fabs(c.fstar)));
    for (size_t i = 0; i < r.x.size(); ++i) {
      if (!c.xstar.empty()) {
        EXPECT_NEAR(r.x[i], c.xstar[i], 1e-4) << i;
      }
      const int32_t k = kinds[i];
      if (k == 1 || k == 3) {
        // Bounds are compared without a tolerance: a result even slightly outside fails.
        EXPECT_GE(r.x[i], c.xl[i]) << i;
      }
      if (k == 2 || k == 3) {
        EXPECT_LE(r.x[i], c.xu[i]) << i;
      }
    }
  }
}

// Minimum 0 at (1, -2), and 17 at the origin, the value the printed-line test expects.
const SqpProblem kQuadratic =
    problem([](const auto& x) { return (x[0] - 1) * (x[0] - 1) + 4 * (x[1] + 2) * (x[1] + 2); },
            [](const auto& x, auto& g) {
              g[0] = 2 * (x[0] - 1);
              g[1] = 8 * (x[1] + 2);
            });

// Zero parameters get the defaults, written back; NB = 0 leaves the bound
// arrays alone.
TEST(PSQP, DefaultsWrittenBack) {
  SqpRun r;
  r.x = {0, 0};
  r.ix = {3, 7};
  // The bounds are crossed on purpose and kind 7 is outside the usual range, so any use of these
  // arrays with NB = 0 would show.
  r.xl = {5, 6};
  r.xu = {-5, -6};
  r.go(kQuadratic, 0);
  EXPECT_EQ(r.ipar, (std::vector<int32_t>{1000, 2000, 0, 0, 1, 2}));
  EXPECT_EQ(r.rpar, (std::vector<double>{1e16, 1e-16, 1e-6, 1e-6, 1e-4}));
  EXPECT_EQ(r.ix, (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(r.xl, (std::vector<double>{5, 6}));
  EXPECT_EQ(r.xu, (std::vector<double>{-5, -6}));
  EXPECT_EQ(r.iterm, 4);
  EXPECT_NEAR(r.x[0], 1, 1e-7);
  EXPECT_NEAR(r.x[1], -2, 1e-7);
  EXPECT_EQ(r.cmax, 0.0);
  EXPECT_EQ(SQPSTA.NRS, 1);
  EXPECT_EQ(SQPSTA.NHE, 0);
  // Given values stay.
  SqpRun g;
  g.x = {0, 0};
  // The -3, like the -1 in rpar, is replaced by its default, so negative values count as not
  // given, just as zeros do. The other nonzero entries differ from the defaults and must survive.
  g.ipar = {7, -3, 0, 0, 2, 1};
  g.rpar = {-1, 1e-9, 0, 1e-3, 2};
  g.go(kQuadratic, 0);
  EXPECT_EQ(g.ipar, (std::vector<int32_t>{7, 2000, 0, 0, 2, 1}));
  EXPECT_EQ(g.rpar, (std::vector<double>{1e16, 1e-9, 1e-6, 1e-3, 2}));
}

// Kinds on entry: XU <= XL makes kind 3 an equality; kinds 5 and 6 are fixed
// at the start value; starts outside kinds 1 to 3 move onto the bound.
TEST(PSQP, BoundKindsOnEntry) {
  // The objective pulls every variable towards 10, so the result shows which bounds hold: the
  // first stays at 0.5, the second at its start 7, the third moves from -9 to 10 and the fourth
  // stops at its upper bound 3.
  SqpRun r;
  r.x = {0, 7, -9, 4};
  r.ix = {3, 6, 1, 2};
  r.xl = {0.5, 0, -1, 0};
  r.xu = {0.5, 0, 0, 3};
  const SqpProblem p = problem(
      [](const auto& x) {
        double s = 0;
        for (double v : x) s += (v - 10) * (v - 10);
        return s;
      },
      [](const auto& x, auto& g) {
        for (size_t i = 0; i < x.size(); ++i) g[i] = 2 * (x[i] - 10);
      });
  r.go(p);
  // The fixed variables end as active equalities (either side).
  EXPECT_TRUE(r.ix[0] == -5 || r.ix[0] == -6) << r.ix[0];
  EXPECT_EQ(r.xu[0], 0.5);
  EXPECT_EQ(r.x[0], 0.5);
  EXPECT_TRUE(r.ix[1] == -5 || r.ix[1] == -6) << r.ix[1];
  // Both bounds were given as 0 and come back as the start value: fixing a variable overwrites its
  // bounds.
  EXPECT_EQ(r.xl[1], 7.0);
  EXPECT_EQ(r.xu[1], 7.0);
  EXPECT_EQ(r.x[1], 7.0);
  // The one variable free to reach 10, so it is compared with a tolerance; those resting on a
  // bound must match exactly.
  EXPECT_NEAR(r.x[2], 10.0, 1e-7);
  EXPECT_EQ(r.x[3], 3.0);
}

// The limit on iterations, and the end after a second restart in the first
// iteration (a start at the minimiser: no descent direction).
TEST(PSQP, LimitAndRestartEnds) {
  SqpRun r;
  r.x = {0, 0};
  r.ipar[0] = 1;
  r.go(kQuadratic, 0);
  EXPECT_EQ(r.iterm, 11);
  EXPECT_EQ(SQPSTA.NIT, 1);
  // The gradient is exactly zero at this start. The single evaluation, NFV = 1, is the one at the
  // start, and x must come back unchanged to the last bit.
  SqpRun m;
  m.x = {1, -2};
  m.go(kQuadratic, 0);
  EXPECT_EQ(m.iterm, -10);
  EXPECT_EQ(SQPSTA.NRS, 1);
  EXPECT_EQ(SQPSTA.NIT, 1);
  EXPECT_EQ(SQPSTA.NFV, 1);
  EXPECT_EQ(m.x, (std::vector<double>{1, -2}));
}

// The caller's stop test is asked at each iterate after the first, with F
// and its gradient there; true ends the run with ITERM 13 at that iterate.
TEST(PSQP, CallersStopEndsWithThirteen) {
  const SqpProblem rosen = problem(
      [](const auto& x) { return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2); },
      [](const auto& x, auto& g) {
        g[0] = -400 * x[0] * (x[1] - x[0] * x[0]) - 2 * (1 - x[0]);
        g[1] = 200 * (x[1] - x[0] * x[0]);
      });
  // The stop test goes on a copy, so rosen remains at hand to recompute the gradient after the
  // run.
  SqpProblem p = rosen;
  std::vector<int32_t> asked;
  std::vector<double> at, g_at;
  double f_at = 0.0;
  p.STOP = [&](int32_t nit, cdvec x, double f, cdvec g) {
    asked.push_back(nit);
    // Copied on each call, so after the run these hold what the last call saw, the one that
    // returned true.
    at.assign(x.begin(), x.begin() + 2);
    g_at.assign(g.begin(), g.begin() + 2);
    f_at = f;
    return nit == 4;
  };
  SqpRun r;
  r.x = {-1.2, 1.0};
  r.go(p, 0);
  EXPECT_EQ(r.iterm, 13);
  EXPECT_EQ(SQPSTA.NIT, 4);
  EXPECT_EQ(asked, (std::vector<int32_t>{1, 2, 3, 4}));
  // Exact equality shows that the solver took no further step after the stop was granted.
  EXPECT_EQ(r.x, at);
  EXPECT_EQ(r.f, f_at);
  std::vector<double> g(2);
  // A gradient left over from the previous iterate would differ from this one, computed afresh at
  // the final point.
  rosen.DOBJ(2, at, g);
  EXPECT_EQ(g, g_at);
}

// Print level -2: entry, one line per iteration begun (the first with NIT 0
// and G = 1e60; the run ends inside iteration NIT), exit, final line and X;
// level 1 only the final line.
TEST(PSQP, WindowLines) {
  // Runs the same problem at the given print level and returns the captured lines with the
  // finished run. Text after the last newline would be dropped.
  auto lines_of = [](int32_t iprnt) {
    testing::internal::CaptureStdout();
    SqpRun r;
    r.x = {0, 0};
    r.go(kQuadratic, 0, iprnt);
    std::vector<std::string> lines;
    std::string out = testing::internal::GetCapturedStdout();
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(out.substr(at, nl - at));
    return std::make_pair(lines, r);
  };
  auto [lines, r] = lines_of(-2);
  const size_t nit = static_cast<size_t>(SQPSTA.NIT);
  // The four extra lines are entry, exit, final line and X. With NIT = 5 there would be nine:
  // entry at 0, iterations at 1 to 5, exit at 6, final at 7 and X at 8.
  ASSERT_EQ(lines.size(), nit + 4);
  EXPECT_EQ(lines[0], " ENTRY TO PSQP :");
  EXPECT_EQ(lines[1],
            " NIT=   0  NFV=   1  NFG=   1  F= 17.0000      C=0.000000E+00  "
            "G=0.100000E+61");
  EXPECT_EQ(lines[nit + 1], " EXIT FROM PSQP :");
  EXPECT_EQ(
      lines[nit + 2].substr(0, 15),
      " NIT=" + std::string(4 - std::to_string(nit).size(), ' ') + std::to_string(nit) + "  NFV=");
  EXPECT_EQ(lines[nit + 2].substr(lines[nit + 2].size() - 9), "ITERM=  4");
  EXPECT_EQ(lines[nit + 3].substr(0, 4), " X= ");
  auto [one, r1] = lines_of(1);
  ASSERT_EQ(one.size(), 1u);
  // The final line must be the same text at both levels, so printing must not influence the run
  // and a second run must repeat the first.
  EXPECT_EQ(one[0], lines[nit + 2]);
  EXPECT_TRUE(lines_of(0).first.empty());
}

// Arrays shorter than the problem asks for are refused untouched.
TEST(PSQP, ShortArraysRefused) {
  std::vector<double> x = {3, 4}, xl, xu, cf(1), cl, cu, rpar(5, 0.0);
  std::vector<int32_t> ix, ic, ipar(6, 0);
  double f = -1, gmax = -1, cmax = -1;
  int32_t iterm = 0;
  // Here x has two entries for three variables. The second call has enough variables but asks for
  // two bounds while ix, xl and xu are empty.
  PSQPN(3, 0, 0, x, ix, xl, xu, cf, ic, cl, cu, ipar, rpar, f, gmax, cmax, 0, iterm, kQuadratic);
  EXPECT_EQ(iterm, PSQP_BAD_SIZES);
  PSQPN(2, 2, 0, x, ix, xl, xu, cf, ic, cl, cu, ipar, rpar, f, gmax, cmax, 0, iterm, kQuadratic);
  EXPECT_EQ(iterm, PSQP_BAD_SIZES);
  EXPECT_EQ(x, (std::vector<double>{3, 4}));
  // The zeros remain, so the refusal comes before the defaults are written back.
  EXPECT_EQ(ipar, std::vector<int32_t>(6, 0));
}

}  // namespace
}  // namespace pellam
