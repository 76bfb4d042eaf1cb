// anova.h: the sums of squares, mean squares, F and p of the balanced one-way
// and two-way analyses of variance, from the group or cell data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tabulon {

// One row per effect, then the error row (its F and p not defined). A mean
// square is SS / df, not defined without degrees of freedom; F is the
// effect's mean square over the error's, not defined when the error's is 0
// or not defined; p its upper F tail. The sums of squares are formed of the
// values scaled by a power of two, so F and p are defined for values near
// 1e308 or 1e-308 whose sums of squares lie beyond the double range (those
// sums and mean squares then not defined). Not defined is NaN (figures.h).
struct AnovaRows {
  std::vector<double> ss, ms, F, p;
  std::vector<int32_t> df;
};

// k groups of m values, group j at j*m .. j*m + m - 1. Rows: the factor,
// the error (the sum of the groups' sums of squared deviations).
AnovaRows oneWayAnova(std::span<const double> groups, int k, int m);

// k1 x k2 cells of r values, cell j2*k1 + j1 (the first factor's index
// running fastest) at its r places. Rows: factor 1, factor 2, interaction,
// error.
AnovaRows twoWayAnova(std::span<const double> cells, int k1, int k2, int r);

}  // namespace tabulon
