// convergence_probe.cpp: the probes of the end-point test and the bounds of
// the estimation methods (see convergence_probe.h).
#include "estimation/convergence_probe.h"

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
#include "estimation/convergence.h"
#include "likelihood/girtfcn.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "model/item_terms.h"
#include "model/qmultiiter.h"
#include "model/rcurve.h"

namespace pellam {

namespace {

// F is -log L: the probes' tolerance on -2 log L is half of it on F.
constexpr double TAU = 0.5 * PROBE_TOLERANCE;
// A change of F that its rounding cannot make: this times |F| (a sum of
// terms over the patterns, each rounded in its last digits).
constexpr double ROUNDING = 1.0e-12;

bool free_code(int32_t u, std::span<const double> X) {
  return u >= 1 && u <= PARVAL.NFRCE && std::size_t(u) <= X.size();
}

// The spacing of the grid's nodes: the probes' reach.
double grid_step() {
  if (RUNOPT.NQUAD < 2) return 1.0;
  const double h = std::abs(QUADGR.QNODE[1] - QUADGR.QNODE[0]);
  return h > 0.0 ? h : 1.0;
}

// The longest step, at most TMAX, from X along D that keeps every bound.
double feasible_step(std::span<const double> X, std::span<const double> D,
                     std::span<const ModelBound> bounds, double TMAX) {
  constexpr double still = 1.0e-12;
  for (const ModelBound& b : bounds) {
    const double val = bound_value(b, X);
    const double rate = D[std::size_t(b.v - 1)] - (b.u >= 1 ? D[std::size_t(b.u - 1)] : 0.0);
    if (rate < -still) TMAX = std::min(TMAX, std::max(0.0, (val - b.lo) / -rate));
    if (rate > still && std::isfinite(b.hi))
      TMAX = std::min(TMAX, std::max(0.0, (b.hi - val) / rate));
  }
  return TMAX;
}

}  // namespace

double bound_value(const ModelBound& b, std::span<const double> x) {
  return x[std::size_t(b.v - 1)] - (b.u >= 1 ? x[std::size_t(b.u - 1)] : b.base);
}

int32_t bound_side(const ModelBound& b, std::span<const double> x) {
  const double val = bound_value(b, x);
  if (val - b.lo <= NEAR_BOUND) return 1;
  if (std::isfinite(b.hi) && b.hi - val <= NEAR_BOUND) return -1;
  return 0;
}

std::vector<int32_t> free_directions(std::span<const double> X, std::size_t N,
                                     std::span<const ModelBound> BOUNDS) {
  std::vector<std::size_t> root(N);
  for (std::size_t i = 0; i < N; ++i) root[i] = i;
  const auto find = [&](std::size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  std::vector<char> held(N, 0);
  for (const ModelBound& b : BOUNDS) {
    if (b.v < 1 || std::size_t(b.v) > N || (b.u >= 1 && std::size_t(b.u) > N)) continue;
    if (bound_side(b, X) == 0) continue;
    if (b.u >= 1)
      root[find(std::size_t(b.v - 1))] = find(std::size_t(b.u - 1));
    else
      held[std::size_t(b.v - 1)] = 1;
  }
  for (std::size_t i = 0; i < N; ++i)
    if (held[i] != 0) held[find(i)] = 1;
  std::vector<int32_t> direction(N, 0), number(N, 0);
  int32_t k = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t r = find(i);
    if (held[r] != 0) continue;
    if (number[r] == 0) number[r] = ++k;
    direction[i] = number[r];
  }
  return direction;
}

bool snap_to_bounds(std::span<double> X, std::span<const ModelBound> BOUNDS,
                    const ProbeValue& VALUE, double& F) {
  // The bounds X lies near but not on, and the value each sets its entry v
  // to.
  std::vector<std::pair<std::size_t, double>> moves;
  for (const ModelBound& b : BOUNDS) {
    if (b.v < 1 || std::size_t(b.v) > X.size() || (b.u >= 1 && std::size_t(b.u) > X.size()))
      continue;
    const int32_t side = bound_side(b, X);
    if (side == 0) continue;
    const double base = b.u >= 1 ? X[std::size_t(b.u - 1)] : b.base;
    const double to = base + (side == 1 ? b.lo : b.hi);
    if (X[std::size_t(b.v - 1)] != to) moves.emplace_back(std::size_t(b.v - 1), to);
  }
  if (moves.empty() || !std::isfinite(F)) return false;
  std::vector<double> x(X.begin(), X.end());
  bool moved = false;
  for (const auto& [i, to] : moves) {
    x[i] = to;
    if (const double f = VALUE(x); f <= F) {
      X[i] = to;
      F = f;
      moved = true;
    } else {
      x[i] = X[i];
    }
  }
  return moved;
}

std::vector<int32_t> groups_of_patterns(int32_t NPAT) {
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

std::vector<ModelBound> model_bounds(std::span<const double> X) {
  std::vector<ModelBound> out;
  const auto add = [&](const ModelBound& b) {
    for (const ModelBound& o : out)
      if (o.v == b.v && o.u == b.u) return;
    out.push_back(b);
  };
  const double low = double(0.01f);
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300), IVB = DATDES.IVB;
  const int32_t top = std::min(RUNOPT.MAXCAT + 2, PatternMatrixRecord::SLOTS);
  for (int32_t g = 1; g <= NGRP; ++g) {
    for (int32_t j = 1; j <= std::min(IVB, ItemCategoryTable::ITEMS); ++j) {
      const int32_t r = (g - 1) * IVB + j;
      if (r > PatternMatrixRecord::ROWS) break;
      if (const int32_t u = PATTERN_MATRIX.at(r, 1); free_code(u, X))
        add({u, 0, 0.0, ASYMPTOTE_LOW, ASYMPTOTE_HIGH, true});
      if (ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] != 4) continue;
      for (int32_t s = 4; s <= top; ++s) {
        const int32_t v = PATTERN_MATRIX.at(r, s), u = PATTERN_MATRIX.at(r, s - 1);
        if (!free_code(v, X) || u == v) continue;
        if (free_code(u, X))
          add({v, u, 0.0, low, HUGE_VAL});
        else if (u <= 0)
          add({v, 0, code_value(u, X), low, HUGE_VAL});
      }
    }
    if (const int32_t sd = GRPCOM.SDCD[std::size_t(g - 1)]; free_code(sd, X))
      add({sd, 0, 0.0, low, HUGE_VAL});
  }
  if (MLRCOM.MLFLAG == 1) {
    if (free_code(D1CODE, X)) add({D1CODE, 0, 0.0, low, HUGE_VAL});
    const int32_t NMLB = std::clamp(MLRCOM.MLSIZE1, int32_t(0), int32_t(13));
    for (int32_t i = 1; i <= NMLB; ++i)
      if (const int32_t u = PATTERN_MATRIX.RPATMX[std::size_t(i * (i + 1) / 2 - 1)];
          free_code(u, X))
        add({u, 0, 0.0, low, HUGE_VAL});
  }
  return out;
}

