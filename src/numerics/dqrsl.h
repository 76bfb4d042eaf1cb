// dqrsl.h: LINPACK DQRSL, applies the output of DQRDC (X, QRAUX) using its
// first K columns. JOB is the decimal ABCDE:
//   A != 0            QY  = Q y
//   any of B..E != 0  QTY = Q' y
//   C != 0            B   = least-squares coefficients (K entries)
//   D != 0            RSD = y - X B
//   E != 0            XB  = X B
// Outputs not asked for are not referenced (their spans may be empty).
// X is restored on return (its diagonal is borrowed while Q is applied).
//   INFO 0, or when B is asked for the index of the first zero diagonal
//        element of R met from K downwards (B then incomplete)
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DQRSL(std::span<double> X, int32_t LDX, int32_t N, int32_t K,
           std::span<const double> QRAUX, std::span<const double> Y, std::span<double> QY,
           std::span<double> QTY, std::span<double> B, std::span<double> RSD,
           std::span<double> XB, int32_t JOB, int32_t& INFO);

}  // namespace pellam
