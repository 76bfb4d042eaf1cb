// Tests of the factor code's matrix products and the quartimin criterion.
#include "factor/mlprod.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace pellam {
namespace {

std::vector<double> random_matrix(std::mt19937& g, int n) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(static_cast<std::size_t>(n));
  for (double& x : v) x = u(g);
  return v;
}

TEST(MLPROD, ProductsEqualPlainSums) {
  std::mt19937 g(7);
  struct Dims {
    int l, m, k;
  };
  for (const Dims d : {Dims{3, 4, 2}, Dims{1, 3, 4}, Dims{5, 1, 1}, Dims{2, 2, 2}}) {
    SCOPED_TRACE(testing::Message() << d.l << " " << d.m << " " << d.k);
    // MLFFTR: X = A B', A m x l, B k x l (l = 1: an outer product).
    auto A = random_matrix(g, d.m * d.l), B = random_matrix(g, d.k * d.l);
    std::vector<double> X(static_cast<std::size_t>(d.m * d.k));
    MLFFTR(A, B, X, d.l, d.m, d.k);
    for (int i = 0; i < d.m; ++i)
      for (int j = 0; j < d.k; ++j) {
        double s = 0;
        for (int t = 0; t < d.l; ++t) s += A[t * d.m + i] * B[t * d.k + j];
        EXPECT_NEAR(X[j * d.m + i], s, 1e-15);
      }
    // MLTRFF: X = A' B, A n x m, B n x k with n = l.
    auto C = random_matrix(g, d.l * d.m), D = random_matrix(g, d.l * d.k);
    MLTRFF(C, D, X, d.l, d.m, d.k);
    for (int i = 0; i < d.m; ++i)
      for (int j = 0; j < d.k; ++j) {
        double s = 0;
        for (int t = 0; t < d.l; ++t) s += C[i * d.l + t] * D[j * d.l + t];
        EXPECT_NEAR(X[j * d.m + i], s, 1e-15);
      }
    // MLPFLS: B = A P, A n x k, P packed k x k (k = 1: a scalar multiple).
    auto E = random_matrix(g, d.m * d.k), P = random_matrix(g, d.k * (d.k + 1) / 2);
    std::vector<double> Y(static_cast<std::size_t>(d.m * d.k), 99.0);
    MLPFLS(d.m, d.k, E, P, Y);
    auto p = [&](int i, int j) { return i >= j ? P[i * (i + 1) / 2 + j] : P[j * (j + 1) / 2 + i]; };
    for (int i = 0; i < d.m; ++i)
      for (int j = 0; j < d.k; ++j) {
        double s = 0;
        for (int t = 0; t < d.k; ++t) s += E[t * d.m + i] * p(t, j);
        EXPECT_NEAR(Y[j * d.m + i], s, 1e-15);
      }
  }
}

TEST(MLPROD, QuartiminGradientAgainstCentralDifferences) {
  std::mt19937 g(11);
  const int n = 5, m = 3;
  auto L = random_matrix(g, n * m);
  std::vector<double> Z(n * m), P(m * (m + 1) / 2), G(n * m), G2(n * m);
  double F = 0;
  QUARTMN(n, m, L, Z, P, F, G);
  double direct = 0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < m; ++k)
      for (int l = 0; l < m; ++l)
        if (k != l) direct += L[k * n + i] * L[k * n + i] * L[l * n + i] * L[l * n + i];
  EXPECT_NEAR(F, direct / 4, 1e-14);
  const double h = 1e-6;
  for (int t = 0; t < n * m; ++t) {
    auto Lp = L, Lm = L;
    Lp[t] += h;
    Lm[t] -= h;
    double fp = 0, fm = 0;
    QUARTMN(n, m, Lp, Z, P, fp, G2);
    QUARTMN(n, m, Lm, Z, P, fm, G2);
    EXPECT_NEAR(G[t], (fp - fm) / (2 * h), 1e-8) << t;
  }
  // One factor: no pair, no criterion, no gradient.
  std::vector<double> one = {0.5, -0.7, 0.2}, z(3), p1(1), g1(3, 9.0);
  QUARTMN(3, 1, one, z, p1, F, g1);
  EXPECT_EQ(F, 0.0);
  for (double x : g1) EXPECT_EQ(x, 0.0);
}

}  // namespace
}  // namespace pellam
