// bounds.cpp: the bounds of the estimation methods, which the end-point
// test and its probes respect (see bounds.h).
#include "estimation/end_point/bounds.h"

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
#include "likelihood/kernel_walk.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "model/item_terms.h"
#include "model/qmultiiter.h"
#include "model/rcurve.h"

namespace pellam {

double bound_scale(const ModelBound& b, std::span<const double> x) {
  if (b.si == 0) return 1.0;
  const double s = std::sqrt(population_value(x, b.si) * population_value(x, b.sk));
  return s > 0.0 && std::isfinite(s) ? s : 1.0;
}

double bound_value(const ModelBound& b, std::span<const double> x) {
  const double v = x[std::size_t(b.v - 1)] - (b.u >= 1 ? x[std::size_t(b.u - 1)] : b.base);
  return b.si == 0 ? v : v / bound_scale(b, x);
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
    const double to = base + (side == 1 ? b.lo : b.hi) * bound_scale(b, X);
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
      if (o.v == b.v && o.u == b.u && o.base == b.base && o.lo == b.lo) return;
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
      const int32_t last = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] + 1, top);
      for (int32_t s = 4; s <= last; ++s) {
        const int32_t v = PATTERN_MATRIX.at(r, s), u = PATTERN_MATRIX.at(r, s - 1);
        // A free threshold below a fixed one stays at least 0.01 below it.
        if (free_code(u, X) && v <= 0) add({u, 0, code_value(v, X), -HUGE_VAL, -low});
        if (!free_code(v, X) || u == v) continue;
        if (free_code(u, X))
          add({v, u, 0.0, low, HUGE_VAL});
        else if (u <= 0)
          add({v, 0, code_value(u, X), low, HUGE_VAL});
      }
    }
    if (const int32_t sd = GRPCOM.SDCD[std::size_t(g - 1)]; free_code(sd, X))
      add({sd, 0, 0.0, low, HUGE_VAL, false, "A GROUP STANDARD DEVIATION"});
  }
  // The latent variances and correlations of a single-level model with a
  // VARIANCES section.
  const int32_t D = std::clamp(FACINF.FACTORS, int32_t(0), int32_t(13));
  const auto latent = [](int32_t i, int32_t k) {
    return PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + k - 1)];
  };
  if (MLRCOM.MLFLAG == 0 && FACINF.VARFORM != 0) {
    for (int32_t i = 1; i <= D; ++i)
      if (const int32_t u = latent(i, i); free_code(u, X))
        add({u, 0, 0.0, low, HUGE_VAL, false, "A LATENT VARIANCE"});
    if (NGRP == 1 && correlated_traits())
      for (int32_t i = 2; i <= D; ++i)
        for (int32_t k = 1; k < i; ++k)
          if (const int32_t u = latent(i, k); free_code(u, X))
            add({u, 0, 0.0, -CORRELATION_LIMIT, CORRELATION_LIMIT, false, "A LATENT CORRELATION",
                 latent(i, i), latent(k, k)});
  }
  if (MLRCOM.MLFLAG == 1) {
    if (free_code(D1CODE, X)) add({D1CODE, 0, 0.0, low, HUGE_VAL, false, "A SCALE"});
    const int32_t NMLB = std::clamp(MLRCOM.MLSIZE1, int32_t(0), int32_t(13));
    for (int32_t i = 1; i <= NMLB; ++i)
      if (const int32_t u = PATTERN_MATRIX.RPATMX[std::size_t(i * (i + 1) / 2 - 1)];
          free_code(u, X))
        add({u, 0, 0.0, low, HUGE_VAL, false, "A SCALE"});
  }
  return out;
}

}  // namespace pellam
