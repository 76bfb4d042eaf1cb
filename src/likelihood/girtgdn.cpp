// girtgdn.cpp: the gradient entry and the table-driven analytic gradients
// (see girtgdn.h).
#include "likelihood/girtgdn.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "likelihood/girtfcn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "likelihood/pattern_walk.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// G(renumber(code)) += GSUM(r, s) for the used item rows 1..NR and the
// regular slots with a positive code.
void scatter(std::span<double> G, std::span<const double> gsum, int32_t NR, int32_t R) {
  for (int32_t r = 1; r <= NR; ++r) {
    if (PARMAP.IUSE[std::size_t(r - 1)] != 1) continue;
    for (int32_t s = 1; s <= R; ++s) {
      const int32_t m0 = PATTERN_MATRIX.at(r, s);
      if (m0 <= 0 || m0 > Parmap::PARAMS) continue;
      const int32_t m = PARMAP.renumber[std::size_t(m0 - 1)];
      if (m >= 1 && std::size_t(m) <= G.size())
        G[std::size_t(m - 1)] += gsum[std::size_t(s - 1) * std::size_t(NR) + std::size_t(r - 1)];
    }
  }
}

void clear(std::span<double> G) {
  const std::size_t n = std::min(G.size(), std::size_t(std::max(PARVAL.NFRCE, 0)));
  std::fill(G.begin(), G.begin() + std::ptrdiff_t(n), 0.0);
}

}  // namespace

void GIRTGDN1(int32_t, std::span<const double> X, std::span<double> G,
              std::span<const int32_t> IY) {
  const int32_t IVB = DATDES.IVB;
  const int32_t Q = RUNOPT.NQUAD;
  const int32_t NROW = DATDES.NNN;
  const int32_t R = regular_slots();
  size_prbone_for_run();
  tabulate_prbone(X, true);
  GridScratch& S = GRID_SCRATCH;
  S.order.resize(std::size_t(Q));
  for (int32_t q = 1; q <= Q; ++q) S.order[std::size_t(q - 1)] = q;
  S.gsum.assign(std::size_t(IVB) * std::size_t(R), 0.0);
  clear(G);
  const Prbone& P = PRBONE;
  const WalkTable T{P.P1.data(), P.DP1.data(), P.items, P.slots, P.cats, P.nodes};
  walk_gradient(T, std::span<const double>(QUADGR.QWGT.data(), std::size_t(Q)), S.order, IY, NROW,
                IVB, 1, NROW, 0, R, S.gsum, IVB);
  scatter(G, S.gsum, IVB, R);
}

void GIRTGDN_M(int32_t, std::span<const double> X, std::span<double> G, std::span<const int32_t> IY,
               const ProbArray& farray, const ProbArray& garray, std::vector<double>* POST) {
  const int32_t IVB = DATDES.IVB;
  const int32_t NROW = DATDES.NNN;
  const int32_t NR = std::max(GRPCOM.NGRP, 0) * IVB;
  const int32_t R = std::min<int32_t>(regular_slots(), int32_t(garray.slots));
  product_grid(farray.points);
  GridScratch& S = GRID_SCRATCH;
  // CORRM not positive definite: nothing is added (latent_weights.h).
  if (!density_weights(X, S.W)) return;
  S.gsum.assign(std::size_t(NR) * std::size_t(std::max(R, 0)), 0.0);
  const WalkTable T{farray.v.data(), garray.v.data(), farray.rows,
                    garray.slots,    farray.cats,     farray.points};
  if (POST != nullptr) POST->assign(std::size_t(farray.points), 0.0);
  int32_t first = 1;
  for (int32_t g = 1; g <= GRPCOM.NGRP; ++g) {
    const int32_t last = first + GRPCOM.NPATG[std::size_t(g - 1)] - 1;
    walk_gradient(T, S.W, S.order, IY, NROW, IVB, first, last, (g - 1) * IVB, R, S.gsum, NR,
                  nullptr, POST != nullptr ? POST->data() : nullptr);
    first = last + 1;
  }
  scatter(G, S.gsum, NR, R);
}

