// dgesl.cpp: LINPACK DGESL.
#include "numerics/dgesl.h"

#include "numerics/blas1.h"
#include "runtime/array1.h"

namespace pellam {

void DGESL(std::span<const double> A, int32_t LDA, int32_t N, std::span<const int32_t> IPVT,
           std::span<double> B, int32_t JOB) {
  rt::Mat1<const double> a(A, LDA);
  rt::View1<const int32_t> ipvt(IPVT);
  rt::View1<double> b(B);
  if (JOB == 0) {
    // L y = b
    for (int32_t k = 1; k <= N - 1; ++k) {
      // DGEFA leaves earlier multipliers unpermuted, so each interchange must come just before its
      // own elimination step, not all at once.
      const int32_t l = ipvt(k);
      const double t = b(l);
      if (l != k) {
        b(l) = b(k);
        b(k) = t;
      }
      blas::daxpy(N - k, t, &a(k + 1, k), &b(k + 1));
    }
    // U x = y
    for (int32_t kb = 1; kb <= N; ++kb) {
      const int32_t k = N + 1 - kb;
      b(k) = b(k) / a(k, k);
      // Column-wise back substitution: once b(k) is known, its share is taken out of the rows
      // above.
      blas::daxpy(k - 1, -b(k), &a(1, k), &b(1));
    }
    return;
  }
  // U' y = b
  for (int32_t k = 1; k <= N; ++k) {
    const double t = blas::ddot(k - 1, &a(1, k), &b(1));
    b(k) = (b(k) - t) / a(k, k);
  }
  // L' x = y
  for (int32_t kb = 1; kb <= N - 1; ++kb) {
    const int32_t k = N - kb;
    // The transposed solve undoes the steps in reverse, so here the interchange follows the dot
    // product instead of preceding it.
    b(k) = b(k) + blas::ddot(N - k, &a(k + 1, k), &b(k + 1));
    const int32_t l = ipvt(k);
    if (l != k) {
      const double t = b(l);
      b(l) = b(k);
      b(k) = t;
    }
  }
}

}  // namespace pellam
