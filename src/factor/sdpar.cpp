// sdpar.cpp: cell-probability derivatives of the pair model, partial
// covariances and weighted moments.
#include "factor/sdpar.h"

#include <cmath>

#include "core/option_blocks.h"
#include "core/units.h"
#include "factor/mulnor.h"
#include "numerics/invsym.h"
#include "numerics/normal.h"
#include "numerics/packsym.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

void PARCOV(int32_t NV, int32_t NC, int32_t NR, std::span<const double> SIGMA, std::span<double> SQ,
            std::span<double> PC, std::span<const int32_t> IC, std::span<double> S21,
            std::span<double> S22, std::span<double> PROD, std::span<int32_t> IP,
            std::span<double> W1, std::span<double> W2, std::span<int32_t> IDX) {
  SYM(SIGMA, SQ, NV, NV * (NV + 1) / 2);
  rt::Mat1<double> sq(SQ, NV), s21(S21, NR > 0 ? NR : 1);
  rt::View1<const int32_t> ic(IC);
  rt::View1<int32_t> idx(IDX);
  rt::View1<double> s22(S22), pc(PC), prod(PROD);
  for (int32_t a = 1; a <= NC; ++a)
    for (int32_t b = 1; b <= a; ++b) s22(a * (a - 1) / 2 + b) = sq(ic(a), ic(b));
  double logdet = 0.0, det = 0.0;
  int32_t ier = 0;
  INVSYM(NC, S22, IP, W1, W2, 1.0e-10f, -1, "_PARCOV_", logdet, det, ier);
  int32_t p = 0;
  for (int32_t v = 1; v <= NV; ++v) {
    bool cond = false;
    for (int32_t a = 1; a <= NC; ++a) cond = cond || ic(a) == v;
    if (!cond && p < NR) idx(++p) = v;
  }
  for (int32_t r = 1; r <= NR; ++r) {
    for (int32_t q = 1; q <= r; ++q) pc(r * (r - 1) / 2 + q) = sq(idx(r), idx(q));
    for (int32_t a = 1; a <= NC; ++a) s21(r, a) = sq(idx(r), ic(a));
  }
  const int32_t nrp = NR * (NR + 1) / 2;
  ABAT(S21, S22, PROD, NR, NC, nrp, NC * (NC + 1) / 2);
  for (int32_t k = 1; k <= nrp; ++k) pc(k) -= prod(k);
}

void XMCOV2(int32_t KI, int32_t KJ, std::span<const double> TABLE, int32_t MC, std::span<double> M,
            std::span<double> S) {
  rt::Mat1<const double> table(TABLE, MC);
  rt::View1<double> m(M), s(S);
  m(1) = m(2) = 0.0;
  s(1) = s(2) = s(3) = 0.0;
  double W = 0.0;
  for (int32_t j = 1; j <= KJ; ++j)
    for (int32_t i = 1; i <= KI; ++i) {
      const double w = table(i, j);
      const double x[3] = {0.0, double(i), double(j)};
      W += w;
      if (W == 0.0) continue;  // nothing counted yet
      double d[3];
      for (int32_t k = 1; k <= 2; ++k) {
        d[k] = (x[k] - m(k)) * w;
        m(k) += d[k] / W;
        for (int32_t l = 1; l <= k; ++l) s(k * (k - 1) / 2 + l) += d[k] * (x[l] - m(l));
      }
    }
  if (W > 1.0)
    for (int32_t k = 1; k <= 3; ++k) s(k) *= 1.0 / (W - 1.0);
}

