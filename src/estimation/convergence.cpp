// convergence.cpp: the verdict on the end point of an MML estimation (see
// convergence.h).
#include "estimation/convergence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "likelihood/girtgdn.h"
#include "likelihood/makefarray.h"
#include "likelihood/prob_arrays.h"
#include "model/item_terms.h"

namespace pellam {

namespace {

// A response of 998 or more is missing.
constexpr int32_t MISSING = 998;

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3G", v);
  return text;
}

// The group of each pattern row, from the pattern counts of the groups (rows
// past the counts in the last group).
std::vector<int32_t> pattern_groups(int32_t NPAT) {
  std::vector<int32_t> group(std::size_t(std::max(NPAT, 0)), 1);
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300);
  if (NGRP == 1) return group;
  int32_t p = 0;
  for (int32_t g = 1; g <= NGRP && p < NPAT; ++g)
    for (int32_t n = 0; n < GRPCOM.NPATG[std::size_t(g - 1)] && p < NPAT; ++n)
      group[std::size_t(p++)] = g;
  for (; p < NPAT; ++p) group[std::size_t(p)] = NGRP;
  return group;
}

bool row_has_free_code(int32_t r) {
  const int32_t R = std::min(regular_slots(), PatternMatrixRecord::SLOTS);
  for (int32_t s = 1; s <= R; ++s)
    if (PATTERN_MATRIX.at(r, s) >= 1 && PATTERN_MATRIX.at(r, s) <= PARVAL.NFRCE) return true;
  return false;
}

// Test 1: the first item whose responses (over all groups) fall in one
// category, with a free parameter; 0 when there is none.
int32_t one_category_item(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM) {
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  for (int32_t j = 1; j <= NITEM; ++j) {
    bool free = false;
    for (int32_t g = 1; g <= NGRP && !free; ++g) {
      const int32_t r = (g - 1) * NITEM + j;
      free = r <= PatternMatrixRecord::ROWS && row_has_free_code(r);
    }
    if (!free) continue;
    if (answered_in_one_category(IY, NPAT, NITEM, j)) return j;
  }
  return 0;
}

// The bounds that the direct methods keep: a lower asymptote (slot 1) in
// [0.01, 0.99] (SQP: [0.05, 0.95]), a graded threshold at least 0.01 above
// the one before it, a group standard deviation at least 0.01. True when
// free code u is held at one of them, within 0.001.
bool at_bound(std::span<const double> X, int32_t u) {
  const double v = X[std::size_t(u - 1)];
  constexpr double near = 1.0e-3;
  const auto close = [&](double b) { return std::abs(v - b) <= near; };
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1), IVB = DATDES.IVB;
  for (int32_t g = 1; g <= std::min(NGRP, 300); ++g)
    if (GRPCOM.SDCD[std::size_t(g - 1)] == u && v <= 0.01 + near) return true;
  const int32_t top = std::min(RUNOPT.MAXCAT + 2, PatternMatrixRecord::SLOTS);
  for (int32_t g = 1; g <= NGRP; ++g)
    for (int32_t j = 1; j <= std::min(IVB, ItemCategoryTable::ITEMS); ++j) {
      const int32_t r = (g - 1) * IVB + j;
      if (r > PatternMatrixRecord::ROWS) return false;
      if (PATTERN_MATRIX.at(r, 1) == u &&
          (close(0.01) || close(0.99) || close(0.05) || close(0.95)))
        return true;
      if (ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] != 4) continue;
      for (int32_t s = 4; s <= top; ++s) {
        const int32_t v2 = PATTERN_MATRIX.at(r, s), v1 = PATTERN_MATRIX.at(r, s - 1);
        if (v2 != u && v1 != u) continue;
        if (v1 == 0 || v2 == 0) continue;
        if (std::abs(code_value(v2, X) - code_value(v1, X)) <= 0.01 + near) return true;
      }
    }
  return false;
}

}  // namespace

double table_cases(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM) {
  const std::size_t rows = std::size_t(std::max(NPAT, 0));
  const std::size_t freq = std::size_t(std::max(NITEM, 0)) * rows;
  double cases = 0.0;
  for (std::size_t p = 0; p < rows && freq + p < IY.size(); ++p) cases += std::max(IY[freq + p], 0);
  return cases;
}

bool answered_in_one_category(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM,
                              int32_t J) {
  int32_t first = -1;
  for (int32_t p = 0; p < NPAT; ++p) {
    const int32_t y = IY[std::size_t(J - 1) * std::size_t(NPAT) + std::size_t(p)];
    const int32_t f = IY[std::size_t(NITEM) * std::size_t(NPAT) + std::size_t(p)];
    if (y >= MISSING || y < 0 || f <= 0) continue;
    if (first < 0) first = y;
    if (y != first) return false;
  }
  return first >= 0;
}

