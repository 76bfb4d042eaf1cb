// irt.cpp: the run sequencer.
//
// Interim body: only the first check of the run, the refusal of a work array
// below 1,000,000 words, is done here, and a run that passes it closes the
// model file. The phases of the run (echo file, both passes, data, the
// replication loop and the error summary) come with the run sequencer.
#include "main/irt.h"

#include "main/units.h"
#include "runtime/rt.h"

namespace pellam {

void IRT(std::span<int32_t> IW, std::span<char> CW, int32_t LEN, int32_t LENCW) {
  (void)IW;
  (void)CW;
  (void)LENCW;
  if (LEN < 1000000) {
    rt::write(
        UNIT_LISTING,
        "(/' *** ERROR ***',I9,' INTEGER WORDS OF MEMORY WERE ALLOCATED.',I9,'WORDS ARE NEEDED')",
        {LEN, int32_t{1000000}});
    rt::write(UNIT_LISTING, "(' EXIT CODE = ',I4)", {int32_t{0}});
    IRTEND.early = 1;
    return;
  }
  rt::close(UNIT_MODEL, true);
}

}  // namespace pellam
