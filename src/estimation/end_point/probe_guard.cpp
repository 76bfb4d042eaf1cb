// probe_guard.cpp: the probe beyond a guard of the estimators (see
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

}  // namespace

void refit_entries(std::span<double> X, double& F, std::span<const int32_t> CODES,
                   const ProbeValue& VALUE, int32_t STEPS, std::span<const ModelBound> BOUNDS,
                   double LEVEL) {
  // A code at a bound of its own stays there (its differences would read
  // the likelihood outside the model); the others move within the bounds.
  std::vector<int32_t> kept;
  for (const int32_t u : CODES) {
    const bool held = std::any_of(BOUNDS.begin(), BOUNDS.end(), [&](const ModelBound& b) {
      return (b.v == u || b.u == u) && bound_side(b, X) != 0;
    });
    if (!held) kept.push_back(u);
  }
  CODES = kept;
  const std::size_t m = CODES.size();
  if (m == 0) return;
  const auto inside = [&](std::span<const double> p) {
    for (const ModelBound& b : BOUNDS) {
      const double v = bound_value(b, p);
      if (v < b.lo || v > b.hi) return false;
    }
    return true;
  };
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
  for (int32_t it = 0; it < STEPS; ++it) {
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
    // The Newton step's predicted gain: nothing the rounding of F would
    // show (the halvings of the search would each find F unchanged), or
    // far too little to bring F down to LEVEL.
    if (definite) {
      const double predicted = -0.5 * slope;
      if (predicted < ROUNDING * std::abs(F) || F - LEVEL > STAYS_ABOVE * predicted) return;
    }
    double f = HUGE_VAL;
    for (double t = definite ? 1.0 : 1.0 / std::max(1.0, std::sqrt(-slope)); t > 1.0e-8; t *= 0.5) {
      for (std::size_t i = 0; i < m; ++i) at(i) = X[std::size_t(CODES[i] - 1)] + t * d[i];
      if (!inside(x)) {
        f = HUGE_VAL;
        continue;
      }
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

}  // namespace pellam
