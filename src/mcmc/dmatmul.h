// dmatmul.h: the small dense-matrix and random-vector routines of the Gibbs
// samplers. Every matrix is stored by columns, 1-based in the argument
// descriptions, and its row count is its leading dimension. None of them
// keeps state or allocates (JSYMINV's pivot list lives on the stack up to
// order 64); their scratch comes from the caller.
//
//   DMATMUL  OUT = op(A) op(B): MODE 2 A'B (NRA = NRB), MODE 3 AB' (NCA =
//            NCB), any other MODE AB (NCA = NRB); OUT has leading dimension
//            NRO (NCO is not read) and must not share storage with A or B.
//            INFO 0, or 1 on a count mismatch: the window line " MATRIX
//            DIMENSION NOT MATCH.  CANNOT DO MULTPILICATION" and OUT as it was.
//   DMATSUM  OUT(i,j) = A(i,j) + B(i,j), or with MODE 2 A(i,j) + B(j,i), over
//            i = 1..NRO, j = 1..NCO; OUT may be A. A mismatch: INFO 1, no
//            message, OUT as it was.
//   MATASGN  the integer copy OUT = A (MODE 2: A'); a mismatch writes
//            "MATRIX DIMENTION NOT MATCH" to the window and copies nothing.
//   JSYMINV0 AINV = A^-1 for a symmetric N x N matrix through the packed
//            sweep inverse INVSYM (which lists a singular matrix); WORK holds
//            3N + N(N+1)/2 doubles. A failed inversion leaves in AINV what the
//            sweep produced; the status is not returned.
//   JSYMINV  the same with the packed matrix P (N(N+1)/2) and the vectors W1,
//            W2 (N each; W2 is used as two vectors of N) given apart; IER and
//            DET are INVSYM's status and determinant.
//   RNMVN    M independent rows L z, z standard normal (RANDN, all M*P values
//            drawn at once), into OUT (M x P, row k draw k); L is the P x P
//            lower Cholesky factor; WORK holds M*P + P doubles.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DMATMUL(std::span<double> OUT, std::span<const double> A, std::span<const double> B,
             int32_t NRO, int32_t NCO, int32_t NRA, int32_t NCA, int32_t NRB, int32_t NCB,
             int32_t MODE, int32_t& INFO);
void DMATSUM(std::span<double> OUT, std::span<const double> A, std::span<const double> B,
             int32_t NRO, int32_t NCO, int32_t NRA, int32_t NCA, int32_t NRB, int32_t NCB,
             int32_t MODE, int32_t& INFO);
void MATASGN(std::span<int32_t> OUT, std::span<const int32_t> A, int32_t NRO, int32_t NCO,
             int32_t NRA, int32_t NCA, int32_t MODE);
void JSYMINV0(std::span<const double> A, std::span<double> AINV, int32_t N,
              std::span<double> WORK);
void JSYMINV(std::span<const double> A, int32_t N, std::span<double> AINV, std::span<double> P,
             std::span<double> W1, std::span<double> W2, int32_t& IER, double& DET);
void RNMVN(std::span<const double> L, int32_t M, int32_t P, std::span<double> OUT,
           std::span<double> WORK);

// The lower Cholesky factor L (full, zeros above) of the symmetric N x N
// matrix A, as CHOLESKY computes it, without allocating for N up to 32.
void cholesky_lower(std::span<const double> A, int32_t N, std::span<double> L);

}  // namespace pellam
