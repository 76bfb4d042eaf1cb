// dpinv.h: in-place inverse of a packed positive definite matrix by
// Gauss-Jordan steps with cyclic renumbering (Bauer and Reinsch, Handbook for
// Automatic Computation II, I/3). A: lower triangle by rows, (i,j) at
// i(i-1)/2 + j; W: N doubles of work; DET: product of the pivots.
//   IER 0  inverted
//       1  a pivot within [-U, U] (listed with ITER, NAME, the pivot and U),
//          or a pivot that is not a number (not listed)
//       2  a pivot below -U (listed)
// After 1 or 2, A is left partly transformed and DET holds the product of
// the pivots up to the failing one.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pellam {

void DPINV(int32_t N, std::span<double> A, std::span<double> W, double U, double& DET,
           int32_t& IER, int32_t ITER, std::string_view NAME);

}  // namespace pellam
