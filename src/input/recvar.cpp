// recvar.cpp: RECVAR (see recvar.h).
#include "input/recvar.h"

#include <algorithm>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/readin.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {

void reset_group_save_areas() {
  GROUP_SAVE = GroupSaveAreas{};
  GROUP_SETTINGS = GroupSettings{};
}

void RECVAR(int32_t GROUP, std::span<int32_t> IW, int32_t FLAG) {
  // Must come before the index is formed: GROUP 0 would give -1, which wraps to a huge size_t.
  if (GROUP < 1 || GROUP > SAVE_GROUPS) return;
  const auto g = static_cast<std::size_t>(GROUP - 1);

  std::copy_n(GROUP_SAVE.settings[g].begin(), RESTORED_WORDS, GROUP_SETTINGS.words.begin());
  const auto& dd = GROUP_SAVE.data_description[g];
  DATDES.DMATRIX = dd[0];
  DATDES.DMETHOD = dd[1];
  DATDES.ANACODE = dd[2];
  DATDES.DMETHR = dd[3];
  DATDES.IVB = GROUP_SAVE.item_count[g];
  // Assigned either way, so a 1 left by an earlier group is cleared.
  SIMOPT.VARPRES = GOTSEC(SEC_COVARIANCES, GROUP) ? 1 : 0;
  // Without such a section the three SIMOPT fields keep their present values.
  if (GOTSEC(SEC_SIMULATION, 0)) {
    const auto& sim = GROUP_SAVE.simulation[g];
    SIMOPT.SIMTYPE = sim[0];
    SIMOPT.REPLICATION = sim[1];
    SIMOPT.NBOOT = sim[2];
  }
  if (FLAG == 0) return;

  // A count of 100000 becomes 500 and a negative one 0, keeping the copy inside the group's row.
  const int32_t n = std::clamp(GROUP_SAVE.dependent_count[g], 0, SAVE_DEPENDENT_ROOM);
  const std::size_t fit = std::min(static_cast<std::size_t>(n), IW.size());
  std::copy_n(GROUP_SAVE.dependent[g].begin(), fit, IW.begin());
  // Compares the stored count, not the clamped n, so 100000 against an IVB of 3 is reported.
  if (GROUP_SAVE.dependent_count[g] != DATDES.IVB || fit < static_cast<std::size_t>(n)) {
    rt::write(UNIT_LISTING, "(' *** PROGRAM ERROR IN COUNTING CATEGORICAL VARIABLES.')");
    RUNOPT.ERRCODE += 1;
  }
}

}  // namespace pellam
