// fblas.h: the level-1 routines of the reference BLAS (Fortran interface of
// libblas) used by the bound-constrained solver, under their BLAS names.
// Vectors are raw pointers with strides, as in the BLAS.
#pragma once

#include <cstdint>

extern "C" {
double ddot_(const int32_t* n, const double* dx, const int32_t* incx, const double* dy,
             const int32_t* incy);
void daxpy_(const int32_t* n, const double* da, const double* dx, const int32_t* incx, double* dy,
            const int32_t* incy);
void dscal_(const int32_t* n, const double* da, double* dx, const int32_t* incx);
void dcopy_(const int32_t* n, const double* dx, const int32_t* incx, double* dy,
            const int32_t* incy);
}

namespace pellam::fblas {

inline double DDOT(int32_t N, const double* DX, int32_t INCX, const double* DY, int32_t INCY) {
  return ddot_(&N, DX, &INCX, DY, &INCY);
}
inline void DAXPY(int32_t N, double DA, const double* DX, int32_t INCX, double* DY, int32_t INCY) {
  daxpy_(&N, &DA, DX, &INCX, DY, &INCY);
}
inline void DSCAL(int32_t N, double DA, double* DX, int32_t INCX) { dscal_(&N, &DA, DX, &INCX); }
inline void DCOPY(int32_t N, const double* DX, int32_t INCX, double* DY, int32_t INCY) {
  dcopy_(&N, DX, &INCX, DY, &INCY);
}

}  // namespace pellam::fblas
