// pgradab.cpp: trait derivatives of a category probability.
#include "model/pgradab.h"

#include "model/item_terms.h"

namespace pellam {

// Resolves the row's slots first, since it.D tells trait_values how many traits to take; copy must
// outlive the pointer handed on.
double PGRADAB_T(int32_t row, std::span<const double> X, int32_t cat,
                 std::span<const double> theta) {
  ItemTerms it;
  resolve_item(row, X, it);
  double copy[MAX_DIMS];
  return item_trait_grad(it, trait_values(theta, it.D, copy), cat);
}

double PHESSAB_T(int32_t row, std::span<const double> X, int32_t cat,
                 std::span<const double> theta) {
  ItemTerms it;
  resolve_item(row, X, it);
  double copy[MAX_DIMS];
  return item_trait_hess(it, trait_values(theta, it.D, copy), cat);
}

double PGRADAB(int32_t row, int32_t L, std::span<const double> X, int32_t cat,
               std::span<const double> theta) {
  ItemTerms it;
  resolve_item(row, X, it);
  // Tested after resolve_item, which supplies D, and before item_slope is asked for dimension L.
  if (L < 1 || L > it.D) return 0.0;
  double copy[MAX_DIMS];
  // Chain rule: a slope of 0.5 makes theta_L count half as much as the predictor.
  return item_slope(it, L) * item_trait_grad(it, trait_values(theta, it.D, copy), cat);
}

}  // namespace pellam
