// girtfcn_cov.cpp: the likelihood and the analytic gradient of models with
// item, subject and group covariates over all groups on the rescaled grid,
// GIRTFCN and GIRTGDN (see girtfcn.h and girtgdn.h).
#include <algorithm>
#include <cmath>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/latent_weights.h"
#include "model/mndf.h"
#include "model/pfunc.h"
#include "model/pfuncsc.h"
#include "model/pgrad.h"
#include "model/rcurve.h"

namespace pellam {

namespace {

constexpr double FLOOR = 0.001;
constexpr int32_t kEffects = 10;  // covariates of each kind, group-covariate levels

// The kernel at the points of one row: PFUNC and PGRAD without covariates,
// PFUNCSC and PGRADSC with the row's covariate values.
struct CovKernel {
  std::span<const double> X;
  std::span<const double> cov;
  bool covariates = false;
  const int32_t* idx = nullptr;
  int32_t D = 1;
  const int32_t* row = nullptr;
  const int32_t* cat = nullptr;
  std::span<const int32_t> g;

  void point(int64_t i) { g = std::span<const int32_t>(idx + i * D, std::size_t(D)); }
  double prob(int32_t m) const {
    const double p = covariates ? PFUNCSC(row[m], X, cat[m], cov, g) : PFUNC(row[m], X, cat[m], g);
    return p < FLOOR ? FLOOR : p;
  }
  double grad(int32_t m, int32_t s) const {
    return covariates ? PGRADSC(row[m], s, X, cat[m], cov, g) : PGRAD(row[m], s, X, cat[m], g);
  }
};

// Common set-up of both routines: the grid in walk order, the node copy and
// the kernel; returns the number of points (0 when the grid is unusable).
int64_t set_up(std::span<const double> X, CovKernel& k) {
  KernelScratch& S = KERNEL_SCRATCH;
  const int32_t Q = RUNOPT.NQUAD;
  const int32_t D = std::max(FACINF.FACTORS, 1);
  const int64_t NP = grid_points(Q, D);
  if (NP < 1 || NP * D > GRID_ELEMENT_LIMIT || Q > int32_t(QUADGR.QNODE.size())) return 0;
  walk_index_table(Q, D, NP, S.idx, S.order);
  S.w.resize(std::size_t(NP));
  S.qnode.assign(QUADGR.QNODE.begin(), QUADGR.QNODE.begin() + Q);
  const int32_t IVB = std::max(DATDES.IVB, 0);
  if (S.pr.size() < std::size_t(IVB)) {
    S.pr.resize(std::size_t(IVB));
    S.row.resize(std::size_t(IVB));
    S.cat.resize(std::size_t(IVB));
    S.start.resize(std::size_t(IVB) + 1);
  }
  const bool covariates = NCOVT > 0;
  S.cov.resize(std::size_t(std::max(NCOVT, 0)));
  k.X = X;
  k.cov = S.cov;
  k.covariates = covariates;
  k.idx = S.idx.data();
  k.D = D;
  k.row = S.row.data();
  k.cat = S.cat.data();
  return NP;
}

// The product weights prod_d QWGT(i_d) of the points, in walk order.
void product_weights(int64_t NP, int32_t D) {
  KernelScratch& S = KERNEL_SCRATCH;
  for (int64_t i = 0; i < NP; ++i) {
    const int32_t* k = S.idx.data() + i * D;
    double w = 1.0;
    for (int32_t d = 0; d < D; ++d) w *= QUADGR.QWGT[std::size_t(k[d] - 1)];
    S.w[std::size_t(i)] = w;
  }
}

// Rows first(g) .. last(g) of group G, clipped to the table.
void group_rows(int32_t G, int32_t NROW, int32_t& first, int32_t& last) {
  last = std::min(first + GRPCOM.NPATG[std::size_t(G - 1)] - 1, NROW);
}

// Nodes of group G: QNODE(q) := sd * copy(q) + mean.
void rescale_nodes(std::span<const double> X, int32_t G) {
  double mean = 0.0, sd = 1.0;
  GETMEANSD(X, G, mean, sd);
  const std::vector<double>& c = KERNEL_SCRATCH.qnode;
  for (std::size_t q = 0; q < c.size(); ++q) QUADGR.QNODE[q] = sd * c[q] + mean;
}

void restore_nodes() {
  const std::vector<double>& c = KERNEL_SCRATCH.qnode;
  std::copy(c.begin(), c.end(), QUADGR.QNODE.begin());
}

// Row P's covariate values into the scratch vector.
void load_covariates(std::span<const double> COV, int32_t NROW, int32_t p) {
  std::vector<double>& c = KERNEL_SCRATCH.cov;
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = cov_value(COV, NROW, p, int32_t(i) + 1);
}

// Present items of row P of group G (item row OFF + j in use, response below
// 998): their rows and responses; returns their number.
int32_t present_items(std::span<const int32_t> IY, int32_t NROW, int32_t IVB, int32_t p,
                      int32_t off) {
  KernelScratch& S = KERNEL_SCRATCH;
  int32_t n = 0;
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t r = off + j;
    if (r > Parmap::ROWS || PARMAP.IUSE[std::size_t(r - 1)] != 1) continue;
    const int32_t y = IY[std::size_t(j - 1) * std::size_t(NROW) + std::size_t(p - 1)];
    if (y >= 998) continue;
    S.row[std::size_t(n)] = r;
    S.cat[std::size_t(n)] = y;
    ++n;
  }
  return n;
}

double frequency(std::span<const int32_t> IY, int32_t NROW, int32_t IVB, int32_t p) {
  return IY[std::size_t(IVB) * std::size_t(NROW) + std::size_t(p - 1)];
}

// The covariate-effect slots of an item row: NI item covariates, NS subject
// covariates, NGLEV group-covariate levels after the R regular slots.
struct EffectSlots {
  int32_t R = 0, NI = 0, NS = 0, NGLEV = 0;
  int32_t total() const { return R + NI + NS + NGLEV; }
};

EffectSlots effect_slots() {
  EffectSlots e;
  e.R = regular_slots();
  if (NCOVT <= 0) return e;
  e.NI = std::clamp(COVCOM.NICOVT, int32_t(0), kEffects);
  e.NS = std::clamp(COVCOM.NSCOVT, int32_t(0), kEffects);
  if (COVCOM.NGCOVT == 1) e.NGLEV = std::clamp(COVCOM.GCOVT[0] / 1000 - 1, int32_t(0), kEffects);
  return e;
}

// Code of slot S of item row R (item J): regular slots from the PATTERN
// MATRIX; the effects of item covariates from item J's row of the item
// category table, of subject covariates from SCCODE, of group-covariate
// levels from GCEFF(level, J). The covariate effects are looked up by the
// item, as the kernel reads them, so every group's row of an item carries
// the same effects.
int32_t slot_code(const EffectSlots& e, int32_t r, int32_t j, int32_t s) {
  if (s <= e.R) return r <= PatternMatrixRecord::ROWS ? PATTERN_MATRIX.at(r, s) : 0;
  if (j > ItemCategoryTable::ITEMS) return 0;
  int32_t k = s - e.R;
  if (k <= e.NI) return ITEM_CATEGORY_TABLE.at(j, k + 2);
  k -= e.NI;
  if (k <= e.NS) return COVCOM.SCCODE[std::size_t(k - 1)];
  k -= e.NS;
  return COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(k - 1)];
}

