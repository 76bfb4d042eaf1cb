// itemfit_thissen.cpp: summed-score item fit (see itemfit_thissen.h).
#include "diagnostics/itemfit_thissen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/readiy.h"
#include "diagnostics/apabili.h"
#include "likelihood/girtfcn.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "model/item_terms.h"
#include "model/mndf.h"
#include "model/pfunc.h"
#include "model/pfuncsc.h"
#include "model/qmultiiter.h"
#include "model/rcurve.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

void window(std::string_view line) { rt::write_list(rt::CONSOLE, {line}); }

// The expected and observed tables of one grid and one set of patterns,
// sized once per call. Item j (0-based) has m[j] categories; scores 0 .. S.
class SummedScores {
 public:
  SummedScores(int32_t ivb, std::vector<int32_t> cats) : ivb_(ivb), m_(std::move(cats)) {
    M_ = 1;
    C_.assign(std::size_t(ivb_), 0);
    int32_t c = 0;
    for (int32_t j = 0; j < ivb_; ++j) {
      c += m_[std::size_t(j)] - 1;
      C_[std::size_t(j)] = c;
      M_ = std::max(M_, m_[std::size_t(j)]);
    }
    S_ = c;
    const std::size_t s1 = std::size_t(S_ + 1);
    f_.assign(s1, 0.0);
    rest_.assign(std::size_t(ivb_) * s1, 0.0);
    pi_.assign(s1, 0.0);
    e_.assign(std::size_t(ivb_) * s1 * std::size_t(M_), 0.0);
    N_.assign(s1, 0);
    n_.assign(e_.size(), 0);
  }
  int32_t M() const { return M_; }

  void clear() {
    std::fill(pi_.begin(), pi_.end(), 0.0);
    std::fill(e_.begin(), e_.end(), 0.0);
    std::fill(N_.begin(), N_.end(), 0);
    std::fill(n_.begin(), n_.end(), 0);
  }

  // One grid point: P[j*M + k] the category probabilities, w its weight.
  void point(const double* P, double w) {
    const std::size_t s1 = std::size_t(S_ + 1);
    std::fill(f_.begin(), f_.end(), 0.0);
    std::fill(rest_.begin(), rest_.end(), 0.0);
    if (ivb_ < 1) return;
    const int32_t m0 = m_[0];
    for (int32_t k = 0; k < m0; ++k) f_[std::size_t(k)] = P[k];
    rest_[0] = 1.0;
    for (int32_t i = 1; i < ivb_; ++i)
      for (int32_t k = 0; k < m0; ++k) rest_[std::size_t(i) * s1 + std::size_t(k)] = P[k];
    for (int32_t j = 1; j < ivb_; ++j) {
      const double* Pj = P + std::size_t(j) * std::size_t(M_);
      const int32_t mj = m_[std::size_t(j)], prev = C_[std::size_t(j - 1)], Cj = C_[std::size_t(j)];
      add_item(f_.data(), Pj, mj, prev, Cj);
      for (int32_t i = 0; i < ivb_; ++i)
        if (i != j) add_item(rest_.data() + std::size_t(i) * s1, Pj, mj, prev, Cj);
    }
    for (int32_t s = 0; s <= S_; ++s) pi_[std::size_t(s)] += f_[std::size_t(s)] * w;
    for (int32_t j = 0; j < ivb_; ++j) {
      const int32_t mj = m_[std::size_t(j)];
      const double* Pj = P + std::size_t(j) * std::size_t(M_);
      const double* r = rest_.data() + std::size_t(j) * s1;
      for (int32_t s = mj - 1; s <= S_ - mj + 1; ++s)
        for (int32_t k = 0; k < mj; ++k)
          e_[at(j, s, k)] += r[std::size_t(s - k)] * Pj[k] * w;
    }
  }

