// Tests of the dense kernels of the SQP solver.
#include "optim/mx_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pellam {
namespace {

using V = std::vector<double>;

TEST(MXVORT, RotationsExchangesAndNothing) {
  struct Case {
    double xk, xl;
    double c, s, rk;
    int32_t code;
  };
  const Case cases[] = {
      {3, 4, 0.6, 0.8, 5, 0}, {-3, 4, -0.6, 0.8, 5, 0}, {4, -3, 0.8, -0.6, 5, 0},
      {3, 0, 7, 9, 3, 2},     {0, 4, 7, 9, 4, 1},
  };
  for (const Case& k : cases) {
    double xk = k.xk, xl = k.xl, c = 7, s = 9;
    int32_t code = -5;
    MXVORT(xk, xl, c, s, code);
    EXPECT_EQ(code, k.code) << k.xk << "," << k.xl;
    EXPECT_DOUBLE_EQ(c, k.c);
    EXPECT_DOUBLE_EQ(s, k.s);
    EXPECT_DOUBLE_EQ(xk, k.rk);
    EXPECT_EQ(xl, 0.0);
    // Applied to the pair it was made from, the rotation gives (r, 0).
    double yk = k.xk, yl = k.xl;
    MXVROT(yk, yl, c, s, code);
    if (code != 2) {
      EXPECT_NEAR(yk, k.rk, 1e-15);
      EXPECT_NEAR(yl, 0.0, 1e-15);
    }
  }
}

TEST(MXV, VectorsAndKindCodes) {
  EXPECT_EQ(MXVNOR(2, V{3, 4}), 5.0);
  EXPECT_EQ(MXVNOR(2, V{0, 0}), 0.0);
  EXPECT_NEAR(MXVNOR(2, V{1e200, 1e200}) / 1e200, std::sqrt(2.0), 1e-15);
  EXPECT_EQ(MXVNOR(0, V{}), 0.0);
  V x = {1, 2}, y = {5, 7};
  MXVSAV(2, x, y);
  EXPECT_EQ(x, (V{5, 7}));
  EXPECT_EQ(y, (V{-4, -5}));
  std::vector<int32_t> code = {-4, 13, 0, -11};
  MXVINA(4, code);
  EXPECT_EQ(code, (std::vector<int32_t>{4, 3, 0, 1}));
  struct Inv {
    int32_t code, side, want;
  };
  for (const Inv& k : {Inv{3, -1, -4}, Inv{4, 1, -3}, Inv{1, 1, -1}, Inv{1, -1, -1}, Inv{5, -1, -6},
                       Inv{6, 1, -5}, Inv{2, -1, -2}}) {
    std::vector<int32_t> c = {k.code};
    MXVINV(c, 1, k.side);
    EXPECT_EQ(c[0], k.want) << k.code << " " << k.side;
  }
  std::vector<int32_t> m = {13};
  MXVIND(m, 1, 0);
  EXPECT_EQ(m[0], -3);
  EXPECT_EQ(MXVMAX(3, V{1, -7, 2}), 7.0);
  EXPECT_EQ(MXVDOT(0, V{}, V{}), 0.0);
}

TEST(MXDS, PackedSymmetric) {
  // Diagonal (2, 1, 1): smallest 1, the first one, a(2,2) at position 3.
  V a = {2, 0, 1, 0, 0, 1};
  int32_t pos = 0;
  EXPECT_EQ(MXDSDL(3, a, pos), 1.0);
  EXPECT_EQ(pos, 3);
  // [[2, 1], [1, 3]]: A x, x'A y, rows, Gershgorin bounds.
  V b = {2, 1, 3}, y(2);
  MXDSMM(2, b, V{1, 2}, y);
  EXPECT_EQ(y, (V{4, 7}));
  EXPECT_EQ(MXDSMQ(2, b, V{1, 0}, V{0, 1}), 1.0);
  MXDSMV(2, b, y, 2);
  EXPECT_EQ(y, (V{1, 3}));
  double lo = 0, hi = 0;
  MXDSMG(2, b, lo, hi);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 4.0);
  MXDSMU(2, b, 2.0, V{1, -1});
  EXPECT_EQ(b, (V{4, -1, 5}));
}

