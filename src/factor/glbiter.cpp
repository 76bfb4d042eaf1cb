// glbiter.cpp: greatest lower bound to reliability by alternating least
// squares over decreasing ranks.
#include "factor/glbiter.h"

#include <algorithm>
#include <cmath>

#include "numerics/eigsym.h"
#include "numerics/packsym.h"
#include "runtime/array1.h"

namespace pellam {

namespace {

// Sweeps allowed for one trial rank; a rank still moving after that many is dropped.
constexpr int32_t kMaxSweeps = 5000;
// At or below this length the row product is too short to give a direction to divide by.
constexpr double kSmallRow = 1.0E-4;
constexpr double kBoundChange = 1.0E-6;

}  // namespace

// The stepped pattern makes the first K columns linearly independent, so the search starts at full
// rank K. For N = 3 and K = 2 the rows are 1 0 0, 1 1 0 and 1 1 0.
void INITT(std::span<double> T, int32_t N, int32_t K) {
  rt::Mat1<double> t(T, N);
  for (int32_t j = 1; j <= N; ++j)
    for (int32_t i = 1; i <= N; ++i) t(i, j) = (j <= std::min(i, K)) ? 1.0 : 0.0;
}

void GLBITER(std::span<const double> S, int32_t N, double& GLB, int32_t& NRANK, int32_t& NCOUNT,
             std::span<double> PSI, int32_t IADJ, double NOBS, std::span<double> SQ,
             std::span<double> T, std::span<double> V, std::span<double> P, std::span<double> E1,
             std::span<double> E2, std::span<double> FV1, std::span<double> FV2) {
  const int32_t n = N;
  rt::View1<const double> s(S);
  rt::View1<double> psi(PSI), v(V), p(P), e1(E1), e2(E2);
  rt::Mat1<double> sq(SQ, n), t(T, n);
  const int32_t np = n * (n + 1) / 2;

  auto missing = [&]() {
    GLB = 0.0;
    NRANK = -9;
    NCOUNT = -9;
    for (int32_t i = 1; i <= n; ++i) psi(i) = 0.0;
  };
  if (n < 1) {
    GLB = 0.0;
    NRANK = NCOUNT = -9;
    return;
  }

  SYM(S, SQ, n, np);
  double total = 0.0;
  bool variances = true;
  for (int32_t i = 1; i <= n; ++i) {
    // Written as a negated comparison so that a NaN variance is refused too.
    if (!(sq(i, i) > 0.0)) variances = false;
    for (int32_t j = 1; j <= n; ++j) total += sq(i, j);
  }
  if (!variances || !(total > 0.0)) {
    missing();
    return;
  }

  bool found = false;
  // Five variables try ranks 4, 3, 2, 1, while three or fewer start at n itself. The first
  // accepted rank ends the search.
  for (int32_t k = (n > 3 ? n - 1 : n); k >= 1 && !found; --k) {
    INITT(T, n, k);
    for (int32_t i = 1; i <= n; ++i) psi(i) = 0.0;
    double bound = 0.0, previous = 0.0;
    bool converged = false;
    for (int32_t sweep = 1; sweep <= kMaxSweeps && !converged; ++sweep) {
      // Rows of T are replaced in place, so later rows in the same sweep already use the new
      // values.
      for (int32_t i = 1; i <= n; ++i) {
        // v = row i of S without its diagonal times T; columns beyond k of
        // T stay 0
        double vv = 0.0;
        for (int32_t j = 1; j <= k; ++j) {
          double sum = 0.0;
          for (int32_t l = 1; l <= n; ++l)
            if (l != i) sum += sq(i, l) * t(l, j);
          v(j) = sum;
          vv += sum * sum;
        }
        const double len = std::sqrt(vv);
        const double sii = sq(i, i);
        if (len > kSmallRow) {
          // Both branches make row i of (S - diag(psi)) T zero. With sii = 1 and length 0.6 the
          // row gets unit length and psi is 0.4; with length 1.25 psi would be negative, so it is
          // held at 0 and the row keeps length 1.25.
          if (len >= sii) {
            for (int32_t j = 1; j <= k; ++j) t(i, j) = -v(j) / sii;
            psi(i) = 0.0;
          } else {
            for (int32_t j = 1; j <= k; ++j) t(i, j) = -v(j) / len;
            psi(i) = sii - len;
          }
        } else {
          double tt = 0.0;
          for (int32_t j = 1; j <= k; ++j) tt += t(i, j) * t(i, j);
          if (tt > 0.0) {
            const double f = 1.0 / std::sqrt(tt);
            for (int32_t j = 1; j <= k; ++j) t(i, j) *= f;
          }
          // With almost no link to the other rows, the whole variance is unique; the old row is
          // only rescaled to unit length.
          psi(i) = sii;
        }
      }
      double sp = 0.0;
      for (int32_t i = 1; i <= n; ++i) sp += psi(i);
      bound = 1.0 - sp / total;
      // The first sweep has no earlier bound to compare with, so at least two are run.
      converged = sweep > 1 && std::fabs(bound - previous) <= kBoundChange;
      previous = bound;
    }
    if (!converged) continue;

    // Eigenvalues of T T' and of S - diag(psi), descending.
    int32_t ierr1 = 0, ierr2 = 0;
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= i; ++j) {
        double sum = 0.0;
        for (int32_t l = 1; l <= k; ++l) sum += t(i, l) * t(j, l);
        p(IDSYMM(i, j)) = sum;
      }
    EIGSYM(n, n, np, P, E1, 0, {}, FV1, FV2, ierr1);
    // P is filled afresh, its first use for T T' being finished.
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= i; ++j) p(IDSYMM(i, j)) = sq(i, j) - (i == j ? psi(i) : 0.0);
    EIGSYM(n, n, np, P, E2, 0, {}, FV1, FV2, ierr2);
    if (ierr1 != 0 || ierr2 != 0) continue;
    // Scales with the two largest eigenvalues: 2.5 and 1.5 give 0.004. The floor of 1 keeps it at
    // 0.001 or more.
    const double tol = 0.001 * std::max(1.0, e2(1) + (n > 1 ? e2(2) : 0.0));
    // Ends the whole search rather than moving on to a lower rank.
    if (e2(n) <= -tol) {
      missing();
      return;
    }
    int32_t c1 = 0, c2 = 0;
    for (int32_t i = 1; i <= n; ++i) {
      if (e1(i) >= tol) ++c1;
      if (e2(i) < tol) ++c2;
    }
    // The columns of T must fit in the null space of S - diag(psi). For n = 6 and c1 = 2, c2 = 3
    // is accepted with rank 3, while c2 = 1 sends the search to the next lower rank.
    if (c2 >= c1) {
      GLB = bound;
      NRANK = n - c2;
      NCOUNT = c1;
      found = true;
    }
  }
  if (!found) {
    missing();
    return;
  }

  if (IADJ == 1) {
    const double divisor = NRANK == n ? NOBS - n : NOBS - NRANK - 1;
    double sp = 0.0;
    for (int32_t i = 1; i <= n; ++i) sp += psi(i);
    // too few cases for the correction (or nothing unique): unadjusted
    if (divisor > 0.0 && sp > 0.0) {
      const double f = (NOBS - 1.0) / divisor;
      double sa = 0.0;
      for (int32_t i = 1; i <= n; ++i)
        sa += psi(i) <= 0.001 ? 0.01 : std::min(sq(i, i), f * psi(i));
      // Scales the unreliable share: a bound of 0.8 with sp = 1.2 and sa = 1.26 becomes 1 -
      // 0.2*1.05 = 0.79.
      GLB = 1.0 - (1.0 - GLB) * sa / sp;
    }
  }
}

}  // namespace pellam
