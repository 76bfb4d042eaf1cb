// blas_l.cpp: the solver module's own level-1 vector routines.
#include "optim/blas_l.h"

#include <algorithm>
#include <cmath>

namespace pellam {

namespace {

// 0-based place of element i (1-based) of a vector of N elements with
// stride INC.
inline std::size_t place(int32_t i, int32_t N, int32_t INC) {
  // A negative stride starts at the far end so that the last element lands on place 0: N = 3, INC
  // = -2 gives places 4, 2, 0. The products are formed in 64 bits.
  int64_t start = INC < 0 ? static_cast<int64_t>(1 - N) * INC : 0;
  return static_cast<std::size_t>(start + static_cast<int64_t>(i - 1) * INC);
}

}  // namespace

double DNRM2_L(int32_t N, std::span<const double> X, int32_t INCX) {
  if (N <= 0 || INCX <= 0) return 0.0;
  double big = 0.0;
  for (int32_t i = 1; i <= N; ++i) big = std::max(big, std::abs(X[place(i, N, INCX)]));
  // A zero vector stops here, before the division by big.
  if (big == 0.0) return 0.0;
  double sum = 0.0;
  for (int32_t i = 1; i <= N; ++i) {
    // For 3 and -4, big is 4, the ratios are 0.75 and -1, sum is 1.5625 and the result is 4 * 1.25
    // = 5.
    double r = X[place(i, N, INCX)] / big;
    sum += r * r;
  }
  return big * std::sqrt(sum);
}

void DAXPY_L(int32_t N, double DA, std::span<const double> DX, int32_t INCX, std::span<double> DY,
             int32_t INCY) {
  // With DA zero, DY is left untouched and DX is not read.
  if (N <= 0 || DA == 0.0) return;
  for (int32_t i = 1; i <= N; ++i) DY[place(i, N, INCY)] += DA * DX[place(i, N, INCX)];
}

void DCOPY_L(int32_t N, std::span<const double> DX, int32_t INCX, std::span<double> DY,
             int32_t INCY) {
  if (N <= 0) return;
  for (int32_t i = 1; i <= N; ++i) DY[place(i, N, INCY)] = DX[place(i, N, INCX)];
}

double DDOT_L(int32_t N, std::span<const double> DX, int32_t INCX, std::span<const double> DY,
              int32_t INCY) {
  double dtemp = 0.0;
  if (N <= 0) return dtemp;
  for (int32_t i = 1; i <= N; ++i) dtemp += DX[place(i, N, INCX)] * DY[place(i, N, INCY)];
  return dtemp;
}

void DSCAL_L(int32_t N, double DA, std::span<double> DX, int32_t INCX) {
  // A zero or negative stride does nothing here, whereas DAXPY_L, DCOPY_L and DDOT_L walk
  // backwards on a negative one.
  if (N <= 0 || INCX <= 0) return;
  for (int32_t i = 1; i <= N; ++i) DX[place(i, N, INCX)] *= DA;
}

}  // namespace pellam
