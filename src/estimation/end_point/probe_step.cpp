// probe_step.cpp: the probe of items that are steps on the grid, where
// the likelihood has a maximum for about each interval between nodes that
// their location may lie in (see probes.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "estimation/end_point/probe_steps.h"
#include "estimation/end_point/probes.h"
#include "likelihood/girtfcn.h"
#include "model/item_terms.h"

namespace pellam {

namespace {

// The grid the item rows are judged on: the spacing of the nodes and the
// traits' SDs (a trait read at its own SD times the nodes has that many
// times the spacing).
struct StepGrid {
  int32_t D = 1;
  double h = 1.0;
  std::array<double, MAX_DIMS> sd{};
};

// The slope of row IT's boundaries on trait D (0-based): a_d for the
// families with slopes; for a nominal item the largest difference of two
// category slopes (category 0's is 0), on every trait alike (the item
// reads their sum). 0 for a family without a slope.
double boundary_slope(const ItemTerms& it, int32_t d) {
  if (it.family == 1 || it.family == 2 || it.family == 4) return it.a[std::size_t(d)];
  if (it.family != 5) return 0.0;
  double lo = 0.0, hi = 0.0;
  for (int32_t k = 1; k < it.K; ++k) {
    lo = std::min(lo, it.s[std::size_t(k)]);
    hi = std::max(hi, it.s[std::size_t(k)]);
  }
  return hi - lo;
}

// The trait on which row IT is steepest on the grid, and that steepness
// (its boundary slope times the trait's spacing); -1 where no trait makes
// it a step (STEP_SPAN).
std::pair<int32_t, double> step_trait(const ItemTerms& it, const StepGrid& grid) {
  int32_t best = -1;
  double span = 0.0;
  for (int32_t d = 0; d < grid.D; ++d) {
    const double s = std::abs(boundary_slope(it, d)) * grid.sd[std::size_t(d)] * grid.h;
    if (s >= STEP_SPAN && s > span) {
      span = s;
      best = d;
    }
  }
  return {best, span};
}

// The last intercept slot of row IT's family (slots 3 on).
int32_t last_intercept_slot(const ItemTerms& it) { return it.family == 1 ? 3 : it.K + 1; }

// A move of an item's intercepts that shifts its location (BOUNDARY 0) or
// its boundary BOUNDARY alone by one node on the trait: the change of each
// free code (a code once, at its first slot).
// CROSS is where the boundary crosses the trait (the others at 0), for a
// move of one boundary of a family with slopes (NaN else).
struct StepMove {
  int32_t row = 0, item = 0, boundary = 0;
  double slope = 0.0, unit = 0.0;
  double cross = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::pair<int32_t, double>> change;
};

// Where boundary B of row IT crosses trait D (the other traits at 0): its
// predictor a_d theta - b_B (a partial credit step's b_B - b_(B-1)) is 0
// there. NaN for a nominal item or a slope of 0.
double boundary_cross(const ItemTerms& it, int32_t b, int32_t d) {
  const double a = it.a[std::size_t(d)];
  if (a == 0.0 || (it.family != 1 && it.family != 2 && it.family != 4))
    return std::numeric_limits<double>::quiet_NaN();
  const double step = it.family == 2 && b > 1 ? it.b[std::size_t(b)] - it.b[std::size_t(b - 1)]
                                              : it.b[std::size_t(b)];
  return step / a;
}

// The change of intercept slot K (1-based category) of row IT when its
// location moves by DELTA on trait D: z shifts by a_d DELTA, so b_k by
// a_d DELTA (k a_d DELTA for a partial credit step's predictor k z - b_k;
// s_k DELTA for a nominal category).
double location_change(const ItemTerms& it, int32_t k, int32_t d, double delta) {
  switch (it.family) {
    case 2:
      return double(k) * it.a[std::size_t(d)] * delta;
    case 5:
      return it.s[std::size_t(k)] * delta;
    default:
      return it.a[std::size_t(d)] * delta;
  }
}

// The change of slot K when boundary B alone moves by DELTA on trait D: a
// graded threshold b_B itself; a partial credit item's steps from B on (its
// intercepts are their sums); a nominal category's b_B by its largest
// slope difference with another category.
double boundary_change(const ItemTerms& it, int32_t k, int32_t b, int32_t d, double delta) {
  switch (it.family) {
    case 2:
      return k >= b ? it.a[std::size_t(d)] * delta : 0.0;
    case 4:
      return k == b ? it.a[std::size_t(d)] * delta : 0.0;
    case 5: {
      if (k != b) return 0.0;
      double most = 0.0;
      for (int32_t m = 0; m < it.K; ++m) {
        const double diff = it.s[std::size_t(k)] - (m == 0 ? 0.0 : it.s[std::size_t(m)]);
        if (std::abs(diff) > std::abs(most)) most = diff;
      }
      return most * delta;
    }
    default:
      return 0.0;
  }
}

// Row R's move: the change of each free intercept code by CHANGE(k), none
// where no free code moves.
template <class Change>
bool fill_move(int32_t r, const ItemTerms& it, std::span<const double> X, const Change& change,
               StepMove& move) {
  move.change.clear();
  for (int32_t s = 3; s <= std::min(last_intercept_slot(it), PatternMatrixRecord::SLOTS); ++s) {
    const int32_t u = PATTERN_MATRIX.at(r, s);
    if (!free_code(u, X)) continue;
    const double c = change(s - 2);
    if (c == 0.0 || !std::isfinite(c)) continue;
    if (std::none_of(move.change.begin(), move.change.end(),
                     [u](const auto& p) { return p.first == u; }))
      move.change.push_back({u, c});
  }
  return !move.change.empty();
}

// The moves of every step item: its location along each trait that makes
// it a step, and, with more than one boundary, each boundary alone along
// its steepest trait; each set of changes once (an item of several groups
// whose rows share their codes is moved once).
std::vector<StepMove> step_moves(std::span<const double> X, const StepGrid& grid) {
  std::vector<StepMove> moves;
  ItemTerms it;
  each_item_row(X, it, [&](int32_t r, int32_t j) {
    const int32_t steepest = step_trait(it, grid).first;
    if (steepest < 0) return true;
    const auto add = [&](int32_t d, int32_t boundary, const auto& change) {
      StepMove move;
      move.row = r;
      move.item = j;
      move.boundary = boundary;
      move.slope = std::abs(boundary_slope(it, steepest));
      move.unit = grid.sd[std::size_t(d)] * grid.h;
      if (boundary != 0 || it.family == 1)
        move.cross = boundary_cross(it, std::max(boundary, 1), d);
      if (!fill_move(r, it, X, change, move)) return;
      for (const StepMove& m : moves)
        if (m.change == move.change) return;
      moves.push_back(std::move(move));
    };
    for (int32_t d = 0; d < grid.D; ++d) {
      const double s = std::abs(boundary_slope(it, d)) * grid.sd[std::size_t(d)] * grid.h;
      if (!(s >= STEP_SPAN)) continue;
      const double delta = grid.sd[std::size_t(d)] * grid.h;
      add(d, 0, [&](int32_t k) { return location_change(it, k, d, delta); });
    }
    if (it.family == 1 || it.K < 3) return true;
    const double delta = grid.sd[std::size_t(steepest)] * grid.h;
    for (int32_t b = 1; b < it.K; ++b)
      add(steepest, b, [&](int32_t k) { return boundary_change(it, k, b, steepest, delta); });
    return true;
  });
  return moves;
}

// Whether any item row at X is a step on the grid (no allocation).
bool any_step_item(std::span<const double> X, const StepGrid& grid) {
  ItemTerms it;
  return !each_item_row(X, it, [&](int32_t, int32_t) { return step_trait(it, grid).first < 0; });
}

bool within_bounds(std::span<const double> x, std::span<const ModelBound> bounds) {
  for (const ModelBound& b : bounds) {
    const double v = bound_value(b, x);
    if (v < b.lo || v > b.hi) return false;
  }
  return true;
}

// Keeps the trial (F at POINT, MOVE shifted by MOVED) among the MOST
// lowest of STARTS, in order of F (the slots reused).
// P := POINT, which MOVE shifted by MOVED.
void set_step_point(StepPoint& p, std::span<const double> point, const StepMove& move,
                    double moved) {
  p.item = move.item;
  p.boundary = move.boundary;
  p.slope = move.slope;
  p.moved = moved;
  p.point.assign(point.begin(), point.end());
}

void keep_start(std::vector<StepStart>& starts, std::size_t most, double f,
                std::span<const double> point, const StepMove& move, double moved) {
  if (most == 0 || !std::isfinite(f)) return;
  if (starts.size() == most && !(f < starts.back().value)) return;
  if (starts.size() < most) starts.emplace_back();
  std::size_t i = starts.size() - 1;
  for (; i > 0 && f < starts[i - 1].value; --i) std::swap(starts[i], starts[i - 1]);
  StepStart& s = starts[i];
  s.value = f;
  set_step_point(s, point, move, moved);
  s.held.clear();
  for (const auto& [u, c] : move.change) s.held.push_back(u);
}

}  // namespace

StepMaxima probe_step_maxima(std::span<const double> X, double F0,
                             std::span<const ModelBound> bounds, const ProbeValue& VALUE,
                             const ProbeValues& VALUES, std::size_t STARTS) {
  StepMaxima result;
  if (!std::isfinite(F0) || RUNOPT.NQUAD < 2) return result;
  StepGrid grid;
  grid.D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  grid.h = grid_step();
  grid.sd.fill(1.0);
  if (trait_variances_scale() && !trait_sds(X, grid.sd)) grid.sd.fill(1.0);
  if (!any_step_item(X, grid)) return result;
  const std::vector<StepMove> moves = step_moves(X, grid);
  if (moves.empty()) return result;
  // Each move by 1 .. NQUAD - 1 nodes either way (each interval between
  // nodes, at the end point's place within its own) and, for a boundary,
  // onto each node (the curve there at one half: a steep boundary's
  // maximum lies at a node, between nodes its likelihood is flat).
  const int32_t Q = RUNOPT.NQUAD;
  const std::size_t J = std::size_t(Q - 1), most = 2 * J + std::size_t(Q);
  std::vector<std::vector<double>> points(most, std::vector<double>(X.begin(), X.end()));
  std::vector<double> F(most, 0.0), shifts(most, 0.0);
  for (const StepMove& move : moves)
    if (std::find(result.items.begin(), result.items.end(), move.item) == result.items.end()) {
      result.items.push_back(move.item);
      result.slopes.push_back(move.slope);
    }
  std::vector<StepStart> lowest;
  for (const StepMove& move : moves) {
    lowest.clear();
    std::size_t count = 0;
    for (int32_t m = 1; m <= int32_t(J); ++m) {
      shifts[count++] = -double(m);
      shifts[count++] = double(m);
    }
    if (std::isfinite(move.cross))
      for (int32_t q = 0; q < Q; ++q) {
        const double node = QUADGR.QNODE[std::size_t(q)] * (move.unit / grid.h);
        const double m = (node - move.cross) / move.unit;
        if (std::abs(m) > 1.0e-6 && std::isfinite(m)) shifts[count++] = m;
      }
    for (std::size_t t = 0; t < count; ++t)
      for (const auto& [u, c] : move.change)
        points[t][std::size_t(u - 1)] = X[std::size_t(u - 1)] + shifts[t] * c;
    const std::span<const std::vector<double>> batch(points.data(), count);
    if (VALUES) {
      VALUES(batch, std::span<double>(F.data(), count));
    } else {
      for (std::size_t t = 0; t < count; ++t) F[t] = VALUE(points[t]);
    }
    result.evaluations += int32_t(count);
    for (std::size_t t = 0; t < count; ++t) {
      if (!within_bounds(points[t], bounds) || !std::isfinite(F[t])) F[t] = HUGE_VAL;
      const double moved = shifts[t] * move.unit;
      keep_start(lowest, STARTS, F[t], points[t], move, moved);
      if (F0 - F[t] > result.gain) {
        result.gain = F0 - F[t];
        set_step_point(result, points[t], move, moved);
      }
    }
    for (StepStart& start : lowest) result.starts.push_back(std::move(start));
    // The points back at X for the next move.
    for (std::size_t t = 0; t < count; ++t)
      for (const auto& [u, c] : move.change) points[t][std::size_t(u - 1)] = X[std::size_t(u - 1)];
  }
  return result;
}

}  // namespace pellam
