// sdot.h: the program's own dot product of two double vectors, computed in
// the order of the reference BLAS routine (for unit increments a clean-up
// loop over N mod 5 elements, then five products a pass; otherwise the
// vectors are stepped from their first element, or from element
// (1-N)*INC + 1 for a negative increment). 0 for N < 1.
// It is a C++ function of namespace pellam and never binds to the
// single-precision BLAS symbol of the same name.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

double SDOT(int32_t N, std::span<const double> X, int32_t INCX,
            std::span<const double> Y, int32_t INCY);

}  // namespace pellam
