// getpar.cpp: classical item parameters from a parameter vector.
#include "model/getpar.h"

#include <algorithm>
#include <cstddef>

#include "core/model_records.h"
#include "core/option_blocks.h"

namespace pellam {

namespace {

// The value of a code by the code rule, reading free parameters from X.
double code_value(int32_t code, std::span<const double> X) {
  // The code indexes X directly, without the PARMAP.renumber step that the code_value of
  // item_terms.cpp applies.
  if (code > 0) return std::size_t(code) <= X.size() ? X[std::size_t(code - 1)] : 0.0;
  if (code == 0) return 0.0;
  if (code == -1) return 1.0;
  // Fixed values start at code -2: -2 gives k = 1 and FXCE[0], -5 gives k = 4 and FXCE[3].
  const std::size_t k = std::size_t(-code - 1);
  return k <= PARVAL.FXCE.size() ? PARVAL.FXCE[k - 1] : 0.0;
}

}  // namespace

void GETPAR(std::span<const double> X, std::span<double> B, std::span<double> A,
            std::span<double> G, bool& FOUND) {
  FOUND = false;
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  const int32_t n = std::clamp<int32_t>(
      DATDES.IVB, 0,
      int32_t(std::min({B.size(), A.size(), G.size(), std::size_t(ItemCategoryTable::ITEMS)})));
  for (int32_t j = 1; j <= n; ++j) {
    const std::size_t i = std::size_t(j - 1);
    const int32_t c = PATTERN_MATRIX.at(j, 1);
    G[i] = code_value(c, X);
    // Tests the code, not the value, so a fixed asymptote also counts.
    if (c != 0) FOUND = true;
    B[i] = code_value(PATTERN_MATRIX.at(j, 3), X);
    // Each pass overwrites A, so the last dimension stays: with M = 3 and D = 2, slot 6 is read,
    // then 7. With D = 0, A is left untouched.
    for (int32_t d = 1; d <= D; ++d) {
      const int32_t s = M + 2 + d;
      if (s >= 1 && s <= PatternMatrixRecord::SLOTS) A[i] = code_value(PATTERN_MATRIX.at(j, s), X);
    }
  }
}

}  // namespace pellam
