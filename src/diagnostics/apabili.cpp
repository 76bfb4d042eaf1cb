// apabili.cpp: EAP person scores (see apabili.h).
#include "diagnostics/apabili.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "diagnostics/msfit.h"
#include "diagnostics/pscore_output.h"
#include "likelihood/girtfcn.h"
#include "likelihood/latent_weights.h"
#include "model/item_terms.h"
#include "model/pfuncsc.h"
#include "model/pscores.h"
#include "model/rcurve.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The prior weight of every grid point (NQUAD^D, last trait fastest): the
// latent density of the likelihood, so the product weights times the
// correlated normal's factor where the traits are correlated (the point
// order is QMULTIITER's). Empty when their correlation matrix at X is not
// positive definite: the traits then have no density.
std::vector<double> grid_weights(std::span<const double> X, int32_t Q, int32_t D, std::size_t NG) {
  std::vector<double> W(NG, 1.0);
  std::vector<int32_t> digit(std::size_t(D), 0);
  for (std::size_t K = 0; K < NG; ++K) {
    double w = 1.0;
    for (int32_t k = 0; k < D; ++k) w *= QUADGR.QWGT[std::size_t(digit[std::size_t(k)])];
    W[K] = w;
    for (int32_t k = D - 1; k >= 0; --k) {
      if (++digit[std::size_t(k)] < Q) break;
      digit[std::size_t(k)] = 0;
    }
  }
  if (correlated_traits()) {
    if (fill_corrm(X) != 0) return {};
    correlated_weights(W);
  }
  if (MLRCOM.BSP >= 1 && D == 1) {
    std::vector<double> nodes(QUADGR.QNODE.begin(), QUADGR.QNODE.begin() + Q);
    std::vector<double> dens(std::size_t(Q), 0.0), z(std::size_t(Q), 0.0), gz(std::size_t(Q), 0.0);
    RCURVE(X, Q, nodes, dens);  // tells on the window when BSP is not 2 or 3
    if (MLRCOM.BSP == 2 || MLRCOM.BSP == 3) {
      double mean = 0.0, sd = 1.0;
      RCNORM(Q, nodes, dens, mean, sd, z, gz);
      for (int32_t i = 0; i < Q; ++i) {
        const double x = nodes[std::size_t(i)];
        W[std::size_t(i)] = dens[std::size_t(i)] * QUADGR.QWGT[std::size_t(i)] *
                            2.5066282749176025 / std::exp(-x * x / 2.0);
      }
    }
  }
  return W;
}

}  // namespace

void no_density_scores(std::span<const int32_t> IY, std::span<double> TH, std::span<double> SE) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const std::size_t n = std::size_t(NPAT), d = std::size_t(std::clamp(FACINF.FACTORS, 1, MAX_DIMS));
  rt::write(UNIT_LISTING,
            "(/' *** NOTE *** THE CORRELATION MATRIX OF THE TRAITS IS NOT POSITIVE DEFINITE: ',"
            "'THE TRAITS HAVE NO DENSITY, AND NO PATTERN GETS A SCORE')");
  const double none = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t q = 0; q < n; ++q) {
    for (std::size_t k = 0; k < d; ++k) {
      if (k * n + q < TH.size()) TH[k * n + q] = none;
      if (k * n + q < SE.size()) SE[k * n + q] = none;
    }
    const std::size_t f = std::size_t(IVB) * n + q;
    if (d * n + q < TH.size() && f < IY.size())
      TH[d * n + q] = NTOTAL > 0 ? double(IY[f]) / NTOTAL : 0.0;
  }
}

PatternPriors pattern_priors(std::span<const double> X, std::span<const double> COV) {
  PatternPriors own;
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  if (MLRCOM.MLFLAG == 0 && NCOVT > 0) {
    // Each pattern's covariate row, behind its continuous values.
    own.cov = pattern_covariate_rows(COV, NPAT);
    if (!own.cov.empty()) own.ncov = std::size_t(NCOVT);
    return own;
  }
  if (MLRCOM.MLFLAG != 1) return own;
  own.mean.assign(std::size_t(NPAT), 0.0);
  own.sd.assign(std::size_t(NPAT), std::numeric_limits<double>::quiet_NaN());
  // The covariates stand behind the continuous values of each record.
  const std::size_t skip = std::size_t(std::max(TECOPT.NCONT, 0)) * std::size_t(NPAT);
  const std::span<const double> cov = COV.size() >= skip ? COV.subspan(skip) : COV.subspan(0, 0);
  if (!multilevel_trait_moments(X, cov, NPAT, own.mean, own.sd)) return {};
  return own;
}

