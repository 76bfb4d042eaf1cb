// probe_quasi_newton.cpp: the long descent of the end-point test (see
// probes.h).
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
