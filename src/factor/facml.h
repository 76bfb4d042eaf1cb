// facml.h: maximum-likelihood factor analysis of a correlation matrix.
//
// FACML fits R = LL' + diag(psi^2) by maximum likelihood. It works on the
// unique standard deviations psi: the criterion comes from the eigenvalues
// g(1) >= ... >= g(N) of diag(psi) R^-1 diag(psi),
//   f = sum over the N-M smallest of (ln g + 1/g - 1),
// and psi is improved by Newton steps (Jennrich and Robinson's full Hessian,
// or an approximation to it when that cannot be solved), with step halving
// while the criterion rises. At the end it gives the chi-square test
// (f times the number of cases, no correction factor), the canonical
// correlations and the loadings in canonical form.
//
// Packed matrices hold the lower triangle by rows. Arguments:
//   RI     R^-1 (packed N); replaced by its Cholesky factor at the end
//   PSI    in: start values of psi; out: the final psi
//   LOAD   N x M loadings (leading dimension N)
//   A      packed order N+1 work: each eigen-analysis, then the Newton
//          system (Hessian in the first N(N+1)/2 entries, gradient in row N+1)
//   V1, V2 N-vectors of work; H out: communalities (also work);
//   G      the eigenvalues of the last eigen-analysis, descending
//   S      the last step; Z (N x N): in Z(1) the number of cases, then the
//          eigenvectors
//   ITER   Newton steps taken; TOL step tolerance (single precision)
//   UNIT   print unit; negative: only errors, to |UNIT|
//   IERR 0  converged
//        1  iteration limit MAXIT reached (results still formed)
//        2  the approximate second derivatives are not positive definite
//        3  an eigenvalue of the final analysis exceeded one
//        4  an eigen-analysis failed
//        5  a non-positive eigenvalue in the criterion (too many factors)
//           or two equal eigenvalues in the Hessian
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void FACML(std::span<double> RI, int32_t N, int32_t M, std::span<double> PSI,
           std::span<double> LOAD, int32_t MAXIT, int32_t& IERR, std::span<double> A,
           std::span<double> V1, std::span<double> H, std::span<double> G, std::span<double> V2,
           std::span<double> S, std::span<double> Z, int32_t& ITER, float TOL, int32_t UNIT);

}  // namespace pellam
