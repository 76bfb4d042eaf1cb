// efac.h: EFAC factor extraction and its helpers.
//
// EFAC fits the Cholesky factor L of a correlation matrix (R = L L') by
// B T', where B = [Lambda | Psi] (N x (N + F)) holds the common loadings,
// zero above the diagonal, and the unique standard deviations side by
// side, and T ((N + F) x N) has orthonormal columns. It alternates a
// projected gradient step on T (the nearest orthonormal matrix to T + a D
// through a singular value decomposition, a halved while the criterion
// 1/2 |B - L T'|^2 rises) with the least-squares B for that T under the
// structure of Lambda and Psi. The start takes the diagonal of Lambda from
// the minimum-trace unique variances of SMUTHR.
//
// SMUTHR smooths a correlation matrix for it: variables whose minimum-trace
// unique variance is not positive get their correlations shrunk, pass after
// pass. FACPCA keeps the principal components of positive eigenvalue.
// TRACE4 is the sum of squares of a full matrix.
//
// Packed matrices hold the lower triangle by rows ((i,j), i >= j, at
// i(i-1)/2 + j); full matrices are stored by columns.
#pragma once

#include <cstdint>
#include <span>

#include "numerics/dsvdc.h"

namespace pellam {

// Words of work SMUTHR needs for n variables: n^3 + 10n^2 + 26n + 2.
int64_t smuthr_words(int64_t n);

// R (packed, order n) is smoothed in place; W (packed) receives the copy
// analysed in each pass; WORK (NAVAIL entries): WORK(1..n) receives the
// minimum-trace unique variances of the last pass. NNEED (out) is the need;
// when NAVAIL < NNEED nothing else is done. Each pass runs MTFSUB on R and
// multiplies every correlation of a variable with psi <= 0 by
// 0.98/sqrt(1 - psi) (a correlation of two such variables twice); at most
// ten passes, ending at the first pass that marks nothing or whose MTFSUB
// fails. STATUS: MTFSUB's completion code of the last pass (0, 1 or 3).
// FLAG must be false on entry (the only case built); on return it is true
// when some pass shrank R.
void SMUTHR(std::span<double> R, int32_t n, std::span<double> W, int32_t& STATUS,
            std::span<double> WORK, int64_t NAVAIL, int64_t& NNEED, bool& FLAG);

// Sum of the squares of the M x N matrix X (leading dimension M).
double TRACE4(std::span<const double> X, int32_t M, int32_t N);

// Principal components of the packed correlation matrix S: EIG (N)
// eigenvalues descending, Q (N x N) the components scaled by the square
// roots of the leading positive eigenvalues (the columns after the first
// non-positive one are unscaled eigenvectors), DIAG (N) the diagonal of
// the part of S they reproduce. W (N x N) and A (packed) are work.
//   IERR 0  done
//        1  no positive eigenvalue
//        e  EIGSYM's error code
void FACPCA(int32_t N, std::span<double> Q, std::span<const double> S, std::span<double> EIG,
            std::span<double> W, std::span<double> A, std::span<double> DIAG, int32_t& IERR);

// The words of EFAC's own work space WK: the smoothing step's need or the
// iteration's N*M + M + N, whichever is larger (in doubles).
int64_t efac_work_doubles(int64_t N, int64_t F);

// EFAC for N variables and F factors, M = N + F. RS (packed) the
// correlation matrix; RW (packed) work; L (N x N), B (N x M; columns 1..F
// the loadings, column F + i the unique deviation of variable i), T (M x
// N), E, BN (N x M), TN, TT, D, U (M x N), V (N x N), SV (N), WK (LIMIT
// doubles, at least efac_work_doubles). COUNT (out): the smoothing step's
// need; when it exceeds LIMIT nothing else is done. Lines on UNIT only when
// it is above 0.
//   IERR  0  converged
//        -1  1000 iterations without convergence
//         k  the leading minor of order k of R is not positive definite
//            (B untouched, ITER 0), or DSVDC's code for a failed singular
//            value decomposition (B of the last completed iteration)
void EFAC(std::span<const double> RS, std::span<double> RW, int32_t N, int32_t F, int32_t M,
          std::span<double> L, std::span<double> B, std::span<double> T, std::span<double> E,
          std::span<double> BN, std::span<double> TN, std::span<double> TT, std::span<double> D,
          std::span<double> U, std::span<double> V, std::span<double> SV, std::span<double> WK,
          int32_t& IERR, int32_t& ITER, int32_t UNIT, int64_t LIMIT, int64_t& COUNT);

// A singular value decomposition with DSVDC's arguments.
using SvdRoutine = void (*)(std::span<double>, int32_t, int32_t, int32_t, std::span<double>,
                            std::span<double>, std::span<double>, int32_t, std::span<double>,
                            int32_t, std::span<double>, int32_t, int32_t&);

// The factorisation and iteration of EFAC from the start values PSI (N, the
// per-variable values of the smoothing step): the same arguments, WK of at
// least N*M + M + N doubles. PSI may lie at the start of WK. SVD is the
// decomposition of the trial T (DSVDC; a test may hand in one that fails).
void efac_iterate(std::span<const double> RS, std::span<double> RW, int32_t N, int32_t F,
                  int32_t M, std::span<double> L, std::span<double> B, std::span<double> T,
                  std::span<double> E, std::span<double> BN, std::span<double> TN,
                  std::span<double> TT, std::span<double> D, std::span<double> U,
                  std::span<double> V, std::span<double> SV, std::span<const double> PSI,
                  std::span<double> WK, int32_t& IERR, int32_t& ITER, int32_t UNIT,
                  SvdRoutine SVD = DSVDC);

}  // namespace pellam
