// runwords.cpp: program-start value of the user-label flag.
#include "core/runwords.h"

namespace pellam {

void reset_run_words() { LABFLG = false; }

}  // namespace pellam
