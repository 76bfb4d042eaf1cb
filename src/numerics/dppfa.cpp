// dppfa.cpp: LINPACK DPPFA, inner-product Cholesky on packed storage.
#include "numerics/dppfa.h"

#include <cmath>

#include "numerics/blas1.h"
#include "runtime/array1.h"

namespace pellam {

// Builds R in place one column at a time, each column using only the finished columns to its left.
void DPPFA(std::span<double> AP, int32_t N, int32_t& INFO) {
  rt::View1<double> ap(AP);
  int32_t jj = 0;
  for (int32_t j = 1; j <= N; ++j) {
    // Set ahead of the pivot test, so that the early return reports this column.
    INFO = j;
    double s = 0.0;
    int32_t kj = jj;
    int32_t kk = 0;
    for (int32_t k = 1; k <= j - 1; ++k) {
      kj = kj + 1;
      double t = ap(kj) - blas::ddot(k - 1, &ap(kk + 1), &ap(jj + 1));
      kk = kk + k;
      t = t / ap(kk);
      ap(kj) = t;
      s = s + t * t;
    }
    jj = jj + j;
    s = ap(jj) - s;
    if (s <= 0.0) return;
    ap(jj) = std::sqrt(s);
  }
  INFO = 0;
}

}  // namespace pellam
