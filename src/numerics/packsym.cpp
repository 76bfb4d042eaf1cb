// packsym.cpp: packed symmetric storage helpers.
#include "numerics/packsym.h"

#include <cmath>

#include "numerics/blas1.h"
#include "runtime/array1.h"

namespace pellam {

// Fills, expands, scales and multiplies packed lower triangles, mostly by walking a running
// position k through the rows or by computing the row offset i(i-1)/2. ADAT and ABAT clear C and
// then build its row i by adding multiples of columns of A, stopping at the diagonal. COVCOR
// copies its input and hands over to STAND, which has INITKD fill the offset table before using
// it. As an example of the indexing, IDSYMM(3, 5) takes hi = 5 and lo = 3 and gives 5*4/2 + 3 =
// 13.
int32_t IDSYMM(int32_t I, int32_t J) {
  const int32_t hi = I > J ? I : J;
  const int32_t lo = I > J ? J : I;
  return hi * (hi - 1) / 2 + lo;
}

void INITKD(std::span<int32_t> KD, int32_t N) {
  rt::View1<int32_t> kd(KD);
  for (int32_t i = 1; i <= N; ++i) kd(i) = i * (i - 1) / 2;
}

void IDENTY(std::span<double> A, int32_t N) {
  rt::View1<double> a(A);
  int32_t k = 0;
  for (int32_t i = 1; i <= N; ++i) {
    for (int32_t j = 1; j <= i; ++j) a(++k) = 0.0;
    // The inner loop ends at j = i, so k now stands on the diagonal element of row i.
    a(k) = 1.0;
  }
}

void SYM(std::span<const double> P, std::span<double> F, int32_t N, int32_t /*NP*/) {
  rt::View1<const double> p(P);
  // An order of zero or less still gives the view a leading dimension of 1; the loops below then
  // do nothing.
  rt::Mat1<double> f(F, N > 0 ? N : 1);
  int32_t k = 0;
  for (int32_t i = 1; i <= N; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      ++k;
      f(i, j) = p(k);
      f(j, i) = p(k);
    }
}

double QFORM(std::span<const double> X, std::span<const double> A, int32_t N) {
  rt::View1<const double> x(X), a(A);
  double q = 0.0;
  int32_t k = 0;
  for (int32_t i = 1; i <= N; ++i) {
    for (int32_t j = 1; j < i; ++j) {
      ++k;
      q += 2.0 * x(i) * x(j) * a(k);
    }
    ++k;
    q += x(i) * x(i) * a(k);
  }
  return q;
}

void ADAT(std::span<const double> A, std::span<const double> D, std::span<double> C,
          int32_t N, int32_t M) {
  rt::Mat1<const double> a(A, N > 0 ? N : 1);
  rt::View1<const double> d(D);
  rt::View1<double> c(C);
  const int32_t nc = N * (N + 1) / 2;
  for (int32_t k = 1; k <= nc; ++k) c(k) = 0.0;
  for (int32_t i = 1; i <= N; ++i) {
    const int32_t ki = i * (i - 1) / 2;
    for (int32_t j = 1; j <= M; ++j) {
      const double t = a(i, j) * d(j);
      // Only the first i entries of column j are added, since packed row i ends at its diagonal.
      blas::daxpy(i, t, &a(1, j), &c(ki + 1));
    }
  }
}

// Forms t = (AB)(i,j) one element at a time and spreads it over row i of C, so no work array for
// AB is needed. C must not share storage with A or B, because it is cleared before they are read.
void ABAT(std::span<const double> A, std::span<const double> B, std::span<double> C,
          int32_t N, int32_t M, int32_t /*NC*/, int32_t /*NB*/) {
  const int32_t lda = N > 0 ? N : 1;
  rt::Mat1<const double> a(A, lda);
  rt::View1<const double> b(B);
  rt::View1<double> c(C);
  const int32_t nc = N * (N + 1) / 2;
  for (int32_t k = 1; k <= nc; ++k) c(k) = 0.0;
  const int one = 1;
  for (int32_t i = 1; i <= N; ++i) {
    const int32_t ki = i * (i - 1) / 2;
    for (int32_t j = 1; j <= M; ++j) {
      // element (i,j) of A B: row i of A against row j of B up to the
      // diagonal, then down column j of B
      const int32_t kj = j * (j - 1) / 2;
      const int len = j;
      // Neighbours in a row of A lie lda apart, while row j of B is contiguous up to its diagonal,
      // hence the strides lda and 1.
      double t = ddot_(&len, &a(i, 1), &lda, &b(kj + 1), &one);
      // Past the diagonal, B(j,l) is stored as (l,j); the gap between successive l grows, so no
      // fixed stride would fit.
      for (int32_t l = j + 1; l <= M; ++l) t += a(i, l) * b(l * (l - 1) / 2 + j);
      blas::daxpy(i, t, &a(1, j), &c(ki + 1));
    }
  }
}

void MTXP(int32_t L, int32_t M, int32_t N, std::span<const double> A,
          std::span<const double> B, std::span<double> C, int32_t IA, int32_t /*JA*/,
          int32_t IB, int32_t /*JB*/, int32_t IC, int32_t /*JC*/) {
  rt::Mat1<const double> a(A, IA), b(B, IB);
  rt::Mat1<double> c(C, IC);
  for (int32_t j = 1; j <= N; ++j) {
    for (int32_t i = 1; i <= L; ++i) c(i, j) = 0.0;
    // Column j of C is a sum of the columns of A weighted by column j of B; C must not overlap
    // either input.
    for (int32_t l = 1; l <= M; ++l) blas::daxpy(L, b(l, j), &a(1, l), &c(1, j));
  }
}

double FNORM(int32_t M, int32_t N, std::span<const double> A) {
  rt::Mat1<const double> a(A, M > 0 ? M : 1);
  double s = 0.0;
  for (int32_t j = 1; j <= N; ++j) s += blas::ddot(M, &a(1, j), &a(1, j));
  return std::sqrt(s);
}

void STAND(std::span<double> A, int32_t N, std::span<int32_t> KD, std::span<const double> S) {
  INITKD(KD, N);
  rt::View1<double> a(A);
  rt::View1<const double> s(S);
  rt::View1<int32_t> kd(KD);
  for (int32_t i = 1; i <= N; ++i) {
    // read before row i changes: S may be A itself
    const double v = s(kd(i) + i);
    // Skipping avoids a division by zero.
    if (v == 0.0) continue;
    const double sc = v > 0.0 ? std::sqrt(v) : -std::sqrt(-v);
    for (int32_t k = 1; k <= i; ++k) a(kd(i) + k) /= sc;
    // Both loops divide element (i,i), so in place a diagonal of 4 becomes 4/2/2 = 1 and -4
    // becomes -4/-2/-2 = -1. Later diagonals are not touched here, so they are still unscaled when
    // their own turn comes.
    for (int32_t j = i; j <= N; ++j) a(kd(j) + i) /= sc;
  }
}

void COVCOR(std::span<double> R, int32_t N, std::span<int32_t> KD, std::span<const double> C) {
  const int32_t n2 = N * (N + 1) / 2;
  for (int32_t k = 0; k < n2; ++k) R[k] = C[k];
  STAND(R, N, KD, C);
}

void SYMPRO(std::span<double> S, std::span<const float> A, int32_t N, int32_t M) {
  rt::Mat1<const float> a(A, N > 0 ? N : 1);
  rt::View1<double> s(S);
  int32_t p = 0;
  for (int32_t i = 1; i <= N; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      double t = 0.0;
      // The product is rounded to single precision before it is widened; widening a factor first
      // would change the low digits.
      for (int32_t k = 1; k <= M; ++k) t += double(a(i, k) * a(j, k));  // float product
      s(++p) = t;
    }
}

}  // namespace pellam
