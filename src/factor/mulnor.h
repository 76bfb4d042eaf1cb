// mulnor.h: normal rectangle probabilities for the pair model of the
// polychoric correlations.
//
// MULNOR: P(LOWER <= X <= UPPER) for a standard multivariate normal X of
// order N = 1..7 with correlations SIGMA (strictly lower triangle by rows,
// (i,j), i > j, at (i-1)(i-2)/2 + j), each side open or closed by its
// interval code INF(i): 0 [LOWER, +inf), 1 (-inf, UPPER], 2 [LOWER, UPPER];
// the limit of an open side is not read. Multivariate normal probabilities
// with error bound after Schervish (Applied Statistics algorithm AS 195):
// every side is clipped at the truncation point z with Q(z) = 0.15 EPS/N,
// orders 1 and 2 are closed forms, and from order 3 on variables N, N-1,
// .., 3 are integrated in turn over their conditional normal densities by
// adaptive 3- and 5-point Gauss-Legendre rules (5- and 7-point when the
// determinant is below 0.05 or EPS <= 6E-5), the difference of the two
// rules being the error estimate, with variables 1 and 2 in closed form
// (BIVNOR with their partial correlation) innermost.
//   PROB    the probability; left unchanged on a fault, except that from
//           order 3 on it is 0 once the correlation matrix has inverted
//   BOUND   the error bound: EPS for orders 1 and 2, from order 3 the
//           integration error plus the probability lost by clipping
//   IFAULT  0 success
//           1 the truncation point exceeds 12.5 in magnitude (EPS too big)
//           2 EPS <= 1E-8
//           3 N outside 1..7 (in place of a 2 found in the same call)
//           4 correlation matrix not positive definite (N >= 3), or the
//             correlation (N = 2) or the partial correlation of variables
//             1 and 2 given the others outside [-1, 1]
//           5 a level of the integration needs more than 35 subintervals
//           100+i  INF(i) = 2 with UPPER(i) < LOWER(i), i the last such
// No listing lines, no state between calls, no allocation.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void MULNOR(std::span<const double> UPPER, std::span<const double> LOWER,
            std::span<const double> SIGMA, double EPS, int32_t N, std::span<const int32_t> INF,
            double& PROB, double& BOUND, int32_t& IFAULT);

// P(X > H, Y > K) for standard normal X, Y with correlation R (ACM
// algorithm 462, Donnelly 1973): the sum of two Owen T-function terms, each
// by its series, clamped to [0, 1]. R = 0, |R| >= 1 and H = K = 0 are
// closed forms; |R| > 1 gives 0.
double BIVNOR(double H, double K, double R);

}  // namespace pellam
