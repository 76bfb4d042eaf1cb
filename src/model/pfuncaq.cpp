// pfuncaq.cpp: probability and slot derivative at a latent-trait vector.
#include "model/pfuncaq.h"

#include "model/item_terms.h"

namespace pellam {

double PFUNCAQ(int32_t row, std::span<const double> X, int32_t cat, std::span<const double> theta) {
  ItemTerms it;
  // The terms are resolved first because it.D sets how many traits are taken from theta.
  resolve_item(row, X, it);
  double copy[MAX_DIMS];
  return item_prob(it, trait_values(theta, it.D, copy), cat);
}

// Uses the same resolved terms and trait values as PFUNCAQ, so value and derivative belong to the
// same point.
double PGRADAQ(int32_t row, int32_t s, std::span<const double> X, int32_t cat,
               std::span<const double> theta) {
  ItemTerms it;
  resolve_item(row, X, it);
  double copy[MAX_DIMS];
  return item_slot_grad(it, trait_values(theta, it.D, copy), s, cat);
}

}  // namespace pellam
