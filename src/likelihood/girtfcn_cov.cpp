// girtfcn_cov.cpp: the likelihood and the analytic gradient of models with
// item, subject and group covariates over all groups on the rescaled grid,
// GIRTFCN and GIRTGDN (see girtfcn.h and girtgdn.h).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/latent_weights.h"
#include "model/item_terms.h"
#include "model/mndf.h"
#include "model/pfuncsc.h"
#include "model/rcurve.h"

namespace pellam {

namespace {

constexpr int32_t kEffects = 10;  // covariates of each kind, group-covariate levels
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Family 1 from the tables: P and, for grads, the ratios to P of dP/d
// predictor and of dP/dc (0 where P is held at the guard). With e the
// exponential, q = 1/(1+e) and s = e/(1+e) (s taken as e q for e < 1 and
// as 1 - q otherwise, either without cancellation and finite for e =
// infinity): P1 = c + (1-c) s, P0 = (1-c) q, dP1/d predictor = (1-c) s q,
// dP1/dc = q, the signs reversed for category 0; without a lower asymptote
// the first ratio is q for category 1 and -s for 0. P = add + c1 (wq q +
// ws s) gives P0 (add 0, wq 1, ws 0) and P1 (add c, wq 0, ws 1), both
// exact. Every value is computed before it is chosen, so that the loops
// take no branches and run as vector code.
struct Dich {
  double c1, add, wq, ws, sign;
  double s0, s1;  // ratio without asymptote: s0 s + s1 q, exact
  static double logistic(double e, double q) { return e < 1.0 ? e * q : 1.0 - q; }
  double p(double e) const { return p0(e, 1.0 / (e + 1.0)); }
  static double unless_held(double p, double v) { return held_constant(p) ? 0.0 : v; }
  // dP/d predictor / P and dP/dc / P at e, given P.
  // P from e and q = 1/(1+e).
  double p0(double e, double q) const {
    return prob_guard(add + c1 * (wq * q + ws * logistic(e, q)));
  }
  // p0 of category 0 (ONE false: add 0, wq 1, ws 0) or of any other (add
  // c, wq 0, ws 1) with its weights taken out: the same roundings, for
  // 0 q, 0 s and an added 0 change nothing (q and s are not negative).
  template <bool ONE>
  double pk(double e, double q) const {
    return ONE ? prob_guard(add + c1 * logistic(e, q)) : prob_guard(c1 * q);
  }
  double rx0(double e, double q, double p) const {
    return unless_held(p, s0 * logistic(e, q) + s1 * q);
  }
  double rx(double e, double p) const {
    const double q = 1.0 / (e + 1.0);
    return unless_held(p, sign * c1 * (logistic(e, q) * q) / p);
  }
  double rc(double e, double p) const { return unless_held(p, sign * (1.0 / (e + 1.0)) / p); }
  static double outside(double e) { return e > 1e-300 && e < 1e300 ? 0.0 : 1.0; }
  static Dich of(double c, bool zero) {
    return zero ? Dich{1.0 - c, 0.0, 1.0, 0.0, -1.0, -1.0, 0.0}
                : Dich{1.0 - c, c, 0.0, 1.0, 1.0, 0.0, 1.0};
  }
};

// The covariate walk's per-call state. A row's probabilities are those of
// PFUNCSC (PFUNC without covariates), but the parameters are read once per
// call and the covariate terms once per row:
//   - dichotomous items (family 1) take e = exp(z - b + IC + GC) as the
//     product of an item x node table exp(a_d theta - b) (one factor per
//     dimension, -b with the first), a row x node table exp(SC theta) (one
//     factor per dimension whose slope the item has) and a row x item
//     number exp(IC + GC). When a
//     factor of an item lies outside [lo, hi] (or is not a number), each of
//     its products outside [1e-300, 1e300] is taken again as the
//     exponential of the predictor itself. This equals the direct form up to
//     rounding; without covariates in one dimension the probabilities are
//     bit for bit those of PFUNC.
//   - the other families evaluate their formula at each point on the item's
//     terms with the row's covariate terms applied, bit for bit PFUNCSC.
struct CovScratch {
  std::vector<ItemTerms> base;        // resolved item rows, all groups
  std::vector<int32_t> item_of;       // item of each row
  std::vector<uint8_t> row_fast;      // the row is dichotomous: it takes the tables
  std::vector<uint32_t> slopes;       // traits whose slope the row has (covariate_slopes)
  std::vector<ItemTerms> adj;         // present items of the row, covariate terms applied
  std::vector<double> beta;           // item-covariate effects, NI per item
  std::vector<double> delta;          // group-level effects, kEffects per item
  std::vector<double> gamma;          // subject-covariate effects
  std::vector<double> betaT, deltaT;  // beta and delta by covariate and by level
  std::vector<double> xrow;           // IC + GC of every item in the row at hand
  std::vector<double> gcrow;          // GC of every item in the row at hand
  // exp(IC + GC) of every item for the last few rows' item covariates and
  // levels (the key, NI values and NG levels), J apart, with whether each
  // lies within [lo, hi]; Cp and Cokp are the row's.
  static constexpr int32_t kCtables = 4;
  std::vector<double> Ckey, Crow, key;
  std::vector<uint8_t> Cok;
  int32_t Cused = 0, Cnext = 0;
  const double* Cp = nullptr;
  const uint8_t* Cokp = nullptr;
  // exp(IC + GC) of every item of every pattern row (J apart, with whether
  // each lies within [lo, hi]), kept from one call to the next so that the
  // gradient after the likelihood at the same parameters takes them as they
  // are. Skey holds the key each row's values were made from; Sbeta, Sdelta,
  // SJ, SNI, SNG and SD the effects and sizes all of them were made with. A
  // row's values are read only when its key and all of these are the same,
  // bit for bit, as the call's: any other parameters or covariate values
  // make them again. Kept for at most kSrows values (else not kept).
  static constexpr std::size_t kSrows = std::size_t(1) << 22;
  std::vector<double> Skey, Srow, Sbeta, Sdelta;
  std::vector<uint8_t> Sok;
  std::vector<uint8_t> Sheld;  // per pattern row: its values and key are set
  std::size_t Srows = 0;       // pattern rows held
  int32_t SJ = -1, SNI = -1, SNG = -1, SD = -1;
  // exp(SC node) of every pattern row on its group's nodes (QA apart,
  // padded with 1.0), kept from one call to the next as Srow is, with the
  // SC each was made from (Tkey) and whether it lies within [lo, hi];
  // Tnode holds every group's nodes the tables were made on (Q apart),
  // Tsize the sizes. A row's table is read only when its SC and its group's
  // nodes are the same, bit for bit, as the call's.
  std::vector<double> Tkey, Tn, Tnode;
  std::vector<uint8_t> Tok, Theld, Tgheld;
  std::size_t Trows = 0;                // pattern rows held
  int32_t Tsize[4] = {-1, -1, -1, -1};  // Q, QA, D, groups

