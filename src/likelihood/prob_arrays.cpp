// prob_arrays.cpp: sizing of the probability tables and of the grid.
#include "likelihood/prob_arrays.h"

#include <new>

#include "core/option_blocks.h"

namespace pellam {

bool size_prob_array(ProbArray& A, int32_t order, int64_t rows, int64_t slots, int64_t cats,
                     int64_t points) {
  A = ProbArray{};
  if (rows < 0 || slots < 0 || cats < 0 || points < 0) return false;
  // The count is formed in 128 bits so that a product past 64 bits still compares as too large;
  // SLOTS enters once per ORDER, not at all for a farray.
  __int128 n = __int128(rows) * cats * points;
  for (int32_t i = 0; i < order; ++i) n *= slots;
  if (n > GRID_ELEMENT_LIMIT) return false;
  try {
    A.v.assign(std::size_t(n), 0.0);
  } catch (const std::bad_alloc&) {
    A.v = {};
    return false;
  }
  A.rows = rows;
  A.slots = order > 0 ? slots : 0;
  A.cats = cats;
  A.points = points;
  return true;
}

int64_t grid_points(int32_t NQUAD, int32_t D) {
  if (NQUAD < 1 || D < 1) return -1;
  int64_t n = 1;
  for (int32_t d = 1; d <= D; ++d) {
    // Dividing tests the product before it is formed: with NQUAD = 50, D = 5 gives 312500000, but
    // D = 6 stops because that exceeds 2147483647 / 50 = 42949672.
    if (n > GRID_POINT_LIMIT / NQUAD) return -1;
    n *= NQUAD;
  }
  return n;
}

int32_t regular_slots() { return 2 * RUNOPT.MAXCAT + FACINF.FACTORS + 3; }

bool grid_fits(int64_t rows) {
  const int64_t NG = grid_points(RUNOPT.NQUAD, FACINF.FACTORS);
  if (NG < 1) return false;
  // The slot factor makes this the size of a garray, a stricter bound than a farray needs.
  return __int128(rows) * regular_slots() * RUNOPT.MAXCAT * NG <= GRID_ELEMENT_LIMIT;
}

}  // namespace pellam
