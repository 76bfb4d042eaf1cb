// o8dec.h: dense linear algebra of the DONLP2 solver. The gradients of the
// active restrictions, transformed by the quasi-Newton factor, are
// decomposed by Householder QR with column pivoting (O8DEC), which also
// decides their rank; O8HT applies the stored reflections, O8SOL and O8SOLT
// solve with the triangle of that decomposition, O8LEFT and O8RGHT with an
// upper triangular matrix and its transpose; O8UPD updates a Cholesky factor
// by one added and one removed rank-one term with Givens rotations; O8DSQ1
// and O8VECN are the overflow-safe two-term and vector norms.
//
// Storage (record O8, o8.h): QRFACT column k holds the Householder vector u_k
// of step k in rows k..N and R(i, k) = QRFACT(i, k) for i < k above it; DIAG
// the diagonal of R; HHBETA the factors beta_k (H_k = I - beta_k u_k u_k^T);
// COLSCALE(p) the scale of active-list position p; COLLEN the squared length
// still to be reduced; COLORDER(k) the active-list position of decomposition
// column k; GRADRANK the rank found; PERMNEW the permutation of the variables
// proposed for the next decomposition. Read: N, RHO, ACTLIST, GRADRES,
// QNMAT, PERM.
//
// Vector arguments are 1-based views; every routine is correct when its
// input and output vectors are the same array.
#pragma once

#include <cstdint>

#include "DONLP2/o8.h"

namespace pellam {

using Vec1 = rt::View1<double>;

// Decomposes active-list positions NLOW..NRL, extending the decomposition of
// positions 1..NLOW-1 (NLOW = 1 starts afresh; NLOW > NRL does nothing).
void O8DEC(int32_t NLOW, int32_t NRL);
// BT = the reflections of steps IS1..IS2 (ID >= 0, Q^T) or IS2..IS1 (ID < 0,
// Q) applied to B(1..M); the vector of step k starts at row INCR + k.
void O8HT(int32_t ID, int32_t INCR, int32_t IS1, int32_t IS2, int32_t M, const O8Mat& A, Vec1 BETA,
          Vec1 B, Vec1 BT);
// Solves R x = b on rows NLOW..NUP and returns x times the column scales.
void O8SOL(int32_t NLOW, int32_t NUP, Vec1 B, Vec1 X);
// Scales b by the column scales and solves R^T x = b on rows NLOW..NUP.
void O8SOLT(int32_t NLOW, int32_t NUP, Vec1 B, Vec1 X);
// A upper triangular of order N: A^T y = b (O8LEFT), A y = b (O8RGHT); YL is
// the squared norm of y. The diagonal of A must be nonzero.
void O8LEFT(const O8Mat& A, Vec1 B, Vec1 Y, double& YL, int32_t N);
void O8RGHT(const O8Mat& A, Vec1 B, Vec1 Y, double& YL, int32_t N);
// Replaces the upper triangular R by the factor of R^T R + z z^T - y y^T.
// FAIL: the downdate would lose positive definiteness; R is then the factor
// of R^T R + z z^T. The first subdiagonal of R is kept as found. Stops the
// program with "O8UPD WRONG CALL" when N exceeds the solver's limit (or R).
void O8UPD(O8Mat& R, Vec1 Z, Vec1 Y, int32_t N, bool& FAIL);
// sqrt(A^2 + B^2) without overflow.
double O8DSQ1(double A, double B);
// Euclidean norm of X(NL..NM) without overflow; 0 for an empty range.
double O8VECN(int32_t NL, int32_t NM, Vec1 X);

}  // namespace pellam
