// dmvnorm.h: the N(MU, SIGMA) density at X in P dimensions, kappa /
// sqrt(det SIGMA) exp(-q/2) with q = (X - MU)' SIGMA^-1 (X - MU) and kappa
// the single-precision 0.3989423 to the power P. The determinant comes from
// DETERMINANT, the inverse from INVMATRIX (a singular SIGMA: its window line
// and a zero inverse). SIGMA: P x P by columns. No run calls it.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DMVNORM(int32_t P, std::span<const double> X, std::span<const double> MU,
             std::span<const double> SIGMA, double& DENSITY);

}  // namespace pellam
