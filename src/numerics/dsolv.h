// dsolv.h: sweep of a packed symmetric matrix on its variables in natural
// order with a relative tolerance, or its in-place Cholesky factor.
//   MODE 1  A (order N) swept on 1..N: A holds minus the inverse
//   MODE 2  A (order N+1) swept on 1..N: row N+1 holds the regression
//           coefficients of the last variable on the first N, its diagonal
//           the residual
//   MODE 3  A (order N) replaced by L with A = LL' (lower triangle by rows)
// D receives |A(i,i)|, i = 1..N; W is work of the matrix order.
//   IER 0  done
//       1  modes 1-2: A(i,i) not above TOL*D(i) at variable i (1..i-1 stay
//          swept); mode 3: a pivot that is not positive (the factor would
//          not be real), columns 1..i-1 factored
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DSOLV(std::span<double> A, std::span<double> D, std::span<double> W, float TOL,
           int32_t MODE, int32_t& IER, int32_t N);

}  // namespace pellam
