// Tests of the minimiser's global steps: the line search's acceptance,
// shortening and backtracking bounds, the hook step's Newton case and
// acceptance window, its pass limit, and the trust-region update.
#include "optim/uncmin_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace pellam {
namespace {

using Vec = std::vector<double>;
constexpr double kEps = 2.220446049250313E-16;

// f = 0.5 (x1^2 + 4 x2^2), counted.
struct Quad {
  int n = 0;
  void operator()(int32_t, std::span<const double> x, double& f) {
    ++n;
    f = 0.5 * (x[0] * x[0] + 4 * x[1] * x[1]);
  }
};

TEST(LNSRCH, AcceptsShortensAndBacktracks) {
  Vec x = {1, 1}, g = {1, 4}, sx = {1, 1}, xpls(2);
  double f = 2.5, fpls = 0;
  bool mxtake = true;
  int32_t iretcd = -1;
  {  // the Newton step: one evaluation, accepted
    Quad q;
    Vec p = {-1, -1};
    LNSRCH(2, x, f, g, p, xpls, fpls, q, mxtake, iretcd, 1000, 1e-8, sx, 0, 0);
    EXPECT_EQ(iretcd, 0);
    EXPECT_EQ(q.n, 1);
    EXPECT_FALSE(mxtake);
    EXPECT_EQ(xpls, (Vec{0, 0}));
  }
  {  // longer than STEPMX: P itself is shortened, and the full step counts as maximal
    Quad q;
    Vec p = {-1, -1};
    LNSRCH(2, x, f, g, p, xpls, fpls, q, mxtake, iretcd, 0.5, 1e-8, sx, 0, 0);
    EXPECT_EQ(iretcd, 0);
    EXPECT_TRUE(mxtake);
    EXPECT_NEAR(std::hypot(p[0], p[1]), 0.5, 1e-15);
  }
  {  // a step 20 times too long: backtracks, each factor within 0.1..0.5 after the first
    Quad q;
    Vec p = {-20, -20};
    std::vector<double> lambdas;
    auto f2 = [&](int32_t n, std::span<const double> v, double& out) {
      lambdas.push_back((v[0] - 1.0) / -20.0);
      q(n, v, out);
    };
    LNSRCH(2, x, f, g, p, xpls, fpls, f2, mxtake, iretcd, 1000, 1e-8, sx, 0, 0);
    EXPECT_EQ(iretcd, 0);
    ASSERT_GE(lambdas.size(), 3u);
    EXPECT_GE(lambdas[1], 0.1 - 1e-15);
    for (std::size_t k = 2; k < lambdas.size(); ++k) {
      EXPECT_GE(lambdas[k], 0.1 * lambdas[k - 1] * (1 - 1e-12));
      EXPECT_LE(lambdas[k], 0.5 * lambdas[k - 1] * (1 + 1e-12));
    }
    EXPECT_LE(fpls, f + 1e-4 * lambdas.back() * (g[0] * p[0] + g[1] * p[1]));
  }
  {  // an uphill direction: no point, code 1
    Quad q;
    Vec p = {1, 1};
    LNSRCH(2, x, f, g, p, xpls, fpls, q, mxtake, iretcd, 1000, 1e-3, sx, 0, 0);
    EXPECT_EQ(iretcd, 1);
  }
}

TEST(HOOKST, NewtonStepAcceptanceWindowAndPassLimit) {
  // H = diag(1, 4): L = diag(1, 2); strict upper triangle holds H's off-diagonal (0)
  Vec a = {1, 0, 0, 2}, hdiag = {1, 4}, g = {1, 4}, p = {-1, -1}, sx = {1, 1}, sc(2), w(2);
  double amu = 0, phi = 0, phip0 = 0;
  bool fstime = true, nwtake = false;
  double dlt = 10;
  HOOKST(2, 2, g, a, hdiag, p, sx, std::sqrt(2.0), dlt, amu, 0, phi, phip0, fstime, sc, nwtake,
         w, kEps, 0, 0);
  EXPECT_TRUE(nwtake);
  EXPECT_EQ(dlt, std::sqrt(2.0));
  EXPECT_EQ(sc, p);
  dlt = 0.5;
  fstime = true;
  HOOKST(2, 2, g, a, hdiag, p, sx, std::sqrt(2.0), dlt, amu, 0, phi, phip0, fstime, sc, nwtake,
         w, kEps, 0, 0);
  EXPECT_FALSE(nwtake);
  double len = std::hypot(sc[0], sc[1]);
  EXPECT_GE(len, 0.75 * 0.5);
  EXPECT_LE(len, 1.5 * 0.5);
  EXPECT_GT(amu, 0.0);
  // (H + amu I) sc = -g
  EXPECT_NEAR((1 + amu) * sc[0], -1, 1e-12);
  EXPECT_NEAR((4 + amu) * sc[1], -4, 1e-12);
  // a gradient that is not a number never meets the window: the pass limit ends it
  Vec gnan = {std::numeric_limits<double>::quiet_NaN(), 4};
  Vec a2 = {1, 0, 0, 2};
  dlt = 0.5;
  amu = 0;
  fstime = true;
  HOOKST(2, 2, gnan, a2, hdiag, p, sx, std::sqrt(2.0), dlt, amu, 0, phi, phip0, fstime, sc,
         nwtake, w, kEps, 0, 0);
  EXPECT_FALSE(nwtake);
}

TEST(TREGUP, DoublesRetreatsShrinksAndRejectsNaN) {
  Vec x = {1, 1}, g = {1, 4}, sx = {1, 1}, xpls(2), xplsp(2);
  Vec a = {1, 0, 0, 2}, hdiag = {1, 4};
  double fpls = 0, fplsp = 0;
  bool mxtake = false;
  Quad q;
  {  // a short step along -g that the model predicts well: the radius doubles
    Vec sc = {-0.01, -0.04};
    double dlt = std::hypot(sc[0], sc[1]);
    int32_t iretcd = 4;
    TREGUP(2, 2, x, 2.5, g, a, q, sc, sx, false, 1000, 1e-8, dlt, iretcd, xplsp, fplsp, xpls,
           fpls, mxtake, 0, 0, 3, hdiag);
    EXPECT_EQ(iretcd, 3);
    EXPECT_EQ(dlt, 2 * std::hypot(0.01, 0.04));
    EXPECT_EQ(xplsp, xpls);
    // the longer step is worse than the kept point: back to it with half the radius
    Vec sc2 = {-5, -5};
    TREGUP(2, 2, x, 2.5, g, a, q, sc2, sx, false, 1000, 1e-8, dlt, iretcd, xplsp, fplsp, xpls,
           fpls, mxtake, 0, 0, 3, hdiag);
    EXPECT_EQ(iretcd, 0);
    EXPECT_EQ(xpls, (Vec{0.99, 0.96}));
    EXPECT_EQ(dlt, std::hypot(0.01, 0.04));
  }
  {  // too far: the radius shrinks, code 2; a NaN value is treated the same way
    Vec sc = {-5, -5};
    double dlt = 7;
    int32_t iretcd = 4;
    TREGUP(2, 2, x, 2.5, g, a, q, sc, sx, false, 1000, 1e-8, dlt, iretcd, xplsp, fplsp, xpls,
           fpls, mxtake, 0, 0, 3, hdiag);
    EXPECT_EQ(iretcd, 2);
    EXPECT_LT(dlt, 7.0);
    auto nanf = [](int32_t, std::span<const double>, double& f) {
      f = std::numeric_limits<double>::quiet_NaN();
    };
    Vec sc2 = {-0.01, -0.04};
    dlt = 1;
    iretcd = 4;
    TREGUP(2, 2, x, 2.5, g, a, nanf, sc2, sx, false, 1000, 1e-8, dlt, iretcd, xplsp, fplsp, xpls,
           fpls, mxtake, 0, 0, 3, hdiag);
    EXPECT_EQ(iretcd, 2);
    EXPECT_EQ(dlt, 0.1);
  }
}

}  // namespace
}  // namespace pellam