namespace {

// The forward differences of the population parameters: one likelihood
// routine, its value F0 at X, and the codes done so far.
class Differences {
 public:
  template <class Fn>
  Differences(std::span<double> X, std::span<double> G, Fn likelihood)
      : X_(X), G_(G), eval_(likelihood) {
    seen_.assign(X.size() + 1, 0);
    eval_(F0_);
  }
  // F0 already known (the likelihood at X).
  template <class Fn>
  Differences(std::span<double> X, std::span<double> G, Fn likelihood, double F0)
      : X_(X), G_(G), eval_(likelihood), F0_(F0) {
    seen_.assign(X.size() + 1, 0);
  }
  // G(m) = (F1 - F0) / FDSTEP (ADD: added to G(m)) for code m > 0, each
  // code once; REBUILD runs before F1 at the perturbed X.
  template <class Rebuild>
  void code(int32_t m, bool add, Rebuild rebuild) {
    if (m <= 0 || std::size_t(m) > X_.size() || std::size_t(m) > G_.size()) return;
    if (seen_[std::size_t(m)]) return;
    seen_[std::size_t(m)] = 1;
    double& x = X_[std::size_t(m - 1)];
    x += FDSTEP;
    rebuild();
    double F1 = 0.0;
    eval_(F1);
    const double q = (F1 - F0_) / FDSTEP;
    G_[std::size_t(m - 1)] = add ? G_[std::size_t(m - 1)] + q : q;
    x -= FDSTEP;
  }
  void code(int32_t m) {
    code(m, false, [] {});
  }
  // The codes whose entries came from elsewhere (correlation_gradient):
  // not differenced.
  void skip(const CorrelationCodes& C) {
    for (int32_t c = 0; c < C.n; ++c) {
      const int32_t m = C.code[std::size_t(c)];
      if (m > 0 && std::size_t(m) < seen_.size()) seen_[std::size_t(m)] = 1;
    }
  }

 private:
  std::span<double> X_;
  std::span<double> G_;
  std::function<void(double&)> eval_;
  std::vector<char> seen_;
  double F0_ = 0.0;
};

// The population parameters of the rows that difference them without
// covariates or levels (BSP != 0; several groups; correlated dimensions),
// after the analytic part.
void population_differences(Differences& d, std::span<double> X, std::span<const int32_t> IY,
                            ProbArray& farray, bool tables) {
  const int32_t NFRCE = PARVAL.NFRCE;
  if (MLRCOM.BSP != 0) {
    for (int32_t k = 1; k <= std::clamp(MLRCOM.KNOTS, int32_t(0), int32_t(50)); ++k)
      d.code(MLRCOM.IKNOTS[std::size_t(k - 1)]);
  } else if (GRPCOM.NGRP != 1) {
    // A group's mean and SD rescale the nodes at which farray is tabulated.
    const auto rebuild = [&] {
      if (tables) MAKEFARRAY(NFRCE, X, IY, farray);
    };
    for (int32_t g = 2; g <= std::min(GRPCOM.NGRP, int32_t(300)); ++g) {
      d.code(GRPCOM.MEANCD[std::size_t(g - 1)], true, rebuild);
      d.code(GRPCOM.SDCD[std::size_t(g - 1)], true, rebuild);
    }
  } else {
    // The latent covariance matrix: the variances on its diagonal, then the
    // covariances. A variance of correlated traits also scales its trait's
    // nodes (TraitScales), at which farray is tabulated: its difference
    // rebuilds farray, which is then built at X again.
    const bool scaled = tables && trait_variances_scale();
    const auto rebuild = [&] {
      if (scaled) MAKEFARRAY(NFRCE, X, IY, farray);
    };
    bool moved = false;
    for (int32_t i = 1; i <= std::min(FACINF.FACTORS, int32_t(13)); ++i) {
      const int32_t m = PATTERN_MATRIX.RPATMX[std::size_t(i * (i + 1) / 2 - 1)];
      moved = moved || (m > 0 && std::size_t(m) <= X.size());
      d.code(m, false, rebuild);
    }
    if (scaled && moved) rebuild();
    for (int32_t i = 2; i <= std::min(FACINF.FACTORS, int32_t(13)); ++i)
      for (int32_t j = 1; j < i; ++j)
        d.code(PATTERN_MATRIX.RPATMX[std::size_t((i - 1) * i / 2 + j - 1)]);
  }
}

}  // namespace