  std::vector<int32_t> lev;  // levels of the row's group covariates
  std::vector<double> A;     // family-1 factors of the group: item, dimension, node
  // exp(SC node) by node for the last few values of SC on the group's
  // nodes (rows of one covariate value share it), QA apart; Bp is the row's.
  // As many as a covariate of a dozen values or so takes, so that each walk
  // makes each value's table once (a value not held costs a look at every
  // key).
  static constexpr int32_t kBtables = 16;
  std::vector<double> Bn;
  const double* Bp = nullptr;
  bool Bsafe = false;            // the row's table within [lo, hi]
  int32_t Bused = 0, Bnext = 0;  // tables held, the one to replace next
  double Bkey[kBtables] = {};
  bool Bok[kBtables] = {};
  // exp(IC + GC) of the last two values of IC + GC per item (x == 0 needs none).
  std::vector<double> xkey, xval;  // item j at 2(j-1), 2(j-1)+1
  std::vector<uint8_t> xnext;
  std::vector<double> C;        // exp(IC + GC) of the row's present items
  std::vector<double> ic, gc;   // IC and GC of the row's present items
  std::vector<uint8_t> fast;    // present item takes the family-1 tables
  std::vector<uint8_t> Asafe;   // family-1 factors of the item within [lo, hi]
  std::vector<uint8_t> safe;    // every factor of the present item within [lo, hi]
  std::vector<uint8_t> need_c;  // the present item's lower asymptote is free
  double lo = 0.0, hi = 0.0;    // 2D + 1 factors within them: a product in [1e-285, 1e285]
  std::vector<double> e;        // family 1: the exponentials of a block
  std::vector<double> ones;     // a block of 1.0
  std::vector<double> dx;       // family 1: dP/d predictor / P, present item by block point
  std::vector<double> dc;       // family 1: dP/dc / P, present item by block point
  // The row at hand when every present item takes the tables in one
  // dimension (fast_row_*).
  std::vector<int32_t> rix;    // present item m: 2(j-1) for category 0 of item j, + 1 else
  std::vector<double> rC;      // present item m: exp(IC + GC)
  bool row_ok = false;         // the row at hand is of that kind
  bool one_block = false;      // one dimension, at most KERNEL_BLOCK nodes
  std::vector<double> s0, sa;  // the row's sums per present item (fast_row_gradient)
  std::vector<Dich> dich;      // family 1 of the group: item j, category 0 and 1 at 2(j-1)
  std::vector<uint8_t> plain;  // the same: no lower asymptote and none free (P and its
                               // ratio from one division in the gradient)
  std::vector<uint8_t> jok;    // item j of the group takes the tables, its factors safe
  std::vector<uint8_t> has_c;  // per item row: its lower asymptote is free (gradient only)
  // Per free slot of GIRTGDN's list, what the family-1 sums give it
  // (slot_kinds): the base, one of the present item's sums (SlotBase), times
  // the row's multiplier at mindex (row_multipliers).
  std::vector<uint8_t> sbase;
  std::vector<uint8_t> mindex;
  std::vector<double> mul;  // the row's multipliers
  std::vector<double> rt;  // the row's terms at the nodes (fast_row_*)
};
CovScratch COV_SCRATCH;

// Level of a group-covariate value, truncated toward zero: below 1 (and
// NaN) 0, 11 and more 11; neither selects an effect (as PFUNCSC reads it).
inline int32_t level_of(double v) {
  if (!(v >= 1.0)) return 0;
  if (v >= double(kEffects + 1)) return kEffects + 1;
  return int32_t(v);
}

// The kernel at blocks of points of one row (kernel_walk.h, block form).
struct CovKernel {
  int32_t D = 1, Q = 0, IVB = 0;
  int32_t QA = 0;  // stride of the node tables: Q rounded up to even, padded with 1.0
  int32_t R = 0, NI = 0, NS = 0, NG = 0;  // regular slots, effects of each kind
  const int32_t* idx = nullptr;           // node numbers of the points, D per point
  const double* node = nullptr;           // the group's nodes
  const int32_t* row = nullptr;           // present items: item row
  const int32_t* cat = nullptr;           // present items: response
  std::span<const double> cov;            // the row's covariate values
  double SC = 0.0;                        // the row's subject-covariate term
  int32_t prow = 0;                       // the row's index in the pattern table, from 0
  int32_t level = 0;                      // level of the last group covariate
  bool derivatives = false;               // probs keeps dP/d predictor for grads

  double cov_at(int32_t i) const {
    return i >= 1 && std::size_t(i) <= cov.size() ? cov[std::size_t(i - 1)] : NaN;
  }
  // Trait values of point i as the family's predictor takes them (the rating
  // scale family's theta scaled by 1 + SC); returns the sum of the unscaled
  // ones of SLOPES, the derivative of the predictor's subject-covariate term
  // by SC (SC joins the slopes the item has).
  double traits(const ItemTerms& it, uint32_t slopes, int64_t i, double* theta) const {
    node_traits(std::span<const int32_t>(idx + i * D, std::size_t(D)), it.D, theta);
    const double theta_sum = it.D >= 1 ? slope_trait_sum(it.D, slopes, theta) : NaN;
    if (NS > 0 && it.family == 3)
      for (int32_t d = 0; d < it.D; ++d) theta[d] = (1.0 + SC) * theta[d];
    return theta_sum;
  }

  void probs(int32_t m, int64_t i0, int32_t nb, double* P) const {
    CovScratch& C = COV_SCRATCH;
    if (C.fast[std::size_t(m)]) {
      fast_probs(m, i0, nb, P);
      return;
    }
    const ItemTerms& it = C.adj[std::size_t(m)];
    const uint32_t slopes = C.slopes[std::size_t(row[m] - 1)];
    double theta[MAX_DIMS];
    for (int32_t i = 0; i < nb; ++i) {
      traits(it, slopes, i0 + i, theta);
      P[i] = item_prob(it, theta, cat[m]);
    }
  }

  void grads(int32_t m, int64_t i0, int32_t nb, const double* P, const double* t, double* g) const {
    const int32_t* start = KERNEL_SCRATCH.start.data();
    const int32_t* slot = KERNEL_SCRATCH.slot.data();
    if (COV_SCRATCH.fast[std::size_t(m)]) {
      fast_grads(m, i0, nb, P, t, g);
      return;
    }
    const ItemTerms& it = COV_SCRATCH.adj[std::size_t(m)];
    const uint32_t slopes = COV_SCRATCH.slopes[std::size_t(row[m] - 1)];
    double theta[MAX_DIMS];
    for (int32_t i = 0; i < nb; ++i) {
      if (held_constant(P[i])) continue;
      const double theta_sum = traits(it, slopes, i0 + i, theta);
      const double r = t[i] / P[i];
      for (int32_t e = start[m]; e < start[m + 1]; ++e)
        g[e] += r * slot_grad(it, theta, theta_sum, slot[e], cat[m]);
    }
  }

  // PGRADSC's derivative by slot S on the row's item terms.
  double slot_grad(const ItemTerms& it, const double* theta, double theta_sum, int32_t s,
                   int32_t y) const {
    if (it.family == 0) return 0.0;
    if (s >= 1 && s <= R) return item_slot_grad(it, theta, s, y);
    const int32_t e = s - R;
    if (e >= 1 && e <= NI) return item_shift_grad(it, theta, y) * cov_at(e);
    if (e > NI && e <= NI + NS) {
      const double G = it.family == 2 || it.family == 3 ? item_trait_grad(it, theta, y)
                                                        : item_shift_grad(it, theta, y);
      return G * theta_sum * cov_at(e);
    }
    const int32_t l = e - NI - NS;
    if (l >= 1 && l <= kEffects && l == level) return item_shift_grad(it, theta, y);
    return 0.0;
  }

