// Tests of the SQP solver: defaults, bound handling, printed lines, the
// Hock-Schittkowski bound-constrained problems and the restart ends.
#include "optim/psqp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "optim/psqp_linesearch.h"

namespace pellam {
namespace {

using Fn = std::function<double(const std::vector<double>&)>;
using Gr = std::function<void(const std::vector<double>&, std::vector<double>&)>;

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

struct SqpRun {
  std::vector<double> x;
  std::vector<int32_t> ix;
  std::vector<double> xl, xu;
  std::vector<int32_t> ipar = std::vector<int32_t>(6, 0);
  std::vector<double> rpar = std::vector<double>(5, 0.0);
  double f = 0, gmax = 0, cmax = 0;
  int32_t iterm = 0;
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

double wood(const std::vector<double>& x) {
  const double a = x[1] - x[0] * x[0], b = x[3] - x[2] * x[2];
  return 100 * a * a + (1 - x[0]) * (1 - x[0]) + 90 * b * b + (1 - x[2]) * (1 - x[2]) +
         10.1 * ((x[1] - 1) * (x[1] - 1) + (x[3] - 1) * (x[3] - 1)) +
         19.8 * (x[1] - 1) * (x[3] - 1);
}

std::vector<HsCase> hs_cases() {
  const double pi = std::numbers::pi;
  std::vector<HsCase> c;
  c.push_back({"HS3", {10, 1}, {0, 1}, {0, 0}, {0, 0},
               [](const auto& x) { return x[1] + 1e-5 * (x[1] - x[0]) * (x[1] - x[0]); },
               [](const auto& x, auto& g) {
                 g[0] = -2e-5 * (x[1] - x[0]);
                 g[1] = 1 + 2e-5 * (x[1] - x[0]);
               },
               0.0, {}});
  c.push_back({"HS4", {1.125, 0.125}, {1, 1}, {1, 0}, {0, 0},
               [](const auto& x) { return std::pow(x[0] + 1, 3) / 3 + x[1]; },
               [](const auto& x, auto& g) {
                 g[0] = (x[0] + 1) * (x[0] + 1);
                 g[1] = 1;
               },
               8.0 / 3.0, {1, 0}});
  c.push_back({"HS5", {0, 0}, {3, 3}, {-1.5, -3}, {4, 3},
               [](const auto& x) {
                 return std::sin(x[0] + x[1]) + (x[0] - x[1]) * (x[0] - x[1]) - 1.5 * x[0] +
                        2.5 * x[1] + 1;
               },
               [](const auto& x, auto& g) {
                 const double c0 = std::cos(x[0] + x[1]), d = 2 * (x[0] - x[1]);
                 g[0] = c0 + d - 1.5;
                 g[1] = c0 - d + 2.5;
               },
               -1.9132229550, {-pi / 3 + 0.5, -pi / 3 - 0.5}});
  c.push_back({"HS38", {-3, -1, -3, -1}, {3, 3, 3, 3}, {-10, -10, -10, -10}, {10, 10, 10, 10},
               wood,
               [](const auto& x, auto& g) {
                 const double a = x[1] - x[0] * x[0], b = x[3] - x[2] * x[2];
                 g[0] = -400 * a * x[0] - 2 * (1 - x[0]);
                 g[1] = 200 * a + 20.2 * (x[1] - 1) + 19.8 * (x[3] - 1);
                 g[2] = -360 * b * x[2] - 2 * (1 - x[2]);
                 g[3] = 180 * b + 20.2 * (x[3] - 1) + 19.8 * (x[1] - 1);
               },
               0.0, {1, 1, 1, 1}});
  c.push_back({"HS45", {2, 2, 2, 2, 2}, {3, 3, 3, 3, 3}, {0, 0, 0, 0, 0}, {1, 2, 3, 4, 5},
               [](const auto& x) { return 2 - x[0] * x[1] * x[2] * x[3] * x[4] / 120; },
               [](const auto& x, auto& g) {
                 for (int i = 0; i < 5; ++i) {
                   double p = 1;
                   for (int j = 0; j < 5; ++j)
                     if (j != i) p *= x[j];
                   g[i] = -p / 120;
                 }
               },
               1.0, {1, 2, 3, 4, 5}});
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
                 return s - std::pow(std::fabs(p), 0.2);
               },
               [](const auto& x, auto& g) {
                 double p = 1;
                 for (double v : x) p *= v;
                 const double q = std::pow(std::fabs(p), 0.2);
                 for (size_t i = 0; i < x.size(); ++i) {
                   const double v = x[i];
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
    const std::vector<int32_t> kinds = c.ix;
    r.go(problem(c.f, c.g));
    EXPECT_GT(r.iterm, 0);
    EXPECT_LT(r.iterm, 9);
    EXPECT_NEAR(r.f, c.fstar, 1e-6 * std::max(1.0, std::fabs(c.fstar)));
    EXPECT_NEAR(c.f(r.x), c.fstar, 1e-6 * std::max(1.0, std::fabs(c.fstar)));
    for (size_t i = 0; i < r.x.size(); ++i) {
      if (!c.xstar.empty()) {
        EXPECT_NEAR(r.x[i], c.xstar[i], 1e-4) << i;
      }
      const int32_t k = kinds[i];
      if (k == 1 || k == 3) {
        EXPECT_GE(r.x[i], c.xl[i]) << i;
      }
      if (k == 2 || k == 3) {
        EXPECT_LE(r.x[i], c.xu[i]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace pellam
