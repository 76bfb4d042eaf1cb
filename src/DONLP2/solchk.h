// solchk.h: the problem's solution check, called by the final report before
// it writes anything (the item-response problem checks nothing), and the
// derivatives of the legacy objective that stand beside it for such checks.
//
// The derivative routines work on the first N = O8.N variables (the
// standard-error step sets O8.N to NFRCE) and evaluate the installed
// problem's objective EF or gradient EGRADF (problem.h), which count their
// own calls. Steps are absolute and the same for every variable; X is read
// only (the routines perturb a copy).
//   UNUM_GRADIENT(X, G): G(i) = (EF(X + 1.0E-8 e_i) - EF(X)) / 1.0E-8.
//   GETHESSIAN(X, H): column j of H (N x N, by columns) the forward
//     difference of UNUM_GRADIENT in direction j with step 1.0E-8; H is not
//     made symmetric; (N+1)^2 evaluations of EF.
//   GETHESSIAN_A(X, H): the same from EGRADF with step 1.0E-10.
//   EHESSIANF(B, H): the observed information sum_r -d2 log L_r / dB(i)dB(j)
//     of a one-dimensional Rasch model with difficulties B(1..N) on the grid
//     QNODE/QWGT, P = exp(theta - B)/(1 + exp(theta - B)), over IVB records of
//     N responses (1 correct, otherwise 0) read from the start of the pattern
//     scratch file (unit 15) by list-directed input; each record counts once.
//     Adds one to the legacy solver's gradient count. A record that cannot
//     be read ends the reading: the records read so far count.
#pragma once

#include <span>

namespace pellam {

void SOLCHK();

void UNUM_GRADIENT(std::span<const double> X, std::span<double> G);
void GETHESSIAN(std::span<const double> X, std::span<double> H);
void GETHESSIAN_A(std::span<const double> X, std::span<double> H);
void EHESSIANF(std::span<const double> B, std::span<double> H);

}  // namespace pellam