ProbeResult probe_directions(std::span<const double> X, double F0, std::span<const double> G,
                             std::span<const ModelBound> bounds, const ProbeValue& VALUE,
                             double CASES, double TOL) {
  ProbeResult result;
  const std::size_t n = std::min(X.size(), G.size());
  if (n == 0 || !std::isfinite(F0)) return result;
  const double reach = grid_step();
  // The curvature of F along a unit direction if it were a logistic
  // intercept at its steepest: each case adds 1/4.
  const double curvature = 0.25 * std::max(CASES, 1.0);
  std::vector<double> x(X.begin(), X.begin() + std::ptrdiff_t(n)), d(n, 0.0);
  double best_value = F0;  // F at result.point
  const auto at = [&](double t) {
    for (std::size_t i = 0; i < n; ++i) x[i] = X[i] + t * d[i];
    ++result.evaluations;
    const double f = VALUE(x);
    const double gain = std::isfinite(f) ? F0 - f : -HUGE_VAL;
    if (f < best_value) {
      best_value = f;
      result.point = x;
    }
    return gain;
  };
  // The largest decrease of F along D, whose slope is S < 0.
  const auto along = [&](double s) {
    const double tmax = feasible_step(X.first(n), d, bounds, reach);
    const double t1 = std::min(-s / curvature, tmax);
    if (!(t1 > 0.0)) return 0.0;
    double best = at(t1);
    if (best > TAU || best == -HUGE_VAL) return best;
    const double f1 = F0 - best;
    const double H = 2.0 * (f1 - F0 - s * t1) / (t1 * t1);
    if (H > 0.0) {
      const double t = std::min(-s / H, tmax);
      if (std::abs(t - t1) > 0.25 * t1) best = std::max(best, at(t));
      // Beyond the parabola: the end of the reach, where a step or bend of
      // the likelihood may lie lower.
      if (best <= TAU && 2.0 * std::max(t, t1) < tmax) best = std::max(best, at(tmax));
      return best;
    }
    // The values bend down: longer steps while F keeps falling.
    double t = t1, gain = best;
    for (int32_t k = 0; k < 2; ++k) {
      const double t2 = std::min(4.0 * t, tmax);
      if (!(t2 > t)) break;
      const double g2 = at(t2);
      best = std::max(best, g2);
      if (!(g2 > gain)) break;
      t = t2;
      gain = g2;
    }
    return best;
  };
  const auto keep = [&](double gain, int32_t code) {
    if (gain > result.gain) {
      result.gain = gain;
      result.code = code;
    }
  };

  // Against the projected gradient.
  double norm = 0.0;
  for (std::size_t i = 0; i < n; ++i) norm += G[i] * G[i];
  norm = std::sqrt(norm);
  if (norm > 0.0 && std::isfinite(norm)) {
    for (std::size_t i = 0; i < n; ++i) d[i] = -G[i] / norm;
    keep(along(-norm), 0);
  }
  // Along the coordinates with the largest entries.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return std::abs(G[a]) > std::abs(G[b]); });
  for (std::size_t k = 0; k < order.size() && k < std::size_t(PROBE_COORDINATES); ++k) {
    const std::size_t i = order[k];
    if (!(std::abs(G[i]) > TOL)) break;
    if (result.gain > TAU) break;
    std::fill(d.begin(), d.end(), 0.0);
    d[i] = G[i] > 0.0 ? -1.0 : 1.0;
    keep(along(-std::abs(G[i])), int32_t(i + 1));
  }
  return result;
}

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
  double a1 = 0.0;
  std::array<double, 3> value{};
  std::array<std::vector<double>, 3> point;
  std::size_t tried = 0;
  bool falling = true;
  double before = 0.0;
};

}  // namespace

ProbeResult probe_steeper(std::span<const double> X, double F0, const ProbeValue& VALUE,
                          const ProbeValues& VALUES) {
  ProbeResult result;
  if (!std::isfinite(F0)) return result;
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300), IVB = DATDES.IVB;
  const int32_t M = RUNOPT.MAXCAT, D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  const double h = grid_step();
  // A trait read at its own SD times the nodes (TraitScales) has that many
  // times the spacing: its slopes are judged times its SD.
  std::array<double, MAX_DIMS> sd{};
  sd.fill(1.0);
  if (trait_variances_scale() && !trait_sds(X, sd)) sd.fill(1.0);
  std::vector<std::vector<int32_t>> done;
  std::vector<SteeperItem> items;
  ItemTerms it;
  for (int32_t g = 1; g <= NGRP; ++g)
    for (int32_t j = 1; j <= std::min(IVB, ItemCategoryTable::ITEMS); ++j) {
      const int32_t r = (g - 1) * IVB + j;
      if (r > PatternMatrixRecord::ROWS) break;
      resolve_item(r, X, it);
      if (it.family != 1 && it.family != 2 && it.family != 4) continue;
      double steepest = 0.0;
      for (int32_t d = 0; d < D; ++d)
        steepest = std::max(steepest, std::abs(it.a[std::size_t(d)]) * sd[std::size_t(d)]);
      if (!(steepest * h > GENTLE)) continue;
      // The row's free slopes and intercepts.
      std::vector<int32_t> codes;
      const int32_t last_b = it.family == 1 ? 3 : it.K + 1;
      for (int32_t s = 3; s <= std::min(M + 2 + D, PatternMatrixRecord::SLOTS); ++s) {
        if (s > last_b && s < M + 3) continue;
        const int32_t u = PATTERN_MATRIX.at(r, s);
        if (free_code(u, X) && std::find(codes.begin(), codes.end(), u) == codes.end())
          codes.push_back(u);
      }
      std::sort(codes.begin(), codes.end());
      if (codes.empty() || std::find(done.begin(), done.end(), codes) != done.end()) continue;
      done.push_back(codes);
      const bool steep = steepest * h > STEEP;
      // The intercept code of each slot of the row (0: fixed) and the
      // multiple k of the slope in its predictor (k z - b_k of a partial
      // credit item, z - b_k otherwise).
      std::vector<std::pair<int32_t, double>> pivoted;
      for (int32_t s = 3; s <= std::min(last_b, PatternMatrixRecord::SLOTS); ++s) {
        const int32_t u = PATTERN_MATRIX.at(r, s);
        if (free_code(u, X)) pivoted.push_back({u, it.family == 2 ? double(s - 2) : 1.0});
      }
      // The item's location on the first trait: where its middle category
      // boundary lies.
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
      // The nodes on either side of the location.
      std::array<double, 2> nodes{location, location};
      if (RUNOPT.NQUAD >= 2) {
        const double first = QUADGR.QNODE[0];
        const double below = first + h * std::floor((location - first) / h);
        nodes = {below, below + h};
      }
      // Each boundary of an item of several categories about the node
      // nearest the trait where it crosses (where its predictor is least
      // extreme), where two or more boundaries cross within the grid
      // nearest different nodes: the likelihood may then gain as each grows
      // steeper about its own node, and lose as all grow steeper about any
      // one. A boundary beyond the grid's ends keeps where it crosses. The
      // trial's intercept k is FACTOR b_k + (FACTOR - 1) shift_k: shift_k =
      // a n_k - b_k for a graded boundary held at node n_k (0 for one that
      // keeps its crossing), for partial credit the sum of the steps' a n_i
      // - (b_i - b_(i-1)) up to k. Empty when it does not apply.
      std::vector<std::pair<int32_t, double>> own;
      if (steep && D == 1 && it.family != 1 && RUNOPT.NQUAD >= 2 && a1 != 0.0) {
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
            const double i =
                std::clamp(std::round((cross - first) / h), 0.0, double(RUNOPT.NQUAD - 1));
            const double node = QUADGR.QNODE[std::size_t(i)];
            held = a1 * node - step;
            if (std::find(inside.begin(), inside.end(), node) == inside.end())
              inside.push_back(node);
          }
          shift = it.family == 2 ? shift + held : held;
          if (const int32_t u = PATTERN_MATRIX.at(r, k + 2); free_code(u, X))
            own.push_back({u, shift});
        }
        if (inside.size() < 2) own.clear();
      }
      SteeperItem& item = items.emplace_back();
      item.r = r;
      item.codes = std::move(codes);
      item.steep = steep;
      item.pivoted = std::move(pivoted);
      item.nodes = nodes;
      item.own = std::move(own);
      item.a1 = a1;
      item.before = F0;
    }

  // F with each item FACTOR times as steep, about its location and, for a
  // steep one on one trait, about either node beside it (the predictor
  // kept there), and each boundary about its own node: on a grid a curve
  // that is almost a step matters only where it passes a node, so growing
  // steeper about that node may gain where growing steeper about the
  // location loses. The trials of every item go together, factor by
  // factor (each item's own trials as before: 2, 4 and 8 times, the later
  // ones only while F falls or the item is steep), so that VALUES takes
  // them in one pass.
  std::vector<std::vector<double>> points;
  std::vector<std::size_t> owner;  // per point: its item
  std::vector<double> F;
  std::vector<std::size_t> active(items.size());
  std::iota(active.begin(), active.end(), std::size_t(0));
  for (std::size_t round = 0; round < 3 && !active.empty(); ++round) {
    const double factor = double(2 << round);
    points.clear();
    owner.clear();
    for (const std::size_t m : active) {
      const SteeperItem& item = items[m];
      std::vector<double> x(X.begin(), X.end());
      for (const int32_t u : item.codes) x[std::size_t(u - 1)] = factor * X[std::size_t(u - 1)];
      points.push_back(x);
      owner.push_back(m);
      if (!item.steep || D != 1 || item.pivoted.empty()) continue;
      for (const double node : item.nodes) {
        for (const auto& [u, k] : item.pivoted)
          x[std::size_t(u - 1)] = X[std::size_t(u - 1)] + k * (factor - 1.0) * item.a1 * node;
        points.push_back(x);
        owner.push_back(m);
      }
      if (!item.own.empty()) {
        for (const auto& [u, shift] : item.own)
          x[std::size_t(u - 1)] = factor * X[std::size_t(u - 1)] + (factor - 1.0) * shift;
        points.push_back(x);
        owner.push_back(m);
      }
    }
    F.assign(points.size(), 0.0);
    if (VALUES)
      VALUES(points, F);
    else
      for (std::size_t t = 0; t < points.size(); ++t) F[t] = VALUE(points[t]);
    result.evaluations += int32_t(points.size());
    // Each item's trial: the lowest of its points (the first where that
    // one is not finite), and whether it goes on.
    std::vector<std::size_t> next;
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
      item.tried = round + 1;
      // Falling, or flat to its rounding (the item separates the grid
      // points already, where the likelihood no longer depends on it); F
      // rising as the item grows steeper: a slope of finite maximum (only
      // a steep item gets the longer trials).
      item.falling = item.falling && std::isfinite(F[best]) &&
                   F[best] <= item.before + ROUNDING * std::abs(F0);
      item.before = F[best];
      if (item.falling || item.steep) next.push_back(m);
      t = e;
    }
    active.swap(next);
  }
  // The outcome, item by item in their order: each trial's F against the
  // one before (F0, then the item 2, 4 and 8 times as steep).
  for (SteeperItem& item : items) {
    for (std::size_t round = 0; round < item.tried; ++round) {
      const double f = item.value[round];
      const double gain = std::isfinite(f) ? F0 - f : -HUGE_VAL;
      if (gain > result.gain && !result.rising) {
        result.gain = gain;
        result.row = item.r;
        result.point = item.point[round];
      }
    }
    if (item.falling) result.rising_rows.push_back(item.r);
    if (item.falling && !result.rising) {
      result.rising = true;
      result.row = item.r;
      result.gain = std::max(F0 - item.before, 0.0);
      result.point = std::move(item.point[item.tried - 1]);
    }
  }
  return result;
}

