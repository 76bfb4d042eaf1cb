// step.h: the sweep step with parameter status codes, the stepping engine
// of the Lagrange-multiplier and Wald tests and of a bounded Newton step.
//
// A is a packed symmetric matrix of order NG, (i, j) with j <= i at
// IOFF(i) + j: rows 1..NP parameters, NP+1..NR linear-constraint rows
// (NC = NR - NP), row NG the gradient row; its diagonal A(IDG) carries the
// objective or statistic (F0 in, the swept value out). Each row has a status
// code INN:
//   20 free, 21 at its lower bound (may enter only moving up), 22 at its
//   upper bound (only moving down), 23/24 stopped at a bound during the call
//   (back to 21/22 at the end); 30..39 constraint rows (30 also the gradient
//   row); 40 and above updated but never a pivot; 50 held (untouched). A
//   swept row carries the negative of its code.
// The process word PROC: tens digit the hierarchy digit, units the process:
//   -1 sweep every eligible row (tolerance 1.0E-15, bounds ignored)
//    0 a Newton step: as -1 with TOL, the step cut at the nearest bound and
//      that row swept back out
//    1 stepwise, largest increment (release, MODE != -1) or smallest (drop,
//      MODE = -1) first, stopping at the significance level SIGLEV
//    2 as 1 without the stop; 3 the a priori list APRIORI in order (-9
//      skipped); 4 the largest non-negative increment, no stop
// Processes 1..4 call CHIVAL after every pivot (the increment N g^2/h and its
// one-degree-of-freedom probability); PROC comes back 9 when nothing
// entered. Results: A swept, INN, DX (the step: M^-1 g for a full sweep of
// the parameters), D (the diagonals at the start), E (tolerance ratios), F0
// = A(IDG), ICONS -1, or 0 when an unswept constraint row is not met.
// Constraint coefficients CC hold NC columns of leading dimension LDC, their
// constants CCONST; bounds beyond +-1.0E20 are absent. LAB holds 32
// characters per row. MASK(i) != 0 keeps row i out of the bound cut when
// MASKON. Increments or changes whose logarithm passes 174.65 are skipped;
// an overflowing pivot column ends the call.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void STEP(std::span<double> A, std::span<const float> CC, std::span<const float> CCONST,
          std::span<const double> X, std::span<const double> G, std::span<const float> BL,
          std::span<const float> BU, std::span<int32_t> INN, std::span<double> DX,
          std::span<double> D, std::span<double> E, std::span<double> W,
          std::span<const int32_t> IOFF, int32_t NP, int32_t NC, int32_t NR, int32_t NG,
          int32_t IDG, double& F0, float TOL, int32_t& ICONS, int32_t MODE, int32_t LDC,
          std::span<const char> LAB, int32_t& PROC, float SIGLEV, float N, int32_t NAPR,
          std::span<const int32_t> APRIORI, bool MASKON, std::span<const int32_t> MASK);

}  // namespace pellam
