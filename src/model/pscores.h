// pscores.h: observed and expected summed scores of the response patterns.
//
// PSCORES(X, THETA, OSCORE, ESCORE): reads the response-pattern table back
// from the pattern scratch file through READIY (data/readiy.h; a damaged
// file ends the run there) and gives every pattern p = 1 .. NNN
// (DATDES.NNN) its scores, by summed_scores below. THETA holds the
// latent-trait estimates, NNN rows by FACTORS columns, stored by columns
// (leading dimension NNN). Only the item responses of the file are used.
//
// summed_scores(IY, NPAT, X, THETA, OSCORE, ESCORE, COV, NCOV): the same on
// a table in memory, IY with NPAT rows by columns (IVB responses, 0-based categories,
// 998 and above missing; then the frequency). Pattern p belongs to group g
// when NPATG(1) + ... + NPATG(g - 1) < p <= NPATG(1) + ... + NPATG(g)
// (GRPCOM; g never passes NGRP) and uses item rows (g - 1) IVB + j:
//   OSCORE(p) = sum over the answered items (response below 998) of the
//               response;
//   ESCORE(p) = sum over all items j = 1 .. IVB and categories k = 1 ..
//               K_j - 1 of k PFUNCAB(row, X, k, theta_p), the model's
//               probability at the pattern's estimate; with covariate
//               rows (COV, NCOV values per pattern, pattern after pattern)
//               the item row with the pattern's covariate terms
//               (pattern_covariate_terms, pfuncsc.h).
// Patterns beyond the room of OSCORE or ESCORE are not scored; trait values
// beyond THETA's end are not numbers.
//
// pattern_covariate_rows(DY, NPAT): the covariate rows that summed_scores
// and the scorers take (COV above), pattern after pattern, from the real
// values READIY gives with the pattern table (DY: by columns, NPAT rows,
// first the NCONT continuous values, then the NCOVT covariate values of a
// single-level model); empty for a model without item, subject or group
// covariates, for a multilevel model (whose covariates enter the trait's
// prior, not the items) and for a DY too short to hold them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

void PSCORES(std::span<const double> X, std::span<const double> THETA, std::span<double> OSCORE,
             std::span<double> ESCORE);
void summed_scores(std::span<const int32_t> IY, int32_t NPAT, std::span<const double> X,
                   std::span<const double> THETA, std::span<double> OSCORE,
                   std::span<double> ESCORE, std::span<const double> COV = {},
                   std::size_t NCOV = 0);
std::vector<double> pattern_covariate_rows(std::span<const double> DY, int32_t NPAT);

}  // namespace pellam
