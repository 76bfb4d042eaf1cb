// invert.h: inverse of a small packed positive definite matrix (order 1 to
// 7) by reverse Cholesky factorisation A = L'L (L lower triangular, formed
// from the last row up), together with the inverses of its trailing blocks.
//   AINV  packed inverse; A is not changed
//   DET   determinant
//   B     first dimension 5, 15 columns (75 doubles): B(1,1) = 1/A(N,N) and,
//         for f = 2..N-2, B(f, g(g-1)/2+h) the packed inverse of the trailing
//         block of order f (rows and columns N-f+1..N)
//   IER   0 inverted; 4 a reduced diagonal not above 5E-8 (not positive
//         definite), or an order outside 1..7 (nothing computed)
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void INVERT(std::span<const double> A, std::span<double> AINV, std::span<double> B,
            int32_t N, double& DET, int32_t& IER);

}  // namespace pellam
