// girtfcn_ml.cpp: the likelihood of the multilevel model and its item-
// parameter gradient, GIRTFCN_ML and GIRTGDN_ML (see girtfcn.h and
// girtgdn.h).
#include <algorithm>
#include <cmath>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/mldata.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/latent_weights.h"
#include "model/item_terms.h"
#include "model/mndf.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double FLOOR = 0.001;
// Level-1 coefficients and level-2 terms per coefficient held: the level-2
// correlation matrix of CORCOM holds 13 dimensions, a PATTERN MATRIX row 30
// terms.
constexpr int32_t kCoefficients = 13;
constexpr int32_t kTerms = PatternMatrixRecord::SLOTS;

// The multilevel model's population values at X, read once per call.
struct MlModel {
  int32_t NB = 0;   // level-1 coefficients
  int32_t NGT = 0;  // level-2 terms per coefficient
  double D1 = 1.0;  // scale of the level-1 residual
  double A[kCoefficients] = {};
  double Gt[kCoefficients][kTerms] = {};
};

// The items resolved once per call (the kernel's values at a trait value
// are those of PFUNCAB and PGRADML, bit for bit).
struct MlScratch {
  std::vector<ItemTerms> items;
};
MlScratch ML_SCRATCH;

bool not_multilevel() {
  if (MLRCOM.MLFLAG == 1) return false;
  rt::write_list(rt::CONSOLE, {"MODEL SPECIFICATION ERROR: NOT MULTI-LEVEL MODEL"});
  return true;
}

// A scale code: above 0 X(code), below -1 FXCE(-code-1), 0 or -1 give 1.0.
double scale_value(std::span<const double> X, int32_t code) {
  return code > 0 || code < -1 ? population_value(X, code) : 1.0;
}

// The kernel at the points of one row: the latent value of the row at the
// point, T = B1 + sum_{d>=2} Bd x_(d-1) + D1 e, with Bd = c_d + A(d) u_d
// and c_d = sum_{k>=2} G(d,k) w_(k-1) + G(d,1) the row's fixed part.
struct MlKernel {
  const MlModel* mod = nullptr;
  const int32_t* idx = nullptr;  // index vectors, NB + 1 entries per point
  const int32_t* item = nullptr;
  const int32_t* cat = nullptr;
  double c[kCoefficients] = {};  // the row's fixed parts of B1 .. Bk
  double x[kCoefficients] = {};  // the row's level-1 covariates (x[d] for Bd, d >= 2)
  double T = 0.0;
  const double* theta = nullptr;
  double copy[MAX_DIMS];

  void point(int64_t i) {
    const MlModel& M = *mod;
    const int32_t* k = idx + i * (M.NB + 1);
    double t = 0.0, b1 = 0.0;
    for (int32_t d = 1; d <= M.NB; ++d) {
      const double b = c[d - 1] + QUADGR.QNODE[std::size_t(k[d - 1] - 1)] * M.A[d - 1];
      if (d == 1)
        b1 = b;
      else
        t += b * x[d - 1];
    }
    T = t + b1 + QUADGR.QNODE[std::size_t(k[M.NB] - 1)] * M.D1;
    theta = trait_values(std::span<const double>(&T, 1), FACINF.FACTORS, copy);
  }
  double prob(int32_t m) const {
    const double p = item_prob(ML_SCRATCH.items[std::size_t(item[m] - 1)], theta, cat[m]);
    return p < FLOOR ? FLOOR : p;
  }
  double grad(int32_t m, int32_t s) const {
    return item_slot_grad(ML_SCRATCH.items[std::size_t(item[m] - 1)], theta, s, cat[m]);
  }
};

