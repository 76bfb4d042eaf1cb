// dgefa.cpp: LINPACK DGEFA, Gaussian elimination with partial pivoting.
#include "numerics/dgefa.h"

#include "numerics/blas1.h"
#include "runtime/array1.h"

namespace pellam {

void DGEFA(std::span<double> A, int32_t LDA, int32_t N, std::span<int32_t> IPVT,
           int32_t& INFO) {
  rt::Mat1<double> a(A, LDA);
  rt::View1<int32_t> ipvt(IPVT);
  INFO = 0;
  for (int32_t k = 1; k <= N - 1; ++k) {
    // idamax counts from 1 within the part of column k that starts at the diagonal, hence the
    // shift by k - 1.
    const int32_t l = blas::idamax(N - k + 1, &a(k, k)) + k - 1;
    ipvt(k) = l;
    if (a(l, k) == 0.0) {
      INFO = k;
      continue;
    }
    if (l != k) {
      const double t = a(l, k);
      a(l, k) = a(k, k);
      a(k, k) = t;
    }
    // Storing negated multipliers lets the update below, and DGESL, add with daxpy.
    blas::dscal(N - k, -1.0 / a(k, k), &a(k + 1, k));
    for (int32_t j = k + 1; j <= N; ++j) {
      const double t = a(l, j);
      if (l != k) {
        a(l, j) = a(k, j);
        a(k, j) = t;
      }
      blas::daxpy(N - k, t, &a(k + 1, k), &a(k + 1, j));
    }
  }
  // The last pivot has no elimination step, so its zero test is made here.
  if (N >= 1) {
    ipvt(N) = N;
    if (a(N, N) == 0.0) INFO = N;
  }
}

}  // namespace pellam
