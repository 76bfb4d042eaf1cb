// em_m.h: EM_M, the EM estimation of a model without covariates on several
// latent dimensions, independent or correlated, or on one dimension with a
// Ramsay-curve density: the cycle of EM1 (em1.h) over the product grid of
// NQUAD^FACTORS points, its item probabilities taken from farray.
//
// EM_M(X, FVAL, NITER, IY, COV), COV not read. All patterns count as one
// group; the item rows 1..IVB are updated.
//   set-up  farray sized for the run; when that fails the window line
//           "error: couldn't allocate memory for farray:" with NQUAD^FACTORS
//           and the run stops (status 1);
//   start   FRCE when STATPRES = 1, else 0.5 everywhere, read as the
//           optimizer vector and mapped by XTOXD (graded thresholds 0.5
//           apart); a second start with the curve held (HOLD_CURVE, below)
//           sets the curve's coefficients to the curve nearest the normal;
//   cycle   grid weights WT(g) = the product of the QWGT of point g's nodes,
//           times MNDF at the correlations of X (VARFORM != 0), or the
//           Ramsay-curve weights at X (BSP > 0, one dimension), fixed for
//           the cycle (em_population.h); MAKEFARRAY at X; E-step and
//           expected counts as EM1 with farray(j, y+1, g) and WT; item
//           M-steps over the points with weights WT, factr 1.0E7; then the
//           correlation M-step (VARFORM = 1, several dimensions) from the
//           E-step's sums, no walk over the patterns: its Newton point when
//           it lies beyond the EM point and F there (GIRTFCNC) is no worse
//           than at the cycle's start, else the EM point and F there
//           (em_population.h), so that a cycle walks the patterns two or
//           three times; and the spline M-step (BSP > 0), every tenth
//           cycle followed by the likelihood along the ten cycles' step,
//           doubled while F (GIRTFCNRC) falls (em_m.cpp); the stop tests
//           and window lines of EM1 with F and G of em_check_likelihood /
//           em_check_gradient (F by GIRTFCN_M, one group on a
//           standard-normal or independent grid, is summed in the same pass
//           as the next cycle's E-step, bit for bit its value; a correlated
//           model's F is the one its correlation step ended with);
//   end     FVAL(1) = F at the returned X, FVAL(2) = 2F; with a Ramsay curve
//           the item parameters are then re-expressed for the standardised
//           curve (RCURVE, RCNORM, XDRCNORM; F is not recomputed); "End of
//           Estimation using EM".
// A cycle whose correlations form no positive definite matrix ends the
// cycles (the EM driver refuses fixed ones that do not before calling).
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// Set for a second start of EM with a Ramsay curve: from the start values
// the curve is held at the one nearest the normal (ramsay_nearest_normal,
// em_population.h), without its M-step or span step, until the stop test
// passes for the held model; then the curve is freed and the stop test
// starts afresh. The cycles of both count in NITER.
inline bool HOLD_CURVE = false;

void EM_M(std::span<double> X, std::span<double> FVAL, int32_t& NITER, std::span<const int32_t> IY,
          std::span<const double> COV);

}  // namespace pellam
