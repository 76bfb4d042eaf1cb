/*
 * Searches factor rotations by projected gradient descent from many starting matrices and keeps
 * the one whose final criterion value is lowest. Each search entry point maps its caller's work
 * arrays onto a GpWork, draws a random orthogonal start, runs an oblique or orthogonal descent
 * from it, and copies out the best transformation. Both descents share one step-halving routine,
 * which calls back a trial closure that overwrites the loadings, criterion gradient and trial
 * matrices in the shared work. A descent therefore has to restore the loadings when no trial is
 * taken. The input loadings stay unchanged until every start has run.
 */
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
// A start must finish strictly below this value to be kept at all.
constexpr double kBestStart = 1.0E10;  // the best value before the first start
constexpr int32_t kStarts = 100;
constexpr int32_t kMaxIter = 500;
constexpr int32_t kTrials = 11;
// Bound on the norm of the projected gradient, not on the change in f.
constexpr double kConv = 1.0E-5;

// Clamps negative sizes to 0, so loops and fills over them are empty instead of wrapping to a huge
// unsigned count.
std::size_t sz(int64_t n) { return static_cast<std::size_t>(std::max<int64_t>(n, 0)); }

bool all_finite(std::span<const double> a) {
  return std::all_of(a.begin(), a.end(), [](double x) { return std::isfinite(x); });
}

