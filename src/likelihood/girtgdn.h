// girtgdn.h: the gradient of the negative marginal log-likelihood (girtfcn.h)
// by the parameter vector: the entry GIRTGDNALL and the analytic item-
// parameter gradients GIRTGDN1, GIRTGDN_M, GIRTGDN and GIRTGDN_ML.
//
// The analytic routines give -sum_p f_p (dL_p/dv)/L_p for every item
// parameter v: for every used item row and regular slot s (1 .. 2*MAXCAT +
// FACTORS + 3) whose PATTERN MATRIX code m0 is positive, the slot's sum goes
// to G(renumber(m0)), so slots that share a code add into one entry. The
// product over the other present items times a derivative is taken as the
// row's term times derivative / probability (pattern_walk.h), so a row costs
// points x (items + free slots), not points x items squared. Rows whose
// terms underflow are rescaled as the likelihood does.
//
// GIRTGDNALL(N, X, G, IY, COV, farray, garray) clears G(1..NFRCE), runs the
// analytic routine for the item parameters and adds forward differences of
// the likelihood for the population parameters, by the first matching row:
//   BSP = 0, one group (NGRP = 1):
//     1 MLFLAG = 1: GIRTGDN_ML, F0 = GIRTFCN_ML; differenced D1CODE, the
//       level-2 terms PATTERN MATRIX (500+k, t) (k = 1..MLSIZE1, t =
//       1..MLSIZE2) and the scales RPATMX(k(k+1)/2) (the level-2 correlations
//       are left to the caller)
//     2 VARFORM = 0, FACTORS = 1, NCOVT = 0: GIRTGDN1
//     3 VARFORM = 0, NCOVT = 0: GIRTGDN_M
//     4 VARFORM = 0: GIRTGDN
//     5 FACTORS > 1: F0, then GIRTGDN_M (NCOVT = 0) or GIRTGDN; differenced
//       the variances RPATMX(i(i+1)/2), i = 1..FACTORS, then the
//       covariances RPATMX((i-1)i/2 + j), i = 2..FACTORS, j < i; where the
//       variances scale their traits' nodes (trait_variances_scale,
//       girtfcn.h) and NCOVT = 0, farray is rebuilt by MAKEFARRAY before
//       each perturbed variance and again at X after the variances. With
//       NCOVT = 0 the covariances whose codes stand off the diagonal alone
//       (analytic_correlation_codes, latent_weights.h) are not differenced:
//       their entries come from GIRTGDN_M's walk (correlation_gradient),
//       exact where a forward difference errs by FDSTEP times the curvature
//     6 one dimension: GIRTGDN_M (NCOVT = 0) or GIRTGDN; when the dimension
//       has a variance of its own (latent_variance_scales, girtfcn.h) and
//       RPATMX(1) is free, F0 and its difference, farray rebuilt by
//       MAKEFARRAY before the perturbed evaluation and again at X after it
//   BSP = 0, several groups (NGRP != 1):
//     7 VARFORM = 0: F0, then GIRTGDN_M (NCOVT = 0) or GIRTGDN; differenced
//       MEANCD(g), SDCD(g) for g = 2..NGRP, farray rebuilt by MAKEFARRAY
//       before each perturbed evaluation when NCOVT = 0; each quotient added
//     8 VARFORM != 0: G = 0
//   BSP != 0:
//     9 one group, MLFLAG = 0: F0, then GIRTGDN_M (NCOVT = 0) or GIRTGDN;
//       differenced the spline coefficients IKNOTS(1..KNOTS)
//    10 otherwise: G = 0
// F0 and the perturbed values come from GIRTFCN_M (NCOVT = 0) or GIRTFCN
// outside row 1. A difference of code m > 0: X(m) += FDSTEP, F1 at that X,
// G(m) = (F1 - F0) / FDSTEP, X(m) -= FDSTEP (restored by subtraction). A
// code that several places carry (a mean shared by groups, a term shared by
// coefficients) is differenced once, at its first place. In row 7 without
// covariates farray is left built for the last perturbed X.
// FDSTEP is the single-precision 1.0E-6 widened, 9.999999974752427E-7.
// farray and garray must be built at X (MAKEFARRAY, MAKEGARRAY) where
// GIRTGDN_M or GIRTFCN_M is used.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "likelihood/prob_arrays.h"

