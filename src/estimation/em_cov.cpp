// em_cov.cpp: EM for models with covariates (see em_cov.h).
//
// A response probability depends on the pattern only through its covariate
// row, so the cycle works by covariate classes (patterns with the same row):
// the item parameters and effects are read once per pass, a dichotomous item
// takes e = exp(z - b + IC + GC) as the product of an item x node table
// exp(a_d theta - b), a class x node table exp(SC theta) (on the traits
// whose slope the item has) and one class x item
// number exp(IC + GC) (an exponential outside [1e-300, 1e300] is taken again
// from the predictor itself), and the other families evaluate their formula
// once per class, point and item on terms with the class's covariate terms
// applied. These are the probabilities of the likelihood GIRTFCN evaluates
// (girtfcn_cov.cpp), factor for factor, so the E-step pass also gives the
// likelihood at X. The M-step objectives sum the weights of the patterns of a
// class by category before they take logarithms.
#include "estimation/em_cov.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "estimation/em1.h"
#include "estimation/em_accel.h"
#include "estimation/end_point/verdict.h"
#include "estimation/lbfgsb.h"
#include "estimation/xtoxd.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/prob_arrays.h"
#include "model/item_terms.h"
#include "model/pfuncsc.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double FACTR = 1.0e7;
constexpr int32_t kEffects = 10;  // covariates of each kind, group levels
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kLogChunk = 40;  // factors multiplied before a logarithm

bool graded(int32_t j) { return ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] == 4; }

// The slots of an item: R regular slots, then NI item-covariate effects, NS
// subject-covariate effects and NGLEV group-level effects, numbered as
// PGRADSC numbers them.
struct Slots {
  int32_t R = 0, NI = 0, NS = 0, NGLEV = 0;
  int32_t total() const { return R + NI + NS + NGLEV; }
};

Slots item_slots() {
  Slots e;
  e.R = regular_slots();
  e.NI = std::clamp(COVCOM.NICOVT, int32_t(0), kEffects);
  e.NS = std::clamp(COVCOM.NSCOVT, int32_t(0), kEffects);
  if (COVCOM.NGCOVT == 1) e.NGLEV = std::clamp(COVCOM.GCOVT[0] / 1000 - 1, int32_t(0), kEffects);
  return e;
}

// The code of slot S of item J that the M-step may change: the regular
// slots from the PATTERN MATRIX, the item-covariate effects from column 2+k
// of the item category table, the group levels from GCEFF(m, J); 0 for the
// subject-covariate effects, which are shared by all items and have an
// M-step of their own (subject_mstep).
int32_t slot_code(const Slots& e, int32_t j, int32_t s) {
  if (s <= e.R) return PATTERN_MATRIX.at(j, s);
  int32_t k = s - e.R;
  if (k <= e.NI) return ITEM_CATEGORY_TABLE.at(j, k + 2);
  k -= e.NI;
  if (k <= e.NS) return 0;
  k -= e.NS;
  return COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(k - 1)];
}


// Level of a group-covariate value, truncated toward zero: below 1 (and NaN)
// 0, 11 and more 11; neither selects an effect.
int32_t level_of(double v) {
  if (!(v >= 1.0)) return 0;
  if (v >= double(kEffects + 1)) return kEffects + 1;
  return int32_t(v);
}

// A response that enters the item's probability: a category of the table
// (missing responses, 998 and up, and stray codes leave the item out).
bool answered(int32_t y) { return y >= 0 && y <= 997 && y < RUNOPT.MAXCAT; }

// The dichotomous probability of one category from e = exp(predictor), as
// the likelihood takes it: with q = 1/(e+1) and S = e/(e+1) (e q for e < 1,
// else 1 - q: no cancellation, finite for e infinite), P1 = c + (1-c) S
// and P0 = (1-c) q, through prob_guard. rx is dP/d predictor / P and rc
// dP/dc / P, 0 where P is held at the guard.
struct Dich {
  double c1, add, wq, ws, sign;
  Dich(double asymptote, int32_t y)
      : c1(1.0 - asymptote),
        add(y == 0 ? 0.0 : asymptote),
        wq(y == 0 ? 1.0 : 0.0),
        ws(y == 0 ? 0.0 : 1.0),
        sign(y == 0 ? -1.0 : 1.0) {}
  static double logistic(double e, double q) { return e < 1.0 ? e * q : 1.0 - q; }
  double p(double e) const {
    const double q = 1.0 / (e + 1.0);
    return prob_guard(add + c1 * (wq * q + ws * logistic(e, q)));
  }
  double rx(double e, double p) const {
    const double q = 1.0 / (e + 1.0);
    return held_constant(p) ? 0.0 : sign * c1 * (logistic(e, q) * q) / p;
  }
  double rc(double e, double p) const {
    return held_constant(p) ? 0.0 : sign * (1.0 / (e + 1.0)) / p;
  }
};

// The cycle's tables: the grid, the patterns by covariate class, the
// posterior, the item terms at the current X and the work space of a class.
struct CovCycle {
  int32_t NPAT = 0, NITEM = 0, D = 1, NC = 0, Q = 0, M = 1;
  int32_t NI = 0, NS = 0, NGC = 0;  // item and subject covariates, group covariates
  int64_t NG = 0;
  std::span<const int32_t> IY;
  std::vector<int32_t> idx;    // node numbers of point g at [g*D .. g*D+D-1], walk order
  std::vector<double> WT;      // grid weights
  std::vector<double> node;    // the unscaled nodes
  std::vector<double> cov;     // covariate row of pattern i at [i*NC .. i*NC+NC-1]
  std::vector<double> freq;    // frequency of pattern i
  // Covariate classes: the patterns of class k are members[cstart[k] ..
  // cstart[k+1]-1], in pattern order; clev their group-covariate levels.
  int32_t NCL = 0;
  std::vector<int32_t> members, cstart, clev;
  bool same_items = true;  // each pattern's E-step items are its likelihood items
  std::vector<double> W;   // W(i, g) at [i*NG + g]
  std::vector<double> PW;  // W(i, g) WT(g) nu_i
  // The class of pattern i; the sums of PW over the patterns of class k at
  // [k*NG + g]; the category each item is answered in most (-1 none).
  std::vector<int32_t> class_of, top;
  std::vector<double> class_PW;

  // Terms at X: item rows 1..NITEM, effects, family-1 node tables
  // ((j-1)*D + d)*Q + q, subject terms and exp(SC node) of every class.
  std::vector<ItemTerms> base;
  std::vector<uint8_t> fast;  // family 1 on the grid's dimensions: the tables
  // The traits whose slope each item has (covariate_slopes), and whether
  // every item has every trait's: then the derivative by a subject effect
  // moves each item's predictor by the sum of the point's nodes (node_sum),
  // else class_table's ratios carry each item's own sum.
  std::vector<uint32_t> slopes;
  bool every_slope = true;
  std::vector<double> beta, delta, gamma, A, SC, Bn;
  double lo = 0.0, hi = 0.0;

