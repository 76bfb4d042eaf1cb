// Tests of the minimiser's building blocks: machine epsilon, the perturbed
// Cholesky factorisation, the secant updates against the BFGS formula, the
// QR update, and the finite-difference derivatives including FDHESS.
#include "optim/uncmin_secant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "optim/fdhess.h"
#include "optim/uncmin_fd.h"
#include "optim/uncmin_kernels.h"

namespace pellam {
namespace {

using Vec = std::vector<double>;
constexpr double kEps = 2.220446049250313E-16;

// (i, j), 1-based, of a matrix stored by columns with leading dimension n.
double& at(Vec& a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }

// L L' from the lower triangle.
Vec llt(const Vec& a, int n) {
  Vec h(n * n, 0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double s = 0;
      for (int k = 1; k <= std::min(i, j); ++k) s += a[(k - 1) * n + i - 1] * a[(k - 1) * n + j - 1];
      h[(j - 1) * n + i - 1] = s;
    }
  return h;
}

TEST(R8_EPSILON, IsTwoToTheMinus52) {
  EXPECT_EQ(R8_EPSILON(), kEps);
  EXPECT_EQ(R8VEC_NORM_L2(2, Vec{3, 4}), 5.0);
  EXPECT_EQ(R8VEC_DOT(0, Vec{}, Vec{}), 0.0);
}

TEST(CHLHSN, FactorsAPositiveDefiniteMatrixWithoutShift) {
  // H = [[4, 2, 0], [2, 5, 1], [0, 1, 3]] in the lower triangle, scaling 1, 2, 0.5
  const int n = 3;
  Vec a = {4, 2, 0, -9, 5, 1, -9, -9, 3}, sx = {1, 2, 0.5}, hdiag(3);
  Vec h0 = {4, 2, 0, 2, 5, 1, 0, 1, 3};
  CHLHSN(n, n, a, kEps, sx, hdiag);
  Vec h = llt(a, n);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(h[k], h0[k], 1e-13) << k;
  EXPECT_EQ(hdiag, (Vec{4, 5, 3}));
  EXPECT_EQ(at(a, n, 1, 2), 2.0);  // H kept in the strict upper triangle
  EXPECT_EQ(at(a, n, 2, 3), 1.0);
}

TEST(CHLHSN, ShiftsIndefiniteAndZeroMatrices) {
  {  // the zero matrix: shift 1 in scaled terms, L = D
    Vec a(4, 0.0), sx = {2, 3}, hdiag(2);
    CHLHSN(2, 2, a, kEps, sx, hdiag);
    EXPECT_EQ(at(a, 2, 1, 1), 2.0);
    EXPECT_EQ(at(a, 2, 2, 2), 3.0);
    EXPECT_EQ(at(a, 2, 2, 1), 0.0);
    EXPECT_EQ(hdiag, (Vec{4, 9}));
  }
  {  // a negative diagonal: shifted so that the smallest is TOLPD*(max - min) above 0
    Vec a = {2, 0, 0, -1}, sx = {1, 1}, hdiag(2);
    CHLHSN(2, 2, a, kEps, sx, hdiag);
    double tol = std::sqrt(kEps), amu = tol * 3 + 1;
    EXPECT_DOUBLE_EQ(hdiag[0], 2 + amu);
    EXPECT_NEAR(hdiag[1], -1 + amu, 1e-15);
    EXPECT_NEAR(hdiag[1], tol * 3, 1e-15);
    Vec h = llt(a, 2);
    EXPECT_DOUBLE_EQ(h[3], hdiag[1]);
  }
  {  // positive diagonal, indefinite: the second factorisation makes L L' > 0
    Vec a = {1, 2, 0, 1}, sx = {1, 1}, hdiag(2);
    CHLHSN(2, 2, a, kEps, sx, hdiag);
    Vec h = llt(a, 2);
    EXPECT_GT(h[0] * h[3] - h[1] * h[2], 0.0);
    EXPECT_NEAR(h[0], hdiag[0], 1e-12);
    EXPECT_NEAR(h[3], hdiag[1], 1e-12);
    EXPECT_NEAR(h[1], 2.0, 1e-12);
  }
}

TEST(CHOLDC, PivotAtTheBoundIsAccepted) {
  // DIAGMX*TOLPD = AMNLSQ = 0.25 with DIAGMX 1, TOLPD 0.25: pivot 0.25 stays
  Vec a = {1, 0, 0, 0.25};
  double addmax = -1;
  CHOLDC(2, 2, a, 1.0, 0.25, addmax);
  EXPECT_EQ(addmax, 0.0);
  EXPECT_EQ(a[3], 0.5);
  Vec b = {1, 0, 0, 0.2};
  CHOLDC(2, 2, b, 1.0, 0.25, addmax);
  EXPECT_NEAR(addmax, 0.05, 1e-15);
  EXPECT_EQ(b[3], 0.5);
}

// The BFGS formula H+ = H + y y'/s'y - H s s' H / s'H s.
Vec bfgs(const Vec& h, const Vec& s, const Vec& y, int n) {
  Vec hs(n, 0.0), out = h;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) hs[i] += h[j * n + i] * s[j];
  double sy = 0, shs = 0;
  for (int i = 0; i < n; ++i) {
    sy += s[i] * y[i];
    shs += s[i] * hs[i];
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) out[j * n + i] += y[i] * y[j] / sy - hs[i] * hs[j] / shs;
  return out;
}

TEST(SECFAC, UpdatesTheFactorByTheBfgsFormula) {
  const int n = 3;
  Vec x = {0, 0, 0}, xpls = {0.5, -0.25, 1.0}, g = {1, 2, -1}, gpls = {2.5, 1.0, 1.5};
  Vec a = {2, 0.5, -0.25, 0, 1.5, 0.75, 0, 0, 1.0};  // L, lower triangle
  Vec h = llt(a, n), s(3), y(3), u(3), w(3);
  bool noupdt = false;
  SECFAC(n, n, x, g, a, xpls, gpls, kEps, 2, 1e-12, 1, noupdt, s, y, u, w);
  Vec want = bfgs(h, {0.5, -0.25, 1.0}, {1.5, -1.0, 2.5}, n);
  Vec got = llt(a, n);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << k;
  // the first update rescales the model by s'y / s'H s first
  Vec a1 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  SECFAC(n, n, x, g, a1, xpls, gpls, kEps, 1, 1e-12, 1, noupdt, s, y, u, w);
  EXPECT_FALSE(noupdt);
  double sy = 0.75 + 0.25 + 2.5, ss = 0.25 + 0.0625 + 1.0;
  Vec hs = {sy / ss, 0, 0, 0, sy / ss, 0, 0, 0, sy / ss};
  want = bfgs(hs, {0.5, -0.25, 1.0}, {1.5, -1.0, 2.5}, n);
  got = llt(a1, n);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << k;
}

TEST(SECUNF, UpdatesTheMatrixAndSkipsNegativeCurvature) {
  const int n = 2;
  Vec x = {1, 1}, xpls = {1.5, 0.5}, g = {1, -1}, gpls = {3, -1.5};
  // H = [[3, 1], [1, 2]] in the strict upper triangle and HDIAG; lower: junk
  Vec a = {-7, -7, 1, -7}, hdiag = {3, 2}, s(2), y(2), t(2);
  bool noupdt = false;
  SECUNF(n, n, x, g, a, hdiag, xpls, gpls, kEps, 3, 1e-12, 1, noupdt, s, y, t);
  Vec want = bfgs({3, 1, 1, 2}, {0.5, -0.5}, {2, -0.5}, n);
  EXPECT_NEAR(a[0], want[0], 1e-13);
  EXPECT_NEAR(a[1], want[1], 1e-13);
  EXPECT_NEAR(a[3], want[3], 1e-13);
  // s'y < 0: H restored into the lower triangle, no update
  Vec b = {-7, -7, 1, -7};
  Vec gneg = {3, -1.5}, gpneg = {1, -1};
  SECUNF(n, n, x, gneg, b, hdiag, xpls, gpneg, kEps, 3, 1e-12, 1, noupdt, s, y, t);
  EXPECT_EQ(b, (Vec{3, 1, 1, 2}));
}

TEST(QRUPDT, KeepsRtRequalToTheUpdatedProduct) {
  const int n = 3;
  Vec r = {2, 0, 0, 1, 3, 0, -1, 0.5, 1.5};  // upper triangular by columns
  Vec u = {0.5, 0, 2}, w = {1, -1, 0.25};
  Vec m = r;  // R + u w'
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m[j * n + i] += u[i] * w[j];
  QRUPDT(n, n, r, u, w);
  for (int i = 2; i <= n; ++i)
    for (int j = 1; j < i; ++j) EXPECT_NEAR(at(r, n, i, j), 0.0, 1e-14);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double a = 0, b = 0;
      for (int k = 0; k < n; ++k) {
        a += r[i * n + k] * r[j * n + k];
        b += m[i * n + k] * m[j * n + k];
      }
      EXPECT_NEAR(a, b, 1e-12);
    }
  Vec z = {0, 0, 0}, r0 = {2, 0, 0, 1, 3, 0, -1, 0.5, 1.5}, r1 = r0;
  QRUPDT(n, n, r1, z, w);
  EXPECT_EQ(r1, r0);
}

