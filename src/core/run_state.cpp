// run_state.cpp: the memory message.
#include "core/run_state.h"

#include <algorithm>
#include <limits>

#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {

void memory_message(int32_t LEN, int64_t NEEDED, int32_t CODE) {
  const int32_t needed = int32_t(std::clamp<int64_t>(NEEDED, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
  RUNOPT.ERRCODE = CODE;
  IRTEND.early = 1;
  IRTEND.shortfall = 1;
  rt::write(
      UNIT_LISTING,
      "(/' *** ERROR ***',I9,' INTEGER WORDS OF MEMORY WERE ALLOCATED.',I9,'WORDS ARE NEEDED')",
      {LEN, needed});
  rt::write(UNIT_LISTING, "(' EXIT CODE = ',I4)", {RUNOPT.ERRCODE});
}

}  // namespace pellam