  // Work space of a class: probabilities and subject-derivative ratios of
  // item j, category y at [((j-1)*M + y)*NG + g]; one row over the points.
  std::vector<double> P, RS, e, t, lt, u;
  std::vector<const double*> rows, rsrows;
  std::vector<double> ll;  // log L times frequency of each pattern
  // An item's M-step data: entries (class, category) with their summed
  // weights over the points, grouped by class.
  int32_t NENT = 0;
  std::vector<int32_t> ent_class, ent_cat, catidx;
  std::vector<double> ent_R, Aj, miss;
  // The subject M-step's data, where the classes are few: the weights
  // PW(i, g) summed over the patterns of class k that answer item j in
  // category y, at [((k*NITEM + j-1)*M + y)*NG + g], and whether any does,
  // at [(k*NITEM + j-1)*M + y]; empty where the M-step takes the patterns
  // one by one.
  std::vector<double> subj_R;
  std::vector<uint8_t> subj_any;

  int32_t resp(int32_t i, int32_t j) const {
    return IY[std::size_t(j - 1) * std::size_t(NPAT) + std::size_t(i)];
  }
  const double* row(int32_t i) const { return cov.data() + std::size_t(i) * std::size_t(NC); }
  // Covariate value k (1-based) of class k's row; NaN beyond it.
  double cv(int32_t cls, int32_t k) const {
    return k >= 1 && k <= NC ? row(members[std::size_t(cstart[std::size_t(cls)])])[k - 1] : NaN;
  }
  int32_t last_level(int32_t cls) const {
    return NGC > 0 ? clev[std::size_t(cls) * std::size_t(NGC) + std::size_t(NGC - 1)] : 0;
  }
  const int32_t* point(int64_t g) const { return idx.data() + std::size_t(g) * std::size_t(D); }
};

// The grid in walk order with its product weights, the covariate rows (values
// beyond COV count as not a number), the frequencies and the classes.
void set_up(CovCycle& c, std::span<const int32_t> IY, std::span<const double> COV) {
  c.NITEM = DATDES.IVB;
  c.NPAT = std::max(DATDES.NNN, 0);
  c.D = std::max(FACINF.FACTORS, 1);
  c.NC = std::max(NCOVT, 0);
  c.Q = RUNOPT.NQUAD;
  c.M = std::max(RUNOPT.MAXCAT, 1);
  c.NG = grid_points(c.Q, c.D);
  c.IY = IY;
  const bool covariates = NCOVT > 0;
  c.NI = covariates ? std::clamp(COVCOM.NICOVT, int32_t(0), kEffects) : 0;
  c.NS = covariates ? std::clamp(COVCOM.NSCOVT, int32_t(0), kEffects) : 0;
  c.NGC = covariates ? std::max(COVCOM.NGCOVT, int32_t(0)) : 0;
  const std::size_t np = std::size_t(c.NPAT), ng = std::size_t(std::max<int64_t>(c.NG, 0));
  std::vector<int64_t> order;
  walk_index_table(c.Q, c.D, int64_t(ng), c.idx, order);
  c.node.assign(QUADGR.QNODE.begin(), QUADGR.QNODE.begin() + c.Q);
  c.WT.resize(ng);
  for (std::size_t g = 0; g < ng; ++g) {
    double w = 1.0;
    for (int32_t d = 0; d < c.D; ++d) w *= QUADGR.QWGT[std::size_t(c.point(int64_t(g))[d] - 1)];
    c.WT[g] = w;
  }
  const std::size_t nc = std::size_t(c.NC);
  c.cov.assign(std::max<std::size_t>(np * nc, 1), NaN);
  for (std::size_t i = 0; i < np; ++i)
    for (std::size_t k = 0; k < nc; ++k)
      if (const std::size_t at = k * np + i; at < COV.size()) c.cov[i * nc + k] = COV[at];
  c.freq.resize(np);
  for (std::size_t i = 0; i < np; ++i) c.freq[i] = double(IY[std::size_t(c.NITEM) * np + i]);

  // Classes: the patterns sorted by their rows' bytes, pattern order kept
  // among equal rows.
  c.members.resize(np);
  for (std::size_t i = 0; i < np; ++i) c.members[i] = int32_t(i);
  const auto less = [&c, nc](int32_t a, int32_t b) {
    return std::memcmp(c.row(a), c.row(b), nc * sizeof(double)) < 0;
  };
  std::stable_sort(c.members.begin(), c.members.end(), less);
  c.cstart.clear();
  for (std::size_t n = 0; n < np; ++n)
    if (n == 0 || less(c.members[n - 1], c.members[n])) c.cstart.push_back(int32_t(n));
  c.NCL = int32_t(c.cstart.size());
  c.cstart.push_back(int32_t(np));
  c.class_of.resize(np);
  for (int32_t k = 0; k < c.NCL; ++k)
    for (int32_t n = c.cstart[std::size_t(k)]; n < c.cstart[std::size_t(k) + 1]; ++n)
      c.class_of[std::size_t(c.members[std::size_t(n)])] = k;
  c.top.assign(std::size_t(std::max(c.NITEM, 0)), -1);
  {
    std::vector<int64_t> count(std::size_t(c.M));
    for (int32_t j = 1; j <= c.NITEM; ++j) {
      std::fill(count.begin(), count.end(), 0);
      for (int32_t i = 0; i < c.NPAT; ++i)
        if (const int32_t y = c.resp(i, j); answered(y)) ++count[std::size_t(y)];
      int64_t most = 0;
      for (int32_t y = 0; y < c.M; ++y)
        if (count[std::size_t(y)] > most) {
          most = count[std::size_t(y)];
          c.top[std::size_t(j - 1)] = y;
        }
    }
  }
  c.clev.assign(std::size_t(c.NCL) * std::size_t(std::max(c.NGC, 1)), 0);
  for (int32_t k = 0; k < c.NCL; ++k)
    for (int32_t g = 0; g < c.NGC; ++g)
      c.clev[std::size_t(k) * std::size_t(c.NGC) + std::size_t(g)] =
          level_of(c.cv(k, c.NI + c.NS + g + 1));

  // The likelihood takes an item row in use with a response below 998.
  c.same_items = true;
  for (int32_t i = 0; i < c.NPAT && c.same_items; ++i)
    for (int32_t j = 1; j <= c.NITEM; ++j) {
      const int32_t y = c.resp(i, j);
      const bool in_l = j <= Parmap::ROWS && PARMAP.IUSE[std::size_t(j - 1)] == 1 && y < 998;
      if (in_l != answered(y)) c.same_items = false;
    }

  c.W.assign(np * ng, 0.0);
  c.PW.assign(np * ng, 0.0);
  c.class_PW.assign(std::size_t(c.NCL) * ng, 0.0);
  c.miss.resize(ng);
  const std::size_t cells = std::size_t(std::max(c.NITEM, 0)) * std::size_t(c.M) * ng;
  c.P.assign(cells, 0.0);
  c.RS.assign(cells, 0.0);
  c.e.resize(ng);
  c.t.resize(ng);
  c.lt.resize(ng);
  c.u.resize(ng);
  c.rows.resize(std::size_t(std::max(c.NITEM, 0)));
  c.rsrows.resize(std::size_t(std::max(c.NITEM, 0)));
  c.ll.resize(np);
  c.ent_class.resize(np);
  c.ent_cat.resize(np);
  c.catidx.resize(std::size_t(c.M));
  c.ent_R.resize(np * ng);
  c.Aj.resize(std::size_t(c.D) * std::size_t(c.Q));
  c.base.resize(std::size_t(std::max(c.NITEM, 0)));
  c.fast.resize(std::size_t(std::max(c.NITEM, 0)));
  c.slopes.resize(std::size_t(std::max(c.NITEM, 0)));
  c.every_slope = true;
  for (int32_t j = 1; j <= c.NITEM; ++j) {
    c.slopes[std::size_t(j - 1)] = covariate_slopes(j);
    if (c.slopes[std::size_t(j - 1)] != all_traits(c.D)) c.every_slope = false;
  }
  c.beta.resize(std::size_t(std::max(c.NITEM, 0)) * std::size_t(c.NI));
  c.delta.assign(std::size_t(std::max(c.NITEM, 0)) * kEffects, 0.0);
  c.gamma.resize(std::size_t(c.NS));
  c.A.assign(std::size_t(std::max(c.NITEM, 0)) * std::size_t(c.D) * std::size_t(c.Q), 1.0);
  c.SC.resize(std::size_t(c.NCL));
  c.Bn.resize(std::size_t(c.NCL) * std::size_t(c.Q));
  c.lo = std::pow(10.0, -285.0 / double(2 * c.D + 1));
  c.hi = 1.0 / c.lo;
}

