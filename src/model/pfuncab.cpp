// pfuncab.cpp: probability at a latent-trait vector and the slope matrix.
#include "model/pfuncab.h"

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "model/item_terms.h"

namespace pellam {

double PFUNCAB(int32_t row, std::span<const double> X, int32_t cat, std::span<const double> theta) {
  ItemTerms it;
  resolve_item(row, X, it);
  double copy[MAX_DIMS];
  return item_prob(it, trait_values(theta, it.D, copy), cat);
}

void GETALPHAAB(std::span<double> SLOPES, std::span<const double> X) {
  const int32_t ivb = DATDES.IVB, ngrp = GRPCOM.NGRP;
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  if (ivb < 1 || ngrp < 1 || D < 1) return;
  const std::size_t ld = std::size_t(ngrp) * std::size_t(ivb);
  for (int32_t g = 1; g <= ngrp; ++g) {
    for (int32_t j = 1; j <= ivb; ++j) {
      // Rows run through group 1's items first: with 4 items, item 1 of group 2 is row 5.
      const int32_t row = (g - 1) * ivb + j;
      int32_t t =
          j <= ItemCategoryTable::ITEMS ? ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] : 0;
      // Codes of 11 and more are handled as code 1, so an item of code 12 takes its slope slots
      // like a dichotomous one.
      if (t >= 11) t = 1;
      const bool slopes = (t == 1 || t == 2 || t == 4) && row <= PatternMatrixRecord::ROWS;
      for (int32_t d = 1; d <= D; ++d) {
        const std::size_t at = std::size_t(d - 1) * ld + std::size_t(row - 1);
        // Skip rather than stop: storage is by columns, so the next row can still fit in column 1
        // when this row's column 2 does not.
        if (at >= SLOPES.size()) continue;
        const int32_t s = M + 2 + d;
        SLOPES[at] =
            slopes && s >= 1 && s <= PatternMatrixRecord::SLOTS ? slot_value(row, s, X) : 1.0;
      }
    }
  }
}

}  // namespace pellam
