// Tests of the unconstrained minimiser's interface, settings, driver and
// stopping: defaults, refusals, the optimal start, derivative checks, the
// printed reports, and the classic test problems under every method,
// compared with R's nlm where the method matches (tests/gen/uncmin_nlm_table.R).
#include "optim/optif9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "optim/uncmin_steps.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

using Vec = std::vector<double>;
using Obj = std::function<double(std::span<const double>)>;
using Grad = std::function<void(std::span<const double>, std::span<double>)>;

// ---------------------------------------------------------------- problems

double rosen(std::span<const double> x) {
  return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2);
}
void rosen_g(std::span<const double> x, std::span<double> g) {
  g[0] = -400 * x[0] * (x[1] - x[0] * x[0]) - 2 * (1 - x[0]);
  g[1] = 200 * (x[1] - x[0] * x[0]);
}
double powell(std::span<const double> x) {
  return std::pow(x[0] + 10 * x[1], 2) + 5 * std::pow(x[2] - x[3], 2) +
         std::pow(x[1] - 2 * x[2], 4) + 10 * std::pow(x[0] - x[3], 4);
}
void powell_g(std::span<const double> x, std::span<double> g) {
  double a = x[0] + 10 * x[1], b = x[2] - x[3], c = x[1] - 2 * x[2], d = x[0] - x[3];
  g[0] = 2 * a + 40 * d * d * d;
  g[1] = 20 * a + 4 * c * c * c;
  g[2] = 10 * b - 8 * c * c * c;
  g[3] = -10 * b - 40 * d * d * d;
}
double wood(std::span<const double> x) {
  return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2) +
         90 * std::pow(x[3] - x[2] * x[2], 2) + std::pow(1 - x[2], 2) +
         10.1 * (std::pow(x[1] - 1, 2) + std::pow(x[3] - 1, 2)) +
         19.8 * (x[1] - 1) * (x[3] - 1);
}
void wood_g(std::span<const double> x, std::span<double> g) {
  g[0] = -400 * x[0] * (x[1] - x[0] * x[0]) - 2 * (1 - x[0]);
  g[1] = 200 * (x[1] - x[0] * x[0]) + 20.2 * (x[1] - 1) + 19.8 * (x[3] - 1);
  g[2] = -360 * x[2] * (x[3] - x[2] * x[2]) - 2 * (1 - x[2]);
  g[3] = 180 * (x[3] - x[2] * x[2]) + 20.2 * (x[3] - 1) + 19.8 * (x[1] - 1);
}
double theta(double x1, double x2) {
  double t = std::atan(x2 / x1) / (2 * std::numbers::pi);
  return x1 < 0 ? t + 0.5 : t;
}
double helix(std::span<const double> x) {
  double r = std::sqrt(x[0] * x[0] + x[1] * x[1]);
  return 100 * (std::pow(x[2] - 10 * theta(x[0], x[1]), 2) + std::pow(r - 1, 2)) + x[2] * x[2];
}
void helix_g(std::span<const double> x, std::span<double> g) {
  double r2 = x[0] * x[0] + x[1] * x[1], r = std::sqrt(r2);
  double t = x[2] - 10 * theta(x[0], x[1]);
  double d1 = -x[1] / (2 * std::numbers::pi * r2), d2 = x[0] / (2 * std::numbers::pi * r2);
  g[0] = 200 * (t * (-10 * d1) + (r - 1) * x[0] / r);
  g[1] = 200 * (t * (-10 * d2) + (r - 1) * x[1] / r);
  g[2] = 200 * t + 2 * x[2];
}
double beale(std::span<const double> x) {
  const double y[3] = {1.5, 2.25, 2.625};
  double s = 0;
  for (int i = 1; i <= 3; ++i) s += std::pow(y[i - 1] - x[0] * (1 - std::pow(x[1], i)), 2);
  return s;
}
void beale_g(std::span<const double> x, std::span<double> g) {
  const double y[3] = {1.5, 2.25, 2.625};
  g[0] = g[1] = 0;
  for (int i = 1; i <= 3; ++i) {
    double r = y[i - 1] - x[0] * (1 - std::pow(x[1], i));
    g[0] += 2 * r * (-(1 - std::pow(x[1], i)));
    g[1] += 2 * r * x[0] * i * std::pow(x[1], i - 1);
  }
}
double brown(std::span<const double> x) {
  return std::pow(x[0] - 1e6, 2) + std::pow(x[1] - 2e-6, 2) + std::pow(x[0] * x[1] - 2, 2);
}
void brown_g(std::span<const double> x, std::span<double> g) {
  g[0] = 2 * (x[0] - 1e6) + 2 * (x[0] * x[1] - 2) * x[1];
  g[1] = 2 * (x[1] - 2e-6) + 2 * (x[0] * x[1] - 2) * x[0];
}