// The family-1 factor table of item terms IT on the nodes into A (D x Q):
// exp(a_1 theta - b_1) for the first dimension, exp(a_d theta) for the others.
void family1_table(const CovCycle& c, const ItemTerms& it, double* A) {
  for (int32_t q = 0; q < c.Q; ++q) A[q] = std::exp(it.a[0] * c.node[std::size_t(q)] - it.b[1]);
  for (int32_t d = 1; d < c.D; ++d)
    for (int32_t q = 0; q < c.Q; ++q)
      A[std::size_t(d) * std::size_t(c.Q) + std::size_t(q)] =
          std::exp(it.a[std::size_t(d)] * c.node[std::size_t(q)]);
}

// Item J's effects at X: beta(j, r), delta(j, l).
void read_effects(CovCycle& c, int32_t j, std::span<const double> X) {
  if (j > ItemCategoryTable::ITEMS) return;
  item_covariate_effects(j, c.NI, X, c.beta.data() + std::size_t(j - 1) * std::size_t(c.NI),
                         c.NGC > 0 ? kEffects : 0,
                         c.delta.data() + std::size_t(j - 1) * kEffects);
}

// The subject terms SC = sum gamma_q w_q of the classes and exp(SC node);
// with FORCE false only when an effect changed.
void subject_terms(CovCycle& c, std::span<const double> X, bool force) {
  bool changed = force;
  for (int32_t q = 1; q <= c.NS; ++q) {
    const double v = code_value(COVCOM.SCCODE[std::size_t(q - 1)], X);
    const double old = c.gamma[std::size_t(q - 1)];
    if (!(v == old) && !(std::isnan(v) && std::isnan(old))) changed = true;
    c.gamma[std::size_t(q - 1)] = v;
  }
  if (!changed) return;
  for (int32_t k = 0; k < c.NCL; ++k) {
    double SC = 0.0;
    for (int32_t q = 1; q <= c.NS; ++q) SC += c.gamma[std::size_t(q - 1)] * c.cv(k, c.NI + q);
    c.SC[std::size_t(k)] = SC;
    double* B = c.Bn.data() + std::size_t(k) * std::size_t(c.Q);
    for (int32_t q = 0; q < c.Q; ++q) B[q] = c.NS > 0 ? std::exp(SC * c.node[std::size_t(q)]) : 1.0;
  }
}

// Whether item J (terms IT) takes the family-1 tables: a dichotomous item on
// the grid's dimensions; in one dimension the class table exp(SC node)
// serves only an item with its slope.
bool takes_tables(const CovCycle& c, int32_t j, const ItemTerms& it) {
  return it.family == 1 && it.D == c.D && (c.D > 1 || c.slopes[std::size_t(j - 1)] == 1u);
}

// Every item's terms and effects at X, the family-1 tables and the subject
// terms: read once per pass.
void read_terms(CovCycle& c, std::span<const double> X) {
  for (int32_t j = 1; j <= c.NITEM; ++j) {
    ItemTerms& it = c.base[std::size_t(j - 1)];
    resolve_item(j, X, it);
    c.fast[std::size_t(j - 1)] = takes_tables(c, j, it);
    read_effects(c, j, X);
    if (c.fast[std::size_t(j - 1)])
      family1_table(c, it, c.A.data() + std::size_t(j - 1) * std::size_t(c.D) * std::size_t(c.Q));
  }
  subject_terms(c, X, true);
}

// IC and GC of item J (terms IT) for class K, summed as the probability
// sums them.
void shift_terms(const CovCycle& c, int32_t j, const ItemTerms& it, int32_t k, double& IC,
                 double& GC) {
  IC = 0.0;
  GC = 0.0;
  if (it.family == 0 || j > ItemCategoryTable::ITEMS) return;
  for (int32_t r = 1; r <= c.NI; ++r)
    IC += c.beta[std::size_t(j - 1) * std::size_t(c.NI) + std::size_t(r - 1)] * c.cv(k, r);
  for (int32_t g = 0; g < c.NGC; ++g) {
    const int32_t l = c.clev[std::size_t(k) * std::size_t(c.NGC) + std::size_t(g)];
    if (l >= 1 && l <= kEffects) GC += c.delta[std::size_t(j - 1) * kEffects + std::size_t(l - 1)];
  }
}

// The exponentials e(g) of a family-1 item (terms IT, node table A, the
// traits of its slopes SLOPES) for class K with shift terms IC and GC into
// E: products of the tables, each one outside [1e-300, 1e300] (or not a
// number) again from the predictor.
void dich_exponentials(const CovCycle& c, const ItemTerms& it, uint32_t slopes, const double* A,
                       int32_t k, double IC, double GC, double* __restrict E) {
  const double x = IC + GC;
  const double Cm = x == 0.0 ? 1.0 : std::exp(x);
  const double* B = c.Bn.data() + std::size_t(k) * std::size_t(c.Q);
  const int64_t NG = c.NG;
  if (c.D == 1) {
    for (int64_t g = 0; g < NG; ++g) E[g] = A[g] * B[g] * Cm;
  } else {
    for (int64_t g = 0; g < NG; ++g) {
      const int32_t* p = c.point(g);
      double v = A[p[0] - 1];
      for (int32_t d = 1; d < c.D; ++d) v *= A[std::size_t(d) * std::size_t(c.Q) + std::size_t(p[d] - 1)];
      for (int32_t d = 0; d < c.D; ++d)
        if (((slopes >> d) & 1u) != 0) v *= B[p[d] - 1];
      E[g] = v * Cm;
    }
  }
  const double SC = c.SC[std::size_t(k)];
  for (int64_t g = 0; g < NG; ++g) {
    if (E[g] > 1e-300 && E[g] < 1e300) continue;
    const int32_t* p = c.point(g);
    double z = 0.0;
    for (int32_t d = 0; d < it.D; ++d) {
      const bool joins = c.NS > 0 && ((slopes >> d) & 1u) != 0;
      const double a = joins ? it.a[std::size_t(d)] + SC : it.a[std::size_t(d)];
      z += a * c.node[std::size_t(p[d] - 1)];
    }
    E[g] = std::exp(z - it.b[1] + IC + GC);
  }
}

