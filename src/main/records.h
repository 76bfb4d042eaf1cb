// records.h: program-wide reset of the records.
#pragma once

namespace pellam {

// Restores every program-wide record to its program-start value. The program
// entry calls it once before a run; test fixtures call it before each case.
void reset_records();

}  // namespace pellam
