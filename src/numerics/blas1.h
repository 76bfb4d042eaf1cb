// blas1.h: the level-1 routines of the reference BLAS (Fortran symbols of
// libblas) that the linear-algebra routines call. Arguments by address, as
// the Fortran interface takes them.
#pragma once

extern "C" {
double ddot_(const int* n, const double* dx, const int* incx, const double* dy,
             const int* incy);
void daxpy_(const int* n, const double* da, const double* dx, const int* incx,
            double* dy, const int* incy);
void dscal_(const int* n, const double* da, double* dx, const int* incx);
double dnrm2_(const int* n, const double* x, const int* incx);
// Overwrites its inputs: da receives the rotated length r and db a value from which the rotation
// can be rebuilt.
void drotg_(double* da, double* db, double* c, double* s);
void drot_(const int* n, double* dx, const int* incx, double* dy, const int* incy,
           const double* c, const double* s);
void dswap_(const int* n, double* dx, const int* incx, double* dy, const int* incy);
void dcopy_(const int* n, const double* dx, const int* incx, double* dy,
            const int* incy);
// The index returned counts from 1, as Fortran arrays do.
int idamax_(const int* n, const double* dx, const int* incx);
}

namespace pellam::blas {

// Stride-1 wrappers.
inline double ddot(int n, const double* x, const double* y) {
  // The Fortran interface takes addresses, so even the constant stride needs a variable. As in the
  // other vector wrappers, n <= 0 never reaches the library.
  const int one = 1;
  return n > 0 ? ddot_(&n, x, &one, y, &one) : 0.0;
}
inline void daxpy(int n, double a, const double* x, double* y) {
  const int one = 1;
  if (n > 0) daxpy_(&n, &a, x, &one, y, &one);
}
inline void dscal(int n, double a, double* x) {
  const int one = 1;
  if (n > 0) dscal_(&n, &a, x, &one);
}
inline double dnrm2(int n, const double* x) {
  const int one = 1;
  return n > 0 ? dnrm2_(&n, x, &one) : 0.0;
}
// a and b are changed, so keep copies if the original pair is still needed. The c and s produced
// here are what drot expects.
inline void drotg(double& a, double& b, double& c, double& s) { drotg_(&a, &b, &c, &s); }
// Both vectors are updated in place: x becomes c*x + s*y, and y becomes c*y - s*x using the old x.
inline void drot(int n, double* x, double* y, double c, double s) {
  const int one = 1;
  if (n > 0) drot_(&n, x, &one, y, &one, &c, &s);
}
inline void dswap(int n, double* x, double* y) {
  const int one = 1;
  if (n > 0) dswap_(&n, x, &one, y, &one);
}
inline void dcopy(int n, const double* x, double* y) {
  const int one = 1;
  if (n > 0) dcopy_(&n, x, &one, y, &one);
}
// Subtract 1 before indexing a C++ array: {1, -5, 3} gives 2, meaning x[1]. The result 0 means
// there were no elements, so check for it first.
inline int idamax(int n, const double* x) {
  const int one = 1;
  return n > 0 ? idamax_(&n, x, &one) : 0;
}

}  // namespace pellam::blas