// Item terms IT with class K's covariate terms applied, SLOPES the traits of
// the item's slopes (a model code without a family keeps its terms).
ItemTerms class_item(const CovCycle& c, const ItemTerms& it, uint32_t slopes, int32_t k,
                     double IC, double GC) {
  ItemTerms a = it;
  // the rating scale family's SC scales theta (traits)
  add_covariate_terms(a, IC, GC, c.NS > 0, c.NS > 0 ? c.SC[std::size_t(k)] : 0.0, slopes);
  return a;
}

// Trait values of point G as item terms IT take them (the rating scale
// family's theta scaled by 1 + SC of class K); returns the sum of the
// unscaled ones of SLOPES, by which the predictor moves with SC (it joins
// the slopes the item has).
double traits(const CovCycle& c, const ItemTerms& it, uint32_t slopes, int32_t k, int64_t g,
              double* theta) {
  node_traits(std::span<const int32_t>(c.point(g), std::size_t(c.D)), it.D, theta);
  const double theta_sum = it.D >= 1 ? slope_trait_sum(it.D, slopes, theta) : NaN;
  if (c.NS > 0 && it.family == 3)
    for (int32_t d = 0; d < it.D; ++d) theta[d] = (1.0 + c.SC[std::size_t(k)]) * theta[d];
  return theta_sum;
}

// The sum of point G's nodes over the dimensions.
double node_sum(const CovCycle& c, int64_t g) {
  const int32_t* p = c.point(g);
  double s = c.node[std::size_t(p[0] - 1)];
  for (int32_t d = 1; d < c.D; ++d) s += c.node[std::size_t(p[d] - 1)];
  return s;
}

// The same over the traits of SLOPES.
double slope_node_sum(const CovCycle& c, uint32_t slopes, int64_t g) {
  const int32_t* p = c.point(g);
  double theta[MAX_DIMS];
  for (int32_t d = 0; d < c.D; ++d) theta[d] = c.node[std::size_t(p[d] - 1)];
  return slope_trait_sum(c.D, slopes, theta);
}

// Class K's probabilities of every item, category and point into c.P and,
// with RATIOS, the ratios to them of the derivative by the subject term SC
// (d P / d SC = G T, G the derivative by the predictor's shift, or by the
// trait for the partial credit and rating scale families, T the sum of the
// nodes of the traits whose slope the item has) into c.RS, 0 where P is
// held constant: without T where every item has every trait's slope
// (c.every_slope; T is then node_sum), else with it.
void class_table(CovCycle& c, int32_t k, bool ratios) {
  const std::size_t NG = std::size_t(c.NG), M = std::size_t(c.M);
  for (int32_t j = 1; j <= c.NITEM; ++j) {
    const ItemTerms& it = c.base[std::size_t(j - 1)];
    const uint32_t slopes = c.slopes[std::size_t(j - 1)];
    const bool own_sum = ratios && !c.every_slope;
    double IC = 0.0, GC = 0.0;
    shift_terms(c, j, it, k, IC, GC);
    double* Pj = c.P.data() + std::size_t(j - 1) * M * NG;
    double* Rj = c.RS.data() + std::size_t(j - 1) * M * NG;
    if (c.fast[std::size_t(j - 1)]) {
      double* E = c.e.data();
      dich_exponentials(c, it, slopes,
                        c.A.data() + std::size_t(j - 1) * std::size_t(c.D) * std::size_t(c.Q), k,
                        IC, GC, E);
      for (int32_t y = 0; y < c.M; ++y) {
        const Dich f(it.c, y);
        double* P = Pj + std::size_t(y) * NG;
        for (std::size_t g = 0; g < NG; ++g) P[g] = f.p(E[g]);
        if (!ratios) continue;
        double* R = Rj + std::size_t(y) * NG;
        for (std::size_t g = 0; g < NG; ++g) R[g] = f.rx(E[g], P[g]);
        if (own_sum)
          for (std::size_t g = 0; g < NG; ++g) R[g] *= slope_node_sum(c, slopes, int64_t(g));
      }
      continue;
    }
    const ItemTerms a = class_item(c, it, slopes, k, IC, GC);
    const int32_t K = std::clamp(a.K, int32_t(0), c.M);
    double theta[MAX_DIMS], p[MAX_CATEGORIES];
    for (std::size_t g = 0; g < NG; ++g) {
      const double theta_sum = traits(c, a, slopes, k, int64_t(g), theta);
      item_probs(a, theta, std::span<double>(p, std::size_t(std::min(K, MAX_CATEGORIES))));
      for (int32_t y = 0; y < c.M; ++y) {
        const double v = y < K && y < MAX_CATEGORIES ? p[y] : item_prob(a, theta, y);
        Pj[std::size_t(y) * NG + g] = v;
        if (!ratios) continue;
        double G = 0.0;
        if (a.family != 0)
          G = a.family == 2 || a.family == 3 ? item_trait_grad(a, theta, y)
                                             : item_shift_grad(a, theta, y);
        Rj[std::size_t(y) * NG + g] =
            held_constant(v) ? 0.0 : (own_sum ? G / v * theta_sum : G / v);
      }
    }
  }
}

