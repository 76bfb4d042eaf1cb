#include "factor/random_start.h"

#include <algorithm>
#include <cmath>

#include "core/units.h"
#include "data/fmrg.h"
#include "factor/mlprod.h"
#include "numerics/dqrdc.h"
#include "numerics/dqrsl.h"
#include "numerics/dsvdc.h"
#include "numerics/invsqm.h"
#include "numerics/packsym.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kBestStart = 1.0E10;  // the best value before the first start
constexpr int32_t kStarts = 100;
constexpr int32_t kMaxIter = 500;
constexpr int32_t kTrials = 11;
constexpr double kConv = 1.0E-5;

std::size_t sz(int64_t n) { return static_cast<std::size_t>(std::max<int64_t>(n, 0)); }

bool all_finite(std::span<const double> a) {
  return std::all_of(a.begin(), a.end(), [](double x) { return std::isfinite(x); });
}

// f and Gq of the criterion C at L.
void evaluate(const GpCriterion& C, int32_t p, int32_t m, std::span<const double> L, double& f,
              std::span<double> Gq, GpWork& W) {
  switch (C.code) {
    case 8:
      BCONCAV(p, m, L, W.c1, f, Gq);
      break;
    case 9:
      GEOMIN(p, m, L, W.c1, f, Gq, W.c3);
      break;
    case 10:
      BIQRTMO(p, m, L, W.c1, W.c2, W.c3, f, Gq);
      break;
    case 11:
      BIQRTMN(p, m, L, W.c1, W.c2, W.c3, f, Gq);
      break;
    default:
      TARGET(p, m, L, C.H, C.W, f, Gq);
      break;
  }
}

// TI = T^-1; false when T is singular or the inverse is not finite.
bool invert(int32_t m, std::span<const double> T, std::span<double> TI) {
  int32_t info = 0;
  PSEUDO(m, m, T, TI, {}, {}, {}, {}, {}, info);
  return info == 0 && all_finite(TI.first(sz(int64_t(m) * m)));
}

// G = -(TI' Gq' L), the gradient with respect to T of the oblique form.
void oblique_gradient(int32_t p, int32_t m, std::span<const double> TI,
                      std::span<const double> Gq, std::span<const double> L, GpWork& W) {
  MLTRFF(Gq, L, W.M, p, m, m);
  MLTRFF(TI, W.M, W.G, m, m, m);
  for (std::size_t i = 0; i < sz(int64_t(m) * m); ++i) W.G[i] = -W.G[i];
}

void write_summary(int32_t unit, std::string_view name, int32_t it, double f) {
  rt::write(unit,
            "(//' BEST ',A9,' ROTATION OF',I4,' RANDOM STARTS:'/1X,I4,' ITERATIONS, MINIMIZED "
            "FUNCTION =',F12.6)",
            {name, kStarts, it, f});
}

}  // namespace

void RANDFIL(int32_t count, std::span<double> x, std::span<double> u) {
  if (count <= 0) return;
  RANDU(count, u);
  for (int32_t k = 0; k < count; k += 2) {
    double u2 = 0.0;
    if (k + 1 < count) {
      u2 = u[sz(k + 1)];
    } else {
      double extra[1];
      RANDU(1, extra);
      u2 = extra[0];
    }
    const double r = std::sqrt(-2.0 * std::log(u[sz(k)]));
    const double t = kTwoPi * u2;
    x[sz(k)] = r * std::cos(t);
    if (k + 1 < count) x[sz(k + 1)] = r * std::sin(t);
  }
}

void QRANDM(int32_t n, int32_t m, std::span<double> Q, std::span<double> X,
            std::span<double> QRAUX, std::span<double> E) {
  RANDFIL(n * m, X, Q);
  DQRDC(X, n, n, m, QRAUX, {}, {}, 0);
  std::fill_n(E.begin(), sz(n), 0.0);
  for (int32_t k = 1; k <= m; ++k) {
    const std::size_t e = sz(n - m + k - 1);
    E[e] = 1.0;
    int32_t info = 0;
    DQRSL(X, n, n, m, QRAUX, E.first(sz(n)), Q.subspan(sz(int64_t(k - 1) * n), sz(n)), {}, {},
          {}, {}, 10000, info);
    E[e] = 0.0;
  }
}

