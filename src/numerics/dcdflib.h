// dcdflib.h: the normal-distribution subset of DCDFLIB (Brown, Lovato and
// Russell, University of Texas M.D. Anderson Cancer Center), used by the
// Monte Carlo estimators and the classical item analysis.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// Normal distribution driver: computes one of P, Q, X, MEAN, SD from the
// others. WHICH 1: P and Q from X, MEAN, SD; 2: X from P, Q, MEAN, SD;
// 3: MEAN from P, Q, X, SD; 4: SD from P, Q, X, MEAN.
//   STATUS  0 computed
//          -1 WHICH outside 1..4 (BOUND the violated end, 1 or 4)
//          -2 P outside (0, 1] (BOUND 0 or 1)
//          -3 Q outside (0, 1] (BOUND 0 or 1)
//          -6 SD <= 0 (BOUND 0)
//           3 P + Q differs from 1 by more than 3 SPMPAR(1) (BOUND 0 or 1)
// On a status other than 0 the outputs are left as they were.
void CDFNOR(int32_t WHICH, double& P, double& Q, double& X, double& MEAN, double& SD,
            int32_t& STATUS, double& BOUND);
// RESULT = P(Z <= ARG), CCUM = P(Z > ARG): Cody's rational Chebyshev
// approximations (ACM Algorithm 715) in three ranges; results below
// SPMPAR(2) are 0.
void CUMNOR(double ARG, double& RESULT, double& CCUM);
// Quantile X with P(Z <= X) = P, P + Q = 1: Newton steps on CUMNOR from
// STVALN(min(P, Q)); the start value when 100 steps do not converge.
double DINVNR(double P, double Q);
// Rational start value for the normal quantile of P, 0 < P < 1.
double STVALN(double P);
// A(1) + A(2) X + ... + A(N) X^(N-1) by Horner's rule.
double DEVLPL(std::span<const double> A, int32_t N, double X);
// Double machine constants: 1 the relative spacing 2^-52, 2 the smallest
// normal number, 3 the largest number.
double SPMPAR(int32_t I);
// Integer machine constants of IEEE arithmetic, entries 1..10.
int32_t IPMPAR(int32_t I);

}  // namespace pellam
