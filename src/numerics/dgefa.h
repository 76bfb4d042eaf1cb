// dgefa.h: LINPACK DGEFA, LU factorisation with partial pivoting of the
// N x N matrix A (by columns, leading dimension LDA): L (unit lower, with
// the multipliers negated) and U replace A, the row interchanges go to
// IPVT (IPVT(N) = N).
//   INFO 0  U is non-singular
//        k  the last k with U(k,k) = 0 (DGESL would divide by zero)
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DGEFA(std::span<double> A, int32_t LDA, int32_t N, std::span<int32_t> IPVT,
           int32_t& INFO);

}  // namespace pellam