struct Problem {
  const char* name;
  Vec x0, xstar;
  Obj f;
  Grad g;
  double stepmx;  // 0: the default
  double gradtl;  // 0: the default
  double tol;     // largest relative distance |x - x*|/max(|x*|, 1) accepted
  Vec typsiz;     // empty: the default
};

// Brown's function is of order 1E12 at the start, where its relative
// gradient is already 2E-6: it runs with GRADTL 1E-6, STEPMX 1E7 and typical
// sizes 1 and 1E-6, which balance its Hessian diag(2, 2 x1**2); with unit
// sizes the safeguard of the factorisation shifts the small diagonal so far
// that the Newton-type methods crawl.
// Tolerances: the relative-gradient stop at 6.06E-6 leaves Powell's singular
// function (minimum of order 4, singular Hessian) around 1E-2 from its
// minimiser; the others end within 1E-4 of theirs, Brown's within 1E-4
// relative in x1 = 1E6 and its x2 = 2E-6 within 1E-4 absolute.
const std::vector<Problem>& problems() {
  static const std::vector<Problem> kProblems = {
      {"rosenbrock", {-1.2, 1}, {1, 1}, rosen, rosen_g, 0, 0, 1e-4, {}},
      {"powell_singular", {3, -1, 0, 1}, {0, 0, 0, 0}, powell, powell_g, 0, 0, 2e-2, {}},
      {"wood", {-3, -1, -3, -1}, {1, 1, 1, 1}, wood, wood_g, 0, 0, 1e-4, {}},
      {"helical_valley", {-1, 0, 0}, {1, 0, 0}, helix, helix_g, 0, 0, 1e-4, {}},
      {"beale", {1, 1}, {3, 0.5}, beale, beale_g, 0, 0, 1e-4, {}},
      {"brown_badly_scaled", {1, 1}, {1e6, 2e-6}, brown, brown_g, 1e7, 1e-6, 1e-4, {1, 1e-6}},
  };
  return kProblems;
}

const Problem& problem(const std::string& name) {
  for (const Problem& p : problems())
    if (name == p.name) return p;
  throw std::runtime_error("no problem " + name);
}

// One minimisation through OPTIF9 with counted evaluations.
struct Minim {
  int32_t N;
  Vec x, typsiz, xpls, gpls, a, wrk;
  double fscale, dlt, gradtl, stepmx, steptl, fpls = 0;
  int32_t method, iexp, msg, ndigit, itnlim, iagflg, iahflg, iprlvl, ipr, itrmcd = -9;
  int nf = 0, ng = 0, nh = 0;
  Obj f;
  Grad g;
  std::function<void(std::span<const double>, std::span<double>)> h;  // lower triangle, NR = N
  std::function<bool(int32_t, std::span<const double>, double)> stop;  // none when empty

  Minim(const Vec& x0, Obj fn, Grad gr = nullptr)
      : N(static_cast<int32_t>(x0.size())), x(x0), typsiz(x0.size()), xpls(x0.size(), -7.0),
        gpls(x0.size(), -7.0), a(x0.size() * x0.size()), wrk(x0.size() * 8), f(fn), g(gr) {
    DFAULT(N, typsiz, fscale, method, iexp, msg, ndigit, itnlim, iagflg, iahflg, iprlvl, ipr, dlt,
           gradtl, stepmx, steptl);
    ipr = UNIT_LISTING;
    iprlvl = 0;
  }
  void go() {
    auto fcn = [&](int32_t, std::span<const double> v, double& out) {
      ++nf;
      out = f(v);
    };
    auto d1 = [&](int32_t, std::span<const double> v, std::span<double> out) {
      ++ng;
      g(v, out);
    };
    auto d2 = [&](int32_t, int32_t, std::span<const double> v, std::span<double> out) {
      ++nh;
      h(v, out);
    };
    auto st = [&](int32_t it, std::span<const double> v, double fv) { return stop(it, v, fv); };
    const UncStop caller(st);
    OPTIF9(N, N, x, fcn, d1, d2, typsiz, fscale, method, iexp, msg, ndigit, itnlim, iagflg, iahflg,
           iprlvl, ipr, dlt, gradtl, stepmx, steptl, xpls, fpls, gpls, itrmcd, a, wrk,
           stop ? &caller : nullptr);
  }
};

