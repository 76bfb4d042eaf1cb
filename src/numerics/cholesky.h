// cholesky.h: dense matrix helpers of the Monte Carlo estimators: the
// Cholesky factor of a positive semi-definite matrix (Algorithm AS 6 on
// packed storage), conversions between full matrices (N x N by columns,
// leading dimension N) and packed storage (lower triangle by rows), and
// diagonal helpers.
//
// IFAULT of CHOLESKY and CHOLESKYVEC:
//   0  factored; NULLTY pivots were zero within 1E-9 of their diagonal
//      (the factor's column below such a pivot is zero)
//   1  N < 1
//   2  not positive semi-definite; only the elements formed before the
//      fault are defined
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// L (full, lower triangular, zeros above) with LL' = A; only the lower
// triangle of A is read.
void CHOLESKY(std::span<const double> A, int32_t N, std::span<double> L, int32_t& NULLTY,
              int32_t& IFAULT);
// U (packed) holds L with A = LL' for the packed matrix A.
void CHOLESKYVEC(std::span<const double> A, int32_t N, std::span<double> U, int32_t& NULLTY,
                 int32_t& IFAULT);
// P (packed) = the lower triangle of the full matrix A.
void LOWERTRI(std::span<const double> A, int32_t N, std::span<double> P);
// L (full) = the packed lower triangle P, zeros above the diagonal.
void LOWERMATRIX(std::span<const double> P, int32_t N, std::span<double> L);
// A (full) = diag(D).
void MDIAG(std::span<const double> D, int32_t N, std::span<double> A);
// A (full) = the symmetric matrix of the packed P.
void SYMVEC(std::span<const double> P, int32_t N, std::span<double> A);
// Q = x'Ax for the full matrix A, as x' times (Ax).
void QUADRATIC(std::span<const double> X, std::span<const double> A, int32_t N, double& Q);
// D(i) = A(i,i).
void DIAGM(std::span<const double> A, int32_t N, std::span<double> D);
// DET = square of the product of the diagonal of the CHOLESKYVEC factor of
// A, whatever its fault code.
void DETERMINANT(std::span<const double> A, int32_t N, double& DET);

}  // namespace pellam