namespace {

// The free codes of the intercepts and slopes of the item row that holds
// the code V in its first slot (the lower asymptote), each once; empty
// where no row does.
std::vector<int32_t> asymptote_item_codes(int32_t V, std::span<const double> X) {
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300), IVB = DATDES.IVB;
  const int32_t M = RUNOPT.MAXCAT, D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  std::vector<int32_t> codes;
  for (int32_t r = 1; r <= std::min(NGRP * IVB, PatternMatrixRecord::ROWS); ++r) {
    if (PATTERN_MATRIX.at(r, 1) != V) continue;
    for (int32_t s = 3; s <= std::min(M + 2 + D, PatternMatrixRecord::SLOTS); ++s) {
      if (s > 3 && s < M + 3) continue;
      const int32_t u = PATTERN_MATRIX.at(r, s);
      if (u != V && free_code(u, X) && std::find(codes.begin(), codes.end(), u) == codes.end())
        codes.push_back(u);
    }
    break;
  }
  return codes;
}

// Newton steps on F over the entries CODES of X (on entry F = F at X),
// the derivatives by central differences: X and F the lowest point found.
void refit_entries(std::span<double> X, double& F, std::span<const int32_t> CODES,
                   const ProbeValue& VALUE) {
  const std::size_t m = CODES.size();
  if (m == 0) return;
  constexpr double h = 1.0e-4;
  std::vector<double> x(X.begin(), X.end()), g(m), H(m * m), d(m), L(m * m);
  const auto at = [&](std::size_t i) -> double& { return x[std::size_t(CODES[i] - 1)]; };
  const auto shifted = [&](std::size_t i, double si, std::size_t j, double sj) {
    at(i) += si;
    at(j) += sj;
    const double f = VALUE(x);
    at(i) -= si;
    at(j) -= sj;
    return f;
  };
  for (int32_t it = 0; it < 10; ++it) {
    std::copy(X.begin(), X.end(), x.begin());
    for (std::size_t i = 0; i < m; ++i) {
      const double fp = shifted(i, h, i, 0.0), fm = shifted(i, -h, i, 0.0);
      g[i] = (fp - fm) / (2.0 * h);
      H[i * m + i] = (fp - 2.0 * F + fm) / (h * h);
      for (std::size_t j = 0; j < i; ++j)
        H[i * m + j] = H[j * m + i] = (shifted(i, h, j, h) - shifted(i, h, j, -h) -
                                       shifted(i, -h, j, h) + shifted(i, -h, j, -h)) /
                                      (4.0 * h * h);
    }
    // d = -H^-1 g by a Cholesky factor; the gradient where H is not
    // positive definite.
    bool definite = true;
    for (std::size_t j = 0; j < m && definite; ++j) {
      double s = H[j * m + j];
      for (std::size_t k = 0; k < j; ++k) s -= L[j * m + k] * L[j * m + k];
      definite = s > 0.0 && std::isfinite(s);
      if (!definite) break;
      L[j * m + j] = std::sqrt(s);
      for (std::size_t i = j + 1; i < m; ++i) {
        double t = H[i * m + j];
        for (std::size_t k = 0; k < j; ++k) t -= L[i * m + k] * L[j * m + k];
        L[i * m + j] = t / L[j * m + j];
      }
    }
    double slope = 0.0;
    if (definite) {
      for (std::size_t i = 0; i < m; ++i) {
        double s = -g[i];
        for (std::size_t k = 0; k < i; ++k) s -= L[i * m + k] * d[k];
        d[i] = s / L[i * m + i];
      }
      for (std::size_t i = m; i-- > 0;) {
        double s = d[i];
        for (std::size_t k = i + 1; k < m; ++k) s -= L[k * m + i] * d[k];
        d[i] = s / L[i * m + i];
      }
    } else {
      for (std::size_t i = 0; i < m; ++i) d[i] = -g[i];
    }
    for (std::size_t i = 0; i < m; ++i) slope += g[i] * d[i];
    if (!(slope < 0.0)) return;
    double f = HUGE_VAL;
    for (double t = definite ? 1.0 : 1.0 / std::max(1.0, std::sqrt(-slope)); t > 1.0e-8; t *= 0.5) {
      for (std::size_t i = 0; i < m; ++i) at(i) = X[std::size_t(CODES[i] - 1)] + t * d[i];
      f = VALUE(x);
      if (std::isfinite(f) && f < F + 1.0e-4 * t * slope) break;
    }
    if (!(std::isfinite(f) && f < F)) return;
    const double gain = F - f;
    std::copy(x.begin(), x.end(), X.begin());
    F = f;
    if (gain < ROUNDING * std::abs(F)) return;
  }
}

// The eigenvalues of the symmetric K x K matrix A (by columns) into EVAL
// and its eigenvectors into the columns of V, by cyclic Jacobi rotations.
void symmetric_eigen(int32_t K, std::vector<double> A, std::vector<double>& EVAL,
                     std::vector<double>& V) {
  const std::size_t k = std::size_t(K);
  V.assign(k * k, 0.0);
  for (std::size_t i = 0; i < k; ++i) V[i * k + i] = 1.0;
  for (int32_t sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0, all = 0.0;
    for (std::size_t i = 0; i < k; ++i)
      for (std::size_t j = 0; j < k; ++j) {
        all += A[j * k + i] * A[j * k + i];
        if (i != j) off += A[j * k + i] * A[j * k + i];
      }
    if (!(off > 1.0e-30 * all)) break;
    for (std::size_t p = 0; p + 1 < k; ++p)
      for (std::size_t q = p + 1; q < k; ++q) {
        const double apq = A[q * k + p];
        if (apq == 0.0) continue;
        const double theta = (A[q * k + q] - A[p * k + p]) / (2.0 * apq);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) /
                         (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), sn = t * c;
        for (std::size_t r = 0; r < k; ++r) {  // columns p and q
          const double arp = A[p * k + r], arq = A[q * k + r];
          A[p * k + r] = c * arp - sn * arq;
          A[q * k + r] = sn * arp + c * arq;
        }
        for (std::size_t r = 0; r < k; ++r) {  // rows p and q
          const double apr = A[r * k + p], aqr = A[r * k + q];
          A[r * k + p] = c * apr - sn * aqr;
          A[r * k + q] = sn * apr + c * aqr;
        }
        for (std::size_t r = 0; r < k; ++r) {
          const double vrp = V[p * k + r], vrq = V[q * k + r];
          V[p * k + r] = c * vrp - sn * vrq;
          V[q * k + r] = sn * vrp + c * vrq;
        }
      }
  }
  EVAL.resize(k);
  for (std::size_t i = 0; i < k; ++i) EVAL[i] = A[i * k + i];
}

}  // namespace

ProbeResult probe_beyond_guard(std::span<const double> X, double F0, const ModelBound& B,
                               const ProbeValue& VALUE) {
  ProbeResult result;
  // The model's end of a lower asymptote.
  constexpr double END = 1.0;
  if (!B.guard_hi || B.u >= 1 || !std::isfinite(F0) || bound_side(B, X) != -1) return result;
  const std::vector<int32_t> codes = asymptote_item_codes(B.v, X);
  std::vector<double> x(X.begin(), X.end());
  for (const double share : {0.25, 0.5, 0.75}) {
    x[std::size_t(B.v - 1)] = B.hi + share * (END - B.hi);
    ++result.evaluations;
    double F = VALUE(x);
    if (!std::isfinite(F)) break;
    refit_entries(x, F, codes, VALUE);
    if (F0 - F > result.gain) {
      result.gain = F0 - F;
      result.point = x;
    }
  }
  result.rising = result.gain > ROUNDING * std::abs(F0);
  return result;
}