double rel_dist(const Vec& x, const Vec& xs) {
  double d = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    d = std::max(d, std::abs(x[i] - xs[i]) / std::max(std::abs(xs[i]), 1.0));
  return d;
}

struct Listing {
  Listing() { rt::open_memory(UNIT_LISTING); }
  ~Listing() { rt::close(UNIT_LISTING); }
  std::string text() const { return rt::contents(UNIT_LISTING); }
};

// ---------------------------------------------------------------- settings

TEST(DFAULT, GivesThePublishedDefaults) {
  Vec typsiz(3, 9.0);
  double fscale = 0, dlt = 0, gradtl = 0, stepmx = 9, steptl = 0;
  int32_t method = 0, iexp = 0, msg = 9, ndigit = 0, itnlim = 0, iagflg = 9, iahflg = 9,
          iprlvl = 0, ipr = 0;
  DFAULT(3, typsiz, fscale, method, iexp, msg, ndigit, itnlim, iagflg, iahflg, iprlvl, ipr, dlt,
         gradtl, stepmx, steptl);
  EXPECT_EQ(typsiz, Vec(3, 1.0));
  EXPECT_EQ(fscale, 1.0);
  EXPECT_EQ(dlt, -1.0);
  EXPECT_EQ(gradtl, 6.055454452393343E-6);
  EXPECT_EQ(stepmx, 0.0);
  EXPECT_EQ(steptl, 1.4901161193847656E-8);
  EXPECT_EQ(method, 1);
  EXPECT_EQ(iexp, 1);
  EXPECT_EQ(msg, 0);
  EXPECT_EQ(ndigit, -1);
  EXPECT_EQ(itnlim, 150);
  EXPECT_EQ(iagflg, 0);
  EXPECT_EQ(iahflg, 0);
  EXPECT_EQ(iprlvl, 1);
  EXPECT_EQ(ipr, 6);
}

TEST(OPTCHK, CompletesTheSettings) {
  Vec x = {3.0, -4.0}, typsiz = {0.0, -2.0}, sx(2);
  double fscale = -5, dlt = 1e9, stepmx = 0;
  int32_t ndigit = -1, method = 4, iexp = 5, iagflg = 2, iahflg = -1, msg = 0, iprlvl = 1;
  OPTCHK(2, x, typsiz, sx, fscale, 0.0, 10, ndigit, std::pow(2.0, -52), dlt, method, iexp,
         iagflg, iahflg, stepmx, msg, iprlvl, 0);
  EXPECT_EQ(msg, 0);
  EXPECT_EQ(iprlvl, 0);  // IPR <= 0
  EXPECT_EQ(typsiz, (Vec{1.0, 2.0}));
  EXPECT_EQ(sx, (Vec{1.0, 0.5}));
  EXPECT_EQ(stepmx, 1000.0 * std::sqrt(9.0 + 4.0));
  EXPECT_EQ(fscale, 5.0);
  EXPECT_EQ(ndigit, 15);
  EXPECT_EQ(dlt, stepmx);
  EXPECT_EQ(method, 1);
  EXPECT_EQ(iexp, 1);
  EXPECT_EQ(iagflg, 0);
  EXPECT_EQ(iahflg, 0);
}

