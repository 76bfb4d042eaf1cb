// dppdi.cpp: LINPACK DPPDI.
#include "numerics/dppdi.h"

#include <cmath>

#include "numerics/blas1.h"
#include "runtime/array1.h"

namespace pellam {

void DPPDI(std::span<double> AP, int32_t N, std::span<double> DET, int32_t JOB) {
  rt::View1<double> ap(AP), det(DET);
  if (JOB / 10 != 0) {
    det(1) = 1.0;
    det(2) = 0.0;
    const double s = 10.0;
    int32_t ii = 0;
    for (int32_t i = 1; i <= N; ++i) {
      ii = ii + i;
      det(1) = ap(ii) * ap(ii) * det(1);
      if (det(1) == 0.0) break;
      // The scaling below never ends for a NaN or an infinite value; such a
      // value is handed back in DET(1) as it is.
      if (!std::isfinite(det(1))) break;
      while (det(1) < 1.0) {
        det(1) = s * det(1);
        det(2) = det(2) - 1.0;
      }
      while (det(1) >= s) {
        det(1) = det(1) / s;
        det(2) = det(2) + 1.0;
      }
    }
  }
  if (JOB % 10 != 0) {
    // inverse of R
    int32_t kk = 0;
    for (int32_t k = 1; k <= N; ++k) {
      const int32_t k1 = kk + 1;
      kk = kk + k;
      ap(kk) = 1.0 / ap(kk);
      double t = -ap(kk);
      blas::dscal(k - 1, t, &ap(k1));
      int32_t j1 = kk + 1;
      int32_t kj = kk + k;
      for (int32_t j = k + 1; j <= N; ++j) {
        t = ap(kj);
        ap(kj) = 0.0;
        blas::daxpy(k, t, &ap(k1), &ap(j1));
        j1 = j1 + j;
        kj = kj + j;
      }
    }
    // inverse(R) * trans(inverse(R))
    int32_t jj = 0;
    for (int32_t j = 1; j <= N; ++j) {
      const int32_t j1 = jj + 1;
      jj = jj + j;
      int32_t k1 = 1;
      int32_t kj = j1;
      for (int32_t k = 1; k <= j - 1; ++k) {
        const double t = ap(kj);
        blas::daxpy(k, t, &ap(j1), &ap(k1));
        k1 = k1 + k;
        kj = kj + 1;
      }
      blas::dscal(j, ap(jj), &ap(j1));
    }
  }
}

}  // namespace pellam
