// invmatrix.cpp: single-precision Gauss-Jordan inverse.
#include "numerics/invmatrix.h"

#include <vector>

#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

// Sets A beside an identity matrix, reduces the left half to upper triangular form, scales its
// diagonal to 1 and clears above it; the right half is then the inverse, having had the same row
// operations. With N of zero or less the loops do nothing and IER is 0.
void INVMATRIX(std::span<const double> A, std::span<double> AINV, int32_t N, int32_t& IER) {
  const int32_t ld = N > 0 ? N : 1;
  rt::Mat1<const double> a(A, ld);
  rt::Mat1<double> ainv(AINV, ld);
  const int32_t N2 = 2 * N;
  std::vector<float> work(static_cast<std::size_t>(ld) * (N2 > 0 ? N2 : 1), 0.0f);
  rt::Mat1<float> aug(work, ld);
  for (int32_t j = 1; j <= N; ++j)
    for (int32_t i = 1; i <= N; ++i) {
      aug(i, j) = static_cast<float>(a(i, j));
      aug(i, N + j) = i == j ? 1.0f : 0.0f;
    }

  bool singular = false;
  for (int32_t k = 1; k <= N - 1 && !singular; ++k) {
    if (aug(k, k) == 0.0f) {
      int32_t i = k + 1;
      while (i <= N && aug(i, k) == 0.0f) ++i;
      if (i > N) {
        singular = true;
        break;
      }
      // Adding a lower row gives a non-zero pivot without an exchange: with rows (0, 1) and (1, 0)
      // the first becomes (1, 1).
      for (int32_t c = 1; c <= N2; ++c) aug(k, c) = aug(k, c) + aug(i, c);
    }
    for (int32_t j = k + 1; j <= N; ++j) {
      // Held in m because the loop overwrites aug(j, k) at c = k.
      const float m = aug(j, k) / aug(k, k);
      for (int32_t c = k; c <= N2; ++c) aug(j, c) = aug(j, c) - m * aug(k, c);
    }
  }
  // Elimination stops at column N - 1, so the last pivot is first tested here: {1, 2, 2, 4} leaves
  // 4 - 2 * 2 = 0.
  for (int32_t i = 1; i <= N && !singular; ++i)
    if (aug(i, i) == 0.0f) singular = true;

  if (singular) {
    rt::write_list(rt::CONSOLE, {std::string_view("Matrix is non - invertible")});
    for (int32_t j = 1; j <= N; ++j)
      for (int32_t i = 1; i <= N; ++i) ainv(i, j) = 0.0;
    IER = -1;
    return;
  }
  for (int32_t i = 1; i <= N; ++i) {
    const float piv = aug(i, i);
    for (int32_t c = i; c <= N2; ++c) aug(i, c) = aug(i, c) / piv;
  }
  // Works upward so that row k + 1 is already clear to the right of its diagonal when it is
  // subtracted.
  for (int32_t k = N - 1; k >= 1; --k)
    for (int32_t i = 1; i <= k; ++i) {
      const float m = aug(i, k + 1);
      for (int32_t c = k; c <= N2; ++c) aug(i, c) = aug(i, c) - aug(k + 1, c) * m;
    }
  for (int32_t j = 1; j <= N; ++j)
    for (int32_t i = 1; i <= N; ++i) ainv(i, j) = static_cast<double>(aug(i, N + j));
  IER = 0;
}

}  // namespace pellam