std::vector<double> usable_curvatures(std::span<const double> DIAGONAL, std::size_t N) {
  if (DIAGONAL.size() < N) return {};
  double top = 0.0, sum = 0.0;
  int32_t count = 0;
  for (std::size_t i = 0; i < N; ++i)
    if (DIAGONAL[i] > 0.0 && std::isfinite(DIAGONAL[i])) {
      top = std::max(top, DIAGONAL[i]);
      sum += DIAGONAL[i];
      ++count;
    }
  const double mean = count > 0 ? sum / count : 1.0;
  std::vector<double> d(N);
  for (std::size_t i = 0; i < N; ++i) {
    const double own = DIAGONAL[i] > 0.0 && std::isfinite(DIAGONAL[i]) ? DIAGONAL[i] : mean;
    d[i] = std::max(own, 1.0e-8 * top);
  }
  return d;
}

namespace {

// The smallest eigenvalue of the leading K x K block of the symmetric
// tridiagonal T (row stride KK), by bisection on the Sturm count.
double smallest_ritz_value(const double* T, std::size_t KK, std::size_t K) {
  if (K == 0) return 0.0;
  const auto d = [&](std::size_t a) { return T[a * KK + a]; };
  const auto e = [&](std::size_t a) { return T[a * KK + a + 1]; };  // a + 1 < K
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (std::size_t a = 0; a < K; ++a) {
    const double r = (a > 0 ? std::abs(e(a - 1)) : 0.0) + (a + 1 < K ? std::abs(e(a)) : 0.0);
    lo = std::min(lo, d(a) - r);
    hi = std::max(hi, d(a) + r);
  }
  // The number of eigenvalues below x.
  const auto below = [&](double x) {
    int32_t count = 0;
    double q = d(0) - x;
    for (std::size_t a = 0;; ++a) {
      if (q == 0.0) q = -1.0e-300;
      if (q < 0.0) ++count;
      if (a + 1 == K) break;
      q = d(a + 1) - x - e(a) * e(a) / q;
    }
    return count;
  };
  for (int32_t it = 0; it < 200 && hi - lo > 1.0e-12 * std::max(std::abs(lo), std::abs(hi)); ++it) {
    const double mid = 0.5 * (lo + hi);
    if (mid <= lo || mid >= hi) break;
    (below(mid) >= 1 ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

// The steps of the Lanczos run before CURVATURE_STEPS that can show that
// more steps would not change what the probe decides (exact products, from
// SETTLED_STEPS steps on): T positive definite; the Newton step's predicted
// gain growing by ever less, each step's increment at most 0.7 of the one
// before (an increment below a millionth of the tolerance counts as none;
// the increments to come then sum to at most 2.3 times the last); that
// gain plus ten times the last increment below half the tolerance
// (where the run would go on past K) and on the same side of a tenth of
// it as the gain itself (where the descent from the Newton step starts);
// and the smallest Ritz value at least 0.7 of the one before (no direction
// of much smaller curvature, nor of a negative one, coming into view: a
// saddle's shows as that value falls). settled() takes each step's gain
// (-1 where T is not positive definite) and smallest Ritz value in turn.
constexpr int32_t SETTLED_STEPS = 4;
struct SettledRun {
  double older = -1.0, last = -1.0;  // the gains of the two steps before
  double low = 0.0;                  // the smallest Ritz value of the step before
  bool settled(double gain, double smallest) {
    const double floor = 1.0e-6 * TAU;
    const double d = gain - last, d0 = last - older;
    const double reach = gain + 10.0 * std::max(d, 0.0);
    const bool ok = older >= 0.0 && last >= 0.0 && gain >= 0.0 && smallest > 0.0 &&
                    d >= -floor && d <= 0.7 * std::max(d0, 0.0) + floor && reach < 0.5 * TAU &&
                    (gain >= 0.1 * TAU || reach < 0.1 * TAU) && smallest >= 0.7 * low;
    older = last;
    last = gain;
    low = smallest;
    return ok;
  }
};

}  // namespace

ProbeResult probe_curvature(std::span<const double> X, double F0, std::span<const double> G,
                            std::span<const ModelBound> bounds, const ProbeValue& VALUE,
                            const ProbeGradient& GRADIENT, const ProbeProduct& PRODUCT,
                            std::span<const double> GX, std::span<const double> DIAGONAL) {
  ProbeResult result;
  const std::size_t n = std::min(X.size(), G.size());
  if (n < 2 || !std::isfinite(F0)) return result;
  const int32_t K = int32_t(std::min<std::size_t>(n, std::size_t(CURVATURE_STEPS)));
  // With exact products (a fraction of a walk each) the steps go on past K
  // while the Newton step within them still gains: along a direction of
  // little curvature (a slope of a steep item, an asymptote) ten steps may
  // hold only part of a gain above the tolerance.
  const int32_t KMAX =
      PRODUCT ? int32_t(std::min<std::size_t>(n, std::size_t(4 * CURVATURE_STEPS))) : K;
  // The product of the Hessian with a unit vector V, from the gradients at
  // X + h V and X - h V.
  constexpr double h = 1.0e-4;
  std::vector<double> xp(X.begin(), X.begin() + std::ptrdiff_t(n)), gp(n), gm(n);
  // The parameters that lie at a bound of their range stay out of the
  // directions (the bound holds them, or the gradient test has judged
  // them).
  std::vector<double> mask(n, 1.0);
  for (const ModelBound& b : bounds) {
    if (bound_side(b, X) != 0) {
      mask[std::size_t(b.v - 1)] = 0.0;
      if (b.u >= 1) mask[std::size_t(b.u - 1)] = 0.0;
    }
  }
  // The run works in the coordinates z = x / scale, scale = 1 / sqrt of
  // the parameter's own curvature (DIAGONAL), where every parameter's
  // curvature is about 1: the Hessian there is S H S and the gradient S G.
  // Measured in the model's own units the curvatures span several orders
  // (an item's parameters some hundreds, the coefficient of a curve's tail
  // a few), and a few steps find only the directions of the largest; the
  // valley where the items and the curve trade lies along those of the
  // smallest.
  std::vector<double> scale(n, 1.0);
  if (const std::vector<double> d = usable_curvatures(DIAGONAL, n); !d.empty())
    for (std::size_t i = 0; i < n; ++i) scale[i] = 1.0 / std::sqrt(d[i]);
  // The gradient in those coordinates.
  std::vector<double> sg(n);
  for (std::size_t i = 0; i < n; ++i) sg[i] = scale[i] * G[i];
  // The exact product where the caller forms it; else forward differences
  // from the gradient at X itself (the caller's, or one walk for the run):
  // a product costs one walk, and its error of order h is far below the
  // curvatures that decide a saddle or a Newton step.
  if (!PRODUCT) {
    if (GX.size() >= n) {
      std::copy(GX.begin(), GX.begin() + std::ptrdiff_t(n), gm.begin());
    } else {
      xp.assign(X.begin(), X.begin() + std::ptrdiff_t(n));
      if (!GRADIENT(xp, gm)) return result;
    }
  }
  std::vector<double> sv(n);
  const auto product = [&](std::span<const double> v, std::span<double> out) {
    for (std::size_t i = 0; i < n; ++i) sv[i] = scale[i] * v[i];
    if (PRODUCT) {
      if (!PRODUCT(sv, gp)) return false;
      for (std::size_t i = 0; i < n; ++i) out[i] = mask[i] * scale[i] * gp[i];
      return true;
    }
    for (std::size_t i = 0; i < n; ++i) xp[i] = X[i] + h * sv[i];
    if (!GRADIENT(xp, gp)) return false;
    for (std::size_t i = 0; i < n; ++i) out[i] = mask[i] * scale[i] * (gp[i] - gm[i]) / h;
    return true;
  };
  // Lanczos with full reorthogonalisation from a fixed pseudo-random start
  // (a symmetric start could miss a direction that breaks a symmetry).
  std::vector<double> Q(n * std::size_t(KMAX), 0.0), w(n),
      T(std::size_t(KMAX) * std::size_t(KMAX), 0.0);
  // Q'G (G masked) for the predicted gain of the Newton step.
  std::vector<double> qg(std::size_t(KMAX), 0.0), diag, off, rhs, b_kept;
  const auto project_G = [&](int32_t m) {
    double dot = 0.0;
    for (std::size_t i = 0; i < n; ++i) dot += Q[std::size_t(m) * n + i] * mask[i] * sg[i];
    qg[std::size_t(m)] = dot;
  };
  // The gain of F predicted for the Newton step within the first k
  // vectors, 1/2 b' T^-1 b with b = Q'G, by elimination on the tridiagonal
  // T; -1 when T is not positive definite.
  const auto predicted_gain = [&](std::size_t k) {
    const std::size_t kk = std::size_t(KMAX);
    diag.assign(k, 0.0);
    off.assign(k, 0.0);
    rhs.assign(qg.begin(), qg.begin() + std::ptrdiff_t(k));
    for (std::size_t a = 0; a < k; ++a) {
      diag[a] = T[a * kk + a];
      if (a + 1 < k) off[a] = T[a * kk + a + 1];
    }
    b_kept.assign(rhs.begin(), rhs.end());
    const std::vector<double>& b = b_kept;
    for (std::size_t a = 0; a < k; ++a) {
      if (a > 0) {
        const double l = off[a - 1] / diag[a - 1];
        diag[a] -= l * off[a - 1];
        rhs[a] -= l * rhs[a - 1];
      }
      if (!(diag[a] > 0.0)) return -1.0;
    }
    for (std::size_t a = k; a-- > 0;) {
      if (a + 1 < k) rhs[a] -= off[a] * rhs[a + 1];
      rhs[a] /= diag[a];
    }
    double gain = 0.0;
    for (std::size_t a = 0; a < k; ++a) gain += b[a] * rhs[a];
    return 0.5 * gain;
  };
  // The start leans on G, so that the Newton step within the vectors found
  // reaches far along the directions that G excites.
  std::mt19937 draw(20261214u);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  double gnorm = 0.0, norm = 0.0;
  for (std::size_t i = 0; i < n; ++i) gnorm += mask[i] * sg[i] * sg[i];
  gnorm = std::sqrt(gnorm);
  for (std::size_t i = 0; i < n; ++i) {
    Q[i] = unit(draw) / std::sqrt(double(n));
    if (gnorm > 0.0) Q[i] = 0.2 * Q[i] + sg[i] / gnorm;
    Q[i] *= mask[i];
    norm += Q[i] * Q[i];
  }
  norm = std::sqrt(norm);
  if (!(norm > 0.0)) return result;
  for (std::size_t i = 0; i < n; ++i) Q[i] /= norm;
  project_G(0);
  int32_t steps = 0;
  double gained = 0.0;
  SettledRun history;
  for (int32_t j = 0; j < KMAX; ++j) {
    const std::span<const double> qj(Q.data() + std::size_t(j) * n, n);
    if (!product(qj, w)) return result;
    ++steps;
    for (int32_t pass = 0; pass < 2; ++pass)
      for (int32_t m = 0; m <= j; ++m) {
        const double* qm = Q.data() + std::size_t(m) * n;
        double dot = 0.0;
        for (std::size_t i = 0; i < n; ++i) dot += w[i] * qm[i];
        if (pass == 0 && (m == j || m == j - 1)) T[std::size_t(j) * std::size_t(KMAX) + std::size_t(m)] = dot;
        for (std::size_t i = 0; i < n; ++i) w[i] -= dot * qm[i];
      }
    const std::size_t kk = std::size_t(KMAX);
    if (j >= 1) T[std::size_t(j - 1) * kk + std::size_t(j)] = T[std::size_t(j) * kk + std::size_t(j - 1)];
    if (j + 1 == KMAX) break;
    // Before K, with exact products: no more steps where the run has
    // settled what the probe decides (SettledRun).
    if (PRODUCT && j + 1 >= SETTLED_STEPS - 2 && j + 1 < K &&
        history.settled(predicted_gain(std::size_t(j + 1)),
                        smallest_ritz_value(T.data(), kk, std::size_t(j + 1))) &&
        j + 1 >= SETTLED_STEPS)
      break;
    if (j + 1 >= K) {
      // Past K: on while the last step added a tenth of the tolerance or
      // more to the predicted gain, or while that gain lies between half
      // the tolerance and the tolerance, where a few more steps decide the
      // verdict (the gain of a direction of little curvature, such as a 3PL
      // item's asymptote with its slope and intercept, grows slowly).
      const double gain = predicted_gain(std::size_t(j + 1));
      if (!(gain - gained >= 0.1 * TAU) && !(gain >= 0.5 * TAU && gain < TAU)) break;
      gained = gain;
    }
    double beta = 0.0;
    for (std::size_t i = 0; i < n; ++i) beta += w[i] * w[i];
    beta = std::sqrt(beta);
    if (!(beta > 1.0e-10 * std::abs(T[std::size_t(j) * kk + std::size_t(j)]) + 1.0e-300)) break;
    double* next = Q.data() + std::size_t(j + 1) * n;
    for (std::size_t i = 0; i < n; ++i) next[i] = w[i] / beta;
    project_G(j + 1);
  }
  // The Ritz pairs of the steps made.
  const std::size_t k = std::size_t(steps), kk = std::size_t(KMAX);
  std::vector<double> A(k * k), eval, V;
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = 0; b < k; ++b) A[b * k + a] = T[b * kk + a];
  symmetric_eigen(int32_t(k), A, eval, V);
  std::vector<std::size_t> order(k);
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return eval[a] < eval[b]; });
  const double reach = grid_step();
  std::vector<double> y(n), x(n);
  // F at X + t y, kept in RESULT with CODE where it falls furthest yet.
  const auto try_point = [&](double t, int32_t code) {
    for (std::size_t i = 0; i < n; ++i) x[i] = X[i] + t * y[i];
    ++result.evaluations;
    const double f = VALUE(x);
    if (std::isfinite(f) && F0 - f > result.gain) {
      result.gain = F0 - f;
      result.point = x;
      result.code = code;
    }
  };
  if (!order.empty() && eval[order[0]] > 0.0) {
    // Positive curvature in every direction found: the Newton step within
    // them, d = -Q T^-1 Q'G, from the Ritz pairs, shortened to the bounds.
    std::fill(y.begin(), y.end(), 0.0);
    std::vector<double> qsg(k, 0.0);  // Q'G
    for (std::size_t m = 0; m < k; ++m)
      for (std::size_t i = 0; i < n; ++i) qsg[m] += Q[m * n + i] * mask[i] * sg[i];
    double last = 0.0;  // the step's coefficient of the last vector
    for (std::size_t e = 0; e < k; ++e) {
      double qg = 0.0;  // (V' Q' G)_e
      for (std::size_t m = 0; m < k; ++m) qg += V[e * k + m] * qsg[m];
      const double c = -qg / eval[e];
      last += c * V[e * k + k - 1];
      for (std::size_t m = 0; m < k; ++m) {
        const double cm = c * V[e * k + m];
        for (std::size_t i = 0; i < n; ++i) y[i] += cm * Q[m * n + i];
      }
    }
    // The quadratic model's gradient at the step's point, G + H d, where
    // no parameter lies at a bound: the run's H Q = Q T + r e_k' (r the
    // last residual, W) gives H d = -Q Q'G + r times the step's last
    // coefficient, in the run's coordinates, without a product.
    const bool all_free = std::all_of(mask.begin(), mask.end(), [](double m) { return m == 1.0; });
    std::vector<double> model_gradient;
    if (all_free) {
      model_gradient.assign(n, 0.0);
      for (std::size_t i = 0; i < n; ++i) {
        double qq = 0.0;
        for (std::size_t m = 0; m < k; ++m) qq += Q[m * n + i] * qsg[m];
        model_gradient[i] = (sg[i] - qq + last * w[i]) / scale[i];
      }
    }
    // Back to the model's coordinates.
    double length = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      y[i] *= scale[i];
      length += y[i] * y[i];
    }
    length = std::sqrt(length);
    if (length > 0.0 && std::isfinite(length)) {
      for (std::size_t i = 0; i < n; ++i) y[i] /= length;
      const double t = feasible_step(X.first(n), y, bounds, std::min(length, reach));
      if (t > 0.0) try_point(t, 2);
      if (result.code == 2) {
        result.predicted = predicted_gain(k);
        result.whole_step = t == length;
        if (result.whole_step) result.model_gradient = std::move(model_gradient);
      }
    }
    return result;
  }
  for (std::size_t r = 0; r < order.size() && r < 2; ++r) {
    if (!(eval[order[r]] < 0.0)) break;
    std::fill(y.begin(), y.end(), 0.0);
    for (std::size_t m = 0; m < k; ++m) {
      const double c = V[order[r] * k + m];
      for (std::size_t i = 0; i < n; ++i) y[i] += c * Q[m * n + i];
    }
    // The Ritz vector in the model's coordinates, of unit length, and the
    // curvature along it.
    double length = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      y[i] *= scale[i];
      length += y[i] * y[i];
    }
    length = std::sqrt(length);
    if (!(length > 0.0) || !std::isfinite(length)) break;
    for (std::size_t i = 0; i < n; ++i) y[i] /= length;
    const double lambda = eval[order[r]] / (length * length);
    const double t1 = std::min(std::sqrt(8.0 * TAU / -lambda), reach);
    for (const double sign : {1.0, -1.0}) {
      for (std::size_t i = 0; i < n; ++i) y[i] *= sign;
      const double tmax = feasible_step(X.first(n), y, bounds, reach);
      for (const double t : {std::min(t1, tmax), tmax}) {
        if (t > 0.0) try_point(t, 1);
      }
      for (std::size_t i = 0; i < n; ++i) y[i] *= sign;
    }
  }
  return result;
}

