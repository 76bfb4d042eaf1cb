/*
 * Fits a factor model by iterating on psi, then builds the loadings from the final psi. Each pass
 * of the main loop measures the criterion at the current psi, shortens the last step or accepts
 * it, and solves for the next one. The stages share their arrays: A holds in turn the matrix to be
 * analysed, the Newton system and the step, while Z, G, V1 and H are refilled along the way, so
 * the stages cannot be reordered.
 */
#include "factor/facml.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/dsolv.h"
#include "numerics/eigsym.h"
#include "numerics/gratio.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

using rt::Mat1;
using rt::View1;

namespace {
// Maps either triangle onto the packed lower one, 1-based, so callers need not order the
// subscripts: pk(3, 2) and pk(2, 3) both give 3 * 2 / 2 + 2 = 5.
inline long pk(long i, long j) { return i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i; }
}  // namespace

void FACML(std::span<double> RI, int32_t N, int32_t M, std::span<double> PSI,
           std::span<double> LOAD, int32_t MAXIT, int32_t& IERR, std::span<double> A,
           std::span<double> V1, std::span<double> H, std::span<double> G, std::span<double> V2,
           std::span<double> S, std::span<double> Z, int32_t& ITER, float TOL, int32_t UNIT) {
  (void)V2;
  View1<double> ri(RI), psi(PSI), a(A), g(G), s(S), h(H), v1(V1);
  Mat1<double> z(Z, N), load(LOAD, N);
  const int u = std::abs(UNIT);
  const long NPACK = long(N) * (N + 1) / 2;
  const long NA = long(N + 1) * (N + 2) / 2;
  const int32_t NU = N - M;  // unique components 1..NU

  if (UNIT >= 0)
    rt::write(u,
              "(/' ITERATION FOR MAXIMUM LIKELIHOOD'/1X,32('-')/' ITERATION   MAXIMUM CHANGE IN "
              "   LIKELIHOOD CRITERION  ','    NUMBER OF'/'  NUMBER      SQRT(UNIQUENESS)      TO "
              "BE MINIMIZED     ','  STEP HALVINGS'/)");
  IERR = 0;
  // Must be read before the first eigen-analysis, which writes the eigenvectors over it.
  const double n = double(float(z(1, 1)));
  ITER = 0;
  double delta = 0.0;
  int32_t halvings = 0;
  // Large enough for the first criterion to be accepted, which matters because S holds no step
  // yet.
  double f0 = double(1.0e36f);
  const char* mark = " ";
  // The sweep of the Newton system carries the gradient row along, so its
  // work vector needs N + 1 entries, one more than any N-vector here.
  std::vector<double> sweep(std::size_t(N) + 1);
  double f = 0.0;

  auto eigen_error = [&] {
    IERR = 4;
    rt::write(u, "(/' ***  ERROR  *** IN EIGENANALYSIS.  COMPUTATION CANNOT PROCEED.'/)");
  };

  while (true) {
    // Criterion from the eigenvalues of diag(psi) R^-1 diag(psi).
    for (long i = 1; i <= N; ++i)
      for (long j = 1; j <= i; ++j) a(pk(i, j)) = psi(i) * psi(j) * ri(pk(i, j));
    int32_t ierr = 0;
    EIGSYM(N, N, int32_t(NPACK), A, G, 1, Z, V1, H, ierr);
    if (ierr != 0) return eigen_error();
    f = 0.0;
    // Each term is zero at g = 1 and positive elsewhere; g = 0.5 adds -0.693 + 2 - 1 = 0.307. With
    // M = N the loop is empty and f stays 0.
    for (int32_t k = NU; k >= 1; --k) {
      if (!(g(k) > 0.0)) {
        IERR = 5;
        rt::write(u,
                  "(/' ***  ERROR  *** UNABLE TO PERFORM MAXIMUM LIKELIHOOD ANALYSIS PROBABLY DUE "
                  "TO')");
        rt::write(u, "(17X,'REQUESTING TOO MANY FACTORS.'/)");
        return;
      }
      f += std::log(g(k)) + 1.0 / g(k) - 1.0;
    }
    // A shortened step may change f little just by being short, so it does not count as
    // convergence.
    if (halvings == 0 && std::fabs(f - f0) < double(1.0e-8f) * std::max({f, f0, 1.0})) break;
    if (!(f < double(1.001f) * f0)) {
      if (halvings < 10) {
        for (long i = 1; i <= N; ++i) {
          // The whole step was already subtracted, so adding back half leaves the old psi minus s
          // / 2; a second halving leaves it minus s / 4.
          s(i) /= 2.0;
          psi(i) += s(i);
        }
        delta /= 2.0;
        halvings += 1;
        continue;
      }
      if (UNIT > 0)
        rt::write(u,
                  "(/' *** WARNING *** MORE THAN TEN STEP HALVINGS IN MAXIMUM LIKELIHOOD "
                  "ESTIMATION'/)");
    }
    // Accepted.
    f0 = f;
    if (UNIT > 0) {
      if (ITER > 0)
        rt::write(u, "(1X,I6,1X,A1,2F22.6,I15)",
                  {ITER, std::string_view(mark), delta, f, halvings});
      else
        rt::write(u, "(31X,F22.6)", {f});
    }
    halvings = 0;
    for (long k = 1; k <= long(N) * N; ++k)
      if (std::fabs(Z[std::size_t(k - 1)]) < double(1.0e-8f)) Z[std::size_t(k - 1)] = 0.0;

    // Newton system, first with the full Hessian.
    bool full = true;
    while (true) {
      // DSOLV overwrites the system, so a second attempt has to rebuild the gradient row as well.
      std::fill(A.begin(), A.begin() + NA, 0.0);
      const long grow = long(N) * (N + 1) / 2;  // row N+1 starts after this
      for (int32_t k = NU; k >= 1; --k) {
        for (long i = 1; i <= N; ++i) {
          double t = 0.0;
          for (long j = 1; j <= N; ++j) t += ri(pk(i, j)) * psi(j) * z(j, k);
          // Times z(i, k), this is the derivative of ln g(k) with respect to psi(i), which the
          // gradient below relies on.
          v1(i) = 2.0 * t / g(k);
        }
        if (full) {
          for (int32_t l = N; l >= NU + 1; --l) {
            // The gap between the two eigenvalues is the divisor below: g(k) = 1.1 and g(l) = 0.3
            // give c = (1.4 - 2) / 0.8 = -0.75.
            if (g(k) == g(l)) {
              IERR = 5;
              rt::write(u,
                        "(/' ***  ERROR  *** UNABLE TO PERFORM MAXIMUM LIKELIHOOD ANALYSIS "
                        "PROBABLY DUE TO')");
              rt::write(u, "(17X,'EQUAL EIGENVALUES.'/)");
              return;
            }
            const double c = (g(k) + g(l) - 2.0) / (g(k) - g(l));
            for (long i = 1; i <= N; ++i)
              for (long j = 1; j <= i; ++j)
                a(pk(i, j)) += c * (v1(i) * z(i, l)) * (v1(j) * z(j, l));
          }
        } else {
          for (long i = 1; i <= N; ++i)
            for (long j = 1; j <= i; ++j) a(pk(i, j)) += v1(i) * v1(j);
        }
        for (long i = 1; i <= N; ++i) {
          if (full) a(pk(i, i)) -= 0.5 * (1.0 - 3.0 / g(k)) * v1(i) * v1(i);
          // Chain rule: the derivative of f with respect to ln g is 1 - 1/g.
          a(grow + i) += (1.0 - 1.0 / g(k)) * v1(i) * z(i, k);
        }
      }
      if (!full) {
        for (long i = 1; i <= N; ++i)
          for (long j = 1; j <= i; ++j) {
            // The elementwise product of two sums of outer products has no negative eigenvalue in
            // exact arithmetic. The gradient row is not scaled.
            double w = 0.0;
            for (long k = 1; k <= NU; ++k) w += z(i, k) * z(j, k);
            a(pk(i, j)) *= w;
          }
      }
      mark = "*";
      int32_t ier = 0;
      DSOLV(A, H, sweep, 1.0e-8f, 2, ier, N);
      if (ier == 0 && N > 0) {
        if (full) mark = " ";
        break;
      }
      if (full) {
        full = false;
        continue;
      }
      IERR = 2;
      rt::write(u,
                "(/' ***  ERROR  *** MAXIMUM LIKELIHOOD ESTIMATION FAILED BECAUSE THE MATRIX "
                "OF'/17X,'APPROXIMATE SECOND DERIVATIVES IS NOT POSITIVE DEFINITE.'/)");
      return;
    }
    // Step.
    const long grow = long(N) * (N + 1) / 2;
    delta = 0.0;
    for (long i = 1; i <= N; ++i) {
      // DSOLV has left the solution in row N + 1, in place of the gradient.
      s(i) = a(grow + i);
      delta = std::max(delta, std::fabs(s(i)));
      psi(i) -= s(i);
    }
    ITER += 1;
    // A short step ends the loop only if it came from the full Hessian. Here f still belongs to
    // the psi before this step.
    if (delta < double(TOL) && full) break;
    if (ITER >= MAXIT) {
      IERR = 1;
      break;
    }
  }

  // Finish: R^-1 = LL'.
  int32_t ier = 0;
  DSOLV(RI, H, V1, 0.0f, 3, ier, N);
  if (UNIT > 0) rt::write(u, "(1X,I6,1X,A1,2F22.6,I15)", {ITER, std::string_view(mark), delta});
  const double chisq = f * n;
  // N = 6 and M = 2 give (16 - 8) / 2 = 4; N = 6 and M = 4 give -3, which becomes 0.
  int32_t df = ((N - M) * (N - M) - N - M) / 2;
  if (df < 1) df = 0;
  double p = 1.0;
  SA01AD(chisq, df, p);
  if (UNIT > 0)
    rt::write(u,
              "(/' GOODNESS-OF-FIT CHI-SQUARE =',F10.3,'  D.F. =',I4,'  P-VALUE =',F6.3)",
              {chisq, df, p});
  // A = L' diag(psi^2) L.
  for (long i = 1; i <= N; ++i)
    for (long l = 1; l <= i; ++l) {
      // With B = diag(psi) L this is B'B, which has the same eigenvalues as BB' = diag(psi) R^-1
      // diag(psi). L is lower triangular and l <= i, so terms with j < i vanish.
      double t = 0.0;
      for (long j = i; j <= N; ++j) t += ri(pk(j, i)) * psi(j) * psi(j) * ri(pk(j, l));
      a(pk(i, l)) = t;
    }
  int32_t ierr = 0;
  EIGSYM(N, N, int32_t(NPACK), A, G, 1, Z, V1, H, ierr);
  if (ierr != 0) return eigen_error();
  for (long k = 1; k <= M; ++k)
    for (long i = 1; i <= N; ++i) {
      // Eigenvectors are taken from the last backwards: with N = 6, factor 1 uses column 6 and
      // factor 2 column 5.
      const double x = z(i, N - k + 1);
      load(i, k) = std::fabs(x) > double(1.0e-8f) ? x : 0.0;
    }
  if (UNIT > 0) {
    rt::write(u,
              "(//' APPROXIMATE DERIVATIVE USED IF AN ASTERISK APPEARS AFTER ','THE ITERATION "
              "NUMBER.')");
    rt::write(u, "(//' CANONICAL CORRELATIONS'/1X,22('-')/1X)");
  }
  for (long k = 1; k <= M; ++k) {
    // An eigenvalue of 0.36 gives q = 0.64 and a correlation of 0.8.
    const double q = 1.0 - g(N - k + 1);
    if (!(q > 0.0)) {
      IERR = 3;
      rt::write(u,
                "(/' ***  ERROR  *** MAXIMUM LIKELIHOOD ESTIMATION FAILED BECAUSE AN "
                "EIGENVALUE'/17X,'EXCEEDED ONE.'/)");
      return;
    }
    const double rho = std::sqrt(q);
    if (UNIT > 0) rt::write(u, "(1X,F22.4)", {rho});
    // L' x = rho * column k, back substitution from variable N to 1.
    for (long i = N; i >= 1; --i) {
      // Solved in place: entries below i already hold the solution, while entry i still holds the
      // right-hand side.
      double t = rho * load(i, k);
      for (long j = i + 1; j <= N; ++j) t -= ri(pk(j, i)) * load(j, k);
      load(i, k) = t / ri(pk(i, i));
    }
  }
  // H was work space for EIGSYM and DSOLV until now, so the communalities can only be stored at
  // the end.
  for (long i = 1; i <= N; ++i) {
    double t = 0.0;
    for (long k = 1; k <= M; ++k) t += load(i, k) * load(i, k);
    h(i) = t;
  }
}

}  // namespace pellam