// The E-step at X: the posterior W(i, g) = prod_j P(j, y_ij, g) over the
// answered items (every factor through prob_guard), normalised so that sum_g W(i, g) WT(g) = 1. With LIKELIHOOD
// (each pattern's likelihood items its E-step items) also F = -sum_i nu_i
// log sum_g WT(g) prod_j P(j, y_ij, g), the likelihood GIRTFCN gives on the
// same grid: the same factors and products, the same sums in pattern order,
// the same log-scale sum of a row whose terms all underflow.
void e_step(CovCycle& c, std::span<const double> X, bool likelihood, double& F) {
  read_terms(c, X);
  const std::size_t NG = std::size_t(c.NG), M = std::size_t(c.M);
  const double* WT = c.WT.data();
  for (int32_t k = 0; k < c.NCL; ++k) {
    class_table(c, k, false);
    for (int32_t n = c.cstart[std::size_t(k)]; n < c.cstart[std::size_t(k) + 1]; ++n) {
      const int32_t i = c.members[std::size_t(n)];
      int32_t nr = 0;
      for (int32_t j = 1; j <= c.NITEM; ++j) {
        const int32_t y = c.resp(i, j);
        if (answered(y))
          c.rows[std::size_t(nr++)] =
              c.P.data() + (std::size_t(j - 1) * M + std::size_t(y)) * NG;
      }
      double* __restrict w = c.W.data() + std::size_t(i) * NG;
      em_row_products(nr, c.rows.data(), int64_t(NG), w);
      double sum = 0.0;
      for (std::size_t g = 0; g < NG; ++g) sum += w[g] * WT[g];
      if (likelihood) {
        double rl = 0.0;
        if (!(sum < DBL_MIN)) {
          rl = std::log(sum);
        } else {
          double* lt = c.lt.data();
          double top = -HUGE_VAL;
          for (std::size_t g = 0; g < NG; ++g) {
            double v = std::log(WT[g]);
            for (int32_t m = 0; m < nr; ++m) v += std::log(c.rows[std::size_t(m)][g]);
            lt[g] = v;
            if (v > top) top = v;
          }
          if (!std::isfinite(top)) {
            rl = std::log(0.0);
          } else {
            double s = 0.0;
            for (std::size_t g = 0; g < NG; ++g) s += std::exp(lt[g] - top);
            rl = top + std::log(s);
          }
        }
        c.ll[std::size_t(i)] = rl * c.freq[std::size_t(i)];
      }
      if (!(sum > 0.0 && std::isfinite(sum))) {
        // Every product underflowed: the same posterior from the logarithms,
        // scaled by their largest.
        double top = -HUGE_VAL;
        for (std::size_t g = 0; g < NG; ++g) {
          double lw = 0.0;
          for (int32_t m = 0; m < nr; ++m) lw += std::log(c.rows[std::size_t(m)][g]);
          w[g] = lw;
          top = std::max(top, lw);
        }
        sum = 0.0;
        for (std::size_t g = 0; g < NG; ++g) {
          w[g] = std::exp(w[g] - top);
          sum += w[g] * WT[g];
        }
      }
      for (std::size_t g = 0; g < NG; ++g) w[g] /= sum;
    }
  }
  if (likelihood) {
    F = 0.0;
    for (int32_t i = 0; i < c.NPAT; ++i) F -= c.ll[std::size_t(i)];
  }
  std::fill(c.class_PW.begin(), c.class_PW.end(), 0.0);
  for (int32_t i = 0; i < c.NPAT; ++i) {
    const double* w = c.W.data() + std::size_t(i) * NG;
    double* pw = c.PW.data() + std::size_t(i) * NG;
    double* __restrict sum = c.class_PW.data() + std::size_t(c.class_of[std::size_t(i)]) * NG;
    const double nu = c.freq[std::size_t(i)];
    for (std::size_t g = 0; g < NG; ++g) {
      pw[g] = w[g] * WT[g] * nu;
      sum[g] += pw[g];
    }
  }
}

// Item J's M-step data: for each class, each category answered by its
// patterns, the sum of their weights PW(i, g) at every point. The item's
// most frequent category takes the class's sum less those of the others
// and of the patterns that leave the item out, so that its patterns, about
// half of them or more, are not visited.
// (Its sums of rows of points vectorise four points wide where the
// processor has AVX2: each point's sum keeps its order.)
__attribute__((target_clones("avx2", "default"))) void item_entries(CovCycle& c, int32_t j) {
  const std::size_t NG = std::size_t(c.NG);
  const int32_t top = c.top[std::size_t(j - 1)];
  c.NENT = 0;
  for (int32_t k = 0; k < c.NCL; ++k) {
    std::fill(c.catidx.begin(), c.catidx.end(), -1);
    const int32_t first = c.NENT;
    int32_t in_top = 0;
    bool missing = false;
    for (int32_t n = c.cstart[std::size_t(k)]; n < c.cstart[std::size_t(k) + 1]; ++n) {
      const int32_t i = c.members[std::size_t(n)];
      const int32_t y = c.resp(i, j);
      const double* __restrict pw = c.PW.data() + std::size_t(i) * NG;
      if (!answered(y)) {
        if (!missing) std::fill(c.miss.begin(), c.miss.end(), 0.0);
        missing = true;
        double* __restrict m = c.miss.data();
        for (std::size_t g = 0; g < NG; ++g) m[g] += pw[g];
        continue;
      }
      if (y == top) {
        ++in_top;
        continue;
      }
      int32_t& at = c.catidx[std::size_t(y)];
      if (at < 0) {
        at = c.NENT++;
        c.ent_class[std::size_t(at)] = k;
        c.ent_cat[std::size_t(at)] = y;
        std::fill_n(c.ent_R.data() + std::size_t(at) * NG, NG, 0.0);
      }
      double* __restrict R = c.ent_R.data() + std::size_t(at) * NG;
      for (std::size_t g = 0; g < NG; ++g) R[g] += pw[g];
    }
    if (in_top == 0) continue;
    const int32_t at = c.NENT++;
    c.ent_class[std::size_t(at)] = k;
    c.ent_cat[std::size_t(at)] = top;
    double* __restrict R = c.ent_R.data() + std::size_t(at) * NG;
    std::copy_n(c.class_PW.data() + std::size_t(k) * NG, NG, R);
    if (missing)
      for (std::size_t g = 0; g < NG; ++g) R[g] -= c.miss[g];
    for (int32_t e = first; e < at; ++e) {
      const double* __restrict O = c.ent_R.data() + std::size_t(e) * NG;
      for (std::size_t g = 0; g < NG; ++g) R[g] -= O[g];
    }
    // A weight the subtractions leave below 0 (by rounding) is none.
    for (std::size_t g = 0; g < NG; ++g) R[g] = std::max(R[g], 0.0);
  }
}

// PGRADSC's derivative by slot S on class K's item terms A at THETA.
double slot_grad(const CovCycle& c, const Slots& e, const ItemTerms& a, const double* theta,
                 double theta_sum, int32_t k, int32_t s, int32_t y) {
  if (a.family == 0) return 0.0;
  if (s >= 1 && s <= e.R) return item_slot_grad(a, theta, s, y);
  const int32_t n = s - e.R;
  if (n >= 1 && n <= e.NI) return item_shift_grad(a, theta, y) * c.cv(k, n);
  if (n > e.NI && n <= e.NI + e.NS) {
    const double G = a.family == 2 || a.family == 3 ? item_trait_grad(a, theta, y)
                                                    : item_shift_grad(a, theta, y);
    return G * theta_sum * c.cv(k, n);
  }
  const int32_t l = n - e.NI - e.NS;
  if (l >= 1 && l <= kEffects && l == c.last_level(k)) return item_shift_grad(a, theta, y);
  return 0.0;
}

