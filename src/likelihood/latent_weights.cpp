// latent_weights.cpp: correlated-normal and Ramsay-curve grid weights and
// the kernel tables of the one-group variants (see latent_weights.h).
#include "likelihood/latent_weights.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "likelihood/girtfcn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/pattern_walk.h"
#include "model/item_terms.h"
#include "model/mndf.h"
#include "model/qmultiiter.h"
#include "model/rcurve.h"
#include "numerics/dpinv.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The packed arrays of CORCOM hold 100 entries: 13 dimensions at most.
constexpr int32_t kMaxCorrDims = 13;

// Sizes table A for the extents given, growing its storage only when it
// holds less; entries keep whatever they held.
bool grow(ProbArray& A, int64_t rows, int64_t slots, int64_t cats, int64_t points) {
  const int64_t n = rows * std::max<int64_t>(slots, 1) * cats * points;
  if (rows < 1 || cats < 1 || points < 1 || n > GRID_ELEMENT_LIMIT) return false;
  A.rows = rows;
  A.slots = slots;
  A.cats = cats;
  A.points = points;
  if (A.v.size() < std::size_t(n)) A.v.resize(std::size_t(n));
  return true;
}

[[noreturn]] void table_refused(const char* what, int64_t points) {
  rt::write_list(rt::CONSOLE,
                 {std::string_view(what), int32_t(std::min<int64_t>(points, INT32_MAX))});
  rt::stop(1, what);
}

}  // namespace

int32_t fill_corrm(std::span<const double> X) {
  Corcom& C = CORCOM;
  const int32_t D = FACINF.FACTORS;
  if (D < 1 || D > kMaxCorrDims) {
    C.IER = 3;
    C.determinant = std::numeric_limits<double>::quiet_NaN();
    return C.IER;
  }
  if (latent_variance_scales()) {
    // The variance of the one dimension scales its nodes (GETMEANSD): the
    // density factor is 1, and a variance that is not positive has no
    // density.
    const double V = population_value(X, PATTERN_MATRIX.RPATMX[0]);
    C.CORRM[0] = C.inverse[0] = C.determinant = 1.0;
    C.IER = V > 0.0 && std::isfinite(V) ? 0 : 1;
    return C.IER;
  }
  // Traits with variances of their own are read at sqrt(V_d) times the
  // nodes (TraitScales): the weights carry their correlations, each
  // covariance divided by the two SDs.
  const bool scaled = trait_variances_scale();
  std::array<double, kMaxCorrDims> sd{};
  if (scaled && !trait_sds(X, std::span<double>(sd.data(), std::size_t(D)))) {
    C.IER = 1;
    C.determinant = std::numeric_limits<double>::quiet_NaN();
    return C.IER;
  }
  for (int32_t i = 1; i <= D; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      const std::size_t k = std::size_t(i * (i - 1) / 2 + j - 1);
      const double value = population_value(X, PATTERN_MATRIX.RPATMX[k]);
      C.CORRM[k] = !scaled  ? value
                   : i == j ? 1.0
                            : value / (sd[std::size_t(i - 1)] * sd[std::size_t(j - 1)]);
      C.inverse[k] = C.CORRM[k];
    }
  std::array<double, kMaxCorrDims> work{};
  int32_t IER = 0;
  DPINV(D, std::span<double>(C.inverse.data(), C.inverse.size()),
        std::span<double>(work.data(), work.size()), 0.0, C.determinant, IER, 0, "CORRM");
  C.IER = IER;
  return IER;
}

void scale_to_sum(std::span<double> W, double want, double have) {
  if (!(have > 0.0) || !std::isfinite(have) || have == want) return;
  const double c = want / have;
  for (double& w : W) w *= c;
}

void correlated_weights(std::span<double> W) {
  const int32_t D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  std::array<int32_t, MAX_DIMS> idx{};
  const std::span<int32_t> k(idx.data(), std::size_t(D));
  double before = 0.0, after = 0.0;
  for (std::size_t l = 1; l <= W.size(); ++l) {
    QMULTIITER(int32_t(l), k);
    before += W[l - 1];
    W[l - 1] *= MNDF(k);
    after += W[l - 1];
  }
  scale_to_sum(W, before, after);
}

