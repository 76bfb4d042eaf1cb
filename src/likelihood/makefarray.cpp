// makefarray.cpp: the table builders (see makefarray.h). Each item row's
// parameters are read once (resolve_item) and its categories evaluated
// together (item_probs), which gives bit for bit the values of PFUNC, PGRAD
// and PHESSIAN at each point.
#include "likelihood/makefarray.h"

#include <algorithm>
#include <array>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "likelihood/girtfcn.h"
#include "model/item_terms.h"
#include "model/qmultiiter.h"

namespace pellam {

namespace {

// Runs BODY(r, item terms, theta, l) for every item row and grid point, with
// each group's nodes rescaled, and restores QNODE.
template <class Body>
void for_each_row_point(std::span<const double> X, int64_t points, Body body) {
  const int32_t IVB = DATDES.IVB;
  const int32_t D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  const std::array<double, 150> saved = QUADGR.QNODE;
  const TraitScales scales(X);
  std::array<int32_t, MAX_DIMS> idx{};
  const std::span<int32_t> k(idx.data(), std::size_t(D));
  std::array<double, MAX_DIMS> theta{};
  ItemTerms it;
  for (int32_t g = 1; g <= GRPCOM.NGRP; ++g) {
    group_nodes(X, g, saved);
    for (int32_t j = 1; j <= IVB; ++j) {
      const int32_t r = (g - 1) * IVB + j;
      resolve_item(r, X, it);
      for (int64_t l = 1; l <= points; ++l) {
        QMULTIITER(int32_t(l), k);
        node_traits(k, D, theta.data());
        body(r, j, it, theta.data(), l);
      }
    }
  }
  QUADGR.QNODE = saved;
}

int32_t categories(int32_t j, int64_t cats) {
  return int32_t(std::min<int64_t>(
      std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], MAX_CATEGORIES), cats));
}

}  // namespace

void group_nodes(std::span<const double> X, int32_t G, const std::array<double, 150>& SAVED) {
  QUADGR.QNODE = SAVED;
  // Correlated traits of group 1 with variances of their own: each
  // dimension's SD (NODE_SCALE).
  TraitScales::set(X, G);
  // Group 1 takes its nodes as they are unless its trait has a variance of
  // its own (latent_variance_scales).
  if (G < 2 && !latent_variance_scales()) return;
  double mean = 0.0, sd = 1.0;
  GETMEANSD(X, G, mean, sd);
  const int32_t Q = std::clamp(RUNOPT.NQUAD, 0, 150);
  for (int32_t q = 0; q < Q; ++q) QUADGR.QNODE[std::size_t(q)] = sd * SAVED[std::size_t(q)] + mean;
}

void MAKEFARRAY(int32_t, std::span<const double> X, std::span<const int32_t>, ProbArray& FA) {
  std::array<double, MAX_CATEGORIES> prob{};
  for_each_row_point(
      X, FA.points, [&](int32_t r, int32_t j, const ItemTerms& it, const double* theta, int64_t l) {
        const int32_t K = categories(j, FA.cats);
        if (K < 1 || r > FA.rows) return;
        item_probs(it, theta, std::span<double>(prob.data(), std::size_t(K)));
        for (int32_t k = 1; k <= K; ++k) FA.f(r, k, l) = prob[std::size_t(k - 1)];
      });
}

void MAKEGARRAY(int32_t, std::span<const double> X, std::span<const int32_t>, ProbArray& GA) {
  const int32_t R = std::min<int32_t>(regular_slots(), int32_t(GA.slots));
  for_each_row_point(
      X, GA.points, [&](int32_t r, int32_t j, const ItemTerms& it, const double* theta, int64_t l) {
        const int32_t K = categories(j, GA.cats);
        if (r > GA.rows) return;
        for (int32_t s = 1; s <= R; ++s) {
          if (PATTERN_MATRIX.at(r, s) < 1) continue;
          for (int32_t k = 1; k <= K; ++k) GA.g(r, s, k, l) = item_slot_grad(it, theta, s, k - 1);
        }
      });
}

void MAKEHARRAY(int32_t, std::span<const double> X, std::span<const int32_t>, ProbArray& HA) {
  const int32_t R = std::min<int32_t>(regular_slots(), int32_t(HA.slots));
  for_each_row_point(
      X, HA.points, [&](int32_t r, int32_t j, const ItemTerms& it, const double* theta, int64_t l) {
        const int32_t K = categories(j, HA.cats);
        if (r > HA.rows) return;
        for (int32_t s = 1; s <= R; ++s) {
          if (PATTERN_MATRIX.at(r, s) < 1) continue;
          for (int32_t t = s; t <= R; ++t) {
            if (PATTERN_MATRIX.at(r, t) < 1) continue;
            for (int32_t k = 1; k <= K; ++k)
              HA.h(r, s, t, k, l) = item_slot_hess(it, theta, s, t, k - 1);
          }
        }
      });
}

}  // namespace pellam
