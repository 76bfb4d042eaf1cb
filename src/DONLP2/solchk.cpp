// solchk.cpp: the problem's solution check and the derivatives of the
// legacy objective (see solchk.h).
#include "DONLP2/solchk.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "DONLP2/o8.h"
#include "DONLP2/problem.h"
#include "core/option_blocks.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Computes derivatives of the installed problem by forward differences, and one Hessian
// analytically from stored response patterns. The difference routines stack: GETHESSIAN
// differentiates UNUM_GRADIENT, which differentiates EF, while GETHESSIAN_A starts from EGRADF.
// They share O8.N as the number of variables and perturb only a working copy of the point.
constexpr int kPatternUnit = 15;  // the pattern scratch file

// A negative O8.N counts as 0, and a span shorter than O8.N limits the work instead of being
// overrun.
std::size_t problem_size(std::size_t have) {
  return std::min(std::size_t(std::max(O8.N, 0)), have);
}

}  // namespace

void SOLCHK() {}

void UNUM_GRADIENT(std::span<const double> X, std::span<double> G) {
  const std::size_t n = problem_size(std::min(X.size(), G.size()));
  std::vector<double> W(X.begin(), X.begin() + std::ptrdiff_t(n));
  if (n == 0) return;
  double F0 = 0.0, F1 = 0.0;
  EF(Vec1(W), F0);
  for (std::size_t i = 0; i < n; ++i) {
    const double keep = W[i];
    W[i] += 1.0e-8;
    EF(Vec1(W), F1);
    G[i] = (F1 - F0) / 1.0e-8;
    // Putting the saved value back avoids the rounding error that subtracting the step could
    // leave.
    W[i] = keep;
  }
}

namespace {

// Column j of H: the forward difference of GRADIENT in direction j.
template <class Gradient>
void difference_hessian(std::span<const double> X, std::span<double> H, double step,
                        Gradient gradient) {
  const std::size_t n = problem_size(X.size());
  // H stays untouched unless it can hold all n * n entries.
  if (n == 0 || H.size() < n * n) return;
  std::vector<double> W(X.begin(), X.begin() + std::ptrdiff_t(n)), G0(n), G1(n);
  gradient(W, G0);
  for (std::size_t j = 0; j < n; ++j) {
    const double keep = W[j];
    W[j] += step;
    gradient(W, G1);
    for (std::size_t i = 0; i < n; ++i) H[j * n + i] = (G1[i] - G0[i]) / step;
    W[j] = keep;
  }
}

}  // namespace

void GETHESSIAN(std::span<const double> X, std::span<double> H) {
  difference_hessian(X, H, 1.0e-8,
                     [](std::vector<double>& W, std::vector<double>& G) { UNUM_GRADIENT(W, G); });
}

void GETHESSIAN_A(std::span<const double> X, std::span<double> H) {
  difference_hessian(X, H, 1.0e-10, [](std::vector<double>& W, std::vector<double>& G) {
    EGRADF(Vec1(W), Vec1(G));
  });
}

// For each pattern, the likelihood L and its first and second derivatives are summed over the
// quadrature nodes, then combined as -L''/L + L'L'/L^2.
void EHESSIANF(std::span<const double> B, std::span<double> H) {
  const std::size_t n = problem_size(B.size());
  O8.NGFEVAL += 1;
  if (H.size() < n * n) return;
  std::fill(H.begin(), H.begin() + std::ptrdiff_t(n * n), 0.0);
  if (n == 0) return;
  std::vector<double> A(n * n), U(n * n), V(n * n), e(n), f(n), s(n);
  std::vector<int32_t> y(n);
  rt::rewind(kPatternUnit);
  for (int32_t r = 1; r <= DATDES.IVB; ++r) {
    if (rt::read_list(kPatternUnit, {std::span<int32_t>(y)}) != 0) break;
    double L = 0.0;
    std::fill(A.begin(), A.end(), 0.0);
    std::fill(U.begin(), U.end(), 0.0);
    std::fill(V.begin(), V.end(), 0.0);
    for (int32_t q = 1; q <= RUNOPT.NQUAD; ++q) {
      const double theta = QUADGR.QNODE[std::size_t(q - 1)], w = QUADGR.QWGT[std::size_t(q - 1)];
      double t = 1.0;
      for (std::size_t i = 0; i < n; ++i) {
        e[i] = std::exp(theta - B[i]);
        const double P = e[i] / (1.0 + e[i]);
        f[i] = y[i] == 1 ? P : 1.0 - P;
        // s is the derivative of log f with respect to B: at theta = B, e = 1 gives -0.5 for a
        // correct answer and 0.5 otherwise.
        s[i] = y[i] == 1 ? -1.0 / (1.0 + e[i]) : P;
        t *= f[i];
      }
      L += t * w;
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
          U[j * n + i] += t * s[i] * w;
          V[j * n + i] += t * s[j] * w;
          if (i != j) {
            A[j * n + i] += t * s[i] * s[j] * w;
          } else {
            // On the diagonal the same factor is differentiated twice, so the product s[i] * s[j]
            // does not apply; the term is t f''/f, which is 0 at e = 1.
            const double d = (1.0 + e[i]) * (1.0 + e[i]);
            A[j * n + i] += (y[i] == 1 ? t * (1.0 - e[i]) / d : t * (e[i] * e[i] - e[i]) / d) * w;
          }
        }
    }
    for (std::size_t k = 0; k < n * n; ++k) H[k] += -A[k] / L + U[k] * V[k] / (L * L);
  }
}

}  // namespace pellam
