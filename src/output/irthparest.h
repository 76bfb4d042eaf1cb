// irthparest.h: the Parameter Estimation tab of the outcome report, and the
// model-fit values that both HTML reports show.
//
// IRTHPAREST writes, on UNIT (open; neither opened nor closed here), with
// indentation 8 for titles, table tags and "<br/>", 10 for captions and row
// tags, 12 for cells:
//   1. the model-fit table (-2LOG, AIC, BIC, CAIC as F16.3 texts) and the
//      title "PARAMETER ESTIMATES:";
//   2. per group: the intercept-form table (caption with the group number
//      and the common model's formula; gamma column when a row of group 1
//      has a guessing code; MAXCAT-1 B columns, FACTORS slope columns and
//      the S columns of nominal or rating-scale items, then one column per
//      item covariate headed by its label, as the listing's table has),
//      each item row followed by its standard-error row when ROTATION is 0
//      and ARBADF 1; a cell where the listing has no figure shows "-" (a
//      threshold beyond the item's categories, a slot fixed at 0 that is no
//      threshold, an effect not estimated, the error of a fixed parameter);
//      for one dimension and a common dichotomous, partial-credit or graded
//      model also the slope-difficulty table; with several traits the
//      FACTOR VARIANCE/COVARIANCE table (the lower triangle of the latent
//      variances and correlations, "-" for one not in the model, each row
//      followed by the standard errors of its free entries, as the listing
//      has it); then the group's latent
//      mean and SD (GETMEANSD), or for a multilevel model the MULTILEVEL table of
//      the level-1 and level-2 coefficients and the level-2 covariance of
//      its MLNRAND random coefficients ("-" for a slot that is not
//      estimated);
//   3. after the groups, the effects they share: the SUBJECT COVARIATES
//      table (each subject covariate's label and effect, with its s.e. row)
//      and the DIF FOCAL GROUP table of the first group covariate (every
//      item's DIF_Bk effects, with their s.e. row), as the listing's
//      covariate sections.
// Cells hold the left-adjusted texts of HGETPAREST and HGETPARSE (the
// rating-scale location keeps its leading blanks); numbers are written as
// F8.3, too wide values as asterisks, non-finite ones as the formatted write
// gives them. Item labels are escaped. Records are only read.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// -2 log L = 2F and the information criteria over NFRCE free parameters
// and NTOTAL cases: AIC = 2F + 2 NFRCE, BIC = 2F + ln(NTOTAL) NFRCE,
// CAIC = BIC + NFRCE (added left to right as written).
struct ModelFit {
  double minus2log, AIC, BIC, CAIC;
};
ModelFit model_fit(double f);

void IRTHPAREST(int unit, std::span<const double> x, double f, std::span<const double> se,
                std::span<const int32_t> itemvar, std::span<const char> labels);

}  // namespace pellam