bool correlated_traits() {
  return FACINF.FACTORS > 1 && FACINF.VARFORM != 0 && MLRCOM.MLFLAG == 0 && MLRCOM.BSP == 0;
}

void correlation_inverse(int32_t D, std::span<double> RINV) {
  if (D < 1 || D > kMaxCorrDims) return;
  const std::size_t n = std::size_t(D);
  if (RINV.size() < n * n) return;
  for (std::size_t k = 1; k <= n; ++k)
    for (std::size_t m = 1; m <= k; ++m) {
      const double v = CORCOM.inverse[k * (k - 1) / 2 + m - 1];
      RINV[(m - 1) * n + (k - 1)] = v;
      RINV[(k - 1) * n + (m - 1)] = v;
    }
}

CorrelationCodes analytic_correlation_codes(std::size_t NG) {
  CorrelationCodes C;
  const int32_t D = FACINF.FACTORS;
  if (!correlated_traits() || GRPCOM.NGRP != 1 || D > kMaxCorrDims) return C;
  const auto diagonal = [&](int32_t m) {
    for (int32_t i = 1; i <= D; ++i)
      if (PATTERN_MATRIX.RPATMX[std::size_t(i * (i + 1) / 2 - 1)] == m) return true;
    return false;
  };
  const auto in_items = [&](int32_t m) {
    for (int32_t r = 1; r <= std::min(DATDES.IVB, PatternMatrixRecord::ROWS); ++r)
      for (int32_t s = 1; s <= PatternMatrixRecord::SLOTS; ++s) {
        const int32_t m0 = PATTERN_MATRIX.at(r, s);
        if (m0 >= 1 && m0 <= Parmap::PARAMS && PARMAP.renumber[std::size_t(m0 - 1)] == m)
          return true;
      }
    return false;
  };
  for (int32_t i = 2; i <= D; ++i)
    for (int32_t j = 1; j < i; ++j) {
      const int32_t m = PATTERN_MATRIX.RPATMX[std::size_t((i - 1) * i / 2 + j - 1)];
      if (m < 1 || std::size_t(m) > NG || std::size_t(m) > std::size_t(std::max(PARVAL.NFRCE, 0)))
        continue;
      const auto end = C.code.begin() + C.n;
      if (std::find(C.code.begin(), end, m) != end || diagonal(m) || in_items(m)) continue;
      C.code[std::size_t(C.n++)] = m;
    }
  return C;
}