// The free-parameter entry of a positive code, or 0.
int32_t entry_of(int32_t m0, std::size_t n) {
  if (m0 <= 0 || m0 > Parmap::PARAMS) return 0;
  const int32_t m = PARMAP.renumber[std::size_t(m0 - 1)];
  return m >= 1 && std::size_t(m) <= n ? m : 0;
}

}  // namespace

void GIRTFCN(int32_t, std::span<const double> X, double& F, std::span<const int32_t> IY,
             std::span<const double> COV) {
  KernelScratch& S = KERNEL_SCRATCH;
  const int32_t IVB = DATDES.IVB;
  const int32_t NROW = DATDES.NNN;
  CovKernel k;
  const int64_t NP = set_up(X, k);
  F = 0.0;
  if (NP == 0) {
    F = std::nan("");
    return;
  }
  product_weights(NP, k.D);
  int32_t first = 1, last = 0;
  for (int32_t g = 1; g <= GRPCOM.NGRP; ++g) {
    group_rows(g, NROW, first, last);
    rescale_nodes(X, g);
    for (int32_t p = first; p <= last; ++p) {
      if (k.covariates) load_covariates(COV, NROW, p);
      const int32_t n = present_items(IY, NROW, IVB, p, (g - 1) * IVB);
      F -= row_log_likelihood(k, n, NP, S.w.data()) * frequency(IY, NROW, IVB, p);
    }
    first = last + 1;
  }
  restore_nodes();
}