  // The observed tables over the pattern rows first .. last-1 of IY (NPAT
  // rows). older: a correct answer is a response of 1, the score counts them.
  void observe(std::span<const int32_t> IY, std::size_t NPAT, int32_t first, int32_t last,
               const std::vector<int32_t>& table_cats, bool older) {
    for (int32_t p = first; p < last; ++p) {
      int32_t s = 0;
      bool complete = true;
      for (int32_t j = 0; j < ivb_ && complete; ++j) {
        const int32_t r = IY[std::size_t(j) * NPAT + std::size_t(p)];
        complete = r >= 0 && r < table_cats[std::size_t(j)];
        s += older ? (r == 1 ? 1 : 0) : r;
      }
      if (!complete) continue;  // no summed score
      const int32_t F = IY[std::size_t(ivb_) * NPAT + std::size_t(p)];
      N_[std::size_t(s)] += F;
      for (int32_t j = 0; j < ivb_; ++j) {
        int32_t r = IY[std::size_t(j) * NPAT + std::size_t(p)];
        if (older) r = r == 1 ? 1 : 0;
        n_[at(j, s, r)] += F;
      }
    }
  }

  // Adds the statistics of every item into SX2(g, j), SG2(g, j) and the
  // number of score classes that entered them into NCLASS(g, j) (when given).
  void statistics(int32_t g, int32_t NGRP, bool older, std::span<double> SX2,
                  std::span<double> SG2, std::span<int32_t> NCLASS) const {
    for (int32_t j = 0; j < ivb_; ++j) {
      const int32_t mj = m_[std::size_t(j)];
      double sx2 = 0.0, sg2 = 0.0;
      int32_t classes = 0;
      for (int32_t s = mj - 1; s <= S_ - mj + 1; ++s) {
        const double Ns = double(N_[std::size_t(s)]);
        if (!(Ns > 0.0)) continue;
        ++classes;
        const double pi = pi_[std::size_t(s)];
        const auto expected = [&](int32_t k) {
          const double e = e_[at(j, s, k)];
          return pi > 0.0 ? e / pi : e;
        };
        if (older) {
          const double O = double(n_[at(j, s, 1)]) / Ns, E = expected(1);
          sx2 += Ns * (O - E) * (O - E) / (E * (1.0 - E));
          double t = 0.0;
          if (O > 0.0 && E > 0.0) t += O * std::log(O / E);
          if (O < 1.0 && E < 1.0) t += (1.0 - O) * std::log((1.0 - O) / (1.0 - E));
          sg2 += 2.0 * Ns * t;
          continue;
        }
        for (int32_t k = 0; k < mj; ++k) {
          const double O = double(n_[at(j, s, k)]) / Ns, E = expected(k);
          // An expected proportion below the smallest normal double has
          // underflowed (PROB_TINY, the probabilities' guard): an empty
          // cell adds its limit, 0, and an observed one makes both
          // statistics infinite, not numbers formed from what is left of E.
          if (!(E >= PROB_TINY)) {
            if (O > 0.0) sx2 = sg2 = HUGE_VAL;
            continue;
          }
          sx2 += Ns * (O - E) * (O - E) / E;
          if (O > 0.0) sg2 += 2.0 * Ns * O * std::log(O / E);
        }
      }
      const std::size_t c = std::size_t(j) * std::size_t(NGRP) + std::size_t(g - 1);
      SX2[c] += sx2;
      SG2[c] += sg2;
      if (c < NCLASS.size()) NCLASS[c] += classes;
    }
  }

 private:
  std::size_t at(int32_t j, int32_t s, int32_t k) const {
    return (std::size_t(j) * std::size_t(S_ + 1) + std::size_t(s)) * std::size_t(M_) + std::size_t(k);
  }
  // t(s) := sum_k P(k) t(s - k), k = max(0, s - prev) .. min(m - 1, s), for
  // s = Cj down to 0, in place (each new value reads only scores not yet
  // replaced).
  static void add_item(double* t, const double* P, int32_t m, int32_t prev, int32_t Cj) {
    for (int32_t s = Cj; s >= 0; --s) {
      const int32_t lo = std::max(0, s - prev), hi = std::min(m - 1, s);
      double v = 0.0;
      for (int32_t k = lo; k <= hi; ++k) v += P[k] * t[s - k];
      t[s] = v;
    }
  }