void BCONCAV(int32_t p, int32_t m, std::span<const double> L, std::span<double> R, double& f,
             std::span<double> Gq) {
  const double eps = 0.01;
  f = 0.0;
  for (std::size_t i = 0; i < sz(int64_t(p) * m); ++i) {
    R[i] = std::sqrt(L[i] * L[i] + eps);
    const double e = std::exp(-R[i]);
    f += 1.0 - e;
    Gq[i] = L[i] * e / R[i];
  }
}

void GEOMIN(int32_t p, int32_t m, std::span<const double> L, std::span<double> Q, double& f,
            std::span<double> Gq, std::span<double> PRO) {
  const double eps = 0.01;
  const std::size_t P = sz(p);
  for (std::size_t i = 0; i < sz(int64_t(p) * m); ++i) Q[i] = L[i] * L[i] + eps;
  f = 0.0;
  for (std::size_t i = 0; i < P; ++i) {
    double s = 0.0;
    for (std::size_t j = 0; j < sz(m); ++j) s += std::log(Q[j * P + i]);
    PRO[i] = std::exp(s / m);
    f += PRO[i];
  }
  for (std::size_t j = 0; j < sz(m); ++j)
    for (std::size_t i = 0; i < P; ++i)
      Gq[j * P + i] = (2.0 / m) * L[j * P + i] * PRO[i] / Q[j * P + i];
}

void BIQRTMO(int32_t p, int32_t m, std::span<const double> L, std::span<double> L2,
             std::span<double> L2N, std::span<double> N, double& f, std::span<double> Gq) {
  const std::size_t P = sz(p);
  f = 0.0;
  std::fill_n(Gq.begin(), P, 0.0);
  const int32_t k = m - 1;
  if (k <= 0) return;
  for (std::size_t i = 0; i < P * sz(k); ++i) L2[i] = L[P + i] * L[P + i];
  std::size_t at = 0;
  for (int32_t i = 1; i <= k; ++i)
    for (int32_t j = 1; j <= i; ++j) N[at++] = i == j ? 0.0 : 1.0;
  MLPFLS(p, k, L2, N, L2N);
  for (std::size_t i = 0; i < P * sz(k); ++i) {
    f += L2[i] * L2N[i];
    Gq[P + i] = 4.0 * L[P + i] * L2N[i];
  }
}

void BIQRTMN(int32_t p, int32_t m, std::span<const double> L, std::span<double> L2,
             std::span<double> L2N, std::span<double> N, double& f, std::span<double> Gq) {
  const std::size_t P = sz(p);
  f = 0.0;
  std::fill_n(Gq.begin(), P, 0.0);
  const int32_t k = m - 1;
  if (k <= 0) return;
  BIQRTMO(p, m, L, L2, L2N, N, f, Gq);
  f *= 0.25;
  for (std::size_t i = 0; i < P * sz(k); ++i) Gq[P + i] = L[P + i] * L2N[i];
}

void TARGET(int32_t p, int32_t m, std::span<const double> L, std::span<const double> H,
            std::span<const double> W, double& f, std::span<double> Gq) {
  for (std::size_t i = 0; i < sz(int64_t(p) * m); ++i) Gq[i] = 2.0 * (L[i] - H[i]) * W[i];
  const double h = 0.5 * FNORM(p, m, Gq);
  f = h * h;
}

void MLPDIAG(int32_t n, int32_t m, std::span<const double> A, std::span<const double> d,
             std::span<double> B) {
  for (std::size_t j = 0; j < sz(m); ++j)
    for (std::size_t i = 0; i < sz(n); ++i) B[j * sz(n) + i] = A[j * sz(n) + i] * d[j];
}