void GIRTGDN(int32_t, std::span<const double> X, std::span<double> G, std::span<const int32_t> IY,
             std::span<const double> COV) {
  KernelScratch& S = KERNEL_SCRATCH;
  const int32_t IVB = DATDES.IVB;
  const int32_t NROW = DATDES.NNN;
  const std::size_t NG = std::min(G.size(), std::size_t(std::max(PARVAL.NFRCE, 0)));
  std::fill(G.begin(), G.begin() + std::ptrdiff_t(NG), 0.0);
  CovKernel k;
  const int64_t NP = set_up(X, k);
  if (NP == 0) return;
  const int32_t D = k.D;
  const int32_t Q = RUNOPT.NQUAD;

  // Grid weights: the Ramsay-curve density in one dimension; else the
  // products of QWGT, times the correlated-normal factor with VARFORM != 0
  // (CORRM filled and inverted first when there are several dimensions).
  if (FACINF.FACTORS == 1 && MLRCOM.BSP > 0) {
    std::vector<double>& rc = S.logt;
    rc.assign(std::size_t(Q), 0.0);
    RCURVE(X, Q, std::span<const double>(QUADGR.QNODE.data(), std::size_t(Q)), rc);
    double before = 0.0, after = 0.0;
    for (int32_t q = 1; q <= Q; ++q) {
      const double x = QUADGR.QNODE[std::size_t(q - 1)];
      S.w[std::size_t(q - 1)] = rc[std::size_t(q - 1)] * QUADGR.QWGT[std::size_t(q - 1)] *
                                2.5066282749176025 / std::exp(-0.5 * x * x);
      before += QUADGR.QWGT[std::size_t(q - 1)];
      after += S.w[std::size_t(q - 1)];
    }
    scale_to_sum(std::span<double>(S.w).first(std::size_t(Q)), before, after);
  } else {
    if (FACINF.FACTORS != 1 && FACINF.VARFORM != 0) fill_invert_corrm(X, FACINF.FACTORS);
    // With BSP != 0 and several dimensions (refused before estimation) the
    // plain products serve.
    product_weights(NP, D);
    if (FACINF.VARFORM != 0 && MLRCOM.BSP == 0) {
      double before = 0.0, after = 0.0;
      for (int64_t i = 0; i < NP; ++i) {
        before += S.w[std::size_t(i)];
        S.w[std::size_t(i)] *= MNDF(std::span<const int32_t>(S.idx.data() + i * D, std::size_t(D)));
        after += S.w[std::size_t(i)];
      }
      scale_to_sum(std::span<double>(S.w).first(std::size_t(NP)), before, after);
    }
  }

  // The free slots of every used item row, and GSUM by (item row, slot).
  const EffectSlots e = effect_slots();
  const int32_t SL = e.total();
  const int32_t NR = std::min(std::max(GRPCOM.NGRP, 0) * IVB, Parmap::ROWS);
  S.free_start.assign(std::size_t(NR) + 1, 0);
  S.free_slot.clear();
  for (int32_t r = 1; r <= NR; ++r) {
    S.free_start[std::size_t(r - 1)] = int32_t(S.free_slot.size());
    if (PARMAP.IUSE[std::size_t(r - 1)] != 1) continue;
    const int32_t j = (r - 1) % IVB + 1;
    for (int32_t s = 1; s <= SL; ++s)
      if (slot_code(e, r, j, s) > 0) S.free_slot.push_back(s);
  }
  S.free_start[std::size_t(NR)] = int32_t(S.free_slot.size());
  S.slot.resize(S.free_slot.size());
  S.gpat.resize(S.free_slot.size());
  S.gsum.assign(std::size_t(NR) * std::size_t(std::max(SL, 1)), 0.0);

  int32_t first = 1, last = 0;
  for (int32_t g = 1; g <= GRPCOM.NGRP; ++g) {
    group_rows(g, NROW, first, last);
    rescale_nodes(X, g);
    for (int32_t p = first; p <= last; ++p) {
      if (k.covariates) load_covariates(COV, NROW, p);
      const int32_t n = present_items(IY, NROW, IVB, p, (g - 1) * IVB);
      // The present items' free slots, in item order.
      int32_t ne = 0;
      for (int32_t m = 0; m < n; ++m) {
        const int32_t r = S.row[std::size_t(m)];
        S.start[std::size_t(m)] = ne;
        if (r > NR) continue;
        for (int32_t a = S.free_start[std::size_t(r - 1)]; a < S.free_start[std::size_t(r)]; ++a)
          S.slot[std::size_t(ne++)] = S.free_slot[std::size_t(a)];
      }
      S.start[std::size_t(n)] = ne;
      const double L = row_gradient(k, n, NP, S.w.data());
      if (!(L > 0.0)) continue;
      const double ratio = frequency(IY, NROW, IVB, p) / L;
      for (int32_t m = 0; m < n; ++m) {
        const int32_t r = S.row[std::size_t(m)];
        for (int32_t a = S.start[std::size_t(m)]; a < S.start[std::size_t(m + 1)]; ++a)
          S.gsum[std::size_t(S.slot[std::size_t(a)] - 1) * std::size_t(NR) + std::size_t(r - 1)] -=
              S.gpat[std::size_t(a)] * ratio;
      }
    }
    first = last + 1;
  }
  restore_nodes();

  for (int32_t r = 1; r <= NR; ++r) {
    const int32_t j = (r - 1) % IVB + 1;
    for (int32_t a = S.free_start[std::size_t(r - 1)]; a < S.free_start[std::size_t(r)]; ++a) {
      const int32_t s = S.free_slot[std::size_t(a)];
      const int32_t m = entry_of(slot_code(e, r, j, s), NG);
      if (m > 0)
        G[std::size_t(m - 1)] += S.gsum[std::size_t(s - 1) * std::size_t(NR) + std::size_t(r - 1)];
    }
  }
}

}  // namespace pellam
