// lmcon.h: the Lagrange-multiplier test for DIF: after a multiple-group fit
// under the cross-group equality constraints, a stepwise table of the
// chi-square for releasing them, largest increment first.
//
// LMCON(X, LABELS, NPG, IY, COV): X the estimates (not changed), LABELS 32
// characters per variable, NPG the per-group counts of DIFCON (not read),
// IY and COV the pattern table and covariates of the likelihood.
//   A score (Lagrange multiplier) test of the equality constraints on the
//   slopes, at the constrained fit. The released model gives item k's first
//   slope in every later group g a parameter of its own where the fit shares
//   group 1's: number n + e (n = NFRCE, e = 1..E in item order, groups
//   within), at the shared value. Its parameters are taken as the fitted
//   ones and the differences d_e = released slope - shared slope, so the
//   fit is d = 0. The score g (of -log L) and the information C of that
//   model at the estimates are those of the pattern rows: C = sum_p f_p
//   s_p s_p' (the cross-product of the cases' scores), s_p the row's
//   score by central differences of -log L_p (pattern_scores). The fitted
//   parameters are projected out: the efficient score u = g_d - C_dt
//   C_tt^-1 g_t and its information V = C_dd - C_dt C_tt^-1 C_td, so that
//   a gradient the estimator left at its stopping point does not count.
//   The work matrix (packed, order n+E+1) holds C_tt^-1 in rows 1..n (held,
//   status 50: DPINV, tolerance 0, "HESSIAN "), V/N in the rows of the
//   differences (candidates, 20) and u/N in the gradient row n+E+1 (30), N
//   = the sum of NCASEG; STEP runs process 4 in the release direction and
//   CHIVAL writes one row per entered slope: the increment u_i^2/V_ii after
//   the slopes entered before, the cumulative chi-square the joint score
//   test u_S' V_SS^-1 u_S of the slopes entered so far (after the last one
//   that can enter, the test of all of them), its degrees of freedom their
//   number. LMCOMN's degrees-of-freedom budget (LMNVAR, LMNPAR) is 0, so
//   no row ends the table before every slope that can enter has entered.
//   A slope that the others and the fitted parameters determine
//   (the last of a group whose mean and SD are free) has no information
//   left and does not enter. No slope to release: the "NONE OF THE FREE
//   PARAMETERS" lines. An information matrix of the fitted parameters that
//   does not invert: DPINV's warning, a listing line, and no table; so too
//   a probability table that cannot be had, and more than 600 parameters
//   with the slopes released. One group: a listing line, and no table.
//   Print level 6 lists C_tt before and after inversion, the work matrix
//   after the steps and the final codes.
// LMLABL(n, INN, LABELS, LAB): INN(i) = 20 (candidate) for every parameter
//   and 30 for the gradient row n+1; every positive code of slot l = 1 ..
//   MAXCAT+FACTORS+2 of an item row is held (50), but the last slot (the
//   last slope) is a candidate (20); the later groups' means and SDs are
//   held. LAB (32 characters per parameter, blank first, labels cut to 32):
//   G<g>_<name>_C1, _B<l-2>, _A<l-MAXCAT-2>; G<g>_MEAN, G<g>_S.D. (a group
//   of 10 or more prints "*"). Writes the anchor heading.
// pattern_scores(X, IY, COV, S): S(p, i) at (i-1)*NROW + p-1 = f_p times
//   the derivative of -log L_p by X(i), i = 1..NFRCE, for every pattern row
//   p of IY (NROW = DATDES.NNN, the groups' rows in turn), by central
//   differences with the step SCORE_STEP * max(1, |X(i)|) (rounded so that
//   X(i) + step is exact). L_p is the row's likelihood as the model's
//   objective has it: over the probability table of each X without
//   covariates, else by the covariate likelihood on a table of that one
//   row. False (S all zero) when X is short or the probability table cannot
//   be had.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellam {

inline constexpr double SCORE_STEP = 1.0e-4;

// The label of the parameter in SLOT of group G's row of the item named NAME:
// G<g>_<name>_C1 (slot 1), _B<slot-2> (slots 2..MAXCAT+2), _A<slot-MAXCAT-2>
// (the slopes); a group of 10 or more prints "*" for its digit.
std::string dif_parameter_label(int32_t g, std::string_view name, int32_t slot);

void LMLABL(int32_t n, std::span<int32_t> INN, std::span<const char> LABELS, std::span<char> LAB);

bool pattern_scores(std::span<const double> X, std::span<const int32_t> IY,
                    std::span<const double> COV, std::vector<double>& S);

void LMCON(std::span<const double> X, std::span<const char> LABELS, std::span<const int32_t> NPG,
           std::span<const int32_t> IY, std::span<const double> COV);

}  // namespace pellam
