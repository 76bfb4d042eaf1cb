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
#include "estimation/convergence_probe.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/makefarray.h"
#include "likelihood/prob_arrays.h"
#include "model/item_terms.h"

namespace pellam {

namespace {

// The probability below which the end-point tests count a category as
// negligible at a grid point.
constexpr double SMALL_PROB = 0.001;

// A response of 998 or more is missing.
constexpr int32_t MISSING = 998;
// A parameter within this of a bound lies at it.
constexpr double NEAR_BOUND = 1.0e-3;
// A capped probability whose predictor z lies within this of log 1000 (its
// exp(z) within 1 % of 1000) lies at the edge of the cap.
constexpr double CAP_EDGE = 0.01;

bool row_has_free_code(int32_t r) {
  const int32_t R = std::min(regular_slots(), PatternMatrixRecord::SLOTS);
  for (int32_t s = 1; s <= R; ++s)
    if (PATTERN_MATRIX.at(r, s) >= 1 && PATTERN_MATRIX.at(r, s) <= PARVAL.NFRCE) return true;
  return false;
}

// True when group G has pattern rows (the only group always has).
bool group_has_rows(int32_t g) {
  return GRPCOM.NGRP <= 1 || GRPCOM.NPATG[std::size_t(std::clamp(g, 1, 300) - 1)] > 0;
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

// Test 3: the first item with a free parameter that, in every group whose
// row has one, has at most one category above the floor at each grid point
// of FA; 0 when there is none.
int32_t separating_item(const ProbArray& FA, int32_t NITEM) {
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  for (int32_t j = 1; j <= NITEM; ++j) {
    const int32_t K =
        int32_t(std::min<int64_t>(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], FA.cats));
    if (K < 2) continue;
    bool rows = false, steps = true;
    for (int32_t g = 1; g <= NGRP && steps; ++g) {
      const int32_t r = (g - 1) * NITEM + j;
      if (r > PatternMatrixRecord::ROWS || r > FA.rows) break;
      if (!row_has_free_code(r) || !group_has_rows(g)) continue;
      rows = true;
      for (int64_t l = 1; steps && l <= FA.points; ++l) {
        int32_t above = 0;
        for (int32_t k = 1; k <= K; ++k)
          if (FA.f(r, k, l) > SMALL_PROB) ++above;
        steps = above <= 1;
      }
    }
    if (rows && steps) return j;
  }
  return 0;
}

// Test 4's projection: G := G less its components along the normals of the
// bounds that X lies at and that hold it (the gradient of -log L points out
// of the range there). HELD receives the codes of the bounds X lies at
// whose gradient points into the range.
void project_on_bounds(std::span<const double> X, std::span<const ModelBound> bounds,
                       std::span<double> G, std::vector<int32_t>& held) {
  for (const ModelBound& b : bounds) {
    const double val = bound_value(b, X);
    const bool at_lo = val - b.lo <= NEAR_BOUND;
    const bool at_hi = std::isfinite(b.hi) && b.hi - val <= NEAR_BOUND;
    if (!at_lo && !at_hi) continue;
    // The normal: +1 at v, -1 at u.
    const double nn = b.u >= 1 ? 2.0 : 1.0;
    const double mu = (G[std::size_t(b.v - 1)] - (b.u >= 1 ? G[std::size_t(b.u - 1)] : 0.0)) / nn;
    if ((at_lo && mu > 0.0) || (at_hi && mu < 0.0)) {
      G[std::size_t(b.v - 1)] -= mu;
      if (b.u >= 1) G[std::size_t(b.u - 1)] += mu;
    } else {
      held.push_back(b.v);
      if (b.u >= 1) held.push_back(b.u);
    }
  }
}

// The description of a capped point for the notes: item and group of row R,
// and the point.
std::string capped_point(int32_t R, int64_t l) {
  const int32_t IVB = std::max(DATDES.IVB, 1);
  const int32_t j = (R - 1) % IVB + 1, g = (R - 1) / IVB + 1;
  std::string text = "THE PROBABILITY OF ITEM " + std::to_string(j);
  if (GRPCOM.NGRP > 1) text += " IN GROUP " + std::to_string(g);
  return text + " IS CAPPED AT 1 AT GRID POINT " + std::to_string(l);
}

// Holds back the likelihood's diagnosis lines while it lives.
struct QuietLikelihood {
  int32_t level = CTLCOM.print_level;
  QuietLikelihood() { CTLCOM.print_level = 0; }
  ~QuietLikelihood() { CTLCOM.print_level = level; }
  QuietLikelihood(const QuietLikelihood&) = delete;
  QuietLikelihood& operator=(const QuietLikelihood&) = delete;
};

}  // namespace

std::string reason_number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3G", v);
  return text;
}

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
                         std::span<const double> COV, bool PROBE) {
  PointCheck check;
  const auto fault = [&](PointFault kind, std::string reason) {
    check.fault = kind;
    check.reason = std::move(reason);
    check.note.clear();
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

  // 2. An observed category held at the floor everywhere; 3. an item that
  // separates the grid points.
  if (tabled) {
    MAKEFARRAY(N, x, IY, farray);
    const std::vector<int32_t> group = groups_of_patterns(NPAT);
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
            floored = !(farray.f(r, k + 1, l) > SMALL_PROB);
          if (floored)
            return fault(PointFault::floor,
                         "CATEGORY " + std::to_string(k + 1) + " OF ITEM " + std::to_string(j) +
                             " IS HELD AT THE PROBABILITY FLOOR: THE LIKELIHOOD IS FLAT THERE");
        }
      }
    if (MLRCOM.BSP == 0)
      if (const int32_t j = separating_item(farray, NITEM); j != 0)
        return fault(PointFault::flat,
                     "ITEM " + std::to_string(j) +
                         " SEPARATES THE GRID POINTS (ONE CATEGORY ABOVE THE PROBABILITY FLOOR AT "
                         "EACH): ITS SLOPE RUNS OFF WHERE THE LIKELIHOOD IS FLAT");
  }

  // 4. The gradient at X, projected on the bounds that hold X.
  if (MLRCOM.BSP != 0) return check;
  const bool fast_path = GRPCOM.NGRP == 1 && FACINF.FACTORS == 1 && FACINF.VARFORM == 0 &&
                         MLRCOM.BSP == 0 && NCOVT == 0 && MLRCOM.MLFLAG != 1;
  const QuietLikelihood quiet;
  if (tabled && !fast_path) MAKEGARRAY(N, x, IY, garray);
  double F = 0.0;
  GIRTFCNGDNALL(N, x, F, G, IY, COV, farray, garray);
  if (!std::isfinite(F)) return check;
  const std::vector<ModelBound> bounds = model_bounds(x);
  std::vector<double> Gp = G;
  std::vector<int32_t> held;
  project_on_bounds(x, bounds, Gp, held);
  // SQP keeps the lower asymptotes in [0.05, 0.95].
  std::vector<int32_t> method_held;
  if (TECOPT.NEWTON == 7)
    for (const ModelBound& b : bounds) {
      const double v = x[std::size_t(b.v - 1)];
      if (b.u == 0 && b.lo == double(0.01f) && b.hi == double(0.99f) &&
          (std::abs(v - double(0.05f)) <= NEAR_BOUND || std::abs(v - double(0.95f)) <= NEAR_BOUND))
        method_held.push_back(b.v);
    }
  const double cases = table_cases(IY, NPAT, NITEM);
  int32_t worst = 0;
  for (int32_t i = 1; i <= N; ++i) {
    const double g = std::abs(Gp[std::size_t(i - 1)]);
    if (!(g <= GMAX)) {
      GMAX = g;
      worst = i;
    }
  }
  const double tol = GRADIENT_TOLERANCE * std::sqrt(std::max(cases, 1.0));
  const double F_tolerance = 0.5 * PROBE_TOLERANCE;
  const auto value = [&](std::span<const double> at) {
    double f = 0.0;
    if (tabled && !fast_path) MAKEFARRAY(N, at, IY, farray);
    GIRTFCNALL(N, at, f, IY, COV, farray);
    return f;
  };
  bool kink = false;  // a large entry that no nearby point improves on
  PointFault kink_kind = PointFault::none;
  std::string kink_reason;
  if (worst != 0 && GMAX > tol) {
    const std::string g = reason_number(Gp[std::size_t(worst - 1)]);
    const bool by_method =
        std::find(method_held.begin(), method_held.end(), worst) != method_held.end();
    const bool at_bound = by_method || std::find(held.begin(), held.end(), worst) != held.end();
    std::string reason = at_bound ? "PARAMETER " + std::to_string(worst) +
                                        " IS HELD AT A BOUND OF ITS RANGE WITH GRADIENT ENTRY " + g
                                  : "THE GRADIENT ENTRY OF PARAMETER " + std::to_string(worst) +
                                        " IS " + g + ", ABOVE THE TOLERANCE " + reason_number(tol);
    if (by_method) reason += " (SQP KEEPS LOWER ASYMPTOTES IN [0.05, 0.95])";
    const PointFault kind = at_bound ? PointFault::bound : PointFault::gradient;
    if (!PROBE) return fault(kind, reason);
    // 5. A step or bend of the likelihood, or a point below the maximum?
    if (probe_directions(x, F, Gp, bounds, value, cases, tol).gain > F_tolerance)
      return fault(kind, reason);
    kink = true;
    kink_kind = kind;
    kink_reason = reason;
    check.note = "THE GRADIENT ENTRY OF PARAMETER " + std::to_string(worst) + " IS " + g +
                 " (TOLERANCE " + reason_number(tol) +
                 "), BUT NO POINT WITHIN A GRID STEP LOWERS -2 LOG L BY " +
                 reason_number(PROBE_TOLERANCE) + ": ";
  }
  if (!PROBE) return check;

  // 6. A slope that runs off.
  if (const ProbeResult steeper = probe_steeper(x, F, value); steeper.gain > F_tolerance) {
    const int32_t j = (steeper.row - 1) % std::max(NITEM, 1) + 1;
    return fault(PointFault::slope, "THE SLOPE OF ITEM " + std::to_string(j) +
                                        " RUNS OFF: -2 LOG L FALLS BY " +
                                        reason_number(2.0 * steeper.gain) +
                                        " AS THE ITEM GROWS STEEPER AT ITS LOCATION");
  }

  // 7. Across the cap of a dichotomous probability. A large gradient entry
  // passes only at a step of the cap, where a capped probability lies at the
  // edge of the cap: the floor makes bends of -log L that no minimum can
  // sit on (there -log L is the lower of two smooth functions).
  ProbeResult cap;
  if (tabled) {
    MAKEFARRAY(N, x, IY, farray);
    cap = probe_cap(x, F, G, IY, farray, value);
    if (cap.gain > F_tolerance) {
      const int32_t IVB = std::max(NITEM, 1);
      std::string item = "ITEM " + std::to_string((cap.row - 1) % IVB + 1);
      if (GRPCOM.NGRP > 1) item += " IN GROUP " + std::to_string((cap.row - 1) / IVB + 1);
      return fault(PointFault::lower_point,
                   "A NEARBY POINT LOWERS -2 LOG L BY " + reason_number(2.0 * cap.gain) +
                       ": MOVING THE INTERCEPT OF " + item + " BY " + reason_number(cap.move) +
                       " BRINGS ITS PROBABILITY TO THE CAP AT 1");
    }
  }
  if (kink) {
    if (cap.capped_row == 0 || !(cap.capped_gap <= CAP_EDGE)) return fault(kink_kind, kink_reason);
    check.note +=
        "A STEP OF THE LIKELIHOOD, WHERE " + capped_point(cap.capped_row, cap.capped_point);
  }
  return check;
}

void settle_convergence(std::span<const double> X, std::span<const int32_t> IY,
                        std::span<const double> COV) {
  // A solver that stopped for another reason (a limit, an error) keeps it;
  // its point is not probed.
  const bool solver_failed = SOLVER_END.converged == 0 && SOLVER_END.no_descent == 0;
  const PointCheck check = maximum_check(X, IY, COV, !solver_failed);
  if (!check.reason.empty() && !solver_failed) {
    SOLVER_END.converged = 0;
    SOLVER_END.reason = check.reason;
  } else if (check.reason.empty() && SOLVER_END.converged == 0 && SOLVER_END.no_descent == 1) {
    SOLVER_END.converged = 1;
    SOLVER_END.reason.clear();
  }
  SOLVER_END.note = SOLVER_END.converged == 1 ? check.note : std::string();
}

}  // namespace pellam
