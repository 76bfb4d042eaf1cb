// probe_steeper.cpp: the probe of slopes that run off (see probes.h).
#include "estimation/end_point/probes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "estimation/end_point/probe_steps.h"
#include "likelihood/girtfcn.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "model/item_terms.h"
#include "model/qmultiiter.h"
#include "model/rcurve.h"

namespace pellam {

namespace {

// An item row that probe_steeper makes steeper: its free slopes and
// intercepts, whether it is steep, the intercepts held about the nodes
// beside its location and about each boundary's own node, and its trials'
// outcome (F and point of each factor tried, F falling so far).
struct SteeperItem {
  int32_t r = 0;
  std::vector<int32_t> codes;
  bool steep = false;
  std::vector<std::pair<int32_t, double>> pivoted;
  std::array<double, 2> nodes{};
  std::vector<std::pair<int32_t, double>> own;
  // A nominal item's boundaries, each alone: the change of each code per
  // unit of (factor - 1).
  std::vector<std::vector<std::pair<int32_t, double>>> boundaries;
  double a1 = 0.0;
  bool free_slope = true;
  std::array<double, 3> value{};
  std::array<std::vector<double>, 3> point;
  // The way each trial grew steeper (ProbeResult.pivot) and its node.
  std::array<int32_t, 3> pivot{};
  std::array<double, 3> about{};
  std::size_t tried = 0;
  bool falling = true;
  double before = 0.0;
};

// A rise of F, relative to F, within which a steeper item that already
// lies below the end point is flat (the level below which the verdict
// says -2 log L no longer changes as it grows steeper).
constexpr double FLAT_RISE = 1.0e-9;

// The item rows' shape that the trials read: the grid's spacing and the
// traits' SDs (a trait read at its own SD times the nodes, TraitScales,
// has that many times the spacing: its slopes are judged times its SD).
struct SteeperGrid {
  int32_t D = 1;
  double h = 1.0;
  std::array<double, MAX_DIMS> sd{};
};

// Row R's free slopes and intercepts (through slot LAST_B of its
// intercepts), in ascending order.
std::vector<int32_t> steeper_row_codes(int32_t r, int32_t last_b, int32_t D, std::span<const double> X) {
  const int32_t M = RUNOPT.MAXCAT;
  std::vector<int32_t> codes;
  for (int32_t s = 3; s <= std::min(M + 2 + D, PatternMatrixRecord::SLOTS); ++s) {
    if (s > last_b && s < M + 3) continue;
    const int32_t u = PATTERN_MATRIX.at(r, s);
    if (free_code(u, X) && std::find(codes.begin(), codes.end(), u) == codes.end())
      codes.push_back(u);
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

// A nominal row R's free intercepts and category slopes (K categories),
// in ascending order.
std::vector<int32_t> nominal_row_codes(int32_t r, int32_t K, int32_t D,
                                       std::span<const double> X) {
  const int32_t M = RUNOPT.MAXCAT;
  std::vector<int32_t> codes;
  for (int32_t k = 1; k < K; ++k)
    for (const int32_t s : {k + 2, M + D + 3 + k}) {
      if (s > PatternMatrixRecord::SLOTS) continue;
      const int32_t u = PATTERN_MATRIX.at(r, s);
      if (free_code(u, X) && std::find(codes.begin(), codes.end(), u) == codes.end())
        codes.push_back(u);
    }
  std::sort(codes.begin(), codes.end());
  return codes;
}

// The intercept code of each slot of row R (0: fixed) and the multiple k
// of the slope in its predictor (k z - b_k of a partial credit item,
// z - b_k otherwise).
std::vector<std::pair<int32_t, double>> pivoted_intercepts(int32_t r, int32_t last_b,
                                                           const ItemTerms& it,
                                                           std::span<const double> X) {
  std::vector<std::pair<int32_t, double>> pivoted;
  if (it.family == 5) {
    // s_k T + b_k: about the node n the intercept takes -(factor - 1) s_k n.
    for (int32_t k = 1; k < it.K && k + 2 <= PatternMatrixRecord::SLOTS; ++k) {
      const int32_t u = PATTERN_MATRIX.at(r, k + 2);
      if (free_code(u, X) &&
          std::none_of(pivoted.begin(), pivoted.end(), [u](const auto& p) { return p.first == u; }))
        pivoted.push_back({u, -it.s[std::size_t(k)]});
    }
    return pivoted;
  }
  for (int32_t s = 3; s <= std::min(last_b, PatternMatrixRecord::SLOTS); ++s) {
    const int32_t u = PATTERN_MATRIX.at(r, s);
    if (free_code(u, X)) pivoted.push_back({u, it.family == 2 ? double(s - 2) : 1.0});
  }
  return pivoted;
}

// The spread of a nominal item's category slopes (category 0's is 0):
// the slope of the boundary between its categories of least and most
// slope, and that boundary's place on the trait sum.
std::pair<double, double> nominal_boundary(const ItemTerms& it) {
  int32_t lo = 0, hi = 0;
  const auto slope = [&](int32_t k) { return k == 0 ? 0.0 : it.s[std::size_t(k)]; };
  const auto intercept = [&](int32_t k) { return k == 0 ? 0.0 : it.b[std::size_t(k)]; };
  for (int32_t k = 1; k < it.K; ++k) {
    if (slope(k) < slope(lo)) lo = k;
    if (slope(k) > slope(hi)) hi = k;
  }
  const double spread = slope(hi) - slope(lo);
  const double place = spread > 0.0 ? -(intercept(hi) - intercept(lo)) / spread : 0.0;
  return {spread, place};
}

// The item's location on the first trait: where its middle category
// boundary lies (a nominal item's boundary of its least and most steep
// categories).
double item_location(const ItemTerms& it) {
  if (it.family == 5) return nominal_boundary(it).second;
  const double a1 = it.a[0];
  double location = 0.0;
  if (a1 != 0.0) {
    const int32_t K1 = std::max(it.K - 1, 1);
    if (it.family == 2) {
      location = it.b[std::size_t(K1)] / (double(K1) * a1);
    } else {
      double sum = 0.0;
      for (int32_t k = 1; k <= K1; ++k) sum += it.b[std::size_t(k)];
      location = sum / (double(K1) * a1);
    }
  }
  return location;
}

// The nodes on either side of LOCATION (spacing H).
std::array<double, 2> nodes_beside(double location, double h) {
  std::array<double, 2> nodes{location, location};
  if (RUNOPT.NQUAD >= 2) {
    const double first = QUADGR.QNODE[0];
    const double below = first + h * std::floor((location - first) / h);
    nodes = {below, below + h};
  }
  return nodes;
}

// Each boundary of an item of several categories about the node nearest
// the trait where it crosses (where its predictor is least extreme), where
// two or more boundaries cross within the grid nearest different nodes:
// the likelihood may then gain as each grows steeper about its own node,
// and lose as all grow steeper about any one. A boundary beyond the grid's
// ends keeps where it crosses. The trial's intercept k is FACTOR b_k +
// (FACTOR - 1) shift_k: shift_k = a n_k - b_k for a graded boundary held
// at node n_k (0 for one that keeps its crossing), for partial credit the
// sum of the steps' a n_i - (b_i - b_(i-1)) up to k. Empty when fewer than
// two cross within the grid.
std::vector<std::pair<int32_t, double>> own_boundaries(int32_t r, const ItemTerms& it, double h,
                                                       std::span<const double> X) {
  const double a1 = it.a[0];
  std::vector<std::pair<int32_t, double>> own;
  const double first = QUADGR.QNODE[0];
  const double end = QUADGR.QNODE[std::size_t(RUNOPT.NQUAD - 1)];
  double below = 0.0, shift = 0.0;
  std::vector<double> inside;
  for (int32_t k = 1; k < it.K; ++k) {
    const double b = it.b[std::size_t(k)];
    const double step = it.family == 2 ? b - below : b;
    const double cross = step / a1;
    below = b;
    double held = 0.0;
    if (cross >= std::min(first, end) && cross <= std::max(first, end)) {
      const double i = std::clamp(std::round((cross - first) / h), 0.0, double(RUNOPT.NQUAD - 1));
      const double node = QUADGR.QNODE[std::size_t(i)];
      held = a1 * node - step;
      if (std::find(inside.begin(), inside.end(), node) == inside.end()) inside.push_back(node);
    }
    shift = it.family == 2 ? shift + held : held;
    if (const int32_t u = PATTERN_MATRIX.at(r, k + 2); free_code(u, X)) own.push_back({u, shift});
  }
  if (inside.size() < 2) own.clear();
  return own;
}

// A steep nominal item's boundaries between categories of neighbouring
// slopes (in the order of their slopes), each made steeper alone about
// where it crosses the trait: the categories above it gain (factor - 1)
// times the boundary's slope d, and their intercepts -(factor - 1) d t (t
// where it crosses), or, where category 0 (held at 0) lies above, those
// below lose as much. Every other boundary keeps its slope and place; the
// likelihood may gain as one boundary grows steeper and lose as every one
// does. None where a code it needs is fixed.
std::vector<std::vector<std::pair<int32_t, double>>> nominal_boundaries(
    int32_t r, const ItemTerms& it, int32_t D, std::span<const double> X) {
  std::vector<std::vector<std::pair<int32_t, double>>> moves;
  const int32_t M = RUNOPT.MAXCAT;
  std::vector<int32_t> order(std::size_t(std::max(it.K, 0)));
  std::iota(order.begin(), order.end(), 0);
  const auto slope = [&](int32_t k) { return k == 0 ? 0.0 : it.s[std::size_t(k)]; };
  const auto intercept = [&](int32_t k) { return k == 0 ? 0.0 : it.b[std::size_t(k)]; };
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t l, int32_t m) { return slope(l) < slope(m); });
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    const int32_t lo = order[i], hi = order[i + 1];
    const double d = slope(hi) - slope(lo);
    if (!(d > 0.0)) continue;
    const double t = -(intercept(hi) - intercept(lo)) / d;
    const bool zero_above = std::find(order.begin() + std::ptrdiff_t(i) + 1, order.end(), 0) !=
                            order.end();
    const double sign = zero_above ? -1.0 : 1.0;
    std::vector<std::pair<int32_t, double>> move;
    bool free = true;
    for (std::size_t j = zero_above ? 0 : i + 1; j < (zero_above ? i + 1 : order.size()); ++j) {
      const int32_t k = order[j];
      const int32_t b = PATTERN_MATRIX.at(r, k + 2), s = PATTERN_MATRIX.at(r, M + D + 3 + k);
      free = free && free_code(b, X) && free_code(s, X);
      move.push_back({s, sign * d});
      move.push_back({b, -sign * d * t});
    }
    if (free && !move.empty()) moves.push_back(std::move(move));
  }
  return moves;
}

// The item rows to make steeper: every row of a family with slopes whose
// steepest slope times the spacing exceeds GENTLE, once for each set of
// free codes.
std::vector<SteeperItem> steeper_items(std::span<const double> X, double F0,
                                       const SteeperGrid& grid) {
  const int32_t D = grid.D;
  const double h = grid.h;
  std::vector<std::vector<int32_t>> done;
  std::vector<SteeperItem> items;
  ItemTerms it;
  each_item_row(X, it, [&](int32_t r, int32_t) {
    if (it.family != 1 && it.family != 2 && it.family != 4 && it.family != 5) return true;
    const bool nominal = it.family == 5;
    double steepest = 0.0;
    if (nominal) {
      // The item reads the sum of the traits (one in a nominal model).
      steepest = nominal_boundary(it).first * grid.sd[0];
    } else {
      for (int32_t d = 0; d < D; ++d)
        steepest = std::max(steepest, std::abs(it.a[std::size_t(d)]) * grid.sd[std::size_t(d)]);
    }
    if (!(steepest * h > GENTLE)) return true;
    // An item whose slopes the model file fixes cannot grow steeper (its
    // intercepts alone move its location): its trials may find a lower
    // point, but never a slope that runs off.
    bool free_slope = false;
    if (nominal) {
      for (int32_t k = 1; k < it.K && RUNOPT.MAXCAT + D + 3 + k <= PatternMatrixRecord::SLOTS; ++k)
        free_slope = free_slope || free_code(PATTERN_MATRIX.at(r, RUNOPT.MAXCAT + D + 3 + k), X);
    } else {
      for (int32_t d = 1; d <= D && RUNOPT.MAXCAT + 2 + d <= PatternMatrixRecord::SLOTS; ++d)
        free_slope = free_slope || free_code(PATTERN_MATRIX.at(r, RUNOPT.MAXCAT + 2 + d), X);
    }
    const int32_t last_b = it.family == 1 ? 3 : it.K + 1;
    std::vector<int32_t> codes = nominal ? nominal_row_codes(r, it.K, D, X)
                                         : steeper_row_codes(r, last_b, D, X);
    if (codes.empty() || std::find(done.begin(), done.end(), codes) != done.end()) return true;
    done.push_back(codes);
    const bool steep = steepest * h > STEEP;
    SteeperItem& item = items.emplace_back();
    item.r = r;
    item.codes = std::move(codes);
    item.steep = steep;
    item.pivoted = pivoted_intercepts(r, last_b, it, X);
    item.nodes = nodes_beside(item_location(it), h);
    if (steep && D == 1 && it.family != 1 && !nominal && RUNOPT.NQUAD >= 2 && it.a[0] != 0.0)
      item.own = own_boundaries(r, it, h, X);
    item.a1 = nominal ? 1.0 : it.a[0];
    if (steep && nominal && it.K > 2) item.boundaries = nominal_boundaries(r, it, D, X);
    item.free_slope = free_slope;
    item.before = F0;
    return true;
  });
  return items;
}

// The points of a round (POINTS, each one's item in OWNER, the way it
// grew steeper in PIVOT and ABOUT, as ProbeResult's): each ACTIVE item
// FACTOR times as steep about its location and, for a steep one on one
// trait, about either node beside it (the predictor kept there), and each
// boundary about its own node.
void round_points(std::span<const SteeperItem> items, std::span<const std::size_t> active,
                  std::span<const double> X, double factor, int32_t D,
                  std::vector<std::vector<double>>& points, std::vector<std::size_t>& owner,
                  std::vector<int32_t>& pivot, std::vector<double>& about) {
  points.clear();
  owner.clear();
  pivot.clear();
  about.clear();
  const auto way = [&](int32_t kind, double node) {
    pivot.push_back(kind);
    about.push_back(node);
  };
  for (const std::size_t m : active) {
    const SteeperItem& item = items[m];
    std::vector<double> x(X.begin(), X.end());
    for (const int32_t u : item.codes) x[std::size_t(u - 1)] = factor * X[std::size_t(u - 1)];
    points.push_back(x);
    owner.push_back(m);
    way(0, 0.0);
    // A nominal item's boundaries, each alone.
    for (const auto& move : item.boundaries) {
      std::vector<double>& y = points.emplace_back(X.begin(), X.end());
      for (const auto& [u, change] : move) y[std::size_t(u - 1)] += (factor - 1.0) * change;
      owner.push_back(m);
      way(3, 0.0);
    }
    if (!item.steep || D != 1 || item.pivoted.empty()) continue;
    for (const double node : item.nodes) {
      for (const auto& [u, k] : item.pivoted)
        x[std::size_t(u - 1)] = X[std::size_t(u - 1)] + k * (factor - 1.0) * item.a1 * node;
      points.push_back(x);
      owner.push_back(m);
      way(1, node);
    }
    if (!item.own.empty()) {
      for (const auto& [u, shift] : item.own)
        x[std::size_t(u - 1)] = factor * X[std::size_t(u - 1)] + (factor - 1.0) * shift;
      points.push_back(x);
      owner.push_back(m);
      way(2, 0.0);
    }
  }
}

// Each item's trial of round ROUND: the lowest of its points (the first
// where that one is not finite), and whether it goes on (into NEXT).
void take_round(std::span<SteeperItem> items, std::size_t round, double F0,
                std::vector<std::vector<double>>& points, std::span<const std::size_t> owner,
                std::span<const int32_t> pivot, std::span<const double> about,
                std::span<const double> F, std::vector<std::size_t>& next) {
  for (std::size_t t = 0; t < points.size();) {
    const std::size_t m = owner[t];
    std::size_t e = t + 1;
    while (e < points.size() && owner[e] == m) ++e;
    SteeperItem& item = items[m];
    std::size_t best = t;
    if (std::isfinite(F[t]))
      for (std::size_t v = t + 1; v < e; ++v)
        if (std::isfinite(F[v]) && F[v] < F[best]) best = v;
    item.value[round] = F[best];
    item.point[round] = std::move(points[best]);
    item.pivot[round] = pivot[best];
    item.about[round] = about[best];
    item.tried = round + 1;
    // Falling, or flat to its rounding (the item separates the grid
    // points already, where the likelihood no longer depends on it); F
    // rising as the item grows steeper: a slope of finite maximum (only
    // a steep item gets the longer trials). Once F lies below F0, a later
    // trial that rises by no more than FLAT_RISE of F is flat too: the item
    // has become a step whose likelihood no longer changes with its slope,
    // its maximum, if any, lost in the last bits of the nodes it still
    // reaches (on 61 nodes a slope of 37 fell by 1.5E-5 of F at twice as
    // steep and rose by 1.9E-8 from there at four times).
    const double rise = F[best] - item.before;
    const bool flat = round > 0 && F[best] < F0 - ROUNDING * std::abs(F0) &&
                      rise <= FLAT_RISE * std::abs(F0);
    item.falling = item.falling && std::isfinite(F[best]) &&
                   (rise <= ROUNDING * std::abs(F0) || flat);
    item.before = F[best];
    if (item.falling || item.steep) next.push_back(m);
    t = e;
  }
}

// The trials of every item, together, factor by factor (each item's own
// trials: 2, 4 and 8 times, the later ones only while F falls or the item
// is steep), so that VALUES takes them in one pass. On a grid a curve that
// is almost a step matters only where it passes a node, so growing
// steeper about that node may gain where growing steeper about the
// location loses.
void try_steeper(std::span<SteeperItem> items, std::span<const double> X, double F0, int32_t D,
                 const ProbeValue& VALUE, const ProbeValues& VALUES, ProbeResult& result) {
  std::vector<std::vector<double>> points;
  std::vector<std::size_t> owner;  // per point: its item
  std::vector<int32_t> pivot;      // per point: the way it grew steeper
  std::vector<double> about, F;
  std::vector<std::size_t> active(items.size());
  std::iota(active.begin(), active.end(), std::size_t(0));
  for (std::size_t round = 0; round < 3 && !active.empty(); ++round) {
    const double factor = double(2 << round);
    round_points(items, active, X, factor, D, points, owner, pivot, about);
    F.assign(points.size(), 0.0);
    if (VALUES)
      VALUES(points, F);
    else
      for (std::size_t t = 0; t < points.size(); ++t) F[t] = VALUE(points[t]);
    result.evaluations += int32_t(points.size());
    std::vector<std::size_t> next;
    take_round(items, round, F0, points, owner, pivot, about, F, next);
    active.swap(next);
  }
}

// The outcome, item by item in their order: each trial's F against the
// one before (F0, then the item 2, 4 and 8 times as steep).
void steeper_outcome(std::span<SteeperItem> items, double F0, ProbeResult& result) {
  for (SteeperItem& item : items) {
    for (std::size_t round = 0; round < item.tried; ++round) {
      const double f = item.value[round];
      const double gain = std::isfinite(f) ? F0 - f : -HUGE_VAL;
      if (gain > result.gain && !result.rising) {
        result.gain = gain;
        result.row = item.r;
        result.point = item.point[round];
        result.pivot = item.pivot[round];
        result.about = item.about[round];
      }
    }
    if (!item.free_slope) continue;
    if (item.falling) result.rising_rows.push_back(item.r);
    if (item.falling && !result.rising) {
      result.rising = true;
      result.row = item.r;
      result.gain = std::max(F0 - item.before, 0.0);
      result.point = std::move(item.point[item.tried - 1]);
      result.pivot = item.pivot[item.tried - 1];
      result.about = item.about[item.tried - 1];
    }
  }
}

}  // namespace

ProbeResult probe_steeper(std::span<const double> X, double F0, const ProbeValue& VALUE,
                          const ProbeValues& VALUES) {
  ProbeResult result;
  if (!std::isfinite(F0)) return result;
  SteeperGrid grid;
  grid.D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  grid.h = grid_step();
  grid.sd.fill(1.0);
  if (trait_variances_scale() && !trait_sds(X, grid.sd)) grid.sd.fill(1.0);
  std::vector<SteeperItem> items = steeper_items(X, F0, grid);
  try_steeper(items, X, F0, grid.D, VALUE, VALUES, result);
  steeper_outcome(items, F0, result);
  return result;
}

}  // namespace pellam