void GIRTGDNALL(int32_t N, std::span<double> X, std::span<double> G, std::span<const int32_t> IY,
                std::span<const double> COV, ProbArray& farray, const ProbArray& garray) {
  clear(G);
  const int32_t NFRCE = PARVAL.NFRCE;
  const bool one = GRPCOM.NGRP == 1;
  const bool tables = NCOVT == 0;
  // The likelihood and the analytic gradient of the rows that difference
  // correlations, group scales or spline coefficients.
  const auto likelihood = [&](double& F) {
    if (tables)
      GIRTFCN_M(NFRCE, X, F, IY, farray);
    else
      GIRTFCN(NFRCE, X, F, IY, COV);
  };
  const auto analytic = [&] {
    if (tables)
      GIRTGDN_M(N, X, G, IY, farray, garray);
    else
      GIRTGDN(N, X, G, IY, COV);
  };

  if (MLRCOM.BSP != 0) {
    if (!one || MLRCOM.MLFLAG != 0) return;
    Differences d(X, G, likelihood);
    analytic();
    population_differences(d, X, IY, farray, tables);
    return;
  }
  if (!one) {
    if (FACINF.VARFORM != 0) return;
    Differences d(X, G, likelihood);
    analytic();
    population_differences(d, X, IY, farray, tables);
    return;
  }
  if (MLRCOM.MLFLAG == 1) {
    GIRTGDN_ML(N, X, G, IY, COV);
    Differences d(X, G, [&](double& F) { GIRTFCN_ML(NFRCE, X, F, IY, COV); });
    const int32_t NB = std::clamp(MLRCOM.MLSIZE1, int32_t(0), int32_t(13));
    const int32_t NGT = std::clamp(MLRCOM.MLSIZE2, int32_t(0), PatternMatrixRecord::SLOTS);
    d.code(D1CODE);
    for (int32_t k = 1; k <= NB; ++k)
      for (int32_t t = 1; t <= NGT; ++t) d.code(PATTERN_MATRIX.at(500 + k, t));
    for (int32_t k = 1; k <= NB; ++k)
      d.code(PATTERN_MATRIX.RPATMX[std::size_t(k * (k + 1) / 2 - 1)]);
    return;
  }
  if (FACINF.VARFORM == 0) {
    if (!tables)
      GIRTGDN(N, X, G, IY, COV);
    else if (FACINF.FACTORS == 1)
      GIRTGDN1(N, X, G, IY);
    else
      GIRTGDN_M(N, X, G, IY, farray, garray);
    return;
  }
  if (FACINF.FACTORS > 1) {
    Differences d(X, G, likelihood);
    // A correlation matrix that is not positive definite at X has no
    // likelihood to difference: the gradient stays cleared.
    if (CORCOM.IER != 0) return;
    // The correlations from the walk's posterior counts where they can.
    const CorrelationCodes codes =
        tables ? analytic_correlation_codes(G.size()) : CorrelationCodes{};
    if (codes.n > 0) {
      GridScratch& S = GRID_SCRATCH;
      GIRTGDN_M(N, X, G, IY, farray, garray, &S.post);
      correlation_gradient(X, std::span<const double>(S.W).first(S.post.size()), S.post, codes, G);
      d.skip(codes);
    } else {
      analytic();
    }
    population_differences(d, X, IY, farray, tables);
    return;
  }
  // One dimension with a VARIANCES section: a variance of its own scales
  // the nodes at which farray is tabulated (latent_variance_scales), so its
  // entry is a forward difference with farray rebuilt, which is then built
  // at X again.
  analytic();
  const int32_t V = PATTERN_MATRIX.RPATMX[0];
  if (V < 1 || !latent_variance_scales()) return;
  if (!tables) {
    Differences d(X, G, likelihood);
    d.code(V);
    return;
  }
  const auto rebuild = [&] { MAKEFARRAY(NFRCE, X, IY, farray); };
  Differences d(X, G, likelihood);
  d.code(V, false, rebuild);
  rebuild();
}

