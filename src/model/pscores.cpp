// pscores.cpp: summed scores of the response patterns.
#include "model/pscores.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/readiy.h"
#include "model/item_terms.h"
#include "model/pfuncab.h"
#include "model/pfuncsc.h"

namespace pellam {

// Turns a table of response patterns into two scores per pattern: the sum of the answered
// categories and the sum the model expects at the pattern's trait estimate. PSCORES sizes its
// buffers from the shared option blocks, has READIY fill them and passes the table on without
// covariates. summed_scores then walks the patterns in group order, because the group picks the
// item rows. pattern_covariate_rows turns the column-wise real values into the row-wise covariates
// that summed_scores accepts.
void PSCORES(std::span<const double> X, std::span<const double> THETA, std::span<double> OSCORE,
             std::span<double> ESCORE) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::max(DATDES.IVB, 0);
  // READIY also reads the real values of every pattern; their room is given,
  // though the scores take none of them.
  const int32_t NC = MLRCOM.MLFLAG > 0 ? MLRCOM.MLNCOV : NCOVT;
  const int32_t NR = std::max(TECOPT.NCONT, 0) + std::max(NC, 0);
  // One column per item and a last one for the frequency.
  std::vector<int32_t> IY(std::size_t(NPAT) * std::size_t(IVB + 1));
  std::vector<double> DY(std::size_t(NPAT) * std::size_t(std::max(NR, 0)));
  READIY(IY, DY);
  summed_scores(IY, NPAT, X, THETA, OSCORE, ESCORE);
}

void summed_scores(std::span<const int32_t> IY, int32_t NPAT, std::span<const double> X,
                   std::span<const double> THETA, std::span<double> OSCORE,
                   std::span<double> ESCORE, std::span<const double> COV, std::size_t NCOV) {
  const int32_t ivb = std::clamp(DATDES.IVB, int32_t(0), ItemCategoryTable::ITEMS);
  const int32_t D = std::clamp(FACINF.FACTORS, int32_t(0), MAX_DIMS);
  const int32_t ngrp = std::clamp(GRPCOM.NGRP, int32_t(1), int32_t(GRPCOM.NPATG.size()));
  const std::size_t n = std::size_t(std::max(NPAT, 0));
  // last only limits how many patterns are scored; n stays the stride between columns, so short
  // outputs do not shift the lookups.
  const std::size_t last = std::min({n, OSCORE.size(), ESCORE.size()});
  const std::size_t columns = IY.size() / std::max<std::size_t>(n, 1);
  if (last == 0 || columns < std::size_t(ivb)) return;

  double theta[MAX_DIMS], at[MAX_DIMS];
  ItemTerms it;
  int32_t g = 1;
  std::size_t upto = std::size_t(std::max(GRPCOM.NPATG[0], 0));  // patterns of groups 1 .. g
  for (std::size_t p = 1; p <= last; ++p) {
    // A loop, not a single step, so that empty groups are passed over: with sizes 4, 0 and 5,
    // pattern 5 goes straight to group 3. Patterns beyond the summed sizes stay in the last group.
    while (p > upto && g < ngrp) {
      ++g;
      upto += std::size_t(std::max(GRPCOM.NPATG[std::size_t(g - 1)], 0));
    }
    for (int32_t d = 0; d < D; ++d) {
      const std::size_t at = std::size_t(d) * n + (p - 1);
      theta[d] = at < THETA.size() ? THETA[at] : std::numeric_limits<double>::quiet_NaN();
    }
    const std::span<const double> th(theta, std::size_t(D));
    // The pattern's covariate row, where the model has covariates.
    const std::span<const double> cov = NCOV > 0 && p * NCOV <= COV.size()
                                            ? COV.subspan((p - 1) * NCOV, NCOV)
                                            : std::span<const double>{};
    double o = 0.0, e = 0.0;
    for (int32_t j = 1; j <= ivb; ++j) {
      const int32_t row = (g - 1) * ivb + j;
      const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
      const int32_t r = IY[std::size_t(j - 1) * n + (p - 1)];
      if (r < 998) o += double(r);  // a missing response is no score
      if (cov.empty()) {
        for (int32_t k = 1; k <= K - 1; ++k) e += double(k) * PFUNCAB(row, X, k, th);
        continue;
      }
      resolve_item(row, X, it);
      // The terms are taken for the item just resolved, and its factor f rescales the traits, so
      // the scaled point is rebuilt for each item.
      const double f = pattern_covariate_terms(row, X, cov, it);
      for (int32_t d = 0; d < D; ++d) at[d] = f * theta[d];
      for (int32_t k = 1; k <= K - 1; ++k) e += double(k) * prob_guard(item_prob(it, at, k));
    }
    OSCORE[p - 1] = o;
    ESCORE[p - 1] = e;
  }
}

std::vector<double> pattern_covariate_rows(std::span<const double> DY, int32_t NPAT) {
  std::vector<double> rows;
  if (MLRCOM.MLFLAG != 0 || NCOVT < 1 || NPAT < 1) return rows;
  const std::size_t n = std::size_t(NPAT), nc = std::size_t(NCOVT);
  // With 2 patterns, 1 continuous value and 2 covariates, skip is 2 and the rows come out as
  // DY[2], DY[4], DY[3], DY[5].
  const std::size_t skip = std::size_t(std::max(TECOPT.NCONT, 0)) * n;
  if (DY.size() < skip + nc * n) return rows;
  rows.resize(n * nc);
  for (std::size_t q = 0; q < n; ++q)
    for (std::size_t c = 0; c < nc; ++c) rows[q * nc + c] = DY[skip + c * n + q];
  return rows;
}

}  // namespace pellam
