// difitem.h: the item DIF table of a multiple-group model: each item's
// location per group with its standard error, the locations adjusted to the
// reference group's latent scale, their difference (DIF) and that
// difference over its standard error (SIB).
//
// DIFITEM(X, LOC, ADJ, HP, WORK, VAR, LABELS, LABIDX, IY, COV):
//   X       the estimates (NFRCE), not changed
//   LOC     out: location of item k in group g, at (k-1)*NGRP + g - 1
//   ADJ     out: adjusted location, same layout
//   HP      out: the second-derivative matrix packed by rows (lower
//           triangle, NFRCE(NFRCE+1)/2), then its inverse
//   WORK    NFRCE doubles for the inversion
//   VAR     out: squared standard error of the location, layout of LOC
//   LABELS  32 characters per variable; LABIDX(k) item k's variable
//   IY, COV the pattern table and covariate values of the likelihood
// The matrix is GIRTNUMHESSIAN of the multiple-group likelihood (every
// group's item rows, the later groups' SDs), inverted by DPINV (tolerance
// 0, iteration 0, "HESSIAN "). Item k's rows r = (g-1)*IVB + k:
//   LOC = mean over the free intercept slots s = 2..MAXCAT+2 of X(code)/a,
//         a the first slope (slot MAXCAT+3) by the PATTERN MATRIX rule
//         (estimate, 0 for code 0, 1 for -1, the fixed value below); the
//         guessing slot 1 is no intercept and stays out. It is on the
//         group's own trait scale, whose mean the fit holds at 0.
//   ADJ = LOC for group 1; for a later group g, A LOC + K, its link to
//         group 1's scale theta_1 = A theta_g + K over the link items (those
//         with a location in both groups): A = the sum of their slopes in g
//         over that in group 1 (1 when the fit shares the slopes), K = the
//         mean of their group 1 locations less A times the mean of their
//         group g locations. The link items are the DIF section's anchors
//         (DIFANC) when it names any, else every item but item k itself.
//   DIF = |ADJ(g) - ADJ(1)|
//   VAR and the variance of ADJ(g) - ADJ(1) by the delta method: the
//         derivatives of the figures by X (central differences, step 1e-6
//         times max(1, |x|)) about the inverse; SIB = DIF / its standard
//         error, so SIB^2 is a Wald chi-square on one degree of freedom.
// One table "ITEM DIF ANALYSIS" per group g >= 2 against group 1, then a
// line naming the link: the group's mean and SD on group 1's scale (A mean
// + K, A SD) by the anchors, or that each row is linked on the other items
// (or that no anchor has a location: no link). Values that are undefined
// (a slope of 0, no free intercept, no link item, a non-finite value) print
// as dashes; when the inversion fails (DPINV's warning) the standard errors
// and SIB print as dashes, never values of a partly inverted matrix. One
// group: a listing line and no table. Print level 6 adds the packed matrix
// before and after the inversion.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DIFITEM(std::span<const double> X, std::span<double> LOC, std::span<double> ADJ,
             std::span<double> HP, std::span<double> WORK, std::span<double> VAR,
             std::span<const char> LABELS, std::span<const int32_t> LABIDX,
             std::span<const int32_t> IY, std::span<const double> COV);

}  // namespace pellam
