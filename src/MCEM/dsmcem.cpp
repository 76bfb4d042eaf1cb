// dsmcem.cpp: Monte Carlo EM core of the normal-ogive item factor model.
#include "MCEM/dsmcem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "core/units.h"
#include "numerics/cholesky.h"
#include "numerics/dcdflib.h"
#include "numerics/invmatrix.h"
#include "numerics/ranlib.h"
#include "runtime/rt.h"

extern "C" void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k,
                       const double* alpha, const double* a, const int* lda, const double* beta,
                       double* c, const int* ldc, std::size_t uplo_len, std::size_t trans_len);

namespace pellam {

namespace {

constexpr double kInvSqrt2Pi = 0.3989422917366028;  // single-precision 1/sqrt(2 pi)
constexpr double kInnerDrop = 0.019999999552965164;  // 0.02 as a REAL constant
constexpr double kNegInf = -std::numeric_limits<double>::infinity();

// One bound of a standardised truncation: the bound a, the density there and
// the lower and upper probabilities.
struct Tail {
  double a = 0, phi = 0, P = 0, Q = 0;
};

Tail tail_at(double a) {
  Tail t;
  t.a = a;
  t.phi = kInvSqrt2Pi * std::exp(-a * a / 2.0);
  CUMNOR(a, t.P, t.Q);
  return t;
}

// Probability, mean and variance of a standard normal truncated by CODE
// (0: y <= a, 1: y > a, 2: a < y <= b). An interval above the mean is
// measured by its upper tails, the mirror image of one below, so that
// neither tail cancels to zero.
void standard_truncation(int32_t code, const Tail& a, const Tail& b, double& prob, double& mean,
                         double& var) {
  if (code == 0) {
    prob = a.P;
    const double lam = -a.phi / a.P;
    mean = lam;
    var = 1.0 - lam * (lam - a.a);
  } else if (code == 1) {
    prob = a.Q;
    const double lam = a.phi / a.Q;
    mean = lam;
    var = 1.0 - lam * (lam - a.a);
  } else {
    prob = a.a > 0.0 ? a.Q - b.Q : b.P - a.P;
    const double kap = (a.phi - b.phi) / prob;
    mean = kap;
    var = (a.a * a.phi - b.a * b.phi) / prob + 1.0 - kap * kap;
  }
}

// Scratch of one DSMCEM call, sized once at entry.
struct McemWork {
  int32_t n = 0, q = 0, mc1 = 0;  // items, factors, table slots per item (MAXCAT + 1)
  std::size_t maxd = 0;           // rows of the draw table
  std::vector<int32_t> ncat;      // K_j, clamped to MAXCAT
  std::vector<int32_t> slot;      // per pattern and item: category slot, MAXCAT no match, -1 observed
  std::vector<double> draws;      // draw d at [d*q]
  std::vector<double> parm, cov, mean0, gwork;
  // per item, slot and draw (draws fastest, so that a pattern reads one
  // contiguous column per item): log factor, first and second moment
  std::vector<double> logf, m1, m2;
  std::vector<std::size_t> off;   // one pattern's columns, per item
  std::vector<Tail> tails;        // one item's thresholds at one draw
  std::vector<double> lw;         // one pattern's log weights, then its weights
  std::vector<double> Gw;         // weighted first moments, kChunk rows by columns
  std::vector<double> dg;         // weighted variances, summed
  std::vector<double> S;          // the expected moments
  int32_t rows = 0;               // rows of Gw in use
  // per item a block of MAXCAT x maxd: the weight of each category at each
  // draw of the iteration (category c of item j at draw d in
  // [(j MAXCAT + c) ndraw + d]), summed over the patterns
  std::vector<double> cnt;
  int32_t ndraw = 0;                              // draws of the iteration
  std::vector<double> mu;                         // one item's lambda' theta at each draw
  std::vector<double> tcur, twork;                // one item's thresholds, threshold_fit's scratch
  std::vector<double> dmean, dcov, dlc, dlr, dz;  // moment matching of the draws
  // maximisation step
  std::vector<double> Rinv, G, Gam, LR, Sig, Sinv, B, D, E, Einv, Aq, Lq;
  std::vector<double> Eff, Effinv, rhs;
  std::vector<int32_t> fidx, xidx;
  // copies at the start of an iteration
  std::vector<double> tau_old, lam_old, psi_old, r_old;
};

constexpr int32_t kChunk = 512;  // rows of the weighted-moment buffer

// S (upper triangle) += Gw'Gw over the rows of Gw in use.
void flush(McemWork& w) {
  if (w.rows == 0) return;
  const int n = w.n, k = w.rows, ld = kChunk;
  const double one = 1.0;
  dsyrk_("U", "T", &n, &k, &one, w.Gw.data(), &ld, &one, w.S.data(), &n, 1, 1);
  w.rows = 0;
}

// The draws of an iteration moved to mean 0 and covariance R exactly:
// theta <- L_R L_C^-1 (theta - m), with m and C = L_C L_C' their own mean
// and covariance (divisor ndraw). Left as drawn when there are no more draws
// than factors or either matrix cannot be factored.
void match_moments(McemWork& w, std::span<const double> R, int32_t ndraw) {
  const std::size_t q = std::size_t(w.q), nd = std::size_t(ndraw);
  if (ndraw <= w.q) return;
  std::fill(w.dmean.begin(), w.dmean.end(), 0.0);
  for (std::size_t d = 0; d < nd; ++d)
    for (std::size_t a = 0; a < q; ++a) w.dmean[a] += w.draws[d * q + a];
  for (std::size_t a = 0; a < q; ++a) w.dmean[a] /= double(ndraw);
  std::fill(w.dcov.begin(), w.dcov.end(), 0.0);
  for (std::size_t d = 0; d < nd; ++d)
    for (std::size_t b = 0; b < q; ++b) {
      const double xb = w.draws[d * q + b] - w.dmean[b];
      for (std::size_t a = b; a < q; ++a)
        w.dcov[b * q + a] += (w.draws[d * q + a] - w.dmean[a]) * xb;
    }
  for (double& v : w.dcov) v /= double(ndraw);
  int32_t nullty = 0, ifault = 0;
  CHOLESKY(w.dcov, w.q, w.dlc, nullty, ifault);
  if (ifault != 0 || nullty != 0) return;
  CHOLESKY(R.first(q * q), w.q, w.dlr, nullty, ifault);
  if (ifault != 0 || nullty != 0) return;
  for (std::size_t d = 0; d < nd; ++d) {
    double* th = &w.draws[d * q];
    for (std::size_t a = 0; a < q; ++a) {  // L_C z = theta - m
      double v = th[a] - w.dmean[a];
      for (std::size_t b = 0; b < a; ++b) v -= w.dlc[b * q + a] * w.dz[b];
      w.dz[a] = v / w.dlc[a * q + a];
    }
    for (std::size_t a = 0; a < q; ++a) {
      double v = 0.0;
      for (std::size_t b = 0; b <= a; ++b) v += w.dlr[b * q + a] * w.dz[b];
      th[a] = v;
    }
  }
}

// Draw table, truncated-normal tables and the E-step: S and the case count
// of the patterns kept.
void estep(McemWork& w, int32_t NPAT, int32_t MAXCAT, std::span<const int32_t> IY,
           std::span<const double> TAU, std::span<const double> LAM,
           std::span<const double> PSI, std::span<const double> R, int32_t ndraw,
           double& nkept, bool& dropped) {
  const int32_t n = w.n, q = w.q, mc1 = w.mc1;
  // Draws from N(0, R); SETGMN factors its own copy.
  std::copy(R.begin(), R.begin() + std::size_t(q) * q, w.cov.begin());
  SETGMN(w.mean0, w.cov, q, w.parm);
  for (int32_t d = 0; d < ndraw; ++d)
    GENMN(w.parm, std::span<double>(w.draws).subspan(std::size_t(d) * q, q), w.gwork);
  match_moments(w, R, ndraw);

  // Every draw's factor and truncated moments for each item and category.
  for (int32_t d = 0; d < ndraw; ++d) {
    const double* th = &w.draws[std::size_t(d) * q];
    for (int32_t j = 0; j < n; ++j) {
      double mu = 0.0;
      for (int32_t k = 0; k < q; ++k) mu += LAM[std::size_t(k) * n + j] * th[k];
      const double sd = PSI[j];
      const std::size_t at = std::size_t(j) * mc1 * w.maxd + std::size_t(d);
      auto cell = [&](int32_t c) { return at + std::size_t(c) * w.maxd; };
      // no matching category: no factor, the untruncated moments
      w.logf[cell(MAXCAT)] = 0.0;
      w.m1[cell(MAXCAT)] = mu;
      w.m2[cell(MAXCAT)] = sd * sd + mu * mu;
      const int32_t K = w.ncat[j];
      if (K <= 1) continue;
      for (int32_t k = 0; k < K - 1; ++k)
        w.tails[k] = tail_at((TAU[std::size_t(k) * n + j] - mu) / sd);
      for (int32_t c = 0; c < K; ++c) {
        double prob = 0, mean = 0, var = 0;
        if (c == 0)
          standard_truncation(0, w.tails[0], w.tails[0], prob, mean, var);
        else if (c == K - 1)
          standard_truncation(1, w.tails[K - 2], w.tails[K - 2], prob, mean, var);
        else
          standard_truncation(2, w.tails[c - 1], w.tails[c], prob, mean, var);
        if (prob > 0.0) {  // a draw of likelihood 0 forms no moments
          const double m = mu + mean * sd;
          w.logf[cell(c)] = std::log(prob);
          w.m1[cell(c)] = m;
          w.m2[cell(c)] = var * sd * sd + m * m;
        } else {
          w.logf[cell(c)] = kNegInf;
          w.m1[cell(c)] = 0.0;
          w.m2[cell(c)] = 0.0;
        }
      }
    }
  }

  // S = sum over patterns and draws of f w/sw (m m' + diag(v)): the outer
  // products go through G in chunks of kChunk rows (scaled by sqrt(f w/sw))
  // into one rank-k update each, the variances into dg.
  std::fill(w.S.begin(), w.S.end(), 0.0);
  std::fill(w.dg.begin(), w.dg.end(), 0.0);
  w.ndraw = ndraw;
  for (int32_t j = 0; j < n; ++j)
    std::fill_n(w.cnt.begin() + std::ptrdiff_t(std::size_t(j) * MAXCAT * w.maxd),
                std::size_t(std::max(w.ncat[j], 0)) * std::size_t(ndraw), 0.0);
  w.rows = 0;
  double kept = 0.0;
  dropped = false;
  for (int32_t p = 0; p < NPAT; ++p) {
    const int32_t* sl = &w.slot[std::size_t(p) * n];
    std::fill_n(w.lw.begin(), ndraw, 0.0);
    for (int32_t j = 0; j < n; ++j) {
      if (sl[j] < 0) continue;
      w.off[j] = (std::size_t(j) * mc1 + std::size_t(sl[j])) * w.maxd;
      const double* lf = &w.logf[w.off[j]];
      for (int32_t d = 0; d < ndraw; ++d) w.lw[d] += lf[d];
    }
    double mx = kNegInf;
    for (int32_t d = 0; d < ndraw; ++d)
      if (w.lw[d] > mx) mx = w.lw[d];
    if (!(mx > kNegInf)) {
      rt::write_list(rt::CONSOLE, {"zero likelihood at every draw: pattern", p + 1});
      dropped = true;
      continue;
    }
    double sw = 0.0;
    for (int32_t d = 0; d < ndraw; ++d) {
      w.lw[d] = std::exp(w.lw[d] - mx);
      sw += w.lw[d];
    }
    const double f = IY[std::size_t(n) * NPAT + p];
    kept += f;
    const double scale = f / sw;
    for (int32_t d = 0; d < ndraw; ++d) {
      const double wt = w.lw[d] * scale;
      if (wt == 0.0) continue;  // a draw of weight 0 adds nothing
      const double root = std::sqrt(wt);
      double* g = &w.Gw[std::size_t(w.rows)];
      for (int32_t j = 0; j < n; ++j) {
        double m, v;
        if (sl[j] >= 0) {
          m = w.m1[w.off[j] + std::size_t(d)];
          v = w.m2[w.off[j] + std::size_t(d)] - m * m;
          if (sl[j] < MAXCAT)
            w.cnt[(std::size_t(j) * MAXCAT * w.maxd) + std::size_t(sl[j]) * ndraw + d] += wt;
        } else {
          m = IY[std::size_t(j) * NPAT + p];
          v = 0.0;
        }
        g[std::size_t(j) * kChunk] = root * m;
        w.dg[j] += wt * v;
      }
      if (++w.rows == kChunk) flush(w);
    }
  }
  flush(w);
  for (int32_t k = 0; k < n; ++k) {
    w.S[std::size_t(k) * n + k] += w.dg[k];
    for (int32_t i = k + 1; i < n; ++i) w.S[std::size_t(k) * n + i] = w.S[std::size_t(i) * n + k];
  }
  if (dropped) nkept = kept;
}

// One maximisation step on S (see the header), in place.
void mstep(McemWork& w, double NN, std::span<const double> CUMP,
           std::span<const double> LIDX, int32_t ESTR, std::span<double> TAU,
           std::span<double> LAM, std::span<double> PSI, std::span<double> R) {
  const int32_t n = w.n, q = w.q;
  const std::size_t nn = std::size_t(n), qq = std::size_t(q);
  int32_t ier = 0;
  // 1-2. Gamma = (R^-1 + Lambda' Psi^-1 Lambda)^-1
  INVMATRIX(R.first(qq * qq), w.Rinv, q, ier);
  for (std::size_t b = 0; b < qq; ++b)
    for (std::size_t a = 0; a < qq; ++a) {
      double s = w.Rinv[b * qq + a];
      for (std::size_t j = 0; j < nn; ++j) s += LAM[a * nn + j] * LAM[b * nn + j] / PSI[j];
      w.G[b * qq + a] = s;
    }
  INVMATRIX(w.G, w.Gam, q, ier);
  // 3. Sigma = Lambda R Lambda' + Psi and its inverse
  for (std::size_t b = 0; b < qq; ++b)
    for (std::size_t j = 0; j < nn; ++j) {
      double s = 0.0;
      for (std::size_t a = 0; a < qq; ++a) s += LAM[a * nn + j] * R[b * qq + a];
      w.LR[b * nn + j] = s;
    }
  for (std::size_t j = 0; j < nn; ++j)
    for (std::size_t i = 0; i < nn; ++i) {
      double s = i == j ? PSI[i] : 0.0;
      for (std::size_t b = 0; b < qq; ++b) s += w.LR[b * nn + i] * LAM[b * nn + j];
      w.Sig[j * nn + i] = s;
    }
  INVMATRIX(w.Sig, w.Sinv, n, ier);
  // 4. B = R Lambda' Sigma^-1 (q x n)
  for (std::size_t j = 0; j < nn; ++j)
    for (std::size_t a = 0; a < qq; ++a) {
      double s = 0.0;
      for (std::size_t i = 0; i < nn; ++i) s += w.LR[a * nn + i] * w.Sinv[j * nn + i];
      w.B[j * qq + a] = s;
    }
  // 5. D = B S (q x n), E = D B' + N Gamma
  for (std::size_t j = 0; j < nn; ++j)
    for (std::size_t a = 0; a < qq; ++a) {
      double s = 0.0;
      for (std::size_t i = 0; i < nn; ++i) s += w.B[i * qq + a] * w.S[j * nn + i];
      w.D[j * qq + a] = s;
    }
  for (std::size_t b = 0; b < qq; ++b)
    for (std::size_t a = 0; a < qq; ++a) {
      double s = NN * w.Gam[b * qq + a];
      for (std::size_t j = 0; j < nn; ++j) s += w.D[j * qq + a] * w.B[j * qq + b];
      w.E[b * qq + a] = s;
    }
  // 6. free loadings, item by item, from the same D and E
  for (std::size_t j = 0; j < nn; ++j) {
    int32_t f = int32_t(LIDX[j]);
    f = std::clamp(f, 0, q);
    if (f == 0) continue;
    int32_t nf = 0, nx = 0;
    for (int32_t c = 1; c <= q; ++c) {
      const int32_t fac = int32_t(LIDX[std::size_t(c) * nn + j]);
      if (fac < 1 || fac > q) continue;
      if (c <= f)
        w.fidx[nf++] = fac - 1;
      else
        w.xidx[nx++] = fac - 1;
    }
    if (nf == 0) continue;
    const std::size_t fs = std::size_t(nf);
    for (std::size_t u = 0; u < fs; ++u) {
      const std::size_t a = std::size_t(w.fidx[u]);
      double s = w.D[j * qq + a];
      for (int32_t v = 0; v < nx; ++v) {
        const std::size_t x = std::size_t(w.xidx[v]);
        s -= w.E[x * qq + a] * LAM[x * nn + j];
      }
      w.rhs[u] = s;
      for (std::size_t v = 0; v < fs; ++v) w.Eff[v * fs + u] = w.E[std::size_t(w.fidx[v]) * qq + a];
    }
    INVMATRIX(std::span<const double>(w.Eff).first(fs * fs),
              std::span<double>(w.Effinv).first(fs * fs), nf, ier);
    for (std::size_t u = 0; u < fs; ++u) {
      double s = 0.0;
      for (std::size_t v = 0; v < fs; ++v) s += w.Effinv[v * fs + u] * w.rhs[v];
      LAM[std::size_t(w.fidx[u]) * nn + j] = s;
    }
  }
  // 7-8. unique variances of observed items from (S - D' E^-1 D) / N
  INVMATRIX(w.E, w.Einv, q, ier);
  for (std::size_t j = 0; j < nn; ++j) {
    if (w.ncat[j] != 1) continue;
    double s = w.S[j * nn + j];
    for (std::size_t b = 0; b < qq; ++b)
      for (std::size_t a = 0; a < qq; ++a) s -= w.D[j * qq + a] * w.Einv[b * qq + a] * w.D[j * qq + b];
    PSI[j] = s / NN;
  }
  // 9. R from E / N, standardised
  if (ESTR == 1) {
    for (std::size_t i = 0; i < qq * qq; ++i) w.Aq[i] = w.E[i] / NN;
    int32_t nullty = 0, ifault = 0;
    CHOLESKY(w.Aq, q, w.Lq, nullty, ifault);
    if (ifault != 0) rt::write_list(rt::CONSOLE, {"R is not positive definite"});
    for (std::size_t b = 0; b < qq; ++b)
      for (std::size_t a = 0; a < qq; ++a)
        R[b * qq + a] = w.Aq[b * qq + a] / std::sqrt(w.Aq[a * qq + a] * w.Aq[b * qq + b]);
  }
  // 10. thresholds: those that maximise the item's expected log-likelihood
  // over the iteration's weighted draws (see the header); where that has no
  // maximum, the cumulative proportions on the model's SD
  for (std::size_t j = 0; j < nn; ++j) {
    const int32_t K = w.ncat[j];
    if (K == 1) continue;
    if (K > 1 && w.ndraw > 0) {
      const std::size_t nd = std::size_t(w.ndraw);
      for (std::size_t d = 0; d < nd; ++d) {
        double m = 0.0;
        for (std::size_t a = 0; a < qq; ++a) m += LAM[a * nn + j] * w.draws[d * qq + a];
        w.mu[d] = m;
      }
      const std::size_t nt = std::size_t(K - 1);
      for (std::size_t k = 0; k < nt; ++k) w.tcur[k] = TAU[k * nn + j];
      const std::span<const double> cnt(w.cnt.data() + j * std::size_t(w.mc1 - 1) * w.maxd,
                                        std::size_t(K) * nd);
      if (threshold_fit(K, PSI[j], std::span<const double>(w.mu).first(nd), cnt,
                        std::span<double>(w.tcur).first(nt), w.twork)) {
        for (std::size_t k = 0; k < nt; ++k) TAU[k * nn + j] = w.tcur[k];
        continue;
      }
    }
    double v = PSI[j];
    for (std::size_t b = 0; b < qq; ++b)
      for (std::size_t a = 0; a < qq; ++a) v += LAM[a * nn + j] * R[b * qq + a] * LAM[b * nn + j];
    double sd = std::sqrt(v);
    for (int32_t k = 0; k < K - 1; ++k) {
      double P = CUMP[std::size_t(k) * nn + j], Qc = 1.0 - P, X = 0.0, mean = 0.0, bound = 0.0;
      int32_t status = 0;
      CDFNOR(2, P, Qc, X, mean, sd, status, bound);
      if (status == 0) TAU[std::size_t(k) * nn + j] = X;  // a refused proportion keeps its own
    }
  }
}

// Sum over draws d and categories c of W[c ND + d] log P(c | MU[d]) at the
// ordered thresholds T; with G, H (the diagonal) and O (the off-diagonal of
// the tridiagonal Hessian) also its derivatives. -infinity where a weighted
// category has probability 0.
double threshold_loglik(int32_t K, double SD, std::span<const double> MU, std::span<const double> W,
                        std::span<const double> T, double* G, double* H, double* O) {
  const std::size_t nd = MU.size(), nt = std::size_t(K - 1);
  if (G != nullptr) {
    std::fill_n(G, nt, 0.0);
    std::fill_n(H, nt, 0.0);
    if (nt > 1) std::fill_n(O, nt - 1, 0.0);
  }
  double f = 0.0;
  for (std::size_t d = 0; d < nd; ++d) {
    Tail lo, up;
    for (std::size_t c = 0; c < std::size_t(K); ++c) {
      if (c < nt) up = tail_at((T[c] - MU[d]) / SD);
      const double wt = W[c * nd + d];
      if (wt != 0.0) {
        const double prob = c == 0    ? up.P
                            : c == nt ? lo.Q
                                      : (lo.a > 0.0 ? lo.Q - up.Q : up.P - lo.P);
        if (!(prob > 0.0)) return kNegInf;
        f += wt * std::log(prob);
        if (G != nullptr) {
          const double ru = c < nt ? up.phi / (SD * prob) : 0.0;
          const double rl = c > 0 ? lo.phi / (SD * prob) : 0.0;
          if (c < nt) {
            G[c] += wt * ru;
            H[c] -= wt * (up.a * ru / SD + ru * ru);
          }
          if (c > 0) {
            G[c - 1] -= wt * rl;
            H[c - 1] += wt * (lo.a * rl / SD - rl * rl);
          }
          if (c > 0 && c < nt) O[c - 1] += wt * ru * rl;
        }
      }
      lo = up;
    }
  }
  return f;
}

}  // namespace

bool threshold_fit(int32_t K, double SD, std::span<const double> MU, std::span<const double> W,
                   std::span<double> T, std::span<double> work) {
  if (K < 2 || !(SD > 0.0)) return false;
  const std::size_t nd = MU.size(), nt = std::size_t(K - 1);
  if (T.size() < nt || W.size() < std::size_t(K) * nd || work.size() < 6 * nt) return false;
  // every category must carry weight, or the sum has no maximum
  for (std::size_t c = 0; c < std::size_t(K); ++c) {
    double total = 0.0;
    for (std::size_t d = 0; d < nd; ++d) total += W[c * nd + d];
    if (!(total > 0.0)) return false;
  }
  double* G = &work[0];
  double* H = &work[nt];
  double* O = &work[2 * nt];
  double* step = &work[3 * nt];
  double* trial = &work[4 * nt];
  double* piv = &work[5 * nt];
  const std::span<const double> tr(trial, nt);
  for (std::size_t k = 1; k < nt; ++k)
    if (!(T[k] > T[k - 1])) return false;
  double f = threshold_loglik(K, SD, MU, W, T, G, H, O);
  if (!std::isfinite(f)) return false;
  for (int32_t it = 0; it < 50; ++it) {
    // Newton step: (-H) step = G, -H positive definite and tridiagonal
    for (std::size_t k = 0; k < nt; ++k) {
      double a = -H[k], g = G[k];
      if (k > 0) {
        const double b = -O[k - 1] / piv[k - 1];
        a -= b * -O[k - 1];
        g -= b * step[k - 1];
      }
      if (!(a > 0.0)) return true;  // no further ascent direction
      piv[k] = a;
      step[k] = g;
    }
    for (std::size_t k = nt; k-- > 0;) {
      double g = step[k];
      if (k + 1 < nt) g -= -O[k] * step[k + 1];
      step[k] = g / piv[k];
    }
    // halved until ordered and not lower
    double alpha = 1.0, ftry = kNegInf, big = 0.0;
    for (int32_t h = 0; h < 40; ++h, alpha /= 2.0) {
      bool ordered = true;
      for (std::size_t k = 0; k < nt; ++k) {
        trial[k] = T[k] + alpha * step[k];
        if (k > 0 && !(trial[k] > trial[k - 1])) ordered = false;
      }
      if (!ordered) continue;
      ftry = threshold_loglik(K, SD, MU, W, tr, nullptr, nullptr, nullptr);
      if (ftry >= f) break;
    }
    if (!(ftry >= f)) return true;  // at the maximum to rounding
    for (std::size_t k = 0; k < nt; ++k) {
      big = std::max(big, std::fabs(trial[k] - T[k]) / (1.0 + std::fabs(T[k])));
      T[k] = trial[k];
    }
    if (big < 1e-10) return true;
    f = threshold_loglik(K, SD, MU, W, T, G, H, O);
  }
  return true;
}

double largest_change(std::span<const double> now, std::span<const double> old) {
  double big = -DBL_MAX;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const double d = std::fabs(now[i] - old[i]);
    if (std::isnan(d)) return d;
    if (d > big) big = d;
  }
  return big;
}