// Item J's expected complete-data objective at X, -sum over its entries and
// points of R ln P, into F, and its derivatives by the slots s with WANT[s-1]
// into RAW[s] (the others untouched).
void item_sums(CovCycle& c, const Slots& e, int32_t j, std::span<const double> X,
               std::span<const int32_t> want, double& F, std::span<double> RAW) {
  const std::size_t NG = std::size_t(c.NG);
  const int32_t T = e.total();
  ItemTerms it;
  resolve_item(j, X, it);
  read_effects(c, j, X);
  subject_terms(c, X, false);  // a code the item shares with a subject effect
  const uint32_t slopes = c.slopes[std::size_t(j - 1)];
  const bool fast = takes_tables(c, j, it);
  if (fast) family1_table(c, it, c.Aj.data());
  const auto wanted = [&](int32_t s) { return s >= 1 && s <= T && want[std::size_t(s - 1)] > 0; };
  F = 0.0;
  double* E = c.e.data();
  for (int32_t n0 = 0; n0 < c.NENT;) {
    const int32_t k = c.ent_class[std::size_t(n0)];
    int32_t n1 = n0;
    while (n1 < c.NENT && c.ent_class[std::size_t(n1)] == k) ++n1;
    double IC = 0.0, GC = 0.0;
    shift_terms(c, j, it, k, IC, GC);
    if (fast) {
      dich_exponentials(c, it, slopes, c.Aj.data(), k, IC, GC, E);
      // Sums over the points of R dP/dx / P (s0), of that times theta_d
      // (sa) and of R dP/dc / P (sc).
      double s0 = 0.0, sc = 0.0, sa[MAX_DIMS] = {};
      for (int32_t n = n0; n < n1; ++n) {
        const Dich f(it.c, c.ent_cat[std::size_t(n)]);
        const double* R = c.ent_R.data() + std::size_t(n) * NG;
        for (std::size_t g = 0; g < NG; ++g) {
          if (R[g] == 0.0) continue;
          const double p = f.p(E[g]);
          F -= std::log(p) * R[g];
          const double v = R[g] * f.rx(E[g], p);
          s0 += v;
          sc += R[g] * f.rc(E[g], p);
          const int32_t* pt = c.point(int64_t(g));
          for (int32_t d = 0; d < c.D; ++d) sa[d] += v * c.node[std::size_t(pt[d] - 1)];
        }
      }
      const int32_t M = RUNOPT.MAXCAT;
      if (wanted(1)) RAW[1] -= sc;
      if (wanted(3)) RAW[3] += s0;
      for (int32_t d = 0; d < c.D; ++d)
        if (wanted(M + 3 + d)) RAW[std::size_t(M + 3 + d)] -= sa[d];
      for (int32_t r = 1; r <= e.NI; ++r)
        if (wanted(e.R + r)) RAW[std::size_t(e.R + r)] -= s0 * c.cv(k, r);
      // a subject effect joins the slopes the item has
      const double along = slope_trait_sum(c.D, slopes, sa);
      for (int32_t q = 1; q <= e.NS; ++q)
        if (wanted(e.R + e.NI + q)) RAW[std::size_t(e.R + e.NI + q)] -= along * c.cv(k, e.NI + q);
      const int32_t l = c.last_level(k);
      if (l >= 1 && l <= e.NGLEV && wanted(e.R + e.NI + e.NS + l))
        RAW[std::size_t(e.R + e.NI + e.NS + l)] -= s0;
    } else {
      const ItemTerms a = class_item(c, it, slopes, k, IC, GC);
      double theta[MAX_DIMS];
      for (std::size_t g = 0; g < NG; ++g) {
        const double theta_sum = traits(c, a, slopes, k, int64_t(g), theta);
        for (int32_t n = n0; n < n1; ++n) {
          const double R = c.ent_R[std::size_t(n) * NG + g];
          if (R == 0.0) continue;
          const int32_t y = c.ent_cat[std::size_t(n)];
          const double p = item_prob(a, theta, y);
          F -= std::log(p) * R;  // p guarded: prob_log
          if (held_constant(p)) continue;  // a factor held at the guard
          for (int32_t s = 1; s <= T; ++s)
            if (wanted(s)) RAW[std::size_t(s)] -= R * slot_grad(c, e, a, theta, theta_sum, k, s, y) / p;
        }
      }
    }
    n0 = n1;
  }
}

// The subject M-step's data (c.subj_R, c.subj_any) from the E-step's
// weights; with FORCE false only where the classes are so few that summing
// the patterns' weights by class, item and category first leaves at most
// half the cells and the table takes at most SUBJECT_TABLE_BYTES (else the
// table is left empty).
constexpr double SUBJECT_TABLE_BYTES = 64.0 * 1024 * 1024;

void subject_entries(CovCycle& c, bool force) {
  c.subj_R.clear();
  c.subj_any.clear();
  const std::size_t NG = std::size_t(c.NG), M = std::size_t(c.M), J = std::size_t(c.NITEM);
  const std::size_t cells = std::size_t(c.NCL) * J * M;
  if (!force && (2 * std::size_t(c.NCL) * M > std::size_t(c.NPAT) ||
                 double(cells) * double(NG) * sizeof(double) > SUBJECT_TABLE_BYTES))
    return;
  c.subj_R.assign(cells * NG, 0.0);
  c.subj_any.assign(cells, 0);
  for (int32_t k = 0; k < c.NCL; ++k)
    for (int32_t n = c.cstart[std::size_t(k)]; n < c.cstart[std::size_t(k) + 1]; ++n) {
      const int32_t i = c.members[std::size_t(n)];
      const double* __restrict pw = c.PW.data() + std::size_t(i) * NG;
      for (int32_t j = 1; j <= c.NITEM; ++j) {
        const int32_t y = c.resp(i, j);
        if (!answered(y)) continue;
        const std::size_t cell = (std::size_t(k) * J + std::size_t(j - 1)) * M + std::size_t(y);
        c.subj_any[cell] = 1;
        double* __restrict R = c.subj_R.data() + cell * NG;
        for (std::size_t g = 0; g < NG; ++g) R[g] += pw[g];
      }
    }
}

// Subject effect Q's M-step objective at X, the expected complete-data
// -sum_i sum_g PW(i, g) sum_j ln P(j, y_ij, g) into F, and its derivative
// by the effect into D: from the weights summed by class, item and category
// (subject_entries) where it holds them, else pattern by pattern.
void subject_sums_by_pattern(CovCycle& c, std::span<const double> X, int32_t q, double& F,
                             double& D);

void subject_sums(CovCycle& c, std::span<const double> X, int32_t q, double& F, double& D) {
  if (c.subj_any.empty()) {
    subject_sums_by_pattern(c, X, q, F, D);
    return;
  }
  subject_terms(c, X, false);
  const std::size_t NG = std::size_t(c.NG), M = std::size_t(c.M), J = std::size_t(c.NITEM);
  // (Where the items' slopes differ the ratios carry each item's sum.)
  double* __restrict theta_sum = c.u.data();
  for (std::size_t g = 0; g < NG; ++g) theta_sum[g] = c.every_slope ? node_sum(c, int64_t(g)) : 1.0;
  F = 0.0;
  D = 0.0;
  for (int32_t k = 0; k < c.NCL; ++k) {
    class_table(c, k, true);
    const double wq = c.cv(k, c.NI + q);
    for (std::size_t cell = 0; cell < J * M; ++cell) {
      const std::size_t at = std::size_t(k) * J * M + cell;
      if (!c.subj_any[at]) continue;
      const double* __restrict R = c.subj_R.data() + at * NG;
      const double* __restrict P = c.P.data() + cell * NG;
      const double* __restrict RS = c.RS.data() + cell * NG;
      double f = 0.0, d = 0.0;
      for (std::size_t g = 0; g < NG; ++g) {
        if (R[g] == 0.0) continue;
        f += R[g] * std::log(P[g]);
        d += R[g] * RS[g] * theta_sum[g];
      }
      F -= f;
      D -= d * wq;
    }
  }
}