void correlation_gradient(std::span<const double> X, std::span<const double> W,
                          std::span<const double> POST, const CorrelationCodes& C,
                          std::span<double> G) {
  const int32_t D = FACINF.FACTORS;
  if (C.n == 0 || CORCOM.IER != 0 || D < 2 || D > kMaxCorrDims) return;
  std::array<double, kMaxCorrDims> sd{};
  sd.fill(1.0);
  if (trait_variances_scale() && !trait_sds(X, std::span<double>(sd.data(), std::size_t(D))))
    return;
  std::array<double, kMaxCorrDims * kMaxCorrDims> rinv{};
  correlation_inverse(D, rinv);
  // Each off-diagonal entry's place among the codes (-1: none of them) and
  // the factor of its u_i u_j.
  std::array<int32_t, 78> entry_code{};
  std::array<double, 78> entry_scale{};
  int32_t entries = 0;
  for (int32_t i = 2; i <= D; ++i)
    for (int32_t j = 1; j < i; ++j, ++entries) {
      const int32_t m = PATTERN_MATRIX.RPATMX[std::size_t((i - 1) * i / 2 + j - 1)];
      const auto end = C.code.begin() + C.n;
      const auto at = std::find(C.code.begin(), end, m);
      entry_code[std::size_t(entries)] = at == end ? -1 : int32_t(at - C.code.begin());
      entry_scale[std::size_t(entries)] = 1.0 / (sd[std::size_t(i - 1)] * sd[std::size_t(j - 1)]);
    }
  std::array<double, 78> wa{}, pa{};
  double sw = 0.0, sp = 0.0;
  std::array<int32_t, MAX_DIMS> idx{};
  const std::span<int32_t> k(idx.data(), std::size_t(D));
  std::array<double, kMaxCorrDims> x{}, u{};
  const std::size_t points = std::min(W.size(), POST.size());
  for (std::size_t l = 1; l <= points; ++l) {
    QMULTIITER(int32_t(l), k);
    for (int32_t d = 0; d < D; ++d)
      x[std::size_t(d)] = QUADGR.QNODE[std::size_t(k[std::size_t(d)] - 1)];
    for (int32_t d = 0; d < D; ++d) {
      double v = 0.0;
      for (int32_t e = 0; e < D; ++e)
        v += rinv[std::size_t(e) * std::size_t(D) + std::size_t(d)] * x[std::size_t(e)];
      u[std::size_t(d)] = v;
    }
    const double w = W[l - 1], p = POST[l - 1];
    sw += w;
    sp += p;
    int32_t e = 0;
    for (int32_t i = 2; i <= D; ++i)
      for (int32_t j = 1; j < i; ++j, ++e) {
        const int32_t c = entry_code[std::size_t(e)];
        if (c < 0) continue;
        const double a =
            u[std::size_t(i - 1)] * u[std::size_t(j - 1)] * entry_scale[std::size_t(e)];
        wa[std::size_t(c)] += w * a;
        pa[std::size_t(c)] += p * a;
      }
  }
  if (!(sw > 0.0) || !std::isfinite(sw)) return;
  for (int32_t c = 0; c < C.n; ++c)
    G[std::size_t(C.code[std::size_t(c)] - 1)] =
        -pa[std::size_t(c)] + sp * (wa[std::size_t(c)] / sw);
}

void ramsay_weights(std::span<const double> X, std::span<double> W) {
  const int32_t Q = std::clamp(RUNOPT.NQUAD, 0, int32_t(std::min(W.size(), QUADGR.QNODE.size())));
  // Settings RCURVE cannot use leave the density at 0: every pattern then
  // has likelihood 0 and F is +infinity, never a value from stale weights.
  std::fill(W.begin(), W.begin() + Q, 0.0);
  RCURVE(X, Q, std::span<const double>(QUADGR.QNODE.data(), std::size_t(Q)), W.first(std::size_t(Q)));
  double before = 0.0, after = 0.0;
  for (int32_t q = 0; q < Q; ++q) {
    const double x = QUADGR.QNODE[std::size_t(q)];
    W[std::size_t(q)] =
        W[std::size_t(q)] * QUADGR.QWGT[std::size_t(q)] * 2.5066282749176025 / std::exp(-0.5 * x * x);
    before += QUADGR.QWGT[std::size_t(q)];
    after += W[std::size_t(q)];
  }
  scale_to_sum(W.first(std::size_t(Q)), before, after);
}

bool density_weights(std::span<const double> X, std::span<double> W) {
  if (MLRCOM.BSP != 0) {
    if (FACINF.FACTORS != 1) variant_not_available("A RAMSAY-CURVE DENSITY ON SEVERAL DIMENSIONS");
    ramsay_weights(X, W);
    return true;
  }
  if (FACINF.VARFORM == 0) return true;
  // The correlated factor is formed from the matrix of this X whatever the
  // number of dimensions (one dimension included), never from what an
  // earlier evaluation left in CORCOM.
  if (fill_corrm(X) != 0) return false;
  correlated_weights(W);
  return true;
}

