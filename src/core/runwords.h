// runwords.h: the user-label flag LABFLG, shared by the first pass (which
// clears it), the LABELS section and the data reader's labels call, which
// sets it when a data-file name differs from the variable's default name
// V1, V2, ...
#pragma once

namespace pellam {

inline bool LABFLG = false;

// Restores the program-start value of LABFLG.
void reset_run_words();

}  // namespace pellam
