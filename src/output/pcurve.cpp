// pcurve.cpp: placeholder of the curve-file writer (see pcurve.h).
#include "output/pcurve.h"

namespace pellam {

void PCURVE(std::span<const double>, int32_t) {}

}  // namespace pellam
