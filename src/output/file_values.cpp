// file_values.cpp: the item values of the parameter and plot files (see
// file_values.h).
#include "output/file_values.h"

#include <algorithm>
#include <cmath>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "output/estimate_tables.h"

namespace pellam {

namespace {

// Turns one group's estimates into the numbers the parameter and plot files write, item by item.
// The estimates are laid out in the listing's tables, a copy of these is put into difficulty form,
// and each item then takes its places and logit thresholds from whichever form suits its type.
// Numbers read from the tables pass through one filter first, so a value that is not finite or
// lies beyond 1.0E30 in size becomes MISSING before any arithmetic uses it.
bool has_value(double v) { return std::isfinite(v) && v <= 1.0E30 && v >= -1.0E30; }
double kept(double v) { return has_value(v) ? v : MISSING; }

}  // namespace

// A single slope keeps its sign, so {-2} gives -2, while several give a length, so {3, 4} gives 5.
double slope_divisor(std::span<const double> A) {
  if (A.empty()) return 0.0;
  if (A.size() == 1) return has_value(A[0]) ? A[0] : 0.0;
  double ss = 0.0;
  for (const double a : A)
    if (has_value(a)) ss += a * a;
  return std::sqrt(ss);
}

int32_t items_differing_by_group(int32_t IVB) {
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  const auto code = [](int32_t row, int32_t slot) {
    return row >= 1 && row <= PatternMatrixRecord::ROWS ? PATTERN_MATRIX.at(row, slot) : 0;
  };
  int32_t n = 0;
  for (int32_t j = 1; j <= IVB; ++j) {
    bool differs = false;
    // Item j of group g sits in row (g - 1) * IVB + j: with 10 items, item 3 of group 2 is row 13,
    // compared with row 3.
    for (int32_t g = 2; g <= NGRP && !differs; ++g)
      for (int32_t s = 1; s <= PatternMatrixRecord::SLOTS && !differs; ++s)
        differs = code((g - 1) * IVB + j, s) != code(j, s);
    if (differs) ++n;
  }
  return n;
}

FileItems file_item_values(int32_t G, std::span<const double> X) {
  FileItems F;
  F.IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  F.M = std::max(RUNOPT.MAXCAT, 1);
  F.D = std::max(FACINF.FACTORS, 0);
  const int32_t M = F.M, D = F.D;
  EstimateTables T(F.IVB, M, D);
  build_item_tables(T, G, X, {});
  F.guessing = T.guessing;
  // The listing's difficulty form of dichotomous and graded items.
  EstimateTables Tb = T;
  difficulty_form(Tb);
  for (int32_t j = 1; j <= F.IVB; ++j) {
    FileItem it;
    it.type = display_type(ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]);
    it.K = std::clamp(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], 1, M);
    if (it.type >= 1 && it.type <= 4) it.K = 2;
    it.c = kept(T.c(j));
    for (int32_t d = 1; d <= D; ++d) it.a.push_back(kept(T.a(j, d)));
    const double divisor = slope_divisor(it.a);
    it.location = MISSING;
    for (int32_t k = 1; k <= M - 1; ++k) {
      const bool in = k <= it.K - 1;
      const double B = in ? kept(T.b(j, k)) : MISSING;
      double place = MISSING, logit = MISSING, s = MISSING;
      if (in) {
        switch (it.type) {
          case 5: {  // partial credit: the intersections
            const double lo = k == 1 ? 0.0 : kept(T.b(j, k - 1));
            // With divisor 2, B_1 = 1 and B_2 = 4 give 0.5 and 1.5; a zero divisor gives an
            // infinity or NaN, which becomes MISSING.
            if (has_value(B) && has_value(lo)) place = kept((B - lo) / divisor);
            logit = place;
            break;
          }
          case 6:
            place = logit = B;
            break;
          case 8:
            place = logit = B;
            // Slots 1..M-1 hold the intercepts, so the category slopes start at slot M.
            s = kept(T.b(j, M + k - 1));
            break;
          default:
            place = kept(Tb.b(j, k));
            logit = has_value(B) ? -B : MISSING;
            break;
        }
      }
      it.B.push_back(B);
      it.place.push_back(place);
      it.logit.push_back(logit);
      it.s.push_back(s);
    }
    if (it.type == 6) {
      it.location = kept(T.b(j, M));
      F.rating = true;
    }
    if (it.type == 8) F.nominal = true;
    F.items.push_back(std::move(it));
  }
  return F;
}

}  // namespace pellam
