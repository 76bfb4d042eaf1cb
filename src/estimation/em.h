// em.h: the EM method of the MML driver: its model check GEMCHECK and the
// choice between the EM variants.
//
// GEMCHECK() tests, reporting the first failure as one line on the window
// and the listing and returning 1 (else 0):
//   NGRP <= 1             "EM only supports single group model only!" (no EM
//                         variant estimates several groups), on the listing
//                         after " *** ERROR *** " and counted in ERRCODE
//   HASCONSTRAINTS() = 1  "EM ESTIMATES NO PARAMETERS SHARED BY ITEMS (1PL, RATING
//                         SCALE, EQUAL PARAMETERS): USE OPT=1, 3 OR 7" (its
//                         M-steps fit one item at a time; L-BFGS-B, the
//                         unconstrained minimiser and SQP take such models)
//
// run_em(X, FVAL, NITER, IY, COV) picks the variant, the first match winning:
//   FACTORS = 1, NCOVT = 0 and BSP = 0   EM1 (em1.h)
//   ADAPTIVE = 1                         EMQ, adaptive quadrature (em_q.h),
//                                        which may refuse a covariance
//   NCOVT = 0                            EM_M, several or correlated dimensions
//                                        or a Ramsay-curve density
//   otherwise                            EM, covariates (em_cov.h)
// and returns true after an estimation. Cycles that end at the limit
// (NITER = TECOPT.ITENOR) leave SOLVER_END.converged 0, as the other
// estimators' limit does: the listing gives the limit as the reason, and
// the end-point test's reason only where the likelihood has no maximum
// that way. EM_M estimates independent,
// correlated or (one dimension) Ramsay-curve latent densities (em_m.h).
// Refused before any cycle, with one line on the window and the listing, X
// and FVAL left as they
// were and the result false (so that no estimate is reported):
//   a Ramsay curve on several dimensions (nothing would weight the grid)
//       "EM_M estimation: a Ramsay curve needs a single latent dimension!"
//   estimated correlations some of which are fixed (the factor of the
//   correlation step assumes all free)
//       "EM_M estimation: latent correlations must be all free when any is
//       estimated!"
//   correlations all fixed (VARFORM != 0, several dimensions) that form no
//   positive definite matrix
//       "EM_M estimation: the latent correlation matrix is not positive
//       definite!"
//   adaptive quadrature with covariates, whose cycle would leave every
//   covariate effect at its start value while its check counts them:
//       "EMQ estimation (adaptive quadrature) is not available in this
//       version!"
//   covariates with a correlated or Ramsay-curve density (the model check
//   refuses them first):
//       "Correlated or Ramsay Curve Model doesn't support covariates!"
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

int32_t GEMCHECK();

// 1 when a free code occurs in more than one regular slot of the item rows
// of all groups (a parameter shared by items), else 0.
int32_t HASCONSTRAINTS();

bool run_em(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
            std::span<const int32_t> IY, std::span<const double> COV);

}  // namespace pellam