// Refusals: the message at print level 1, MSG, and defined outputs (the
// start point, F there, G zero, ITRMCD 0) with ITNLIM untouched.
TEST(OPTCHK, RefusalsWriteTheirLineAndLeaveDefinedOutputs) {
  struct Case {
    std::function<void(Minim&)> set;
    int32_t msg;
    const char* line;
  };
  const Case kCases[] = {
      {[](Minim& r) { r.gradtl = -1.0; }, -3, "0optchk    illegal tolerance.  gradtl=  -1.0000000    \n"},
      {[](Minim& r) { r.itnlim = 0; }, -4, "0optchk    illegal iteration limit.  itnlim=    0\n"},
      {[](Minim& r) { r.ndigit = 0; }, -5,
       "0optchk    minimization function has no good digits.  ndigit=    0\n"},
  };
  for (const Case& c : kCases) {
    Listing lst;
    Minim r({-1.2, 1.0}, rosen);
    r.iprlvl = 1;
    c.set(r);
    int32_t itnlim = r.itnlim;
    r.go();
    EXPECT_EQ(r.msg, c.msg);
    EXPECT_EQ(lst.text(), c.line);
    EXPECT_EQ(r.itrmcd, 0);
    EXPECT_EQ(r.itnlim, itnlim);
    EXPECT_EQ(r.xpls, (Vec{-1.2, 1.0}));
    EXPECT_EQ(r.fpls, rosen(r.x));
    EXPECT_EQ(r.gpls, Vec(2, 0.0));
  }
  Listing lst;
  Minim r({}, rosen);
  r.iprlvl = 1;
  r.go();
  EXPECT_EQ(r.msg, -1);
  EXPECT_EQ(r.itrmcd, 0);
  EXPECT_EQ(lst.text(), "0optchk    illegal dimension, n=    0\n");
  EXPECT_EQ(r.nf, 0);
}

// ---------------------------------------------------------------- driver

TEST(OPTDRV, OptimalStartEndsWithCodeOneAndNoIteration) {
  Listing lst;
  Minim r({1.0, 1.0}, rosen, rosen_g);
  r.iagflg = 1;
  r.iprlvl = 1;
  r.go();
  EXPECT_EQ(r.itrmcd, 1);
  EXPECT_EQ(r.itnlim, 0);
  EXPECT_EQ(r.msg, 0);
  EXPECT_EQ(r.xpls, (Vec{1.0, 1.0}));
  EXPECT_EQ(r.fpls, 0.0);
  EXPECT_EQ(r.gpls, (Vec{0.0, 0.0}));
  EXPECT_EQ(r.nf, 1 + 2);  // the start and the gradient check
  // only the final report: no step, no Hessian
  std::string s = lst.text();
  EXPECT_EQ(s.find("Hessian matrix"), std::string::npos);
  EXPECT_EQ(s.find("Step"), std::string::npos);
  EXPECT_NE(s.find("RESULT - Iterate"), std::string::npos);
}

TEST(OPTDRV, FailedGradientCheckLeavesTheStartAndWritesTheWindowLine) {
  Listing lst;
  Minim r({-1.2, 1.0}, rosen, [](std::span<const double> x, std::span<double> g) {
    rosen_g(x, g);
    g[1] += 50.0;  // a coding error in the second component
  });
  r.iagflg = 1;
  r.iprlvl = 2;
  testing::internal::CaptureStdout();
  r.go();
  std::string window = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.msg, -21);
  EXPECT_EQ(r.itrmcd, 0);
  EXPECT_EQ(r.xpls, (Vec{-1.2, 1.0}));
  EXPECT_EQ(r.fpls, rosen(r.x));
  Vec g0(2);
  rosen_g(r.x, g0);
  EXPECT_EQ(r.gpls, (Vec{g0[0], g0[1] + 50.0}));  // the analytic values
  EXPECT_EQ(window, " grdchk suspects an error in gradient            2\n");
  std::string s = lst.text();
  EXPECT_NE(s.find(" grdchk    probable error in coding of analytic gradient function.\n"),
            std::string::npos);
  EXPECT_NE(s.find(" grdchk     comp            analytic            estimate\n"),
            std::string::npos);
  EXPECT_NE(s.find(" grdchk        2     -38.000000    "), std::string::npos) << s;

  // print level 0 still writes the window line, nothing on the listing
  Listing quiet;
  Minim q({-1.2, 1.0}, rosen, [](std::span<const double> x, std::span<double> g) {
    rosen_g(x, g);
    g[1] += 50.0;
  });
  q.iagflg = 1;
  testing::internal::CaptureStdout();
  q.go();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " grdchk suspects an error in gradient            2\n");
  EXPECT_EQ(q.msg, -21);
  EXPECT_EQ(quiet.text(), "");
}

