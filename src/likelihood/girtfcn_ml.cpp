// girtfcn_ml.cpp: the likelihood of the multilevel model and its item-
// parameter gradient, GIRTFCN_ML and GIRTGDN_ML (see girtfcn.h and
// girtgdn.h).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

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

// Values the table walk may hold (probabilities and, with the gradient, two
// ratio tables, per item category and grid point); past it the kernel is
// walked point by point. Tests lower it to reach that walk.
extern int64_t ML_TABLE_LIMIT;
int64_t ML_TABLE_LIMIT = int64_t(1) << 24;

namespace {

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

// The latent value at the point of node numbers K of a row with fixed parts
// C and level-1 covariates X (see MlKernel).
inline double latent_value(const MlModel& M, const double* c, const double* x, const int32_t* k) {
  double t = 0.0, b1 = 0.0;
  for (int32_t d = 1; d <= M.NB; ++d) {
    const double b = c[d - 1] + QUADGR.QNODE[std::size_t(k[d - 1] - 1)] * M.A[d - 1];
    if (d == 1)
      b1 = b;
    else
      t += b * x[d - 1];
  }
  return t + b1 + QUADGR.QNODE[std::size_t(k[M.NB] - 1)] * M.D1;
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
    T = latent_value(*mod, c, x, idx + i * (mod->NB + 1));
    theta = trait_values(std::span<const double>(&T, 1), FACINF.FACTORS, copy);
  }
  double prob(int32_t m) const {
    return item_prob(ML_SCRATCH.items[std::size_t(item[m] - 1)], theta, cat[m]);
  }
  double grad(int32_t m, int32_t s) const {
    return item_slot_grad(ML_SCRATCH.items[std::size_t(item[m] - 1)], theta, s, cat[m]);
  }
};

// Set-up shared by both routines: CORRM of the random parts filled and
// inverted, the grid of NB + 1 dimensions in walk order with the weights
// prod_d QWGT(i_d) * MNDFML, the population values and the resolved items.
// Returns the number of points, 0 when the grid is unusable.
// The population values at X: the level-1 residual's scale, the random
// parts' scales and the level-2 terms.
void population_at(std::span<const double> X, MlModel& M) {
  M.NB = std::clamp(MLRCOM.MLSIZE1, int32_t(1), kCoefficients);
  M.NGT = std::clamp(MLRCOM.MLSIZE2, int32_t(0), kTerms);
  M.D1 = scale_value(X, D1CODE);
  for (int32_t d = 1; d <= M.NB; ++d) {
    M.A[d - 1] = random_part_scale(X, d);
    for (int32_t t = 1; t <= std::max(M.NGT, int32_t(1)); ++t)
      M.Gt[d - 1][t - 1] = population_value(X, PATTERN_MATRIX.at(500 + d, t));
  }
}

