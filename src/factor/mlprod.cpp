/*
 * Forms matrix products on column-stored data with the BLAS kernels ddot and daxpy, and derives
 * the quartimin criterion and its gradient from one packed product of the squared loadings.
 */
#include "factor/mlprod.h"

#include "numerics/blas1.h"
#include "runtime/array1.h"

namespace pellam {

void MLFFTR(std::span<const double> A, std::span<const double> B, std::span<double> X, int32_t L,
            int32_t M, int32_t K) {
  rt::Mat1<double> x(X, M);
  for (int32_t j = 1; j <= K; ++j)
    for (int32_t i = 1; i <= M; ++i) {
      // row i of A (stride M) with row j of B (stride K)
      x(i, j) = L > 0 ? ddot_(&L, A.data() + (i - 1), &M, B.data() + (j - 1), &K) : 0.0;
    }
}

void MLTRFF(std::span<const double> A, std::span<const double> B, std::span<double> X, int32_t N,
            int32_t M, int32_t K) {
  rt::Mat1<double> x(X, M);
  for (int32_t j = 1; j <= K; ++j)
    for (int32_t i = 1; i <= M; ++i)
      x(i, j) = blas::ddot(N, A.data() + std::size_t(i - 1) * std::size_t(N),
                           B.data() + std::size_t(j - 1) * std::size_t(N));
}

void MLPFLS(int32_t N, int32_t K, std::span<const double> A, std::span<const double> P,
            std::span<double> B) {
  const std::size_t n = std::size_t(N);
  for (std::size_t t = 0; t < n * std::size_t(K); ++t) B[t] = 0.0;
  if (K < 1) return;
  auto a = [&](int32_t k) { return A.data() + std::size_t(k - 1) * n; };
  auto b = [&](int32_t k) { return B.data() + std::size_t(k - 1) * n; };
  std::size_t at = 0;  // position in P, storage order
  blas::daxpy(N, P[at++], a(1), b(1));
  // An off-diagonal entry is stored once but stands for (i,j) and (j,i), hence two updates. With K
  // = 2 and P = (2, 3, 5), b1 = 2 a1 + 3 a2 and b2 = 3 a1 + 5 a2.
  for (int32_t i = 2; i <= K; ++i) {
    for (int32_t j = 1; j < i; ++j) {
      const double p = P[at++];
      blas::daxpy(N, p, a(i), b(j));
      blas::daxpy(N, p, a(j), b(i));
    }
    blas::daxpy(N, P[at++], a(i), b(i));
  }
}

void QUARTMN(int32_t N, int32_t M, std::span<const double> L, std::span<double> Z,
             std::span<double> P, double& F, std::span<double> G) {
  const std::size_t nm = std::size_t(N) * std::size_t(M);
  for (std::size_t t = 0; t < nm; ++t) G[t] = L[t] * L[t];
  std::size_t at = 0;
  // This P makes Z(i,k) the sum of row i's squares in the other columns: squares 1, 4, 9 give 13,
  // 10, 5.
  for (int32_t i = 1; i <= M; ++i)
    for (int32_t j = 1; j <= i; ++j) P[at++] = i == j ? 0.0 : 1.0;
  MLPFLS(N, M, G, P, Z);
  double f = 0.0;
  for (std::size_t t = 0; t < nm; ++t) f += G[t] * Z[t];
  F = 0.25 * f;
  // G held the squares until F was summed, so the gradient can overwrite them only now.
  for (std::size_t t = 0; t < nm; ++t) G[t] = L[t] * Z[t];
}

}  // namespace pellam