  void fast_probs(int32_t m, int64_t i0, int32_t nb, double* __restrict P) const {
    CovScratch& C = COV_SCRATCH;
    const int32_t r = row[m];
    const ItemTerms& it = C.base[std::size_t(r - 1)];
    const double* A = C.A.data() + std::size_t((r - 1) % IVB) * std::size_t(D) * std::size_t(QA);
    double Cm = C.C[std::size_t(m)];
    const bool zero = cat[m] == 0;
    const Dich f = Dich::of(it.c, zero);
    // The factors of e: node tables of the item and of the row in one
    // dimension (point i is node i + 1); else the products per point first.
    // The loops run over an even number of points (the tables and the
    // block arrays are padded), which suits vector code; the extra entry is
    // never read.
    const int32_t nv = nb + (nb & 1);
    const double* __restrict a = A + i0;
    const double* __restrict b = C.Bp + i0;
    if (D > 1) {
      double* E = C.e.data();
      const uint32_t slopes = C.slopes[std::size_t(r - 1)];
      for (int32_t i = 0; i < nb; ++i) {
        const int32_t* k = idx + (i0 + i) * D;
        double e = A[k[0] - 1];
        for (int32_t d = 1; d < D; ++d)
          e *= A[std::size_t(d) * std::size_t(QA) + std::size_t(k[d] - 1)];
        for (int32_t d = 0; d < D; ++d)
          if (((slopes >> d) & 1u) != 0) e *= C.Bp[std::size_t(k[d] - 1)];
        E[i] = e * Cm;
      }
      if (nv > nb) E[nb] = 1.0;
      a = E;
      b = C.ones.data();
      Cm = 1.0;
    }
    // The ratio arrays exist only for the gradient.
    double* __restrict rx = derivatives ? C.dx.data() + std::size_t(m) * KERNEL_BLOCK : nullptr;
    double* __restrict rc = derivatives ? C.dc.data() + std::size_t(m) * KERNEL_BLOCK : nullptr;
    const bool need_c = derivatives && C.need_c[std::size_t(m)];
    if (!derivatives) {
      for (int32_t i = 0; i < nv; ++i) {
        const double e = a[i] * b[i] * Cm;
        P[i] = f.p(e);
      }
    } else if (it.c == 0.0 && !need_c) {
      for (int32_t i = 0; i < nv; ++i) {
        const double e = a[i] * b[i] * Cm;
        const double q = 1.0 / (e + 1.0);
        const double p = f.p0(e, q);
        P[i] = p;
        rx[i] = f.rx0(e, q, p);
      }
    } else {
      for (int32_t i = 0; i < nv; ++i) {
        const double e = a[i] * b[i] * Cm;
        const double p = f.p(e);
        P[i] = p;
        rx[i] = f.rx(e, p);
        rc[i] = f.rc(e, p);
      }
    }
    if (C.safe[std::size_t(m)]) return;
    // A factor outside its safe range: every product outside the range of
    // e again from the predictor.
    for (int32_t i = 0; i < nb; ++i) {
      double e = a[i] * b[i] * Cm;
      if (Dich::outside(e) == 0.0) continue;
      e = std::exp(direct_x(m, it, idx + (i0 + i) * D));
      if (derivatives && it.c == 0.0 && !need_c) {
        const double q = 1.0 / (e + 1.0);
        P[i] = f.p0(e, q);
        rx[i] = f.rx0(e, q, P[i]);
        continue;
      }
      const double p = f.p(e);
      P[i] = p;
      if (derivatives) {
        rx[i] = f.rx(e, p);
        rc[i] = f.rc(e, p);
      }
    }
  }

  // The dichotomous predictor (z - b + IC) + GC at the node numbers K, the
  // subject-covariate term added to the slopes the item has.
  double direct_x(int32_t m, const ItemTerms& it, const int32_t* k) const {
    const uint32_t slopes = COV_SCRATCH.slopes[std::size_t(row[m] - 1)];
    double z = 0.0;
    for (int32_t d = 0; d < it.D; ++d) {
      const bool joins = NS > 0 && ((slopes >> d) & 1u) != 0;
      const double a = joins ? it.a[std::size_t(d)] + SC : it.a[std::size_t(d)];
      z += a * node[k[d] - 1];
    }
    return z - it.b[1] + COV_SCRATCH.ic[std::size_t(m)] + COV_SCRATCH.gc[std::size_t(m)];
  }

  void fast_grads(int32_t m, int64_t i0, int32_t nb, const double*, const double* t,
                  double* g) const {
    const CovScratch& C = COV_SCRATCH;
    const int32_t* start = KERNEL_SCRATCH.start.data();
    const int32_t* slot = KERNEL_SCRATCH.slot.data();
    const double* rx = C.dx.data() + std::size_t(m) * KERNEL_BLOCK;
    const double* rc = C.dc.data() + std::size_t(m) * KERNEL_BLOCK;
    // Sums over the block of t dP/d predictor / P (s0), of that times
    // theta_d (sa), and of t dP/dc / P (sc).
    bool need_c = false, need_a = false;
    for (int32_t e = start[m]; e < start[m + 1]; ++e) {
      need_c = need_c || slot[e] == 1;
      need_a = need_a || slot[e] != 3;
    }
    double s0 = 0.0, sc = 0.0, sa[MAX_DIMS];
    for (int32_t d = 0; d < D; ++d) sa[d] = 0.0;
    if (D == 1) {
      // Two running sums each (even and odd points), for speed.
      const double* x = node + i0;
      double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
      int32_t i = 0;
      for (; i + 1 < nb; i += 2) {
        const double v = t[i] * rx[i], w = t[i + 1] * rx[i + 1];
        u0 += v;
        u1 += w;
        v0 += v * x[i];
        v1 += w * x[i + 1];
      }
      if (i < nb) {
        const double v = t[i] * rx[i];
        u0 += v;
        v0 += v * x[i];
      }
      s0 = u0 + u1;
      sa[0] = v0 + v1;
    } else {
      for (int32_t i = 0; i < nb; ++i) {
        const double v = t[i] * rx[i];
        s0 += v;
        if (!need_a) continue;
        const int32_t* k = idx + (i0 + i) * D;
        for (int32_t d = 0; d < D; ++d) sa[d] += v * node[k[d] - 1];
      }
    }
    if (need_c)
      for (int32_t i = 0; i < nb; ++i) sc += t[i] * rc[i];
    add_sums(m, s0, sa, sc, g);
  }

