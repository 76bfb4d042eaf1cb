// dqrdc.h: LINPACK DQRDC, Householder QR decomposition of the N x P matrix
// X (by columns, leading dimension LDX), with column pivoting on request.
// On return R is in the upper triangle of X, the Householder vectors below
// it with their leading elements in QRAUX (P entries).
//   JOB 0         no pivoting; JPVT and WORK are not referenced
//   JOB non-zero  JPVT(k) > 0 on entry makes column k an initial column,
//                 < 0 a final column, 0 a free column; free columns are
//                 pivoted by largest remaining norm (the first wins ties).
//                 On return JPVT(k) is the input column now in position k.
//                 WORK holds P doubles.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DQRDC(std::span<double> X, int32_t LDX, int32_t N, int32_t P, std::span<double> QRAUX,
           std::span<int32_t> JPVT, std::span<double> WORK, int32_t JOB);

}  // namespace pellam
