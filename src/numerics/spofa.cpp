// spofa.cpp: LINPACK SPOFA in double precision.
#include "numerics/spofa.h"

#include <cmath>

#include "numerics/sdot.h"
#include "runtime/array1.h"

namespace pellam {

void SPOFA(std::span<double> A, int32_t LDA, int32_t N, int32_t& INFO) {
  rt::Mat1<double> a(A, LDA);
  for (int32_t j = 1; j <= N; ++j) {
    INFO = j;
    double s = 0.0;
    for (int32_t k = 1; k <= j - 1; ++k) {
      // column k and column j from row 1, as the published call passes them
      const std::size_t ck = static_cast<std::size_t>(k - 1) * LDA;
      const std::size_t cj = static_cast<std::size_t>(j - 1) * LDA;
      const std::span<const double> colk = std::span<const double>(A).subspan(ck, k);
      const std::span<const double> colj = std::span<const double>(A).subspan(cj, k);
      double t = a(k, j) - SDOT(k - 1, colk, 1, colj, 1);
      t = t / a(k, k);
      a(k, j) = t;
      s = s + t * t;
    }
    s = a(j, j) - s;
    if (s <= 0.0) return;
    a(j, j) = std::sqrt(s);
  }
  INFO = 0;
}

}  // namespace pellam