void tabulate_kernel(std::span<const double> X, int64_t points, bool SLOTS) {
  KernelTables& T = KERNEL_TABLES;
  const int32_t IVB = DATDES.IVB;
  const int32_t M = std::max(RUNOPT.MAXCAT, 1);
  const int32_t R = regular_slots();
  if (!grow(T.f, IVB, 0, M, points))
    table_refused("error: couldn't allocate memory for farray:", points);
  if (SLOTS && !grow(T.g, IVB, R, M, points))
    table_refused("error: couldn't allocate memory for garray:", points);
  const int32_t D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  std::array<int32_t, MAX_DIMS> idx{};
  const std::span<int32_t> k(idx.data(), std::size_t(D));
  std::array<double, MAX_DIMS> theta{};
  std::array<double, MAX_CATEGORIES> prob{};
  const TraitScales scales(X);
  ItemTerms it;
  ProbArray& f = T.f;
  ProbArray& g = T.g;
  for (int32_t j = 1; j <= IVB; ++j) {
    if (PARMAP.IUSE[std::size_t(j - 1)] != 1) continue;
    const int32_t K = std::min({ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], MAX_CATEGORIES, M});
    if (K < 1) continue;
    resolve_item(j, X, it);
    for (int64_t l = 1; l <= points; ++l) {
      QMULTIITER(int32_t(l), k);
      node_traits(k, D, theta.data());
      item_probs(it, theta.data(), std::span<double>(prob.data(), std::size_t(K)));
      for (int32_t c = 1; c <= K; ++c) f.f(j, c, l) = prob[std::size_t(c - 1)];
      if (!SLOTS) continue;
      for (int32_t s = 1; s <= R; ++s) {
        if (PATTERN_MATRIX.at(j, s) <= 0) continue;
        for (int32_t c = 1; c <= K; ++c) g.g(j, s, c, l) = item_slot_grad(it, theta.data(), s, c - 1);
      }
    }
  }
}

void scatter_one_group(std::span<double> G, std::span<const double> GSUM, int32_t IVB, int32_t R) {
  for (int32_t j = 1; j <= IVB; ++j) {
    if (PARMAP.IUSE[std::size_t(j - 1)] != 1) continue;
    for (int32_t s = 1; s <= R; ++s) {
      const int32_t m0 = PATTERN_MATRIX.at(j, s);
      if (m0 <= 0 || m0 > Parmap::PARAMS) continue;
      const int32_t m = PARMAP.renumber[std::size_t(m0 - 1)];
      if (m >= 1 && std::size_t(m) <= G.size())
        G[std::size_t(m - 1)] += GSUM[std::size_t(s - 1) * std::size_t(IVB) + std::size_t(j - 1)];
    }
  }
}

void kernel_likelihood(std::span<const double> X, int64_t points, std::span<const int32_t> IY,
                       double& F) {
  tabulate_kernel(X, points, false);
  const ProbArray& f = KERNEL_TABLES.f;
  const GridScratch& S = GRID_SCRATCH;
  const WalkTable T{f.v.data(), nullptr, f.rows, 0, f.cats, f.points};
  F = 0.0;
  walk_likelihood(T, std::span<const double>(S.W).first(std::size_t(points)),
                  std::span<const int64_t>(S.order).first(std::size_t(points)), IY, DATDES.NNN,
                  DATDES.IVB, 1, DATDES.NNN, 0, F);
}

void kernel_gradient(std::span<const double> X, int64_t points, std::span<const int32_t> IY,
                     std::span<double> G, std::vector<double>* POST) {
  tabulate_kernel(X, points, true);
  const int32_t IVB = DATDES.IVB;
  const int32_t R = regular_slots();
  const ProbArray& f = KERNEL_TABLES.f;
  const ProbArray& g = KERNEL_TABLES.g;
  GridScratch& S = GRID_SCRATCH;
  S.gsum.assign(std::size_t(IVB) * std::size_t(R), 0.0);
  const WalkTable T{f.v.data(), g.v.data(), f.rows, g.slots, f.cats, f.points};
  if (POST != nullptr) POST->assign(std::size_t(points), 0.0);
  walk_gradient(T, std::span<const double>(S.W).first(std::size_t(points)),
                std::span<const int64_t>(S.order).first(std::size_t(points)), IY, DATDES.NNN, IVB,
                1, DATDES.NNN, 0, R, S.gsum, IVB, nullptr, POST != nullptr ? POST->data() : nullptr);
  scatter_one_group(G, S.gsum, IVB, R);
}

void clear_gradient(std::span<double> G) {
  const std::size_t n = std::min(G.size(), std::size_t(std::max(PARVAL.NFRCE, 0)));
  std::fill(G.begin(), G.begin() + std::ptrdiff_t(n), 0.0);
}

}  // namespace pellam