void eap_scores(std::span<const int32_t> IY, std::span<const double> X, std::span<double> TH,
                std::span<double> SE, const PatternPriors* OWN) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  const int32_t Q = std::clamp(RUNOPT.NQUAD, 1, int32_t(QUADGR.QNODE.size()));
  const int32_t M = std::clamp(RUNOPT.MAXCAT, 1, MAX_CATEGORIES);
  const std::size_t n = std::size_t(NPAT), d = std::size_t(D);
  if (IY.size() < n * std::size_t(IVB + 1) || TH.size() < n * (d + 1) || SE.size() < n * d) return;
  std::size_t NG = 1;
  for (int32_t k = 0; k < D; ++k) NG *= std::size_t(Q);
  const std::vector<double> W = grid_weights(X, Q, D, NG);
  if (W.empty()) {
    no_density_scores(IY, TH, SE);
    return;
  }

  // Per group: the trait values of every point and the probability of every
  // item, category and point.
  std::vector<double> theta(NG * d), prob(std::size_t(IVB) * std::size_t(M) * NG, 1.0);
  std::vector<double> LK(NG, 0.0), P(std::size_t(M), 0.0);
  std::vector<int32_t> digit(d, 0);
  ItemTerms it;
  const std::vector<int32_t> group = pattern_groups(NPAT);
  const bool own = OWN != nullptr && OWN->mean.size() >= n && OWN->sd.size() >= n;
  int32_t g = 0;
  for (int32_t p = 1; p <= NPAT; ++p) {
    const std::size_t q = std::size_t(p - 1);
    const int32_t grp = group[q];
    if (grp < 1) continue;
    if (own && !(OWN->sd[q] > 0.0 && std::isfinite(OWN->sd[q]) && std::isfinite(OWN->mean[q]))) {
      for (std::size_t k = 0; k < d; ++k)
        TH[k * n + q] = SE[k * n + q] = std::numeric_limits<double>::quiet_NaN();
      TH[d * n + q] = NTOTAL > 0 ? double(IY[std::size_t(IVB) * n + q]) / NTOTAL : 0.0;
      continue;
    }
    // The grid of the group, or of the pattern where each has its own prior
    // or its own covariate terms.
    const std::span<const double> cov =
        OWN != nullptr ? OWN->covariates(q) : std::span<const double>{};
    if (grp != g || own || !cov.empty()) {
      g = grp;
      double mu = 0.0, sigma = 1.0;
      GETMEANSD(X, g, mu, sigma);
      if (own) {
        mu = OWN->mean[q];
        sigma = OWN->sd[q];
      }
      // Each trait's own SD as the grid reads it (TraitScales).
      const TraitScales scales(X, g);
      std::fill(digit.begin(), digit.end(), 0);
      for (std::size_t K = 0; K < NG; ++K) {
        for (std::size_t k = 0; k < d; ++k)
          theta[K * d + k] = QUADGR.QNODE[std::size_t(digit[k])] * (sigma * NODE_SCALE[k]) + mu;
        for (int32_t k = D - 1; k >= 0; --k) {
          if (++digit[std::size_t(k)] < Q) break;
          digit[std::size_t(k)] = 0;
        }
      }
      for (int32_t j = 1; j <= IVB; ++j) {
        const int32_t r = (g - 1) * IVB + j;
        if (r > PatternMatrixRecord::ROWS) continue;
        resolve_item(r, X, it);
        // The pattern's covariate terms; the rating scale family's traits
        // take the factor 1 + SC.
        double scale = 1.0, SC = 0.0;
        int32_t level = 0;
        if (!cov.empty() && it.family != 0)
          scale = covariate_terms(j, covariate_slopes(r), X, cov, it, SC, level);
        const int32_t K = std::clamp(it.K, 1, M);
        for (std::size_t pt = 0; pt < NG; ++pt) {
          double at[MAX_DIMS];
          for (std::size_t k = 0; k < d; ++k) at[k] = scale * theta[pt * d + k];
          item_probs(it, at, std::span<double>(P.data(), std::size_t(K)));
          // A category the item does not have is as improbable as PFUNCAB
          // makes it.
          for (int32_t c = 0; c < M; ++c)
            prob[(std::size_t(j - 1) * std::size_t(M) + std::size_t(c)) * NG + pt] =
                c < K ? P[std::size_t(c)] : PROB_TINY;
        }
      }
    }
    // First pass: the point likelihoods, kept for the second; where every
    // one of them underflows, again from their logarithms, each divided by
    // the largest (the ratios, and so the moments, are unchanged).
    const auto factor = [&](int32_t j, std::size_t K) {
      const int32_t u = IY[std::size_t(j - 1) * n + q];
      if (u < 0 || u >= M) return PROB_TINY;
      return prob_guard(prob[(std::size_t(j - 1) * std::size_t(M) + std::size_t(u)) * NG + K]);
    };
    for (std::size_t K = 0; K < NG; ++K) LK[K] = W[K];
    for (int32_t j = 1; j <= IVB; ++j) {
      if (IY[std::size_t(j - 1) * n + q] >= 998) continue;
      for (std::size_t K = 0; K < NG; ++K) LK[K] *= factor(j, K);
    }
    double L = 0.0;
    for (std::size_t K = 0; K < NG; ++K) L += LK[K];
    if (L < DBL_MIN) {
      double top = -HUGE_VAL;
      for (std::size_t K = 0; K < NG; ++K) {
        double lk = std::log(W[K]);
        for (int32_t j = 1; j <= IVB; ++j)
          if (IY[std::size_t(j - 1) * n + q] < 998) lk += std::log(factor(j, K));
        LK[K] = lk;
        top = std::max(top, lk);
      }
      L = 0.0;
      for (std::size_t K = 0; K < NG; ++K) {
        LK[K] = std::isfinite(top) ? std::exp(LK[K] - top) : 0.0;
        L += LK[K];
      }
    }
    for (std::size_t k = 0; k < d; ++k) {
      double s = 0.0;
      for (std::size_t K = 0; K < NG; ++K) s += theta[K * d + k] * LK[K];
      const double mean = s / L;
      double v = 0.0;
      for (std::size_t K = 0; K < NG; ++K) {
        const double dev = theta[K * d + k] - mean;
        v += dev * dev * LK[K];
      }
      TH[k * n + q] = mean;
      SE[k * n + q] = std::sqrt(v / L);
    }
    const double freq = double(IY[std::size_t(IVB) * n + q]);
    TH[d * n + q] = NTOTAL > 0 ? freq / NTOTAL : 0.0;
  }
}

void APABILI(std::span<double> X, std::span<double> TH, std::span<double> SE,
             std::span<const int32_t> IC, std::span<const int32_t> INDX, std::span<char> LABELS,
             int32_t MODE) {
  std::vector<double> DY;
  const std::vector<int32_t> IY = read_pattern_table(&DY);
  take_given_parameters(X, INDX, LABELS);
  const PatternPriors own = pattern_priors(X, DY);
  eap_scores(IY, X, TH, SE, &own);
  if (MODE == 1) return;

  const std::size_t cases = std::size_t(std::max(NTOTAL, 0));
  const std::size_t items = std::size_t(std::max(DATDES.IVB, 0));
  std::vector<double> pin(cases), pout(cases), iin(items), iout(items), qout(items), qin(items);
  MSFIT(TH, pin, pout, iin, iout, IC, X, qout, qin, IY, &own);
  CaseFit fit{pin, pout, [&] { msfit_block(iin, iout, qout, qin, INDX, LABELS); }};
  score_output("EAP", 1, X, TH, SE, IC, INDX, LABELS, IY, &fit, {}, &own);
}

}  // namespace pellam