namespace {

// The part of the log weight of grid point Q (of QN, at X) that the
// curve's density leaves: log(QWGT(q) 2.5066282749176025 / exp(-x^2 / 2)),
// -infinity at the ends (where the density is 0) and where QWGT is 0.
double curve_point_base(std::size_t q, std::size_t QN, double x) {
  if (q == 0 || q + 1 >= QN || !(QUADGR.QWGT[q] > 0.0)) return -HUGE_VAL;
  return std::log(QUADGR.QWGT[q] * 2.5066282749176025 / std::exp(-0.5 * x * x));
}

// The Ramsay curve with the items held: F(b) = -sum_p f_p log sum_q
// L(p, q) w_q(b) over the pattern rows p (frequency f_p) and the grid
// points q, L(p, q) the product of the row's item probabilities at q as
// the walk takes them (prob_guard), w the curve's weights. The log of the
// curve's density at q is the trapezoid integral of its spline, linear in
// the coefficients b: sum_k D(q, k) b_k; the weights are the density
// times QWGT(q) 2.5066282749176025 / exp(-x_q^2 / 2) over the interior
// points (the density is 0 at the ends), scaled to QWGT's sum, so that
//   log w_q = base_q + (D b)_q - log sum_r exp(base_r + (D b)_r),
// an exponential family in b: d log w_q / db = D_q - Dbar, Dbar the
// weights' mean row, and
//   dF/db = -sum_q (n_q - N w_q) D_q,
//   d2F/db2 = N Cov_w(D) - sum_q n_q D_q D_q' + sum_p f_p m_p m_p',
// n_q = sum_p f_p post(p, q) the rows' expected counts at q, N their sum,
// m_p = sum_q post(p, q) D_q. Each row's L is held divided by its largest
// point (its log apart), so that no row underflows.
class HeldItemsCurve {
 public:
  bool build(std::span<const double> X, std::span<const int32_t> IY, const ProbArray& FARRAY);
  std::size_t coefficients() const { return K; }
  // The log weights at b (every point; -infinity at the ends and at the
  // point OFF, when given).
  void log_weights(std::span<const double> b, std::span<double> lw,
                   std::size_t OFF = std::size_t(-1)) const;
  double value(std::span<const double> b) const;
  // F at b with the weight taken off the point OFF (the others scaled to
  // the whole).
  double value_without(std::span<const double> b, std::size_t OFF) const;
  // F at b, its gradient G and Hessian H (K x K).
  double derivatives(std::span<const double> b, std::span<double> G, std::span<double> H) const;
  std::vector<double> b0;     // X's coefficients
  std::vector<int32_t> code;  // their parameter numbers (1-based)
  std::vector<double> D;      // Q x K, D(q, k) at q K + k