// Set-up shared by both routines: CORRM of the random parts filled and
// inverted, the grid of NB + 1 dimensions in walk order with the weights
// prod_d QWGT(i_d) * MNDFML, the population values and the resolved items.
// Returns the number of points, 0 when the grid is unusable.
int64_t set_up(std::span<const double> X, MlModel& M, MlKernel& k) {
  KernelScratch& S = KERNEL_SCRATCH;
  M.NB = std::clamp(MLRCOM.MLSIZE1, int32_t(1), kCoefficients);
  M.NGT = std::clamp(MLRCOM.MLSIZE2, int32_t(0), kTerms);
  const int32_t Q = RUNOPT.NQUAD;
  const int32_t DIMS = M.NB + 1;
  const int64_t NP = grid_points(Q, DIMS);
  if (MLRCOM.MLSIZE1 != M.NB || NP < 1 || NP * DIMS > GRID_ELEMENT_LIMIT ||
      Q > int32_t(QUADGR.QNODE.size()))
    return 0;
  // The diagonal codes are the scales A(d) of the random parts, which enter
  // T as A(d) u_d with u standard normal: their correlation matrix has a
  // unit diagonal (with A also on the diagonal, u would have variance A and
  // the weights would let the likelihood grow without bound as A falls).
  fill_invert_corrm(X, M.NB, true);
  walk_index_table(Q, DIMS, NP, S.idx, S.order);
  S.w.resize(std::size_t(NP));
  double product_sum = 0.0, have = 0.0;
  for (int64_t i = 0; i < NP; ++i) {
    const int32_t* kk = S.idx.data() + i * DIMS;
    double w = 1.0;
    for (int32_t d = 0; d < DIMS; ++d) w *= QUADGR.QWGT[std::size_t(kk[d] - 1)];
    product_sum += w;
    S.w[std::size_t(i)] = w * MNDFML(std::span<const int32_t>(kk, std::size_t(DIMS)));
    have += S.w[std::size_t(i)];
  }
  // As for correlated latent dimensions: the weights sum to the product
  // weights' sum, so that a level-2 correlation tending to 1 cannot make
  // the likelihood grow without bound (with uncorrelated parts nothing
  // changes).
  scale_to_sum(S.w, product_sum, have);
  M.D1 = scale_value(X, D1CODE);
  for (int32_t d = 1; d <= M.NB; ++d) {
    M.A[d - 1] = scale_value(X, PATTERN_MATRIX.RPATMX[std::size_t(d * (d + 1) / 2 - 1)]);
    for (int32_t t = 1; t <= std::max(M.NGT, int32_t(1)); ++t)
      M.Gt[d - 1][t - 1] = population_value(X, PATTERN_MATRIX.at(500 + d, t));
  }
  const int32_t IVB = std::clamp(DATDES.IVB, int32_t(0), ItemCategoryTable::ITEMS);
  ML_SCRATCH.items.resize(std::size_t(IVB));
  for (int32_t j = 1; j <= IVB; ++j) resolve_item(j, X, ML_SCRATCH.items[std::size_t(j - 1)]);
  if (S.pr.size() < std::size_t(IVB)) {
    S.pr.resize(std::size_t(IVB));
    S.row.resize(std::size_t(IVB));
    S.cat.resize(std::size_t(IVB));
    S.start.resize(std::size_t(IVB) + 1);
  }
  k.mod = &M;
  k.idx = S.idx.data();
  k.item = S.row.data();
  k.cat = S.cat.data();
  return NP;
}

// Row P's fixed parts of the coefficients and its level-1 covariates: the
// covariate of slope Bd is column d - 1 of COV, that of term G(d, k), k >= 2,
// column NB + k - 2.
void load_row(std::span<const double> COV, int32_t NROW, int32_t p, const MlModel& M, MlKernel& k) {
  for (int32_t d = 1; d <= M.NB; ++d) {
    double b = 0.0;
    for (int32_t t = 2; t <= M.NGT; ++t)
      b += M.Gt[d - 1][t - 1] * cov_value(COV, NROW, p, M.NB + t - 2);
    b += M.Gt[d - 1][0];
    k.c[d - 1] = b;
    k.x[d - 1] = d >= 2 ? cov_value(COV, NROW, p, d - 1) : 0.0;
  }
}

// Present items of row P (in use, response below 998); returns their number.
int32_t present_items(std::span<const int32_t> IY, int32_t NROW, int32_t IVB, int32_t p) {
  KernelScratch& S = KERNEL_SCRATCH;
  int32_t n = 0;
  for (int32_t j = 1; j <= IVB; ++j) {
    if (PARMAP.IUSE[std::size_t(j - 1)] != 1) continue;
    const int32_t y = IY[std::size_t(j - 1) * std::size_t(NROW) + std::size_t(p - 1)];
    if (y >= 998) continue;
    S.row[std::size_t(n)] = j;
    S.cat[std::size_t(n)] = y;
    ++n;
  }
  return n;
}

}  // namespace

