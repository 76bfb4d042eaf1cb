// em_cov.h: EM, the EM estimation of a model with item, subject and group
// covariates: the cycle of EM_M (em_m.h) over the product grid of
// NQUAD^FACTORS points (walk order, first dimension fastest), where a
// response probability (PFUNCSC, pfuncsc.h) depends on the pattern's
// covariate row: the cycle takes the patterns by covariate class (equal
// rows) and computes per class only what depends on the row (em_cov.cpp).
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
//           E-step W(i,g) = prod_j prob_guard(PFUNCSC(j, X, y_ij, CV_i, g))
//           (missing responses, 998 and up, leave out the item; the
//           probabilities those of GIRTFCN, equal to PFUNCSC up to
//           rounding), normalised
//           so that sum_g W(i,g) WT(g) = 1; then, item by item, L-BFGS-B (5
//           corrections, factr 1.0E7, pgtol 1.0E-5, no printing) on the
//           item's free regular slots, then its free item-covariate effects
//           (item category table column 2+k), then, with exactly one group
//           covariate of L levels, its free group-level effects GCEFF(m, j),
//           m = 1..L-1, minimising
//             -sum_g sum_i ln(PFUNCSC(j, X, y_ij, CV_i, g)) W(i,g) WT(g) nu_i
//           over the patterns answering item j (nu_i the frequency); bounds
//           and graded threshold increments as EM1 (em1.h). An item with
//           nothing free is left as it is. Then each free subject-covariate
//           effect, shared by every item's slopes, by a few Newton steps on
//           the same objective summed over all items;
//   check   the window lines of EM1 with F by GIRTFCN and G by GIRTGDN,
//           both with COV; under CMETHOD 2 F is taken from the E-step pass
//           at the new X that the next cycle then uses (bit for bit
//           GIRTFCN's F when all patterns form one group on the unscaled
//           nodes and each pattern's answered items are its likelihood
//           items; else GIRTFCN itself);
//   end     FVAL(1) = F by GIRTFCN at the returned X (the last check's
//           value under CMETHOD 2), FVAL(2) = 2F; "End of Estimation using
//           EM".
// NITER returns the number of cycles run. X needs room for NFRCE values.
// With EM_ACCELERATE (em_accel.h) the cycles are extrapolated as in EM1
// over all the free parameters (the covariate effects with the items'),
// the point projected onto the item M-steps' bounds, the likelihood test
// judged at the end of every two cycles.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

void EM(std::span<double> X, std::span<double> FVAL, int32_t& NITER, std::span<const int32_t> IY,
        std::span<const double> COV);

// One cycle's quantities at X as EM computes them, for tests: the E-step
// posterior W (pattern i at [i*NG .. i*NG+NG-1], the points in walk order)
// and the likelihood F of the same pass (GIRTFCN's when FUSED), item J's
// M-step objective F_ITEM, -sum_i sum_g W(i,g) WT(g) nu_i ln P_ij(g), with
// its derivatives RAW[s] by every slot s = 1 .. slots (before the graded
// threshold chain), and with a subject covariate the subject M-step's
// objective F_SUBJECT (summed over all items) and its derivative D_SUBJECT
// by the first subject effect, from the weights summed by class, item and
// category, and the same pattern by pattern (the M-step's pass where the
// classes are many) in F_SUBJECT_ROWS and D_SUBJECT_ROWS.
struct EmCovQuantities {
  std::vector<double> W;
  double F = 0.0;
  bool fused = false;
  double f_item = 0.0;
  std::vector<double> raw;
  double f_subject = 0.0, d_subject = 0.0;
  double f_subject_rows = 0.0, d_subject_rows = 0.0;
};
void em_cov_quantities(std::span<const double> X, std::span<const int32_t> IY,
                       std::span<const double> COV, int32_t J, EmCovQuantities& out);

}  // namespace pellam