void subject_sums_by_pattern(CovCycle& c, std::span<const double> X, int32_t q, double& F,
                             double& D) {
  subject_terms(c, X, false);
  const std::size_t NG = std::size_t(c.NG), M = std::size_t(c.M);
  double* __restrict lp = c.lt.data();
  double* __restrict pr = c.t.data();
  double* __restrict rs = c.u.data();
  F = 0.0;
  D = 0.0;
  for (int32_t k = 0; k < c.NCL; ++k) {
    class_table(c, k, true);
    const double wq = c.cv(k, c.NI + q);
    for (int32_t n = c.cstart[std::size_t(k)]; n < c.cstart[std::size_t(k) + 1]; ++n) {
      const int32_t i = c.members[std::size_t(n)];
      int32_t nr = 0;
      for (int32_t j = 1; j <= c.NITEM; ++j) {
        const int32_t y = c.resp(i, j);
        if (!answered(y)) continue;
        const std::size_t at = (std::size_t(j - 1) * M + std::size_t(y)) * NG;
        c.rows[std::size_t(nr)] = c.P.data() + at;
        c.rsrows[std::size_t(nr++)] = c.RS.data() + at;
      }
      // sum_j ln P as the logarithms of products of a few dozen factors; a
      // product that underflows is taken again factor by factor.
      for (std::size_t g = 0; g < NG; ++g) {
        lp[g] = 0.0;
        rs[g] = 0.0;
      }
      for (int32_t m0 = 0; m0 < nr; m0 += kLogChunk) {
        for (std::size_t g = 0; g < NG; ++g) pr[g] = 1.0;
        for (int32_t m = m0; m < std::min(nr, m0 + kLogChunk); ++m) {
          const double* __restrict r = c.rows[std::size_t(m)];
          const double* __restrict s = c.rsrows[std::size_t(m)];
          for (std::size_t g = 0; g < NG; ++g) {
            pr[g] *= r[g];
            rs[g] += s[g];
          }
        }
        for (std::size_t g = 0; g < NG; ++g) {
          if (!(pr[g] < DBL_MIN)) {
            lp[g] += std::log(pr[g]);
            continue;
          }
          for (int32_t m = m0; m < std::min(nr, m0 + kLogChunk); ++m)
            lp[g] += std::log(c.rows[std::size_t(m)][g]);
        }
      }
      const double* pw = c.PW.data() + std::size_t(i) * NG;
      for (std::size_t g = 0; g < NG; ++g) {
        if (pw[g] == 0.0) continue;
        F -= lp[g] * pw[g];
        const double T = c.every_slope ? node_sum(c, int64_t(g)) : 1.0;  // see class_table
        D -= pw[g] * rs[g] * T * wq;
      }
    }
  }
}

// Writes the optimizer vector of item J back into X: every free slot its
// entry, then a graded item's later thresholds as running sums.
void write_back(const Slots& e, int32_t j, std::span<double> X, const ItemSolver& S) {
  for (int32_t s = 1; s <= e.total(); ++s) {
    const int32_t n = S.SLOTMAP[std::size_t(s - 1)];
    if (n > 0) X[std::size_t(slot_code(e, j, s) - 1)] = S.x[std::size_t(n - 1)];
  }
  if (graded(j)) em_threshold_write_back(j, X, S);
}

// The item's M-step objective and its gradient on the optimizer vector.
void item_objective(CovCycle& c, const Slots& e, int32_t j, std::span<double> X, ItemSolver& S,
                    double& f) {
  write_back(e, j, X, S);
  const int32_t T = e.total();
  std::fill(S.raw.begin(), S.raw.end(), 0.0);
  item_sums(c, e, j, X, std::span<const int32_t>(S.SLOTMAP).first(std::size_t(T)), f, S.raw);
  // A graded item's threshold entries through the map of its thresholds.
  if (graded(j)) em_threshold_gradient(j, X, S);
  for (int32_t s = 1; s <= T; ++s) {
    const int32_t m = S.SLOTMAP[std::size_t(s - 1)];
    if (m > 0) S.g[std::size_t(m - 1)] = S.raw[std::size_t(s)];
  }
}

void item_mstep(CovCycle& c, const Slots& e, int32_t j, std::span<double> X, ItemSolver& S) {
  const int32_t n = em_load_item_slots(
      j, e.total(), e.R, [&e, j](int32_t s) { return slot_code(e, j, s); }, X, S);
  // Nothing free: the solver would refuse the problem; the item stays.
  if (n == 0) return;
  item_entries(c, j);
  em_solve_item(n, FACTR, S, [&](double& f) { item_objective(c, e, j, X, S, f); });
  write_back(e, j, X, S);
}

// The subject-covariate effects: each is shared by every item (added to
// every slope an item has), so it has an M-step of its own after the items', on the
// expected complete-data objective summed over all items, by Newton steps
// on its analytic derivative (curvature from a difference of derivatives,
// a step that does not lower the objective halved; a few steps a cycle,
// as the cycles themselves converge).
void subject_mstep(CovCycle& c, const Slots& e, std::span<double> X) {
  if (e.NS == 0 || c.NS == 0) return;
  read_terms(c, X);  // the items' M-steps moved their terms
  subject_entries(c, false);
  for (int32_t q = 1; q <= std::min(e.NS, c.NS); ++q) {
    const int32_t u = COVCOM.SCCODE[std::size_t(q - 1)];
    if (u < 1 || u > PARVAL.NFRCE || std::size_t(u) > X.size()) continue;
    double& x = X[std::size_t(u - 1)];
    const auto eval = [&](double& f, double& d) { subject_sums(c, X, q, f, d); };
    double f0 = 0.0, d0 = 0.0;
    eval(f0, d0);
    for (int32_t it = 0; it < 3 && std::isfinite(f0); ++it) {
      const double x0 = x, h = 1.0e-5;
      double f1 = 0.0, d1 = 0.0;
      x = x0 + h;
      eval(f1, d1);
      x = x0;
      const double curvature = (d1 - d0) / h;
      double step = curvature > 0.0 ? -d0 / curvature : (d0 > 0.0 ? -0.1 : 0.1);
      step = std::clamp(step, -1.0, 1.0);
      bool lower = false;
      for (int32_t k = 0; k < 40 && !lower; ++k, step *= 0.5) {
        x = x0 + step;
        double f2 = 0.0, d2 = 0.0;
        eval(f2, d2);
        if (std::isfinite(f2) && f2 <= f0) {
          lower = true;
          f0 = f2;
          d0 = d2;
        }
      }
      if (!lower) {
        x = x0;
        break;
      }
      if (std::fabs(x - x0) < 1.0e-9) break;
    }
  }
}

// The extrapolated point moved onto the bounds of the item M-steps (as
// em_project_items does for the models without covariates): each item's
// free entries through its solver's slots, clamped, written back. The
// subject-covariate effects have no bounds.
void project_items(const Slots& e, int32_t NITEM, std::span<double> X, ItemSolver& S) {
  for (int32_t j = 1; j <= NITEM; ++j) {
    const int32_t n = em_load_item_slots(
        j, e.total(), e.R, [&e, j](int32_t s) { return slot_code(e, j, s); }, X, S);
    if (n < 1) continue;
    em_clamp_item_slots(n, S);
    write_back(e, j, X, S);
  }
}

