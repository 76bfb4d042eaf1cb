/*
 * Fits the Cholesky factor of a correlation matrix by a loading matrix times an orthonormal one,
 * with helpers for smoothing and principal components. EFAC smooths a copy of the matrix, which
 * leaves unique variances at the start of WK, and hands these with the unsmoothed matrix to
 * efac_iterate. There each iteration moves T along a descent direction, refits B to the new T and
 * compares the misfit with the previous one. E links the two halves: it must equal B - L T' for
 * the current B and T whenever the direction or the new B is formed from it.
 */
#include "factor/efac.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "factor/facout.h"
#include "factor/mlprod.h"
#include "factor/mtfsub.h"
#include "numerics/dppfa.h"
#include "numerics/eigsym.h"
#include "numerics/packsym.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

using rt::Mat1;
using rt::View1;

namespace {
// One-based place of (i,j) in the packed triangle, in either index order: (3,2) and (2,3) both
// give 3 + 2 = 5.
inline long pk(long i, long j) { return i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i; }
}  // namespace

int64_t smuthr_words(int64_t n) { return n * n * n + 10 * n * n + 26 * n + 2; }

void SMUTHR(std::span<double> R, int32_t n, std::span<double> W, int32_t& STATUS,
            std::span<double> WORK, int64_t NAVAIL, int64_t& NNEED, bool& FLAG) {
  // Set before the size test, so a caller with too little space still learns the need. STATUS and
  // FLAG keep their values on that early return.
  NNEED = smuthr_words(n);
  if (NAVAIL < NNEED || n < 1) return;
  const int32_t e = n * (n + 1) / 2;
  View1<double> r(R), psi(WORK);
  // The minimum-trace arrays live in their own typed segments, sized once.
  MtfWork mw(n);
  std::array<int32_t, 4> info{};
  int32_t k = 1;
  for (;; ++k) {
    if (k > 10) break;
    // Each pass analyses a fresh copy, so R itself changes only through the shrinking below.
    std::copy_n(R.begin(), e, W.begin());
    MTFSUB(n, e, W.first(std::size_t(e)), mw, WORK.first(std::size_t(n)), info);
    STATUS = info[3];
    if (STATUS != 0) break;
    bool marked = false;
    for (long i = 1; i <= n; ++i) {
      const double h = 1.0 - psi(i);
      // h < 1 means a positive unique variance, which needs no shrinking. For psi = -0.21, h is
      // 1.21 and the factor is 0.98/1.1 = 0.891.
      if (h < 1.0) continue;
      marked = true;
      const double c = 0.98 / std::sqrt(h);
      for (long j = 1; j <= n; ++j)
        if (j != i) r(pk(i, j)) *= c;
    }
    if (!marked) break;
  }
  // k passes 1 only after a pass that shrank something. If the tenth pass still shrinks, k ends at
  // 11 and psi belongs to the matrix before that last shrinking.
  FLAG = k > 1;
}

double TRACE4(std::span<const double> X, int32_t M, int32_t N) {
  double s = 0.0;
  const std::size_t n = std::size_t(M) * std::size_t(N);
  for (std::size_t i = 0; i < n; ++i) s += X[i] * X[i];
  return s;
}

void FACPCA(int32_t N, std::span<double> Q, std::span<const double> S, std::span<double> EIG,
            std::span<double> W, std::span<double> A, std::span<double> DIAG, int32_t& IERR) {
  IERR = 0;
  const int32_t NP = N * (N + 1) / 2;
  // EIGSYM gets a copy because S is read-only. W serves it as two work vectors and is used again
  // below for the product.
  std::copy_n(S.begin(), NP, A.begin());
  EIGSYM(N, N, NP, A, EIG, 1, Q, W.first(std::size_t(N)),
         W.subspan(std::size_t(N), std::size_t(N)), IERR);
  if (IERR != 0) return;
  View1<double> eig(EIG), diag(DIAG);
  Mat1<double> q(Q, N), w(W, N);
  // The eigenvalues are in descending order, so the positive ones are the leading npos.
  int32_t npos = 0;
  while (npos < N && eig(npos + 1) > 0.0) ++npos;
  if (npos == 0) {
    IERR = 1;
    return;
  }
  for (long k = 1; k <= npos; ++k) {
    const double s = std::sqrt(eig(k));
    for (long i = 1; i <= N; ++i) q(i, k) *= s;
  }
  // The product of the npos scaled columns with their own transpose is the part of S they
  // reproduce; its diagonal goes to DIAG.
  MLFFTR(Q, Q, W, npos, N, N);
  for (long i = 1; i <= N; ++i) diag(i) = w(i, i);
}

