// girtgdn.cpp: the gradient entry and the table-driven analytic gradients
// (see girtgdn.h).
#include "likelihood/girtgdn.h"

#include <algorithm>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "likelihood/girtfcn.h"
#include "likelihood/makefarray.h"
#include "likelihood/latent_weights.h"
#include "likelihood/pattern_walk.h"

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

void GIRTGDN_M(int32_t, std::span<const double> X, std::span<double> G,
               std::span<const int32_t> IY, const ProbArray& farray, const ProbArray& garray) {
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
  int32_t first = 1;
  for (int32_t g = 1; g <= GRPCOM.NGRP; ++g) {
    const int32_t last = first + GRPCOM.NPATG[std::size_t(g - 1)] - 1;
    walk_gradient(T, S.W, S.order, IY, NROW, IVB, first, last, (g - 1) * IVB, R, S.gsum, NR);
    first = last + 1;
  }
  scatter(G, S.gsum, NR, R);
}

void GIRTGDNALL(int32_t N, std::span<double> X, std::span<double> G, std::span<const int32_t> IY,
                std::span<const double> COV, ProbArray& farray, const ProbArray& garray) {
  clear(G);
  const bool one = GRPCOM.NGRP == 1;
  if (MLRCOM.BSP != 0) {
    if (one) variant_not_available("GIRTGDNALL WITH A RAMSAY-CURVE DENSITY");
    return;
  }
  if (one) {
    if (MLRCOM.MLFLAG == 1) GIRTGDN_ML(N, X, G, IY, COV);
    if (FACINF.VARFORM != 0) variant_not_available("GIRTGDNALL WITH CORRELATED DIMENSIONS");
    if (NCOVT != 0) GIRTGDN(N, X, G, IY, COV);
    if (FACINF.FACTORS == 1)
      GIRTGDN1(N, X, G, IY);
    else
      GIRTGDN_M(N, X, G, IY, farray, garray);
    return;
  }
  if (FACINF.VARFORM != 0) return;
  if (NCOVT != 0) GIRTGDN(N, X, G, IY, COV);
  const int32_t NFRCE = PARVAL.NFRCE;
  double F0 = 0.0;
  GIRTFCN_M(NFRCE, X, F0, IY, farray);
  GIRTGDN_M(N, X, G, IY, farray, garray);
  for (int32_t g = 2; g <= GRPCOM.NGRP; ++g) {
    for (const int32_t m : {GRPCOM.MEANCD[std::size_t(g - 1)], GRPCOM.SDCD[std::size_t(g - 1)]}) {
      if (m <= 0 || std::size_t(m) > X.size() || std::size_t(m) > G.size()) continue;
      X[std::size_t(m - 1)] += FDSTEP;
      MAKEFARRAY(NFRCE, X, IY, farray);
      double F1 = 0.0;
      GIRTFCN_M(NFRCE, X, F1, IY, farray);
      G[std::size_t(m - 1)] += (F1 - F0) / FDSTEP;
      X[std::size_t(m - 1)] -= FDSTEP;
    }
  }
}

void GIRTGDN(int32_t, std::span<const double>, std::span<double>, std::span<const int32_t>,
             std::span<const double>) {
  variant_not_available("GIRTGDN (COVARIATES)");
}
void GIRTGDN_ML(int32_t, std::span<const double>, std::span<double>, std::span<const int32_t>,
                std::span<const double>) {
  variant_not_available("GIRTGDN_ML (MULTILEVEL)");
}

}  // namespace pellam
