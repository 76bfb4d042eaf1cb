// Tests of INVERT.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/invert.h"
#include "numerics/packsym.h"

namespace pellam {
namespace {

// A positive definite packed matrix of order n.
std::vector<double> pd(int n) {
  std::vector<double> a(n * (n + 1) / 2);
  // Positive definite because the diagonal dominates: the off-diagonal entries are at most 1/3, so
  // the n - 1 of them in a row sum to less than n + 1.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) a[IDSYMM(i, j) - 1] = i == j ? n + 1.0 : 1.0 / (i + j);
  return a;
}

// Inverse of the packed matrix a by Gauss-Jordan on a dense copy.
std::vector<double> dense_inverse(const std::vector<double>& p, int n) {
  std::vector<double> m(n * 2 * n, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) m[i * 2 * n + j] = p[IDSYMM(i + 1, j + 1) - 1];
    m[i * 2 * n + n + i] = 1;
  }
  for (int k = 0; k < n; ++k) {
    // Copied because the loop overwrites the pivot at c = k. No row exchange is needed: the
    // matrices passed in are positive definite, so their pivots stay positive.
    const double d = m[k * 2 * n + k];
    for (int c = 0; c < 2 * n; ++c) m[k * 2 * n + c] /= d;
    for (int i = 0; i < n; ++i)
      if (i != k) {
        const double f = m[i * 2 * n + k];
        for (int c = 0; c < 2 * n; ++c) m[i * 2 * n + c] -= f * m[k * 2 * n + c];
      }
  }
  std::vector<double> out(n * (n + 1) / 2);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) out[IDSYMM(i, j) - 1] = m[(i - 1) * 2 * n + n + j - 1];
  return out;
}

// Orders 1 and 3 skip the block loop; 5 and 7 reach blocks of order 3 and 5.
TEST(INVERT, InverseAndTrailingBlocks) {
  for (int n : {1, 3, 5, 7}) {
    const auto a = pd(n);
    std::vector<double> ainv(a.size()), b(75, -7.0);
    double det = 0;
    int32_t ier = -1;
    INVERT(a, ainv, b, n, det, ier);
    EXPECT_EQ(ier, 0);
    const auto want = dense_inverse(a, n);
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(ainv[k], want[k], 1e-13) << n;
    // Exact equality is expected because INVERT does this same division.
    EXPECT_EQ(b[0], 1.0 / a.back());
    // trailing blocks of order f = 2..n-2
    for (int f = 2; f <= n - 2; ++f) {
      std::vector<double> blk(f * (f + 1) / 2);
      for (int g = 1; g <= f; ++g)
        for (int h = 1; h <= g; ++h) blk[IDSYMM(g, h) - 1] = a[IDSYMM(n - f + g, n - f + h) - 1];
      const auto bi = dense_inverse(blk, f);
      // B is stored in columns of five, so packed element k of block f is B(f, k+1): f = 3, k = 4
      // reads b[22].
      for (int k = 0; k < f * (f + 1) / 2; ++k) EXPECT_NEAR(b[k * 5 + f - 1], bi[k], 1e-13);
    }
    if (n == 3) {  // nothing beyond B(1,1)
      for (std::size_t k = 1; k < b.size(); ++k) EXPECT_EQ(b[k], -7.0);
    }
  }
}

TEST(INVERT, NotPositiveDefiniteOrTooLarge) {
  // The last row gives L(2,2) = 1 and L(2,1) = 2, so the next reduced diagonal is 1 - 4 = -3 and
  // is refused.
  std::vector<double> a = {1, 2, 1}, ainv(3), b(75);
  double det = 0;
  int32_t ier = 0;
  INVERT(a, ainv, b, 2, det, ier);
  EXPECT_EQ(ier, 4);
  // order 8 would run past the internal arrays of order 7
  const auto big = pd(8);
  std::vector<double> binv(big.size());
  // Cleared so that the 4 left by the previous call cannot satisfy the check.
  ier = 0;
  INVERT(big, binv, b, 8, det, ier);
  EXPECT_EQ(ier, 4);
}

}  // namespace
}  // namespace pellam