  int32_t ivb_, M_ = 1, S_ = 0;
  std::vector<int32_t> m_, C_;
  std::vector<double> f_, rest_, pi_, e_;
  std::vector<int64_t> N_, n_;
};

// The distinct covariate rows of the patterns first .. first+count-1 (OWN's
// rows, pscore_output.h) and the share of the group's cases that each holds:
// its patterns' frequencies (IY's last column) over the group's. A pattern
// of no case adds nothing; a group of none gives no rows.
struct CovariateRows {
  std::vector<int32_t> pattern;  // a pattern (0-based) of each distinct row
  std::vector<double> share;
};
CovariateRows covariate_rows(const PatternPriors& own, std::span<const int32_t> IY, int32_t NPAT,
                             int32_t IVB, int32_t first, int32_t count) {
  CovariateRows out;
  const auto freq = [&](int32_t p) {
    return double(std::max(IY[std::size_t(IVB) * std::size_t(NPAT) + std::size_t(p)], 0));
  };
  std::vector<int32_t> order;
  double total = 0.0;
  for (int32_t p = first; p < first + count; ++p) {
    if (freq(p) <= 0.0 || own.covariates(std::size_t(p)).empty()) continue;
    order.push_back(p);
    total += freq(p);
  }
  if (!(total > 0.0)) return out;
  // Rows in lexicographic order, a value that is not a number after every
  // other (and equal to another such).
  const auto less = [&](int32_t a, int32_t b) {
    const auto x = own.covariates(std::size_t(a)), y = own.covariates(std::size_t(b));
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
      const bool nx = std::isnan(x[i]), ny = std::isnan(y[i]);
      if (nx || ny) {
        if (nx != ny) return ny;
        continue;
      }
      if (x[i] != y[i]) return x[i] < y[i];
    }
    return x.size() < y.size();
  };
  std::stable_sort(order.begin(), order.end(), less);
  for (std::size_t i = 0; i < order.size();) {
    std::size_t k = i;
    double f = 0.0;
    while (k < order.size() && !less(order[i], order[k])) f += freq(order[k++]);
    out.pattern.push_back(order[i]);
    out.share.push_back(f / total);
    i = k;
  }
  return out;
}

// QNODE(1 .. NQUAD) as it stood, put back on every way out.
struct NodeGuard {
  std::array<double, 150> saved = QUADGR.QNODE;
  ~NodeGuard() { QUADGR.QNODE = saved; }
};

}  // namespace

