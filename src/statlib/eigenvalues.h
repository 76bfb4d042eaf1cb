// eigenvalues.h: eigenvalues of a real symmetric matrix held as its packed
// lower triangle (element (i, j), j <= i, at i(i + 1)/2 + j from 0), without
// eigenvectors: Householder reduction to tridiagonal form (EISPACK TRED3),
// then the implicit QL method with the eigenvalues ordered as they are found
// (EISPACK IMTQLV, the edition with a machine-precision test). The cost
// grows with n^3; both work in place on arrays of n and n(n + 1)/2 elements.
#pragma once

#include <cstdint>
#include <span>

namespace tabulon {

// Reduces the packed matrix to a symmetric tridiagonal one: d its diagonal,
// e its subdiagonal in e[1..n-1] with e[0] = 0, e2 their squares. The matrix
// is overwritten with the transformations.
void tridiagonalizePacked(int nv, std::span<double> matrix, std::span<double> d,
                          std::span<double> e, std::span<double> e2);

// Eigenvalues of the tridiagonal matrix (d, e, e2) into w in ascending order,
// with ind the index of the submatrix each one belongs to; e2 is changed,
// d and e are not; work holds n values. Returns 0, or l (from 1) when the
// l-th eigenvalue did not converge in 30 iterations: w[0..l-2] are then
// correct and ascending.
int32_t tridiagonalEigenvalues(int nv, std::span<const double> d, std::span<const double> e,
                               std::span<double> e2, std::span<double> w,
                               std::span<int32_t> ind, std::span<double> work);

// The eigenvalues of the packed matrix into w, descending (ind reversed with
// them); the matrix is overwritten. d, e, e2 and work hold n values each.
// Returns 0 or the result of tridiagonalEigenvalues.
int32_t symmetricEigenvalues(int nv, std::span<double> matrix, std::span<double> d,
                             std::span<double> e, std::span<double> e2, std::span<double> w,
                             std::span<int32_t> ind, std::span<double> work);

}  // namespace tabulon