void GIRTFCNGDNALL(int32_t N, std::span<double> X, double& F, std::span<double> G,
                   std::span<const int32_t> IY, std::span<const double> COV, ProbArray& farray,
                   const ProbArray& garray) {
  const bool one = GRPCOM.NGRP == 1;
  const bool curve = MLRCOM.BSP != 0;
  const bool correlated = FACINF.VARFORM != 0;
  const bool walked_once =
      NCOVT == 0 && MLRCOM.MLFLAG == 0 &&
      (curve ? one : one ? !correlated || FACINF.FACTORS > 1 : !correlated);
  const auto in_turn = [&] {
    GIRTFCNALL(N, X, F, IY, COV, farray);
    if (correlated && CORCOM.IER != 0) return;
    GIRTGDNALL(N, X, G, IY, COV, farray, garray);
  };
  if (NCOVT != 0 && one && !curve && !correlated && MLRCOM.MLFLAG == 0) {
    // GIRTFCN and GIRTGDN: the covariate walk gives both.
    GIRTGDN(N, X, G, IY, COV, &F);
    return;
  }
  if (!walked_once) {
    in_turn();
    return;
  }
  const int32_t IVB = DATDES.IVB;
  const int32_t NROW = DATDES.NNN;
  GridScratch& S = GRID_SCRATCH;
  if (!curve && one && !correlated && FACINF.FACTORS == 1) {
    // GIRTFCN1 and GIRTGDN1.
    const int32_t Q = RUNOPT.NQUAD;
    const int32_t R = regular_slots();
    size_prbone_for_run();
    tabulate_prbone(X, true);
    S.order.resize(std::size_t(Q));
    for (int32_t q = 1; q <= Q; ++q) S.order[std::size_t(q - 1)] = q;
    S.gsum.assign(std::size_t(IVB) * std::size_t(R), 0.0);
    const Prbone& P = PRBONE;
    const WalkTable T{P.P1.data(), P.DP1.data(), P.items, P.slots, P.cats, P.nodes};
    F = 0.0;
    walk_gradient(T, std::span<const double>(QUADGR.QWGT.data(), std::size_t(Q)), S.order, IY,
                  NROW, IVB, 1, NROW, 0, R, S.gsum, IVB, &F);
    if (CTLCOM.print_level > 1)
      rt::write(UNIT_LISTING, "(/,'<GIRTFCN1> log likelihood=',F15.5)", {F});
    clear(G);
    scatter(G, S.gsum, IVB, R);
    return;
  }
  // GIRTFCN_M and GIRTGDN_M; a density without value at X is left to the
  // two in turn.
  product_grid(farray.points);
  if (!density_weights(X, S.W)) {
    in_turn();
    return;
  }
  const int32_t NR = std::max(GRPCOM.NGRP, 0) * IVB;
  const int32_t R = std::min<int32_t>(regular_slots(), int32_t(garray.slots));
  S.gsum.assign(std::size_t(NR) * std::size_t(std::max(R, 0)), 0.0);
  const WalkTable T{farray.v.data(), garray.v.data(), farray.rows,
                    garray.slots,    farray.cats,     farray.points};
  // The correlations' entries from the walk's posterior counts where they
  // can (one group: correlated_traits).
  const CorrelationCodes codes =
      correlated && one && !curve ? analytic_correlation_codes(G.size()) : CorrelationCodes{};
  if (codes.n > 0) S.post.assign(std::size_t(farray.points), 0.0);
  F = 0.0;
  int32_t first = 1;
  for (int32_t g = 1; g <= GRPCOM.NGRP; ++g) {
    const int32_t last = first + GRPCOM.NPATG[std::size_t(g - 1)] - 1;
    walk_gradient(T, S.W, S.order, IY, NROW, IVB, first, last, (g - 1) * IVB, R, S.gsum, NR, &F,
                  codes.n > 0 ? S.post.data() : nullptr);
    first = last + 1;
  }
  const bool differenced = curve || !one || correlated;
  // The likelihood's line, and that of F0 where the population parameters
  // are differenced.
  for (int32_t i = differenced ? 2 : 1; i >= 1; --i)
    if (CTLCOM.print_level > 1) rt::write(UNIT_LISTING, "(/,' 1 log likelihood=',F15.5)", {F});
  clear(G);
  scatter(G, S.gsum, NR, R);
  if (!differenced) return;
  const int32_t NFRCE = PARVAL.NFRCE;
  Differences d(
      X, G, [&](double& F1) { GIRTFCN_M(NFRCE, X, F1, IY, farray); }, F);
  if (codes.n > 0) {
    correlation_gradient(X, std::span<const double>(S.W).first(S.post.size()), S.post, codes, G);
    d.skip(codes);
  }
  population_differences(d, X, IY, farray, true);
}

}  // namespace pellam