void summed_score_fit(std::span<const int32_t> IY, std::span<const double> X, bool older,
                      std::span<double> SX2, std::span<double> SG2,
                      std::span<int32_t> NCLASS, const PatternPriors* OWN) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const bool own = OWN != nullptr && OWN->mean.size() >= std::size_t(NPAT) &&
                   OWN->sd.size() >= std::size_t(NPAT) && !OWN->mean.empty();
  // Where each pattern has its own covariate row, its own item curves.
  const bool covs = !own && OWN != nullptr && OWN->ncov > 0 &&
                    OWN->cov.size() >= std::size_t(NPAT) * OWN->ncov;
  const int32_t IVB = std::clamp(DATDES.IVB, int32_t(0), ItemCategoryTable::ITEMS);
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, int32_t(1), int32_t(GRPCOM.NPATG.size()));
  const int32_t NQ = std::clamp(RUNOPT.NQUAD, int32_t(0), int32_t(QUADGR.QNODE.size()));
  const int32_t D = FACINF.FACTORS;
  const std::size_t cells = std::size_t(NGRP) * std::size_t(IVB);
  if (IY.size() < std::size_t(NPAT) * std::size_t(IVB + 1) || SX2.size() < cells ||
      SG2.size() < cells || IVB < 1 || NQ < 1)
    return;

  // Categories of the tables: the item's own, or two in the older form.
  std::vector<int32_t> cats(static_cast<std::size_t>(IVB));
  for (int32_t j = 1; j <= IVB; ++j)
    cats[std::size_t(j - 1)] =
        older ? 2 : std::clamp(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], 1, MAX_CATEGORIES);
  // The responses a pattern may hold: the item's categories (also in the
  // older form, which scores a response of 1 as correct).
  std::vector<int32_t> valid(static_cast<std::size_t>(IVB));
  for (int32_t j = 1; j <= IVB; ++j)
    valid[std::size_t(j - 1)] =
        std::clamp(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], 1, MAX_CATEGORIES);
  SummedScores tables(IVB, cats);
  const int32_t M = tables.M();
  std::vector<double> P(std::size_t(IVB) * std::size_t(M), 0.0);
  // Category probabilities of item row ROW at node vector G into P.
  const auto probabilities = [&](int32_t row_base, std::span<const int32_t> G,
                                 double* out) {
    for (int32_t j = 1; j <= IVB; ++j) {
      double* Pj = out + std::size_t(j - 1) * std::size_t(M);
      for (int32_t k = 0; k < cats[std::size_t(j - 1)]; ++k) Pj[k] = PFUNC(row_base + j, X, k, G);
    }
  };

  // Category probabilities of the rows of a group (ROW_BASE + j) under the
  // covariate row COV at node vector G (PFUNCSC, the likelihood's curves).
  const auto covariate_probabilities = [&](int32_t row_base, std::span<const double> cov,
                                           std::span<const int32_t> G, double* out) {
    for (int32_t j = 1; j <= IVB; ++j) {
      double* Pj = out + std::size_t(j - 1) * std::size_t(M);
      for (int32_t k = 0; k < cats[std::size_t(j - 1)]; ++k)
        Pj[k] = PFUNCSC(row_base + j, X, k, cov, G);
    }
  };

  if (D == 1 || older) {
    NodeGuard guard;
    const std::array<double, 150>& node = guard.saved;
    const std::size_t nq = static_cast<std::size_t>(NQ);
    std::vector<double> w(nq), dens(nq), z(nq), gz(nq), nodes(node.begin(), node.begin() + NQ);
    std::vector<double> Pg(std::size_t(NQ) * P.size());  // per node, formed once per group
    int32_t first = 0;
    for (int32_t g = 1; g <= NGRP; ++g) {
      const int32_t count = std::clamp(GRPCOM.NPATG[std::size_t(g - 1)], 0, NPAT - first);
      if (MLRCOM.BSP > 0) {
        RCURVE(X, NQ, nodes, dens);
        double mean = 0.0, sd = 1.0;
        RCNORM(NQ, nodes, dens, mean, sd, z, gz);
        for (int32_t q = 0; q < NQ; ++q) {
          QUADGR.QNODE[std::size_t(q)] = node[std::size_t(q)];
          w[std::size_t(q)] = dens[std::size_t(q)] * QUADGR.QWGT[std::size_t(q)] *
                              2.5066282749176025 /
                              std::exp(-node[std::size_t(q)] * node[std::size_t(q)] / 2.0);
        }
      } else {
        double mean = 0.0, sd = 1.0;
        GETMEANSD(X, g, mean, sd);
        for (int32_t q = 0; q < NQ; ++q) {
          QUADGR.QNODE[std::size_t(q)] = sd * node[std::size_t(q)] + mean;
          w[std::size_t(q)] = QUADGR.QWGT[std::size_t(q)];
        }
      }
      for (int32_t q = 1; q <= NQ; ++q) {
        std::array<int32_t, MAX_DIMS> G;
        G.fill(q);  // the older form, which does not test FACTORS, reads node q on every one
        probabilities((g - 1) * IVB, std::span<const int32_t>(G.data(), std::size_t(std::clamp(D, 1, MAX_DIMS))),
                      Pg.data() + std::size_t(q - 1) * P.size());
      }
      tables.clear();
      if (covs && !older) {
        // Each case under its own item curves: the population is the
        // mixture of the group's cases, each distinct covariate row's
        // curves taken once and weighted by its share of the cases.
        const CovariateRows rows = covariate_rows(*OWN, IY, NPAT, IVB, first, count);
        for (std::size_t r = 0; r < rows.pattern.size(); ++r) {
          const std::span<const double> cov = OWN->covariates(std::size_t(rows.pattern[r]));
          for (int32_t q = 1; q <= NQ; ++q) {
            const std::array<int32_t, 1> G{q};
            covariate_probabilities((g - 1) * IVB, cov, G, Pg.data() + std::size_t(q - 1) * P.size());
          }
          for (int32_t q = 0; q < NQ; ++q)
            tables.point(Pg.data() + std::size_t(q) * P.size(), w[std::size_t(q)] * rows.share[r]);
        }
      } else if (own && !older) {
        // Each case on its own prior: the population is the mixture of the
        // cases' normals, each weighing 1/NPAT. The cases of a run with one
        // prior (a level-2 unit's, in data order) share its grid.
        const double share = 1.0 / double(std::max(count, 1));
        for (int32_t p = first; p < first + count;) {
          const double mean = OWN->mean[std::size_t(p)], sd = OWN->sd[std::size_t(p)];
          int32_t same = 1;
          while (p + same < first + count && OWN->mean[std::size_t(p + same)] == mean &&
                 OWN->sd[std::size_t(p + same)] == sd)
            ++same;
          p += same;
          if (!(sd > 0.0 && std::isfinite(sd) && std::isfinite(mean))) continue;
          for (int32_t q = 0; q < NQ; ++q) QUADGR.QNODE[std::size_t(q)] = sd * node[std::size_t(q)] + mean;
          for (int32_t q = 1; q <= NQ; ++q) {
            const std::array<int32_t, 1> G{q};
            probabilities((g - 1) * IVB, G, Pg.data() + std::size_t(q - 1) * P.size());
          }
          for (int32_t q = 0; q < NQ; ++q)
            tables.point(Pg.data() + std::size_t(q) * P.size(),
                         QUADGR.QWGT[std::size_t(q)] * share * same);
        }
      } else {
        for (int32_t q = 0; q < NQ; ++q)
          tables.point(Pg.data() + std::size_t(q) * P.size(), w[std::size_t(q)]);
      }
      tables.observe(IY, std::size_t(NPAT), first, first + count, valid, older);
      tables.statistics(g, NGRP, older, SX2, SG2, NCLASS);
      first += count;
    }
    return;
  }

  // Several dimensions, any number of groups: each group on the grid the
  // likelihood gives it (group_nodes: group 1's nodes with its traits' own
  // SDs, a later group's moved to its mean and SD on every dimension), the
  // points weighted by MNDF(i) prod_d QWGT(i_d) of the one correlation
  // matrix, and the group's patterns against its own expected tables.
  if (fill_corrm(X) != 0) {
    window("Correlation Matrix Not Positive Definite! Thissen's Item Fit Skipped!");
    return;
  }
  int64_t points = 1;
  for (int32_t d = 0; d < D; ++d) {
    points *= NQ;
    if (points > INT32_MAX) return;  // beyond any grid the estimation accepts
  }
  std::vector<int32_t> G(static_cast<std::size_t>(D));
  std::vector<double> w(static_cast<std::size_t>(points));
  for (int32_t l = 1; l <= int32_t(points); ++l) {
    QMULTIITER(l, G);
    double v = MNDF(G);
    for (int32_t d = 0; d < D; ++d) v *= QUADGR.QWGT[std::size_t(G[std::size_t(d)] - 1)];
    w[std::size_t(l - 1)] = v;
  }
  NodeGuard guard;
  const TraitScales scales(X);  // NODE_SCALE as it stood, put back on return
  int32_t first = 0;
  for (int32_t g = 1; g <= NGRP; ++g) {
    const int32_t count = std::clamp(GRPCOM.NPATG[std::size_t(g - 1)], 0, NPAT - first);
    group_nodes(X, g, guard.saved);
    tables.clear();
    if (covs) {
      // Each case under its own item curves, as with one trait.
      const CovariateRows rows = covariate_rows(*OWN, IY, NPAT, IVB, first, count);
      for (std::size_t r = 0; r < rows.pattern.size(); ++r) {
        const std::span<const double> cov = OWN->covariates(std::size_t(rows.pattern[r]));
        for (int32_t l = 1; l <= int32_t(points); ++l) {
          QMULTIITER(l, G);
          covariate_probabilities((g - 1) * IVB, cov, G, P.data());
          tables.point(P.data(), w[std::size_t(l - 1)] * rows.share[r]);
        }
      }
    } else {
      for (int32_t l = 1; l <= int32_t(points); ++l) {
        QMULTIITER(l, G);
        probabilities((g - 1) * IVB, G, P.data());
        tables.point(P.data(), w[std::size_t(l - 1)]);
      }
    }
    tables.observe(IY, std::size_t(NPAT), first, first + count, valid, false);
    tables.statistics(g, NGRP, false, SX2, SG2, NCLASS);
    first += count;
  }
}