 private:
  std::size_t Q = 0, K = 0, P = 0;
  std::vector<double> base;  // per point; -infinity at the ends
  std::vector<double> L;     // P x Q, each row over its largest
  std::vector<double> logtop, freq;
  mutable std::vector<double> lw, w, post, m;
  double mass = 0.0;  // QWGT's sum, the weights' sum
  double rows_value(std::span<const double> b, bool posterior,
                    std::size_t off = std::size_t(-1)) const;
};

bool HeldItemsCurve::build(std::span<const double> X, std::span<const int32_t> IY,
                           const ProbArray& FARRAY) {
  const int32_t N = PARVAL.NFRCE, NPAT = DATDES.NNN, IVB = DATDES.IVB;
  if (MLRCOM.BSP == 0 || FACINF.FACTORS != 1 || std::max(GRPCOM.NGRP, 1) != 1 || NCOVT != 0 ||
      MLRCOM.MLFLAG != 0 || RUNOPT.NQUAD < 3 || NPAT < 1 || IVB < 1 || FARRAY.points < RUNOPT.NQUAD)
    return false;
  Q = std::size_t(std::min(RUNOPT.NQUAD, int32_t(QUADGR.QNODE.size())));
  K = std::size_t(std::clamp(MLRCOM.KNOTS, 0, int32_t(MLRCOM.IKNOTS.size())));
  if (K < 1) return false;
  code.resize(K);
  b0.resize(K);
  for (std::size_t k = 0; k < K; ++k) {
    code[k] = MLRCOM.IKNOTS[k];
    if (code[k] < 1 || code[k] > N || std::size_t(code[k]) > X.size()) return false;
    b0[k] = X[std::size_t(code[k] - 1)];
  }
  // D: the spline of each unit coefficient, integrated by trapezoids.
  const std::span<const double> nodes(QUADGR.QNODE.data(), Q);
  std::vector<double> unit(X.begin(), X.end()), s(Q);
  for (const int32_t c : code) unit[std::size_t(c - 1)] = 0.0;
  D.assign(Q * K, 0.0);
  for (std::size_t k = 0; k < K; ++k) {
    unit[std::size_t(code[k] - 1)] = 1.0;
    if (!rcurve_spline(unit, int32_t(Q), nodes, s)) return false;
    unit[std::size_t(code[k] - 1)] = 0.0;
    for (std::size_t q = 1; q < Q; ++q)
      D[q * K + k] = D[(q - 1) * K + k] + (s[q] + s[q - 1]) / 2.0 * (nodes[q] - nodes[q - 1]);
  }
  mass = 0.0;
  base.assign(Q, -HUGE_VAL);
  for (std::size_t q = 0; q < Q; ++q) {
    mass += QUADGR.QWGT[q];
    base[q] = curve_point_base(q, Q, nodes[q]);
  }
  if (!(mass > 0.0)) return false;
  // The rows' likelihoods at the points.
  P = std::size_t(NPAT);
  L.assign(P * Q, 0.0);
  logtop.assign(P, 0.0);
  freq.assign(P, 0.0);
  std::vector<double> logL(Q);
  for (std::size_t p = 0; p < P; ++p) {
    freq[p] = std::max(IY[std::size_t(IVB) * P + p], 0);
    std::fill(logL.begin(), logL.end(), 0.0);
    for (int32_t j = 1; j <= IVB; ++j) {
      if (PARMAP.IUSE[std::size_t(j - 1)] != 1) continue;
      const int32_t y = IY[std::size_t(j - 1) * P + p];
      if (y < 0 || y >= ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] || y >= FARRAY.cats)
        continue;
      for (std::size_t q = 0; q < Q; ++q)
        logL[q] += std::log(prob_guard(FARRAY.f(j, y + 1, int64_t(q) + 1)));
    }
    double top = -HUGE_VAL;
    for (std::size_t q = 0; q < Q; ++q) top = std::max(top, logL[q]);
    if (!std::isfinite(top)) return false;
    logtop[p] = top;
    for (std::size_t q = 0; q < Q; ++q) L[p * Q + q] = std::exp(logL[q] - top);
  }
  lw.resize(Q);
  w.resize(Q);
  post.resize(P * Q);
  m.resize(K);
  return true;
}

void HeldItemsCurve::log_weights(std::span<const double> b, std::span<double> out,
                                 std::size_t OFF) const {
  double top = -HUGE_VAL;
  for (std::size_t q = 0; q < Q; ++q) {
    double y = q == OFF ? -HUGE_VAL : base[q];
    if (std::isfinite(y))
      for (std::size_t k = 0; k < K; ++k) y += D[q * K + k] * b[k];
    out[q] = y;
    top = std::max(top, y);
  }
  double sum = 0.0;
  for (std::size_t q = 0; q < Q; ++q) sum += std::exp(out[q] - top);
  const double shift = top + std::log(sum) - std::log(mass);
  for (std::size_t q = 0; q < Q; ++q) out[q] -= shift;
}

