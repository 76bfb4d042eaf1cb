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
#include "data/mldata.h"
#include "estimation/convergence.h"
#include "likelihood/girtfcn.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "model/item_terms.h"
#include "model/qmultiiter.h"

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

ProbeResult probe_steeper(std::span<const double> X, double F0, const ProbeValue& VALUE) {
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
  std::vector<double> x(X.begin(), X.end());
  std::vector<std::vector<int32_t>> done;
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
      // F with the item FACTOR times as steep, about its location and, for a
      // steep one on one trait, about either node beside it (the
      // predictor kept there), and each boundary about its own node: on a
      // grid a curve that is almost a step matters only where it passes a
      // node, so growing steeper about that node may gain where growing
      // steeper about the location loses.
      const auto trial = [&](double factor) {
        for (const int32_t u : codes) x[std::size_t(u - 1)] = factor * X[std::size_t(u - 1)];
        ++result.evaluations;
        const double f0 = VALUE(x);
        if (!steep || D != 1 || pivoted.empty() || !std::isfinite(f0)) return f0;
        double best = f0;
        std::vector<double> kept(x);
        for (const double node : nodes) {
          for (const auto& [u, k] : pivoted)
            x[std::size_t(u - 1)] = X[std::size_t(u - 1)] + k * (factor - 1.0) * a1 * node;
          ++result.evaluations;
          const double f = VALUE(x);
          if (std::isfinite(f) && f < best) {
            best = f;
            kept = x;
          }
        }
        if (!own.empty()) {
          for (const auto& [u, shift] : own)
            x[std::size_t(u - 1)] = factor * X[std::size_t(u - 1)] + (factor - 1.0) * shift;
          ++result.evaluations;
          const double f = VALUE(x);
          if (std::isfinite(f) && f < best) {
            best = f;
            kept = x;
          }
        }
        x = kept;
        return best;
      };
      // Each trial's F against the one before: F0, then the item 2, 4 and 8
      // times as steep.
      double before = F0;
      bool falling = true;
      for (const double factor : {2.0, 4.0, 8.0}) {
        const double f = trial(factor);
        const double gain = std::isfinite(f) ? F0 - f : -HUGE_VAL;
        // Falling, or flat to its rounding (the item separates the grid
        // points already, where the likelihood no longer depends on it).
        falling = falling && std::isfinite(f) && f <= before + ROUNDING * std::abs(F0);
        before = f;
        if (gain > result.gain && !result.rising) {
          result.gain = gain;
          result.row = r;
          result.point = x;
        }
        // F rises as the item grows steeper: a slope of finite maximum
        // (only a steep item gets the longer trials).
        if (!falling && !steep) break;
      }
      if (falling) result.rising_rows.push_back(r);
      if (falling && !result.rising) {
        result.rising = true;
        result.row = r;
        result.gain = std::max(F0 - before, 0.0);
        result.point = x;
      }
      for (const int32_t u : codes) x[std::size_t(u - 1)] = X[std::size_t(u - 1)];
    }
  return result;
}

namespace {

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
  std::vector<double> qg(std::size_t(KMAX), 0.0), diag, off, rhs;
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
    std::vector<double> b(rhs);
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
    for (std::size_t e = 0; e < k; ++e) {
      double qg = 0.0;  // (V' Q' G)_e
      for (std::size_t m = 0; m < k; ++m) {
        double dot = 0.0;
        for (std::size_t i = 0; i < n; ++i) dot += Q[m * n + i] * mask[i] * sg[i];
        qg += V[e * k + m] * dot;
      }
      const double c = -qg / eval[e];
      for (std::size_t m = 0; m < k; ++m) {
        const double cm = c * V[e * k + m];
        for (std::size_t i = 0; i < n; ++i) y[i] += cm * Q[m * n + i];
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

}  // namespace pellam