TEST(OPTDRV, AnalyticHessianIsCheckedAndUsed) {
  auto rosen_h = [](std::span<const double> x, std::span<double> h) {  // NR = 2
    h[0] = 1200 * x[0] * x[0] - 400 * x[1] + 2;
    h[1] = -400 * x[0];
    h[3] = 200;
  };
  for (int32_t method : {1, 2, 3}) {
    Listing lst;
    Minim r({-1.2, 1.0}, rosen, rosen_g);
    r.h = rosen_h;
    r.iagflg = 1;
    r.iahflg = 1;
    r.iexp = 0;
    r.method = method;
    r.go();
    EXPECT_EQ(r.msg, 0);
    EXPECT_TRUE(r.itrmcd == 1 || r.itrmcd == 2) << method;
    EXPECT_LT(rel_dist(r.xpls, {1, 1}), 1e-5) << method;
    EXPECT_EQ(r.nh, r.itnlim) << method;  // the check, then after every iteration but the last
  }
  Listing lst;
  Minim bad({-1.2, 1.0}, rosen, rosen_g);
  bad.h = [&](std::span<const double> x, std::span<double> h) {
    rosen_h(x, h);
    h[1] = 0.0;  // drops the cross term
  };
  bad.iagflg = 1;
  bad.iahflg = 1;
  bad.iexp = 0;
  bad.iprlvl = 2;
  bad.go();
  EXPECT_EQ(bad.msg, -22);
  EXPECT_EQ(bad.itrmcd, 0);
  EXPECT_EQ(bad.xpls, (Vec{-1.2, 1.0}));
  std::string s = lst.text();
  EXPECT_NE(s.find(" heschk    probable error in coding of analytic hessian function.\n"),
            std::string::npos);
  EXPECT_NE(s.find(" heschk        2    1     0.0000000      (   480.00000    )\n"),
            std::string::npos) << s;
}

TEST(OPTDRV, FifthConsecutiveMaximumStepEndsWithCodeFive) {
  Listing lst;
  Minim r({0.0, 0.0}, [](std::span<const double> x) { return -x[0] - 2 * x[1]; });
  r.stepmx = 1.0;
  r.iprlvl = 2;
  r.go();
  EXPECT_EQ(r.itrmcd, 5);
  EXPECT_EQ(r.itnlim, 5);
  std::string s = lst.text();
  std::size_t n = 0;
  for (std::size_t p = 0; (p = s.find("0optstp    step of maximum length (stepmx) taken", p)) !=
                          std::string::npos;
       ++p)
    ++n;
  EXPECT_EQ(n, 5u);
  EXPECT_NE(s.find("0optstp    maximum step size exceeded 5 consecutive times."),
            std::string::npos);
}

// With 4 good digits the forward step 1E-2 gives the gradient of x**2 at
// -0.004 the wrong sign: the first global step fails, and the iteration is
// retried once with central differences, which stay in use.
TEST(OPTDRV, FailedStepRetriesWithCentralDifferences) {
  for (int32_t method : {1, 2, 3}) {
    Listing lst;
    Minim r({-0.004}, [](std::span<const double> x) { return x[0] * x[0]; });
    r.ndigit = 4;
    r.method = method;
    r.iprlvl = 2;
    r.go();
    EXPECT_EQ(r.iagflg, -1) << method;
    EXPECT_EQ(r.msg, 0) << method;
    EXPECT_LT(std::abs(r.xpls[0]), 1e-6) << method;
    EXPECT_NE(lst.text().find(" optdrv    shift from forward to central differences in iteration     1\n"),
              std::string::npos)
        << method;
  }
}

TEST(OPTDRV, IterationLimitOfOneEndsWithCodeFour) {
  Minim r({-1.2, 1.0}, rosen);
  r.itnlim = 1;
  r.go();
  EXPECT_EQ(r.itrmcd, 4);
  EXPECT_EQ(r.itnlim, 1);
  EXPECT_LT(r.fpls, rosen(std::vector<double>{-1.2, 1.0}));
}

