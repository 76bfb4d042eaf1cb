// mtfsub.cpp: minimum-trace factor analysis by sequential quadratic
// programming over the eigenvalues of the reduced matrix.
#include "factor/mtfsub.h"

#include <algorithm>
#include <cmath>

#include "core/option_blocks.h"
#include "factor/qpgen2.h"
#include "numerics/blas1.h"
#include "numerics/eigsym.h"
#include "numerics/packsym.h"
#include "runtime/array1.h"

namespace pellam {

namespace {

constexpr int32_t kMaxIter = 500;
constexpr double kNoMerit = 1.0E30;
constexpr float kSearchTol = 0.001f;

}  // namespace

void MtfWork::resize(int32_t nn) {
  if (nn == n) return;
  n = nn;
  const size_t m = nn > 0 ? static_cast<size_t>(nn) : 0;
  const size_t e = m * (m + 1) / 2;
  for (auto* v :
       {&psi, &psiold, &r, &grad, &glnew, &glold, &s, &y, &dv, &w, &fv1, &fv2, &lam, &ev, &x})
    v->assign(m, 0.0);
  amat.assign(m * (e + m), 0.0);
  z.assign(m * (e + m), 0.0);
  iact.assign(e + m, 0);
  mult.assign(e + m, 0.0);
  bvec.assign(e + m, 0.0);
  // the largest programme: n(n-1)/2 equalities and n bounds
  qpwork.assign(nn > 0 ? static_cast<size_t>(qpgen2_work_size(nn, static_cast<int32_t>(e))) : 0,
                0.0);
  gp.assign(e, 0.0);
  red.assign(e, 0.0);
  gsq.assign(m * m, 0.0);
  u.assign(m * m, 0.0);
}

int64_t mtfsub_words(int32_t N) {
  const int64_t n = N, e = n * (n + 1) / 2;
  // 15 vectors of n, 3 arrays of n^2 and 3 of e, the two constraint arrays,
  // three arrays of e + n and the programme's segment
  return 15 * n + 3 * n * n + 3 * e + 2 * (e + n) * n + 3 * (e + n) + (n * n + 5 * n + 1);
}

void GETPSI(std::span<const double> S, std::span<double> SC, int32_t N, int32_t E,
            std::span<int32_t> KD, std::span<double> PSI, std::span<double> PSI2) {
  rt::View1<const double> s(S);
  rt::View1<double> sc(SC), psi(PSI), psi2(PSI2);
  for (int32_t k = 1; k <= E; ++k) sc(k) = s(k);
  STAND(SC, N, KD, SC);
  for (int32_t i = 1; i <= N; ++i) {
    double a = 0.0;
    for (int32_t j = 1; j <= N; ++j)
      if (j != i) a = std::max(a, std::fabs(sc(IDSYMM(i, j))));
    psi(i) = std::max(0.1, 1.0 - a) * s(IDSYMM(i, i));
    psi2(i) = psi(i);
  }
}

void MLPSVC(int32_t N, std::span<const double> A, std::span<const double> X, std::span<double> Y) {
  rt::View1<const double> a(A), x(X);
  rt::View1<double> y(Y);
  for (int32_t i = 1; i <= N; ++i) y(i) = 0.0;
  int32_t k = 0;
  for (int32_t i = 1; i <= N; ++i) {
    for (int32_t j = 1; j < i; ++j) {
      ++k;
      y(i) += a(k) * x(j);
      y(j) += a(k) * x(i);
    }
    ++k;
    y(i) += a(k) * x(i);
  }
}

float QUADFIT(std::span<const float> ALF, std::span<const double> FV, std::span<const bool> HAVE) {
  rt::View1<const float> alf(ALF);
  rt::View1<const double> fv(FV);
  rt::View1<const bool> have(HAVE);
  const float fallback = alf(2) / 2.0f;
  if (!(have(1) && have(2) && have(3))) return fallback;
  const double a = alf(2), b = alf(3);
  const double d1 = fv(2) - fv(1), d2 = fv(3) - fv(1);
  const double den = a * b * (b - a);
  // two equal steps (or a zero step) give no parabola
  if (den == 0.0) return fallback;
  const double kappa = (a * d2 - b * d1) / den;
  if (kappa > 0.0) {
    const double t = 0.5 * (a - d1 / (kappa * a));
    if (t > 0.0) return static_cast<float>(t);
  }
  return fallback;
}

void NEWALF(float TOL, int32_t& K, std::span<float> ALF, std::span<double> FV, std::span<bool> HAVE,
            float& ALPHA) {
  rt::View1<float> alf(ALF);
  rt::View1<double> fv(FV);
  rt::View1<bool> have(HAVE);
  K = K + 1;
  if (K == 1) {
    fv(2) = 0.0;
    alf(2) = 1.0f;
    have(2) = false;
    have(3) = false;
    ALPHA = 1.0f;
    return;
  }
  if (alf(2) <= TOL || K > 11 || (K > 7 && (have(2) || have(3)))) {
    if (!have(2) && !have(3)) {
      K = -1;
    } else if (have(2) && !(have(3) && fv(2) > fv(3) + 0.001)) {
      K = -2;
    } else {
      K = -3;
      ALPHA = alf(3);
    }
    return;
  }
  ALPHA = QUADFIT(ALF, FV, HAVE);
  if (!have(3) || (have(2) && fv(2) <= fv(3))) {
    alf(3) = alf(2);
    fv(3) = fv(2);
    have(3) = have(2);
  }
  alf(2) = std::max(TOL, ALPHA);
  have(2) = false;
  ALPHA = alf(2);
}

void MTFLOAD(int32_t N, int32_t E, std::span<const double> S, std::span<const double> PSI,
             double POWER, std::span<double> R, std::span<double> ONE, std::span<double> ALOAD) {
  rt::View1<const double> s(S), psi(PSI);
  rt::View1<double> r(R), one(ONE), aload(ALOAD);
  for (int32_t k = 1; k <= E; ++k) r(k) = s(k);
  for (int32_t i = 1; i <= N; ++i) {
    r(IDSYMM(i, i)) -= std::pow(psi(i), POWER);
    one(i) = 1.0;
  }
  MLPSVC(N, R, ONE, ALOAD);
  const double c = QFORM(ONE, R, N);
  const double f = c > 0.0 ? 1.0 / std::sqrt(c) : 0.0;
  for (int32_t i = 1; i <= N; ++i) aload(i) *= f;
}

void MTFSUB(int32_t N, int32_t E, std::span<const double> S, MtfWork& W, std::span<double> PSI,
            std::span<int32_t> INFO) {
  if (INFO.size() < 4) return;
  rt::View1<int32_t> info(INFO);
  info(4) = 3;
  if (N < 1 || int64_t{E} != int64_t{N} * (N + 1) / 2 || S.size() < static_cast<size_t>(E) ||
      PSI.size() < static_cast<size_t>(N))
    return;
  W.resize(N);
  W.iterations = W.restarts = W.trials = W.programmes = 0;

  const int32_t n = N;
  rt::View1<const double> s(S);
  rt::View1<double> psiout(PSI), psi(W.psi), psiold(W.psiold), r(W.r), grad(W.grad), glnew(W.glnew),
      glold(W.glold), mult(W.mult), bvec(W.bvec), sv(W.s), yv(W.y), gp(W.gp), dv(W.dv), wv(W.w),
      red(W.red), lam(W.lam), ev(W.ev), x(W.x);
  rt::View1<int32_t> iact(W.iact);
  rt::Mat1<double> amat(W.amat, n), gsq(W.gsq, n), u(W.u, n), z(W.z, n);

  // Start: GETPSI writes the start into PSI, where it stays unless the
  // iteration converges.
  GETPSI(S, W.red, n, E, W.iact, W.psi, PSI);
  // A matrix with an entry that is not a finite number has no solution;
  // the line search would never settle on its merits.
  for (int32_t k = 1; k <= E; ++k)
    if (!std::isfinite(s(k))) return;

  // Reduced matrix S - diag(p) into red, its trace into T.
  auto reduce = [&](rt::View1<double> p, double& T) {
    for (int32_t k = 1; k <= E; ++k) red(k) = s(k);
    T = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      red(IDSYMM(i, i)) -= p(i);
      T += red(IDSYMM(i, i));
    }
  };
  // Eigen-decomposition of red (destroyed) into lam, u in ascending order;
  // they keep their values when it fails.
  auto eigen = [&]() {
    int32_t ierr = 0;
    EIGSYM(n, n, E, W.red, W.ev, 1, W.z, W.fv1, W.fv2, ierr);
    if (ierr != 0) return false;
    for (int32_t k = 1; k <= n; ++k) {
      lam(k) = ev(n + 1 - k);
      for (int32_t i = 1; i <= n; ++i) u(i, k) = z(i, n + 1 - k);
    }
    return true;
  };
  auto negative_sum = [&]() {
    double t = 0.0;
    for (int32_t k = 1; k <= n; ++k)
      if (lam(k) < 0.0) t += std::fabs(lam(k));
    return t;
  };