// f = x1^2 + 3 x1 x2 + 2 x2^2 + x3^4: Hessian [[2,3,0],[3,4,0],[0,0,12 x3^2]].
double quad(std::span<const double> x) {
  return x[0] * x[0] + 3 * x[0] * x[1] + 2 * x[1] * x[1] + std::pow(x[2], 4);
}

TEST(FDHESS, FillsDiagonalAndUpperTriangleOnly) {
  const int n = 3;
  Vec x = {0.5, -2.0, 1.0}, typx = {1, 1, 1}, hstep(3), fnbr(3), hess(9, -99.0);
  int calls = 0;
  auto f = [&](int32_t, std::span<const double> v, double& out) {
    ++calls;
    out = quad(v);
  };
  FDHESS(n, x, quad(x), f, hess, n, hstep, fnbr, 12, typx);
  EXPECT_EQ(calls, n + n * (n + 1) / 2);
  EXPECT_EQ(x, (Vec{0.5, -2.0, 1.0}));
  EXPECT_EQ(hstep[1], -2.0 + 1.0e-4 - (-2.0));  // a negative x gets the step 1E-4
  EXPECT_NEAR(at(hess, n, 1, 1), 2, 1e-5);
  EXPECT_NEAR(at(hess, n, 1, 2), 3, 1e-5);
  EXPECT_NEAR(at(hess, n, 2, 2), 4, 1e-5);
  EXPECT_NEAR(at(hess, n, 1, 3), 0, 1e-5);
  EXPECT_NEAR(at(hess, n, 3, 3), 12, 1e-2);
  EXPECT_EQ(at(hess, n, 2, 1), -99.0);
  EXPECT_EQ(at(hess, n, 3, 1), -99.0);
  EXPECT_EQ(at(hess, n, 3, 2), -99.0);
  // max(X, TYPX) = 0 would give a zero step: a finite Hessian all the same
  Vec z = {0.0}, t0 = {0.0}, hs(1), fn(1), h1(1);
  auto sq = [](int32_t, std::span<const double> v, double& out) { out = 3 * v[0] * v[0]; };
  FDHESS(1, z, 0.0, sq, h1, 1, hs, fn, 12, t0);
  EXPECT_NEAR(h1[0], 6.0, 1e-6);
}

