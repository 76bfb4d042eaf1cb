// irthitemfit.h: the Item Fit tab of the outcome report.
//
// IRTHITEMFIT writes on UNIT (open; neither opened nor closed here). Without
// a person scorer in the run (scoring method 0, or 4, for which the driver
// runs none) the tab is the one line "<p class="irttitle"> Results are not
// available. </p>". With ML (1), EAP (2) or MAP (3) scoring:
//   - the latent-trait section: per group, one row per distinct response
//     pattern of the group (NPATG, group by group): the responses as READIY
//     gives them (I5; 998 and above missing), the trait estimates and their
//     standard errors from THETA and THSE (NPAT rows by columns, F5.2; an
//     estimate at an end of the scoring range, DEGREES' BOUND, after the
//     listing's mark: "&lt;-4.00", "&gt;4.00"), the observed and expected
//     summed scores (summed_scores, F5.2; with item, subject or group
//     covariates each pattern's expected score under its own curves, as
//     the listing's EXP. SCORES);
//   - the item-fit section: per group, one row per item: number (I3),
//     label, and Yen's Q1, Bock, McKinley-Mills, S-X2 and S-G2 (F10.2) from
//     the five blocks (NGRP x IVB, group index fastest). With DEGREES the
//     row is that of the listing's ITEM FITS table: the item's DFS before
//     the interval fits, the summed-score DF before S-X2 and each summed-
//     score statistic followed by its p value (F10.3; a dash where DF is
//     below 1 or the value is not a number, with the listing's line under
//     the table). A statistic that is not a finite number is a dash, with
//     the listing's line under the table. A number too wide for its Fw.2
//     cell is written with the width it needs.
// The pattern table is read once from the pattern scratch file (unit 15)
// with READIY, room for its covariate values included; a damaged file stops
// the run as READIY does. Labels are escaped: cut at their last non-blank,
// their leading blanks kept in the latent-trait heading and dropped in the
// item-fit table. X, F and SE are those of the report (F and SE unread).
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// The degrees of freedom and p values of the listing's ITEM FITS table:
// DFS (ten less the item's free parameters), DF, PX (S-X2) and PG (S-G2)
// per group and item (NGRP x IVB, group index fastest).
// BOUND (NPAT x FACTORS by columns, when given) marks the trait estimates
// at an end of the scoring range as the listing's person table does: +1
// shown after ">", -1 after "<".
struct ItemFitDegrees {
  std::span<const int32_t> DFS;
  std::span<const int32_t> DF;
  std::span<const double> PX;
  std::span<const double> PG;
  std::span<const int32_t> BOUND = {};
};

void IRTHITEMFIT(int unit, std::span<const double> x, double f, std::span<const double> se,
                 std::span<const int32_t> itemvar, std::span<const char> labels,
                 std::span<const double> THETA, std::span<const double> THSE,
                 std::span<const double> Q1, std::span<const double> BOCK,
                 std::span<const double> MILLS, std::span<const double> SX2,
                 std::span<const double> SG2, const ItemFitDegrees* DEGREES = nullptr);

// The tab over a pattern table in memory: IY with NPAT rows by columns (IVB
// responses, then the frequency); what IRTHITEMFIT writes once it has read
// the table. COV: the patterns' covariate rows (pattern_covariate_rows,
// pscores.h), pattern after pattern, empty without covariates: each
// pattern's expected score is taken under the item curves of its row.
void item_fit_tab(int unit, std::span<const int32_t> IY, int32_t NPAT, std::span<const double> x,
                  std::span<const int32_t> itemvar, std::span<const char> labels,
                  std::span<const double> THETA, std::span<const double> THSE,
                  std::span<const double> Q1, std::span<const double> BOCK,
                  std::span<const double> MILLS, std::span<const double> SX2,
                  std::span<const double> SG2, const ItemFitDegrees* DEGREES = nullptr,
                  std::span<const double> COV = {});

}  // namespace pellam
