// invert.cpp: reverse-Cholesky inverse of order at most 7.
#include "numerics/invert.h"

#include <array>
#include <cmath>

#include "numerics/packsym.h"
#include "runtime/array1.h"

namespace pellam {

// Works in three stages: factor A from its last row up, invert the triangular factor L into M, and
// form each inverse as M times its transpose. One M serves the trailing blocks too, because a
// trailing block of A depends on the matching trailing block of L alone. On the IER 4 returns AINV
// is left unwritten.
void INVERT(std::span<const double> A, std::span<double> AINV, std::span<double> B,
            int32_t N, double& DET, int32_t& IER) {
  // The internal arrays hold a packed matrix of order 7; a larger order
  // would run past them, so it is refused.
  if (N < 1 || N > 7) {
    DET = 0.0;
    IER = 4;
    return;
  }
  std::array<double, 28> s{}, l{}, m{};
  rt::View1<const double> a(A);
  rt::View1<double> ainv(AINV);
  rt::Mat1<double> b(B, 5);
  auto S = [&](int32_t i, int32_t j) -> double& { return s[IDSYMM(i, j) - 1]; };
  auto L = [&](int32_t i, int32_t j) -> double& { return l[IDSYMM(i, j) - 1]; };
  auto M = [&](int32_t i, int32_t j) -> double& { return m[IDSYMM(i, j) - 1]; };
  auto Aij = [&](int32_t i, int32_t j) { return a(IDSYMM(i, j)); };

  DET = 1.0;
  // Preset so that the early return below reports failure; DET then holds the product over the
  // rows done so far.
  IER = 4;
  b(1, 1) = 1.0 / Aij(N, N);
  for (int32_t r = N; r >= 1; --r) {
    // S holds the contributions of the rows already factored. The negated test refuses NaN as
    // well.
    if (!(Aij(r, r) > S(r, r) + 5.0e-8)) return;
    L(r, r) = std::sqrt(Aij(r, r) - S(r, r));
    DET = DET * L(r, r) * L(r, r);
    if (r == 1) break;
    for (int32_t c = r - 1; c >= 1; --c) L(r, c) = (Aij(r, c) - S(r, c)) / L(r, r);
    for (int32_t p = 1; p <= r - 1; ++p)
      for (int32_t q = 1; q <= p; ++q) S(p, q) += L(r, p) * L(r, q);
  }
  M(1, 1) = 1.0 / L(1, 1);
  for (int32_t j = 2; j <= N; ++j) {
    M(j, j) = 1.0 / L(j, j);
    // c runs down because M(j, c) needs M(j, c+1) to M(j, j). For A(1,1) = 5, A(2,1) = 2, A(2,2) =
    // 4: L(2,1) = 1, L(1,1) = 2 and M(2,1) = -0.5 * 1 / 2 = -0.25.
    for (int32_t c = j - 1; c >= 1; --c) {
      double t = 0.0;
      for (int32_t o = c + 1; o <= j; ++o) t += M(j, o) * L(o, c);
      M(j, c) = -t / L(c, c);
    }
  }
  for (int32_t f = 2; f <= N - 2; ++f) {
    const int32_t r0 = N - f + 1;
    for (int32_t g = 1; g <= f; ++g)
      for (int32_t h = 1; h <= g; ++h) {
        double t = 0.0;
        for (int32_t o = r0; o <= r0 + h - 1; ++o) t += M(r0 + g - 1, o) * M(r0 + h - 1, o);
        b(f, g * (g - 1) / 2 + h) = t;
      }
  }
  for (int32_t f = 1; f <= N; ++f)
    for (int32_t g = 1; g <= f; ++g) {
      double t = 0.0;
      for (int32_t h = 1; h <= g; ++h) t += M(f, h) * M(g, h);
      ainv(IDSYMM(f, g)) = t;
    }
  IER = 0;
}

}  // namespace pellam