TEST(FSTOFD, GradientHessianAndCentralDifferences) {
  const int n = 3;
  Vec x = {0.5, -2.0, 1.0}, sx = {1, 1, 1};
  auto grad = [](int32_t, std::span<const double> v, std::span<double> g) {
    g[0] = 2 * v[0] + 3 * v[1];
    g[1] = 3 * v[0] + 4 * v[1];
    g[2] = 4 * std::pow(v[2], 3);
  };
  Vec g0(3), a(9, -5.0), fhat(3);
  grad(n, x, g0);
  FSTOFD(n, n, n, x, grad, g0, a, sx, 1e-12, fhat, 3);
  EXPECT_NEAR(at(a, n, 2, 1), 3, 1e-6);
  EXPECT_NEAR(at(a, n, 3, 3), 12, 1e-4);
  EXPECT_NEAR(at(a, n, 1, 2), 3, 1e-6);  // the raw quotient stays above
  // N = 1 with ICASE 3: the single quotient
  Vec x1 = {2.0}, s1 = {1.0}, v1(1), a1(1), f1(1);
  auto cube = [](int32_t, std::span<const double> v, std::span<double> out) { out[0] = v[0] * v[0] * v[0]; };
  cube(1, x1, v1);
  FSTOFD(1, 1, 1, x1, cube, v1, a1, s1, 1e-12, f1, 3);
  double h = 1e-6 * 2.0;
  EXPECT_EQ(a1[0], (std::pow(2.0 + h, 3) - 8.0) / h);
  // central differences and the Hessian from values
  auto f = [](int32_t, std::span<const double> v, double& out) { out = quad(v); };
  Vec gc(3);
  FSTOCD(n, x, f, sx, 1e-12, gc);
  EXPECT_NEAR(gc[0], g0[0], 1e-6);
  EXPECT_NEAR(gc[2], g0[2], 1e-6);
  Vec hh(9, -5.0), st(3), nb(3);
  SNDOFD(n, n, x, f, quad(x), hh, sx, 1e-12, st, nb);
  EXPECT_NEAR(at(hh, n, 2, 1), 3, 1e-3);
  EXPECT_NEAR(at(hh, n, 3, 3), 12, 1e-2);
  EXPECT_EQ(at(hh, n, 1, 2), -5.0);  // only the lower triangle
  EXPECT_EQ(x, (Vec{0.5, -2.0, 1.0}));
}

}  // namespace
}  // namespace pellam