void PSEUDO(int32_t m, int32_t k, std::span<const double> T, std::span<double> TINV,
            std::span<double>, std::span<double>, std::span<double>, std::span<double>,
            std::span<double>, int32_t& INFO) {
  (void)k;  // every caller has a square T
  std::copy_n(T.begin(), sz(int64_t(m) * m), TINV.begin());
  int32_t ipvt[64];
  std::vector<int32_t> big;
  std::span<int32_t> iw(ipvt, 64);
  if (m > 64) {
    big.resize(sz(m));
    iw = big;
  }
  INVSQM(TINV, m, 1.0E-15, INFO, iw, 0);
}

GpWork::GpWork(int32_t p_, int32_t m_) : p(p_), m(m_) {
  const std::size_t pm = sz(int64_t(p) * m), mm = sz(int64_t(m) * m);
  for (auto* v : {&L, &Lt, &Gq, &Gqt, &c1, &c2}) v->assign(std::max(pm, std::size_t(1)), 0.0);
  for (auto* v : {&G, &Gp, &X, &Tt, &Ti, &Tit, &M, &S, &U, &V, &c3})
    v->assign(std::max(mm, std::size_t(1)), 0.0);
  c3.assign(std::max({mm, sz(p), std::size_t(1)}), 0.0);
  for (auto* v : {&sv, &e, &v}) v->assign(sz(m) + 1, 0.0);
  wrk.assign(std::max({sz(p), sz(m), std::size_t(1)}), 0.0);
  ipvt.assign(sz(m) + 1, 0);
}

GpStart gp_oblique_descent(int32_t p, int32_t m, std::span<const double> A, std::span<double> T,
                           const GpCriterion& C, GpWork& W) {
  GpStart r;
  const std::size_t mm = sz(int64_t(m) * m);
  if (!invert(m, T, W.Ti)) {
    r.ok = false;
    return r;
  }
  MLFFTR(A, W.Ti, W.L, m, p, m);
  double f = 0.0;
  evaluate(C, p, m, W.L, f, W.Gq, W);
  if (!std::isfinite(f)) {
    r.ok = false;
    return r;
  }
  oblique_gradient(p, m, W.Ti, W.Gq, W.L, W);
  double al = 1.0;
  r.iterations = kMaxIter;
  for (int32_t n = 1; n <= kMaxIter; ++n) {
    for (std::size_t j = 0; j < sz(m); ++j) {
      double d = 0.0;
      for (std::size_t i = 0; i < sz(m); ++i) d += T[j * sz(m) + i] * W.G[j * sz(m) + i];
      W.v[j] = d;
    }
    MLPDIAG(m, m, T, W.v, W.Gp);
    for (std::size_t i = 0; i < mm; ++i) W.Gp[i] = W.G[i] - W.Gp[i];
    const double s = FNORM(m, m, W.Gp);
    if (s < kConv) {
      r.iterations = n;
      break;
    }
    al = 2.0 * al;
    bool accepted = false, usable = false;
    double ft = 0.0;
    for (int32_t t = 0; t < kTrials; ++t) {
      for (std::size_t i = 0; i < mm; ++i) W.X[i] = T[i] - al * W.Gp[i];
      for (std::size_t j = 0; j < sz(m); ++j) {
        double q = 0.0;
        for (std::size_t i = 0; i < sz(m); ++i) q += W.X[j * sz(m) + i] * W.X[j * sz(m) + i];
        W.v[j] = 1.0 / std::sqrt(q);
      }
      MLPDIAG(m, m, W.X, W.v, W.Tt);
      usable = all_finite(std::span<const double>(W.Tt).first(mm)) && invert(m, W.Tt, W.Tit);
      if (usable) {
        MLFFTR(A, W.Tit, W.Lt, m, p, m);
        evaluate(C, p, m, W.Lt, ft, W.Gqt, W);
        usable = std::isfinite(ft);
      }
      if (usable && ft - f + 0.5 * al * s * s <= 0.0) {
        accepted = true;
        break;
      }
      al = al / 2.0;
    }
    // After eleven failures the last trial is taken all the same, unless it
    // is unusable: then T stays.
    if (accepted || usable) {
      std::swap(W.L, W.Lt);
      std::swap(W.Gq, W.Gqt);
      std::swap(W.Ti, W.Tit);
      std::copy_n(W.Tt.begin(), mm, T.begin());
      f = ft;
      oblique_gradient(p, m, W.Ti, W.Gq, W.L, W);
    }
  }
  r.f = f;
  return r;
}

