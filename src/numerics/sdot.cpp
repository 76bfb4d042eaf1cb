// sdot.cpp: dot product in the summation order of the reference BLAS.
#include "numerics/sdot.h"

#include "runtime/array1.h"

namespace pellam {

double SDOT(int32_t N, std::span<const double> X, int32_t INCX,
            std::span<const double> Y, int32_t INCY) {
  double dtemp = 0.0;
  if (N <= 0) return dtemp;
  rt::View1<const double> dx(X), dy(Y);
  if (INCX == 1 && INCY == 1) {
    // With N = 7, m is 2: this loop takes elements 1 and 2, and a single pass of the next takes 3
    // to 7.
    const int32_t m = N % 5;
    for (int32_t i = 1; i <= m; ++i) dtemp = dtemp + dx(i) * dy(i);
    if (N < 5) return dtemp;
    for (int32_t i = m + 1; i <= N; i += 5) {
      // C++ adds from left to right, so dtemp takes in the five products one at a time; bracketing
      // them into a partial sum would change the rounding.
      dtemp = dtemp + dx(i) * dy(i) + dx(i + 1) * dy(i + 1) + dx(i + 2) * dy(i + 2) +
              dx(i + 3) * dy(i + 3) + dx(i + 4) * dy(i + 4);
    }
    return dtemp;
  }
  int32_t ix = 1, iy = 1;
  if (INCX < 0) ix = (-N + 1) * INCX + 1;
  if (INCY < 0) iy = (-N + 1) * INCY + 1;
  for (int32_t i = 1; i <= N; ++i) {
    dtemp = dtemp + dx(ix) * dy(iy);
    ix += INCX;
    iy += INCY;
  }
  return dtemp;
}

}  // namespace pellam
