// Tests of EIGSYM and its EISPACK routines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/eigsym.h"
#include "numerics/packsym.h"

namespace pellam {
namespace {

// Each rejected case must return its code and leave the matrix and the -9 markers untouched. Order
// 3 gives 10*3 = 30 for a short NM and 20*3 = 60 for NV = 5, one below the 6 required.
TEST(EIGSYM, DimensionChecks) {
  struct Case { int32_t nm, n, nv, ierr; };
  const Case cases[] = {
      {2, 3, 1, 30},  // NM < N wins over a short NV
      {3, 3, 6, 0},
      {3, 3, 5, 60},
  };
  for (const auto& c : cases) {
    std::vector<double> a = {2, 1, 2, 0, 1, 2}, w(3, -9), z(9, -9), f1(3), f2(3);
    int32_t ierr = -1;
    EIGSYM(c.nm, c.n, c.nv, a, w, 1, z, f1, f2, ierr);
    EXPECT_EQ(ierr, c.ierr);
    if (c.ierr != 0) {
      EXPECT_EQ(a, (std::vector<double>{2, 1, 2, 0, 1, 2}));
      EXPECT_EQ(w[0], -9.0);
      EXPECT_EQ(z[0], -9.0);
    }
  }
}

TEST(EIGSYM, OrderOneAndDiagonal) {
  std::vector<double> a = {5}, w(1), z(1), f1(1), f2(1);
  int32_t ierr = -1;
  EIGSYM(1, 1, 1, a, w, 1, z, f1, f2, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(w[0], 5.0);
  // TRED3 overwrites the diagonal with scale*sqrt(h), which is 0 for a single row.
  EXPECT_EQ(a[0], 0.0);
  EXPECT_EQ(z[0], 1.0);

  std::vector<double> d = {1, 0, 3, 0, 0, 2}, w3(3), z3(9), g1(3), g2(3);
  EIGSYM(3, 3, 6, d, w3, 1, z3, g1, g2, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(w3, (std::vector<double>{3, 2, 1}));
  // By columns: the value 3 belongs to the second unit vector, 2 to the third and 1 to the first.
  // Signs are free, hence the absolute values.
  const std::vector<double> perm = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(std::fabs(z3[k]), perm[k]);
}

// NM exceeds N here, so a mix-up of column stride and order would show.
TEST(EIGSYM, VectorsOrthonormalAndValuesAgree) {
  const int n = 7, nm = 9;
  std::vector<double> a0(n * (n + 1) / 2);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) a0[IDSYMM(i, j) - 1] = std::cos(i * 1.3 + j * 0.7) + (i == j ? 1 : 0);
  // EIGSYM destroys its matrix, so each run gets a copy and a0 remains for the residuals.
  auto a = a0, b = a0;
  std::vector<double> w(n), wv(n), z(nm * n), f1(n), f2(n);
  int32_t ierr = -1;
  EIGSYM(nm, n, int32_t(a.size()), a, wv, 1, z, f1, f2, ierr);
  ASSERT_EQ(ierr, 0);
  EIGSYM(nm, n, int32_t(b.size()), b, w, 0, z, f1, f2, ierr);  // Z not used
  ASSERT_EQ(ierr, 0);
  double scale = std::fabs(wv[0]);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(w[k], wv[k], 1e-13 * scale);
    if (k > 0) {
      EXPECT_GE(w[k - 1], w[k]);
      EXPECT_GE(wv[k - 1], wv[k]);
    }
  }
  for (int k = 0; k < n; ++k) {
    for (int l = 0; l < n; ++l) {
      double s = 0;
      for (int i = 0; i < n; ++i) s += z[k * nm + i] * z[l * nm + i];
      EXPECT_NEAR(s, k == l ? 1.0 : 0.0, 1e-14);
    }
    // Residual check: row i of the original matrix times vector k must equal the eigenvalue times
    // element i.
    for (int i = 1; i <= n; ++i) {
      double s = 0;
      for (int j = 1; j <= n; ++j) s += a0[IDSYMM(i, j) - 1] * z[k * nm + j - 1];
      EXPECT_NEAR(s, wv[k] * z[k * nm + i - 1], 1e-13 * scale);
    }
  }
}

TEST(EIGSYM, Helpers) {
  EXPECT_EQ(EPSLON(1.0), 2.220446049250313e-16);
  EXPECT_EQ(EPSLON(-4.0), 4 * 2.220446049250313e-16);
  EXPECT_EQ(PYTHAG(0, 0), 0.0);
  EXPECT_NEAR(PYTHAG(3, -4), 5.0, 1e-15);
  // Squaring 3e200 directly would overflow, and 3e-200 squared would underflow to zero; the
  // tolerances are about 2e-15 relative.
  EXPECT_NEAR(PYTHAG(3e200, 4e200), 5e200, 1e186);  // no overflow
  EXPECT_NEAR(PYTHAG(3e-200, 4e-200), 5e-200, 1e-214);
}

}  // namespace
}  // namespace pellam
