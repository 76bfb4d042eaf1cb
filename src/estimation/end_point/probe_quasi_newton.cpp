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

namespace {

// The run of probe_quasi_newton from X, its steps in the order the probe
// takes them: the inverse of the exact Hessian at X, the directions of
// little or negative curvature, then BFGS steps on that inverse. X, G and
// F the point reached, its gradient and value; the parameters at a bound
// of their range (mask 0) stay out.
class QuasiNewtonRun {
 public:
  QuasiNewtonRun(std::span<const double> X, double F0, std::span<const double> G0,
                 std::span<const ModelBound> bounds, const ProbeValue& VALUE,
                 const ProbeGradient& GRADIENT, ProbeResult& result)
      : n(X.size()),
        F0(F0),
        bounds(bounds),
        VALUE(VALUE),
        GRADIENT(GRADIENT),
        result(result),
        x(X.begin(), X.end()),
        g(G0.begin(), G0.begin() + std::ptrdiff_t(n)),
        g_new(n),
        H(n * n),
        B(n * n, 0.0),
        e(n, 0.0),
        col(n),
        d(n),
        trial(n),
        mask(n),
        s(n),
        y(n),
        By(n),
        F(F0) {
    masked(x);
  }

  // The first inverse B: the exact Hessian's (by a PRODUCT with each
  // axis), each curvature at its size; false where a product fails or the
  // Hessian vanishes.
  bool first_inverse(const ProbeProduct& PRODUCT) {
    for (std::size_t i = 0; i < n; ++i) {
      e[i] = 1.0;
      const bool formed = PRODUCT(e, col);
      e[i] = 0.0;
      if (!formed) return false;
      for (std::size_t r = 0; r < n; ++r) H[i * n + r] = mask[i] * mask[r] * col[r];
    }
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t r = 0; r < i; ++r)
        H[i * n + r] = H[r * n + i] = 0.5 * (H[i * n + r] + H[r * n + i]);
    symmetric_eigen(int32_t(n), H, eval, V);
    top = 0.0;
    for (const double ev : eval) top = std::max(top, std::abs(ev));
    if (!(top > 0.0) || !std::isfinite(top)) return false;
    const double floor = 1.0e-10 * top;
    for (std::size_t a = 0; a < n; ++a) {
      const double inv = 1.0 / std::max(std::abs(eval[a]), floor);
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t r = 0; r < n; ++r) B[i * n + r] += V[a * n + i] * inv * V[a * n + r];
    }
    return true;
  }

  // Along each direction of a curvature that is not positive to within
  // 1E-6 of the largest (a coefficient that the likelihood holds only where
  // the curve has all but taken the weight off some points, or a saddle),
  // both ways, steps of 1 to 256: the likelihood may fall far along it,
  // where the curve changes shape, and flat or rising near X. The descent
  // goes on from the lowest point found.
  void try_flat_directions() {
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
  }

  // At most STEPS BFGS steps, until the largest free gradient entry is at
  // most GTOL, a step fails, or the last STALL steps gained less than a
  // thousandth of the tolerance.
  void descend(int32_t STEPS, double GTOL) {
    constexpr int32_t STALL = 25;
    std::vector<double> gains(STALL, HUGE_VAL);
    for (int32_t step = 0; step < STEPS; ++step) {
      double slope = 0.0;
      if (!newton_direction(GTOL, slope)) break;
      const double f = line_search(slope);
      if (!(std::isfinite(f) && f < F) || !GRADIENT(trial, g_new)) break;
      gains[std::size_t(step % STALL)] = F - f;
      update_inverse();
      x.swap(trial);
      g.swap(g_new);
      F = f;
      masked(x);
      double recent = 0.0;
      for (const double v : gains) recent += v;
      if (recent < 1.0e-3 * TAU) break;
    }
  }

  // The point reached, where it lies lower than X (code 2).
  void keep_lower() {
    if (F0 - F > 0.0) {
      result.gain = F0 - F;
      result.point = std::move(x);
      result.code = 2;
    }
  }

 private:
  // Parameters at a bound of their range stay out.
  void masked(std::span<const double> at) {
    std::fill(mask.begin(), mask.end(), 1.0);
    for (const ModelBound& b : bounds)
      if (bound_side(b, at) != 0) {
        mask[std::size_t(b.v - 1)] = 0.0;
        if (b.u >= 1) mask[std::size_t(b.u - 1)] = 0.0;
      }
  }

  // d = -B g (free entries) and its SLOPE; false where the free gradient
  // is within GTOL or d does not descend.
  bool newton_direction(double GTOL, double& slope) {
    double gmax = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double v = 0.0;
      for (std::size_t r = 0; r < n; ++r) v -= B[i * n + r] * mask[r] * g[r];
      d[i] = mask[i] * v;
      slope += g[i] * d[i];
      gmax = std::max(gmax, mask[i] * std::abs(g[i]));
    }
    return gmax > GTOL && slope < 0.0;
  }

  // F at the first point TRIAL along d, from the longest step of at most 1
  // within the bounds, halved up to 40 times, that lowers F enough (the
  // last one tried where none does).
  double line_search(double slope) {
    double f = HUGE_VAL, t = feasible_step(x, d, bounds, 1.0);
    for (int32_t cut = 0; cut < 40 && t > 0.0; ++cut, t *= 0.5) {
      for (std::size_t i = 0; i < n; ++i) trial[i] = x[i] + t * d[i];
      ++result.evaluations;
      f = VALUE(trial);
      if (std::isfinite(f) && f <= F + 1.0e-4 * t * slope) break;
    }
    return f;
  }

  // BFGS on the inverse: B := (I - r s y') B (I - r y s') + r s s', for the
  // step from x to TRIAL.
  void update_inverse() {
    double sy = 0.0, ss = 0.0, yy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      s[i] = trial[i] - x[i];
      y[i] = mask[i] * (g_new[i] - g[i]);
      sy += s[i] * y[i];
      ss += s[i] * s[i];
      yy += y[i] * y[i];
    }
    if (!(sy > 1.0e-12 * std::sqrt(ss * yy))) return;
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

  std::size_t n;
  double F0;
  std::span<const ModelBound> bounds;
  const ProbeValue& VALUE;
  const ProbeGradient& GRADIENT;
  ProbeResult& result;
  std::vector<double> x, g, g_new, H, B, e, col, eval, V, d, trial, mask, s, y, By;
  double top = 0.0;  // the largest curvature's size
  double F;
};

}  // namespace

ProbeResult probe_quasi_newton(std::span<const double> X, double F0, std::span<const double> G0,
                               std::span<const ModelBound> bounds, const ProbeValue& VALUE,
                               const ProbeGradient& GRADIENT, const ProbeProduct& PRODUCT,
                               int32_t STEPS, double GTOL) {
  ProbeResult result;
  if (X.size() < 1 || G0.size() < X.size() || !std::isfinite(F0)) return result;
  QuasiNewtonRun run(X, F0, G0, bounds, VALUE, GRADIENT, result);
  if (!run.first_inverse(PRODUCT)) return result;
  run.try_flat_directions();
  run.descend(STEPS, GTOL);
  run.keep_lower();
  return result;
}

}  // namespace pellam
