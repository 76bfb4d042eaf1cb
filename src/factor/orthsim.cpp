/*
 * Searches for an orthonormal transformation T that makes the columns of squared rotated loadings
 * as near to mutually orthogonal as possible. ORTHSIM draws random starts, lets orthsim_start
 * iterate each one, and writes the loadings of the best start to OUT, with completing columns when
 * R is below M. ORTH is the entry for R = M: it cuts one workspace into the pieces laid out by
 * orth_layout. ORTHSIM_SAVED holds the previous criterion and its change, and carries them from
 * one start or call to the next until reset_orthsim_saved clears it.
 */
#include "factor/orthsim.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "factor/mlprod.h"
#include "factor/random_start.h"
#include "numerics/dsvdc.h"
#include "numerics/eigsym.h"
#include "numerics/invsym.h"
#include "numerics/packsym.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr int32_t kStarts = 100;
constexpr int32_t kMaxIter = 50;
// The stopping change, a single-precision constant.
constexpr double kStop = double(1.0E-4f);

// Negative sizes become 0, so that they do not wrap to huge unsigned values.
std::size_t sz(int64_t n) { return static_cast<std::size_t>(std::max<int64_t>(n, 0)); }

}  // namespace

void reset_orthsim_saved() { ORTHSIM_SAVED = OrthsimSaved{}; }

// Forms K'K packed row by row through the diagonal: with indices from 0, row 2 and column 1 go to
// position 4.
void MLPTRN(std::span<double> P, std::span<const double> K, int32_t n, int32_t r) {
  std::size_t at = 0;
  for (int32_t i = 0; i < r; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      double s = 0.0;
      const double* ki = K.data() + sz(int64_t(i) * n);
      const double* kj = K.data() + sz(int64_t(j) * n);
      for (int32_t t = 0; t < n; ++t) s += ki[t] * kj[t];
      P[at++] = s;
    }
}

double orthsim_start(int32_t N, int32_t M, int32_t R, std::span<const double> A,
                     std::span<double> B, std::span<double> K, std::span<double> D,
                     std::span<double> T, std::span<double> U, std::span<double> V,
                     std::span<double> P, std::span<double> SIGMA, std::span<int32_t> IW,
                     int32_t& LP) {
  OrthsimSaved& sv = ORTHSIM_SAVED;
  const std::size_t nr = sz(int64_t(N) * R);
  double f = 0.0;
  int32_t it = 1;
  for (; it <= kMaxIter; ++it) {
    MTXP(N, M, R, A, T, B, N, M, M, R, N, R);
    for (std::size_t i = 0; i < nr; ++i) K[i] = B[i] * B[i];
    MLPTRN(P, K, N, R);
    double s = 0.0;
    for (int32_t j = 1; j <= R; ++j) {
      // The diagonal must be read before INVSYM replaces P by the inverse. For j = 3 it sits at 3
      // * 4 / 2 - 1 = 5. A zero diagonal is left out because it has no logarithm.
      const double pjj = P[sz(int64_t(j) * (j + 1) / 2 - 1)];
      if (pjj > 0.0) s += std::log(pjj);
    }
    double logdet = 0.0, det = 0.0;
    int32_t ier = 0;
    INVSYM(R, P, IW, SIGMA, V, 1.0E-15f, it, "ORTHSIM2", logdet, det, ier);
    if (ier == 1) {
      f = 1.0;
      // This makes the change computed below equal to 1, so a pass with a singular matrix never
      // counts as settled.
      sv.prev_f = 2.0;
    } else {
      // This is the log of det(K'K) over the product of its diagonal. It is at most 0, and reaches
      // 0 when the columns of K are orthogonal.
      f = logdet - s;
    }
    // The gradient factor D = (K (K'K)^-1) o B; T <- A'D.
    MLPFLS(N, R, K, P, D);
    for (std::size_t i = 0; i < nr; ++i) D[i] *= B[i];
    MLTRFF(A, D, T, N, M, R);
    // T <- U V', the orthogonal matrix nearest to it (B lent as work).
    int32_t info = 0;
    DSVDC(T, M, M, R, SIGMA, P, U, M, V, R, B, 11, info);
    MLFFTR(U, V, T, R, M, R);
    const double delta = std::fabs(f - sv.prev_f);
    // Two successive small changes are required, so one chance standstill does not end the start.
    // The test on it matters because the first pass is compared with the value left by an earlier
    // start.
    if (it > 1 && delta < kStop && sv.prev_delta < kStop) break;
    sv.prev_f = f;
    sv.prev_delta = delta;
  }
  // LP is the pass that met the stopping test, or kMaxIter + 1 = 51 when none did.
  LP = it;
  return f;
}

