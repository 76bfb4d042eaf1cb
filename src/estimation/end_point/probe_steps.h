// probe_steps.h: what the probes of the end-point test share (probes.h):
// their tolerance on F, the rounding of F, the free codes, the grid's
// spacing, the longest step within the bounds, and the eigen decomposition
// of a small symmetric matrix. Local to the probes' sources.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "estimation/end_point/bounds.h"
#include "estimation/end_point/tolerances.h"
#include "model/item_terms.h"

namespace pellam {

namespace {

// F is -log L: the probes' tolerance on -2 log L is half of it on F.
constexpr double TAU = 0.5 * PROBE_TOLERANCE;
// A change of F that its rounding cannot make: this times |F| (a sum of
// terms over the patterns, each rounded in its last digits).
constexpr double ROUNDING = 1.0e-12;

inline bool free_code(int32_t u, std::span<const double> X) {
  return u >= 1 && u <= PARVAL.NFRCE && std::size_t(u) <= X.size();
}

// Walks the item rows of every group (group-major, 1-based): IT holds row
// R's terms at X when VISIT(R, J) is called, J the row's item. A VISIT that
// returns false ends the walk; the walk's value is whether it went through.
template <class Visit>
bool each_item_row(std::span<const double> X, ItemTerms& it, Visit&& visit) {
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300), IVB = DATDES.IVB;
  for (int32_t g = 1; g <= NGRP; ++g)
    for (int32_t j = 1; j <= std::min(IVB, ItemCategoryTable::ITEMS); ++j) {
      const int32_t r = (g - 1) * IVB + j;
      if (r > PatternMatrixRecord::ROWS) return true;
      resolve_item(r, X, it);
      if (!visit(r, j)) return false;
    }
  return true;
}

// The spacing of the grid's nodes: the probes' reach.
inline double grid_step() {
  if (RUNOPT.NQUAD < 2) return 1.0;
  const double h = std::abs(QUADGR.QNODE[1] - QUADGR.QNODE[0]);
  return h > 0.0 ? h : 1.0;
}

// The longest step, at most TMAX, from X along D that keeps every bound.
inline double feasible_step(std::span<const double> X, std::span<const double> D,
                            std::span<const ModelBound> bounds, double TMAX) {
  constexpr double still = 1.0e-12;
  for (const ModelBound& b : bounds) {
    const double val = bound_value(b, X);
    const double rate = (D[std::size_t(b.v - 1)] - (b.u >= 1 ? D[std::size_t(b.u - 1)] : 0.0)) /
                        bound_scale(b, X);
    if (rate < -still) TMAX = std::min(TMAX, std::max(0.0, (val - b.lo) / -rate));
    if (rate > still && std::isfinite(b.hi))
      TMAX = std::min(TMAX, std::max(0.0, (b.hi - val) / rate));
  }
  return TMAX;
}

// The eigenvalues of the symmetric K x K matrix A (by columns) into EVAL
// and its eigenvectors into the columns of V, by cyclic Jacobi rotations.
inline void symmetric_eigen(int32_t K, std::vector<double> A, std::vector<double>& EVAL,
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

}  // namespace pellam
