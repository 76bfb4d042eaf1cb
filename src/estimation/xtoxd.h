// xtoxd.h: XTOXD, the map from the optimizer vector X to the model
// parameter vector XD (both indexed by free-parameter number, NFRCE long).
//
// XD = X except for:
//   graded thresholds: for each graded item j (JPTYPE 4), slot s = 4 ..
//     MAXCAT+2 ascending, group g = 1..NGRP, with u the code of slot s in
//     row (g-1)*IVB + j: when u >= 1, XD(u) = p + X(u), p the model value of
//     slot s-1 (XD of its code when free, already final; else 0, 1 or FXCE);
//     the solver thus works on the first threshold and the increments;
//   latent correlations (VARFORM != 0 and NGRP = 1), D = FACTORS: with L the
//     unit lower-triangular matrix L(i,k) = X(RPATMX(i(i-1)/2+k)) (codes
//     below 1 count as 0 and are not written), XD receives the correlations
//     of L L', (L L')(i,k)/sqrt((L L')(i,i) (L L')(k,k)); diagonal codes keep
//     their copied values; outside multilevel models each correlation is
//     then multiplied by sqrt(V_i V_k), V the model values of the diagonal
//     codes (the variances; 1 unless VARIANCES frees or fixes them), so that
//     the entry is a covariance bounded by the variances, |cov| <
//     sqrt(V_i V_k), not by 1 (with unit variances nothing changes);
//   multilevel (MLFLAG >= 1): the correlations over the MLSIZE1 level-1
//     coefficients, unscaled.
// Work of FACTORS doubles on the stack (at most 30 dimensions).
#pragma once

#include <span>

namespace pellam {

void XTOXD(std::span<const double> X, std::span<double> XD);

}  // namespace pellam
