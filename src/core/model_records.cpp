// model_records.cpp: program-start values of the model subsystem's records.
#include "core/model_records.h"

#include <algorithm>

namespace pellam {

void size_prbone(int32_t ITEMS, int32_t CATS, int32_t NODES, int32_t SLOTS, bool SECOND) {
  PRBONE.items = std::max(ITEMS, int32_t(1));
  PRBONE.cats = std::max(CATS, int32_t(1));
  PRBONE.nodes = std::max(NODES, int32_t(1));
  PRBONE.slots = std::max(SLOTS, int32_t(1));
  const std::size_t n =
      std::size_t(PRBONE.items) * std::size_t(PRBONE.cats) * std::size_t(PRBONE.nodes);
  PRBONE.P1.assign(n, 0.0);
  PRBONE.DP1.assign(n * std::size_t(PRBONE.slots), 0.0);
  if (SECOND) {
    PRBONE.second_derivatives.assign(n * std::size_t(PRBONE.slots) * std::size_t(PRBONE.slots),
                                     0.0);
  } else {
    PRBONE.second_derivatives.clear();
    PRBONE.second_derivatives.shrink_to_fit();
  }
}

void reset_model_records() {
  PATTERN_MATRIX = PatternMatrixRecord{};
  ITEM_CATEGORY_TABLE = ItemCategoryTable{};
  PARMAP = Parmap{};
  CORCOM = Corcom{};
  SOLVER_END = SolverEnd{};
  GIVEN_STARTS = GivenStarts{};
  // Emptied in place: the storage stays for the next size_prbone, which
  // fills only what the run uses (a fresh table of the catalogue's room
  // would take 24 MB of new pages on every reset).
  PRBONE.items = PRBONE.cats = PRBONE.nodes = PRBONE.slots = 0;
  PRBONE.P1.clear();
  PRBONE.DP1.clear();
  PRBONE.second_derivatives.clear();
}

}  // namespace pellam
