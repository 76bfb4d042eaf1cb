// pcurve.h: the latent-density curve files of an estimated Ramsay-curve
// density, written after the estimate report. Not built yet: PCURVE is
// called through this interface and writes nothing.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void PCURVE(std::span<const double> X, int32_t NPOINT);

}  // namespace pellam