void XMCOV(int32_t P, int32_t Q, int32_t R, int32_t NS, std::span<const double> DATA,
           std::span<double> M, std::span<double> S) {
  rt::Mat1<const double> data(DATA, P);
  rt::View1<double> m(M), s(S);
  for (int32_t v = 1; v <= R; ++v) m(v) = 0.0;
  for (int32_t k = 1; k <= NS; ++k) s(k) = 0.0;
  const bool weighted = TECOPT.WTVAR > 0;
  double W = 0.0;
  for (int32_t c = 1; c <= Q; ++c) {
    const double w = weighted ? data(c, R + 1) : 1.0;
    W += w;
    if (W == 0.0) continue;
    for (int32_t v = 1; v <= R; ++v) {
      double d = data(c, v) - m(v);
      if (weighted) d *= w;
      m(v) += d / W;
      for (int32_t u = 1; u <= v; ++u) s(v * (v - 1) / 2 + u) += d * (data(c, u) - m(u));
    }
  }
  if (W > 1.0)
    for (int32_t k = 1; k <= NS; ++k) s(k) *= 1.0 / (W - 1.0);
}

void SDPAR(std::span<const double> TAU, int32_t MC, int32_t KI, int32_t KJ,
           std::span<const double> RPACK, std::span<double> DPCELL, SdparWork& W) {
  rt::Mat1<const double> tau(TAU, 2);
  const int32_t NPAR = KI + KJ - 1;
  rt::View1<double> dp(DPCELL);
  auto DP = [&](int32_t a, int32_t b, int32_t k) -> double& {
    return dp(a + (b - 1) * MC + (k - 1) * MC * MC);
  };
  const double rho = RPACK[1];
  const double sr = std::sqrt(1.0 - rho * rho);
  W.LOWER.fill(-8.0);
  W.UPPER.fill(0.0);
  W.INF.fill(1);
  const int32_t K[3] = {0, KI, KJ};

  // The outermost thresholds (-5 and 5) stand for minus and plus infinity,
  // as in the cell probabilities: a limit there is a normal probability of
  // 0 or 1 and a density of 0. Inner limits get the exact normal tail: a
  // rare cell's derivative is as small as the cell itself, and cutting the
  // tail (at z = -4, say) leaves the gradient of such a cell wrong by its
  // whole size, so that scoring stops short of the maximum.
  auto prob_below = [&](int32_t o, int32_t m, double t) {
    if (m <= 1) return 0.0;
    if (m >= K[o] + 1) return 1.0;
    return ALNORM((tau(o, m) - rho * t) / sr, false);
  };
  for (int32_t a = 1; a <= KI; ++a)
    for (int32_t b = 1; b <= KJ; ++b) {
      const int32_t cell[3] = {0, a, b};
      int32_t k = 0;
      for (int32_t v = 1; v <= 2; ++v) {
        const int32_t o = 3 - v;
        const int32_t cv = cell[v], co = cell[o];
        W.IC[0] = v;
        PARCOV(2, 1, 1, RPACK, W.SQ, W.PC, W.IC, W.S21, W.S22, W.PROD, W.IP, W.W1, W.W2, W.IDX);
        W.SIGMA.fill(0.0);
        W.SIGMA[0] = W.PC[0];
        for (int32_t m = 2; m <= K[v]; ++m) {
          ++k;
          double s;
          if (m == cv)
            s = -1.0;
          else if (m == cv + 1)
            s = 1.0;
          else {
            DP(a, b, k) = 0.0;
            continue;
          }
          const double t = tau(v, m);
          DP(a, b, k) = s * SDNOR(t) * (prob_below(o, co + 1, t) - prob_below(o, co, t));
        }
      }
      // the correlation: bivariate density at the four corners, 0 at a
      // corner with an infinite side
      auto corner = [&](int32_t m1, int32_t m2) {
        if (m1 <= 1 || m1 >= KI + 1 || m2 <= 1 || m2 >= KJ + 1) return 0.0;
        return Z2(tau(1, m1), tau(2, m2), rho);
      };
      DP(a, b, NPAR) = corner(a + 1, b + 1) - corner(a, b + 1) - corner(a + 1, b) + corner(a, b);
    }
}

}  // namespace pellam
