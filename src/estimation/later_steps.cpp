// later_steps.cpp: placeholder bodies of the closing steps not built yet
// (see later_steps.h). Each counts its call and does nothing else.
#include "estimation/later_steps.h"

namespace pellam {

void Q3PAIR(std::span<const int32_t>, std::span<const double>, std::span<const int32_t>,
            std::span<const char>, std::span<const int32_t>) {
  ++LATER_STEP_CALLS.Q3PAIR;
}

}  // namespace pellam
