// dppdi.h: LINPACK DPPDI, determinant and inverse of a packed symmetric
// positive definite matrix from the factor R of DPPFA (in AP).
//   JOB 11  determinant and inverse
//       01  inverse only (R replaced by the inverse, packed)
//       10  determinant only
// The determinant is DET(1) * 10**DET(2) with 1 <= DET(1) < 10, or
// DET(1) = 0. A factor holding a value that is not a number or infinite
// gives that value in DET(1) and stops the scaling.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DPPDI(std::span<double> AP, int32_t N, std::span<double> DET, int32_t JOB);

}  // namespace pellam
