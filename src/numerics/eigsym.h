// eigsym.h: eigenvalues and eigenvectors of a real symmetric matrix in
// packed storage (lower triangle by rows), by the EISPACK path for packed
// matrices: TRED3 (Householder tridiagonalisation), TQLRAT (eigenvalues by
// rational QL) or TQL2 (eigenvalues and vectors by implicit QL), TRBAK3
// (back-transformation). EIGSYM is the EISPACK driver RSP with its
// dimension checks; it returns the eigenvalues in descending order, the
// eigenvector columns in the same order.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// A: packed matrix of order N, NV >= N(N+1)/2 elements (destroyed); W: N
// eigenvalues, descending; MATZ 0 eigenvalues only, else Z (NM x N, by
// columns) receives orthonormal eigenvectors, column k for W(k); FV1, FV2:
// N doubles of work.
//   IERR 0     success
//        10*N  N > NM (nothing touched)
//        20*N  NV < N(N+1)/2 (nothing touched)
//        l     the QL iteration for eigenvalue l did not converge within 30
//              iterations; the values found stand in W(N-l+2..N) and Z is
//              not back-transformed
void EIGSYM(int32_t NM, int32_t N, int32_t NV, std::span<double> A, std::span<double> W,
            int32_t MATZ, std::span<double> Z, std::span<double> FV1, std::span<double> FV2,
            int32_t& IERR);

// Tridiagonal form of the packed A: diagonal D, sub-diagonal E(2..N), its
// squares E2(2..N), E(1) = E2(1) = 0. A keeps what TRBAK3 needs.
void TRED3(int32_t N, int32_t NV, std::span<double> A, std::span<double> D,
           std::span<double> E, std::span<double> E2);
// Eigenvalues of the tridiagonal matrix (D, E2 squared sub-diagonal) in
// ascending order in D; IERR as EIGSYM's l.
void TQLRAT(int32_t N, std::span<double> D, std::span<double> E2, int32_t& IERR);
// Eigenvalues (ascending, in D) and eigenvectors of the tridiagonal matrix
// (D, sub-diagonal E); the transformations are applied to Z (NM x N).
void TQL2(int32_t NM, int32_t N, std::span<double> D, std::span<double> E,
          std::span<double> Z, int32_t& IERR);
// Back-transforms the first M columns of Z with what TRED3 left in A.
void TRBAK3(int32_t NM, int32_t N, int32_t NV, std::span<const double> A, int32_t M,
            std::span<double> Z);
// sqrt(A^2 + B^2) without overflow or destructive underflow.
double PYTHAG(double A, double B);
// The unit roundoff times |X|, the roundoff computed as |3(4/3 - 1) - 1|.
double EPSLON(double X);

}  // namespace pellam
