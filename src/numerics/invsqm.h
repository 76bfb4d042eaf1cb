// invsqm.h: in-place inverse of a general square matrix by Gauss-Jordan
// elimination with partial pivoting. A: N x N by columns, leading dimension
// N; IPIV: N integers of work (the pivot rows).
//   IER 0  inverted
//       1  a column without a pivot above EPS in absolute value; when
//          ITER >= 0 the listing names it "BETA(N,N)" in iteration ITER.
//          A is left partly transformed.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void INVSQM(std::span<double> A, int32_t N, double EPS, int32_t& IER,
            std::span<int32_t> IPIV, int32_t ITER);

}  // namespace pellam
