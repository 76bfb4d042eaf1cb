// irthtml.h: the interactive results page of Monte Carlo EM runs, written
// once per replication from the estimates X, the value F = -log L, the
// standard errors SE, the item variable numbers INDX and the labels.
// Not built yet: the body writes nothing.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void IRTHTML(std::span<const double> X, double F, std::span<const double> SE,
             std::span<const int32_t> INDX, std::span<const char> LABELS);

}  // namespace pellam
