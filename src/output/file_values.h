// file_values.h: the item values the parameter and plot files write, taken
// from the estimate tables the listing prints (estimate_tables.h), so that a
// family, a trait or a group the listing shows is written as it shows it.
//
// file_item_values(G, X) gives, for every item j = 1..IVB of group G:
//   type      the display type (estimate_tables.h: 1 1PL .. 8 NRM)
//   K         its categories (JITEMC, at most MAXCAT)
//   c         the lower asymptote; MISSING where the item has none
//   a[d]      the slopes a_1..a_D; MISSING where the item has no slope on
//             trait d (a rating scale or nominal item has none at all)
//   B[k]      k = 1..M-1, the listing's intercepts B_k (a threshold the
//             layout fixes at 0 is 0); MISSING from k = K on
//   place[k]  the same categories as places on the trait: for dichotomous
//             and graded items the difficulty b_k = -B_k/a (one trait) or
//             -B_k/sqrt(a_1^2 + ... + a_D^2) (several), the listing's
//             second table; for partial credit items the intersections
//             B_1/a and (B_k - B_(k-1))/a, a the same divisor; for rating
//             scale and nominal items B_k itself
//   logit[k]  the thresholds of the logit as the parameter files keep
//             them: -B_k for dichotomous and graded items, the
//             intersections (place) for partial credit items, B_k for
//             rating scale and nominal items
//   location  the rating scale item's location (MISSING for other items)
//   s[k]      k = 1..M-1, the nominal item's category slopes S_k
//             (MISSING for other items and from k = K on)
// Every value that is not finite is MISSING. The divisor of the partial
// credit intersections is the one the parameter reader multiplies back
// (diagnostics/givenpar.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

struct FileItem {
  int32_t type = 0, K = 0;
  double c = 0.0, location = 0.0;
  std::vector<double> a, B, place, logit, s;  // a: 0-based by trait; the others by k - 1
};

struct FileItems {
  int32_t IVB = 0, M = 0, D = 0;
  bool guessing = false;  // some item has a lower asymptote slot
  bool rating = false;    // some item is a rating scale item
  bool nominal = false;   // some item is a nominal item
  std::vector<FileItem> items;
};

FileItems file_item_values(int32_t G, std::span<const double> X);

// The number of items 1..IVB whose rows hold other parameter codes in a
// later group than in the first (items with parameters of their own in
// another group): a file of the first group's values does not hold theirs.
int32_t items_differing_by_group(int32_t IVB);

// The divisor that turns intercepts into places on the trait for slopes A
// (MISSING for a slope the item lacks): A[0] with one trait, else the
// length of the slope vector; 0 when no slope has a value.
double slope_divisor(std::span<const double> A);

}  // namespace pellam