// The caller's stop test is asked after each iteration that met none of
// the minimiser's own tests, with that iteration's iterate and value; true
// ends the run there with code 6, XPLS and FPLS that iterate.
TEST(OPTDRV, CallersStopEndsWithCodeSix) {
  Minim r({-1.2, 1.0}, rosen);
  std::vector<int32_t> asked;
  Vec at;
  double f_at = 0.0;
  r.stop = [&](int32_t it, std::span<const double> v, double fv) {
    asked.push_back(it);
    at.assign(v.begin(), v.end());
    f_at = fv;
    return it == 3;
  };
  r.go();
  EXPECT_EQ(r.itrmcd, 6);
  EXPECT_EQ(r.itnlim, 3);
  EXPECT_EQ(asked, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(r.xpls, at);
  EXPECT_EQ(r.fpls, f_at);
  EXPECT_EQ(r.fpls, rosen(r.xpls));
}

// Reports: the settings listing and debug lines at level 2, the iterate
// printouts at level 1 with MSG bit 16, nothing with bit 8.
TEST(OPTDRV, PrintLevelsAndMessageBits) {
  {
    Listing lst;
    Minim r({-1.2, 1.0}, rosen, rosen_g);
    r.iagflg = 1;
    r.method = 3;
    r.iprlvl = 2;
    r.go();
    std::string s = lst.text();
    for (const char* want :
         {"0optdrv    typical x\n", " optdrv          1.0000000          1.0000000    \n",
          " optdrv    machine epsilon=  0.22204460E-15\n", " grdchk    user gradient seems correct\n",
          "0hookdr    rnwtln=", " hookdr    initial trust region not given.  compute cauchy step.\n",
          "0hookst    find new amu\n", " tregup    accept xpls.  choose new trust region.",
          "0optstp    relative gradient close to zero.\n", "RESULT - Iterate"})
      EXPECT_NE(s.find(want), std::string::npos) << want << s.substr(0, 1500);
  }
  {
    Listing lst;
    Minim r({-1.2, 1.0}, rosen);
    r.msg = 16;
    r.iprlvl = 1;
    r.go();
    std::string s = lst.text();
    std::size_t n = 0;
    for (std::size_t p = 0; (p = s.find("RESULT - Iterate", p)) != std::string::npos; ++p) ++n;
    EXPECT_EQ(static_cast<int32_t>(n), r.itnlim + 1);  // start, iterations but the last, final
    EXPECT_EQ(s.find("optdrv"), std::string::npos);
  }
  {
    Listing lst;
    Minim r({-1.2, 1.0}, rosen);
    r.msg = 8;
    r.iprlvl = 2;
    r.go();
    EXPECT_EQ(r.msg, 0);
    std::string s = lst.text();
    EXPECT_EQ(s.find("0optdrv    typical x"), std::string::npos);
    EXPECT_EQ(s.find("RESULT"), std::string::npos);
    EXPECT_EQ(s.find("optstp"), std::string::npos);
    EXPECT_NE(s.find("lnsrch"), std::string::npos);  // step debug lines stay
  }
}

TEST(OPTIF0, MinimisesWithTheDefaults) {
  Listing lst;
  Vec x = {-1.2, 1.0}, xpls(2), gpls(2), a(4), wrk(2 * 9);
  double fpls = 0;
  int32_t itrmcd = 0;
  auto f = [](int32_t, std::span<const double> v, double& out) { out = rosen(v); };
  OPTIF0(2, 2, x, f, xpls, fpls, gpls, itrmcd, a, wrk);
  EXPECT_TRUE(itrmcd == 1 || itrmcd == 2);
  EXPECT_LT(rel_dist(xpls, {1, 1}), 1e-4);
  EXPECT_EQ(wrk[6], 1.0);  // column 4 holds the typical sizes
  // print level 1 by default: the start and final reports on the listing
  EXPECT_NE(lst.text().find("RESULT - Iterate            0"), std::string::npos);
}

TEST(RESULT, WritesTheIterateWithStepAndHessian) {
  Listing lst;
  Vec x = {1.5, -2.0}, g = {0.25, 4.0}, p = {0.5, 0.0};
  Vec a = {2.0, -1.0, 99.0, 3.0};  // lower triangle by columns, NR = 2
  RESULT(2, 2, x, 1.25, g, a, p, 7, 1);
  EXPECT_EQ(lst.text(),
            "  \n RESULT - Iterate            7\n  \n Step\n  \n"
            "  0.500000       0.00000    \n  \n X\n  \n   1.50000      -2.00000    \n"
            " Function value =    1.2500000000000000     \n  \n Gradient vector\n  \n"
            "  0.250000       4.00000    \n  \n Hessian matrix\n  \n"
            "   2.00000      -1.00000    \n  -1.00000       3.00000    \n");
}

TEST(D2FCN, StopsTheProgram) {
  Vec x(2), h(4);
  testing::internal::CaptureStdout();
  EXPECT_THROW(D2FCN(2, 2, x, h), rt::Stop);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " d2fcn - dummy hessian routine called\n d2fcn - program forced to stop\n");
}

