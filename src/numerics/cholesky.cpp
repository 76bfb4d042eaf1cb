// cholesky.cpp: Cholesky factor (AS 6) and dense helpers.
#include "numerics/cholesky.h"

#include <cmath>
#include <vector>

#include "runtime/array1.h"

namespace pellam {

// Works row by row, each row using only rows already finished. Element (r,c) sits at r(r-1)/2 + c,
// so (3,2) is the fifth. Packed {4, 2, 2} gives 4 -> 2, then 2/2 = 1, then sqrt(2 - 1*1) = 1.
void CHOLESKYVEC(std::span<const double> A, int32_t N, std::span<double> U, int32_t& NULLTY,
                 int32_t& IFAULT) {
  NULLTY = 0;
  IFAULT = 0;
  if (N <= 0) {
    IFAULT = 1;
    return;
  }
  rt::View1<const double> a(A);
  rt::View1<double> u(U);
  constexpr double ETA = 1.0e-9;
  for (int32_t r = 1; r <= N; ++r) {
    const int32_t kr = r * (r - 1) / 2;
    const double X = ETA * ETA * a(kr + r);
    for (int32_t c = 1; c <= r - 1; ++c) {
      const int32_t kc = c * (c - 1) / 2;
      double W = a(kr + c);
      for (int32_t i = 1; i <= c - 1; ++i) W -= u(kc + i) * u(kr + i);
      if (u(kc + c) != 0.0) {
        u(kr + c) = W / u(kc + c);
      } else {
        u(kr + c) = 0.0;
        // Column c has a zero pivot, so nothing can absorb a remainder W. For packed {0, 1, 0},
        // row 2 has W = 1 against a limit of 0, which ends in fault 2.
        if (W * W > std::fabs(X * a(kr + c))) {
          IFAULT = 2;
          return;
        }
      }
    }
    double W = a(kr + r);
    for (int32_t i = 1; i <= r - 1; ++i) W -= u(kr + i) * u(kr + i);
    // This test has to come before the sign test, so that a pivot rounded slightly below zero
    // counts as null and not as a fault. Packed {1, 1, 1} leaves 1 - 1 = 0 and raises NULLTY to 1.
    if (std::fabs(W) <= std::fabs(ETA * a(kr + r))) {
      u(kr + r) = 0.0;
      ++NULLTY;
    } else {
      if (W < 0.0) {
        IFAULT = 2;
        return;
      }
      u(kr + r) = std::sqrt(W);
    }
  }
}

void LOWERTRI(std::span<const double> A, int32_t N, std::span<double> P) {
  // The leading dimension is kept at 1 or more even when N is not positive; the loops then do
  // nothing.
  rt::Mat1<const double> a(A, N > 0 ? N : 1);
  rt::View1<double> p(P);
  for (int32_t i = 1; i <= N; ++i)
    for (int32_t k = 1; k <= i; ++k) p(i * (i - 1) / 2 + k) = a(i, k);
}

void LOWERMATRIX(std::span<const double> P, int32_t N, std::span<double> L) {
  rt::View1<const double> p(P);
  rt::Mat1<double> l(L, N > 0 ? N : 1);
  for (int32_t j = 1; j <= N; ++j)
    for (int32_t i = 1; i <= N; ++i) l(i, j) = 0.0;
  for (int32_t i = 1; i <= N; ++i)
    for (int32_t k = 1; k <= i; ++k) l(i, k) = p(i * (i - 1) / 2 + k);
}

// A is packed in full before L is written. The factor starts as zeros, so after fault 2 the
// elements never formed reach L as zeros.
void CHOLESKY(std::span<const double> A, int32_t N, std::span<double> L, int32_t& NULLTY,
              int32_t& IFAULT) {
  const std::size_t n2 = N > 0 ? static_cast<std::size_t>(N) * (N + 1) / 2 : 0;
  std::vector<double> packed(n2), factor(n2, 0.0);
  LOWERTRI(A, N, packed);
  CHOLESKYVEC(packed, N, factor, NULLTY, IFAULT);
  LOWERMATRIX(factor, N, L);
}

void MDIAG(std::span<const double> D, int32_t N, std::span<double> A) {
  rt::View1<const double> d(D);
  rt::Mat1<double> a(A, N > 0 ? N : 1);
  for (int32_t j = 1; j <= N; ++j)
    for (int32_t i = 1; i <= N; ++i) a(i, j) = 0.0;
  for (int32_t i = 1; i <= N; ++i) a(i, i) = d(i);
}

void SYMVEC(std::span<const double> P, int32_t N, std::span<double> A) {
  rt::View1<const double> p(P);
  rt::Mat1<double> a(A, N > 0 ? N : 1);
  for (int32_t i = 1; i <= N; ++i)
    for (int32_t k = 1; k <= i; ++k) {
      // The diagonal is simply assigned to itself by the mirroring line.
      a(i, k) = p(i * (i - 1) / 2 + k);
      a(k, i) = a(i, k);
    }
}

void QUADRATIC(std::span<const double> X, std::span<const double> A, int32_t N, double& Q) {
  rt::View1<const double> x(X);
  rt::Mat1<const double> a(A, N > 0 ? N : 1);
  // Ax is completed before Q is summed, and N <= 0 gives Q = 0.
  std::vector<double> ax(static_cast<std::size_t>(N > 0 ? N : 0), 0.0);
  for (int32_t i = 1; i <= N; ++i) {
    double t = 0.0;
    for (int32_t j = 1; j <= N; ++j) t += a(i, j) * x(j);
    ax[i - 1] = t;
  }
  Q = 0.0;
  for (int32_t i = 1; i <= N; ++i) Q += x(i) * ax[i - 1];
}

void DIAGM(std::span<const double> A, int32_t N, std::span<double> D) {
  rt::Mat1<const double> a(A, N > 0 ? N : 1);
  rt::View1<double> d(D);
  for (int32_t i = 1; i <= N; ++i) d(i) = a(i, i);
}

void DETERMINANT(std::span<const double> A, int32_t N, double& DET) {
  const std::size_t n2 = N > 0 ? static_cast<std::size_t>(N) * (N + 1) / 2 : 0;
  std::vector<double> packed(n2), factor(n2, 0.0);
  LOWERTRI(A, N, packed);
  int32_t nullty = 0, ifault = 0;
  CHOLESKYVEC(packed, N, factor, nullty, ifault);
  double p = 1.0;
  // Diagonal i of the packed factor is at i(i+1)/2 - 1 counting from zero. Packed {4, 2, 2} has
  // diagonal 2 and 1, so DET is 4. After fault 2 the failing row's diagonal is still its initial
  // zero, which makes DET zero; N <= 0 gives the empty product, 1.
  for (int32_t i = 1; i <= N; ++i) p *= factor[static_cast<std::size_t>(i) * (i + 1) / 2 - 1];
  DET = p * p;
}

}  // namespace pellam
