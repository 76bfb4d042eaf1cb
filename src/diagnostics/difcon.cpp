// difcon.cpp: the DIF constraints and the per-group count (see difcon.h).
#include "diagnostics/difcon.h"

#include <algorithm>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/subcon.h"
#include "model/patarg_constraints.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// One constraint: its kind (1 A, 2 B, 3 C), index and item.
struct Planned {
  int32_t kind, index, item;
};

void debug_lines(std::span<const int32_t> INDX) {
  const int32_t nvar = std::clamp(CTLCOM.NVAR, 0, int32_t(VARCODE.VARCODE.size()));
  const int32_t ncat = std::clamp(CTLCOM.NVAR, 0, ItemCategoryTable::ITEMS);
  const int32_t nind = std::clamp(DATDES.IVB, 0, int32_t(INDX.size()));
  rt::write(UNIT_LISTING, "('<DIFCON> NRAWVR=',I5)", {CTLCOM.NVAR});
  rt::write(UNIT_LISTING, "('<DIFCON> IVDIS =',20I3)",
            {std::span<const int32_t>(VARCODE.VARCODE.data(), std::size_t(nvar))});
  rt::write(UNIT_LISTING, "('<DIFCON> JITEMC=',20I3)",
            {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JITEMC.data(), std::size_t(ncat))});
  rt::write(UNIT_LISTING, "('<DIFCON> INDX=',20I3)", {INDX.first(std::size_t(nind))});
}

}  // namespace

void DIFCON(std::span<int32_t> CONSTR, int32_t MODE, std::span<int32_t> NPG, int32_t& NTOT,
            std::span<const int32_t> INDX, std::span<float> CONSTS) {
  if (CTLCOM.print_level > 3) debug_lines(INDX);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, std::min(ItemCategoryTable::ITEMS, int32_t(INDX.size())));
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 0, 300);

  if (GRPCOM.DIFTEST == 0 && MODE >= 2) {
    const int32_t last = RUNOPT.MAXCAT + FACINF.FACTORS + 2;
    NTOT = 0;
    for (int32_t g = 1; g <= NGRP; ++g) {
      int32_t count = 0;
      for (int32_t k = 1; k <= IVB; ++k) {
        const int32_t row = (g - 1) * IVB + k;
        if (row > PatternMatrixRecord::ROWS) break;
        for (int32_t l = 1; l <= std::min(last, PatternMatrixRecord::SLOTS); ++l)
          if (PATTERN_MATRIX.at(row, l) > 0) ++count;
      }
      if (GRPCOM.MEANCD[std::size_t(g - 1)] > 0) ++count;
      if (GRPCOM.SDCD[std::size_t(g - 1)] > 0) ++count;
      if (std::size_t(g) <= NPG.size()) NPG[std::size_t(g - 1)] = count;
      NTOT += count;
    }
    return;
  }

  // The store now holds the DIF test's constraints alone: a CONSTRAINTS
  // section of the model file is not used, and the listing says so.
  if (GRPCOM.DIFREQ > 0 && constraint_statement(1) >= 0)
    rt::write(UNIT_LISTING,
              "(/' NOTE: THE DIF TEST SETS THE CONSTRAINTS ACROSS THE GROUPS ITSELF: THE',"
              "' CONSTRAINTS SECTION IS NOT USED.')");
  reset_subcon_saved();

  // The constraints in order, then the room they need. Only the parameters
  // an item has are constrained: the item's asymptote (3PL), intercepts or
  // thresholds, first slope and the slopes or location of nominal and
  // rating-scale items.
  std::vector<Planned> plan;
  for (int32_t k = 1; k <= IVB; ++k) {
    const int32_t m = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(k - 1)];
    const int32_t item = INDX[std::size_t(k - 1)];
    auto add = [&](int32_t kind, int32_t index) {
      if (missing_parameter(k, kind, index).empty()) plan.push_back({kind, index, item});
    };
    if (GRPCOM.DIFTEST == 0) {
      add(3, 1);
      for (int32_t j = 1; j <= m - 1; ++j) add(2, j);
      add(1, 1);
      for (int32_t j = 1; j <= m - 1; ++j) add(4, j);
    } else if (RUNOPT.JNPARA == 0 || RUNOPT.JNPARA == 2 || RUNOPT.JNPARA == 3) {
      // A model without a parameter type estimates a slope per item, as
      // the 2PL does: its slopes are shared by the groups too.
      add(1, 1);
    }
  }
  const int64_t words = int64_t(CONSTR.size());
  const int64_t room = std::clamp<int64_t>((words - 4) / 2, 0, CONSTR_ELEMENTS);
  const int64_t elements = int64_t(plan.size()) * NGRP;
  if (words >= 2) CONSTR[0] = CONSTR[1] = 0;
  if (elements > room || int64_t(plan.size()) > MAX_CONSTRAINTS) {
    rt::write(UNIT_LISTING,
              "(' *** ERROR, MORE THAN 498 CONSTRAINT ELEMENTS OR 400',' CONSTRAINT NUMBERS')");
    RUNOPT.ERRCODE += 1;
    return;
  }
  int32_t e = 0;
  for (std::size_t c = 1; c <= plan.size(); ++c) {
    const Planned& p = plan[c - 1];
    for (int32_t g = 1; g <= NGRP; ++g) {
      ++e;
      CONSTR[std::size_t(2 * e + 2)] = int32_t(c) * 10000 + g * 100 + p.index;
      CONSTR[std::size_t(2 * e + 3)] = int32_t(c) * 10000 + p.kind * 1000 + p.item;
    }
  }
  CONSTR[0] = int32_t(plan.size());
  CONSTR[1] = e;
  for (std::size_t c = 0; c < std::min(plan.size(), CONSTS.size()); ++c) CONSTS[c] = CONSTR_NO_VALUE;
}

}  // namespace pellam