void ORTHSIM(int32_t N, int32_t M, int32_t R, std::span<const double> A, std::span<double> B,
             std::span<double> K, std::span<double> D, std::span<double> T, std::span<double> U,
             std::span<double> V, std::span<double> P, std::span<double> SIGMA, std::span<double> E,
             std::span<int32_t> IW, std::span<double> OUT, int32_t UNIT) {
  (void)UNIT;  // the progress lines go to the window
  const std::size_t n = sz(N);
  const int32_t c = M - R;  // columns completed from the complement of T
  double best = -1.0E30;
  for (int32_t start = 1; start <= kStarts; ++start) {
    QRANDM(M, R, T, U, E, SIGMA);
    int32_t lp = 0;
    const double f = orthsim_start(N, M, R, A, B, K, D, T, U, V, P, SIGMA, IW, lp);
    rt::write(rt::CONSOLE, "(' NRANDM, LP, F =',2I4,F9.5)", {start, lp, f});
    // A tie keeps the earlier start, and the negated test also skips a NaN.
    if (!(f > best)) continue;
    best = f;
    // B has to be formed again, because orthsim_start used it as work space and changed T after B
    // was last computed.
    MTXP(N, M, R, A, T, B, N, M, M, R, N, R);
    if (c > 0) {
      // The complement: the eigenvectors of I - T T' with the eigenvalue 1,
      // scaled by the square roots of their eigenvalues.
      MLFFTR(T, T, E, R, M, M);
      std::size_t at = 0;
      for (int32_t i = 1; i <= M; ++i)
        for (int32_t j = 1; j <= i; ++j)
          V[at++] = (i == j ? 1.0 : 0.0) - E[sz(int64_t(j - 1) * M + i - 1)];
      int32_t ierr = 0;
      EIGSYM(M, M, M * (M + 1) / 2, V, SIGMA, 1, E, U.first(sz(M)), U.subspan(sz(M), sz(M)), ierr);
      for (int32_t k = 0; k < c; ++k) {
        const double w = std::sqrt(std::fabs(SIGMA[sz(k)]));
        for (int32_t i = 0; i < M; ++i) E[sz(int64_t(k) * M + i)] *= w;
      }
      MTXP(N, M, M, A, E, D, N, M, M, M, N, M);
      std::copy_n(D.begin(), n * sz(c), OUT.begin());
    }
    // The completing columns come first in OUT and the rotated ones after them: with M = 5 and R =
    // 3, columns 1 and 2 are the complement and 3 to 5 come from B.
    std::copy_n(B.begin(), n * sz(R), OUT.begin() + std::ptrdiff_t(n * sz(c)));
  }
}

OrthLayout orth_layout(int32_t N, int32_t M) {
  const int64_t n = std::max(N, 0), m = std::max(M, 0);
  OrthLayout l{};
  int64_t at = 0;
  // Offsets count half doubles, so a double takes 2 units and an integer 1. Each length is even,
  // which makes the halving in ORTH exact: M = 3 integers take 3 + 1 = 4 units, or 2 doubles.
  auto take = [&](int64_t& start, int64_t words) {
    start = at;
    at += words;
  };
  take(l.b, 2 * n * m);
  take(l.k, 2 * n * m);
  take(l.d, 2 * n * m);
  take(l.t, 2 * m * m);
  take(l.u, 2 * m * m);
  take(l.v, 2 * m * m);
  take(l.p, 2 * (m * (m + 1) / 2));
  take(l.sigma, 2 * m);
  take(l.e, 2 * m * m);
  take(l.iw, m + m % 2);  // integers, rounded to whole doubles
  take(l.out, 2 * n * m);
  l.words = at;
  return l;
}

int64_t ORTH(std::span<const double> A, std::span<double> W, int32_t N, int32_t M) {
  const OrthLayout l = orth_layout(N, M);
  const int64_t need = l.words / 2;
  // A short workspace is reported as the number of doubles lacking, before anything is written. N
  // = M = 1 needs 22 / 2 = 11 doubles, so a W of 8 returns 3.
  if (int64_t(W.size()) < need) return need - int64_t(W.size());
  auto seg = [&](int64_t start, int64_t end) {
    return W.subspan(sz(start / 2), sz((end - start) / 2));
  };
  std::vector<int32_t> iw(sz(std::max(M, 1)));
  // Each piece ends where the next one starts, so this call depends on the order of the take calls
  // in orth_layout. The result is left in the last piece.
  ORTHSIM(N, M, M, A, seg(l.b, l.k), seg(l.k, l.d), seg(l.d, l.t), seg(l.t, l.u), seg(l.u, l.v),
          seg(l.v, l.p), seg(l.p, l.sigma), seg(l.sigma, l.e), seg(l.e, l.iw), iw,
          seg(l.out, l.words), 0);
  return 0;
}

}  // namespace pellam