// f and Gq of the criterion C at L.
void evaluate(const GpCriterion& C, int32_t p, int32_t m, std::span<const double> L, double& f,
              std::span<double> Gq, const GpWork& W) {
  // The bi-quartimin criteria use W.X for their packed matrix and so destroy the trial X. Both
  // descents have already turned X into W.Tt when they call this. Any code not listed falls to the
  // target criterion, which is how code 0 arrives there.
  switch (C.code) {
    case 8:
      BCONCAV(p, m, L, W.c1, f, Gq);
      break;
    case 9:
      GEOMIN(p, m, L, W.c1, f, Gq, W.pro);
      break;
    case 10:
      BIQRTMO(p, m, L, W.c1, W.c2, W.X, f, Gq);
      break;
    case 11:
      BIQRTMN(p, m, L, W.c1, W.c2, W.X, f, Gq);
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
  // The inverse can overflow without INFO being set, so the entries are tested too. Only the
  // leading m x m words count, since a work span may be longer.
  return info == 0 && all_finite(TI.first(sz(int64_t(m) * m)));
}

// G = -(TI' Gq' L), the gradient with respect to T of the oblique form.
void oblique_gradient(int32_t p, int32_t m, const GpWork& W) {
  // Gq, L and Ti must all belong to the same transformation. That holds after the first evaluation
  // and after a trial is taken, but not after a failed step, where the old G is kept instead.
  MLTRFF(W.Gq, W.L, W.M, p, m, m);
  MLTRFF(W.Ti, W.M, W.G, m, m, m);
  for (std::size_t i = 0; i < sz(int64_t(m) * m); ++i) W.G[i] = -W.G[i];
}

// The step of a descent with step halving: alpha doubles, then up to eleven
// trials, halving alpha after each one that is not accepted. TRIAL(alpha,
// ft) forms the trial at alpha in the work arrays and evaluates it; it
// returns false when the trial is unusable (singular, or a criterion that is
// not finite). A trial is accepted when ft - f + alpha s^2 / 2 <= 0. After
// eleven failures the last trial is taken all the same when it is usable.
// Returns whether a trial was taken; its criterion is then in FT.
template <class Trial>
bool halving_step(double& alpha, double f, double s, double& ft, Trial&& trial) {
  // alpha carries over between iterations. From 1 the trials are 2, 1, 0.5 and so on down to
  // 2/1024. An accepted alpha is left as it is, so the next step begins at twice that size.
  alpha = 2.0 * alpha;
  bool usable = false;
  for (int32_t t = 0; t < kTrials; ++t) {
    usable = trial(alpha, ft);
    // USABLE is tested first because ft may not have been set by a rejected trial. With f = 5, s =
    // 1 and alpha = 2 the trial needs ft <= 4.
    if (usable && ft - f + 0.5 * alpha * s * s <= 0.0) return true;
    alpha = alpha / 2.0;
  }
  // Only the last trial counts here, because the work arrays no longer hold any earlier one.
  return usable;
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
  // Each pair of uniforms gives two normals: u = exp(-0.5) and u2 = 0.25 give r = 1 and t = pi/2,
  // hence 0 and 1. The logarithm needs u(k) above 0.
  for (int32_t k = 0; k < count; k += 2) {
    double u2 = 0.0;
    if (k + 1 < count) {
      u2 = u[sz(k + 1)];
    } else {
      // With an odd count the last radius has no partner in u, which holds only count values. One
      // more uniform supplies the angle, and the sine value is dropped.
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
  // Job 0 means no column pivoting, so the pivot and work arguments can be empty.
  DQRDC(X, n, n, m, QRAUX, {}, {}, 0);
  std::fill_n(E.begin(), sz(n), 0.0);
  for (int32_t k = 1; k <= m; ++k) {
    // Multiplying the orthogonal factor by a unit vector extracts one of its columns. In the
    // square case used by the searches here, e = k - 1 and the columns come out in order. E is
    // cleared after each use so that it holds a single 1.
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
  // Keeps r at 0.1 or more, so the division in the gradient is defined at a zero loading. Such a
  // loading adds 1 - exp(-0.1), about 0.095, to f.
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
  // Keeps the logarithm finite and the divisor positive when a loading is 0. A row (0, 1) has Q =
  // (0.01, 1.01) and a geometric mean of about 0.1005.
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
  // The gradient needs the complete row mean, hence a second pass. Differentiating exp(mean log Q)
  // gives PRO times 2l / (m Q).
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
  // With one column there are no group factors: f and the gradient are 0, and a descent stops at
  // its first iteration.
  if (k <= 0) return;
  for (std::size_t i = 0; i < P * sz(k); ++i) L2[i] = L[P + i] * L[P + i];
  // N has a zero diagonal and ones elsewhere; for k = 3 it is packed as 0, 1, 0, 1, 1, 0. L2N then
  // holds, for each loading, the sum of the other squared group loadings in its row. Squares (1,
  // 4, 9) give (13, 10, 5) and add 98 to f.
  std::size_t at = 0;
  for (int32_t i = 1; i <= k; ++i)
    for (int32_t j = 1; j <= i; ++j) N[at++] = i == j ? 0.0 : 1.0;
  MLPFLS(p, k, L2, N, L2N);
  for (std::size_t i = 0; i < P * sz(k); ++i) {
    f += L2[i] * L2N[i];
    // The factor 4 is 2 from the square and 2 because each pair of columns enters f twice.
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
  // Reuses the L2N that BIQRTMO has just left in the work array; the 4 of its gradient cancels
  // against the quarter.
  for (std::size_t i = 0; i < P * sz(k); ++i) Gq[P + i] = L[P + i] * L2N[i];
}

void TARGET(int32_t p, int32_t m, std::span<const double> L, std::span<const double> H,
            std::span<const double> W, double& f, std::span<double> Gq) {
  for (std::size_t i = 0; i < sz(int64_t(p) * m); ++i) Gq[i] = 2.0 * (L[i] - H[i]) * W[i];
  // Half the norm of Gq is the norm of W (L - H), so its square is f. A difference of 0.3 with
  // weight 1 gives Gq = 0.6 and adds 0.09. For weights of 0 or 1, Gq is the exact derivative of f.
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
  // INVSQM works in place, so T is copied first and stays intact for the caller.
  std::copy_n(T.begin(), sz(int64_t(m) * m), TINV.begin());
  int32_t ipvt[64];
  std::vector<int32_t> big;
  std::span<int32_t> iw(ipvt, 64);
  // Up to order 64 the pivot indices stay on the stack; only larger orders allocate.
  if (m > 64) {
    big.resize(sz(m));
    iw = big;
  }
  INVSQM(TINV, m, 1.0E-15, INFO, iw, 0);
}

GpStore::GpStore(int32_t p, int32_t m) {
  const std::size_t pm = std::max(sz(int64_t(p) * m), std::size_t(1));
  const std::size_t mm = std::max(sz(int64_t(m) * m), std::size_t(1));
  // These take the larger of p x m and m x m because c2 also serves as m words of SVD work, which
  // matters if p is small.
  for (auto* x : {&L, &Gq, &c1, &c2}) x->assign(std::max(pm, mm), 0.0);
  for (auto* x : {&G, &Gp, &X, &Tt, &Ti, &M, &S, &U, &V}) x->assign(mm, 0.0);
  pro.assign(std::max(sz(p), std::size_t(1)), 0.0);
  for (auto* x : {&sv, &v}) x->assign(sz(m) + 1, 0.0);
}

GpWork GpStore::work() {
  // The order must match the field order of GpWork, since the initialisation is positional. The
  // views point into this store, which must outlive them.
  return {L, Gq, c1, c2, pro, G, Gp, X, Tt, Ti, M, S, U, V, sv, v};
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
  r.evaluations = 1;
  if (!std::isfinite(f)) {
    r.ok = false;
    return r;
  }
  oblique_gradient(p, m, W);
  // The trial T~ = X diag(v), X = T - alpha Gp with unit columns; its
  // inverse, loadings and criterion.
  auto trial = [&](double alpha, double& ft) {
    // T and Gp stay fixed through all trials of a step; everything written here is scratch until
    // the step is taken.
    for (std::size_t i = 0; i < mm; ++i) W.X[i] = T[i] - alpha * W.Gp[i];
    for (std::size_t j = 0; j < sz(m); ++j) {
      double q = 0.0;
      for (std::size_t i = 0; i < sz(m); ++i) q += W.X[j * sz(m) + i] * W.X[j * sz(m) + i];
      // A column (3, 4) gets scale 1/5 and becomes (0.6, 0.8). A zero column gives an infinite
      // scale and NaN entries, which the finiteness test below rejects.
      W.v[j] = 1.0 / std::sqrt(q);
    }
    MLPDIAG(m, m, W.X, W.v, W.Tt);
    if (!all_finite(W.Tt.first(mm)) || !invert(m, W.Tt, W.Ti)) return false;
    MLFFTR(A, W.Ti, W.L, m, p, m);
    evaluate(C, p, m, W.L, ft, W.Gq, W);
    ++r.evaluations;
    return std::isfinite(ft);
  };
  double alpha = 1.0;
  // Stands as the result if the loop ends without converging.
  r.iterations = kMaxIter;
  for (int32_t n = 1; n <= kMaxIter; ++n) {
    // Removes from each column of G its component along the unit column of T, so that a small step
    // keeps the column length to first order. For T column (1, 0) and G column (3, 4), d = 3 and
    // Gp = (0, 4). v is free again before the trials use it for scales.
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
    double ft = 0.0;
    if (halving_step(alpha, f, s, ft, trial)) {
      // L, Gq and Ti already belong to the trial taken, so only T, f and G need updating.
      std::copy_n(W.Tt.begin(), mm, T.begin());
      f = ft;
      oblique_gradient(p, m, W);
    } else {
      // T stays (with G): its inverse and loadings again.
      invert(m, T, W.Ti);
      // The failed trials overwrote Ti and L, and the caller reads W.L as the loadings of the
      // final T. alpha has shrunk meanwhile, so the next iteration continues from the smallest
      // step tried.
      MLFFTR(A, W.Ti, W.L, m, p, m);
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
  r.evaluations = 1;
  if (!std::isfinite(f)) {
    r.ok = false;
    return r;
  }
  MLTRFF(A, W.Gq, W.G, p, m, m);
  // The trial T~ = U V', the orthogonal matrix nearest to X = T - alpha Gp
  // (X = U D V'); its loadings and criterion.
  auto trial = [&](double alpha, double& ft) {
    for (std::size_t i = 0; i < mm; ++i) W.X[i] = T[i] - alpha * W.Gp[i];
    if (!all_finite(W.X.first(mm))) return false;
    int32_t info = 0;
    // X is destroyed by the decomposition, and Tt serves only as its E array until the next line
    // fills it with U V'. Job 21 asks for both sets of singular vectors.
    DSVDC(W.X, m, m, m, W.sv, W.Tt, W.U, m, W.V, m, W.c2, 21, info);
    MLFFTR(W.U, W.V, W.Tt, m, m, m);
    MTXP(p, m, m, A, W.Tt, W.L, p, m, m, m, p, m);
    evaluate(C, p, m, W.L, ft, W.Gq, W);
    ++r.evaluations;
    return std::isfinite(ft);
  };
  double alpha = 1.0;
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
    double ft = 0.0;
    if (halving_step(alpha, f, s, ft, trial)) {
      std::copy_n(W.Tt.begin(), mm, T.begin());
      f = ft;
      MLTRFF(A, W.Gq, W.G, p, m, m);
    } else {
      MTXP(p, m, m, A, T, W.L, p, m, m, m, p, m);  // T stays (with G)
    }
  }
  r.f = f;
  return r;
}

namespace {

// The oblique search of GPFOBLQ and GPFTRGT in the work W, with T the
// current transformation: the best of the starts (100 random ones, after
// one from the identity when FROM_IDENTITY) into TBEST and LBEST; then
// A = LBEST and PHI = TBEST' TBEST (W.M may be PHI). Returns the best
// start's result.
GpStart oblique_search(int32_t P, int32_t M, std::span<double> A, const GpCriterion& C,
                       bool from_identity, std::span<double> T, GpWork& W,
                       std::span<double> TBEST, std::span<double> PHI, std::span<double> LBEST) {
  const std::size_t mm = sz(int64_t(M) * M), pm = sz(int64_t(P) * M);
  GpStart best;
  best.f = kBestStart;
  bool have = false;
  // From the identity: that start first, then the random ones as well, for
  // the bifactor criterion has local minima the identity start may end in.
  const int32_t starts = from_identity ? 1 + kStarts : kStarts;
  for (int32_t start = 1; start <= starts; ++start) {
    if (from_identity && start == 1) {
      IDENTY(W.X, M);
      SYM(W.X, T, M, M * (M + 1) / 2);
    } else {
      // Tt, v and M are borrowed as scratch, which is possible because the descent fills them
      // before reading them.
      QRANDM(M, M, T, W.Tt, W.v, W.M);
    }
    const GpStart r = gp_oblique_descent(P, M, A, T, C, W);
    if (!r.ok) continue;
    if (r.f < best.f) {
      best = r;
      have = true;
      std::copy_n(T.begin(), mm, TBEST.begin());
      // Loadings are saved with their T because the next start overwrites W.L.
      std::copy_n(W.L.begin(), pm, LBEST.begin());
    }
  }
  if (!have) {  // no start could be used: the loadings stay as they are
    IDENTY(W.X, M);
    SYM(W.X, TBEST, M, M * (M + 1) / 2);
    std::copy_n(A.begin(), pm, LBEST.begin());
    // The iteration count is still 0 here, so a summary reports 0 iterations and a value of 0.
    best.f = 0.0;
  }
  std::copy_n(LBEST.begin(), pm, A.begin());
  // PHI is formed only after the last start, since it may have served as W.M until now.
  MLTRFF(TBEST, TBEST, PHI, M, M, M);
  return best;
}

}  // namespace

void GPFOBLQ(int32_t P, int32_t M, int32_t K, std::span<double> A, int32_t CODE,
             std::span<double> TBEST, std::span<double> PHI, std::span<double> LBEST,
             std::span<double> W9, std::span<double> W10, std::span<double> W11,
             std::span<double> W12, std::span<double> W13, std::span<double> W14,
             std::span<double> W15, std::span<double> W16, std::span<double> W17,
             std::span<double> W18, std::span<double> W19, std::span<double> W20,
             std::span<double> W21, int32_t UNIT) {
  (void)K;  // equal to M in every call
  GpCriterion C;
  C.code = CODE;
  // Positional, in GpWork's field order. The empty spans are S, U, V and sv, which only the
  // orthogonal descent uses.
  GpWork W{W10, W12, W11, W21, W14, W16, W17, W18, W19, W15, W20, {}, {}, {}, {}, W13};
  const GpStart best = oblique_search(P, M, A, C, CODE == 10, W9, W, TBEST, PHI, LBEST);
  if (CODE != 10 && UNIT > 0)
    write_summary(UNIT, CODE == 8 ? "BCONCAVE " : " GEOMIN  ", best.iterations, best.f);
}

void GPFTRGT(int32_t P, int32_t M, std::span<double> A, std::span<double> TBEST,
             std::span<double> PHI, std::span<double> LBEST, std::span<double> W7,
             std::span<double> W8, std::span<const double> H, std::span<double> W10,
             std::span<double> W11, std::span<double>, std::span<double> W13,
             std::span<double> W14, std::span<double> W15, std::span<double> W16,
             std::span<double> W17, std::span<const double> WT, int32_t UNIT) {
  GpCriterion C;
  C.code = 0;
  C.H = H;
  C.W = WT;
  // The target criterion needs no c1, c2 or row products, so these are empty. PHI doubles as the
  // product work M.
  GpWork W{W8, W10, {}, {}, {}, W14, W15, W16, W17, W13, PHI, {}, {}, {}, {}, W11};
  const GpStart best = oblique_search(P, M, A, C, false, W7, W, TBEST, PHI, LBEST);
  if (UNIT > 0)
    rt::write(UNIT,
              "(//' BEST TARGET ROTATION OF',I4,' RANDOM STARTS:'/1X,I4,' ITERATIONS, MINIMIZED "
              "FUNCTION =',F12.6)",
              {kStarts, best.iterations, best.f});
}

void GPFORTH(int32_t P, int32_t M, std::span<double> A, std::span<double> TBEST,
             std::span<double> LBEST, std::span<double> W6, std::span<double> W7,
             std::span<double> W8, std::span<double> W9, std::span<double> W10,
             std::span<double> W11, std::span<double> W12, std::span<double> W13,
             std::span<double> W14, std::span<double> W15, std::span<double> W16,
             std::span<double> W17, std::span<double> W18, int32_t UNIT) {
  const std::size_t mm = sz(int64_t(M) * M), pm = sz(int64_t(P) * M);
  GpCriterion C;
  C.code = 11;
  // LBEST is the criterion work c1 here, so it cannot hold the best loadings during the search.
  // Only TBEST is saved, and the loadings are formed again from A at the end.
  GpWork W{W7, W8, LBEST, W18, {}, W10, W11, W12, W13, {}, W14, W15, W16, W17, W9, {}};
  std::span<double> T = W6;
  GpStart best;
  best.f = kBestStart;
  bool have = false;
  for (int32_t start = 1; start <= kStarts; ++start) {
    QRANDM(M, M, T, W13, W9, W14);
    const GpStart r = gp_orthogonal_descent(P, M, A, T, C, W);
    if (!r.ok) continue;
    if (r.f < best.f) {
      best = r;
      have = true;
      std::copy_n(T.begin(), mm, TBEST.begin());
    }
  }
  // With the identity in TBEST the product below gives back A unchanged.
  if (!have) {
    IDENTY(W12, M);
    SYM(W12, TBEST, M, M * (M + 1) / 2);
    best.f = 0.0;
  }
  if (UNIT > 0) write_summary(UNIT, "BIFACTOR ", best.iterations, best.f);
  MTXP(P, M, M, A, TBEST, LBEST, P, M, M, M, P, M);
  std::copy_n(LBEST.begin(), pm, A.begin());
}

}  // namespace pellam
