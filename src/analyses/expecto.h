// expecto.h: expected pattern frequencies and fit statistics of a fitted
// latent class model (cxem.h).
//
//   EXPECTO  E_i = N sum_c ETA(c) prod_binary (PI or 1 - PI) prod_ordinal
//            PROB(x): the expected frequency of every pattern under the
//            binary and ordinal items; a response that is no category of
//            its item (a missing code) adds no factor.
//   EXPECT   the same with the binary items alone (no caller in a run).
//   MARGIN   second- and third-order observed and expected margins of the
//            binary items, on the listing (no caller in a run).
//   LCFIT    the block "FIT STATISTICS" over the observed patterns:
//              likelihood-ratio chi-square G2 = 2 sum O_i ln(O_i / E_i)
//              (patterns with O_i > 0 and E_i > 0), accumulated in double
//              precision;
//              p = NCLASS sum_j (JITEMC(j) - 1) + NCLASS - 1, plus
//              NCLASS * NPC class means and NPC variances of continuous
//              variables;
//              degrees of freedom min(N, prod_j JITEMC(j) - 1) - p, the
//              product formed in 64 bits and no longer once it exceeds N;
//              the log-likelihood of the last EM iteration (with the
//              densities of continuous variables) and from it
//              AIC = -2 l + 2p and BIC = -2 l + ln(N) p, in double
//              precision (the listed figures agree with the listed
//              log-likelihood to the last decimal); the line "Schwarz
//              index" repeats BIC (the two names of one criterion).
//   latent_class_size  p and the degrees of freedom alone, as LCFIT
//            counts them: the analysis refuses a model with fewer degrees
//            of freedom than none before its EM.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analyses/cxem.h"

namespace pellam {

void EXPECTO(const LatentClassLayout& lay, std::span<const int32_t> IY,
             const LatentClassFit& fit, std::vector<double>& E);
void EXPECT(const LatentClassLayout& lay, std::span<const int32_t> IY, const LatentClassFit& fit,
            std::vector<double>& E);
void MARGIN(const LatentClassLayout& lay, std::span<const int32_t> IY, const LatentClassFit& fit);

struct LatentClassFitStatistics {
  double chi_square = 0.0;
  int32_t parameters = 0;
  int32_t degrees_of_freedom = 0;
  double loglik = 0.0;
  double aic = 0.0, bic = 0.0, schwarz = 0.0;
};
struct LatentClassSize {
  int32_t parameters = 0;
  int32_t degrees_of_freedom = 0;
};
LatentClassSize latent_class_size(const LatentClassLayout& lay, std::span<const int32_t> JITEMC);
// OBSERVED and EXPECTED as COUNTWO1 copies them; JITEMC the category counts
// of the IVB items. Writes the eight listing lines.
LatentClassFitStatistics LCFIT(const LatentClassLayout& lay, const LatentClassFit& fit,
                               std::span<const int32_t> JITEMC, std::span<const double> OBSERVED,
                               std::span<const double> EXPECTED);

}  // namespace pellam