double HeldItemsCurve::rows_value(std::span<const double> b, bool posterior,
                                  std::size_t off) const {
  log_weights(b, lw, off);
  for (std::size_t q = 0; q < Q; ++q) w[q] = std::exp(lw[q]);
  double F = 0.0;
  for (std::size_t p = 0; p < P; ++p) {
    if (!(freq[p] > 0.0)) continue;
    const double* row = L.data() + p * Q;
    double sum = 0.0;
    for (std::size_t q = 0; q < Q; ++q) sum += row[q] * w[q];
    if (!(sum > 0.0)) return HUGE_VAL;
    F -= freq[p] * (logtop[p] + std::log(sum));
    if (posterior)
      for (std::size_t q = 0; q < Q; ++q) post[p * Q + q] = row[q] * w[q] / sum;
  }
  return F;
}

double HeldItemsCurve::value(std::span<const double> b) const { return rows_value(b, false); }

double HeldItemsCurve::value_without(std::span<const double> b, std::size_t OFF) const {
  return rows_value(b, false, OFF);
}

double HeldItemsCurve::derivatives(std::span<const double> b, std::span<double> G,
                                   std::span<double> H) const {
  const double F = rows_value(b, true);
  std::vector<double> n(Q, 0.0), bar(K, 0.0);
  double total = 0.0;
  std::fill(H.begin(), H.begin() + std::ptrdiff_t(K * K), 0.0);
  for (std::size_t p = 0; p < P; ++p) {
    if (!(freq[p] > 0.0)) continue;
    std::fill(m.begin(), m.end(), 0.0);
    for (std::size_t q = 0; q < Q; ++q) {
      const double pq = post[p * Q + q];
      n[q] += freq[p] * pq;
      for (std::size_t k = 0; k < K; ++k) m[k] += pq * D[q * K + k];
    }
    for (std::size_t a = 0; a < K; ++a)
      for (std::size_t c = 0; c < K; ++c) H[a * K + c] += freq[p] * m[a] * m[c];
    total += freq[p];
  }
  const double share = total / mass;  // N w_q = share times the weight
  for (std::size_t q = 0; q < Q; ++q)
    for (std::size_t k = 0; k < K; ++k) bar[k] += w[q] / mass * D[q * K + k];
  for (std::size_t k = 0; k < K; ++k) G[k] = 0.0;
  for (std::size_t q = 0; q < Q; ++q) {
    const double nw = share * w[q];
    for (std::size_t k = 0; k < K; ++k) G[k] -= (n[q] - nw) * D[q * K + k];
    for (std::size_t a = 0; a < K; ++a)
      for (std::size_t c = 0; c < K; ++c) H[a * K + c] += (nw - n[q]) * D[q * K + a] * D[q * K + c];
  }
  for (std::size_t a = 0; a < K; ++a)
    for (std::size_t c = 0; c < K; ++c) H[a * K + c] -= total * bar[a] * bar[c];
  return F;
}

// Newton steps on F(b) within the plane c'b = c'b1 through B (on entry a
// point of it, on return the lowest point found), the Hessian's
// curvatures taken at their size; the value there.
double plane_minimum(const HeldItemsCurve& curve, std::span<const double> c, std::vector<double>& B,
                     double rounding) {
  const std::size_t K = curve.coefficients();
  // Z: an orthonormal basis of the plane's directions, the last K - 1
  // columns of the Householder reflection that takes c to the first axis.
  double cc = 0.0;
  for (std::size_t k = 0; k < K; ++k) cc += c[k] * c[k];
  const double cn = std::sqrt(cc);
  std::vector<double> v(c.begin(), c.begin() + std::ptrdiff_t(K));
  v[0] += v[0] >= 0.0 ? cn : -cn;
  double vv = 0.0;
  for (const double e : v) vv += e * e;
  const std::size_t M = K - 1;
  std::vector<double> Z(K * M, 0.0);  // column j at j K
  for (std::size_t j = 0; j < M; ++j)
    for (std::size_t k = 0; k < K; ++k)
      Z[j * K + k] = (k == j + 1 ? 1.0 : 0.0) - (vv > 0.0 ? 2.0 * v[k] * v[j + 1] / vv : 0.0);
  std::vector<double> G(K), H(K * K), gz(M), hz(M * M), eval, V, d(K), trial(K);
  double F = curve.derivatives(B, G, H);
  for (int32_t it = 0; it < 60 && M > 0 && std::isfinite(F); ++it) {
    for (std::size_t a = 0; a < M; ++a) {
      double s = 0.0;
      for (std::size_t k = 0; k < K; ++k) s += Z[a * K + k] * G[k];
      gz[a] = s;
    }
    for (std::size_t a = 0; a < M; ++a)
      for (std::size_t e = 0; e < M; ++e) {
        double s = 0.0;
        for (std::size_t k = 0; k < K; ++k)
          for (std::size_t l = 0; l < K; ++l) s += Z[a * K + k] * H[k * K + l] * Z[e * K + l];
        hz[e * M + a] = s;
      }
    symmetric_eigen(int32_t(M), hz, eval, V);
    double top = 0.0;
    for (const double e : eval) top = std::max(top, std::abs(e));
    const double floor = 1.0e-10 * top + 1.0e-300;
    std::fill(d.begin(), d.end(), 0.0);
    double slope = 0.0;
    for (std::size_t e = 0; e < M; ++e) {
      double vg = 0.0;
      for (std::size_t a = 0; a < M; ++a) vg += V[e * M + a] * gz[a];
      const double t = -vg / std::max(std::abs(eval[e]), floor);
      slope += vg * t;
      for (std::size_t a = 0; a < M; ++a)
        for (std::size_t k = 0; k < K; ++k) d[k] += t * V[e * M + a] * Z[a * K + k];
    }
    if (!(slope < 0.0)) break;
    double f = HUGE_VAL;
    for (double t = 1.0; t > 1.0e-9; t *= 0.5) {
      for (std::size_t k = 0; k < K; ++k) trial[k] = B[k] + t * d[k];
      f = curve.value(trial);
      if (f < F + 1.0e-4 * t * slope) break;
    }
    if (!(f < F)) break;
    const double gain = F - f;
    B = trial;
    F = curve.derivatives(B, G, H);
    if (gain < 1.0e-3 * rounding) break;
  }
  return F;
}

}  // namespace

std::vector<double> curve_log_shares(std::span<const double> X) {
  if (MLRCOM.BSP == 0 || RUNOPT.NQUAD < 3) return {};
  const std::size_t Q = std::size_t(std::min(RUNOPT.NQUAD, int32_t(QUADGR.QNODE.size())));
  const std::span<const double> nodes(QUADGR.QNODE.data(), Q);
  std::vector<double> s(Q), out(Q, -HUGE_VAL);
  if (!rcurve_spline(X, int32_t(Q), nodes, s)) return {};
  // log w_q = W_q + log(QWGT_q 2.5066282749176025 / exp(-x_q^2 / 2)) less
  // the log of their sum over the interior points, W the trapezoid
  // integral of the spline.
  double W = 0.0, top = -HUGE_VAL, mass = 0.0;
  for (std::size_t q = 0; q < Q; ++q) {
    if (q > 0) W += (s[q] + s[q - 1]) / 2.0 * (nodes[q] - nodes[q - 1]);
    mass += QUADGR.QWGT[q];
    const double base = curve_point_base(q, Q, nodes[q]);
    if (base > -HUGE_VAL) out[q] = W + base;
    top = std::max(top, out[q]);
  }
  if (!std::isfinite(top) || !(mass > 0.0)) return {};
  double sum = 0.0;
  for (const double v : out) sum += std::exp(v - top);
  const double shift = top + std::log(sum);
  for (double& v : out) v -= shift;
  return out;
}

namespace {

// The interior points where the log weights LW (their sum's log LOG_MASS)
// leave less than WEIGHT_OFF_SHARE of the whole, lightest first.
std::vector<std::size_t> light_points(std::span<const double> LW, double LOG_MASS) {
  std::vector<std::size_t> light;
  for (std::size_t q = 1; q + 1 < LW.size(); ++q)
    if (std::isfinite(LW[q]) && LW[q] - LOG_MASS < std::log(WEIGHT_OFF_SHARE)) light.push_back(q);
  std::sort(light.begin(), light.end(),
            [&](std::size_t a, std::size_t b) { return LW[a] < LW[b]; });
  return light;
}

// The profile of F as the curve takes the weight off the point whose log
// weight has the derivative C at X: the lowest F in the planes of c'b
// DELTA = 0, 2, 4, 8 below X's (each from the last one's point). True
// where each is no higher than the one before (to ROUNDING); B the last
// plane's point and F_LAST its value.
bool profile_falls(const HeldItemsCurve& curve, std::span<const double> C, double ROUNDING_F,
                   std::vector<double>& B, double& F_LAST) {
  const std::size_t K = curve.coefficients();
  double cc = 0.0;
  for (std::size_t k = 0; k < K; ++k) cc += C[k] * C[k];
  if (!(cc > 0.0)) return false;
  B = curve.b0;
  double before = HUGE_VAL, last = 0.0;
  for (const double delta : {0.0, 2.0, 4.0, 8.0}) {
    for (std::size_t k = 0; k < K; ++k) B[k] -= (delta - last) * C[k] / cc;
    last = delta;
    const double f = plane_minimum(curve, C, B, ROUNDING_F);
    if (!(std::isfinite(f) && f <= before + ROUNDING_F)) return false;
    before = f;
  }
  F_LAST = before;
  return true;
}

}  // namespace