  // Adds to the free slots of present item M (family 1) the block's sums:
  // S0 of t dP/d predictor / P, SA of that times theta_d, SC of t dP/dc / P.
  void add_sums(int32_t m, double s0, const double* sa, double sc, double* g) const {
    const int32_t* start = KERNEL_SCRATCH.start.data();
    const int32_t* slot = KERNEL_SCRATCH.slot.data();
    const uint32_t slopes = COV_SCRATCH.slopes[std::size_t(row[m] - 1)];
    for (int32_t e = start[m]; e < start[m + 1]; ++e)
      add_slot(slot[e], slopes, s0, sa, sc, g[e]);
  }
  // The same for one slot S, its sum G; SLOPES the item's (covariate_slopes).
  void add_slot(int32_t s, uint32_t slopes, double s0, const double* sa, double sc,
                double& g) const {
    const int32_t M = RUNOPT.MAXCAT;
    if (s == 1) {
      g += sc;
    } else if (s == 3) {
      g -= s0;
    } else if (s >= M + 3 && s <= M + 2 + D) {
      g += sa[s - M - 3];
    } else if (s > R && s <= R + NI) {
      g += s0 * cov_at(s - R);
    } else if (s > R + NI && s <= R + NI + NS) {
      // SC joins the slopes the item has
      g += slope_trait_sum(D, slopes, sa) * cov_at(s - R);
    } else if (s > R + NI + NS && s - R - NI - NS == level && level <= kEffects) {
      g += s0;
    }
  }
};

// The rows whose present items all take the family-1 tables in one
// dimension, every factor within its safe range, on at most KERNEL_BLOCK
// nodes (the common case): the same values as the block walk with
// CovKernel, bit for bit, with the row's product formed item by item over
// all its nodes in one vector loop. The loops are compiled for AVX-512,
// AVX2 and the baseline, chosen at load time; no clone contracts a multiply
// and an add (the build forbids it), so every clone gives the same bits.
constexpr int32_t LANES = 8;  // the node tables are padded to a multiple of this

// The products over the present items of their probabilities at nodes
// 0 .. NV-1 (NV = QA, the stride of the item tables) into T; B: the row's
// node factors.
__attribute__((target_clones("avx512f", "avx2", "default"))) void fast_row_terms(
    int32_t n, int32_t nv, const double* __restrict B, double* __restrict T) {
  const CovScratch& C = COV_SCRATCH;
  for (int32_t i = 0; i < nv; ++i) T[i] = 1.0;
  for (int32_t m = 0; m < n; ++m) {
    const int32_t x = C.rix[std::size_t(m)];
    const double* __restrict a = C.A.data() + std::size_t(x >> 1) * std::size_t(nv);
    const double Cm = C.rC[std::size_t(m)];
    // (Category 0 at even x, any other at odd; without a lower asymptote P1
    // = s and P0 = q, as in fast_row_ratios.)
    if (C.plain[std::size_t(x)]) {
      if (x & 1) {
        for (int32_t i = 0; i < nv; ++i) {
          const double e = a[i] * B[i] * Cm;
          T[i] *= prob_guard(Dich::logistic(e, 1.0 / (e + 1.0)));
        }
      } else {
        for (int32_t i = 0; i < nv; ++i) {
          const double e = a[i] * B[i] * Cm;
          T[i] *= prob_guard(1.0 / (e + 1.0));
        }
      }
    } else if (x & 1) {
      const Dich f = C.dich[std::size_t(x)];
      for (int32_t i = 0; i < nv; ++i) {
        const double e = a[i] * B[i] * Cm;
        T[i] *= f.pk<true>(e, 1.0 / (e + 1.0));
      }
    } else {
      const Dich f = C.dich[std::size_t(x)];
      for (int32_t i = 0; i < nv; ++i) {
        const double e = a[i] * B[i] * Cm;
        T[i] *= f.pk<false>(e, 1.0 / (e + 1.0));
      }
    }
  }
}

// fast_row_terms for the gradient: the products into T and, per present
// item m, dP/d predictor / P into dx(m) and dP/dc / P into dc(m) (item m
// at m * KERNEL_BLOCK, as CovKernel::fast_probs leaves them).
__attribute__((target_clones("avx512f", "avx2", "default"))) void fast_row_ratios(
    int32_t n, int32_t nv, const double* __restrict B, double* __restrict T) {
  CovScratch& C = COV_SCRATCH;
  for (int32_t i = 0; i < nv; ++i) T[i] = 1.0;
  for (int32_t m = 0; m < n; ++m) {
    const int32_t x = C.rix[std::size_t(m)];
    const double* __restrict a = C.A.data() + std::size_t(x >> 1) * std::size_t(nv);
    const double Cm = C.rC[std::size_t(m)];
    double* __restrict rx = C.dx.data() + std::size_t(m) * KERNEL_BLOCK;
    if (C.plain[std::size_t(x)]) {
      // Without a lower asymptote (c 0, so add 0 and c1 1) pk and rx0 reduce
      // to P1 = s, ratio q, and P0 = q, ratio -s: the same bits (0 + 1 s is
      // s, and -1 s + 0 q is 0 - s, +0 where s is 0).
      if (x & 1) {
        for (int32_t i = 0; i < nv; ++i) {
          const double e = a[i] * B[i] * Cm;
          const double q = 1.0 / (e + 1.0);
          const double p = prob_guard(Dich::logistic(e, q));
          rx[i] = Dich::unless_held(p, q);
          T[i] *= p;
        }
      } else {
        for (int32_t i = 0; i < nv; ++i) {
          const double e = a[i] * B[i] * Cm;
          const double q = 1.0 / (e + 1.0);
          const double p = prob_guard(q);
          rx[i] = Dich::unless_held(p, 0.0 - Dich::logistic(e, q));
          T[i] *= p;
        }
      }
      continue;
    }
    double* __restrict rc = C.dc.data() + std::size_t(m) * KERNEL_BLOCK;
    const Dich f = C.dich[std::size_t(x)];
    for (int32_t i = 0; i < nv; ++i) {
      const double e = a[i] * B[i] * Cm;
      const double p = f.p(e);
      rx[i] = f.rx(e, p);
      rc[i] = f.rc(e, p);
      T[i] *= p;
    }
  }
}

// log L of a row of that kind into LOGL; false when the row is not of that
// kind or its sum underflowed (the block walk then takes it).
bool fast_row_log_likelihood(const CovKernel& k, int32_t n, const double* w, double& LOGL) {
  CovScratch& C = COV_SCRATCH;
  if (!C.row_ok) return false;
  double* t = C.rt.data();
  fast_row_terms(n, k.QA, C.Bp, t);
  double L = 0.0;
  for (int32_t i = 0; i < k.Q; ++i) L += t[i] * w[i];
  if (L < DBL_MIN) return false;
  LOGL = std::log(L);
  return true;
}

// What CovKernel::add_slot adds to a free slot in one dimension is one of
// the present item's sums (the base) times a multiplier of the row:
//   asymptote          the sum of t dP/dc / P (sc), times 1
//   intercept          minus the sum of t dP/d predictor / P (-s0), times 1
//   slope              the sum of that times the node (sa), times 1
//   item covariate     s0 times the covariate
//   subject covariate  sa times the covariate
//   level              s0 times 1 where the level is the row's, else 0
//   any other          s0 times 0
// Each product equals add_slot's term bit for bit: a multiplier of 1 leaves
// the base as it is, and the fast rows' sums are finite, so a multiplier of
// 0 gives 0.
enum SlotBase : uint8_t { BASE_SC, BASE_MINUS_S0, BASE_SA, BASE_S0 };
// The row's multipliers (CovScratch::mul): 1, 0, the covariates 1 .. NI +
// NS, then whether each level 1 .. kEffects is the row's (1 or 0).
constexpr uint8_t MUL_ONE = 0, MUL_ZERO = 1, MUL_COVARIATES = 2;
int32_t multipliers(const CovKernel& k) { return MUL_COVARIATES + k.NI + k.NS + kEffects; }

// The base and multiplier of every free slot in S.free_slot.
void slot_kinds(const CovKernel& k) {
  CovScratch& C = COV_SCRATCH;
  const KernelScratch& S = KERNEL_SCRATCH;
  const int32_t M = RUNOPT.MAXCAT, R = k.R, NI = k.NI, NS = k.NS;
  C.sbase.resize(S.free_slot.size());
  C.mindex.resize(S.free_slot.size());
  C.mul.assign(std::size_t(multipliers(k)), 0.0);
  for (std::size_t a = 0; a < S.free_slot.size(); ++a) {
    const int32_t s = S.free_slot[a];
    SlotBase base = BASE_S0;
    int32_t m = MUL_ONE;
    if (s == 1) {
      base = BASE_SC;
    } else if (s == 3) {
      base = BASE_MINUS_S0;
    } else if (s == M + 3) {
      base = BASE_SA;
    } else if (s > R && s <= R + NI) {
      m = MUL_COVARIATES + (s - R - 1);
    } else if (s > R + NI && s <= R + NI + NS) {
      base = BASE_SA;
      m = MUL_COVARIATES + (s - R - 1);
    } else if (s > R + NI + NS && s - R - NI - NS <= kEffects) {
      m = MUL_COVARIATES + NI + NS + (s - R - NI - NS - 1);
    } else {
      m = MUL_ZERO;
    }
    C.sbase[a] = uint8_t(base);
    C.mindex[a] = uint8_t(m);
  }
}

// The row's multipliers into CovScratch::mul.
void row_multipliers(const CovKernel& k) {
  double* mul = COV_SCRATCH.mul.data();
  mul[MUL_ONE] = 1.0;
  mul[MUL_ZERO] = 0.0;
  const int32_t NC = k.NI + k.NS;
  for (int32_t v = 1; v <= NC; ++v) mul[MUL_COVARIATES + v - 1] = k.cov_at(v);
  for (int32_t v = 1; v <= kEffects; ++v)
    mul[MUL_COVARIATES + NC + v - 1] = v == k.level ? 1.0 : 0.0;
}

// CovKernel::fast_grads's sums in one dimension over nodes 0 .. NB-1 for
// every present item: S0(m) of t dP/d predictor / P, SA(m) of that times
// the node, each as two running sums (even and odd nodes) added at the end.
// G items at a time, so that their sums advance side by side.
typedef double v2d __attribute__((vector_size(16)));
template <int32_t G>
void item_sums(int32_t m0, int32_t nb, const double* t, const double* x, double* s0, double* sa) {
  const double* dx = COV_SCRATCH.dx.data() + std::size_t(m0) * KERNEL_BLOCK;
  v2d u[G], v[G];
  for (int32_t g = 0; g < G; ++g) u[g] = v[g] = v2d{0.0, 0.0};
  int32_t i = 0;
  for (; i + 1 < nb; i += 2) {
    v2d ti, xi;
    __builtin_memcpy(&ti, t + i, sizeof ti);
    __builtin_memcpy(&xi, x + i, sizeof xi);
    for (int32_t g = 0; g < G; ++g) {
      v2d r;
      __builtin_memcpy(&r, dx + std::size_t(g) * KERNEL_BLOCK + std::size_t(i), sizeof r);
      const v2d w = ti * r;
      u[g] += w;
      v[g] += w * xi;
    }
  }
  for (int32_t g = 0; g < G; ++g) {
    double u0 = u[g][0], v0 = v[g][0];
    if (i < nb) {
      const double w = t[i] * dx[std::size_t(g) * KERNEL_BLOCK + std::size_t(i)];
      u0 += w;
      v0 += w * x[i];
    }
    s0[m0 + g] = u0 + u[g][1];
    sa[m0 + g] = v0 + v[g][1];
  }
}

// The gradient of a row of that kind: row_gradient_blocks's sums, each
// times FREQ / L, taken from GSUM (one entry per free slot of
// S.free_slot, NR item rows) as GIRTGDN takes them, and the row's L, the
// sum fast_row_log_likelihood forms (the same products and roundings);
// false when the row is not of that kind or its sum underflowed.
bool fast_row_gradient(const CovKernel& k, int32_t n, const double* w, double freq, int32_t NR,
                       double& L) {
  CovScratch& C = COV_SCRATCH;
  KernelScratch& S = KERNEL_SCRATCH;
  if (!C.row_ok) return false;
  double* t = C.rt.data();
  fast_row_ratios(n, k.QA, C.Bp, t);
  L = 0.0;
  for (int32_t i = 0; i < k.Q; ++i) {
    t[i] *= w[i];
    L += t[i];
  }
  if (L < DBL_MIN) return false;
  if (!(L > 0.0)) return true;
  const double ratio = freq / L;
  double* s0 = C.s0.data();
  double* sa = C.sa.data();
  int32_t m0 = 0;
  for (; m0 + 4 <= n; m0 += 4) item_sums<4>(m0, k.Q, t, k.node, s0, sa);
  for (; m0 < n; ++m0) item_sums<1>(m0, k.Q, t, k.node, s0, sa);
  row_multipliers(k);
  const double* mul = C.mul.data();
  const uint8_t* sbase = C.sbase.data();
  const uint8_t* mindex = C.mindex.data();
  double* gsum = S.gsum.data();
  for (int32_t m = 0; m < n; ++m) {
    const int32_t r = k.row[m];
    if (r > NR) continue;
    const int32_t a0 = S.free_start[std::size_t(r - 1)], a1 = S.free_start[std::size_t(r)];
    if (a1 == a0) continue;
    double sc = 0.0;
    if (C.has_c[std::size_t(r - 1)]) {
      const double* rc = C.dc.data() + std::size_t(m) * KERNEL_BLOCK;
      for (int32_t i = 0; i < k.Q; ++i) sc += t[i] * rc[i];
    }
    const double base[4] = {sc, -s0[m], sa[m], s0[m]};  // by SlotBase
    for (int32_t a = a0; a < a1; ++a) {
      const double g = 0.0 + base[sbase[a]] * mul[mindex[a]];
      gsum[a] -= g * ratio;
    }
  }
  return true;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The rows' exp(IC + GC) kept from the last call (CovScratch::Srow) stay
// when the effects and sizes are those of this call, bit for bit; else no
// row holds values, so that each row makes its values again.
void shift_store(int32_t J, int32_t NI, int32_t NG, int32_t D) {
  CovScratch& C = COV_SCRATCH;
  const std::size_t nkey = std::size_t(NI) + std::size_t(NG);
  const std::size_t rows = std::size_t(std::max(DATDES.NNN, 0));
  const bool fits = nkey > 0 && J > 0 && rows * std::size_t(J) <= CovScratch::kSrows;
  if (fits && C.Srows == rows && C.SJ == J && C.SNI == NI && C.SNG == NG && C.SD == D &&
      same_bits(C.Sbeta, C.beta) && same_bits(C.Sdelta, C.delta))
    return;
  C.Srows = fits ? rows : 0;
  C.SJ = J;
  C.SNI = NI;
  C.SNG = NG;
  C.SD = D;
  C.Sbeta = C.beta;
  C.Sdelta = C.delta;
  C.Sheld.assign(C.Srows, 0);
  C.Skey.resize(C.Srows * nkey);
  C.Srow.resize(C.Srows * std::size_t(J));
  C.Sok.resize(C.Srows * std::size_t(J));
}

// The rows' exp(SC node) kept from the last call (CovScratch::Tn) stay
// while the sizes stay; a group's rows lose theirs when its nodes change
// (group_node_store).
void node_store(const CovKernel& k) {
  CovScratch& C = COV_SCRATCH;
  const std::size_t rows = std::size_t(std::max(DATDES.NNN, 0));
  const int32_t groups = std::max(GRPCOM.NGRP, 0);
  const bool fits = k.NS > 0 && rows * std::size_t(k.QA) <= CovScratch::kSrows;
  if (fits && C.Trows == rows && C.Tsize[0] == k.Q && C.Tsize[1] == k.QA && C.Tsize[2] == k.D &&
      C.Tsize[3] == groups)
    return;
  C.Trows = fits ? rows : 0;
  C.Tsize[0] = k.Q;
  C.Tsize[1] = k.QA;
  C.Tsize[2] = k.D;
  C.Tsize[3] = groups;
  C.Theld.assign(C.Trows, 0);
  C.Tkey.resize(C.Trows);
  C.Tok.resize(C.Trows);
  C.Tn.assign(C.Trows * std::size_t(k.QA), 1.0);
  C.Tgheld.assign(C.Trows > 0 ? std::size_t(groups) : 0, 0);
  C.Tnode.resize(C.Tgheld.size() * std::size_t(k.Q));
}

// Group G's nodes (QUADGR.QNODE, rows FIRST .. LAST): when they are not
// those its rows' kept tables were made on, none of its rows holds one.
void group_node_store(const CovKernel& k, int32_t G, int32_t first, int32_t last) {
  CovScratch& C = COV_SCRATCH;
  if (C.Trows == 0 || G < 1 || std::size_t(G) > C.Tgheld.size()) return;
  double* node = C.Tnode.data() + std::size_t(G - 1) * std::size_t(k.Q);
  const std::size_t bytes = std::size_t(k.Q) * sizeof(double);
  if (C.Tgheld[std::size_t(G - 1)] && std::memcmp(node, k.node, bytes) == 0) return;
  std::memcpy(node, k.node, bytes);
  C.Tgheld[std::size_t(G - 1)] = 1;
  for (int32_t p = std::max(first, 1); p <= last && std::size_t(p) <= C.Trows; ++p)
    C.Theld[std::size_t(p - 1)] = 0;
}

// Common set-up of both routines: the grid in walk order, the node copy,
// the resolved item rows, the covariate effects and the kernel; returns the
// number of points (0 when the grid is unusable).
int64_t set_up(std::span<const double> X, CovKernel& k, bool derivatives) {
  KernelScratch& S = KERNEL_SCRATCH;
  CovScratch& C = COV_SCRATCH;
  const int32_t Q = RUNOPT.NQUAD;
  const int32_t D = std::max(FACINF.FACTORS, 1);
  const int64_t NP = grid_points(Q, D);
  if (NP < 1 || NP * D > GRID_ELEMENT_LIMIT || Q > int32_t(QUADGR.QNODE.size()) || D > MAX_DIMS)
    return 0;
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

  // Item rows of every group, and the effects by item.
  const int32_t NR = std::min(std::max(GRPCOM.NGRP, 0) * IVB, Parmap::ROWS);
  C.base.resize(std::size_t(NR));
  C.item_of.resize(std::size_t(NR));
  C.row_fast.resize(std::size_t(NR));
  C.slopes.resize(std::size_t(NR));
  for (int32_t r = 1; r <= NR; ++r) {
    ItemTerms& it = C.base[std::size_t(r - 1)];
    resolve_item(r, X, it);
    C.item_of[std::size_t(r - 1)] = (r - 1) % IVB + 1;
    const uint32_t slopes = covariate_slopes(r);
    C.slopes[std::size_t(r - 1)] = slopes;
    // In one dimension the tables take the row factor exp(SC node) for every
    // item: an item without its slope takes the block walk.
    C.row_fast[std::size_t(r - 1)] = it.family == 1 && it.D == D && (D > 1 || slopes == 1u);
  }
  k.NI = covariates ? std::clamp(COVCOM.NICOVT, int32_t(0), kEffects) : 0;
  k.NS = covariates ? std::clamp(COVCOM.NSCOVT, int32_t(0), kEffects) : 0;
  k.NG = covariates ? std::max(COVCOM.NGCOVT, int32_t(0)) : 0;
  const int32_t J = std::min(IVB, ItemCategoryTable::ITEMS);
  C.beta.assign(std::size_t(J) * std::size_t(k.NI), 0.0);
  C.delta.assign(std::size_t(J) * std::size_t(kEffects), 0.0);
  for (int32_t j = 1; j <= J; ++j)
    item_covariate_effects(j, k.NI, X, C.beta.data() + std::size_t(j - 1) * std::size_t(k.NI),
                           k.NG > 0 ? kEffects : 0,
                           C.delta.data() + std::size_t(j - 1) * kEffects);
  // The same by covariate and by level, items side by side (row_common).
  C.betaT.resize(C.beta.size());
  for (int32_t j = 1; j <= J; ++j)
    for (int32_t r = 1; r <= k.NI; ++r)
      C.betaT[std::size_t(r - 1) * std::size_t(J) + std::size_t(j - 1)] =
          C.beta[std::size_t(j - 1) * std::size_t(k.NI) + std::size_t(r - 1)];
  C.deltaT.resize(C.delta.size());
  for (int32_t j = 1; j <= J; ++j)
    for (int32_t l = 1; l <= kEffects; ++l)
      C.deltaT[std::size_t(l - 1) * std::size_t(J) + std::size_t(j - 1)] =
          C.delta[std::size_t(j - 1) * kEffects + std::size_t(l - 1)];
  C.xrow.resize(std::size_t(J));
  C.gcrow.resize(std::size_t(J));
  const std::size_t nkey = std::size_t(k.NI) + std::size_t(k.NG);
  C.key.resize(nkey);
  C.Ckey.resize(std::size_t(CovScratch::kCtables) * nkey);
  C.Crow.resize(std::size_t(CovScratch::kCtables) * std::size_t(J));
  C.Cok.resize(std::size_t(CovScratch::kCtables) * std::size_t(J));
  C.Cused = C.Cnext = 0;
  shift_store(J, k.NI, k.NG, D);
  C.lev.resize(std::size_t(k.NG));
  C.gamma.resize(std::size_t(k.NS));
  for (int32_t q = 1; q <= k.NS; ++q)
    C.gamma[std::size_t(q - 1)] = code_value(COVCOM.SCCODE[std::size_t(q - 1)], X);

  C.adj.resize(std::size_t(IVB));
  k.QA = (Q + LANES - 1) / LANES * LANES;
  C.A.assign(std::size_t(IVB) * std::size_t(D) * std::size_t(k.QA), 1.0);
  C.Bn.assign(std::size_t(CovScratch::kBtables) * std::size_t(k.QA), 1.0);
  C.Bp = C.Bn.data();
  C.xkey.assign(std::size_t(2) * std::size_t(IVB), NaN);
  C.xval.assign(std::size_t(2) * std::size_t(IVB), 1.0);
  C.xnext.assign(std::size_t(IVB), 0);
  C.s0.resize(std::size_t(IVB));
  C.sa.resize(std::size_t(IVB));
  C.dich.resize(std::size_t(2) * std::size_t(IVB));
  C.has_c.assign(std::size_t(NR), 0);
  C.one_block = D == 1 && Q <= KERNEL_BLOCK;
  C.rix.resize(std::size_t(IVB));
  C.rC.resize(std::size_t(IVB));
  C.plain.resize(std::size_t(2) * std::size_t(IVB));
  C.jok.resize(std::size_t(IVB));
  C.rt.resize(std::size_t(k.QA));
  C.need_c.assign(std::size_t(IVB), 0);
  C.C.resize(std::size_t(IVB));
  C.ic.resize(std::size_t(IVB));
  C.gc.resize(std::size_t(IVB));
  C.fast.resize(std::size_t(IVB));
  C.safe.resize(std::size_t(IVB));
  C.Asafe.resize(std::size_t(IVB));
  C.lo = std::pow(10.0, -285.0 / double(2 * D + 1));
  C.hi = 1.0 / C.lo;
  C.e.resize(KERNEL_BLOCK);
  C.ones.assign(KERNEL_BLOCK, 1.0);
  if (derivatives) {
    C.dx.resize(std::size_t(std::max(IVB, 1)) * KERNEL_BLOCK);
    C.dc.resize(std::size_t(std::max(IVB, 1)) * KERNEL_BLOCK);
  }
  k.D = D;
  k.Q = Q;
  k.IVB = IVB;
  k.R = regular_slots();
  k.idx = S.idx.data();
  k.node = QUADGR.QNODE.data();
  k.row = S.row.data();
  k.cat = S.cat.data();
  k.cov = S.cov;
  k.derivatives = derivatives;
  node_store(k);
  return NP;
}

// The family-1 factor table of group G on its (rescaled) nodes:
// exp(a_1 theta - b_1) for the first dimension, exp(a_d theta) for the others.
// True when the N values V all lie within [lo, hi] (false for a NaN).
bool within(const double* v, std::size_t N) {
  const CovScratch& C = COV_SCRATCH;
  bool in = true;
  for (std::size_t i = 0; i < N; ++i) in = in && v[i] >= C.lo && v[i] <= C.hi;
  return in;
}

void family1_tables(const CovKernel& k, int32_t G) {
  CovScratch& C = COV_SCRATCH;
  const int32_t Q = k.Q, D = k.D, QA = k.QA;
  C.Bused = C.Bnext = 0;  // new nodes
  std::fill(C.jok.begin(), C.jok.end(), uint8_t(0));
  for (int32_t j = 1; j <= k.IVB; ++j) {
    const int32_t r = (G - 1) * k.IVB + j;
    if (r > int32_t(C.base.size())) break;
    const ItemTerms& it = C.base[std::size_t(r - 1)];
    if (it.family != 1 || it.D != D) continue;
    double* A = C.A.data() + std::size_t(j - 1) * std::size_t(D) * std::size_t(QA);
    for (int32_t q = 0; q < Q; ++q) A[q] = std::exp(it.a[0] * k.node[q] - it.b[1]);
    for (int32_t d = 1; d < D; ++d)
      for (int32_t q = 0; q < Q; ++q)
        A[std::size_t(d) * std::size_t(QA) + std::size_t(q)] =
            std::exp(it.a[std::size_t(d)] * k.node[q]);
    C.Asafe[std::size_t(j - 1)] = within(A, std::size_t(D) * std::size_t(QA));
    C.jok[std::size_t(j - 1)] = C.Asafe[std::size_t(j - 1)] && C.row_fast[std::size_t(r - 1)];
    C.dich[std::size_t(2 * (j - 1))] = Dich::of(it.c, true);
    C.dich[std::size_t(2 * (j - 1) + 1)] = Dich::of(it.c, false);
    const bool plain = it.c == 0.0 && !C.has_c[std::size_t(r - 1)];
    C.plain[std::size_t(2 * (j - 1))] = C.plain[std::size_t(2 * (j - 1) + 1)] = plain;
  }
}

// exp(X) for item J, remembered for its last two values of X.
inline double item_exp(int32_t j, double x) {
  if (x == 0.0) return 1.0;
  CovScratch& C = COV_SCRATCH;
  const std::size_t at = std::size_t(2 * (j - 1));
  if (x == C.xkey[at]) return C.xval[at];
  if (x == C.xkey[at + 1]) return C.xval[at + 1];
  const std::size_t to = at + C.xnext[std::size_t(j - 1)];
  C.xnext[std::size_t(j - 1)] ^= 1;
  C.xkey[to] = x;
  C.xval[to] = std::exp(x);
  return C.xval[to];
}

// exp(IC + GC) of every item of the row into Cp (taken from the last few
// rows' when their item covariates and levels were the same).
void recent_shifts(const CovKernel& k) {
  CovScratch& C = COV_SCRATCH;
  const std::size_t J = C.xrow.size(), nkey = C.key.size();
  for (int32_t i = 1; i <= k.NI; ++i) C.key[std::size_t(i - 1)] = k.cov_at(i);
  for (int32_t g = 0; g < k.NG; ++g) C.key[std::size_t(k.NI + g)] = double(C.lev[std::size_t(g)]);
  for (int32_t t = 0; t < C.Cused; ++t) {
    const double* key = C.Ckey.data() + std::size_t(t) * nkey;
    bool same = true;
    for (std::size_t i = 0; i < nkey; ++i) same = same && key[i] == C.key[i];
    if (!same) continue;
    C.Cp = C.Crow.data() + std::size_t(t) * J;
    C.Cokp = C.Cok.data() + std::size_t(t) * J;
    return;
  }
  const int32_t t = C.Cnext;
  C.Cused = std::max(C.Cused, t + 1);
  C.Cnext = (t + 1) % CovScratch::kCtables;
  std::copy(C.key.begin(), C.key.end(), C.Ckey.begin() + std::ptrdiff_t(std::size_t(t) * nkey));
  double* Cm = C.Crow.data() + std::size_t(t) * J;
  uint8_t* ok = C.Cok.data() + std::size_t(t) * J;
  C.Cp = Cm;
  C.Cokp = ok;
  // IC + GC of every item, summed as row_items sums them (the items side
  // by side).
  {
    double* __restrict x = C.xrow.data();
    for (std::size_t j = 0; j < J; ++j) x[j] = 0.0;
    for (int32_t i = 1; i <= k.NI; ++i) {
      const double c = k.cov_at(i);
      const double* __restrict b = C.betaT.data() + std::size_t(i - 1) * J;
      for (std::size_t j = 0; j < J; ++j) x[j] += b[j] * c;
    }
    double* __restrict gc = C.gcrow.data();
    for (std::size_t j = 0; j < J; ++j) gc[j] = 0.0;
    for (int32_t g = 0; g < k.NG; ++g) {
      const int32_t l = C.lev[std::size_t(g)];
      if (l < 1 || l > kEffects) continue;
      const double* __restrict d = C.deltaT.data() + std::size_t(l - 1) * J;
      for (std::size_t j = 0; j < J; ++j) gc[j] += d[j];
    }
    for (std::size_t j = 0; j < J; ++j) x[j] += gc[j];
  }
  for (std::size_t j = 0; j < J; ++j) {
    Cm[j] = item_exp(int32_t(j) + 1, C.xrow[j]);
    ok[j] = Cm[j] >= C.lo && Cm[j] <= C.hi;
  }
}

// exp(IC + GC) of every item of the row into Cp: the row's values kept
// from the last call when they were made from the same key (and the same
// effects, shift_store), else recent_shifts's, then kept.
void row_shifts(const CovKernel& k) {
  CovScratch& C = COV_SCRATCH;
  const std::size_t J = C.xrow.size(), nkey = C.key.size();
  const std::size_t p = std::size_t(k.prow);
  if (p >= C.Srows || k.prow < 0) {
    recent_shifts(k);
    return;
  }
  for (int32_t i = 1; i <= k.NI; ++i) C.key[std::size_t(i - 1)] = k.cov_at(i);
  for (int32_t g = 0; g < k.NG; ++g) C.key[std::size_t(k.NI + g)] = double(C.lev[std::size_t(g)]);
  double* key = C.Skey.data() + p * nkey;
  double* Cm = C.Srow.data() + p * J;
  uint8_t* ok = C.Sok.data() + p * J;
  if (!C.Sheld[p] || std::memcmp(key, C.key.data(), nkey * sizeof(double)) != 0) {
    recent_shifts(k);
    C.Sheld[p] = 1;
    std::copy(C.Cp, C.Cp + J, Cm);
    std::copy(C.Cokp, C.Cokp + J, ok);
    std::copy(C.key.begin(), C.key.end(), key);
  }
  C.Cp = Cm;
  C.Cokp = ok;
}

void recent_node_factors(CovKernel& k);

// The row's terms shared by its items: SC and the levels of the group
// covariates (the last one in the kernel), the items' factors exp(IC + GC)
// (row_shifts), and the row x node table (kept from the last call when SC
// and the group's nodes are the same, else recent_node_factors's).
void row_common(CovKernel& k) {
  CovScratch& C = COV_SCRATCH;
  double SC = 0.0;
  for (int32_t q = 1; q <= k.NS; ++q) SC += C.gamma[std::size_t(q - 1)] * k.cov_at(k.NI + q);
  k.SC = SC;
  k.level = 0;
  for (int32_t g = 1; g <= k.NG; ++g) {
    const int32_t l = level_of(k.cov_at(k.NI + k.NS + g));
    C.lev[std::size_t(g - 1)] = l;
    k.level = l;
  }
  if (k.NI > 0 || k.NG > 0) row_shifts(k);
  const std::size_t p = std::size_t(k.prow);
  if (k.prow < 0 || p >= C.Trows) {
    recent_node_factors(k);
    return;
  }
  double* B = C.Tn.data() + p * std::size_t(k.QA);
  if (!C.Theld[p] || std::memcmp(&C.Tkey[p], &SC, sizeof SC) != 0) {
    recent_node_factors(k);
    std::copy(C.Bp, C.Bp + k.Q, B);
    C.Tkey[p] = SC;
    C.Tok[p] = C.Bsafe;
    C.Theld[p] = 1;
  }
  C.Bp = B;
  C.Bsafe = C.Tok[p];
}

// The row x node table exp(SC node) into Bp (Bsafe: within [lo, hi]), kept
// for the last few values of SC while the group's nodes stay.
void recent_node_factors(CovKernel& k) {
  CovScratch& C = COV_SCRATCH;
  const double SC = k.SC;
  const std::size_t QA = std::size_t(k.QA);
  for (int32_t t = 0; t < C.Bused; ++t)
    if (SC == C.Bkey[t]) {
      C.Bp = C.Bn.data() + std::size_t(t) * QA;
      C.Bsafe = C.Bok[t];
      return;
    }
  const int32_t t = C.Bnext;
  double* B = C.Bn.data() + std::size_t(t) * QA;
  for (int32_t q = 0; q < k.Q; ++q) B[std::size_t(q)] = k.NS > 0 ? std::exp(SC * k.node[q]) : 1.0;
  C.Bkey[t] = SC;
  C.Bok[t] = C.Bsafe = within(B, std::size_t(k.Q));
  C.Bp = B;
  C.Bused = std::max(C.Bused, t + 1);
  C.Bnext = (t + 1) % CovScratch::kBtables;
}

// For a row whose present items all take the tables in one dimension with
// every factor within its safe range: their codes and row factors for
// fast_row_*; false when the row is not of that kind.
bool row_fast_items(const CovKernel& k, int32_t n) {
  CovScratch& C = COV_SCRATCH;
  if (!C.one_block || !C.Bsafe) return false;
  const bool shifts = k.NI > 0 || k.NG > 0;
  for (int32_t m = 0; m < n; ++m) {
    const int32_t j = C.item_of[std::size_t(k.row[m] - 1)];
    if (!C.jok[std::size_t(j - 1)]) return false;
    C.rix[std::size_t(m)] = 2 * (j - 1) + (k.cat[m] == 0 ? 0 : 1);
    double Cm = 1.0;
    if (shifts && j <= int32_t(C.xrow.size())) {
      if (!C.Cokp[j - 1]) return false;
      Cm = C.Cp[j - 1];
    }
    C.rC[std::size_t(m)] = Cm;
  }
  return true;
}

// The row's item terms for the block walk: IC and GC of each present item
// (summed in PFUNCSC's order), the family-1 factors, and the item terms of
// the other families with the covariate terms applied.
void row_items(CovKernel& k, int32_t n) {
  CovScratch& C = COV_SCRATCH;
  const KernelScratch& S = KERNEL_SCRATCH;
  const double SC = k.SC;
  const bool Bsafe = C.Bsafe;
  const int32_t J = int32_t(C.delta.size() / kEffects);
  for (int32_t m = 0; m < n; ++m) {
    const int32_t r = S.row[std::size_t(m)];
    const int32_t j = C.item_of[std::size_t(r - 1)];
    const bool fast = C.row_fast[std::size_t(r - 1)];
    C.fast[std::size_t(m)] = fast;
    if (fast && k.NI == 0 && k.NG == 0) {  // no item or group terms
      C.ic[std::size_t(m)] = 0.0;
      C.gc[std::size_t(m)] = 0.0;
      C.C[std::size_t(m)] = 1.0;
      C.safe[std::size_t(m)] = Bsafe && C.Asafe[std::size_t(j - 1)];
      continue;
    }
    const ItemTerms& it = C.base[std::size_t(r - 1)];
    double IC = 0.0, GC = 0.0;
    if ((fast || it.family != 0) && j <= J) {
      for (int32_t i = 1; i <= k.NI; ++i)
        IC += C.beta[std::size_t(j - 1) * std::size_t(k.NI) + std::size_t(i - 1)] * k.cov_at(i);
      for (int32_t g = 0; g < k.NG; ++g) {
        const int32_t l = C.lev[std::size_t(g)];
        if (l >= 1 && l <= kEffects)
          GC += C.delta[std::size_t(j - 1) * kEffects + std::size_t(l - 1)];
      }
    }
    C.ic[std::size_t(m)] = IC;
    C.gc[std::size_t(m)] = GC;
    if (fast) {
      const double Cm = item_exp(j, IC + GC);
      C.C[std::size_t(m)] = Cm;
      C.safe[std::size_t(m)] = Bsafe && C.Asafe[std::size_t(j - 1)] && Cm >= C.lo && Cm <= C.hi;
      continue;
    }
    ItemTerms& a = C.adj[std::size_t(m)];
    a = it;
    // the rating scale family's SC scales theta (CovKernel::traits)
    add_covariate_terms(a, IC, GC, k.NS > 0, SC, C.slopes[std::size_t(r - 1)]);
  }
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
  const int64_t NP = set_up(X, k, false);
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
    family1_tables(k, g);
    group_node_store(k, g, first, last);
    for (int32_t p = first; p <= last; ++p) {
      load_covariates(COV, NROW, p);
      const int32_t n = present_items(IY, NROW, IVB, p, (g - 1) * IVB);
      k.prow = p - 1;
      row_common(k);
      COV_SCRATCH.row_ok = row_fast_items(k, n);
      double logL = 0.0;
      if (!fast_row_log_likelihood(k, n, S.w.data(), logL)) {
        row_items(k, n);
        logL = row_log_likelihood_blocks(k, n, NP, S.w.data());
      }
      F -= logL * frequency(IY, NROW, IVB, p);
    }
    first = last + 1;
  }
  restore_nodes();
}

void GIRTGDN(int32_t, std::span<const double> X, std::span<double> G, std::span<const int32_t> IY,
             std::span<const double> COV, double* F) {
  KernelScratch& S = KERNEL_SCRATCH;
  const int32_t IVB = DATDES.IVB;
  const int32_t NROW = DATDES.NNN;
  const std::size_t NG = std::min(G.size(), std::size_t(std::max(PARVAL.NFRCE, 0)));
  std::fill(G.begin(), G.begin() + std::ptrdiff_t(NG), 0.0);
  CovKernel k;
  const int64_t NP = set_up(X, k, true);
  if (F != nullptr) *F = NP == 0 ? std::nan("") : 0.0;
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

  // The free slots of every used item row, and GSUM by free slot (item row
  // by item row, each row's slots in order: the entries a row's walk adds
  // to lie side by side).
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
  for (int32_t r = 1; r <= NR; ++r)
    for (int32_t a = S.free_start[std::size_t(r - 1)]; a < S.free_start[std::size_t(r)]; ++a)
      if (S.free_slot[std::size_t(a)] == 1) COV_SCRATCH.has_c[std::size_t(r - 1)] = 1;
  slot_kinds(k);
  S.slot.resize(S.free_slot.size());
  S.gpat.resize(S.free_slot.size());
  S.gsum.assign(S.free_slot.size(), 0.0);

  int32_t first = 1, last = 0;
  for (int32_t g = 1; g <= GRPCOM.NGRP; ++g) {
    group_rows(g, NROW, first, last);
    rescale_nodes(X, g);
    family1_tables(k, g);
    group_node_store(k, g, first, last);
    for (int32_t p = first; p <= last; ++p) {
      load_covariates(COV, NROW, p);
      const int32_t n = present_items(IY, NROW, IVB, p, (g - 1) * IVB);
      k.prow = p - 1;
      row_common(k);
      COV_SCRATCH.row_ok = row_fast_items(k, n);
      // With F, the row's log L as GIRTFCN takes it: from the fast row's
      // own L, else from the block walk's L (the same sum), and where every
      // term underflowed by the block walk's log-likelihood (which sums
      // them on the log scale).
      const double freq = frequency(IY, NROW, IVB, p);
      double Lrow = 0.0;
      if (fast_row_gradient(k, n, S.w.data(), freq, NR, Lrow)) {
        if (F != nullptr) *F -= std::log(Lrow) * freq;
        continue;
      }
      row_items(k, n);
      // The present items' free slots, in item order.
      int32_t ne = 0;
      for (int32_t m = 0; m < n; ++m) {
        const int32_t r = S.row[std::size_t(m)];
        S.start[std::size_t(m)] = ne;
        COV_SCRATCH.need_c[std::size_t(m)] = 0;
        if (r > NR) continue;
        for (int32_t a = S.free_start[std::size_t(r - 1)]; a < S.free_start[std::size_t(r)]; ++a) {
          S.slot[std::size_t(ne++)] = S.free_slot[std::size_t(a)];
          if (S.free_slot[std::size_t(a)] == 1) COV_SCRATCH.need_c[std::size_t(m)] = 1;
        }
      }
      S.start[std::size_t(n)] = ne;
      bool scaled = false;
      const double L = row_gradient_blocks(k, n, NP, S.w.data(), &scaled);
      if (F != nullptr)
        *F -= (scaled ? row_log_likelihood_blocks(k, n, NP, S.w.data()) : std::log(L)) * freq;
      if (!(L > 0.0)) continue;
      const double ratio = freq / L;
      // (The entries of present item m are its row's free slots in order.)
      for (int32_t m = 0; m < n; ++m) {
        const int32_t r = S.row[std::size_t(m)];
        if (r > NR) continue;
        double* gsum = S.gsum.data() + S.free_start[std::size_t(r - 1)];
        for (int32_t a = S.start[std::size_t(m)]; a < S.start[std::size_t(m + 1)]; ++a)
          *gsum++ -= S.gpat[std::size_t(a)] * ratio;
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
      if (m > 0) G[std::size_t(m - 1)] += S.gsum[std::size_t(a)];
    }
  }
}

}  // namespace pellam