// Modified factorisation: the indefinite example, a negative pivot, and a
// positive definite matrix factorised exactly and solved with.
TEST(MXDPGF, ModifiedFactorisationAndSolve) {
  V a = {1, 2, 1};
  int32_t inf = 9;
  double tol = 1e-15, corr = -1;
  MXDPGF(2, a, inf, tol, corr);
  EXPECT_EQ(inf, -1);
  EXPECT_EQ(a[0], 4.0);
  EXPECT_EQ(a[1], 0.5);
  EXPECT_EQ(a[2], 1e-15);
  EXPECT_EQ(corr, 3.0);
  EXPECT_EQ(tol, 0.0);

  V n = {1, 0, -3};  // diag(1, -3): pivot -3 in column 2
  tol = 1e-15;
  MXDPGF(2, n, inf, tol, corr);
  EXPECT_EQ(inf, 2);
  EXPECT_EQ(tol, -3.0);
  EXPECT_EQ(n[2], 3.0);

  // [[4, 2, 0], [2, 5, 1], [0, 1, 3]] = L D L' exactly.
  V p = {4, 2, 5, 0, 1, 3};
  tol = 1e-15;
  MXDPGF(3, p, inf, tol, corr);
  EXPECT_EQ(inf, 0);
  EXPECT_EQ(corr, 0.0);
  EXPECT_EQ(p, (V{4, 0.5, 4, 0, 0.25, 2.75}));
  V x = {6, 8, 4};  // A (1, 1, 1)
  MXDPGB(3, p, x, 0);
  for (double v : x) EXPECT_NEAR(v, 1.0, 1e-15);
}

// Rank-one corrections of the factors match a refactorised matrix; a
// negative correction that would make it indefinite leaves D positive.
TEST(MXDPGU, RankOneCorrections) {
  const V A = {4, 2, 5, 0, 1, 3};
  for (const double alf : {0.7, 30.0, -0.1}) {
    V f = A, w(3);
    int32_t inf;
    double tol = 1e-15, corr;
    MXDPGF(3, f, inf, tol, corr);
    const V x = {1, -2, 0.5};
    MXDPGU(3, f, alf, x, w);
    V g = A;
    MXDSMU(3, g, alf, x);
    tol = 1e-15;
    MXDPGF(3, g, inf, tol, corr);
    ASSERT_EQ(corr, 0.0);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(f[i], g[i], 1e-12) << alf << " " << i;
  }
  // A - 0.5 x x' is indefinite (determinant -6).
  V f = A, w(3);
  int32_t inf;
  double tol = 1e-15, corr;
  MXDPGF(3, f, inf, tol, corr);
  MXDPGU(3, f, -0.5, V{1, -2, 0.5}, w);
  EXPECT_GT(f[5], 0.0);
  EXPECT_GT(f[0], 0.0);
  EXPECT_GT(f[2], 0.0);
}

// R = [[2, 1], [0, 3]] packed by columns (2, 1, 3).
TEST(MXDPR, TriangularFactor) {
  const V r = {2, 1, 3};
  V x = {4, 9};
  MXDPRM(2, r, x, 1);  // R x
  EXPECT_EQ(x, (V{17, 27}));
  MXDPRB(2, r, x, -1);  // R^-1 x
  EXPECT_EQ(x, (V{4, 9}));
  MXDPRM(2, r, x, -1);  // R' x
  EXPECT_EQ(x, (V{8, 31}));
  MXDPRB(2, r, x, 1);
  EXPECT_EQ(x, (V{4, 9}));
  MXDPRM(2, r, x, 0);  // R'R x
  MXDPRB(2, r, x, 0);
  EXPECT_NEAR(x[0], 4, 1e-14);
  EXPECT_NEAR(x[1], 9, 1e-14);
}

TEST(DAYPX, Strides) {
  struct Case {
    int32_t n, incx, incy;
    V dy, want;
  };
  const V dx = {1, 2, 3, 4, 5, 6};
  const Case cases[] = {
      {5, 1, 1, {1, 1, 1, 1, 1}, {3, 4, 5, 6, 7}},
      {3, 2, 2, {1, 1, 1, 1, 1, 1}, {3, 1, 5, 1, 7, 1}},
      {3, 2, 1, {1, 1, 1}, {3, 5, 7}},
      {2, 1, -2, {10, 0, 20}, {22, 0, 41}},
      {0, 1, 1, {1}, {1}},
  };
  for (const Case& c : cases) {
    V dy = c.dy;
    DAYPX(c.n, 2.0, dx, c.incx, dy, c.incy);
    EXPECT_EQ(dy, c.want) << c.n << " " << c.incx << " " << c.incy;
  }
}

}  // namespace
}  // namespace pellam