int32_t item_free_parameters(int32_t g, int32_t j) {
  const int32_t IVB = std::max(DATDES.IVB, 0);
  const int32_t row = (g - 1) * IVB + j;
  if (g < 1 || j < 1 || j > std::min(IVB, ItemCategoryTable::ITEMS) ||
      row > PatternMatrixRecord::ROWS)
    return 0;
  const int32_t slots =
      std::clamp(2 * RUNOPT.MAXCAT + FACINF.FACTORS + 3, 0, PatternMatrixRecord::SLOTS);
  std::array<int32_t, PatternMatrixRecord::SLOTS> codes{};
  int32_t free = 0;
  for (int32_t s = 1; s <= slots; ++s) {
    const int32_t code = PATTERN_MATRIX.at(row, s);
    if (code < 1 || std::find(codes.begin(), codes.begin() + free, code) != codes.begin() + free)
      continue;
    codes[std::size_t(free++)] = code;
  }
  return free;
}

int32_t summed_score_df(int32_t g, int32_t j, int32_t NCLASS) {
  const int32_t IVB = std::max(DATDES.IVB, 0);
  if (g < 1 || j < 1 || j > std::min(IVB, ItemCategoryTable::ITEMS) ||
      (g - 1) * IVB + j > PatternMatrixRecord::ROWS)
    return 0;
  const int32_t m = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
  return NCLASS * std::max(m - 1, 0) - item_free_parameters(g, j);
}

