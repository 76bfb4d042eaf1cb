// Tests of the packed symmetric storage helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/packsym.h"

namespace pellam {
namespace {

constexpr double kRel = 1e-14;

TEST(PACKSYM, Indexing) {
  EXPECT_EQ(IDSYMM(5, 3), 13);
  EXPECT_EQ(IDSYMM(3, 5), 13);
  EXPECT_EQ(IDSYMM(1, 1), 1);
  EXPECT_EQ(IDSYMM(4, 4), 10);
  std::vector<int32_t> kd(5);
  INITKD(kd, 5);
  EXPECT_EQ(kd, (std::vector<int32_t>{0, 1, 3, 6, 10}));

  std::vector<double> a(6, 7.0), f(9, -1.0);
  IDENTY(a, 3);
  EXPECT_EQ(a, (std::vector<double>{1, 0, 1, 0, 0, 1}));
  const std::vector<double> p = {1, 2, 3, 4, 5, 6};
  SYM(p, f, 3, 6);
  EXPECT_EQ(f, (std::vector<double>{1, 2, 4, 2, 3, 5, 4, 5, 6}));
}

TEST(PACKSYM, StandScalesToCorrelations) {
  // covariance with a zero third variance: row and column 3 stay as they are
  const std::vector<double> c = {4, 2, 9, 0.5, 0.7, 0, 1, -3, 0.2, 16};
  std::vector<double> r(10);
  std::vector<int32_t> kd(4);
  COVCOR(r, 4, kd, c);
  // row 3 keeps its own scale (none) but takes those of columns 1, 2 and 4
  const std::vector<double> want = {1, 2.0 / 6, 1, 0.5 / 2, 0.7 / 3, 0, 1.0 / 8, -3.0 / 12, 0.2 / 4, 1};
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(r[k], want[k], kRel) << k;
  // in place (S is A) gives the same as COVCOR on a copy
  std::vector<double> a = c;
  STAND(a, 4, kd, a);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(a[k], r[k]) << k;
  // a negative diagonal scaled in place becomes -1
  std::vector<double> neg = {-4, 1, 1};
  STAND(neg, 2, kd, neg);
  EXPECT_EQ(neg[0], -1.0);
  EXPECT_NEAR(neg[1], 1.0 / (-2.0 * 1.0), kRel);
}

// Naive dense products to check the BLAS-based helpers against.
double full(const std::vector<double>& p, int i, int j) { return p[IDSYMM(i, j) - 1]; }

TEST(PACKSYM, ProductsAgreeWithDenseSums) {
  const int N = 3, M = 4;
  std::vector<double> A(N * M), D(M), B(M * (M + 1) / 2), X(N);
  for (int k = 0; k < N * M; ++k) A[k] = std::sin(1.0 + k);
  for (int k = 0; k < M; ++k) D[k] = 0.5 + k;
  for (std::size_t k = 0; k < B.size(); ++k) B[k] = std::cos(0.3 * k);
  for (int k = 0; k < N; ++k) X[k] = 1.5 - k;
  auto a = [&](int i, int j) { return A[(j - 1) * N + i - 1]; };

  std::vector<double> C(N * (N + 1) / 2, 99.0), C2(C);
  ADAT(A, D, C, N, M);
  ABAT(A, B, C2, N, M, 6, 10);
  for (int i = 1; i <= N; ++i)
    for (int l = 1; l <= i; ++l) {
      double s1 = 0, s2 = 0;
      for (int j = 1; j <= M; ++j) {
        s1 += a(i, j) * D[j - 1] * a(l, j);
        for (int k = 1; k <= M; ++k) s2 += a(i, j) * full(B, j, k) * a(l, k);
      }
      EXPECT_NEAR(C[IDSYMM(i, l) - 1], s1, kRel * 10);
      EXPECT_NEAR(C2[IDSYMM(i, l) - 1], s2, kRel * 10);
    }

  double q = 0;
  for (int i = 1; i <= N; ++i)
    for (int j = 1; j <= N; ++j) q += X[i - 1] * full(C, i, j) * X[j - 1];
  EXPECT_NEAR(QFORM(X, C, N), q, kRel * std::abs(q) * 10);
  EXPECT_EQ(QFORM(std::vector<double>{3}, std::vector<double>{2}, 1), 18.0);

  // MTXP with leading dimensions larger than the rows
  std::vector<double> Bm(5 * 2), Cm(4 * 2, 99.0);
  for (int k = 0; k < 10; ++k) Bm[k] = k - 3.0;  // M x 2 with leading dimension 5
  MTXP(N, M, 2, A, Bm, Cm, N, M, 5, 2, 4, 2);
  for (int i = 1; i <= N; ++i)
    for (int j = 1; j <= 2; ++j) {
      double s = 0;
      for (int l = 1; l <= M; ++l) s += a(i, l) * Bm[(j - 1) * 5 + l - 1];
      EXPECT_NEAR(Cm[(j - 1) * 4 + i - 1], s, 1e-13);
    }
  EXPECT_EQ(Cm[3], 99.0);  // row 4 of C (beyond L) untouched

  double f2 = 0;
  for (double v : A) f2 += v * v;
  EXPECT_NEAR(FNORM(N, M, A), std::sqrt(f2), kRel);

  std::vector<float> Af = {1.1f, 2.0f, -0.5f, 3.0f};  // 2 x 2
  std::vector<double> S(3);
  SYMPRO(S, Af, 2, 2);
  EXPECT_EQ(S[0], double(1.1f * 1.1f) + double(-0.5f * -0.5f));
  EXPECT_EQ(S[1], double(2.0f * 1.1f) + double(3.0f * -0.5f));
  EXPECT_EQ(S[2], 13.0);
}

}  // namespace
}  // namespace pellam
