// probe_directions.cpp: the smooth probe along the gradient and the
// coordinates (see probes.h).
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

}  // namespace pellam