PointCheck maximum_check(std::span<const double> X, std::span<const int32_t> IY,
                         std::span<const double> COV) {
  PointCheck check;
  const auto fault = [&](PointFault kind, std::string reason) {
    check.fault = kind;
    check.reason = std::move(reason);
    return check;
  };
  double& GMAX = check.gmax;
  const int32_t NPAT = DATDES.NNN, NITEM = DATDES.IVB, N = PARVAL.NFRCE;
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  if (NPAT < 1 || NITEM < 1 || N < 1 ||
      IY.size() < std::size_t(NPAT) * (std::size_t(NITEM) + 1) || X.size() < std::size_t(N))
    return check;

  // 1. An item without a second category.
  if (const int32_t j = one_category_item(IY, NPAT, NITEM); j != 0)
    return fault(PointFault::one_category,
                 "ITEM " + std::to_string(j) +
                     " IS ANSWERED IN ONE CATEGORY ONLY: ITS LIKELIHOOD HAS NO MAXIMUM");

  const bool tabled = NCOVT == 0 && MLRCOM.MLFLAG == 0;
  const int64_t NG = grid_points(RUNOPT.NQUAD, FACINF.FACTORS);
  const int64_t NR = int64_t(NITEM) * NGRP;
  if (NG < 1) return check;
  ProbArray farray, garray;
  if (!size_prob_array(farray, 0, NR, 0, RUNOPT.MAXCAT, tabled ? NG : 1) ||
      !size_prob_array(garray, 1, NR, regular_slots(), RUNOPT.MAXCAT, tabled ? NG : 1))
    return check;
  std::vector<double> x(X.begin(), X.begin() + N), G(std::size_t(N), 0.0);

  // 2. An observed category held at the floor everywhere.
  if (tabled) {
    MAKEFARRAY(N, x, IY, farray);
    const std::vector<int32_t> group = pattern_groups(NPAT);
    std::vector<char> seen;
    for (int32_t g = 1; g <= NGRP; ++g)
      for (int32_t j = 1; j <= NITEM; ++j) {
        const int32_t r = (g - 1) * NITEM + j;
        if (r > PatternMatrixRecord::ROWS || !row_has_free_code(r)) continue;
        seen.assign(std::size_t(farray.cats), 0);
        for (int32_t p = 0; p < NPAT; ++p) {
          const int32_t y = IY[std::size_t(j - 1) * std::size_t(NPAT) + std::size_t(p)];
          const int32_t f = IY[std::size_t(NITEM) * std::size_t(NPAT) + std::size_t(p)];
          if (group[std::size_t(p)] == g && f > 0 && y >= 0 && y < farray.cats) seen[std::size_t(y)] = 1;
        }
        for (int32_t k = 0; k < farray.cats; ++k) {
          if (!seen[std::size_t(k)]) continue;
          bool floored = true;
          for (int64_t l = 1; floored && l <= farray.points; ++l)
            floored = !(farray.f(r, k + 1, l) > PROB_FLOOR);
          if (floored)
            return fault(PointFault::floor,
                         "CATEGORY " + std::to_string(k + 1) + " OF ITEM " + std::to_string(j) +
                             " IS HELD AT THE PROBABILITY FLOOR: THE LIKELIHOOD IS FLAT THERE");
        }
      }
  }

  // 3. The gradient at X. The likelihood's own diagnosis lines are not the
  // estimation's: held back.
  if (MLRCOM.BSP != 0) return check;
  const bool fast_path = GRPCOM.NGRP == 1 && FACINF.FACTORS == 1 && FACINF.VARFORM == 0 &&
                         MLRCOM.BSP == 0 && NCOVT == 0 && MLRCOM.MLFLAG != 1;
  if (tabled && !fast_path) MAKEGARRAY(N, x, IY, garray);
  const int32_t level = CTLCOM.print_level;
  CTLCOM.print_level = 0;
  double F = 0.0;
  GIRTFCNGDNALL(N, x, F, G, IY, COV, farray, garray);
  CTLCOM.print_level = level;
  if (!std::isfinite(F)) return check;
  const double cases = table_cases(IY, NPAT, NITEM);
  int32_t worst = 0;
  for (int32_t i = 1; i <= N; ++i) {
    const double g = std::abs(G[std::size_t(i - 1)]);
    if (!(g <= GMAX)) {
      GMAX = g;
      worst = i;
    }
  }
  const double tol = GRADIENT_TOLERANCE * std::sqrt(std::max(cases, 1.0));
  if (worst == 0 || GMAX <= tol) return check;
  const std::string g = number(G[std::size_t(worst - 1)]);
  if (at_bound(X, worst))
    return fault(PointFault::gradient, "PARAMETER " + std::to_string(worst) +
                                           " IS HELD AT A BOUND OF ITS RANGE WITH GRADIENT ENTRY " + g);
  return fault(PointFault::gradient, "THE GRADIENT ENTRY OF PARAMETER " + std::to_string(worst) +
                                         " IS " + g + ", ABOVE THE TOLERANCE " + number(tol));
}

void settle_convergence(std::span<const double> X, std::span<const int32_t> IY,
                        std::span<const double> COV) {
  const std::string failed = maximum_check(X, IY, COV).reason;
  // A solver that stopped for another reason (a limit, an error) keeps it.
  const bool solver_failed = SOLVER_END.converged == 0 && SOLVER_END.no_descent == 0;
  if (!failed.empty() && !solver_failed) {
    SOLVER_END.converged = 0;
    SOLVER_END.reason = failed;
  } else if (failed.empty() && SOLVER_END.converged == 0 && SOLVER_END.no_descent == 1) {
    SOLVER_END.converged = 1;
    SOLVER_END.reason.clear();
  }
}

}  // namespace pellam
