// dpofa.cpp: LINPACK DPOFA, inner-product Cholesky by columns.
#include "numerics/dpofa.h"

#include <cmath>

#include "numerics/blas1.h"
#include "runtime/array1.h"

namespace pellam {

void DPOFA(std::span<double> A, int32_t LDA, int32_t N, int32_t& INFO) {
  rt::Mat1<double> a(A, LDA);
  for (int32_t j = 1; j <= N; ++j) {
    // Set before the column is worked on, so the early return reports the failing order.
    INFO = j;
    double s = 0.0;
    for (int32_t k = 1; k <= j - 1; ++k) {
      double t = a(k, j) - blas::ddot(k - 1, &a(1, k), &a(1, j));
      t = t / a(k, k);
      a(k, j) = t;
      s = s + t * t;
    }
    // For the columns (4, 2) and (2, 5), t is 2 / 2 = 1, the pivot 5 - 1 = 4 and the diagonal 2.
    s = a(j, j) - s;
    if (s <= 0.0) return;
    a(j, j) = std::sqrt(s);
  }
  INFO = 0;
}

}  // namespace pellam