void ITEMFITTHISSENP(std::span<const double> X, std::span<double> SX2, std::span<double> SG2,
                     std::span<int32_t> NCLASS) {
  std::vector<double> DY;
  const std::vector<int32_t> IY = read_pattern_table(&DY);
  std::fill(SX2.begin(), SX2.end(), 0.0);
  std::fill(SG2.begin(), SG2.end(), 0.0);
  std::fill(NCLASS.begin(), NCLASS.end(), 0);
  const int32_t D = FACINF.FACTORS;
  if (D < 1) {
    window("Dimension Error Detected in Thissen's Item Fit!");
    return;
  }
  const PatternPriors own = pattern_priors(X, DY);
  summed_score_fit(IY, X, false, SX2, SG2, NCLASS, &own);
}

void ITEMFITTHISSEN(std::span<const double> X, std::span<double> SX2, std::span<double> SG2,
                    std::span<int32_t> NCLASS) {
  const std::vector<int32_t> IY = read_pattern_table();
  std::fill(SX2.begin(), SX2.end(), 0.0);
  std::fill(SG2.begin(), SG2.end(), 0.0);
  std::fill(NCLASS.begin(), NCLASS.end(), 0);
  summed_score_fit(IY, X, true, SX2, SG2, NCLASS);
}

}  // namespace pellam
