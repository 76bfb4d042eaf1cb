// ogive_score.cpp: the normal-ogive marginal log-likelihood and its gradient.
#include "MCEM/ogive_score.h"

#include <algorithm>
#include <cmath>

#include "model/item_terms.h"
#include "numerics/cholesky.h"
#include "numerics/dcdflib.h"

namespace pellam {

namespace {

// Turns a one-dimensional grid and response patterns into a log-likelihood, its gradient and the
// squared scores. The constructor expands the grid and recodes the data once, so evaluate can be
// called repeatedly with new parameters. Within it, patterns first tabulates log probabilities and
// their derivatives by item, category and point, then reads those tables for each pattern. With
// correlations requested, evaluate runs patterns twice more per factor pair, and these passes
// overwrite the same tables and lpat_.
constexpr double kOneOverRoot2Pi = 0.39894228040143268;
constexpr double kCorrStep = 1e-5;  // difference step of a correlation

}  // namespace

OgiveScore::OgiveScore(std::span<const double> NODES, std::span<const double> WEIGHTS, int32_t NPAT,
                       int32_t N, int32_t Q, int32_t MAXCAT, std::span<const int32_t> IY,
                       std::span<const double> NCAT)
    : npat_(std::max(NPAT, 0)),
      n_(std::max(N, 0)),
      q_(std::max(Q, 1)),
      maxcat_(std::max(MAXCAT, 1)) {
  const std::size_t nq = std::min(NODES.size(), WEIGHTS.size());
  const std::size_t q = std::size_t(q_), n = std::size_t(n_), np = std::size_t(npat_);
  // The grid has nq to the power q points: 15 nodes in 2 dimensions give 225. An empty grid gives
  // 0, which evaluate refuses.
  points_ = 1;
  for (std::size_t d = 0; d < q; ++d) points_ *= nq;
  z_.assign(points_ * q, 0.0);
  w_.assign(points_, 1.0);
  for (std::size_t l = 0; l < points_; ++l) {
    // The base-nq digits of l pick the node in each dimension, the first varying fastest: with nq
    // = 3 and q = 2, l = 5 takes node 2, then node 1.
    std::size_t rest = l;
    for (std::size_t d = 0; d < q; ++d) {
      const std::size_t i = rest % nq;
      rest /= nq;
      z_[l * q + d] = NODES[i];
      w_[l] *= WEIGHTS[i];
    }
  }
  k_.resize(n);
  // The upper limit keeps category indices inside an item's block of the tables; an item left with
  // fewer than 2 categories is skipped throughout.
  for (std::size_t j = 0; j < n; ++j) k_[j] = std::clamp(int32_t(NCAT[j]), 0, maxcat_);
  y_.assign(np * n, -1);
  f_.assign(np, 0.0);
  for (std::size_t p = 0; p < np; ++p) {
    // The frequencies are column n of IY, after the n item columns; a negative one counts as 0.
    f_[p] = std::max(IY[n * np + p], 0);
    for (std::size_t j = 0; j < n; ++j) {
      const int32_t y = IY[j * np + p];
      if (k_[j] >= 2 && y >= 0 && y < k_[j]) y_[p * n + j] = y;
    }
  }
  theta_.assign(points_ * q, 0.0);
  chol_.assign(q * q, 0.0);
  const std::size_t tab = n * std::size_t(maxcat_) * points_;
  logp_.assign(tab, 0.0);
  dlo_.assign(tab, 0.0);
  dup_.assign(tab, 0.0);
  ll_.assign(points_, 0.0);
  post_.assign(points_, 0.0);
  lpat_.assign(np, 0.0);
  lplus_.assign(np, 0.0);
  rwork_.assign(q * q, 0.0);
  emu_.assign(q, 0.0);
  const std::size_t nt = n * std::size_t(std::max(maxcat_ - 1, 0));
  gtau.assign(nt, 0.0);
  itau.assign(nt, 0.0);
  glam.assign(n * q, 0.0);
  ilam.assign(n * q, 0.0);
  gr.assign(q * q, 0.0);
  ir.assign(q * q, 0.0);
}

bool OgiveScore::patterns(std::span<const double> TAU, std::span<const double> LAM,
                          std::span<const double> PSI, std::span<const double> R, bool scores) {
  const std::size_t q = std::size_t(q_), n = std::size_t(n_), np = std::size_t(npat_);
  const std::size_t mc = std::size_t(maxcat_), P = points_;
  int32_t nullty = 0, ifault = 0;
  CHOLESKY(R.first(q * q), q_, chol_, nullty, ifault);
  if (ifault != 0) return false;
  for (std::size_t l = 0; l < P; ++l)
    for (std::size_t a = 0; a < q; ++a) {
      double v = 0.0;
      // Entry b * q + a is row a, column b of L, so only its lower triangle is read. With a
      // correlation of 0.6, L has rows (1, 0) and (0.6, 0.8), and z = (1, 1) becomes theta = (1,
      // 1.4).
      for (std::size_t b = 0; b <= a; ++b) v += chol_[b * q + a] * z_[l * q + b];
      theta_[l * q + a] = v;
    }

  // Each item's category probabilities and their derivatives at every point.
  for (std::size_t j = 0; j < n; ++j) {
    const int32_t K = k_[j];
    if (K < 2) continue;
    const double sd = PSI[j];
    if (!(sd > 0.0)) return false;
    for (std::size_t l = 0; l < P; ++l) {
      double mu = 0.0;
      for (std::size_t a = 0; a < q; ++a) mu += LAM[a * n + j] * theta_[l * q + a];
      // Category 0 starts at minus infinity: lower tail 0, upper tail 1, density 0. Each
      // category's upper bound is then carried over as the next one's lower bound, so categories
      // must be visited in order.
      double alo = 0.0, plo = 0.0, qlo = 1.0, phlo = 0.0;  // the lower bound
      for (int32_t c = 0; c < K; ++c) {
        double aup = 0.0, pup = 1.0, qup = 0.0, phup = 0.0;
        if (c < K - 1) {
          aup = (TAU[std::size_t(c) * n + j] - mu) / sd;
          CUMNOR(aup, pup, qup);
          phup = kOneOverRoot2Pi * std::exp(-aup * aup / 2.0);
        }
        // The model's probability through the one guard of the item
        // probabilities: only an underflow is raised, and a probability
        // held there has no derivative.
        const double raw = c == 0 ? pup : (c == K - 1 ? qlo : (alo > 0.0 ? qlo - qup : pup - plo));
        const double prob = prob_guard(raw);
        const bool held = held_constant(raw);
        const std::size_t at = (j * mc + std::size_t(c)) * P + l;
        logp_[at] = std::log(prob);
        // Dividing by prob makes these derivatives of log P, in the category's lower and upper
        // threshold; the missing outer thresholds get 0.
        dlo_[at] = c > 0 && !held ? -phlo / (sd * prob) : 0.0;
        dup_[at] = c < K - 1 && !held ? phup / (sd * prob) : 0.0;
        alo = aup;
        plo = pup;
        qlo = qup;
        phlo = phup;
      }
    }
  }

  for (std::size_t p = 0; p < np; ++p) {
    const double f = f_[p];
    std::fill(ll_.begin(), ll_.end(), 0.0);
    for (std::size_t j = 0; j < n; ++j) {
      const int32_t y = y_[p * n + j];
      if (y < 0) continue;
      const double* lp = &logp_[(j * mc + std::size_t(y)) * P];
      for (std::size_t l = 0; l < P; ++l) ll_[l] += lp[l];
    }
    // For terms of -800 and -801 both exponentials would be 0; relative to the top they are 1 and
    // 0.37, and top is added back after the log.
    const double top = *std::max_element(ll_.begin(), ll_.end());
    double s = 0.0;
    for (std::size_t l = 0; l < P; ++l) {
      post_[l] = w_[l] * std::exp(ll_[l] - top);
      s += post_[l];
    }
    lpat_[p] = top + std::log(s);
    if (!std::isfinite(lpat_[p])) return false;
    if (!scores || f <= 0.0) continue;
    for (double& v : post_) v /= s;
    // The pattern's score: the posterior means of the items' derivatives.
    for (std::size_t j = 0; j < n; ++j) {
      const int32_t y = y_[p * n + j];
      if (y < 0) continue;
      const std::size_t at = (j * mc + std::size_t(y)) * P;
      double elo = 0.0, eup = 0.0;
      std::fill(emu_.begin(), emu_.end(), 0.0);
      for (std::size_t l = 0; l < P; ++l) {
        const double lo = post_[l] * dlo_[at + l], up = post_[l] * dup_[at + l];
        elo += lo;
        eup += up;
        // Raising mu shifts both standardized bounds down by the same amount, hence the negated
        // sum; the factor theta then turns it into the loading's derivative.
        const double dm = -(lo + up);
        for (std::size_t a = 0; a < q; ++a) emu_[a] += dm * theta_[l * q + a];
      }
      // A response y touches threshold y - 1 below it and y above it; the end categories have just
      // one. With K = 3, y = 0 adds to threshold 0 alone and y = 1 to thresholds 0 and 1.
      if (y > 0) {
        gtau[std::size_t(y - 1) * n + j] += f * elo;
        itau[std::size_t(y - 1) * n + j] += f * elo * elo;
      }
      if (y < k_[j] - 1) {
        gtau[std::size_t(y) * n + j] += f * eup;
        itau[std::size_t(y) * n + j] += f * eup * eup;
      }
      for (std::size_t a = 0; a < q; ++a) {
        glam[a * n + j] += f * emu_[a];
        ilam[a * n + j] += f * emu_[a] * emu_[a];
      }
    }
  }
  return true;
}

bool OgiveScore::evaluate(std::span<const double> TAU, std::span<const double> LAM,
                          std::span<const double> PSI, std::span<const double> R, bool WITH_R) {
  // patterns adds into these arrays, so they must start from 0 on every call.
  for (auto* v : {&gtau, &itau, &glam, &ilam, &gr, &ir}) std::fill(v->begin(), v->end(), 0.0);
  if (points_ == 0) return false;
  if (!patterns(TAU, LAM, PSI, R, true)) return false;
  const std::size_t np = std::size_t(npat_), q = std::size_t(q_);
  loglik = 0.0;
  for (std::size_t p = 0; p < np; ++p) loglik += f_[p] * lpat_[p];
  if (!std::isfinite(loglik)) return false;
  if (!WITH_R || q < 2) return true;
  // The shifted passes overwrite lpat_, so the unshifted values are kept and put back at the end.
  const std::vector<double> base = lpat_;
  for (std::size_t a = 1; a < q; ++a)
    for (std::size_t b = 0; b < a; ++b) {
      // Starting from R again for every pair moves one correlation at a time, and writing both
      // triangles keeps the matrix symmetric.
      std::copy(R.begin(), R.begin() + std::ptrdiff_t(q * q), rwork_.begin());
      rwork_[b * q + a] = rwork_[a * q + b] = R[b * q + a] + kCorrStep;
      if (!patterns(TAU, LAM, PSI, rwork_, false)) return false;
      lplus_ = lpat_;
      rwork_[b * q + a] = rwork_[a * q + b] = R[b * q + a] - kCorrStep;
      if (!patterns(TAU, LAM, PSI, rwork_, false)) return false;
      double g = 0.0, info = 0.0;
      for (std::size_t p = 0; p < np; ++p) {
        // The difference is taken per pattern, not on the total, because info needs each pattern's
        // own squared derivative.
        const double d = (lplus_[p] - lpat_[p]) / (2.0 * kCorrStep);
        g += f_[p] * d;
        info += f_[p] * d * d;
      }
      gr[b * q + a] = gr[a * q + b] = g;
      ir[b * q + a] = ir[a * q + b] = info;
    }
  lpat_ = base;
  return true;
}

}  // namespace pellam