int64_t efac_work_doubles(int64_t N, int64_t F) {
  const int64_t M = N + F;
  // The second term is the split made in efac_iterate: a residual of N*M and two vectors of M and
  // N. For N = 8 and F = 2 it is 98, against 1362 for the smoothing.
  return std::max(smuthr_words(N), N * M + M + N);
}

void EFAC(std::span<const double> RS, std::span<double> RW, int32_t N, int32_t F, int32_t M,
          std::span<double> L, std::span<double> B, std::span<double> T, std::span<double> E,
          std::span<double> BN, std::span<double> TN, std::span<double> TT, std::span<double> D,
          std::span<double> U, std::span<double> V, std::span<double> SV, std::span<double> WK,
          int32_t& IERR, int32_t& ITER, int32_t UNIT, int64_t LIMIT, int64_t& COUNT) {
  const int32_t NP = N * (N + 1) / 2;
  std::copy_n(RS.begin(), NP, RW.begin());
  int32_t status = 0;
  bool flag = false;
  SMUTHR(RW, N, V, status, WK, LIMIT, COUNT, flag);
  // On this return IERR and ITER are not set, so the caller must compare COUNT with LIMIT before
  // reading them.
  if (COUNT > LIMIT || N * M + M + N > LIMIT) {
    COUNT = std::max<int64_t>(COUNT, int64_t(N) * M + M + N);
    return;
  }
  // The smoothed matrix only supplies the start: R itself is factored.
  efac_iterate(RS, RW, N, F, M, L, B, T, E, BN, TN, TT, D, U, V, SV, WK.first(std::size_t(N)), WK,
               IERR, ITER, UNIT);
}