void DNORM(double X, double M, double S, double& DENSITY) {
  const double z = (X - M) / S;
  DENSITY = (kInvSqrt2Pi / S) * std::exp(-z * z / 2.0);
}

void M2TNORM(double MU, double SIGMA, std::span<const double> BOUNDS, int32_t CODE,
             double& MEAN, double& VARIANCE) {
  if (CODE < 0 || CODE > 2) return;
  const Tail a = tail_at((BOUNDS[0] - MU) / SIGMA);
  const Tail b = CODE == 2 ? tail_at((BOUNDS[1] - MU) / SIGMA) : a;
  double prob = 0, mean = 0, var = 0;
  standard_truncation(CODE, a, b, prob, mean, var);
  MEAN = MU + mean * SIGMA;
  VARIANCE = SIGMA * SIGMA * var;
}

void DSMCEM(int32_t NTOTAL, int32_t NPAT, int32_t N, int32_t Q, int32_t MAXCAT,
            std::span<const int32_t> IY, std::span<const double> CUMP,
            std::span<const double> TAU0, std::span<const double> CATV,
            std::span<const double> NCAT, std::span<const double> LAM0,
            std::span<const double> LIDX, std::span<const double> PSI0,
            std::span<const double> R0, int32_t NUMDRA, int32_t INDRA, int32_t MAXDRA,
            int32_t ITMAX, int32_t INNER, int32_t ESTR, const McemStopRule& STOP,
            std::span<double> TAU, std::span<double> LAM, std::span<double> PSI,
            std::span<double> R, int32_t ITMAX2, int32_t& ITER) {
  if (int64_t(NUMDRA) + int64_t(ITMAX) * INDRA > MAXDRA)
    rt::write_list(rt::CONSOLE,
                   {"The default maximum number of random sample is  not big enough!"});
  ITER = 0;
  int32_t inner = INNER;

  const std::size_t n = std::size_t(std::max(N, 0)), q = std::size_t(std::max(Q, 0));
  const std::size_t ntau = n * std::size_t(std::max(MAXCAT - 1, 0));
  std::copy_n(TAU0.begin(), ntau, TAU.begin());
  std::copy_n(LAM0.begin(), n * q, LAM.begin());
  std::copy_n(PSI0.begin(), n, PSI.begin());
  std::copy_n(R0.begin(), q * q, R.begin());

  std::vector<double> row(q);
  for (std::size_t i = 0; i < q; ++i) {
    for (std::size_t k = 0; k < q; ++k) row[k] = R[k * q + i];
    rt::write(UNIT_LISTING, "(' r_est=',8F10.3)", {std::span<const double>(row)});
    // The first iteration draws with 0.5 on the diagonal only where R is
    // re-estimated; a fixed R keeps the start matrix throughout.
    if (ESTR == 1) R[i * q + i] = 0.5;
  }
  // No iteration asked (a limit of 0, ITER=0): the start values are the
  // estimates, put to the stop rule as a last iterate's mean would be.
  if (ITMAX <= 0) {
    std::copy_n(R0.begin(), q * q, R.begin());
    if (STOP.accept) STOP.accept(TAU.first(ntau), LAM.first(n * q), PSI.first(n), R.first(q * q));
    return;
  }

  McemWork w;
  w.n = N;
  w.q = Q;
  w.mc1 = std::max(MAXCAT, 0) + 1;
  const std::size_t maxd = std::size_t(std::max(MAXDRA, 1));
  w.maxd = maxd;
  w.off.assign(n, 0);
  w.ncat.resize(n);
  for (std::size_t j = 0; j < n; ++j)
    w.ncat[j] = std::min(int32_t(NCAT[j]), std::max(MAXCAT, 0));
  w.slot.assign(std::size_t(std::max(NPAT, 0)) * n, 0);
  for (std::size_t p = 0; p < std::size_t(std::max(NPAT, 0)); ++p)
    for (std::size_t j = 0; j < n; ++j) {
      const int32_t K = w.ncat[j];
      int32_t s = -1;
      if (K > 1) {
        const double x = IY[j * std::size_t(NPAT) + p];
        s = MAXCAT;
        for (int32_t c = 0; c < K; ++c)
          if (CATV[std::size_t(c) * n + j] == x) {
            s = c;
            break;
          }
      }
      w.slot[p * n + j] = s;
    }
  w.draws.assign(maxd * q, 0.0);
  w.parm.assign(q * (q + 3) / 2 + 1, 0.0);
  w.cov.assign(q * q, 0.0);
  w.mean0.assign(q, 0.0);
  w.gwork.assign(q, 0.0);
  const std::size_t tab = maxd * n * std::size_t(w.mc1);
  w.logf.assign(tab, 0.0);
  w.m1.assign(tab, 0.0);
  w.m2.assign(tab, 0.0);
  w.tails.assign(std::size_t(std::max(MAXCAT, 1)), Tail{});
  w.lw.assign(maxd, 0.0);
  w.Gw.assign(std::size_t(kChunk) * n, 0.0);
  w.dg.assign(n, 0.0);
  w.S.assign(n * n, 0.0);
  for (auto* v : {&w.Rinv, &w.G, &w.Gam, &w.E, &w.Einv, &w.Aq, &w.Lq, &w.Eff, &w.Effinv})
    v->assign(q * q, 0.0);
  w.LR.assign(n * q, 0.0);
  w.Sig.assign(n * n, 0.0);
  w.Sinv.assign(n * n, 0.0);
  w.B.assign(q * n, 0.0);
  w.D.assign(q * n, 0.0);
  w.rhs.assign(q, 0.0);
  w.fidx.assign(q, 0);
  w.xidx.assign(q, 0);
  w.cnt.assign(n * std::size_t(std::max(MAXCAT, 0)) * maxd, 0.0);
  w.mu.assign(maxd, 0.0);
  w.tcur.assign(std::size_t(std::max(MAXCAT - 1, 1)), 0.0);
  w.twork.assign(6 * std::size_t(std::max(MAXCAT - 1, 1)), 0.0);
  w.dmean.assign(q, 0.0);
  w.dz.assign(q, 0.0);
  for (auto* v : {&w.dcov, &w.dlc, &w.dlr}) v->assign(q * q, 0.0);
  w.tau_old.assign(ntau, 0.0);
  w.lam_old.assign(n * q, 0.0);
  w.psi_old.assign(n, 0.0);
  w.r_old.assign(q * q, 0.0);
  // The last iterates, one row of TAU, LAM, PSI, R each, as a ring.
  const std::size_t row_len = ntau + n * q + n + q * q;
  const std::size_t window = std::size_t(std::max(STOP.window, 1));
  std::vector<double> ring(window * row_len, 0.0), mean(row_len, 0.0);
  std::size_t kept = 0;
  const auto part = [&](std::vector<double>& v, std::size_t at, std::size_t len) {
    return std::span<double>(v).subspan(at, len);
  };

  int64_t count = NUMDRA;
  for (int32_t it = 1;; ++it) {
    std::copy_n(TAU.begin(), ntau, w.tau_old.begin());
    std::copy_n(LAM.begin(), n * q, w.lam_old.begin());
    std::copy_n(PSI.begin(), n, w.psi_old.begin());
    std::copy_n(R.begin(), q * q, w.r_old.begin());

    // the draw count is held at the table's rows
    const int32_t ndraw = int32_t(std::clamp<int64_t>(count, 1, int64_t(maxd)));
    double nn = NTOTAL;
    bool dropped = false;
    estep(w, NPAT, MAXCAT, IY, TAU, LAM, PSI, R, ndraw, nn, dropped);
    for (int32_t r = 0; r < inner; ++r) mstep(w, nn, CUMP, LIDX, ESTR, TAU, LAM, PSI, R);

    double big = -DBL_MAX;
    for (double c : {largest_change(TAU.first(ntau), w.tau_old),
                     largest_change(LAM.first(n * q), w.lam_old),
                     largest_change(R.first(q * q), w.r_old),
                     largest_change(PSI.first(n), w.psi_old)}) {
      if (std::isnan(c) || std::isnan(big))
        big = std::numeric_limits<double>::quiet_NaN();
      else if (c > big)
        big = c;
    }
    rt::write_list(rt::CONSOLE, {"largest parameter change:", big});
    if (big < kInnerDrop) inner = 1;

    // The mean of the last iterates, and the stop rule on it.
    double* slot = &ring[(std::size_t(it - 1) % window) * row_len];
    std::copy_n(TAU.begin(), ntau, slot);
    std::copy_n(LAM.begin(), n * q, slot + ntau);
    std::copy_n(PSI.begin(), n, slot + ntau + n * q);
    std::copy_n(R.begin(), q * q, slot + ntau + n * q + n);
    kept = std::min(kept + 1, window);
    std::fill(mean.begin(), mean.end(), 0.0);
    for (std::size_t r = 0; r < kept; ++r)
      for (std::size_t i = 0; i < row_len; ++i) mean[i] += ring[r * row_len + i];
    for (double& v : mean) v /= double(kept);
    const std::span<double> mtau = part(mean, 0, ntau), mlam = part(mean, ntau, n * q),
                            mpsi = part(mean, ntau + n * q, n),
                            mr = part(mean, ntau + n * q + n, q * q);

    ITER = it;
    const bool limit = it >= ITMAX || it - 1 > ITMAX2;
    const bool accepted =
        STOP.accept && (kept == window || limit) && STOP.accept(mtau, mlam, mpsi, mr);
    if (accepted || limit) {
      std::copy(mtau.begin(), mtau.end(), TAU.begin());
      std::copy(mlam.begin(), mlam.end(), LAM.begin());
      std::copy(mpsi.begin(), mpsi.end(), PSI.begin());
      std::copy(mr.begin(), mr.end(), R.begin());
      break;
    }
    count += INDRA;
  }
}

}  // namespace pellam
