// blas_l.h: the solver module's own copies of five level-1 BLAS routines
// over strided vectors (N elements, stride INC; a negative stride walks the
// vector from its end, as in the BLAS). Nothing in the program calls them;
// the solver itself uses the reference BLAS (fblas.h).
//
// DNRM2_L  Euclidean norm, computed as max|x_i| * sqrt(sum (x_i/max|x_i|)^2)
//          so that it neither overflows nor underflows needlessly.
// DAXPY_L  DY = DY + DA*DX.
// DCOPY_L  DY = DX.
// DDOT_L   DX'DY.
// DSCAL_L  DX = DA*DX.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

double DNRM2_L(int32_t N, std::span<const double> X, int32_t INCX);
void DAXPY_L(int32_t N, double DA, std::span<const double> DX, int32_t INCX, std::span<double> DY,
             int32_t INCY);
void DCOPY_L(int32_t N, std::span<const double> DX, int32_t INCX, std::span<double> DY,
             int32_t INCY);
double DDOT_L(int32_t N, std::span<const double> DX, int32_t INCX, std::span<const double> DY,
              int32_t INCY);
void DSCAL_L(int32_t N, double DA, std::span<double> DX, int32_t INCX);

}  // namespace pellam
