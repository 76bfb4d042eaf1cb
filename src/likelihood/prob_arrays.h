// prob_arrays.h: the tables of category probabilities and their derivatives
// at the points of the quadrature grid that the likelihood and gradient
// routines read (farray, garray, harray), and the size of the grid.
//
// A ProbArray holds one such table with its extents, first index fastest:
//   farray  (rows, cats, points)                 f(r, k, l)
//   garray  (rows, slots, cats, points)          g(r, s, k, l)
//   harray  (rows, slots, slots, cats, points)   h(r, s, t, k, l)
// rows = NGRP*IVB item rows (group-major), cats = MAXCAT, points =
// NQUAD^FACTORS, slots = 2*MAXCAT + FACTORS + 3, the regular slots of a
// PATTERN MATRIX row: the slot extent is taken from the run, so it never
// exceeds the slots a row has. The one-dimensional tables P1 and DP1 of
// PRBONE have the same layout (rows = its item room, points = its nodes).
// The builders (MAKEFARRAY, MAKEGARRAY, MAKEHARRAY) fill a table that the
// owning driver has sized with size_prob_array(); entries they do not write
// (categories above an item's count, slots that are not free) stay 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellam {

struct ProbArray {
  int64_t rows = 0;
  int64_t slots = 0;  // 0 for farray
  int64_t cats = 0;
  int64_t points = 0;
  std::vector<double> v;

  // 1-based element access.
  double& f(int64_t r, int64_t k, int64_t l) {
    return v[std::size_t(((l - 1) * cats + (k - 1)) * rows + (r - 1))];
  }
  double f(int64_t r, int64_t k, int64_t l) const {
    return v[std::size_t(((l - 1) * cats + (k - 1)) * rows + (r - 1))];
  }
  double& g(int64_t r, int64_t s, int64_t k, int64_t l) {
    return v[std::size_t((((l - 1) * cats + (k - 1)) * slots + (s - 1)) * rows + (r - 1))];
  }
  double& h(int64_t r, int64_t s, int64_t t, int64_t k, int64_t l) {
    return v[std::size_t(((((l - 1) * cats + (k - 1)) * slots + (t - 1)) * slots + (s - 1)) * rows +
                         (r - 1))];
  }
};

// Sizes A as a table of ORDER 0 (farray), 1 (garray) or 2 (harray) with the
// given extents and sets every entry to 0. Returns false, leaving A empty,
// when the element count exceeds GRID_ELEMENT_LIMIT or cannot be allocated.
bool size_prob_array(ProbArray& A, int32_t order, int64_t rows, int64_t slots, int64_t cats,
                     int64_t points);

// Limits of the grid: NQUAD^FACTORS points at most GRID_POINT_LIMIT (the
// linear point numbers are 4-byte integers), a probability table at most
// GRID_ELEMENT_LIMIT doubles (2 GiB).
inline constexpr int64_t GRID_POINT_LIMIT = 2147483647;
inline constexpr int64_t GRID_ELEMENT_LIMIT = int64_t(1) << 28;

// NQUAD^D computed in 64 bits; -1 when it exceeds GRID_POINT_LIMIT (or a
// count is below 1).
int64_t grid_points(int32_t NQUAD, int32_t D);

// The regular slots of an item row, 2*MAXCAT + FACTORS + 3, from the records.
int32_t regular_slots();

// Whether the likelihood can integrate ROWS item rows over the grid of
// NQUAD^FACTORS points of the records: the point count within
// GRID_POINT_LIMIT and the probability table of ROWS x regular_slots() x
// MAXCAT x points within GRID_ELEMENT_LIMIT. The estimators refuse a model
// whose grid is not.
bool grid_fits(int64_t rows);

}  // namespace pellam