  double sdiag = 0.0, soff = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    sdiag += s(IDSYMM(i, i));
    for (int32_t j = 1; j < i; ++j) soff += s(IDSYMM(i, j));
  }
  const double convcr = std::max(TECOPT.CONVCR, 0.001f);

  int32_t L = 0, L0 = 0, m = 1, nact = 0, K = 0;
  double T = 0.0, merit = kNoMerit, prevmerit = kNoMerit;
  bool restarted = true, firstsearch = true, lastfailed = false;

  for (;;) {
    // (Re)start from psi with the identity as quadratic term.
    if (L > 0) ++W.restarts;
    L0 = L;
    firstsearch = true;
    lastfailed = false;
    restarted = true;
    reduce(psi, T);
    for (int32_t k = 1; k <= E; ++k) gp(k) = 0.0;
    for (int32_t i = 1; i <= n; ++i) gp(IDSYMM(i, i)) = 1.0;
    if (!eigen()) return;
    nact = 0;
    merit = kNoMerit;

    for (;;) {
      // A failure restarts from the point the iteration began, or ends the
      // call when the last (re)start is at most two iterations back.
      auto fail = [&]() { return L - L0 > 2; };

      // 500 iterations in all, however many restarts.
      if (L >= kMaxIter) {
        info(4) = 1;
        return;
      }
      L = L + 1;
      W.iterations = L;
      prevmerit = merit;
      if (!(L == 1 || restarted)) {
        for (int32_t i = 1; i <= n; ++i) {
          psiold(i) = psi(i);
          psi(i) = r(i);
          glold(i) = -1.0;
        }
        for (int32_t j = 1; j <= nact; ++j) blas::daxpy(n, mult(j), &amat(1, iact(j)), &glold(1));
      }
      for (int32_t i = 1; i <= n; ++i) grad(i) = -1.0;

      // Multiplicity of the smallest eigenvalue, kept by the last programme.
      if (!restarted) {
        m = 1;
        if (L > 1) {
          m = 0;
          while (m < n && lam(m + 1) - lam(1) < 0.01) ++m;
          auto active = [&](int32_t c) {
            for (int32_t j = 1; j <= nact; ++j)
              if (iact(j) == c) return true;
            return false;
          };
          while (m > 1 && !active(m)) --m;
        }
      }

      // Constraints: products of the eigenvectors of the cluster as
      // equalities, then the linearised eigenvalues.
      const int32_t meq = m * (m - 1) / 2;
      const int32_t q = meq + n;
      int32_t c = 0;
      for (int32_t l = 2; l <= m; ++l)
        for (int32_t j = 1; j <= l - 1; ++j) {
          ++c;
          for (int32_t i = 1; i <= n; ++i) amat(i, c) = u(i, j) * u(i, l);
          bvec(c) = 0.0;
        }
      for (int32_t k = 1; k <= n; ++k) {
        ++c;
        for (int32_t i = 1; i <= n; ++i) amat(i, c) = u(i, k) * u(i, k);
        bvec(c) = -lam(k) / 2.0;
      }

      // Damped BFGS update of G on the Lagrangian gradient.
      if (!(L == 1 || restarted)) {
        for (int32_t i = 1; i <= n; ++i) glnew(i) = grad(i);
        for (int32_t j = 1; j <= nact; ++j) blas::daxpy(n, mult(j), &amat(1, iact(j)), &glnew(1));
        for (int32_t i = 1; i <= n; ++i) {
          sv(i) = psi(i) - psiold(i);
          yv(i) = glnew(i) - glold(i);
        }
        MLPSVC(n, W.gp, W.s, W.w);
        const double sgs = blas::ddot(n, &sv(1), &wv(1));
        if (sgs < 1.0E-12) {
          if (fail()) break;
          return;
        }
        const double sy = blas::ddot(n, &sv(1), &yv(1));
        const double theta = sy >= 0.2 * sgs ? 1.0 : 0.8 * sgs / (sgs - sy);
        for (int32_t i = 1; i <= n; ++i) dv(i) = theta * yv(i) + (1.0 - theta) * wv(i);
        const double sd = blas::ddot(n, &sv(1), &dv(1));
        if (sd < 1.0E-12) {
          if (fail()) break;
          return;
        }
        int32_t k = 0;
        for (int32_t i = 1; i <= n; ++i)
          for (int32_t j = 1; j <= i; ++j) {
            ++k;
            gp(k) = gp(k) - wv(i) * wv(j) / sgs + dv(i) * dv(j) / sd;
          }
      }
      restarted = false;

      // The programme: minimise 1/2 x'Gx - sum(x) subject to the negated
      // columns, equalities first.
      for (int32_t j = 1; j <= n; ++j)
        for (int32_t i = 1; i <= n; ++i) gsq(i, j) = gp(IDSYMM(i, j));
      for (int32_t k = 1; k <= q; ++k)
        for (int32_t i = 1; i <= n; ++i) z(i, k) = -amat(i, k);
      for (int32_t i = 1; i <= n; ++i) ev(i) = 1.0;
      double crval = 0.0;
      int32_t iter[2] = {0, 0};
      int32_t ierr = 0;
      const std::span<double> qpw(W.qpwork.data(), static_cast<size_t>(qpgen2_work_size(n, q)));
      std::span<double> bq(W.bvec.data(), static_cast<size_t>(q));
      // QPGEN2 may turn an equality round in its copy; the right-hand sides
      // of equalities are 0, so bvec is unchanged by that.
      QPGEN2(W.gsq, W.ev, n, n, W.x, crval, W.z, bq, n, q, meq, W.iact, nact, iter, qpw, ierr);
      ++W.programmes;
      if (ierr != 0) {
        nact = 0;
        if (fail()) break;
        return;
      }
      const int32_t kq = std::min(n, q);
      double mu = 0.0;
      for (int32_t j = 1; j <= nact; ++j) {
        mult(j) = qpw[2 * n + kq + j - 1];
        mu = std::max(mu, mult(j));
      }

      double delta = 0.0;
      for (int32_t i = 1; i <= n; ++i)
        delta = std::max(delta, std::fabs(x(i)) / std::max(1.0, std::fabs(psi(i))));

      merit = 0.5 * (T + mu * negative_sum());
      if (merit < 0.0) {
        if (fail()) break;
        return;
      }
      if ((prevmerit < 0.2 * merit && L - L0 > 1) || (prevmerit < 0.4 * merit && L - L0 > 5)) break;

      // Line search along x on the merit.
      float alf[3] = {0.0f, 0.0f, 0.0f};
      double fv[3] = {merit, 0.0, 0.0};
      bool have[3] = {true, false, false};
      float alpha = 0.0f;
      K = 0;
      NEWALF(kSearchTol, K, alf, fv, have, alpha);
      bool extra = firstsearch;
      if (firstsearch) {
        alpha = 2.0f;
        alf[1] = 2.0f;
        firstsearch = false;
      }
      bool accepted = false;
      for (;;) {
        for (int32_t i = 1; i <= n; ++i) r(i) = psi(i) + static_cast<double>(alpha) * x(i);
        reduce(r, T);
        ++W.trials;
        if (eigen()) {
          const double trial = 0.5 * (T + mu * negative_sum());
          // A merit of exactly 0 (S diagonal: the start is the solution)
          // cannot be lowered; a trial that keeps it is accepted.
          if (trial >= 0.0 && (trial < merit * 1.000000000001 || (merit == 0.0 && trial == 0.0))) {
            accepted = true;
            break;
          }
          if (trial >= 0.0) {
            fv[1] = trial;
            have[1] = true;
          }
        }
        if (extra) {
          // the second step after a (re)start is the full one
          extra = false;
          alpha = 1.0f;
          alf[1] = 1.0f;
          have[1] = false;
          continue;
        }
        NEWALF(kSearchTol, K, alf, fv, have, alpha);
        if (K < 1) break;
      }

      double rho = 0.0;
      const double den = sdiag + 2.0 * soff;
      if (den != 0.0) {
        double sr = 0.0;
        for (int32_t i = 1; i <= n; ++i) sr += r(i);
        rho = (sdiag - sr + 2.0 * soff) / den;
      }
      if (accepted && K == 1 && rho >= -0.01 && rho <= 1.01 && delta < convcr) {
        info(4) = 0;
        for (int32_t i = 1; i <= n; ++i) psiout(i) = r(i);
        return;
      }
      if (L >= kMaxIter) {
        info(4) = 1;
        return;
      }
      if (!accepted && lastfailed && L - L0 > 5) break;
      lastfailed = !accepted;
    }
  }
}

}  // namespace pellam
