// dgesl.h: LINPACK DGESL, solves A x = b (JOB 0) or A' x = b (any other JOB)
// with the factors of DGEFA; the solution replaces B. A zero pivot (DGEFA
// INFO > 0) gives a division by zero.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DGESL(std::span<const double> A, int32_t LDA, int32_t N, std::span<const int32_t> IPVT,
           std::span<double> B, int32_t JOB);

}  // namespace pellam