void efac_iterate(std::span<const double> RS, std::span<double> RW, int32_t N, int32_t F,
                  int32_t M, std::span<double> L, std::span<double> B, std::span<double> T,
                  std::span<double> E, std::span<double> BN, std::span<double> TN,
                  std::span<double> TT, std::span<double> D, std::span<double> U,
                  std::span<double> V, std::span<double> SV, std::span<const double> PSI,
                  std::span<double> WK, int32_t& IERR, int32_t& ITER, int32_t UNIT,
                  SvdRoutine SVD) {
  IERR = 0;
  ITER = 0;
  const int32_t NP = N * (N + 1) / 2;
  const std::size_t NM = std::size_t(N) * std::size_t(M);
  std::copy_n(RS.begin(), NP, RW.begin());
  int32_t info = 0;
  DPPFA(RW, N, info);
  if (info != 0) {
    IERR = info;
    if (UNIT > 0)
      rt::write(UNIT,
                "(' *** ERROR IN FACTOR ANALYSIS.  CORRELATION MATRIX IS',' NOT POSITIVE "
                "DEFINITE.')");
    return;
  }
  SYM(RW, L, N, NP);
  Mat1<double> l(L, N), b(B, N), t(T, M), e(E, N), bn(BN, N), v(V, N);
  // SYM fills both triangles, while the Cholesky factor is lower triangular, so the upper part is
  // cleared.
  for (long j = 2; j <= N; ++j)
    for (long i = 1; i < j; ++i) l(i, j) = 0.0;

  // Start values; PSI may share WK, so it is read before WK is written.
  View1<const double> w(PSI);
  std::fill_n(T.begin(), NM, 0.0);
  // T starts as an identity block over zeros, which already has orthonormal columns.
  for (long i = 1; i <= N; ++i) t(i, i) = 1.0;
  std::fill_n(B.begin(), NM, 0.0);
  for (long k = 1; k <= F; ++k)
    for (long i = 1; i <= N; ++i) b(i, k) = l(i, k);
  // The cap at 0.99 keeps the diagonal loading at 0.1 or more and the root real. A value of 0.36
  // gives 0.8; a negative one gives more than 1.
  for (long j = 1; j <= F; ++j) b(j, j) = std::sqrt(1.0 - std::min(w(j), 0.99));
  for (long i = 1; i <= N; ++i) {
    double h = 0.0;
    for (long k = 1; k <= F; ++k) h += b(i, k) * b(i, k);
    // The unique deviation fills the row up to unit length; a row whose loadings already reach 1
    // gets 0.
    b(i, F + i) = std::sqrt(1.0 - std::min(h, 1.0));
  }

  std::span<double> res = WK.first(NM);
  std::span<double> svdw = WK.subspan(NM, std::size_t(M));
  std::span<double> svde = WK.subspan(NM + std::size_t(M), std::size_t(N));
  // E = B - L T'.
  auto residual = [&](std::span<const double> TX, std::span<double> X) {
    MLFFTR(L, TX, X, N, N, M);
    for (std::size_t k = 0; k < NM; ++k) X[k] = B[k] - X[k];
  };
  residual(T, E);
  double f0 = 0.5 * TRACE4(E, N, M);
  const double eps = std::numeric_limits<double>::epsilon();
  const double noise = 100.0 * double(NM) * eps * eps;
  if (UNIT > 0)
    rt::write(UNIT,
              "(/' ITERATIVE SUMMARY OF EFAC METHOD'//' ITER.  ALPHA1    CDEL    VDEL     F       "
              "G')");

  for (int32_t it = 1; it <= 1000; ++it) {
    // D = E' L is the negative gradient of the criterion with respect to T.
    ITER = it;
    MLTRFF(E, L, D, N, M, N);
    float alpha = 1.0f;
    double cdel = 0.0, vdel = 0.0;
    bool conv1 = false;
    for (;;) {
      // TT is rebuilt from T for each trial, as it is handed to the decomposition as its input. T
      // and B stay untouched until a trial is accepted, so a failed decomposition leaves the last
      // completed iteration.
      for (std::size_t k = 0; k < NM; ++k) TT[k] = T[k] + double(alpha) * D[k];
      int32_t sinfo = 0;
      SVD(TT, M, M, N, SV, svde, U, M, V, N, svdw, 21, sinfo);
      if (sinfo != 0) {
        IERR = sinfo;
        if (UNIT > 0)
          rt::write(UNIT,
                    "(' *** ERROR IN FACTOR ANALYSIS.  FAILURE IN SINGULAR',' VALUE "
                    "DECOMPOSITION.')");
        return;
      }
      double s = 0.0;
      for (long i = 0; i < N; ++i) s += (SV[std::size_t(i)] - 1.0) * (SV[std::size_t(i)] - 1.0);
      // Root mean square distance of the singular values from 1, which shows how far the trial was
      // from orthonormal columns.
      cdel = std::sqrt(s / N);
      // U V' drops the singular values and is the nearest matrix with orthonormal columns.
      MLFFTR(U, V, TN, N, M, N);
      residual(TN, res);
      const double f1 = 0.5 * TRACE4(res, N, M);
      // The change in T is judged on the full step alone; a halved step would look small without
      // being near a solution.
      if (alpha == 1.0f) {
        double a = 0.0;
        for (std::size_t k = 0; k < NM; ++k) a += std::fabs(TN[k] - T[k]);
        vdel = a / double(NM);
        conv1 = vdel <= 0.001;
      }
      // The step runs through 1, 0.5, 0.25, 0.125 and 0.0625. The last is accepted even when the
      // criterion has risen, which bounds the search at five trials.
      if (f1 <= f0 || alpha <= 0.1f) break;
      alpha /= 2.0f;
    }
    std::copy_n(TN.begin(), NM, T.begin());
    std::copy_n(res.begin(), NM, E.begin());
    // Least-squares B for this T: the lower triangle of the first F columns
    // and the diagonal of the unique part of L T'.
    std::fill_n(BN.begin(), NM, 0.0);
    // Since E = B - L T', the difference B - E is L T' itself. Copying its entries at the free
    // places and leaving zeros elsewhere gives the best B of that structure.
    for (long k = 1; k <= F; ++k)
      for (long i = k; i <= N; ++i) bn(i, k) = b(i, k) - e(i, k);
    for (long i = 1; i <= N; ++i) bn(i, F + i) = b(i, F + i) - e(i, F + i);
    FACSIGN(N, M, BN, {}, T, false, true);
    MTXP(N, M, N, BN, T, V, N, M, M, N, N, N);
    // V is free again after the trial and takes the misfit L - B T. Its size g is listed but plays
    // no part in the stopping test.
    for (long j = 1; j <= N; ++j)
      for (long i = 1; i <= N; ++i) v(i, j) = l(i, j) - v(i, j);
    const double g = 0.5 * TRACE4(V, N, N);
    std::copy_n(BN.begin(), NM, B.begin());
    // B has been replaced and T was handed to FACSIGN, so E is formed anew before f and the next
    // direction use it.
    residual(T, E);
    const double f = 0.5 * TRACE4(E, N, M);
    // With F = N the fit can become exact; f then moves only by rounding
    // noise (about M N eps^2), which the relative test alone would never
    // accept, and an exact fit would be reported as 1000 iterations without
    // convergence. Changes below that noise count as none.
    const bool converged = conv1 && std::fabs(f - f0) <= 0.0001 * f0 + noise;
    if (UNIT > 0) rt::write(UNIT, "(1X,I5,5F8.4)", {it, double(alpha), cdel, vdel, f, g});
    if (converged) return;
    f0 = f;
  }
  // Reached after 1000 iterations; B and T of the last one are kept.
  IERR = -1;
}

}  // namespace pellam