GpStart gp_orthogonal_descent(int32_t p, int32_t m, std::span<const double> A,
                              std::span<double> T, const GpCriterion& C, GpWork& W) {
  GpStart r;
  const std::size_t mm = sz(int64_t(m) * m);
  MTXP(p, m, m, A, T, W.L, p, m, m, m, p, m);
  double f = 0.0;
  evaluate(C, p, m, W.L, f, W.Gq, W);
  if (!std::isfinite(f)) {
    r.ok = false;
    return r;
  }
  MLTRFF(A, W.Gq, W.G, p, m, m);
  double al = 1.0;
  r.iterations = kMaxIter;
  for (int32_t n = 1; n <= kMaxIter; ++n) {
    MLTRFF(T, W.G, W.M, m, m, m);
    for (std::size_t j = 0; j < sz(m); ++j)
      for (std::size_t i = 0; i < sz(m); ++i)
        W.S[j * sz(m) + i] = 0.5 * (W.M[j * sz(m) + i] + W.M[i * sz(m) + j]);
    MTXP(m, m, m, T, W.S, W.Gp, m, m, m, m, m, m);
    for (std::size_t i = 0; i < mm; ++i) W.Gp[i] = W.G[i] - W.Gp[i];
    const double s = FNORM(m, m, W.Gp);
    if (s < kConv) {
      r.iterations = n;
      break;
    }
    al = 2.0 * al;
    bool accepted = false, usable = false;
    double ft = 0.0;
    for (int32_t t = 0; t < kTrials; ++t) {
      for (std::size_t i = 0; i < mm; ++i) W.X[i] = T[i] - al * W.Gp[i];
      usable = all_finite(std::span<const double>(W.X).first(mm));
      if (usable) {
        int32_t info = 0;
        DSVDC(W.X, m, m, m, W.sv, W.e, W.U, m, W.V, m, W.wrk, 21, info);
        MLFFTR(W.U, W.V, W.Tt, m, m, m);
        MTXP(p, m, m, A, W.Tt, W.Lt, p, m, m, m, p, m);
        evaluate(C, p, m, W.Lt, ft, W.Gqt, W);
        usable = std::isfinite(ft);
      }
      if (usable && ft - f + 0.5 * al * s * s <= 0.0) {
        accepted = true;
        break;
      }
      al = al / 2.0;
    }
    if (accepted || usable) {
      std::swap(W.L, W.Lt);
      std::swap(W.Gq, W.Gqt);
      std::copy_n(W.Tt.begin(), mm, T.begin());
      f = ft;
      MLTRFF(A, W.Gq, W.G, p, m, m);
    }
  }
  r.f = f;
  return r;
}

namespace {

// The oblique search of GPFOBLQ and GPFTRGT: the best of NSTARTS starts
// (the identity when FROM_IDENTITY) into TBEST and LBEST; then A = LBEST and
// PHI = TBEST' TBEST. Returns the best start's result.
GpStart oblique_search(int32_t P, int32_t M, std::span<double> A, const GpCriterion& C,
                       bool from_identity, std::span<double> TBEST, std::span<double> PHI,
                       std::span<double> LBEST) {
  const std::size_t mm = sz(int64_t(M) * M), pm = sz(int64_t(P) * M);
  GpWork W(P, M);
  std::vector<double> T(std::max(mm, std::size_t(1))), ident(sz(M) * sz(M + 1) / 2 + 1);
  GpStart best;
  best.f = kBestStart;
  bool have = false;
  const int32_t starts = from_identity ? 1 : kStarts;
  for (int32_t start = 1; start <= starts; ++start) {
    if (from_identity) {
      IDENTY(ident, M);
      SYM(ident, T, M, M * (M + 1) / 2);
    } else {
      QRANDM(M, M, T, W.S, W.sv, W.e);
    }
    const GpStart r = gp_oblique_descent(P, M, A, T, C, W);
    if (!r.ok) continue;
    if (r.f < best.f) {
      best = r;
      have = true;
      std::copy_n(T.begin(), mm, TBEST.begin());
      std::copy_n(W.L.begin(), pm, LBEST.begin());
    }
  }
  if (!have) {  // no start could be used: the loadings stay as they are
    IDENTY(ident, M);
    SYM(ident, TBEST, M, M * (M + 1) / 2);
    std::copy_n(A.begin(), pm, LBEST.begin());
    best.f = 0.0;
  }
  std::copy_n(LBEST.begin(), pm, A.begin());
  MLTRFF(TBEST, TBEST, PHI, M, M, M);
  return best;
}

}  // namespace

