// em_population.cpp: the latent-density parts of the EM cycle over the
// product grid (see em_population.h).
#include "estimation/em_population.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "estimation/em_m.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "optim/setulb.h"
#include "optim/taskword.h"

namespace pellam {

namespace {

constexpr int32_t CORRECTIONS = 5;
constexpr double STEP = double(1.0e-6f);        // M-step differences
constexpr double CHECK_STEP = double(1.0e-3f);  // gradient check differences

bool ramsay_model() { return FACINF.FACTORS == 1 && MLRCOM.BSP > 0; }
bool correlated_model() { return FACINF.FACTORS > 1 && FACINF.VARFORM != 0; }

int32_t rpat(int32_t a, int32_t j) {
  return PATTERN_MATRIX.RPATMX[std::size_t(a * (a - 1) / 2 + j - 1)];
}

// An unbounded L-BFGS-B problem of N variables: OBJECTIVE(x, f, g) at every
// request, until the solver stops; x holds its final point. The solver sees
// f measured from its value at the start: its relative-reduction test
// (FACTR times the machine precision times |f|) would otherwise compare each
// decrease with the level of the whole marginal -log L, which no parameter
// moves, and end the M-step after the first few steps while its gain is
// still far above the precision of f.
template <class Objective>
void minimise(std::vector<double>& x, Objective objective) {
  const int32_t n = int32_t(x.size());
  if (n < 1) return;
  std::vector<double> l(x.size(), 0.0), u(x.size(), 0.0), g(x.size(), 0.0);
  std::vector<int32_t> nbd(x.size(), 0), iwa(3 * x.size(), 0);
  std::vector<double> wa(std::size_t(setulb_work_size(n, CORRECTIONS)), 0.0);
  std::string task, csave;
  bool lsave[4] = {};
  int32_t isave[44] = {};
  double dsave[29] = {};
  double f = 0.0, offset = 0.0;
  bool first = true;
  set_word(task, "START");
  for (;;) {
    SETULB(n, CORRECTIONS, x, l, u, nbd, f, g, 1.0e7, 1.0e-5, wa, iwa, task, -1, csave, lsave,
           isave, dsave);
    if (word_starts(task, "FG")) {
      objective(x, f, g);
      if (first && std::isfinite(f)) offset = f;
      first = false;
      f -= offset;
      continue;
    }
    if (word_starts(task, "NEW_X")) continue;
    break;
  }
}

double fcnc(std::span<const double> X, std::span<const int32_t> IY) {
  double F = 0.0;
  GIRTFCNC(PARVAL.NFRCE, X, F, IY);
  return F;
}

double fcnrc(std::span<const double> X, std::span<const int32_t> IY) {
  double F = 0.0;
  GIRTFCNRC(PARVAL.NFRCE, X, F, IY);
  return F;
}

}  // namespace

bool em_cycle_weights(std::span<const double> X, std::span<const double> base,
                      std::span<double> W) {
  std::copy(base.begin(), base.end(), W.begin());
  return density_weights(X, W);
}

int32_t em_correlation_factor(std::span<const double> X, std::vector<double>& l,
                              std::vector<int32_t>& FMAP) {
  const int32_t D = std::max(FACINF.FACTORS, 1);
  FMAP.assign(std::size_t(D) * std::size_t(D), 0);
  l.clear();
  std::vector<double> diag(std::size_t(D), 1.0);
  std::vector<int32_t> row;  // row a of each entry
  const auto fmap = [&](int32_t a, int32_t j) -> int32_t& {
    return FMAP[std::size_t(j - 1) * std::size_t(D) + std::size_t(a - 1)];
  };
  for (int32_t a = 2; a <= D; ++a) {
    double da = 1.0;
    for (int32_t j = 1; j < a; ++j) {
      const int32_t K = rpat(a, j);
      if (K < 1) continue;
      double v = std::size_t(K) <= X.size() ? X[std::size_t(K - 1)] : 0.0;
      if (j > 1) {
        for (int32_t w = 1; w < j; ++w) {
          const int32_t p = fmap(a, w), q = fmap(j, w);
          if (p > 0 && q > 0) v -= l[std::size_t(p - 1)] * l[std::size_t(q - 1)];
        }
        v /= diag[std::size_t(j - 1)];
      }
      l.push_back(v);
      row.push_back(a);
      fmap(a, j) = int32_t(l.size());
      da -= v * v;
    }
    diag[std::size_t(a - 1)] = std::sqrt(da);
  }
  for (std::size_t n = 0; n < l.size(); ++n) l[n] /= diag[std::size_t(row[n] - 1)];
  return int32_t(l.size());
}

void em_correlation_mstep(std::span<double> X, std::span<const int32_t> IY) {
  std::vector<double> l;
  std::vector<int32_t> FMAP;
  if (em_correlation_factor(X, l, FMAP) < 1) return;
  minimise(l, [&](std::vector<double>& x, double& f, std::vector<double>& g) {
    EMCORRXTOXD(x, X, FMAP);
    f = fcnc(X, IY);
    for (std::size_t n = 0; n < x.size(); ++n) {
      x[n] += STEP;
      EMCORRXTOXD(x, X, FMAP);
      g[n] = (fcnc(X, IY) - f) / STEP;
      x[n] -= STEP;
      EMCORRXTOXD(x, X, FMAP);
    }
  });
  EMCORRXTOXD(l, X, FMAP);
}

void em_spline_mstep(std::span<double> X, std::span<const int32_t> IY) {
  const int32_t K = std::clamp(MLRCOM.KNOTS, 0, int32_t(MLRCOM.IKNOTS.size()));
  const auto at = [&](int32_t k) -> double& {
    return X[std::size_t(MLRCOM.IKNOTS[std::size_t(k)] - 1)];
  };
  for (int32_t k = 0; k < K; ++k) {
    const int32_t c = MLRCOM.IKNOTS[std::size_t(k)];
    if (c < 1 || std::size_t(c) > X.size()) return;  // the model check numbers them all free
  }
  std::vector<double> b(static_cast<std::size_t>(K));
  for (int32_t k = 0; k < K; ++k) b[std::size_t(k)] = at(k);
  minimise(b, [&](std::vector<double>& x, double& f, std::vector<double>& g) {
    for (int32_t k = 0; k < K; ++k) at(k) = x[std::size_t(k)];
    f = fcnrc(X, IY);
    for (int32_t k = 0; k < K; ++k) {
      at(k) += STEP;
      g[std::size_t(k)] = (fcnrc(X, IY) - f) / STEP;
      at(k) -= STEP;
    }
  });
  for (int32_t k = 0; k < K; ++k) at(k) = b[std::size_t(k)];
}

double em_check_likelihood(std::span<const double> X, std::span<const int32_t> IY,
                           ProbArray& farray) {
  if (ramsay_model()) return fcnrc(X, IY);
  if (correlated_model()) return fcnc(X, IY);
  MAKEFARRAY(PARVAL.NFRCE, X, IY, farray);
  double F = 0.0;
  GIRTFCN_M(PARVAL.NFRCE, X, F, IY, farray);
  return F;
}

void em_check_gradient(std::span<double> X, std::span<const int32_t> IY, std::span<double> G,
                       ProbArray& farray, ProbArray& garray) {
  const int32_t NPAR = PARVAL.NFRCE;
  if (ramsay_model()) {
    GIRTGDNRC(NPAR, X, G, IY);
    return;
  }
  if (correlated_model()) {
    GIRTGDNC(NPAR, X, G, IY);
    std::vector<double> l;
    std::vector<int32_t> FMAP;
    if (em_correlation_factor(X, l, FMAP) < 1) return;
    const double F0 = fcnc(X, IY);
    const int32_t D = FACINF.FACTORS;
    for (int32_t a = 2; a <= D; ++a)
      for (int32_t j = 1; j < a; ++j) {
        const int32_t n = FMAP[std::size_t(j - 1) * std::size_t(D) + std::size_t(a - 1)];
        const int32_t K = rpat(a, j);
        if (n < 1 || K < 1 || std::size_t(K) > G.size()) continue;
        l[std::size_t(n - 1)] += CHECK_STEP;
        EMCORRXTOXD(l, X, FMAP);
        G[std::size_t(K - 1)] = (fcnc(X, IY) - F0) / CHECK_STEP;
        l[std::size_t(n - 1)] -= CHECK_STEP;
        EMCORRXTOXD(l, X, FMAP);
      }
    return;
  }
  MAKEFARRAY(NPAR, X, IY, farray);
  MAKEGARRAY(NPAR, X, IY, garray);
  std::fill(G.begin(), G.end(), 0.0);
  GIRTGDN_M(NPAR, X, G, IY, farray, garray);
}

}  // namespace pellam
