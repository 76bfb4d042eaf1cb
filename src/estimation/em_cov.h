// em_cov.h: EM, the EM estimation of a model with item, subject and group
// covariates: the cycle of EM_M (em_m.h) over the product grid of
// NQUAD^FACTORS points, pattern by pattern, since a response probability
// depends on the pattern's covariate values (PFUNCSC, pfuncsc.h) and cannot
// be tabulated per grid point.
//
// EM(X, FVAL, NITER, IY, COV): COV(i, 1..NCOVT) the covariate row of pattern
// i (NPAT rows, by columns): item covariates, subject covariates, one level
// per group covariate. All patterns count as one group on the unscaled
// nodes; the item rows 1..IVB are updated. The latent density is the
// standard normal of the product weights (correlated and Ramsay-curve
// densities with covariates are refused by the model check and the EM
// driver).
//   start   FRCE when STATPRES = 1, else 0.5 everywhere, read as the
//           optimizer vector and mapped by XTOXD;
//   cycle   while the convergence value exceeds the tolerance (0.001, or
//           CONVCR when it is positive) and NITER < ITENOR:
//           E-step W(i,g) = prod_j max(PFUNCSC(j, X, y_ij, CV_i, g), 1.0E-8)
//           (missing responses, 998 and up, leave out the item), normalised
//           so that sum_g W(i,g) WT(g) = 1; then, item by item, L-BFGS-B (5
//           corrections, factr 1.0E7, pgtol 1.0E-5, no printing) on the
//           item's free regular slots, then its free item-covariate effects
//           (item category table column 2+k), then, with exactly one group
//           covariate of L levels, its free group-level effects GCEFF(m, j),
//           m = 1..L-1, minimising
//             -sum_g sum_i ln(PFUNCSC(j, X, y_ij, CV_i, g)) W(i,g) WT(g) nu_i
//           over the patterns answering item j (nu_i the frequency); bounds
//           and graded threshold increments as EM1 (em1.h). Subject-covariate
//           effects are never changed: they keep their start values. An item
//           with nothing free is left as it is;
//   check   the window lines of EM1 with F by GIRTFCN and G by GIRTGDN,
//           both with COV;
//   end     FVAL(1) = F by GIRTFCN at the returned X (the last check's
//           value under CMETHOD 2), FVAL(2) = 2F; "End of Estimation using
//           EM".
// NITER returns the number of cycles run. X needs room for NFRCE values.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void EM(std::span<double> X, std::span<double> FVAL, int32_t& NITER, std::span<const int32_t> IY,
        std::span<const double> COV);

}  // namespace pellam