CurveRunOff probe_curve_off(std::span<const double> X, double F0, std::span<const int32_t> IY,
                            const ProbArray& FARRAY) {
  CurveRunOff result;
  HeldItemsCurve curve;
  if (!std::isfinite(F0) || !curve.build(X, IY, FARRAY)) return result;
  const std::size_t K = curve.coefficients(), Q = curve.D.size() / K;
  // The held items' likelihood must be the estimation's at X.
  if (K < 2 || !(std::abs(curve.value(curve.b0) - F0) <= 1.0e-9 * std::abs(F0))) return result;
  const double rounding = ROUNDING * std::abs(F0);
  std::vector<double> lw(Q), lw_to(Q), c(K), B;
  curve.log_weights(curve.b0, lw);
  double mass = 0.0;
  for (std::size_t q = 0; q < Q; ++q) mass += std::isfinite(lw[q]) ? std::exp(lw[q]) : 0.0;
  const double log_mass = std::log(mass);
  for (const std::size_t q : light_points(lw, log_mass)) {
    // A weight that F no longer sees, to its rounding: the curve has
    // taken it off already.
    if (const double f = curve.value_without(curve.b0, q); std::abs(f - F0) <= rounding) {
      result.node = int32_t(q) + 1;
      result.from = lw[q] - log_mass;
      result.to = -HUGE_VAL;
      result.gain = std::max(F0 - f, 0.0);
      return result;
    }
    // c = D_q - Dbar at X, the derivative of the point's log weight.
    for (std::size_t k = 0; k < K; ++k) {
      double bar = 0.0;
      for (std::size_t r = 0; r < Q; ++r)
        if (std::isfinite(lw[r])) bar += std::exp(lw[r] - log_mass) * curve.D[r * K + k];
      c[k] = curve.D[q * K + k] - bar;
    }
    double f = 0.0;
    if (!profile_falls(curve, c, rounding, B, f)) continue;
    curve.log_weights(B, lw_to);
    if (!(lw_to[q] < lw[q])) continue;
    result.node = int32_t(q) + 1;
    result.from = lw[q] - log_mass;
    result.to = lw_to[q] - log_mass;
    result.gain = std::max(F0 - f, 0.0);
    result.point.assign(X.begin(), X.end());
    for (std::size_t k = 0; k < K; ++k) result.point[std::size_t(curve.code[k] - 1)] = B[k];
    return result;
  }
  return result;
}

ProbeResult probe_quasi_newton(std::span<const double> X, double F0, std::span<const double> G0,
                               std::span<const ModelBound> bounds, const ProbeValue& VALUE,
                               const ProbeGradient& GRADIENT, const ProbeProduct& PRODUCT,
                               int32_t STEPS, double GTOL) {
  ProbeResult result;
  const std::size_t n = X.size();
  if (n < 1 || G0.size() < n || !std::isfinite(F0)) return result;
  std::vector<double> x(X.begin(), X.end()), g(G0.begin(), G0.begin() + std::ptrdiff_t(n)),
      g_new(n), H(n * n), B(n * n, 0.0), e(n, 0.0), col(n), eval, V, d(n), trial(n), mask(n), s(n),
      y(n), By(n);
  // Parameters at a bound of their range stay out.
  const auto masked = [&](std::span<const double> at) {
    std::fill(mask.begin(), mask.end(), 1.0);
    for (const ModelBound& b : bounds)
      if (bound_side(b, at) != 0) {
        mask[std::size_t(b.v - 1)] = 0.0;
        if (b.u >= 1) mask[std::size_t(b.u - 1)] = 0.0;
      }
  };
  masked(x);
  // The first inverse: the exact Hessian's, each curvature at its size.
  for (std::size_t i = 0; i < n; ++i) {
    e[i] = 1.0;
    const bool formed = PRODUCT(e, col);
    e[i] = 0.0;
    if (!formed) return result;
    for (std::size_t r = 0; r < n; ++r) H[i * n + r] = mask[i] * mask[r] * col[r];
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t r = 0; r < i; ++r)
      H[i * n + r] = H[r * n + i] = 0.5 * (H[i * n + r] + H[r * n + i]);
  symmetric_eigen(int32_t(n), H, eval, V);
  double top = 0.0;
  for (const double ev : eval) top = std::max(top, std::abs(ev));
  if (!(top > 0.0) || !std::isfinite(top)) return result;
  const double floor = 1.0e-10 * top;
  for (std::size_t a = 0; a < n; ++a) {
    const double inv = 1.0 / std::max(std::abs(eval[a]), floor);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t r = 0; r < n; ++r) B[i * n + r] += V[a * n + i] * inv * V[a * n + r];
  }
  double F = F0;
  // Along each direction of a curvature that is not positive to within
  // 1E-6 of the largest (a coefficient that the likelihood holds only where
  // the curve has all but taken the weight off some points, or a saddle),
  // both ways, steps of 1 to 256: the likelihood may fall far along it,
  // where the curve changes shape, and flat or rising near X. The descent
  // goes on from the lowest point found.
  for (std::size_t a = 0; a < n; ++a) {
    if (eval[a] > 1.0e-6 * top) continue;
    for (const double sign : {1.0, -1.0})
      for (const double t : {1.0, 4.0, 16.0, 64.0, 256.0}) {
        for (std::size_t i = 0; i < n; ++i) d[i] = sign * V[a * n + i] * mask[i];
        const double tmax = feasible_step(x, d, bounds, t);
        if (!(tmax > 0.0)) break;
        for (std::size_t i = 0; i < n; ++i) trial[i] = x[i] + tmax * d[i];
        ++result.evaluations;
        const double f = VALUE(trial);
        if (std::isfinite(f) && f < F - ROUNDING * std::abs(F0) && GRADIENT(trial, g_new)) {
          F = f;
          x.swap(trial);
          g.swap(g_new);
          masked(x);
        }
        if (tmax < t) break;
      }
  }
  // The gains of the last STALL steps.
  constexpr int32_t STALL = 25;
  std::vector<double> gains(STALL, HUGE_VAL);
  for (int32_t step = 0; step < STEPS; ++step) {
    double slope = 0.0, gmax = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double v = 0.0;
      for (std::size_t r = 0; r < n; ++r) v -= B[i * n + r] * mask[r] * g[r];
      d[i] = mask[i] * v;
      slope += g[i] * d[i];
      gmax = std::max(gmax, mask[i] * std::abs(g[i]));
    }
    if (!(gmax > GTOL) || !(slope < 0.0)) break;
    double f = HUGE_VAL, t = feasible_step(x, d, bounds, 1.0);
    for (int32_t cut = 0; cut < 40 && t > 0.0; ++cut, t *= 0.5) {
      for (std::size_t i = 0; i < n; ++i) trial[i] = x[i] + t * d[i];
      ++result.evaluations;
      f = VALUE(trial);
      if (std::isfinite(f) && f <= F + 1.0e-4 * t * slope) break;
    }
    if (!(std::isfinite(f) && f < F) || !GRADIENT(trial, g_new)) break;
    gains[std::size_t(step % STALL)] = F - f;
    // BFGS on the inverse: B := (I - r s y') B (I - r y s') + r s s'.
    double sy = 0.0, ss = 0.0, yy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      s[i] = trial[i] - x[i];
      y[i] = mask[i] * (g_new[i] - g[i]);
      sy += s[i] * y[i];
      ss += s[i] * s[i];
      yy += y[i] * y[i];
    }
    if (sy > 1.0e-12 * std::sqrt(ss * yy)) {
      const double r = 1.0 / sy;
      double yBy = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        double v = 0.0;
        for (std::size_t c = 0; c < n; ++c) v += B[i * n + c] * y[c];
        By[i] = v;
        yBy += y[i] * v;
      }
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < n; ++c)
          B[i * n + c] += (1.0 + yBy * r) * r * s[i] * s[c] - r * (By[i] * s[c] + s[i] * By[c]);
    }
    x.swap(trial);
    g.swap(g_new);
    F = f;
    masked(x);
    double recent = 0.0;
    for (const double v : gains) recent += v;
    if (recent < 1.0e-3 * TAU) break;
  }
  if (F0 - F > 0.0) {
    result.gain = F0 - F;
    result.point = std::move(x);
    result.code = 2;
  }
  return result;
}

}  // namespace pellam