int64_t set_up(std::span<const double> X, MlModel& M, MlKernel& k) {
  KernelScratch& S = KERNEL_SCRATCH;
  population_at(X, M);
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

// The table walk. Within a run of rows whose fixed parts and level-1
// covariates are the same (the cases of one level-2 unit, in data order),
// the latent value T at each grid point is the same, and so is every
// item's probability there: each item is tabulated over the grid once per
// such unit, at the first row that needs it, and the rows are then
// products of those tables, as in the covariate-free walk.
//
// A dichotomous item on one dimension (family 1) takes its exponential
// e = exp(a T - b) as a product of factors, with
//   T = C0 + A(1) u_1 + sum_{d>=2} A(d) x_(d-1) u_d + D1 e_node,
//   C0 = c_1 + sum_{d>=2} c_d x_(d-1):
// exp(a A(1) u_q) and exp(a D1 e_q), tabulated once per call; exp(a C0 - b)
// and exp(a A(d) x_(d-1) u_q), once per unit. The points come in runs of Q
// along u_1 (the walk's first dimension runs fastest), so a point costs one
// product. When a factor of the item lies outside [lo, hi] (or is not a
// number), lo^(NB+2) = 1e-285, the item's exponentials are all taken from
// its predictor a T - b itself, as the model kernel takes them. The product
// equals the direct exponential up to rounding. The other families, and any
// item on several dimensions, are tabulated from the model kernel at T
// (item_probs / item_prob), bit for bit its values.
//
// With the gradient, a dichotomous item also holds, per category, the
// ratios to P of dP/d(a T - b) and of dP/dc (0 where P is held constant),
// so each of its derivative sums is a dot product with the row's terms;
// the other families take item_slot_grad at T point by point.
struct MlTables {
  int64_t NP = 0, runs = 0;
  int32_t NB = 1, DIMS = 2, Q = 0;
  std::vector<uint8_t> fast;       // per item: family 1 on one dimension
  std::vector<int32_t> first;      // per item: its first table
  std::vector<int32_t> ncat;       // per item: tables held (0: every category at the guard)
  std::vector<uint8_t> need_c;     // per item: its lower asymptote is free (gradient)
  std::vector<uint8_t> need_x;     // per item: a slope, intercept or asymptote is free (gradient)
  std::vector<int64_t> stamp;      // per item: the unit its tables hold
  std::vector<double> P, RX, RC;   // per table: NP values
  std::vector<double> floor;       // NP values of the guard, PROB_TINY
  std::vector<double> U1, E1;      // per item: exp(a A(1) u_q), exp(a D1 e_q)
  std::vector<uint8_t> call_safe;  // per item: U1 and E1 within [lo, hi]
  std::vector<double> F;           // exp(a A(d) x u_q), d = 2..NB, of the item at hand
  std::vector<double> T;           // the unit's latent values at the points
  std::vector<double> rest;        // per run: the product of the factors but u_1's
  std::vector<double> ev;          // the item's exponentials at the points
  std::vector<double> term;        // the row's terms at the points
  std::vector<double> logt;        // log terms of a rescaled row
  std::vector<const double*> pm;   // present items: their probability tables
  std::vector<const double*> rxm, rcm;  // present items: their ratio tables
  double lo = 0.0, hi = 0.0;
  double key[2 * kCoefficients] = {};
  int64_t unit = 0;
  bool gradient = false;
};
MlTables ML_TABLES;

inline bool within(double v, const MlTables& t) { return v >= t.lo && v <= t.hi; }

// V, or 0 where P is held constant (held_constant), in two plain selections
// so that the table loops run as vector code.
inline double unless_held(double p, double v) { return held_constant(p) ? 0.0 : v; }

// The tables' sizes and the per-call factors; false when the tables of every
// item category over the grid would exceed ML_TABLE_LIMIT values (the
// callers then walk the kernel point by point).
bool tables_set_up(const MlModel& M, int64_t NP, bool gradient) {
  MlTables& t = ML_TABLES;
  const std::vector<ItemTerms>& items = ML_SCRATCH.items;
  const int32_t IVB = int32_t(items.size());
  const int32_t Q = RUNOPT.NQUAD, R = RUNOPT.MAXCAT;
  t.NP = NP;
  t.NB = M.NB;
  t.DIMS = M.NB + 1;
  t.Q = Q;
  t.runs = NP / Q;
  t.gradient = gradient;
  t.fast.assign(std::size_t(IVB), 0);
  t.first.assign(std::size_t(IVB), 0);
  t.ncat.assign(std::size_t(IVB), 0);
  t.need_c.assign(std::size_t(IVB), 0);
  t.need_x.assign(std::size_t(IVB), 0);
  int64_t tables = 0;
  for (int32_t j = 1; j <= IVB; ++j) {
    const ItemTerms& it = items[std::size_t(j - 1)];
    const std::size_t J = std::size_t(j - 1);
    if (PARMAP.IUSE[J] != 1) continue;
    int32_t n = 0;
    if (it.family == 1)
      n = 2;
    else if (it.family >= 2 && it.family <= 5 && it.K >= 1 && it.K <= MAX_CATEGORIES)
      n = it.K;
    t.fast[J] = it.family == 1 && it.D == 1;
    t.first[J] = int32_t(tables);
    t.ncat[J] = n;
    tables += n;
    if (gradient && t.fast[J]) {
      t.need_c[J] = PATTERN_MATRIX.at(j, 1) > 0;
      t.need_x[J] = t.need_c[J] || PATTERN_MATRIX.at(j, 3) > 0 || PATTERN_MATRIX.at(j, R + 3) > 0;
    }
  }
  if (tables * NP * (gradient ? 3 : 1) > ML_TABLE_LIMIT || NP % Q != 0) return false;
  const std::size_t cells = std::size_t(tables) * std::size_t(NP);
  t.P.resize(cells);
  if (gradient) {
    t.RX.resize(cells);
    t.RC.resize(cells);
  }
  t.floor.assign(std::size_t(NP), PROB_TINY);
  t.T.resize(std::size_t(NP));
  t.ev.resize(std::size_t(NP));
  t.term.resize(std::size_t(NP));
  t.logt.resize(std::size_t(NP));
  t.rest.resize(std::size_t(t.runs));
  t.F.resize(std::size_t(std::max(M.NB - 1, 1)) * std::size_t(Q));
  t.pm.resize(std::size_t(IVB));
  t.rxm.resize(std::size_t(IVB));
  t.rcm.resize(std::size_t(IVB));
  t.stamp.assign(std::size_t(IVB), -1);
  t.unit = -1;
  // NB + 2 factors, each within [lo, hi]: a product within [1e-285, 1e285].
  t.lo = std::pow(10.0, -285.0 / double(M.NB + 2));
  t.hi = 1.0 / t.lo;
  t.U1.resize(std::size_t(IVB) * std::size_t(Q));
  t.E1.resize(std::size_t(IVB) * std::size_t(Q));
  t.call_safe.assign(std::size_t(IVB), 0);
  for (int32_t j = 1; j <= IVB; ++j) {
    if (!t.fast[std::size_t(j - 1)]) continue;
    const double a = items[std::size_t(j - 1)].a[0];
    double* u = t.U1.data() + std::size_t(j - 1) * std::size_t(Q);
    double* e = t.E1.data() + std::size_t(j - 1) * std::size_t(Q);
    bool safe = true;
    for (int32_t q = 0; q < Q; ++q) {
      const double node = QUADGR.QNODE[std::size_t(q)];
      u[q] = std::exp(a * (M.A[0] * node));
      e[q] = std::exp(a * (M.D1 * node));
      safe = safe && within(u[q], t) && within(e[q], t);
    }
    t.call_safe[std::size_t(j - 1)] = safe;
  }
  return true;
}

// Starts a new unit when the row's fixed parts or level-1 covariates differ
// from the last row's: the latent values at the points, as the kernel forms
// them.
void unit_of_row(const MlModel& M, const MlKernel& k) {
  MlTables& t = ML_TABLES;
  double key[2 * kCoefficients];
  const int32_t nk = 2 * M.NB;
  for (int32_t d = 0; d < M.NB; ++d) {
    key[d] = k.c[d];
    key[M.NB + d] = k.x[d];
  }
  if (t.unit >= 0 && std::memcmp(key, t.key, std::size_t(nk) * sizeof(double)) == 0) return;
  std::memcpy(t.key, key, std::size_t(nk) * sizeof(double));
  ++t.unit;
  const int32_t* idx = KERNEL_SCRATCH.idx.data();
  for (int64_t i = 0; i < t.NP; ++i)
    t.T[std::size_t(i)] = latent_value(M, k.c, k.x, idx + i * t.DIMS);
}

// A dichotomous item on one dimension: its exponentials at the points, then
// both categories' probabilities (and, for the gradient, their ratios).
void dichotomous_tables(const MlModel& M, const MlKernel& k, int32_t j) {
  MlTables& t = ML_TABLES;
  const std::size_t J = std::size_t(j - 1);
  const ItemTerms& it = ML_SCRATCH.items[J];
  const int32_t Q = t.Q, NB = M.NB;
  const int64_t NP = t.NP;
  const double a = it.a[0], b = it.b[1];
  double C0 = k.c[0];
  for (int32_t d = 2; d <= NB; ++d) C0 += k.c[d - 1] * k.x[d - 1];
  const double Cu = std::exp(a * C0 - b);
  bool safe = t.call_safe[J] && within(Cu, t);
  for (int32_t d = 2; d <= NB && safe; ++d) {
    const double s = M.A[d - 1] * k.x[d - 1];
    double* f = t.F.data() + std::size_t(d - 2) * std::size_t(Q);
    for (int32_t q = 0; q < Q; ++q) {
      f[q] = std::exp(a * (s * QUADGR.QNODE[std::size_t(q)]));
      safe = safe && within(f[q], t);
    }
  }
  double* __restrict ev = t.ev.data();
  if (safe) {
    const int32_t* idx = KERNEL_SCRATCH.idx.data();
    const double* e1 = t.E1.data() + J * std::size_t(Q);
    for (int64_t r = 0; r < t.runs; ++r) {
      const int32_t* kk = idx + r * Q * t.DIMS;
      double f = Cu;
      for (int32_t d = 2; d <= NB; ++d)
        f *= t.F[std::size_t(d - 2) * std::size_t(Q) + std::size_t(kk[d - 1] - 1)];
      t.rest[std::size_t(r)] = f * e1[kk[NB] - 1];
    }
    const double* __restrict u = t.U1.data() + J * std::size_t(Q);
    for (int64_t r = 0; r < t.runs; ++r) {
      const double f = t.rest[std::size_t(r)];
      double* er = ev + r * Q;
      for (int32_t q = 0; q < Q; ++q) er[q] = u[q] * f;
    }
  } else {
    // A factor out of range: the exponentials of the predictor itself.
    const double* T = t.T.data();
    for (int64_t i = 0; i < NP; ++i) ev[i] = std::exp(a * T[i] - b);
  }
  const std::size_t at = std::size_t(t.first[J]) * std::size_t(NP);
  double* __restrict P0 = t.P.data() + at;
  double* __restrict P1 = P0 + NP;
  const double c = it.c, c1 = 1.0 - it.c;
  // Every value is computed before it is chosen, so that the loops take no
  // branches and run as vector code.
  if (!t.gradient || !t.need_x[J]) {
    for (int64_t i = 0; i < NP; ++i) {
      const double e = ev[i];
      const double q = 1.0 / (e + 1.0);
      const double S = e < 1.0 ? e * q : 1.0 - q;
      P1[i] = prob_guard(c + c1 * S);
      P0[i] = prob_guard(c1 * q);
    }
    return;
  }
  // dP1/d(a T - b) = (1-c) S q and dP1/dc = q, q = 1/(e+1), S = e/(e+1)
  // (taken as e q for e < 1, else 1 - q: no cancellation, finite for e
  // infinite); category 0 has the signs reversed. A ratio is 0 where its P
  // is held at the guard.
  double* __restrict X0 = t.RX.data() + at;
  double* __restrict X1 = X0 + NP;
  double* __restrict C0r = t.RC.data() + at;
  double* __restrict C1r = C0r + NP;
  const bool need_c = t.need_c[J];
  for (int64_t i = 0; i < NP; ++i) {
    const double e = ev[i];
    const double q = 1.0 / (e + 1.0);
    const double S = e < 1.0 ? e * q : 1.0 - q;
    const double p = prob_guard(c + c1 * S);
    const double p0 = prob_guard(c1 * q);
    P1[i] = p;
    P0[i] = p0;
    const double h = c1 * (S * q);
    const double x1 = h / p, x0 = -h / p0;
    X1[i] = unless_held(p, x1);
    X0[i] = unless_held(p0, x0);
  }
  if (!need_c) return;
  for (int64_t i = 0; i < NP; ++i) {
    const double q = 1.0 / (ev[i] + 1.0);
    const double p = P1[i], p0 = P0[i];
    const double r1 = q / p, r0 = -q / p0;
    C1r[i] = unless_held(p, r1);
    C0r[i] = unless_held(p0, r0);
  }
}

// Any other item: its categories' probabilities from the model kernel at T.
void kernel_tables(int32_t j) {
  MlTables& t = ML_TABLES;
  const std::size_t J = std::size_t(j - 1);
  const ItemTerms& it = ML_SCRATCH.items[J];
  const int64_t NP = t.NP;
  const int32_t n = t.ncat[J];
  double* P = t.P.data() + std::size_t(t.first[J]) * std::size_t(NP);
  double copy[MAX_DIMS], v[MAX_CATEGORIES];
  for (int64_t i = 0; i < NP; ++i) {
    const double* theta =
        trait_values(std::span<const double>(&t.T[std::size_t(i)], 1), FACINF.FACTORS, copy);
    if (it.family == 1) {
      P[i] = item_prob(it, theta, 0);
      P[NP + i] = item_prob(it, theta, 1);
      continue;
    }
    item_probs(it, theta, std::span<double>(v, std::size_t(n)));
    for (int32_t c = 0; c < n; ++c) P[c * NP + i] = v[c];
  }
}

// The tables of present item M (item row j, response y) for the row's unit.
void item_tables(const MlModel& M, const MlKernel& k, int32_t m) {
  MlTables& t = ML_TABLES;
  const int32_t j = k.item[m], y = k.cat[m];
  const std::size_t J = std::size_t(j - 1);
  if (t.stamp[J] != t.unit) {
    t.stamp[J] = t.unit;
    if (t.fast[J])
      dichotomous_tables(M, k, j);
    else if (t.ncat[J] > 0)
      kernel_tables(j);
  }
  // Family 1 reads category 0 and any other; the others their categories,
  // a response outside them the guard (as the kernel gives it).
  const int32_t n = t.ncat[J];
  int32_t c = -1;
  if (ML_SCRATCH.items[J].family == 1)
    c = y == 0 ? 0 : 1;
  else if (y >= 0 && y < n)
    c = y;
  const std::size_t NP = std::size_t(t.NP);
  if (c < 0) {
    t.pm[std::size_t(m)] = t.floor.data();
    t.rxm[std::size_t(m)] = t.rcm[std::size_t(m)] = nullptr;
    return;
  }
  const std::size_t at = (std::size_t(t.first[J]) + std::size_t(c)) * NP;
  t.pm[std::size_t(m)] = t.P.data() + at;
  t.rxm[std::size_t(m)] = t.gradient && t.need_x[J] ? t.RX.data() + at : nullptr;
  t.rcm[std::size_t(m)] = t.gradient && t.need_c[J] ? t.RC.data() + at : nullptr;
}

// The row's terms prod_m P_m times the weights into TERM, in item order as
// the kernel walk forms them; returns their sum L. A row whose L falls
// below the smallest normal double is summed again on the log scale (as in
// kernel_walk.h): TERM then holds the terms divided by the largest, TOP
// the log of that largest (0 otherwise, -infinity when every term is 0).
double row_terms(int32_t n, const double* w, double& top) {
  MlTables& t = ML_TABLES;
  const int64_t NP = t.NP;
  double* __restrict term = t.term.data();
  top = 0.0;
  // Up to four items a pass, each point's product still formed in item order.
  const double* const* pm = t.pm.data();
  for (int64_t i = 0; i < NP; ++i) term[i] = 1.0;
  int32_t m = 0;
  for (; m + 3 < n; m += 4) {
    const double *__restrict a = pm[m], *__restrict b = pm[m + 1], *__restrict c = pm[m + 2],
                                         *__restrict d = pm[m + 3];
    for (int64_t i = 0; i < NP; ++i) term[i] = term[i] * a[i] * b[i] * c[i] * d[i];
  }
  for (; m < n; ++m) {
    const double* __restrict a = pm[m];
    for (int64_t i = 0; i < NP; ++i) term[i] *= a[i];
  }
  double L = 0.0;
  for (int64_t i = 0; i < NP; ++i) {
    term[i] *= w[i];
    L += term[i];
  }
  if (!(L < DBL_MIN)) return L;
  double* __restrict lt = t.logt.data();
  for (int64_t i = 0; i < NP; ++i) lt[i] = std::log(w[i]);
  for (int32_t m = 0; m < n; ++m) {
    const double* __restrict pm = t.pm[std::size_t(m)];
    for (int64_t i = 0; i < NP; ++i) lt[i] += std::log(pm[i]);
  }
  top = -HUGE_VAL;
  for (int64_t i = 0; i < NP; ++i)
    if (lt[i] > top) top = lt[i];
  if (!std::isfinite(top)) {
    top = -HUGE_VAL;
    for (int64_t i = 0; i < NP; ++i) term[i] = 0.0;
    return 0.0;
  }
  L = 0.0;
  for (int64_t i = 0; i < NP; ++i) {
    term[i] = std::exp(lt[i] - top);
    L += term[i];
  }
  return L;
}

// Two doubles side by side, for the dot products.
typedef double v2d __attribute__((vector_size(16)));
inline v2d load2(const double* p) {
  v2d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// sum_i a(i) b(i) in four running sums, point i in sum i mod 4, the tail in
// the first, added as (s0 + s1) + (s2 + s3).
double dot(const double* __restrict a, const double* __restrict b, int64_t n) {
  v2d s01 = {0.0, 0.0}, s23 = {0.0, 0.0};
  int64_t i = 0;
  for (; i + 3 < n; i += 4) {
    s01 += load2(a + i) * load2(b + i);
    s23 += load2(a + i + 2) * load2(b + i + 2);
  }
  double s0 = s01[0];
  for (; i < n; ++i) s0 += a[i] * b[i];
  return (s0 + s01[1]) + (s23[0] + s23[1]);
}
// S0 = sum_i a(i) b(i) and SA = sum_i (a(i) b(i)) c(i) in one pass, each
// summed as dot sums.
void dot2(const double* __restrict a, const double* __restrict b, const double* __restrict c,
          int64_t n, double& S0, double& SA) {
  v2d s01 = {0.0, 0.0}, s23 = {0.0, 0.0}, u01 = {0.0, 0.0}, u23 = {0.0, 0.0};
  int64_t i = 0;
  for (; i + 3 < n; i += 4) {
    const v2d v01 = load2(a + i) * load2(b + i), v23 = load2(a + i + 2) * load2(b + i + 2);
    s01 += v01;
    s23 += v23;
    u01 += v01 * load2(c + i);
    u23 += v23 * load2(c + i + 2);
  }
  double s0 = s01[0], u0 = u01[0];
  for (; i < n; ++i) {
    const double v = a[i] * b[i];
    s0 += v;
    u0 += v * c[i];
  }
  S0 = (s0 + s01[1]) + (s23[0] + s23[1]);
  SA = (u0 + u01[1]) + (u23[0] + u23[1]);
}

// The row's derivative sums into GPAT (kernel_walk.h's row_gradient: the
// same sums from the tables); returns L on their scale.
double row_gradient_tables(const MlKernel& k, int32_t n, const double* w) {
  MlTables& t = ML_TABLES;
  KernelScratch& S = KERNEL_SCRATCH;
  const int32_t* start = S.start.data();
  const int32_t* slot = S.slot.data();
  double* gpat = S.gpat.data();
  for (int32_t e = 0; e < start[n]; ++e) gpat[e] = 0.0;
  double top = 0.0;
  const double L = row_terms(n, w, top);
  if (!(L > 0.0)) return L;
  const int64_t NP = t.NP;
  const double* term = t.term.data();
  const double* T = t.T.data();
  const int32_t R = RUNOPT.MAXCAT;
  for (int32_t m = 0; m < n; ++m) {
    if (start[m + 1] == start[m]) continue;
    const std::size_t J = std::size_t(k.item[m] - 1);
    const double* rx = t.rxm[std::size_t(m)];
    if (rx != nullptr) {
      double s0 = 0.0, sa = 0.0;
      dot2(term, rx, T, NP, s0, sa);
      const double sc = t.need_c[J] ? dot(term, t.rcm[std::size_t(m)], NP) : 0.0;
      for (int32_t e = start[m]; e < start[m + 1]; ++e) {
        const int32_t s = slot[e];
        if (s == 1)
          gpat[e] += sc;
        else if (s == 3)
          gpat[e] -= s0;
        else if (s == R + 3)
          gpat[e] += sa;
      }
      continue;
    }
    // The model kernel's derivatives at T.
    const ItemTerms& it = ML_SCRATCH.items[J];
    const double* P = t.pm[std::size_t(m)];
    double copy[MAX_DIMS];
    for (int64_t i = 0; i < NP; ++i) {
      if (held_constant(P[i])) continue;
      const double* theta = trait_values(std::span<const double>(T + i, 1), FACINF.FACTORS, copy);
      const double r = term[i] / P[i];
      for (int32_t e = start[m]; e < start[m + 1]; ++e)
        gpat[e] += r * item_slot_grad(it, theta, slot[e], k.cat[m]);
    }
  }
  return L;
}

}  // namespace

bool multilevel_trait_moments(std::span<const double> X, std::span<const double> COV,
                              int32_t NROW, std::span<double> MEAN, std::span<double> SD) {
  if (MLRCOM.MLFLAG != 1 || NROW < 0 || MEAN.size() < std::size_t(NROW) ||
      SD.size() < std::size_t(NROW))
    return false;
  MlModel M;
  population_at(X, M);
  if (MLRCOM.MLSIZE1 != M.NB) return false;
  // The random parts' correlations, the diagonal 1 as the likelihood holds it.
  double R[kCoefficients][kCoefficients];
  for (int32_t i = 1; i <= M.NB; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      const double r =
          i == j ? 1.0
                 : population_value(X, PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + j - 1)]);
      R[i - 1][j - 1] = R[j - 1][i - 1] = r;
    }
  MlKernel k;
  double h[kCoefficients];
  for (int32_t p = 1; p <= NROW; ++p) {
    load_row(COV, NROW, p, M, k);
    // T = sum_d h_d (c_d + A(d) u_d) + D1 e with h_1 = 1, h_d = x_(d-1).
    double mean = 0.0;
    for (int32_t d = 1; d <= M.NB; ++d) {
      h[d - 1] = d == 1 ? 1.0 : k.x[d - 1];
      mean += h[d - 1] * k.c[d - 1];
    }
    double var = M.D1 * M.D1;
    for (int32_t d = 1; d <= M.NB; ++d)
      for (int32_t e = 1; e <= M.NB; ++e)
        var += h[d - 1] * M.A[d - 1] * R[d - 1][e - 1] * M.A[e - 1] * h[e - 1];
    MEAN[std::size_t(p - 1)] = mean;
    SD[std::size_t(p - 1)] = var > 0.0 ? std::sqrt(var) : std::nan("");
  }
  return true;
}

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
  const double* w = KERNEL_SCRATCH.w.data();
  // Each row is one case: it counts once, whatever its frequency column.
  if (tables_set_up(M, NP, false)) {
    for (int32_t p = 1; p <= NROW; ++p) {
      load_row(COV, NROW, p, M, k);
      const int32_t n = present_items(IY, NROW, IVB, p);
      unit_of_row(M, k);
      for (int32_t m = 0; m < n; ++m) item_tables(M, k, m);
      double top = 0.0;
      const double L = row_terms(n, w, top);
      F -= top + std::log(L);
    }
  } else {
    for (int32_t p = 1; p <= NROW; ++p) {
      load_row(COV, NROW, p, M, k);
      const int32_t n = present_items(IY, NROW, IVB, p);
      F -= row_log_likelihood(k, n, NP, w);
    }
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

  const bool tables = tables_set_up(M, NP, true);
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
    double L = 0.0;
    if (tables) {
      unit_of_row(M, k);
      for (int32_t m = 0; m < n; ++m) item_tables(M, k, m);
      L = row_gradient_tables(k, n, S.w.data());
    } else {
      L = row_gradient(k, n, NP, S.w.data());
    }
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