namespace pellam {

inline constexpr double FDSTEP = double(1.0e-6f);

void GIRTGDNALL(int32_t N, std::span<double> X, std::span<double> G, std::span<const int32_t> IY,
                std::span<const double> COV, ProbArray& farray, const ProbArray& garray);

// F and G at X as GIRTFCNALL and then GIRTGDNALL give them, with the same
// window and listing lines and the same records left behind; G is left as
// it was where a caller of the two skips the gradient (VARFORM != 0 and the
// likelihood set CORCOM.IER != 0). Where both read the same probability
// table (no covariates, not multilevel: GIRTFCN1 with GIRTGDN1, GIRTFCN_M
// with GIRTGDN_M, including the rows that difference population
// parameters, whose F0 is F), one walk over the pattern rows gives F and
// the analytic gradient, the value of each term and the order of every sum
// unchanged.
void GIRTFCNGDNALL(int32_t N, std::span<double> X, double& F, std::span<double> G,
                   std::span<const int32_t> IY, std::span<const double> COV, ProbArray& farray,
                   const ProbArray& garray);

// One group, one dimension: tabulates P1 and DP1 of PRBONE at X (sized from
// the run), clears G(1..NFRCE) and sets the item-parameter gradient.
void GIRTGDN1(int32_t N, std::span<const double> X, std::span<double> G,
              std::span<const int32_t> IY);

// Any number of groups and dimensions over farray and garray, with the grid
// weights of GIRTFCN_M (correlated normal, Ramsay curve); ADDS the
// item-parameter gradient into G (nothing when CORRM is not positive
// definite, CORCOM.IER != 0). Correlations, group scales and spline
// coefficients are not differentiated here.
// With POST, also the posterior counts at the grid points (walk_gradient),
// POST sized to farray's points.
void GIRTGDN_M(int32_t N, std::span<const double> X, std::span<double> G,
               std::span<const int32_t> IY, const ProbArray& farray, const ProbArray& garray,
               std::vector<double>* POST = nullptr);

// The gradient of GIRTFCN's model (girtfcn.h): clears G(1..NFRCE) and sets
// the analytic gradient by every slot of the used item rows whose code is
// positive: the regular slots 1..R (R = 2*MAXCAT + FACTORS + 3, PGRAD
// without covariates, PGRADSC with them) and, with covariates, the effects
// after them: NICOVT item covariates (codes in item j's row of the item
// category table), NSCOVT subject covariates (SCCODE) and, with one group
// covariate, GCOVT(1)/1000 - 1 levels (GCEFF(level, j)), all by PGRADSC.
// The effects are looked up by the item j of a row, as the kernel applies
// them. Grid weights as GIRTGDN_M forms them: the Ramsay-curve density in
// one dimension with BSP > 0; else products of QWGT, times MNDF when VARFORM
// != 0 (CORRM filled and inverted first with several dimensions). Without
// those weights it is the gradient of GIRTFCN. With F and the weights
// GIRTFCN takes (VARFORM = 0, BSP = 0), also F := GIRTFCN's value at X,
// the same bits, from the same walk over the rows (a row's sum of terms
// is the one its gradient divides by).
void GIRTGDN(int32_t N, std::span<const double> X, std::span<double> G, std::span<const int32_t> IY,
             std::span<const double> COV, double* F = nullptr);

// The item-parameter gradient of GIRTFCN_ML's multilevel model (regular
// slots with positive codes), ADDED into G; each row counts once. A model
// that is not multilevel: the window line of GIRTFCN_ML, G unchanged.
void GIRTGDN_ML(int32_t N, std::span<const double> X, std::span<double> G,
                std::span<const int32_t> IY, std::span<const double> COV);

// The item-parameter gradients of GIRTFCNC and GIRTFCNRC (girtfcn.h): clear
// G(1..NFRCE), then set the entries of the items' free slots. GIRTGDNC
// leaves G cleared when CORRM is not positive definite (CORCOM.IER != 0);
// GIRTGDNRC on several dimensions stops the run as GIRTFCNRC does. With
// POST, GIRTGDNC also leaves there the posterior counts at the grid points
// (walk_gradient; empty where CORRM is not positive definite), its weights
// in GRID_SCRATCH.W.
void GIRTGDNC(int32_t N, std::span<const double> X, std::span<double> G,
              std::span<const int32_t> IY, std::vector<double>* POST = nullptr);
void GIRTGDNRC(int32_t N, std::span<const double> X, std::span<double> G,
               std::span<const int32_t> IY);

}  // namespace pellam