void GPFOBLQ(int32_t P, int32_t M, int32_t K, std::span<double> A, int32_t CODE,
             std::span<double> TBEST, std::span<double> PHI, std::span<double> LBEST,
             std::span<double>, std::span<double>, std::span<double>, std::span<double>,
             std::span<double>, std::span<double>, std::span<double>, std::span<double>,
             std::span<double>, std::span<double>, std::span<double>, std::span<double>,
             std::span<double>, int32_t UNIT) {
  (void)K;  // equal to M in every call
  GpCriterion C;
  C.code = CODE;
  const GpStart best = oblique_search(P, M, A, C, CODE == 10, TBEST, PHI, LBEST);
  if (CODE != 10 && UNIT > 0)
    write_summary(UNIT, CODE == 8 ? "BCONCAVE " : " GEOMIN  ", best.iterations, best.f);
}

void GPFTRGT(int32_t P, int32_t M, std::span<double> A, std::span<double> TBEST,
             std::span<double> PHI, std::span<double> LBEST, std::span<double>, std::span<double>,
             std::span<const double> H, std::span<double>, std::span<double>, std::span<double>,
             std::span<double>, std::span<double>, std::span<double>, std::span<double>,
             std::span<double>, std::span<const double> WT, int32_t UNIT) {
  GpCriterion C;
  C.code = 0;
  C.H = H;
  C.W = WT;
  const GpStart best = oblique_search(P, M, A, C, false, TBEST, PHI, LBEST);
  if (UNIT > 0)
    rt::write(UNIT,
              "(//' BEST TARGET ROTATION OF',I4,' RANDOM STARTS:'/1X,I4,' ITERATIONS, MINIMIZED "
              "FUNCTION =',F12.6)",
              {kStarts, best.iterations, best.f});
}

void GPFORTH(int32_t P, int32_t M, std::span<double> A, std::span<double> TBEST,
             std::span<double> LBEST, std::span<double>, std::span<double>, std::span<double>,
             std::span<double>, std::span<double>, std::span<double>, std::span<double>,
             std::span<double>, std::span<double>, std::span<double>, std::span<double>,
             std::span<double>, std::span<double>, int32_t UNIT) {
  const std::size_t mm = sz(int64_t(M) * M), pm = sz(int64_t(P) * M);
  GpCriterion C;
  C.code = 11;
  GpWork W(P, M);
  std::vector<double> T(std::max(mm, std::size_t(1))), ident(sz(M) * sz(M + 1) / 2 + 1);
  GpStart best;
  best.f = kBestStart;
  bool have = false;
  for (int32_t start = 1; start <= kStarts; ++start) {
    QRANDM(M, M, T, W.S, W.sv, W.e);
    const GpStart r = gp_orthogonal_descent(P, M, A, T, C, W);
    if (!r.ok) continue;
    if (r.f < best.f) {
      best = r;
      have = true;
      std::copy_n(T.begin(), mm, TBEST.begin());
    }
  }
  if (!have) {
    IDENTY(ident, M);
    SYM(ident, TBEST, M, M * (M + 1) / 2);
    best.f = 0.0;
  }
  if (UNIT > 0) write_summary(UNIT, "BIFACTOR ", best.iterations, best.f);
  MTXP(P, M, M, A, TBEST, LBEST, P, M, M, M, P, M);
  std::copy_n(LBEST.begin(), pm, A.begin());
}

}  // namespace pellam
