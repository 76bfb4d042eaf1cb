// em_population.h: the parts of the EM cycle over the product grid that
// carry the latent density: the grid weights of a cycle, the M-steps of the
// latent correlations and of the Ramsay-curve coefficients, and the
// likelihood and gradient of the convergence check.
//
// em_cycle_weights(X, base, W): W := the product weights BASE, times MNDF
// with CORRM filled and inverted for X when VARFORM != 0, or the Ramsay-curve
// weights when BSP > 0 (one dimension); false when CORRM is not positive
// definite (latent_weights.h).
//
// The correlation M-step (VARFORM = 1, every strictly lower code RPATMX
// free): the optimizer vector holds the entries l(a, j) of a unit-diagonal
// lower-triangular factor, built from the current correlations by a
// Cholesky decomposition taken row by row (each row's entries divided by its
// diagonal); L-BFGS-B (5 corrections, factr 1.0E7, pgtol 1.0E-5, unbounded,
// no printing) minimises GIRTFCNC over it, EMCORRXTOXD mapping every point
// to the correlations in X, the gradient by forward differences of step
// 1.0E-6 (single precision) in l, entries in the order a = 2..D, j = 1..a-1,
// each perturbation undone and mapped back. X holds the correlations of the
// solver's final point on return.
//
// The spline M-step (BSP > 0): the optimizer vector is X(IKNOTS(1..KNOTS));
// the same solver minimises GIRTFCNRC with forward differences of step
// 1.0E-6 (single precision) in each coefficient; X holds the final point.
//
// em_check_likelihood / em_check_gradient: the F and G of the convergence
// check and of the end: GIRTFCNRC and GIRTGDNRC for a Ramsay curve on one
// dimension; GIRTFCNC and GIRTGDNC for correlated dimensions, the entries of
// the free correlations then replaced by forward differences of GIRTFCNC in
// l with step 0.001 (single precision), each undone; otherwise GIRTFCN_M
// and GIRTGDN_M over farray (rebuilt at X, and garray too).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "likelihood/prob_arrays.h"

namespace pellam {

bool em_cycle_weights(std::span<const double> X, std::span<const double> base, std::span<double> W);

// The optimizer vector l of the current correlations in X and its map FMAP
// (D x D by columns, FMAP(a, j) at (j-1)*D + a-1, 1-based positions, 0 where
// the entry is not free); returns the number of free entries.
int32_t em_correlation_factor(std::span<const double> X, std::vector<double>& l,
                              std::vector<int32_t>& FMAP);

void em_correlation_mstep(std::span<double> X, std::span<const int32_t> IY);
void em_spline_mstep(std::span<double> X, std::span<const int32_t> IY);

double em_check_likelihood(std::span<const double> X, std::span<const int32_t> IY,
                           ProbArray& farray);
void em_check_gradient(std::span<double> X, std::span<const int32_t> IY, std::span<double> G,
                       ProbArray& farray, ProbArray& garray);

}  // namespace pellam