// The likelihood of the E-step pass is GIRTFCN's when all patterns form
// the one group on the unscaled nodes and every pattern's E-step items are
// its likelihood items.
bool fused_likelihood(const CovCycle& c, std::span<const double> X) {
  if (!c.same_items || GRPCOM.NGRP != 1 || GRPCOM.NPATG[0] < c.NPAT || c.NG < 1) return false;
  double mean = 0.0, sd = 1.0;
  GETMEANSD(X, 1, mean, sd);
  return mean == 0.0 && sd == 1.0;
}

// A grid the cycle can walk.
bool usable_grid(int32_t Q, int32_t D, int64_t NG) {
  return NG >= 1 && NG * D <= GRID_ELEMENT_LIMIT && Q >= 1 &&
         Q <= int32_t(std::min(QUADGR.QNODE.size(), QUADGR.QWGT.size())) && D <= MAX_DIMS;
}

}  // namespace

void EM(std::span<double> X, std::span<double> FVAL, int32_t& NITER, std::span<const int32_t> IY,
        std::span<const double> COV) {
  const int32_t NPAR = PARVAL.NFRCE;
  const Slots e = item_slots();
  NITER = 0;
  const int32_t D = std::max(FACINF.FACTORS, 1);
  const bool grid_ok = usable_grid(RUNOPT.NQUAD, D, grid_points(RUNOPT.NQUAD, D));

  // 1. Set-up.
  CovCycle c;
  if (grid_ok) set_up(c, IY, COV);
  std::vector<double> Xold(X.begin(), X.begin() + std::max(NPAR, 0));
  std::vector<double> G(std::size_t(std::max(NPAR, 0)));
  ItemSolver S(e.total());
  double delta = HUGE_VAL;  // within no criterion: the first cycle always runs
  const double tol = TECOPT.CONVCR > 0.0f ? double(TECOPT.CONVCR) : double(0.001f);
  double F = 1.0;
  // The cycles are extrapolated (em_accel.h) as in EM1: the stop test by
  // the likelihood and its window line once an iteration of two cycles, at
  // its end point; F at a point from its E-step where that pass gives the
  // likelihood, else from GIRTFCN.
  const bool accelerate = EM_ACCELERATE && grid_ok;
  EmAccelerator acc(std::size_t(std::max(NPAR, 0)));
  EmLikelihoodTest stop_test(tol, accelerate);
  EmSettledTest settled_test(IY, DATDES.NNN, c.NITEM, NPAR);
  bool F_current = false;  // F is the likelihood at X

  // 2. Start values, read as the optimizer vector (or X as given, going on
  // from a point the end-point test left).
  if (!GO_ON) {
    std::vector<double> start(std::size_t(std::max(NPAR, 0)));
    for (int32_t i = 1; i <= NPAR; ++i)
      start[std::size_t(i - 1)] = RUNOPT.STATPRES == 1 ? PARVAL.FRCE[std::size_t(i - 1)] : 0.5;
    if (RUNOPT.STATPRES == 1) item_starts(start);
    XTOXD(start, X);
  }

  // 3. Cycles. With the stop test by the likelihood, a cycle's test is the
  // E-step of the next cycle, made at once: its likelihood is the test's F.
  bool estep_done = false;  // W is the E-step at X
  // F at X; true where it came with the E-step at X.
  const auto likelihood = [&]() {
    if (fused_likelihood(c, X)) {
      e_step(c, X, true, F);
      return true;
    }
    GIRTFCN(NPAR, X, F, IY, COV);
    return false;
  };
  bool second = false;  // the cycle to come is an iteration's second
  while (grid_ok && delta > tol) {
    if (NITER >= TECOPT.ITENOR) break;
    if (!estep_done) e_step(c, X, false, F);
    estep_done = false;
    if (accelerate) {
      if (second)
        acc.second(X, F);
      else
        acc.first(X);
    }
    for (int32_t j = 1; j <= c.NITEM; ++j) item_mstep(c, e, j, X, S);
    subject_mstep(c, e, X);
    ++NITER;
    F_current = false;
    // The first cycle of an iteration: its window line, but the likelihood
    // test waits for the iteration's end.
    bool middle = false;
    if (accelerate) {
      if (!second) {
        estep_done = likelihood();
        F_current = second = middle = true;
      } else {
        second = false;
        if (acc.extrapolate(X)) {
          project_items(e, c.NITEM, X, S);
          estep_done = likelihood();
          if (!acc.accept(X, F)) estep_done = likelihood();
        } else {
          estep_done = likelihood();
        }
        F_current = true;
      }
    }
    if (TECOPT.CMETHOD == 2) {
      if (!accelerate) {
        estep_done = likelihood();
        F_current = true;
      }
      em_cycle_line(NITER, " -2*Marginal Loglikelihood:", 2.0 * F);
      if (middle) {
        delta = stop_test.middle(F);
        continue;
      }
      // A look from other starts reads -log L after each iteration, and
      // may end the cycles where they show where they lead.
      if (ITERATION_VALUES != nullptr && em_iteration_stops(F, X)) [[unlikely]] {
        delta = 0.0;
        continue;
      }
      delta = stop_test.value(F);
      if (settled_test.settled(F, [&](std::span<double> g) { GIRTGDN(NPAR, X, g, IY, COV); }))
        delta = 0.0;
    } else if (TECOPT.CMETHOD == 3) {
      GIRTGDN(NPAR, X, G, IY, COV);
      delta = em_gradient_norm(G);
      em_cycle_line(NITER, " L2-Norm of MML's Gradient:", delta);
    } else {
      delta = em_largest_change(std::span<const double>(X).first(Xold.size()), Xold);
      em_cycle_line(NITER, "Maximum Free Parameter Change:", delta);
    }
  }

  // 4. End.
  if (!F_current) GIRTFCN(NPAR, X, F, IY, COV);
  FVAL[0] = F;
  FVAL[1] = 2.0 * F;
  rt::write_list(rt::CONSOLE, {std::string_view("End of Estimation using EM")});
}

void em_cov_quantities(std::span<const double> X, std::span<const int32_t> IY,
                       std::span<const double> COV, int32_t J, EmCovQuantities& out) {
  const Slots e = item_slots();
  const int32_t D = std::max(FACINF.FACTORS, 1);
  out = EmCovQuantities{};
  if (!usable_grid(RUNOPT.NQUAD, D, grid_points(RUNOPT.NQUAD, D))) return;
  CovCycle c;
  set_up(c, IY, COV);
  out.fused = fused_likelihood(c, X);
  e_step(c, X, true, out.F);
  out.W = c.W;
  const int32_t T = e.total();
  out.raw.assign(std::size_t(T) + 1, 0.0);
  if (J >= 1 && J <= c.NITEM) {
    item_entries(c, J);
    const std::vector<int32_t> all(std::size_t(T), 1);
    item_sums(c, e, J, X, all, out.f_item, out.raw);
  }
  if (c.NS > 0) {
    subject_sums_by_pattern(c, X, 1, out.f_subject_rows, out.d_subject_rows);
    subject_entries(c, true);
    subject_sums(c, X, 1, out.f_subject, out.d_subject);
  }
}

}  // namespace pellam
