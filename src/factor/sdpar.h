// sdpar.h: derivatives of the cell probabilities of the bivariate-normal
// threshold model of one variable pair, the partial covariance routine they
// use, and the weighted moments that start the pair's correlation.
//
// Pair model: (X, Y) standard bivariate normal with correlation rho; a
// variable with K categories has threshold positions 1..K+1 in its row of
// TAU (2 x (MC+1), leading dimension 2), the bounds -5 and +5 at 1 and K+1,
// category a being tau(a) < X <= tau(a+1). Parameters of the pair, in this
// order: tau(2..KI) of the first variable, tau(2..KJ) of the second, rho.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pellam {

// Partial covariance of NV variables with packed covariance SIGMA given
// the NC variables listed in IC: PC (packed over the NR = NV - NC others in
// increasing order) = S11 - S12 S22^-1 S21. SQ (NV x NV), S21 (NR x NC),
// S22 (packed NC, inverted in place by INVSYM, name "_PARCOV_", tolerance
// 1E-10, which lists a singular or indefinite S22), PROD (packed NR), IP,
// W1, W2 (NC) and IDX (NR, receives the other variables) are work.
void PARCOV(int32_t NV, int32_t NC, int32_t NR, std::span<const double> SIGMA, std::span<double> SQ,
            std::span<double> PC, std::span<const int32_t> IC, std::span<double> S21,
            std::span<double> S22, std::span<double> PROD, std::span<int32_t> IP,
            std::span<double> W1, std::span<double> W2, std::span<int32_t> IDX);

// Weighted means M(2) and packed covariance S(3) of the category numbers
// (i, j) over the KI x KJ cells of TABLE (leading dimension MC), each cell
// weighted by its count, by the one-pass updates (j outer, i inner). S is
// scaled by 1/(W-1), W the sum of the counts, when W > 1.
void XMCOV2(int32_t KI, int32_t KJ, std::span<const double> TABLE, int32_t MC, std::span<double> M,
            std::span<double> S);

// Means M(R) and packed covariance S(NS = R(R+1)/2) of the first R columns
// of DATA (Q cases, leading dimension P) by the same one-pass updates; when
// TECOPT.WTVAR > 0 column R+1 holds the case weights. S is scaled by
// 1/(W-1), W the sum of the weights (Q without weights), when W > 1.
void XMCOV(int32_t P, int32_t Q, int32_t R, int32_t NS, std::span<const double> DATA,
           std::span<double> M, std::span<double> S);

// Fixed work of SDPAR.
struct SdparWork {
  std::array<double, 7> UPPER{}, LOWER{};
  std::array<int32_t, 7> INF{};
  std::array<double, 21> SIGMA{};  // correlations of MULNOR
  std::array<double, 1> PC{}, S21{}, S22{}, PROD{}, W1{}, W2{};
  std::array<double, 4> SQ{};
  std::array<int32_t, 1> IP{}, IC{}, IDX{};
};

// DPCELL(a, b, k) (MC x MC x NPAR) = d P(cell a,b) / d parameter k for the
// cells 1..KI x 1..KJ at the thresholds TAU and the correlation RPACK(2)
// (packed pair matrix 1, rho, 1). A threshold at position m of variable v:
// +-phi(t) [Phi(z(upper)) - Phi(z(lower))] when m is the cell's upper (+) or
// lower (-) limit on v, else 0, with z = (limit - rho t)/sqrt(1 - rho^2)
// for the other variable's two limits, by the exact normal probability; the
// outermost thresholds of either variable stand for minus and plus infinity
// (probability 0 and 1). The correlation: the bivariate density at the four
// corners, + for equal sides, - for mixed, 0 at a corner with an infinite
// side.
void SDPAR(std::span<const double> TAU, int32_t MC, int32_t KI, int32_t KJ,
           std::span<const double> RPACK, std::span<double> DPCELL, SdparWork& W);

}  // namespace pellam
