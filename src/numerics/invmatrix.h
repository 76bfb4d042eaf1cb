// invmatrix.h: inverse of a full N x N matrix (by columns, leading dimension
// N) by Gauss-Jordan elimination on the augmented matrix [A | I], carried
// out in single precision; results agree with a double-precision inverse to
// about seven significant digits. A is not changed.
//   IER  0  AINV is the inverse
//       -1  A found singular (no non-zero pivot left in a column, or a zero
//           diagonal after elimination): the window shows
//           " Matrix is non - invertible" and AINV is all zero
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void INVMATRIX(std::span<const double> A, std::span<double> AINV, int32_t N, int32_t& IER);

}  // namespace pellam
