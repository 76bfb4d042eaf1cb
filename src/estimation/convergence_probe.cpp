// convergence_probe.cpp: the probes of the end-point test and the bounds of
// the estimation methods (see convergence_probe.h).
#include "estimation/convergence_probe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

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

// The probability below which the end-point tests count a category as
// negligible at a grid point.
constexpr double PROBE_SMALL_PROB = 0.001;

// F is -log L: the probes' tolerance on -2 log L is half of it on F.
constexpr double TAU = 0.5 * PROBE_TOLERANCE;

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
  const double c_lo = double(0.01f), c_hi = double(0.99f);
  const double low = double(0.01f);
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300), IVB = DATDES.IVB;
  const int32_t top = std::min(RUNOPT.MAXCAT + 2, PatternMatrixRecord::SLOTS);
  for (int32_t g = 1; g <= NGRP; ++g) {
    for (int32_t j = 1; j <= std::min(IVB, ItemCategoryTable::ITEMS); ++j) {
      const int32_t r = (g - 1) * IVB + j;
      if (r > PatternMatrixRecord::ROWS) break;
      if (const int32_t u = PATTERN_MATRIX.at(r, 1); free_code(u, X)) add({u, 0, 0.0, c_lo, c_hi});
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
  const auto at = [&](double t) {
    for (std::size_t i = 0; i < n; ++i) x[i] = X[i] + t * d[i];
    ++result.evaluations;
    const double f = VALUE(x);
    return std::isfinite(f) ? F0 - f : -HUGE_VAL;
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
      for (int32_t d = 0; d < D; ++d) steepest = std::max(steepest, std::abs(it.a[std::size_t(d)]));
      if (!(steepest * h > STEEP)) continue;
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
      for (const double factor : {2.0, 4.0}) {
        for (const int32_t u : codes) x[std::size_t(u - 1)] = factor * X[std::size_t(u - 1)];
        ++result.evaluations;
        const double f = VALUE(x);
        const double gain = std::isfinite(f) ? F0 - f : -HUGE_VAL;
        if (gain > result.gain) {
          result.gain = gain;
          result.row = r;
        }
      }
      for (const int32_t u : codes) x[std::size_t(u - 1)] = X[std::size_t(u - 1)];
    }
  return result;
}

ProbeResult probe_cap(std::span<const double> X, double F0, std::span<const double> G,
                      std::span<const int32_t> IY, const ProbArray& FA, const ProbeValue& VALUE) {
  ProbeResult result;
  const int32_t NPAT = DATDES.NNN, NITEM = DATDES.IVB;
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300);
  const int64_t NG = FA.points, cats = FA.cats;
  if (NPAT < 1 || NITEM < 1 || NG < 1 || cats < 1 || !std::isfinite(F0) ||
      IY.size() < std::size_t(NPAT) * (std::size_t(NITEM) + 1))
    return result;

  // 1. The dichotomous item rows with a free intercept (slot 3).
  struct Row {
    int32_t r, j, g, u;
  };
  std::vector<Row> rows;
  ItemTerms it;
  for (int32_t g = 1; g <= NGRP; ++g)
    for (int32_t j = 1; j <= NITEM; ++j) {
      const int32_t r = (g - 1) * NITEM + j;
      if (r > PatternMatrixRecord::ROWS || r > FA.rows) break;
      const int32_t u = PATTERN_MATRIX.at(r, 3);
      if (!free_code(u, X) || std::size_t(u) > G.size()) continue;
      resolve_item(r, X, it);
      if (it.family == 1) rows.push_back({r, j, g, u});
    }
  if (rows.empty()) return result;
  const std::size_t R = rows.size(), P = std::size_t(NG);

  // 2. Each row's predictor z, probability P1 before the floor and cap, and
  // its derivative by z, at every point, with each group's nodes rescaled as
  // the probability tables have them.
  std::vector<double> z(R * P), p1(R * P), dp(R * P), lower(R);
  {
    const int32_t D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
    const std::array<double, 150> saved = QUADGR.QNODE;
    std::array<int32_t, MAX_DIMS> idx{};
    const std::span<int32_t> k(idx.data(), std::size_t(D));
    std::array<double, MAX_DIMS> theta{};
    for (std::size_t i = 0; i < R; ++i) {
      const Row& row = rows[i];
      group_nodes(X, row.g, saved);
      resolve_item(row.r, X, it);
      lower[i] = it.c;
      for (int64_t l = 1; l <= NG; ++l) {
        QMULTIITER(int32_t(l), k);
        node_traits(k, D, theta.data());
        double v = -it.b[1];
        for (int32_t d = 0; d < D; ++d) v += it.a[std::size_t(d)] * theta[std::size_t(d)];
        const std::size_t at = i * P + std::size_t(l - 1);
        z[at] = v;
        p1[at] = item_prob_raw(it, theta.data(), 1);
        dp[at] = item_trait_grad(it, theta.data(), 1);
      }
    }
    QUADGR.QNODE = saved;
  }

  // 3. The grid weights and the logarithms of the tabled probabilities, by
  // row and category, over the points.
  product_grid(NG);
  std::vector<double> W = GRID_SCRATCH.W;
  if (W.size() < P || !density_weights(X, W)) return result;
  std::vector<double> logw(P);
  for (std::size_t l = 0; l < P; ++l) logw[l] = W[l] > 0.0 ? std::log(W[l]) : -HUGE_VAL;
  const int64_t NR = std::min<int64_t>(FA.rows, int64_t(NGRP) * NITEM);
  std::vector<double> logf(std::size_t(NR * cats) * P);
  for (int64_t r = 1; r <= NR; ++r)
    for (int64_t c = 1; c <= cats; ++c) {
      double* out = logf.data() + std::size_t(((r - 1) * cats + c - 1) * NG);
      for (int64_t l = 1; l <= NG; ++l) out[l - 1] = std::log(FA.f(r, c, l));
    }

  // 4. The expected counts at each point: of the answers n and the answers
  // 1 n1 of each row, from each pattern's posterior over the points.
  std::vector<std::vector<std::size_t>> of_group(std::size_t(NGRP) + 1);
  for (std::size_t i = 0; i < R; ++i) of_group[std::size_t(rows[i].g)].push_back(i);
  const std::vector<int32_t> group = groups_of_patterns(NPAT);
  std::vector<double> n(R * P, 0.0), n1(R * P, 0.0), lt(P), post(P);
  const auto response = [&](int32_t j, int32_t p) {
    return IY[std::size_t(j - 1) * std::size_t(NPAT) + std::size_t(p)];
  };
  for (int32_t p = 0; p < NPAT; ++p) {
    const int32_t f = IY[std::size_t(NITEM) * std::size_t(NPAT) + std::size_t(p)];
    const int32_t g = group[std::size_t(p)];
    if (f <= 0 || of_group[std::size_t(g)].empty()) continue;
    std::copy(logw.begin(), logw.end(), lt.begin());
    for (int32_t j = 1; j <= NITEM; ++j) {
      const int32_t y = response(j, p);
      const int64_t r = int64_t(g - 1) * NITEM + j;
      if (y < 0 || y >= ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] || y >= cats || r > NR)
        continue;
      const double* lf = logf.data() + std::size_t(((r - 1) * cats + y) * NG);
      for (std::size_t l = 0; l < P; ++l) lt[l] += lf[l];
    }
    const double top = *std::max_element(lt.begin(), lt.end());
    if (!std::isfinite(top)) continue;
    double sum = 0.0;
    for (std::size_t l = 0; l < P; ++l) sum += post[l] = std::exp(lt[l] - top);
    const double scale = double(f) / sum;
    for (const std::size_t i : of_group[std::size_t(g)]) {
      const int32_t y = response(rows[i].j, p);
      if (y < 0 || y > 1) continue;
      double* ni = n.data() + i * P;
      double* n1i = n1.data() + i * P;
      for (std::size_t l = 0; l < P; ++l) {
        const double v = post[l] * scale;
        ni[l] += v;
        if (y == 1) n1i[l] += v;
      }
    }
  }

  // 5. For each free intercept code, the predicted change of F at each
  // distance that brings a point up to the cap; the capped point nearest
  // the cap.
  const double cap = std::log(1000.0);
  struct Trial {
    double pred, d;
    int32_t u, r;
  };
  std::vector<Trial> trials;
  std::vector<int32_t> codes;
  for (const Row& row : rows)
    if (std::find(codes.begin(), codes.end(), row.u) == codes.end()) codes.push_back(row.u);
  double nearest = HUGE_VAL;
  struct Step {
    double d, jump;
    int32_t r;
  };
  std::vector<Step> steps;
  for (const int32_t u : codes) {
    double info = 0.0;
    steps.clear();
    for (std::size_t i = 0; i < R; ++i) {
      if (rows[i].u != u) continue;
      const double c = lower[i];
      const double jump = -std::log(c + (1.0 - c) * (1000.0 / 1001.0));
      for (std::size_t l = 0; l < P; ++l) {
        const std::size_t at = i * P + l;
        if (std::exp(z[at]) > 1000.0) {
          if (n1[at] * jump > 0.1 * TAU && z[at] - cap < nearest) {
            nearest = z[at] - cap;
            result.capped_row = rows[i].r;
            result.capped_point = int64_t(l) + 1;
            result.capped_gap = nearest;
          }
          continue;
        }
        if (n1[at] > 0.0) steps.push_back({std::max(cap - z[at], 0.0), n1[at] * jump, rows[i].r});
        const double q = p1[at];
        if (q >= PROBE_SMALL_PROB && 1.0 - q >= PROBE_SMALL_PROB && q < 1.0)
          info += n[at] * dp[at] * dp[at] / (q * (1.0 - q));
      }
    }
    std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.d < b.d; });
    double J = 0.0, best = -HUGE_VAL, best_d = 0.0;
    int32_t best_r = 0;
    const double g = G[std::size_t(u - 1)];
    for (std::size_t s = 0; s < steps.size(); ++s) {
      J += steps[s].jump;
      if (s + 1 < steps.size() && steps[s + 1].d == steps[s].d) continue;
      const double d = steps[s].d;
      const double pred = J + g * d - 0.5 * info * d * d;
      if (pred > best) {
        best = pred;
        best_d = d;
        best_r = steps[s].r;
      }
    }
    if (best > 0.5 * TAU) trials.push_back({best, best_d, u, best_r});
  }

  // 6. The best predictions, evaluated.
  std::sort(trials.begin(), trials.end(),
            [](const Trial& a, const Trial& b) { return a.pred > b.pred; });
  std::vector<double> x(X.begin(), X.begin() + std::ptrdiff_t(std::min(X.size(), G.size())));
  for (std::size_t t = 0; t < trials.size() && t < std::size_t(PROBE_CAP_TRIALS); ++t) {
    const Trial& trial = trials[t];
    const double saved = x[std::size_t(trial.u - 1)];
    x[std::size_t(trial.u - 1)] = saved - (trial.d + 1.0e-9);
    ++result.evaluations;
    const double f = VALUE(x);
    x[std::size_t(trial.u - 1)] = saved;
    const double gain = std::isfinite(f) ? F0 - f : -HUGE_VAL;
    if (gain > result.gain) {
      result.gain = gain;
      result.code = trial.u;
      result.row = trial.r;
      result.move = trial.d;
    }
  }
  return result;
}

}  // namespace pellam