void GIRTFCN_ML(int32_t, std::span<const double> X, double& F, std::span<const int32_t> IY,
                std::span<const double> COV) {
  if (not_multilevel()) return;
  MlModel M;
  MlKernel k;
  const int64_t NP = set_up(X, M, k);
  F = 0.0;
  if (NP == 0) {
    F = std::nan("");
    return;
  }
  const int32_t IVB = int32_t(ML_SCRATCH.items.size());
  const int32_t NROW = DATDES.NNN;
  // Each row is one case: it counts once, whatever its frequency column.
  for (int32_t p = 1; p <= NROW; ++p) {
    load_row(COV, NROW, p, M, k);
    const int32_t n = present_items(IY, NROW, IVB, p);
    F -= row_log_likelihood(k, n, NP, KERNEL_SCRATCH.w.data());
  }
  if (CTLCOM.print_level > 1) rt::write(UNIT_LISTING, "(/,' 1 log likelihood=',F15.5)", {F});
}

void GIRTGDN_ML(int32_t, std::span<const double> X, std::span<double> G,
                std::span<const int32_t> IY, std::span<const double> COV) {
  if (not_multilevel()) return;
  MlModel M;
  MlKernel k;
  const int64_t NP = set_up(X, M, k);
  if (NP == 0) return;
  KernelScratch& S = KERNEL_SCRATCH;
  const int32_t IVB = int32_t(ML_SCRATCH.items.size());
  const int32_t NROW = DATDES.NNN;
  const int32_t R = regular_slots();

  // The free regular slots of every used item, and GSUM by (item, slot).
  S.free_start.assign(std::size_t(IVB) + 1, 0);
  S.free_slot.clear();
  for (int32_t j = 1; j <= IVB; ++j) {
    S.free_start[std::size_t(j - 1)] = int32_t(S.free_slot.size());
    if (PARMAP.IUSE[std::size_t(j - 1)] != 1) continue;
    for (int32_t s = 1; s <= R; ++s)
      if (PATTERN_MATRIX.at(j, s) > 0) S.free_slot.push_back(s);
  }
  S.free_start[std::size_t(IVB)] = int32_t(S.free_slot.size());
  S.slot.resize(S.free_slot.size());
  S.gpat.resize(S.free_slot.size());
  S.gsum.assign(std::size_t(IVB) * std::size_t(std::max(R, 1)), 0.0);

  for (int32_t p = 1; p <= NROW; ++p) {
    load_row(COV, NROW, p, M, k);
    const int32_t n = present_items(IY, NROW, IVB, p);
    int32_t ne = 0;
    for (int32_t m = 0; m < n; ++m) {
      const int32_t j = S.row[std::size_t(m)];
      S.start[std::size_t(m)] = ne;
      for (int32_t a = S.free_start[std::size_t(j - 1)]; a < S.free_start[std::size_t(j)]; ++a)
        S.slot[std::size_t(ne++)] = S.free_slot[std::size_t(a)];
    }
    S.start[std::size_t(n)] = ne;
    const double L = row_gradient(k, n, NP, S.w.data());
    if (!(L > 0.0)) continue;
    for (int32_t m = 0; m < n; ++m) {
      const int32_t j = S.row[std::size_t(m)];
      for (int32_t a = S.start[std::size_t(m)]; a < S.start[std::size_t(m + 1)]; ++a)
        S.gsum[std::size_t(S.slot[std::size_t(a)] - 1) * std::size_t(IVB) + std::size_t(j - 1)] -=
            S.gpat[std::size_t(a)] / L;
    }
  }

  const std::size_t NG = std::min(G.size(), std::size_t(std::max(PARVAL.NFRCE, 0)));
  for (int32_t j = 1; j <= IVB; ++j)
    for (int32_t a = S.free_start[std::size_t(j - 1)]; a < S.free_start[std::size_t(j)]; ++a) {
      const int32_t s = S.free_slot[std::size_t(a)];
      const int32_t m0 = PATTERN_MATRIX.at(j, s);
      if (m0 > Parmap::PARAMS) continue;
      const int32_t m = PARMAP.renumber[std::size_t(m0 - 1)];
      if (m >= 1 && std::size_t(m) <= NG)
        G[std::size_t(m - 1)] += S.gsum[std::size_t(s - 1) * std::size_t(IVB) + std::size_t(j - 1)];
    }
}

}  // namespace pellam
