/*
 * Turns the pattern codes of each item into slopes, lists them, then scales each row in place to
 * loadings and lists those. LOAD carries both stages, so the first listing must be written before
 * the scaling. The dimensions come from global records, and a call that fails the size checks
 * returns before it writes anything.
 */
#include "factor/movfac.h"

#include <cmath>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "factor/facout.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// One line per item: number, label and the row's values, ten a line.
void list_rows(rt::Mat1<double> l, int32_t N, int32_t F, std::span<const int32_t> ITEMNO,
               std::span<const char> LABELS) {
  std::vector<int32_t> nums(std::size_t(std::max(F, 0)));
  for (int32_t k = 1; k <= F; ++k) nums[std::size_t(k - 1)] = k;
  rt::write(UNIT_LISTING, "(13X,10I8)", {std::span<const int32_t>(nums)});
  std::vector<double> row(std::size_t(std::max(F, 0)));
  // Caps the count at the row's length, since first() may not exceed it; with F = 12, ten values
  // go here and two on the next line.
  const std::size_t first = std::size_t(std::min(F, 10));
  for (int32_t i = 1; i <= N; ++i) {
    for (int32_t k = 1; k <= F; ++k) row[std::size_t(k - 1)] = l(i, k);
    const std::span<const double> r(row);
    const int32_t item = i <= int32_t(ITEMNO.size()) ? ITEMNO[std::size_t(i - 1)] : 0;
    // The label of item i is that of its own number in the item list.
    rt::write(UNIT_LISTING, "(I4,1X,A8,10F8.3)",
              {item, factor_label(LABELS, ITEMNO, i), r.first(first)});
    if (F > 10) rt::write(UNIT_LISTING, "(13X,10F8.3)", {r.subspan(10)});
  }
}

}  // namespace

void MOVFAC(std::span<const double> X, std::span<double> LOAD, std::span<const int32_t> ITEMNO,
            std::span<const char> LABELS) {
  const int32_t N = DATDES.IVB, F = FACINF.FACTORS, M = RUNOPT.MAXCAT;
  if (N < 1 || F < 1 || int64_t(LOAD.size()) < int64_t(N) * F) return;
  if (N > PatternMatrixRecord::ROWS || M + 2 + F > PatternMatrixRecord::SLOTS) return;
  rt::Mat1<double> l(LOAD, N);
  for (int32_t i = 1; i <= N; ++i)
    for (int32_t k = 1; k <= F; ++k) {
      const int32_t q = PATTERN_MATRIX.at(i, M + 2 + k);
      double a = 0.0;
      if (q >= 1) {
        if (std::size_t(q) <= X.size()) a = X[std::size_t(q - 1)];
      } else if (q == -1) {
        a = 1.0;
      } else if (q < -1) {
        // Code -3 gives e = 2, the second fixed value; widening before the negation keeps the most
        // negative code from overflowing.
        const int64_t e = -int64_t(q) - 1;  // entry of FXCE, 1-based
        if (e <= int64_t(PARVAL.FXCE.size())) a = PARVAL.FXCE[std::size_t(e - 1)];
      }
      l(i, k) = a;
    }
  rt::write(UNIT_LISTING, "(/' ITEM DISCRIMINATION PARAMETERS'/15X,'FACTOR')");
  list_rows(l, N, F, ITEMNO, LABELS);
  // The single-precision value differs slightly from 1.7, which shows around the eighth digit of a
  // loading.
  const double g = double(1.7f);
  // The row's sum must be complete before any slope is overwritten. Slopes 1.2 and 1.0 give t =
  // 0.844 and c = 2.309, so loadings 0.520 and 0.433.
  for (int32_t i = 1; i <= N; ++i) {
    double t = 0.0;
    for (int32_t k = 1; k <= F; ++k) t += (l(i, k) / g) * (l(i, k) / g);
    const double c = g * std::sqrt(1.0 + t);
    for (int32_t k = 1; k <= F; ++k) l(i, k) /= c;
  }
  rt::write(UNIT_LISTING, "(/' UNROTATED FACTOR LOADINGS'/15X,'FACTOR')");
  list_rows(l, N, F, ITEMNO, LABELS);
}

}  // namespace pellam
