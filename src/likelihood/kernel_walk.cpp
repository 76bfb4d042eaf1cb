// kernel_walk.cpp: population-parameter values, the correlation matrix and
// the walk-order grid of the kernel-driven routines (see kernel_walk.h).
#include "likelihood/kernel_walk.h"

#include <algorithm>
#include <limits>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "numerics/dpinv.h"

namespace pellam {

double population_value(std::span<const double> X, int32_t code) {
  if (code == 0) return 0.0;
  if (code == -1) return 1.0;
  if (code < -1) {
    // Code -2 reads FXCE[0] and -3 reads FXCE[1]. Widening to 64 bits before the negation keeps
    // the smallest int32_t code from overflowing.
    const std::size_t i = std::size_t(-int64_t(code) - 2);
    return i < PARVAL.FXCE.size() ? PARVAL.FXCE[i] : std::numeric_limits<double>::quiet_NaN();
  }
  return std::size_t(code) <= X.size() ? X[std::size_t(code - 1)]
                                       : std::numeric_limits<double>::quiet_NaN();
}

double random_part_scale(std::span<const double> X, int32_t d) {
  // The diagonal of packed row d lies at d(d + 1)/2 - 1, so d = 3 reads RPATMX[5]. A d below 1 or
  // past the array scales by 0.0, as code 0 does.
  if (d < 1 || std::size_t(d) * std::size_t(d + 1) / 2 > PATTERN_MATRIX.RPATMX.size()) return 0.0;
  return population_value(X, PATTERN_MATRIX.RPATMX[std::size_t(d * (d + 1) / 2 - 1)]);
}

void fill_invert_corrm(std::span<const double> X, int32_t N, bool UNIT_DIAGONAL) {
  // 13 dimensions fill the 91 of CORCOM's 100 packed entries.
  const int32_t n = std::clamp(N, int32_t(0), int32_t(13));
  Corcom& C = CORCOM;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      // Row i follows the i(i - 1)/2 entries of the rows above it: (3, 2) is at 3 + 2 - 1 = 4.
      const std::size_t k = std::size_t(i * (i - 1) / 2 + j - 1);
      C.CORRM[k] = UNIT_DIAGONAL && i == j ? 1.0 : population_value(X, PATTERN_MATRIX.RPATMX[k]);
      C.inverse[k] = C.CORRM[k];
    }
  if (n < 1) return;
  double work[13];
  int32_t IER = 0;
  DPINV(n, std::span<double>(C.inverse.data(), std::size_t(n * (n + 1) / 2)),
        std::span<double>(work, std::size_t(n)), 0.0, C.determinant, IER, 0, "CORRM");
}

void walk_index_table(int32_t Q, int32_t DIMS, int64_t POINTS, std::vector<int32_t>& IDX,
                      std::vector<int64_t>& ORDER) {
  const std::size_t D = std::size_t(std::max(DIMS, 1));
  IDX.resize(std::size_t(POINTS) * D);
  ORDER.resize(std::size_t(POINTS));
  if (POINTS < 1) return;
  std::fill(IDX.begin(), IDX.begin() + std::ptrdiff_t(D), 1);
  for (int64_t n = 0; n < POINTS; ++n) {
    int32_t* k = IDX.data() + std::size_t(n) * D;
    int64_t l = 0;
    // Horner's rule makes the last dimension the units digit: with Q = 3, indices (2, 1) give l =
    // 3 and number 4, while (1, 2) gives number 2.
    for (std::size_t d = 0; d < D; ++d) l = l * Q + (k[d] - 1);
    ORDER[std::size_t(n)] = l + 1;
    // The last point has no successor row in IDX, so the copy below would write past its end.
    if (n + 1 == POINTS) break;
    int32_t* next = k + D;
    std::copy(k, k + D, next);
    for (std::size_t d = 0; d < D; ++d) {
      // Steps like an odometer: with Q = 3, (3, 1) overflows its first index, which returns to 1
      // and carries to give (1, 2).
      if (++next[d] <= Q) break;
      next[d] = 1;
    }
  }
}

}  // namespace pellam
