// anova.h: the sums of squares, mean squares, F and p of the balanced one-way
// and two-way analyses of variance, from the group or cell data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tabulon {

// One row per effect, then the error row (its F and p 0 and 1). A mean square
// is SS / df when SS > 0 and df >= 1, else 0; F is the effect's mean square
// over the error's when both are above 0, else 0; p its upper F tail.
struct AnovaRows {
  std::vector<double> ss, ms, F, p;
  std::vector<int32_t> df;
};

// k groups of m values, group j at j*m .. j*m + m - 1; grandMean and totalSs
// are the mean and sum of squared deviations of all k*m values. Rows: the
// factor, the error.
AnovaRows oneWayAnova(std::span<const double> groups, int k, int m, double grandMean,
                      double totalSs);

// k1 x k2 cells of r values, cell j2*k1 + j1 (the first factor's index
// running fastest) at its r places. Rows: factor 1, factor 2, interaction,
// error.
AnovaRows twoWayAnova(std::span<const double> cells, int k1, int k2, int r, double grandMean,
                      double totalSs);

}  // namespace tabulon
