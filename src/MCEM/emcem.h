// emcem.h: a second Monte Carlo EM core for dichotomous items, which no run
// calls. Item j has the latent response y*_j = tau_j + lambda_j' theta + e_j,
// e_j ~ N(0, psi_j^2), theta ~ N(0, R), and answers 1 when y*_j > 0 (a
// response other than 1, a missing code included, counts as 0). Each
// iteration draws D factor vectors afresh for every pattern (SETGMN/GENMN),
// forms the patterns' expected first and second moments of y* by
// self-normalised importance weights (on the log scale, relative to the
// largest, as DSMCEM does; a pattern whose weights are all 0 is named on the
// window and left out, N then being the frequency sum of the patterns kept)
// and truncated normals (M2TNORM), and runs INNER factor-analysis EM steps
// on them with R and psi fixed: C = (R^-1 + Lambda' Psi^-2 Lambda)^-1, the
// expected factor sums from the centred moments, then per item the
// regression of y* on (1, theta) over its free coefficients.
//
// Arguments: Y NPAT x (IVB+1) by columns (frequency last); TAU0 (IVB), LAM0
// (IVB x Q), FREE (IVB x (Q+3): the count n_j of free coefficients, the
// position fixed at 1 (0 none), the n_j free positions; positions count in
// (tau_j, lambda_j1, ..., lambda_jQ) from 1), PSI0 (IVB), R0 (Q x Q); D
// draws in the first iteration, DINC more in each later one; ITMAX
// iterations at most (at least one is run); INNER steps per iteration (1
// once the largest change of thresholds and loadings falls below
// 0.019999999552965164); CONV the criterion. Out: TAU, LAM, PSI (= PSI0),
// R (= R0). Window: "biggest parameter change:" before every iteration
// from the second.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void EMCEM(int32_t NPAT, int32_t IVB, int32_t Q, std::span<const double> Y,
           std::span<const double> TAU0, std::span<const double> LAM0,
           std::span<const double> FREE, std::span<const double> PSI0,
           std::span<const double> R0, int32_t D, int32_t DINC, int32_t ITMAX, int32_t INNER,
           double CONV, std::span<double> TAU, std::span<double> LAM, std::span<double> PSI,
           std::span<double> R);

}  // namespace pellam
