// irthtml.cpp: placeholder of the interactive results page; writes nothing.
#include "output/irthtml.h"

namespace pellam {

void IRTHTML(std::span<const double>, double, std::span<const double>, std::span<const int32_t>,
             std::span<const char>) {}

}  // namespace pellam
