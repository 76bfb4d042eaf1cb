// glbiter.h: the greatest lower bound to the reliability of a sum score,
// 1 - max sum(psi) / 1'S1 over unique variances 0 <= psi(i) with S - diag(psi)
// positive semidefinite, by the alternating least-squares search of Ten
// Berge, Snijders and Zegers (Psychometrika 46, 1981): for a trial rank k a
// matrix T (n x k) is updated row by row so that (S - diag(psi)) T = 0, each
// row's unique variance following from the length of the row's product
// with T; ranks are tried downward until the eigenvalues of S - diag(psi)
// show no more zero eigenvalues than T has columns in use.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// S: packed covariance matrix of order N (lower triangle by rows). Results:
// GLB the bound, NRANK the rank of S - diag(PSI) found, NCOUNT the number of
// non-zero eigenvalues of T T', PSI (N) the unique variances. The missing
// result is GLB 0, PSI 0, NRANK = NCOUNT = -9: when no rank converges to an
// accepted solution, when S - diag(PSI) has an eigenvalue at or below minus
// the tolerance (S is not positive semidefinite), and, refused at once,
// when a variance S(i,i) is not positive or 1'S1 is not positive.
// IADJ 1 corrects the bound for the sample size NOBS with the factor
// (NOBS-1)/(NOBS-NRANK-1), or (NOBS-1)/(NOBS-N) at full rank; the bound is
// left as it is when that divisor is not positive. Work: SQ (N x N), T (N x
// N), V (N), P (N(N+1)/2), E1, E2, FV1, FV2 (N each).
void GLBITER(std::span<const double> S, int32_t N, double& GLB, int32_t& NRANK, int32_t& NCOUNT,
             std::span<double> PSI, int32_t IADJ, double NOBS, std::span<double> SQ,
             std::span<double> T, std::span<double> V, std::span<double> P, std::span<double> E1,
             std::span<double> E2, std::span<double> FV1, std::span<double> FV2);

// T (N x N) = 1 where j <= min(i, K), else 0.
void INITT(std::span<double> T, int32_t N, int32_t K);

}  // namespace pellam