TEST(EXPLAIN, NamesTheCode) {
  testing::internal::CaptureStdout();
  EXPLAIN(4);
  EXPLAIN(9);
  TIMESTAMP();
  std::string s = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.find(" EXPLAIN:\n"), 0u);
  EXPECT_NE(s.find("  UNCMIN returned a termination code of            4"), std::string::npos);
  EXPECT_NE(s.find("This is an unknown error code!"), std::string::npos);
}

// ---------------------------------------------------------------- problems

// Every problem, method and gradient mode ends with code 1 or 2 near its
// minimiser; with secant updates (IEXP 1) and with recomputed Hessians.
TEST(OPTIF9, ClassicProblemsUnderEveryMethod) {
  for (const Problem& pb : problems())
    for (int32_t iexp : {1, 0})
      for (int32_t method : {1, 2, 3})
        for (int32_t analytic : {0, 1}) {
          Minim r(pb.x0, pb.f, pb.g);
          r.method = method;
          r.iexp = iexp;
          r.iagflg = analytic;
          r.itnlim = 1000;
          r.stepmx = pb.stepmx;
          if (pb.gradtl > 0) r.gradtl = pb.gradtl;
          if (!pb.typsiz.empty()) r.typsiz = pb.typsiz;
          r.go();
          std::string what = std::string(pb.name) + " method " + std::to_string(method) +
                             " iexp " + std::to_string(iexp) + " analytic " +
                             std::to_string(analytic);
          EXPECT_EQ(r.msg, 0) << what;
          EXPECT_TRUE(r.itrmcd == 1 || r.itrmcd == 2) << what << " code " << r.itrmcd;
          EXPECT_LT(rel_dist(r.xpls, pb.xstar), pb.tol) << what;
          EXPECT_EQ(r.fpls, pb.f(r.xpls)) << what;
        }
}

// R's nlm runs the line search with BFGS secant updates (method 1, IEXP 1):
// the same settings give the same path, so the iteration counts agree
// exactly and the solutions to rounding of the path.
TEST(OPTIF9, LineSearchFollowsNlm) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/optim/uncmin_nlm.csv");
  ASSERT_TRUE(in) << "tests/data/optim/uncmin_nlm.csv";
  std::string line;
  std::getline(in, line);
  int rows = 0;
  while (std::getline(in, line)) {
    std::stringstream ss(line);
    std::string name, analytic, fmin, code, iters, est;
    std::getline(ss, name, ',');
    std::getline(ss, analytic, ',');
    std::getline(ss, fmin, ',');
    std::getline(ss, code, ',');
    std::getline(ss, iters, ',');
    std::getline(ss, est, ',');
    Vec xr;
    std::stringstream es(est);
    for (std::string v; std::getline(es, v, ';');) xr.push_back(std::stod(v));
    const Problem& pb = problem(name);
    Minim r(pb.x0, pb.f, pb.g);
    r.iagflg = std::stoi(analytic);
    r.msg = 2;  // nlm does not check the gradient here
    r.ndigit = 12;
    r.gradtl = 1e-6;
    r.steptl = 1e-6;
    r.itnlim = 500;
    r.stepmx = pb.stepmx;
    r.go();
    EXPECT_EQ(r.itrmcd, std::stoi(code)) << line;
    EXPECT_EQ(r.itnlim, std::stoi(iters)) << line;
    for (std::size_t i = 0; i < xr.size(); ++i)
      EXPECT_NEAR(r.xpls[i], xr[i], 1e-6 * std::max(1.0, std::abs(xr[i]))) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 12);
}

}  // namespace
}  // namespace pellam
